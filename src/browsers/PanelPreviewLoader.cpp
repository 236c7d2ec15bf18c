/*
 * Turns one catalogue item into a list of pictures, one per panel. A load runs as a chain:
 * startLoading queues load, which finds or downloads the file, then readStored parses it, install
 * hands it to the private controller and waits for site pictures, and makePanels picks each
 * panel's picture. Heavy steps run on a worker pool and return to the loader's thread, where the
 * state is written. The chain shares a generation number: a step whose number is no longer current
 * drops its result. drawFor later replaces the pictures of a finished load with sharper drawings,
 * and fail is the other way a load ends.
 */
#include "browsers/PanelPreviewLoader.h"

#include "browsers/CatalogueOpener.h"
#include "canvas/DocumentPageSource.h"
#include "canvas/PageGeometry.h"
#include "editing/EditingContext.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/LibraryFiles.h"
#include "library/LibraryPath.h"
#include "library/SiteArtwork.h"
#include "platform/DiagnosticLog.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedWorkers.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

// What a worker makes of a design's bytes: the document and the images of its
// stored previews by position (null where one is no strict Base64 image).
struct PanelPreviewLoader::Parsed {
    // Empty when reading or parsing failed; the error text is looked at only in that case.
    std::optional<QMRFFile> document;
    // A position without a usable picture holds a null image, so index k here is panel k of the
    // document. The list may be shorter than the panels.
    QList<QImage> stored;
    QString error;
};

QString PanelPreviewLoader::sourceName(Source source)
{
    switch (source) {
    case Source::stored:
        return QStringLiteral("stored");
    case Source::layout:
        return QStringLiteral("layout");
    case Source::rendered:
        return QStringLiteral("rendered");
    // Leaves the switch instead of returning, so the function's end also returns a name for a
    // value outside the enumeration.
    case Source::symbol:
        break;
    }
    return QStringLiteral("symbol");
}

QImage PanelPreviewLoader::decodeStrict(const Base64Text& text)
{
    // bytes() answers only for text in the writers' form: a line break or a
    // stray character gives nothing, as strict decoding must.
    const std::optional<QByteArray> bytes = text.bytes();
    // Text that was refused and text that decodes to nothing both end as a null image, which
    // callers take as "try the next source".
    if (!bytes || bytes->isEmpty())
        return {};
    return SiteArtwork::decodeImage(*bytes);
}

QImage PanelPreviewLoader::onPaper(const QImage& image)
{
    // A page is paper: what its picture leaves clear is white, never the
    // preview's card showing through (drawn pages and the previews a design
    // stores as PNG may be transparent where nothing is).
    if (!image.hasAlphaChannel())
        return image;
    QImage paper(image.size(), QImage::Format_RGB32);
    // The painter works in logical units, so paper and picture need the same ratio. A picture of
    // 200 x 100 pixels at ratio 2 is 100 x 50 units; on paper of ratio 1 it would cover only a
    // quarter of the page.
    paper.setDevicePixelRatio(image.devicePixelRatio());
    paper.setDotsPerMeterX(image.dotsPerMeterX());
    paper.setDotsPerMeterY(image.dotsPerMeterY());
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(QPoint(0, 0), image);
    painter.end();
    return paper;
}

