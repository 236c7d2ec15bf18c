#include "editing/SiteImageSession.h"

#include "document/SiteLookup.h"
#include "editing/FramePhoto.h"
#include "library/SiteArtwork.h"
#include "platform/DiagnosticLog.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

} // namespace

SiteImageSession::SiteImageSession(QThreadPool& pool, const SiteArtwork& artwork, Environment environment,
                                   QObject* parent)
    : QObject(parent), m_pool(pool), m_artwork(artwork), m_environment(std::move(environment))
{
}

void SiteImageSession::publish(QHash<QString, QImage> images)
{
    m_images = std::move(images);
    m_environment.imagesChanged();
}

void SiteImageSession::announceLater()
{
    if (m_announcePending)
        return;
    m_announcePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_announcePending = false;
            m_environment.imagesChanged();
        },
        Qt::QueuedConnection);
}

void SiteImageSession::setImages(QHash<QString, QImage> images)
{
    publish(std::move(images));
}

void SiteImageSession::addImage(const QString& siteID, const QString& path, const QImage& image)
{
    QHash<QString, QImage> images = m_images;
    images.insert(siteID, image);
    m_paths.insert(siteID, path);
    publish(std::move(images));
}

void SiteImageSession::restart()
{
    ++m_generation;
    m_inFlight.clear();
    m_failed.clear();
    m_artworkPaths.clear();
    m_batches.clear();
}

void SiteImageSession::clear()
{
    restart();
    m_paths.clear();
    publish({});
}

void SiteImageSession::prune()
{
    QHash<QString, QImage> images;
    QHash<QString, QString> paths;
    if (const QMRFFile* document = m_environment.document()) {
        for (const auto& panel : document->zedocument.greetingCard.panels) {
            for (const Site& site : panel.sites) {
                if (!site.siteUUID || !site.miscGraphicFile)
                    continue;
                const auto image = m_images.constFind(*site.siteUUID);
                if (image != m_images.cend() && m_paths.value(*site.siteUUID) == *site.miscGraphicFile) {
                    images.insert(*site.siteUUID, *image);
                    paths.insert(*site.siteUUID, *site.miscGraphicFile);
                }
            }
        }
    }
    m_paths = std::move(paths);
    if (images.size() != m_images.size())
        publish(std::move(images));
}

bool SiteImageSession::download(const QMRFFile& document)
{
    Batch batch{m_generation, {}};
    // Copies of one picture tend to follow one another: a site naming the
    // path of the site before it waits with that one, or needs nothing.
    const QString* lastPath = nullptr;
    QStringList* lastWaiting = nullptr;
    for (const auto& panel : document.zedocument.greetingCard.panels) {
        for (const Site& site : panel.sites) {
            // A site without an id could never be found again to receive it.
            if (!site.siteUUID || !site.miscGraphicFile || site.miscGraphicFile->isEmpty())
                continue;
            const QString& path = *site.miscGraphicFile;
            if (lastPath && *lastPath == path) {
                if (lastWaiting)
                    lastWaiting->append(*site.siteUUID);
                continue;
            }
            fetch(*site.siteUUID, path, document);
            lastPath = &path;
            // Nothing is added to the fetches under way before the next fetch.
            const auto inFlight = m_inFlight.find(path);
            lastWaiting = inFlight != m_inFlight.end() ? &*inFlight : nullptr;
            if (lastWaiting)
                batch.pendingPaths.insert(path);
        }
    }
    if (batch.pendingPaths.isEmpty())
        return false;
    m_batches.append(std::move(batch));
    return true;
}

void SiteImageSession::fetch(const QString& siteID, const QString& path, const QMRFFile& document)
{
    if (m_failed.contains(path) || m_artworkPaths.contains(path))
        return;
    if (auto inFlight = m_inFlight.find(path); inFlight != m_inFlight.end()) {
        inFlight->append(siteID);
        return;
    }
    m_inFlight.insert(path, {siteID});
    m_environment.workStarted();
    const quint64 generation = m_generation;
    auto* watcher = new QFutureWatcher<Fetched>(this);
    connect(watcher, &QFutureWatcher<Fetched>::finished, this, [this, watcher, generation, path] {
        watcher->deleteLater();
        // A fetch dropped at shutdown has no result.
        if (watcher->future().resultCount() > 0)
            apply(generation, path, watcher->result());
        m_environment.workFinished();
    });
    // The pool's task holds its own copy of the document (for embedded
    // pictures) and the artwork resolver, which the context keeps until the
    // pool has been drained.
    const SiteArtwork* artwork = &m_artwork;
    watcher->setFuture(QtConcurrent::run(&m_pool, [artwork, document, path] {
        const SiteArtwork::Result result = artwork->load(document, path);
        return Fetched{result.image, !result.pdfFile.isEmpty(), result.failure};
    }));
}

