/*
 * Carries a thumbnail out of the grid as drag data whose file may still be on its way. begin()
 * makes one Drag, shared by the source, the mime data and the fetch's continuation, so it lives as
 * long as one of them needs it. The fetch records its outcome there and emits dragUpdated();
 * waitForFile(), reached when a drop target asks for the URL, sits in a nested event loop until
 * that signal or the time-out. current_ tells whether an outcome still concerns the present drag,
 * whose cell look it may then reset.
 */
#include "browsers/ThumbnailDragOut.h"

#include "editing/DroppedPicture.h"
#include "editing/ImageResizing.h"
#include "library/DataHelper.h"
#include "library/FutureSupport.h"
#include "library/LibraryFiles.h"
#include "library/LibraryPath.h"
#include "platform/SharedWorkers.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

QString ThumbnailDragOut::extensionFor(SiteType siteType)
{
    switch (siteType) {
    case SiteType::shape:
        return QStringLiteral("pdf");
    case SiteType::frame:
        return QStringLiteral("png");
    default:
        return {};
    }
}

ThumbnailDragOut::Environment ThumbnailDragOut::environmentFrom(const CatalogueOpener::Environment& opening)
{
    Environment env;
    // The file's path below the library folder and on the server alike, as
    // the insertion of a catalogue file names it.
    auto relative = [](const ThumbnailItem& item, SiteType siteType) {
        // A shape listed as "star.qmrf" in the category path "a/b" becomes "a/b/star.pdf" below
        // the graphics folder; where the site type has no extension, the listed name stays.
        QString path = contentTypeRawValue(ContentType::graphics) + QLatin1Char('/') + item.relativeCategoryPath
                       + QLatin1Char('/') + item.contentFile.name;
        const QString extension = extensionFor(siteType);
        return extension.isEmpty() ? path : DataHelper::replacingPathExtension(path, extension);
    };
    // The folder function is copied and asked on each call, so a library folder chosen later is
    // found and `opening` need not outlive the environment.
    env.localFile = [folder = opening.libraryFolder, relative](const ThumbnailItem& item,
                                                               SiteType siteType) -> std::optional<QString> {
        const std::optional<QString> library = folder ? folder() : std::nullopt;
        if (!library || item.relativeCategoryPath.isEmpty())
            return std::nullopt;
        return LibraryPath::resolve(*library, relative(item, siteType));
    };
    env.fetch = [folder = opening.libraryFolder, download = opening.download, workers = opening.workers,
                 relative](const ThumbnailItem& item, SiteType siteType) -> QFuture<std::optional<QString>> {
        using Result = std::optional<QString>;
        const std::optional<QString> library = folder ? folder() : std::nullopt;
        if (!library || !download || item.relativeCategoryPath.isEmpty())
            return readyFuture<Result>(std::nullopt);
        const QString path = relative(item, siteType);
        // Resolved before the download, so a path refused here costs no request.
        const std::optional<QString> local = LibraryPath::resolve(*library, path);
        if (!local)
            return readyFuture<Result>(std::nullopt);
        QThreadPool* pool = workers ? workers : &SharedWorkers::pool();
        // The write runs on the pool, not on the main thread. A write error is thrown, which turns
        // the future into a failed one; begin() catches it and leaves the drag without a URL.
        return download(path, {}).then(pool, [library = *library, path, local](const QByteArray& bytes) -> Result {
            if (auto error = LibraryFiles::write(library, path, bytes))
                throw *error;
            return local;
        });
    };
    return env;
}

ThumbnailDragOut::ThumbnailDragOut(ContentType type, SiteType siteType, Environment environment, QObject* parent)
    : QObject(parent), type_(type), siteType_(siteType), env_(std::move(environment))
{
}

ThumbnailDragOut::~ThumbnailDragOut() = default;

bool ThumbnailDragOut::canDrag(const ThumbnailItem& item) const
{
    return type_ == ContentType::graphics && item.hasImage();
}

QMimeData* ThumbnailDragOut::begin(const ThumbnailItem& item)
{
    if (!canDrag(item))
        return nullptr;
    auto drag = std::make_shared<Drag>();
    drag->item = item;
    // Set before the fetch starts, because its continuation compares `drag` with current_ to tell
    // whether this drag is still the present one.
    current_ = drag;
    setDragged(item.contentFile.id);

    const std::optional<QString> local = env_.localFile ? env_.localFile(item, siteType_) : std::nullopt;
    if (local && QFileInfo(*local).isFile()) {
        drag->fileURL = QUrl::fromLocalFile(*local);
    } else if (env_.fetch) {
        drag->fetching = true;
        QPointer<ThumbnailDragOut> self(this);
        whenFinished(env_.fetch(item, siteType_), this, [self, drag](QFuture<std::optional<QString>> done) {
            drag->fetching = false;
            // Set before dragUpdated() goes out, since waitForFile() tests it when the signal
            // wakes it.
            drag->fetchEnded = true;
            try {
                done.waitForFinished();
                // A cancelled future ends without a result, and result() must not be called on it.
                if (done.resultCount() > 0) {
                    if (const std::optional<QString> path = done.result())
                        drag->fileURL = QUrl::fromLocalFile(*path);
                }
            } catch (...) {
                // A failed fetch delivers nothing; the request says so.
            }
            // A fetch that failed ends the cell's drag look at once.
            if (!drag->fileURL && self && self->current_ == drag)
                self->setDragged(std::nullopt);
            if (self)
                emit self->dragUpdated();
        });
    } else {
        // Nothing will come, so a request for the file ends at once instead of waiting for the
        // time-out.
        drag->fetchEnded = true;
    }
    return new ThumbnailMimeData(*this, drag);
}

