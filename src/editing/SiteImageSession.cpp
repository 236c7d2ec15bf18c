#include "editing/SiteImageSession.h"

#include "document/SiteLookup.h"
#include "editing/FramePhoto.h"
#include "library/SiteArtwork.h"
#include "platform/DiagnosticLog.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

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

void SiteImageSession::addImage(const QString& siteID, const QString& path, const QImage& image, QSize natural)
{
    QHash<QString, QImage> images = m_images;
    images.insert(siteID, image);
    m_paths.insert(siteID, path);
    if (!image.isNull()) {
        m_sizes.insert(path, natural.isEmpty() ? image.size() : natural);
        m_latest.insert(path, image);
    }
    publish(std::move(images));
}

void SiteImageSession::restart()
{
    ++m_generation;
    m_inspecting.clear();
    m_awaitingInspection.clear();
    m_decoding.clear();
    m_sizes.clear();
    m_latest.clear();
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
    // path of the site before it needs nothing more.
    const QString* lastPath = nullptr;
    for (const auto& panel : document.zedocument.greetingCard.panels) {
        for (const Site& site : panel.sites) {
            // A site without an id could never be found again to receive it.
            if (!site.siteUUID || !site.miscGraphicFile || site.miscGraphicFile->isEmpty())
                continue;
            const QString& path = *site.miscGraphicFile;
            if (lastPath && *lastPath == path)
                continue;
            lastPath = &path;
            if (m_failed.contains(path) || m_artworkPaths.contains(path) || m_sizes.contains(path))
                continue;
            inspect(path, document);
            batch.pendingPaths.insert(path);
        }
    }
    if (batch.pendingPaths.isEmpty())
        return false;
    m_batches.append(std::move(batch));
    return true;
}

void SiteImageSession::run(std::function<Fetched()> task, std::function<void(const Fetched&)> apply)
{
    m_environment.workStarted();
    auto* watcher = new QFutureWatcher<Fetched>(this);
    connect(watcher, &QFutureWatcher<Fetched>::finished, this, [this, watcher, apply = std::move(apply)] {
        watcher->deleteLater();
        // A task dropped at shutdown has no result.
        if (watcher->future().resultCount() > 0)
            apply(watcher->result());
        m_environment.workFinished();
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, std::move(task)));
}

void SiteImageSession::inspect(const QString& path, const QMRFFile& document)
{
    if (m_inspecting.contains(path))
        return;
    m_inspecting.insert(path);
    const quint64 generation = m_generation;
    // The pool's task holds its own copy of the document (for embedded
    // pictures) and the artwork resolver, which the context keeps until the
    // pool has been drained.
    const SiteArtwork* artwork = &m_artwork;
    run(
        [artwork, document, path] {
            const SiteArtwork::Result result = artwork->inspect(document, path);
            return Fetched{{}, result.size, !result.pdfFile.isEmpty(), result.failure};
        },
        [this, generation, path](const Fetched& fetched) { applyInspection(generation, path, fetched); });
}

void SiteImageSession::decode(const QString& siteID, const QString& path, QSize within, const QMRFFile& document)
{
    QList<Decode>& decodes = m_decoding[path];
    // A site waits for one decode: the one of the size it wants now.
    for (Decode& under : decodes)
        under.sites.remove(siteID);
    for (Decode& under : decodes) {
        if (under.within == within) {
            under.sites.insert(siteID);
            return;
        }
    }
    const quint64 serial = ++m_decodeSerial;
    decodes.append(Decode{serial, within, {siteID}});
    const quint64 generation = m_generation;
    const SiteArtwork* artwork = &m_artwork;
    run(
        [artwork, document, path, within] {
            const SiteArtwork::Result result = artwork->load(document, path, SiteArtwork::Download::allowed, within);
            return Fetched{result.image, result.size, !result.pdfFile.isEmpty(), result.failure};
        },
        [this, generation, path, serial](const Fetched& fetched) { applyDecode(generation, path, serial, fetched); });
}

bool SiteImageSession::note(const QString& path, const Fetched& fetched)
{
    if (!fetched.failure.isEmpty()) {
        if (!m_failed.contains(path))
            DiagnosticLog::line(QStringLiteral("❌ SITE IMAGE: %1: %2").arg(path, fetched.failure));
        m_failed.insert(path, fetched.failure);
        return false;
    }
    if (fetched.artworkFile || fetched.size.isEmpty()) {
        m_artworkPaths.insert(path);
        return false;
    }
    m_sizes.insert(path, fetched.size);
    return true;
}

void SiteImageSession::applyInspection(quint64 generation, const QString& path, const Fetched& fetched)
{
    if (generation != m_generation)
        return;
    m_inspecting.remove(path);
    const bool picture = note(path, fetched);
    // The sites drawn while it was looked at get it decoded now, at the step
    // of its own size that covers where they draw it; the work of this
    // session does not end in between.
    const QHash<QString, QSize> asked = m_awaitingInspection.take(path);
    if (!asked.isEmpty()) {
        const QMRFFile* document = m_environment.document();
        if (picture && document) {
            for (auto it = asked.cbegin(); it != asked.cend(); ++it)
                decode(it.key(), path, SiteArtwork::decodeStep(m_sizes.value(path), it.value()), *document);
        } else {
            // They show why, or their artwork, now.
            announceLater();
        }
    }
    finishBatches(path);
}