void SiteImageSession::apply(quint64 generation, const QString& path, const Fetched& fetched)
{
    if (generation != m_generation)
        return;
    const QStringList waiting = m_inFlight.take(path);
    const QMRFFile* document = m_environment.document();
    if (!fetched.failure.isEmpty()) {
        m_failed.insert(path, fetched.failure);
        DiagnosticLog::line(QStringLiteral("❌ SITE IMAGE: %1: %2").arg(path, fetched.failure));
    } else if (fetched.artworkFile || fetched.image.isNull()) {
        m_artworkPaths.insert(path);
    } else if (document) {
        QHash<QString, QImage> images = m_images;
        bool changed = false;
        // Many copies of one picture are found in one walk through the document.
        const QHash<QString, SiteLocation> locations =
            waiting.size() > 1 ? siteLocations(*document) : QHash<QString, SiteLocation>();
        const auto locate = [&](const QString& id) -> std::optional<SiteLocation> {
            if (waiting.size() == 1)
                return locateSite(id, *document);
            const auto found = locations.constFind(id);
            return found == locations.cend() ? std::nullopt : std::optional(*found);
        };
        for (const QString& id : waiting) {
            // Only a site that is still there and still names this picture.
            const auto location = locate(id);
            if (!location)
                continue;
            const Site& site = document->zedocument.greetingCard.panels[location->panelIndex].sites[location->siteIndex];
            if (site.miscGraphicFile != path)
                continue;
            images.insert(id, fetched.image);
            m_paths.insert(id, path);
            changed = true;
        }
        if (changed)
            publish(std::move(images));
    }
    finishBatches(path);
}

void SiteImageSession::finishBatches(const QString& path)
{
    for (qsizetype i = 0; i < m_batches.size();) {
        Batch& batch = m_batches[i];
        batch.pendingPaths.remove(path);
        if (batch.pendingPaths.isEmpty()) {
            m_batches.removeAt(i);
            m_environment.batchDownloaded();
        } else {
            ++i;
        }
    }
}

QImage SiteImageSession::load(const QString& siteID)
{
    const QMRFFile* document = m_environment.document();
    if (!document)
        return {};
    const auto location = locateSite(siteID, *document);
    if (!location)
        return {};
    const Site& site = document->zedocument.greetingCard.panels[location->panelIndex].sites[location->siteIndex];
    if (!site.miscGraphicFile || site.miscGraphicFile->isEmpty())
        return {};
    const QString& path = *site.miscGraphicFile;
    if (m_paths.value(siteID) == path)
        return m_images.value(siteID);
    // Another site showing the same picture lends it. The caller gets it at
    // once; the others are told later, once: a load comes from a paint, and
    // telling them from inside it would draw every picture again for each of
    // many copies of one picture drawn in that paint.
    for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it) {
        if (it.value() == path && m_images.contains(it.key())) {
            const QImage image = m_images.value(it.key());
            m_images.insert(siteID, image);
            m_paths.insert(siteID, path);
            announceLater();
            return image;
        }
    }
    fetch(siteID, path, *document);
    return {};
}

std::optional<QString> SiteImageSession::failure(const QString& path) const
{
    const auto found = m_failed.constFind(path);
    if (found == m_failed.cend())
        return std::nullopt;
    return *found;
}

void SiteImageSession::convertFramePhoto(const QImage& picture, std::function<void(const QByteArray& pdf)> done)
{
    m_environment.workStarted();
    auto* watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, done = std::move(done)] {
        watcher->deleteLater();
        // A conversion dropped at shutdown changes nothing.
        if (watcher->future().resultCount() > 0)
            done(watcher->result());
        m_environment.workFinished();
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [picture] { return FramePhoto::encode(picture); }));
}
