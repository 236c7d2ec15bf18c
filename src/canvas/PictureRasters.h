#pragma once

#include "canvas/SitePicture.h"

#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>

class QObject;
class QThreadPool;

// The rasters of the pictures the canvas draws from bytes (the photos of
// frames), made on the workers at the size they are drawn at, as a page
// makes them (SitePicture::rasterSizeFor, makeRaster): a paint draws what is
// ready and decodes nothing. Each viewer (an item of the canvas) holds the
// raster it wants and the one it shows until that arrives; copies of one
// picture (the same bytes, wherever they are held) drawn at one size share
// one raster, and a raster no viewer holds goes. So the canvas holds each
// picture at the sizes it draws it, however many copies at however many
// sizes, and nothing for viewers that are gone or a closed document.
//
// Main thread. It may be let go on any thread: work under way holds its own
// copy of the bytes, and what it brings for a raster gone is dropped.
class PictureRasters {
public:
    explicit PictureRasters(QThreadPool& pool);
    ~PictureRasters();
    PictureRasters(const PictureRasters&) = delete;
    PictureRasters& operator=(const PictureRasters&) = delete;

    // What `viewer` draws of `picture` at `pixels` device pixels: the raster
    // made for them once it is; until then the one it showed last (another
    // size) or none, and the one for them is asked of the workers.
    PictureRaster raster(const void* viewer, const SitePicture& picture, QSize pixels);
    // The viewer is gone: what it held goes, unless another holds it.
    void forget(const void* viewer);

    // Whether a raster a viewer wants is still to come.
    bool hasPending() const;
    // The rasters held, and their bytes.
    qsizetype count() const;
    qsizetype heldBytes() const;

    // Lets every raster go; what work under way brings is dropped.
    void clear();
    // Called on the main thread once for the rasters that arrive in one turn
    // of the event loop, while `context` lives.
    void setArrived(QObject* context, std::function<void()> arrived);

private:
    struct State;
    std::shared_ptr<State> m_state;
};