QImage PanelPreviewLoader::drawWarningSymbol()
{
    // The warning triangle, yellow, with its exclamation mark cut out.
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor yellow(255, 214, 10);
    painter.setPen(QPen(yellow, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(QPolygonF({QPointF(48, 10), QPointF(88, 82), QPointF(8, 82)}));
    painter.drawLine(QPointF(48, 36), QPointF(48, 58));
    // With a round cap, a single point becomes a dot as wide as the pen, 7 pixels: the dot of the
    // exclamation mark.
    painter.drawPoint(QPointF(48, 70));
    painter.end();
    return image;
}

PanelPreviewLoader::PanelPreviewLoader(EditingContext& context, Environment environment, QObject* parent)
    : QObject(parent), m_context(context), m_env(std::move(environment)),
      m_handler(std::make_unique<QMRFFileHandler>(context))
{
    // The wrapper reaches the controller through a guarded pointer, so once the controller is
    // destroyed it gets null rather than a dangling address.
    m_wrapper = std::make_shared<EditorWrapper>([handler = QPointer<QMRFFileHandler>(m_handler.get())] {
        return handler.data();
    },
                                                context.panelState(), m_handler->selectionManager(),
                                                context.positionManager(), context.guideManager());
    m_timer = new QTimer(this);
    m_timer->setInterval(m_env.timerInterval);
    connect(m_timer, &QTimer::timeout, this, &PanelPreviewLoader::tick);
}

PanelPreviewLoader::~PanelPreviewLoader()
{
    // Late results find the generation moved on and the watchers gone with us.
    ++m_generation;
    // The controller's copy shares the design's lists with ours: it lets go
    // at once, and the last reference, with the whole design, is freed on a
    // worker rather than in the window's event loop.
    m_wrapper.reset();
    // Goes after the wrapper, which was built with this controller's selection manager.
    m_handler.reset();
    if (m_document)
        SharedWorkers::pool().start([document = std::move(m_document)]() mutable { document.reset(); });
}

// Only records what to preview; nothing changes on screen until startLoading. The item is read
// when the queued load begins, so a call made between startLoading and that turn still counts for
// it.
void PanelPreviewLoader::setItem(ContentType type, const ThumbnailItem& item)
{
    m_type = type;
    m_item = item;
}

void PanelPreviewLoader::tick()
{
    // The timer only shows that something happens; it stops short of 1.0 so
    // it never claims a load finished that has not.
    const double next = m_progress + timerStep;
    // From 0.01 in steps of 0.06 the progress reaches 0.97 after 16 ticks; the next would be 1.03,
    // so the 17th tick stops the timer. At the default interval that is about 1.7 seconds, and the
    // bar then rests unless a download reports.
    if (!m_loading || next >= 1.0) {
        m_timer->stop();
        return;
    }
    m_progress = next;
    emit stateChanged();
}

void PanelPreviewLoader::startLoading()
{
    // Raising the number is what cancels an earlier load: its workers may run on, but their
    // callbacks compare the number they captured and return.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_progress = startProgress;
    m_error.reset();
    // The previous design stays in m_document until install replaces it, so m_document being set
    // does not mean that the pictures shown belong to the current item.
    m_previews.clear();
    m_timer->start();
    emit stateChanged();
    // The load begins on a later turn, so whoever asked sees the loading face.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation)
            load(generation);
    });
}

// Checks what can be refused without any work first, then prefers the file in the library; a
// download happens only when no such file exists. Each refusal goes through fail, so the load
// still ends with finished().
void PanelPreviewLoader::load(quint64 generation)
{
    if (!m_item) {
        fail(generation, QStringLiteral("There is no item to preview."));
        return;
    }
    if (m_type == ContentType::graphics) {
        fail(generation, QStringLiteral("A graphic has no panels to preview."));
        return;
    }
    const std::optional<QString> library = m_env.libraryFolder ? m_env.libraryFolder() : std::nullopt;
    if (!library) {
        fail(generation, missingFolderMessage());
        return;
    }
    const QString relative = CatalogueOpener::relativePath(m_type, *m_item);
    // Catalogue names come from outside: never a path beyond the library.
    const std::optional<QString> local = LibraryPath::resolve(*library, relative);
    if (!local) {
        fail(generation, QStringLiteral("Its path \"%1\" lies outside the library folder.").arg(relative));
        return;
    }
    // Asks for a regular file, so a folder of that name does not count as the design.
    if (QFileInfo(*local).isFile()) {
        readStored(generation, *local);
        return;
    }
    if (!m_env.download) {
        fail(generation, QStringLiteral("The design is not in the library and cannot be downloaded."));
        return;
    }

    QPointer<PanelPreviewLoader> self(this);
    auto report = [self, generation](double fraction) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, fraction] {
                // This runs on a later turn, when the load may have been replaced or have ended; a
                // late report must not move the progress of another load or pull a finished one
                // back from 1.0.
                if (!self || self->m_generation != generation || !self->m_loading)
                    return;
                // The report overrides the timer's guess, and the timer goes on from there: after
                // a report of 0.5 the next tick shows 0.56.
                self->m_progress = fraction;
                emit self->stateChanged();
            },
            Qt::QueuedConnection);
    };
    whenFinished(m_env.download(relative, report), this,
                 [this, generation, relative, folder = *library, path = *local](QFuture<QByteArray> answer) {
                     if (generation != m_generation)
                         return;
                     QByteArray data;
                     try {
                         // Throws when the download failed, which the catch below turns into the
                         // message of the failed load.
                         data = takeResult(answer);
                     } catch (...) {
                         fail(generation, describeException(std::current_exception()));
                         return;
                     }
                     QThreadPool* pool = m_env.workers ? m_env.workers : &SharedWorkers::pool();
                     auto written = QtConcurrent::run(pool, [folder, relative, data = std::move(data)] {
                         return LibraryFiles::write(folder, relative, data);
                     });
                     whenFinished(written, this,
                                  [this, generation, path](const QFuture<std::optional<FileError>>& done) {
                                      // A superseded load stops here, but a file it has written
                                      // stays in the library, so the next load of that item finds
                                      // it without a download.
                                      if (generation != m_generation)
                                          return;
                                      if (const std::optional<FileError> error = done.result()) {
                                          fail(generation, error->localizedDescription());
                                          return;
                                      }
                                      // The downloaded bytes are read back from disk, so a fresh
                                      // download and a file found in the library share one path,
                                      // including the removal of a file that is no design.
                                      readStored(generation, path);
                                  });
                 });
}

