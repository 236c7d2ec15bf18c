#pragma once

#include "browsers/CatalogueOpener.h"
#include "document/QMRFFile.h"
#include "library/ContentType.h"
#include "library/ThumbnailItem.h"

#include <QFuture>
#include <QImage>
#include <QMimeData>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Dragging a graphic, shape or frame out of its grid cell onto any drop
// target: the drag offers the thumbnail as "image/png" and the catalogue
// file in the library folder as "text/uri-list", and says it is a catalogue
// graphic's (DroppedPicture::catalogueFileFormat), so a page of ours takes
// the file or nothing, never the thumbnail. A file that is not there
// yet is fetched from the moment the drag starts; a request for the URL
// waits for it (the event loop keeps turning) at most the time-out from that
// request. Designs and blanks, and cells without an image, start no drag.
//
// Main thread: the drag's state is read and written here only; only the
// thumbnail's PNG may be asked for from any thread.
class ThumbnailDragOut : public QObject {
    Q_OBJECT
public:
    using SiteType = QMRFFile::GreetingCard::Panel::Site::SiteType;

    static constexpr std::chrono::milliseconds defaultTimeout{5000};
    static constexpr const char* pngFormat = "image/png";
    static constexpr const char* uriListFormat = "text/uri-list";
    static constexpr const char* pngError = "Unable to create PNG data";
    static constexpr const char* timeoutError = "Download timed out";

    struct Environment {
        // The item's file in the library folder, its extension set by the
        // site type; none without a library folder or for names that would
        // leave it. Cheap: looks at no more than a path.
        std::function<std::optional<QString>(const ThumbnailItem&, SiteType)> localFile;
        // Brings the missing file into the library folder without announcing
        // an insertion; its path, none, or a failure.
        std::function<QFuture<std::optional<QString>>(const ThumbnailItem&, SiteType)> fetch;
        // How long one request for the file waits for it.
        std::chrono::milliseconds timeout = defaultTimeout;
    };

    // The library file's extension for a site type: "pdf" for a shape, "png"
    // for a frame, none (the listed name) otherwise.
    static QString extensionFor(SiteType siteType);
    // The fetch of a grid's opening environment: the library folder, one
    // download of the file at its catalogue path, the write on its workers.
    static Environment environmentFrom(const CatalogueOpener::Environment& opening);

    ThumbnailDragOut(ContentType type, SiteType siteType, Environment environment, QObject* parent = nullptr);
    ~ThumbnailDragOut() override;

    void setEnvironment(Environment environment) { env_ = std::move(environment); }
    const Environment& environment() const { return env_; }
    void setSiteType(SiteType siteType) { siteType_ = siteType; }

    bool canDrag(const ThumbnailItem& item) const;
    // Starts the drag of `item`: the data to hand the platform (the caller
    // owns it), or null when the item cannot be dragged.
    QMimeData* begin(const ThumbnailItem& item);
    // The drag is over (the platform's drag returned), whatever was taken.
    void end();

    // The file of the cell being dragged, drawn at half opacity.
    const std::optional<QUuid>& draggedFile() const { return dragged_; }

    // One drag's state, shared with its data.
    struct Drag {
        ThumbnailItem item;
        std::optional<QUrl> fileURL;
        bool fetchEnded = false;
        bool fetching = false;
    };

signals:
    // The dragged cell changed (a drag began or ended).
    void draggedFileChanged(const std::optional<QUuid>& file);
    // A drag's file arrived or its fetch ended.
    void dragUpdated();

private:
    friend class ThumbnailMimeData;
    void setDragged(const std::optional<QUuid>& file);
    // The file request of `drag` was answered (or gave up).
    void delivered(const std::shared_ptr<Drag>& drag);

    ContentType type_;
    SiteType siteType_;
    Environment env_;
    std::shared_ptr<Drag> current_;
    std::optional<QUuid> dragged_;
};

// The data of one drag-out: PNG made from the thumbnail on request, the file
// URL once the library holds the file.
class ThumbnailMimeData : public QMimeData {
    Q_OBJECT
public:
    ThumbnailMimeData(ThumbnailDragOut& source, std::shared_ptr<ThumbnailDragOut::Drag> drag);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    // The last failure handed to a drop target: "Unable to create PNG data" or
    // "Download timed out"; empty when none.
    QString lastError() const;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    std::optional<QUrl> waitForFile() const;

    QPointer<ThumbnailDragOut> source_;
    std::shared_ptr<ThumbnailDragOut::Drag> drag_;
    QImage image_;
    mutable QMutex errorLock_;
    mutable QString lastError_;
};