void SiteImageSession::applyDecode(quint64 generation, const QString& path, quint64 serial, const Fetched& fetched)
{
    if (generation != m_generation)
        return;
    Decode finished;
    if (auto decodes = m_decoding.find(path); decodes != m_decoding.end()) {
        for (qsizetype i = 0; i < decodes->size(); ++i) {
            if (decodes->at(i).serial == serial) {
                finished = decodes->takeAt(i);
                break;
            }
        }
        if (decodes->isEmpty())
            m_decoding.erase(decodes);
    }
    const QSet<QString>& waiting = finished.sites;
    Fetched picture = fetched;
    // The whole picture is as large as it came, whatever its header said:
    // it is never asked for again as if it could come larger.
    if (finished.within.isEmpty() && !picture.image.isNull())
        picture.size = picture.image.size();
    if (!note(path, picture) || picture.image.isNull()) {
        // The sites drawn as loading show why, or their artwork, now.
        if (!waiting.isEmpty())
            announceLater();
        return;
    }
    const QMRFFile* document = m_environment.document();
    if (!document || waiting.isEmpty())
        return;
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
    for (const QString& id : std::as_const(waiting)) {
        // Only a site that is still there and still names this picture.
        const auto location = locate(id);
        if (!location)
            continue;
        const Site& site = document->zedocument.greetingCard.panels[location->panelIndex].sites[location->siteIndex];
        if (site.miscGraphicFile != path)
            continue;
        images.insert(id, picture.image);
        m_paths.insert(id, path);
        changed = true;
    }
    if (changed)
        m_latest.insert(path, picture.image);
    if (changed)
        publish(std::move(images));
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

namespace {

// Whether `image` shows a picture of `natural` pixels (empty: not known) at
// `step` (empty: whole) without being enlarged.
bool covers(const QImage& image, QSize natural, QSize step)
{
    if (image.isNull())
        return false;
    if (!natural.isEmpty() && image.width() >= natural.width() && image.height() >= natural.height())
        return true;
    if (step.isEmpty())
        return natural.isEmpty();
    // A pixel short is the rounding of a decode, not a lack.
    return image.width() + 1 >= step.width() && image.height() + 1 >= step.height();
}

// Whether `image` is held at more than twice the step a picture is drawn at.
bool farLarger(const QImage& image, QSize step)
{
    return !step.isEmpty() && image.width() > 2 * step.width() + 1 && image.height() > 2 * step.height() + 1;
}

} // namespace

QImage SiteImageSession::load(const QString& siteID, QSize within)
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
    return load(siteID, *site.miscGraphicFile, within);
}

QImage SiteImageSession::load(const QString& siteID, const QString& path, QSize within)
{
    const QMRFFile* document = m_environment.document();
    if (!document || path.isEmpty())
        return {};
    const QImage held = m_paths.value(siteID) == path ? m_images.value(siteID) : QImage();
    if (m_failed.contains(path) || m_artworkPaths.contains(path))
        return held;
    const QSize natural = m_sizes.value(path);
    const QSize step = SiteArtwork::decodeStep(natural, within);
    if (covers(held, natural, step) && !farLarger(held, step))
        return held;
    // Another site showing the same picture at that size lends it. The
    // caller gets it at once; the others are told later, once: a load comes
    // from a paint, and telling them from inside it would draw every
    // picture again for each of many copies of one picture drawn in that
    // paint.
    const QImage latest = m_latest.value(path);
    if (covers(latest, natural, step) && !farLarger(latest, step)) {
        m_images.insert(siteID, latest);
        m_paths.insert(siteID, path);
        announceLater();
        return latest;
    }
    // Until the decode arrives, what is at hand is drawn, however sharp.
    QImage shown = held;
    if (shown.isNull() && !latest.isNull()) {
        shown = latest;
        m_images.insert(siteID, shown);
        m_paths.insert(siteID, path);
    }
    // A picture being looked at (and maybe downloaded) is decoded once that
    // is done, at the steps of its own size, and downloaded once.
    if (m_inspecting.contains(path))
        m_awaitingInspection[path].insert(siteID, within);
    else
        decode(siteID, path, step, *document);
    return shown;
}

std::optional<QString> SiteImageSession::failure(const QString& path) const
{
    const auto found = m_failed.constFind(path);
    if (found == m_failed.cend())
        return std::nullopt;
    return *found;
}

void SiteImageSession::convertFramePhoto(const QImage& picture,
                                         std::function<void(const QByteArray& pdf, const QByteArray& pictureKey)> done)
{
    using Converted = std::pair<QByteArray, QByteArray>;
    m_environment.workStarted();
    auto* watcher = new QFutureWatcher<Converted>(this);
    connect(watcher, &QFutureWatcher<Converted>::finished, this, [this, watcher, done = std::move(done)] {
        watcher->deleteLater();
        // A conversion dropped at shutdown changes nothing.
        if (watcher->future().resultCount() > 0) {
            const Converted converted = watcher->result();
            done(converted.first, converted.second);
        }
        m_environment.workFinished();
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [picture] {
        Converted converted;
        converted.first = FramePhoto::encode(picture, &converted.second);
        return converted;
    }));
}
