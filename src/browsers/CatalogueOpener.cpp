/*
 * Opens a catalogue item by finding its file in the library folder or fetching and writing it
 * there first, then reading it into a document. Every route that gets past the first check ends in
 * one finished signal, through fail or through openStored. Two id sets follow a download: one
 * blocks a second open of the same item until the write is done, the other lets progress reports
 * count only until the answer comes. A document being read is owned by a map until it is handed to
 * the editor or dropped.
 */
#include "browsers/CatalogueOpener.h"

#include "editing/QMRFFileHandler.h"
#include "editor/EditorDocument.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/LibraryFiles.h"
#include "library/LibraryLocation.h"
#include "library/LibraryServices.h"
#include "library/LibraryPath.h"
#include "platform/DiagnosticLog.h"
#include "platform/SharedWorkers.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>


namespace {

const QString cannotOpenTitle = QStringLiteral("Cannot Open Document");

QString cannotOpenText(const QString& name)
{
    return QStringLiteral("The document \"%1\" could not be opened.").arg(name);
}

} // namespace

CatalogueOpener::Environment CatalogueOpener::fromLibrary(LibraryServices& library)
{
    Environment env;
    env.libraryFolder = [] { return LibraryLocation::backupFolder(); };
    // Kept as a plain pointer by the download callback, so the library must outlive each opener
    // that uses this environment.
    SOAPService* soap = &library.soap();
    env.download = [soap](const QString& path, SOAPService::ProgressHandler progress) {
        return soap->downloadImageData(0, QLatin1String(SOAPService::standardProductLine), path, std::move(progress));
    };
    env.workers = &library.workers();
    return env;
}

QString CatalogueOpener::storedFileName(const QString& catalogueName)
{
    QString name = catalogueName;
    // "Balloon.jpg" becomes "Balloon.pdf"; a ".qmrf" name passes through unchanged. The match is
    // case-sensitive.
    return name.replace(QLatin1String(".jpg"), QLatin1String(".pdf"));
}

QString CatalogueOpener::relativePath(ContentType type, const ThumbnailItem& item)
{
    QStringList pieces{contentTypeRawValue(type)};
    // An empty category is left out rather than joined, which would put two slashes in the path.
    // With category "Party" and file "Balloon.jpg" the result ends in "/Party/Balloon.pdf".
    if (!item.relativeCategoryPath.isEmpty())
        pieces << item.relativeCategoryPath;
    pieces << storedFileName(item.contentFile.name);
    return pieces.join(QLatin1Char('/'));
}

QString CatalogueOpener::displayName(const ContentFile& file)
{
    QString name = file.name;
    return name.remove(QLatin1String(".qmrf"));
}

QString CatalogueOpener::caption(const QString& fileName)
{
    QString name = fileName;
    // The codes go as well as the extensions, so "Balloon999.pdf" is first cut to "Balloon.pdf"
    // and then to "Balloon".
    for (const char* code : {"999", "990", "900", "888", "887", ".qmrf", ".pdf", ".jpg"})
        name.remove(QLatin1String(code));
    return name;
}

CatalogueOpener::CatalogueOpener(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment))
{
    // Lets finished carry its Outcome over a queued connection.
    qRegisterMetaType<CatalogueOpener::Outcome>();
}

// Defined here, where EditorDocument is a complete type: the header only declares it, and
// destroying the map's unique_ptrs needs the full class.
CatalogueOpener::~CatalogueOpener() = default;