void PanelPreviewLoader::readStored(quint64 generation, const QString& path)
{
    QThreadPool* pool = m_env.workers ? m_env.workers : &SharedWorkers::pool();
    auto parsed = QtConcurrent::run(pool, [path] {
        auto result = std::make_shared<Parsed>();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            result->error = file.errorString();
            return result;
        }
        const QByteArray bytes = file.readAll();
        // A read that breaks off still returns the bytes it got. Without this check they would go
        // to the parser, and a sound file could be removed below because of a passing read error.
        if (file.error() != QFileDevice::NoError) {
            result->error = file.errorString();
            return result;
        }
        // Closed before parsing because the file may be removed below, and Windows does not remove
        // a file that is still held open this way.
        file.close();
        QMRFResult<QMRFFile> document = QMRFFile::parse(bytes);
        if (!document) {
            result->error = document.error().description.isEmpty() ? QStringLiteral("The file is no readable design.")
                                                                    : document.error().description;
            // A library file that is no document would be trusted forever;
            // the next preview or open fetches it again instead.
            if (QFile::remove(path))
                DiagnosticLog::line(QStringLiteral("🗂️ PanelPreviewLoader: removed '%1': it is no document").arg(path));
            else
                DiagnosticLog::line(
                    QStringLiteral("🗂️ PanelPreviewLoader: ❌ could not remove '%1', which is no document").arg(path));
            return result;
        }
        result->document = std::move(document).value();
        const auto& panels = result->document->zedocument.greetingCard.panels;
        const auto& thumbnails = result->document->zedocument.resource.thumbnails;
        // Matched to panels by position; only the panels previewed are decoded.
        const qsizetype count = std::min<qsizetype>(thumbnails.size(), panels.size());
        // Null images are appended too, to keep the positions. With 2 thumbnails and 4 panels the
        // list has 2 entries, and install leaves panels 2 and 3 as the controller has them.
        for (qsizetype k = 0; k < count; ++k)
            result->stored.append(decodeStrict(thumbnails[k].image.text));
        return result;
    });
    whenFinished(parsed, this, [this, generation](const QFuture<std::shared_ptr<Parsed>>& done) {
        if (generation != m_generation)
            return;
        std::shared_ptr<Parsed> result = done.result();
        if (!result->document) {
            fail(generation, result->error);
            return;
        }
        install(generation, std::move(result));
    });
}

