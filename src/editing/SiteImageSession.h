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
// is decoded (published, keyed by site id), what is being looked at or
// decoded, and what could not be had.
//
// A site's picture is named by its miscGraphicFile path: data embedded in the
// document, a file of the library's "Graphics" folder, or a download from the
// content web service (see SiteArtwork). An open only looks at each picture
// (downloads what the library lacks, reads its size): a picture is decoded
// when it is drawn, at the size it is drawn at, so a design of many photos
// holds them as small as they show and a command that draws nothing decodes
// nothing. A decode runs on the pool and lands under the sites that asked
// for it, provided they still carry the same path. Work on one path is
// shared; a path that failed, or that names PDF artwork (drawn by the canvas
// from its file), is not fetched again until restart().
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
        // Every picture a download() asked for has been looked at or has failed.
        std::function<void()> batchDownloaded;
        // A fetch, a decode or a conversion started; finished, its result applied.
        std::function<void()> workStarted;
        std::function<void()> workFinished;
    };

    // `pool` and `artwork` must outlive the session; the pool's tasks hold
    // their own copies of what they read, and may outlive it.
    SiteImageSession(QThreadPool& pool, const SiteArtwork& artwork, Environment environment,
                     QObject* parent = nullptr);

    // The decoded image of each graphic and frame site drawn so far, keyed
    // by site id, each at the size it was last asked for (see load()).
    const QHash<QString, QImage>& images() const { return m_images; }
    void setImages(QHash<QString, QImage> images);
    // A picture the controller already has (an inserted image file) for the
    // site carrying `siteID`, which names it by `path`; `natural` is the
    // picture's own size when `image` was decoded smaller.
    void addImage(const QString& siteID, const QString& path, const QImage& image, QSize natural = {});

    // A new document: work still running is dropped, failures forgotten.
    void restart();
    // Keeps only the images of sites that still carry the path they came from.
    void prune();
    // A closed document: restart(), and no images at all.
    void clear();

    // Looks at the picture of every site of `document` that names one (the
    // document's own graphic data serves the embedded ones): what the
    // library lacks is downloaded and each picture's size read; nothing is
    // decoded. False when none is left to wait for; otherwise
    // batchDownloaded follows once all are in.
    bool download(const QMRFFile& document);
    // The picture of a site covering `within` pixels (its whole size when
    // `within` is empty), when it is decoded so; otherwise the picture held
    // for it, smaller or null, and its decode at that size is started unless
    // it is under way or the path failed before. Sizes are asked in steps of
    // twice the last, never beyond the picture's own: a zoom decodes a
    // picture again only once it draws it past the step held, and a picture
    // held at more than twice the step wanted is decoded smaller again.
    QImage load(const QString& siteID, QSize within = {});
    // The same for a site known to name `path` (a caller that has the site at hand).
    QImage load(const QString& siteID, const QString& path, QSize within);
    // The size of the picture of `path` in pixels once it was looked at or
    // decoded; empty before, and for what is no raster picture.
    QSize pictureSize(const QString& path) const { return m_sizes.value(path); }
    // Why the picture of `path` could not be had since the last restart.
    std::optional<QString> failure(const QString& path) const;

    // Converts a frame's picture into a one-page PDF on the pool; `done` gets
    // it on the main thread (empty when it could not be converted), never
    // after the session is gone.
    void convertFramePhoto(const QImage& picture,
                           std::function<void(const QByteArray& pdf, const QByteArray& pictureKey)> done);

private:
    struct Batch {
        quint64 generation = 0;
        QSet<QString> pendingPaths;
    };
    // What a task on the pool hands back.
    struct Fetched {
        QImage image;
        QSize size;
        bool artworkFile = false;
        QString failure;
    };
    // A decode of one path at one size under way, and the sites waiting for it.
    struct Decode {
        quint64 serial = 0;
        QSize within;
        QSet<QString> sites;
    };

    void inspect(const QString& path, const QMRFFile& document);
    void decode(const QString& siteID, const QString& path, QSize within, const QMRFFile& document);
    // Runs `task` on the pool and hands its result to `apply` on this thread.
    void run(std::function<Fetched()> task, std::function<void(const Fetched&)> apply);
    // Notes what a result tells of its path; true when it is a picture.
    bool note(const QString& path, const Fetched& fetched);
    void applyInspection(quint64 generation, const QString& path, const Fetched& fetched);
    void applyDecode(quint64 generation, const QString& path, quint64 serial, const Fetched& fetched);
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
    // Each raster picture's own size, by path.
    QHash<QString, QSize> m_sizes;
    // The last decode of each path, lent to copies that want that size.
    QHash<QString, QImage> m_latest;
    // Paths being looked at, and for those of them a site asked to draw
    // meanwhile, each such site and the pixels it draws the picture at.
    QSet<QString> m_inspecting;
    QHash<QString, QHash<QString, QSize>> m_awaitingInspection;
    // Decodes under way, by path.
    QHash<QString, QList<Decode>> m_decoding;
    quint64 m_decodeSerial = 0;
    // Paths that gave no picture: why, or that they are PDF artwork.
    QHash<QString, QString> m_failed;
    QSet<QString> m_artworkPaths;
    QList<Batch> m_batches;
    // Raised at every restart; work of an earlier one is dropped.
    quint64 m_generation = 0;
    bool m_announcePending = false;
};