bool CatalogueOpener::open(ContentType type, const ThumbnailItem& item)
{
    const QUuid id = item.contentFile.id;
    if (type == ContentType::graphics || downloading_.contains(id))
        return false;
    const QString name = displayName(item.contentFile);
    const QString relative = relativePath(type, item);
    Outcome outcome{id, {}, false, std::nullopt};

    const std::optional<QString> library = env_.libraryFolder ? env_.libraryFolder() : std::nullopt;
    if (!library) {
        fail(outcome, name, QStringLiteral("The library folder is not available."));
        return true;
    }
    // Catalogue names come from outside: never a path beyond the library.
    const std::optional<QString> local = LibraryPath::resolve(*library, relative);
    if (!local) {
        fail(outcome, name, QStringLiteral("Its path \"%1\" lies outside the library folder.").arg(relative));
        return true;
    }
    outcome.localPath = *local;
    // The library copy wins over the server whenever it exists, so a stored design opens without a
    // request.
    if (QFileInfo(*local).isFile()) {
        openStored(id, name, *local, false);
        return true;
    }

    downloading_.insert(id);
    receiving_.insert(id);
    emit progressChanged(id, 0.01);
    QPointer<CatalogueOpener> self(this);
    auto report = [self, id](double fraction) {
        // From the network thread; dropped once the download has ended.
        QMetaObject::invokeMethod(
            self.data(),
            [self, id, fraction] {
                // A report may still be queued when the answer arrives. The id has then left
                // receiving_, so the late fraction cannot pull the progress back below 1.
                if (self && self->receiving_.contains(id))
                    emit self->progressChanged(id, fraction);
            },
            Qt::QueuedConnection);
    };
    const QFuture<QByteArray> request = env_.download(relative, report);
    whenFinished(request, this, [this, outcome, name, relative, folder = *library](QFuture<QByteArray> answer) mutable {
        // Only receiving_ is cleared here. The id stays in downloading_ until the write ends, so a
        // second open cannot start while the file is half written.
        receiving_.remove(outcome.id);
        QByteArray data;
        try {
            // Rethrows what the request failed with, so a failed download never reaches the write.
            data = takeResult(answer);
        } catch (...) {
            endDownload(outcome.id);
            fail(outcome, name, describeException(std::current_exception()));
            return;
        }
        emit progressChanged(outcome.id, 1.0);
        outcome.downloaded = true;
        // The bytes are moved into the task together with copies of folder and path, so the worker
        // touches no member of the opener.
        auto written = QtConcurrent::run(env_.workers ? env_.workers : &SharedWorkers::pool(),
                                         [folder, relative, data = std::move(data)] {
                                             return LibraryFiles::write(folder, relative, data);
                                         });
        whenFinished(written, this, [this, outcome, name](const QFuture<std::optional<FileError>>& done) {
            const std::optional<FileError> error = done.result();
            // Comes before fail and openStored, so a handler of finished already sees
            // isDownloading as false and can open the item again.
            endDownload(outcome.id);
            if (error) {
                fail(outcome, name, error->localizedDescription());
                return;
            }
            openStored(outcome.id, name, outcome.localPath, true);
        });
    });
    return true;
}

void CatalogueOpener::endDownload(const QUuid& id)
{
    downloading_.remove(id);
    receiving_.remove(id);
    // After the report of this step, whatever else is queued.
    QTimer::singleShot(0, this, [this, id] { emit progressChanged(id, 0.0); });
}

// The last stage for stored and downloaded files alike; downloaded only travels on into the
// Outcome.
void CatalogueOpener::openStored(const QUuid& id, const QString& name, const QString& path, bool downloaded)
{
    Outcome outcome{id, path, downloaded, std::nullopt};
    std::unique_ptr<EditorDocument> made = env_.makeDocument ? env_.makeDocument() : nullptr;
    if (!made) {
        fail(outcome, name, QStringLiteral("No document can be made."));
        return;
    }
    EditorDocument* document = made.get();
    // The map takes ownership before reading starts, because the callbacks carry only the raw
    // pointer, which is also the key.
    reading_.emplace(document, std::move(made));
    const auto failed = [this, document, outcome, name] {
        // The extracted node keeps the document alive to the end of this lambda; the error read
        // below belongs to the document's handler.
        const auto node = reading_.extract(document);
        const auto& error = document->handler().lastOpenError();
        const QString reason = error ? error->reason() : QStringLiteral("It could not be read.");
        // A library file that is no document would be trusted forever; the
        // next open fetches it again instead.
        if (error && error->code == QMRFFileHandler::OpenError::Code::notADocument) {
            // Only this error code removes the file. After other read errors it stays, and the
            // next open reads it again.
            if (QFile::remove(outcome.localPath))
                DiagnosticLog::line(QStringLiteral("🗂️ CatalogueOpener: removed '%1': it is no document").arg(outcome.localPath));
            else
                DiagnosticLog::line(QStringLiteral("🗂️ CatalogueOpener: ❌ could not remove '%1', which is no document")
                                        .arg(outcome.localPath));
        }
        fail(outcome, name, reason);
    };
    const bool started = document->openInBackground(path, [this, document, outcome, failed](bool opened) {
        // Called from inside the document's controller: act once it has returned.
        QTimer::singleShot(0, this, [this, document, outcome, failed, opened] {
            // If the failure path has already taken the document out, the pointer is stale. It is
            // only looked up as a key here, not followed.
            if (!reading_.contains(document))
                return;
            if (!opened) {
                failed();
                return;
            }
            // Ownership passes to openEditor. Without one the document is destroyed with the node,
            // and finished still reports success.
            auto node = reading_.extract(document);
            if (env_.openEditor)
                env_.openEditor(std::move(node.mapped()));
            emit finished(outcome);
        });
    });
    if (!started)
        failed();
}

// Each failure ends here: the log line comes first, then the alert if one is set, and finished
// last, with the reason stored in the outcome.
void CatalogueOpener::fail(Outcome outcome, const QString& name, const QString& reason)
{
    DiagnosticLog::line(QStringLiteral("🗂️ CatalogueOpener: ❌ '%1' could not be opened: %2").arg(name, reason));
    if (env_.alert)
        env_.alert(cannotOpenTitle, cannotOpenText(name), reason);
    outcome.failure = reason;
    emit finished(outcome);
}

#include "moc_CatalogueOpener.cpp"