void PanelPreviewLoader::install(quint64 generation, std::shared_ptr<Parsed> parsed)
{
    // The document is moved out of the parsed result, whose decoded images are still needed below.
    // From here it is constant and shared, so workers can read it while the loader holds it.
    auto document = std::make_shared<const QMRFFile>(std::move(*parsed->document));
    const qsizetype n = document->zedocument.greetingCard.panels.size();
    // Set straight into the controller: no open, no announcement, so no
    // editor and no menu takes it for a document of theirs.
    m_handler->setQmrfFile(*document);
    // A retry's earlier design is freed off the event loop (see the destructor).
    if (auto previous = std::exchange(m_document, document))
        SharedWorkers::pool().start([previous = std::move(previous)]() mutable { previous.reset(); });
    QList<QImage> thumbnails = m_handler->thumbnails();
    // The controller's list is kept only if it has exactly one entry per panel; otherwise it
    // starts again with n null images, so the writes below stay in range.
    if (thumbnails.size() != n)
        thumbnails = QList<QImage>(n, QImage());
    for (qsizetype k = 0; k < parsed->stored.size() && k < n; ++k) {
        if (!parsed->stored[k].isNull())
            thumbnails[k] = parsed->stored[k];
    }
    m_handler->setThumbnails(std::move(thumbnails));

    // The wait ends with this controller's own announcement, or at the
    // longest wait; whichever comes first wins, the other finds it done.
    auto resumed = std::make_shared<bool>(false);
    // Shared because resume is built before addObserver has returned the number it must later
    // remove; both ways of resuming then read the same value.
    auto token = std::make_shared<quint64>(0);
    QPointer<PanelPreviewLoader> self(this);
    auto resume = [self, generation, document, resumed, token] {
        if (*resumed || !self)
            return;
        *resumed = true;
        // Done even for a superseded load, so its observer does not linger; only the making of
        // panels depends on the generation.
        self->m_context.notificationCenter().removeObserver(*token);
        if (self->m_generation == generation)
            self->makePanels(generation, document);
    };
    // Used only to compare addresses: other controllers post the same notification, and theirs
    // must not end this wait.
    QMRFFileHandler* handler = m_handler.get();
    *token = m_context.notificationCenter().addObserver(
        NotificationNames::SiteImagesDidDownload, this, [handler, resume](const Notification& note) {
            if (note.object == handler)
                resume();
        });
    QTimer::singleShot(m_env.siteImageWait, this, resume);
    // Comes last, after the observer and the timer are in place, so an announcement posted during
    // this very call is heard as well.
    m_handler->downloadSiteImages(*document);
}

void PanelPreviewLoader::makePanels(quint64 generation, std::shared_ptr<const QMRFFile> document)
{
    // Fetched here, before the worker starts, so the worker reads its own list and does not touch
    // the controller.
    const QList<QImage> thumbnails = m_handler->thumbnails();
    const int count = int(document->zedocument.greetingCard.panels.size());
    const std::function<QImage(int, double)> draw = drawing(document);
    QThreadPool* pool = m_env.workers ? m_env.workers : &SharedWorkers::pool();
    auto made = QtConcurrent::run(pool, [document, thumbnails, count, draw] {
        QList<PanelImage> images;
        const auto page = [&images](const QImage& image, Source source) { images.append({onPaper(image), source}); };
        const auto& stored = document->zedocument.resource.thumbnails;
        for (int i = 0; i < count; ++i) {
            if (i < thumbnails.size() && thumbnails[i].width() > 0 && thumbnails[i].height() > 0) {
                page(thumbnails[i], Source::stored);
                continue;
            }
            if (i < stored.size()) {
                if (const auto text = document->zedocument.resource.thumbnailBase64(i)) {
                    QImage image = decodeStrict(*text);
                    if (!image.isNull()) {
                        page(image, Source::layout);
                        continue;
                    }
                }
            }
            QImage drawn = draw ? draw(i, renderDotsPerInch) : QImage();
            if (!drawn.isNull()) {
                page(drawn, Source::rendered);
                continue;
            }
            // Only marks the place, which keeps one entry per panel. The symbol itself is filled
            // in after the worker is done, because the environment's function for it must run on
            // the main thread.
            images.append({QImage(), Source::symbol});
        }
        return images;
    });
    whenFinished(made, this, [this, generation](const QFuture<QList<PanelImage>>& done) {
        if (generation != m_generation)
            return;
        QList<PanelImage> images = done.result();
        for (PanelImage& panel : images) {
            if (panel.source == Source::symbol)
                panel.image = m_env.warningSymbol ? m_env.warningSymbol() : drawWarningSymbol();
        }
        m_previews = std::move(images);
        // The whole result is in place before the signals go out, so whoever reacts to them reads
        // the previews with loading already over.
        m_loading = false;
        m_progress = 1.0;
        m_timer->stop();
        ++m_finishedLoads;
        emit stateChanged();
        emit finished();
    });
}

