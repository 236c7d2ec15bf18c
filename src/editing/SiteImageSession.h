#pragma once

#include "document/QMRFFile.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QThreadPool;
class SiteArtwork;

// The pictures of one controller's sites for the document it has open: what
// is decoded (published, keyed by site id), what is being fetched, and what
// could not be had.
//
// A site's picture is named by its miscGraphicFile path: data embedded in the
// document, a file of the library's "Graphics" folder, or a download from the
// content web service (see SiteArtwork). It is fetched on the pool and lands
// under the site's id, provided the site still carries the same path. Fetches
// of one path are shared; a path that failed, or that names PDF artwork (drawn
// by the canvas from its file), is not fetched again until restart().
//
// Main thread. Results come back by queued call and are dropped when the
// session has been restarted since, or is gone.
class SiteImageSession : public QObject {
public:
    struct Environment {
        // The controller's open document; null without one.
        std::function<const QMRFFile*()> document;
        // The published images changed.
        std::function<void()> imagesChanged;
        // Every picture a download() asked for has been fetched or has failed.
        std::function<void()> batchDownloaded;
        // A fetch or a conversion started; finished, its result applied.
        std::function<void()> workStarted;
        std::function<void()> workFinished;
    };

    // `pool` and `artwork` must outlive the session; the pool's tasks hold
    // their own copies of what they read, and may outlive it.
    SiteImageSession(QThreadPool& pool, const SiteArtwork& artwork, Environment environment,
                     QObject* parent = nullptr);

    // The decoded image of each graphic and frame site, keyed by site id.
    const QHash<QString, QImage>& images() const { return m_images; }
    void setImages(QHash<QString, QImage> images);
    // A picture the controller already has (an inserted image file) for the
    // site carrying `siteID`, which names it by `path`.
    void addImage(const QString& siteID, const QString& path, const QImage& image);

    // A new document: fetches still running are dropped, failures forgotten.
    void restart();
    // Keeps only the images of sites that still carry the path they came from.
    void prune();
    // A closed document: restart(), and no images at all.
    void clear();

    // Fetches the picture of every site of `document` that names one (the
    // document's own graphic data serves the embedded ones). False when none
    // is left to wait for; otherwise batchDownloaded follows once all are in.
    bool download(const QMRFFile& document);
    // The picture of a site if it is decoded; otherwise null, and its fetch is
    // started unless it is under way or failed before.
    QImage load(const QString& siteID);
    // Why the picture of `path` could not be had since the last restart.
    std::optional<QString> failure(const QString& path) const;

    // Converts a frame's picture into a one-page PDF on the pool; `done` gets
    // it on the main thread (empty when it could not be converted), never
    // after the session is gone.
    void convertFramePhoto(const QImage& picture, std::function<void(const QByteArray& pdf)> done);

private:
    struct Batch {
        quint64 generation = 0;
        QSet<QString> pendingPaths;
    };
    // What a fetch on the pool hands back.
    struct Fetched {
        QImage image;
        bool artworkFile = false;
        QString failure;
    };

    void fetch(const QString& siteID, const QString& path, const QMRFFile& document);
    void apply(quint64 generation, const QString& path, const Fetched& fetched);
    void finishBatches(const QString& path);
    void publish(QHash<QString, QImage> images);
    // imagesChanged from the event loop, once for any number of calls before it.
    void announceLater();

    QThreadPool& m_pool;
    const SiteArtwork& m_artwork;
    Environment m_environment;

    QHash<QString, QImage> m_images;
    // The path each entry of m_images was made from.
    QHash<QString, QString> m_paths;
    // Fetches under way: path → the sites waiting for it (an id may come twice).
    QHash<QString, QStringList> m_inFlight;
    // Paths that gave no picture: why, or that they are PDF artwork.
    QHash<QString, QString> m_failed;
    QSet<QString> m_artworkPaths;
    QList<Batch> m_batches;
    // Raised at every restart; fetches of an earlier one are dropped.
    quint64 m_generation = 0;
    bool m_announcePending = false;
};