void ThumbnailDragOut::end()
{
    // A drop target that took only the image never asks for the file: the
    // end of the drag resets the cell all the same.
    current_.reset();
    setDragged(std::nullopt);
}

void ThumbnailDragOut::delivered(const std::shared_ptr<Drag>& drag)
{
    if (current_ == drag)
        setDragged(std::nullopt);
}

void ThumbnailDragOut::setDragged(const std::optional<QUuid>& file)
{
    if (dragged_ == file)
        return;
    dragged_ = file;
    emit draggedFileChanged(file);
}

// The image is taken from drag_, as the parameter has been moved from by then; drag_ is declared
// before image_ and is therefore initialised first.
ThumbnailMimeData::ThumbnailMimeData(ThumbnailDragOut& source, std::shared_ptr<ThumbnailDragOut::Drag> drag)
    : source_(&source), drag_(std::move(drag)), image_(drag_->item.image)
{
}

QStringList ThumbnailMimeData::formats() const
{
    return {QLatin1String(ThumbnailDragOut::pngFormat), QLatin1String(ThumbnailDragOut::uriListFormat),
            QLatin1String(DroppedPicture::catalogueFileFormat)};
}

bool ThumbnailMimeData::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

QString ThumbnailMimeData::lastError() const
{
    const QMutexLocker lock(&errorLock_);
    return lastError_;
}

QVariant ThumbnailMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType == QLatin1String(ThumbnailDragOut::pngFormat)) {
        QByteArray png = pngBytes(image_);
        if (png.isEmpty()) {
            const QMutexLocker lock(&errorLock_);
            lastError_ = QLatin1String(ThumbnailDragOut::pngError);
            return {};
        }
        return png;
    }
    if (mimeType == QLatin1String(DroppedPicture::catalogueFileFormat))
        return drag_->item.contentFile.id.toByteArray(QUuid::WithoutBraces);
    if (mimeType != QLatin1String(ThumbnailDragOut::uriListFormat))
        return {};
    // The drag's state lives on the main thread; a request from elsewhere
    // gets nothing rather than a torn read.
    if (QThread::currentThread() != thread())
        return {};
    const std::optional<QUrl> url = waitForFile();
    if (!url)
        return {};
    // QMimeData::urls() asks for a list, while a plain data() request gets the bytes of
    // text/uri-list, where a line ends in CR LF.
    if (type.id() == QMetaType::QVariantList)
        return QVariantList{*url};
    if (type.id() == QMetaType::QUrl)
        return *url;
    return QByteArray(url->toEncoded() + "\r\n");
}

// The clock covers the whole wait, not one turn of the loop. With a limit of 5000 ms, a
// dragUpdated() from another drag after 2000 ms wakes the loop, which finds neither a URL nor an
// ended fetch here and has 3000 ms left for the next turn. A file already there is returned
// without entering the loop.
std::optional<QUrl> ThumbnailMimeData::waitForFile() const
{
    const std::chrono::milliseconds limit = source_ ? source_->environment().timeout
                                                    : ThumbnailDragOut::defaultTimeout;
    QElapsedTimer clock;
    clock.start();
    // The file as soon as it is there; the interface keeps running meanwhile.
    while (!drag_->fileURL && !drag_->fetchEnded && source_ && clock.elapsed() < limit.count()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(source_.data(), &ThumbnailDragOut::dragUpdated, &loop, &QEventLoop::quit);
        // Without this the loop would sleep on until the time-out after the source is gone;
        // source_ is null by then and the while ends.
        QObject::connect(source_.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        timer.start(int(std::max<qint64>(1, limit.count() - clock.elapsed())));
        loop.exec();
    }
    if (drag_->fileURL) {
        if (source_)
            source_->delivered(drag_);
        return drag_->fileURL;
    }
    {
        const QMutexLocker lock(&errorLock_);
        lastError_ = QLatin1String(ThumbnailDragOut::timeoutError);
    }
    if (source_)
        source_->delivered(drag_);
    return std::nullopt;
}

#include "moc_ThumbnailDragOut.cpp"
