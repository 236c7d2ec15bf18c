#pragma once

#include "canvas/PictureRasters.h"
#include "library/SiteArtwork.h"

#include <QHash>
#include <QMetaObject>
#include <QString>

#include <memory>

class QMRFFileHandler;

// Where the on-screen canvas gets the pictures of its sites: the images the
// document controller decodes on its workers at the size the canvas draws
// them, and the library files of PDF artwork. Nothing is decoded or downloaded here, on the main thread: a
// picture the controller has not delivered yet is drawn as loading, its fetch
// asked for, and the controller announces its arrival (siteImagesChanged),
// upon which the canvas draws that site again.
//
// One per canvas, kept across its rebuilds: what it resolved stays resolved.
class CanvasArtworkSource {
public:
    explicit CanvasArtworkSource(QMRFFileHandler* handler);
    ~CanvasArtworkSource();
    CanvasArtworkSource(const CanvasArtworkSource&) = delete;
    CanvasArtworkSource& operator=(const CanvasArtworkSource&) = delete;

    // The picture of `path` for the site at `siteIndex` of panel
    // `panelIndex`: an image, a PDF file, a failure, or none of them while
    // the picture is on its way (the painters then show it as loading). A
    // raster picture is asked of the controller at the size it is drawn at,
    // `drawnPixels` (all of it when empty): what it holds comes at once,
    // however sharp, while a sharper decode is under way.
    SiteArtwork::Result picture(int panelIndex, int siteIndex, const QString& path, QSize drawnPixels = {});
    // The same as far as it is known now: a picture not delivered yet is
    // none, and its fetch is not asked for (what covers what is told from
    // what is at hand).
    SiteArtwork::Result atHand(int panelIndex, int siteIndex, const QString& path);

    // A picture the canvas has as bytes (a frame's photo) drawn by `viewer`
    // (a site item) at `pixels` device pixels: what the workers have made
    // of it (see PictureRasters). Copies of the picture drawn at one size
    // share it; it goes with the viewers that hold it, or the document.
    PictureRaster pictureRaster(const void* viewer, const SitePicture& picture, QSize pixels);
    // The viewer is gone.
    void forgetPictures(const void* viewer);
    // The rasters of those pictures.
    const PictureRasters& pictureRasters() const { return *m_pictures; }
    // Called (on the main thread, while `context` lives) once after rasters
    // of those pictures arrive: the sites showing them draw again.
    void setPicturesArrived(QObject* context, std::function<void()> arrived);

    // How many PDF paths are resolved and kept.
    qsizetype resolvedCount() const { return m_artworkFiles.size(); }
    // How many times a picture was asked for (picture(), atHand()).
    quint64 lookups() const { return m_lookups; }

    // PDF artwork atHand() found missing is not looked for on disk again
    // until this is called: a look at what covers what asks it of every
    // site, and copies of one shape not yet downloaded would each look for
    // the same file.
    void forgetMissing() { m_missing.clear(); }

private:
    SiteArtwork::Result find(int panelIndex, int siteIndex, const QString& path, bool fetch, QSize drawnPixels);

    QMRFFileHandler* m_handler;
    // PDF artwork found in the library, by path. A path not found is not
    // kept: the controller may be fetching it, and it is looked for again.
    QHash<QString, SiteArtwork::Result> m_artworkFiles;
    QHash<QString, SiteArtwork::Result> m_missing;
    quint64 m_lookups = 0;
    std::shared_ptr<PictureRasters> m_pictures;
    QMetaObject::Connection m_documentChanged;
};