std::function<QImage(int, double)> PanelPreviewLoader::drawing(std::shared_ptr<const QMRFFile> document)
{
    // The returned function holds copies of the renderer and of the shared document, so both live
    // as long as a worker still draws, even if the loader has moved on to another design.
    if (m_env.render)
        return [render = m_env.render, document](int panel, double dpi) { return render(*document, panel, dpi); };
    // The pictures fetched so far are in the library; nothing more is
    // downloaded now that the wait is over.
    DocumentPageSource pages(&m_context.siteArtwork());
    return pages.pages(document, SiteArtwork::Download::never);
}

void PanelPreviewLoader::drawFor(QSize tile)
{
    // A retry that is running or has failed still has the earlier design in m_document, so the
    // loading, error and preview checks are needed to keep that old design from being drawn.
    if (!m_document || m_loading || m_error || m_previews.isEmpty() || tile.isEmpty())
        return;
    const quint64 generation = m_generation;
    // The generation alone cannot tell apart two requests for the same loaded design; when the
    // tile changes twice, this number lets only the newer drawing be written.
    const quint64 request = ++m_drawRequest;
    std::shared_ptr<const QMRFFile> document = m_document;
    const std::function<QImage(int, double)> draw = drawing(document);
    const int count = int(std::min<qsizetype>(m_previews.size(), document->zedocument.greetingCard.panels.size()));
    QThreadPool* pool = m_env.workers ? m_env.workers : &SharedWorkers::pool();
    auto made = QtConcurrent::run(pool, [document, draw, count, tile] {
        QList<QImage> images;
        const QMRFFile::GreetingCard& card = document->zedocument.greetingCard;
        for (int i = 0; i < count; ++i) {
            // The resolution at which the page fills the tile, as the preview
            // shows it: never a small picture scaled up.
            const auto geometry = PageGeometry::of(card.panels[i], card.layoutInch, 72.0);
            const QSizeF inches = geometry ? geometry->sizeInInches() : QSizeF();
            // A page whose size is unknown gets a null image in its place, so the results still
            // line up with the previews.
            if (!draw || inches.width() <= 0 || inches.height() <= 0) {
                images.append(QImage());
                continue;
            }
            // The smaller ratio makes the whole page fit. A 5 x 7 inch page in a tile of 1000 x
            // 1050 pixels gives 200 and 150, so 150 dpi and 750 x 1050 pixels. The result is held
            // between 36 and 600: a tile of 100 x 140 would ask for 20 and gets 36.
            const double dpi = std::clamp(std::min(tile.width() / inches.width(), tile.height() / inches.height()),
                                          renderDotsPerInch / 2, 600.0);
            const QImage drawn = draw(i, dpi);
            images.append(drawn.isNull() ? QImage() : onPaper(drawn));
        }
        return images;
    });
    whenFinished(made, this, [this, generation, request](const QFuture<QList<QImage>>& done) {
        if (generation != m_generation || request != m_drawRequest || done.isCanceled())
            return;
        const QList<QImage> images = done.result();
        for (qsizetype i = 0; i < images.size() && i < m_previews.size(); ++i) {
            // A panel that could not be drawn keeps the picture and the source it had, so a redraw
            // never replaces a preview with nothing.
            if (!images[i].isNull())
                m_previews[i] = {images[i], Source::rendered};
        }
        emit redrawn();
    });
}

void PanelPreviewLoader::fail(quint64 generation, const QString& message)
{
    // The number of a replaced load is ignored, so its failure cannot end the load that took its
    // place.
    if (generation != m_generation)
        return;
    // The progress stays where it was and the previews stay empty, as startLoading left them. The
    // end is announced just as for a success, so listeners of finished() must look at the error.
    m_error = message;
    m_loading = false;
    m_timer->stop();
    ++m_finishedLoads;
    emit stateChanged();
    emit finished();
}

#include "moc_PanelPreviewLoader.cpp"
