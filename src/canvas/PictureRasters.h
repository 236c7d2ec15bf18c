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
// ready and decodes nothing. Copies of one picture (the same bytes, wherever
// they are held) share one raster; the last one made is kept for the next
// paint, and goes with the bytes it came from, or with the document.
//
// Main thread. It may be let go on any thread: work under way holds its own
// copy of the bytes, and what it brings for a raster gone is dropped.
class PictureRasters {
public:
    explicit PictureRasters(QThreadPool& pool);
    ~PictureRasters();
    PictureRasters(const PictureRasters&) = delete;
    PictureRasters& operator=(const PictureRasters&) = delete;

    // What a paint of `picture` at `pixels` device pixels draws: the raster
    // made for them once it is; until then the one made last (another size)
    // or none, and the one for them is asked of the workers.
    PictureRaster raster(const SitePicture& picture, QSize pixels);

    // Whether a raster a paint asked for is still to come.
    bool hasPending() const;
    // The pictures rasters are held for, and the bytes of those rasters.
    qsizetype count() const;
    qsizetype heldBytes() const;

    // Lets every raster go; what work under way brings is dropped.
    void clear();
    // Lets go the rasters of pictures whose bytes nothing else holds any
    // more (no document, no item, no step to undo).
    void releaseUnheld();
    // Called on the main thread once for the rasters that arrive in one turn
    // of the event loop, while `context` lives.
    void setArrived(QObject* context, std::function<void()> arrived);

private:
    struct State;
    static void start(const std::shared_ptr<State>& state, QThreadPool& pool, const SitePicture& picture, QSize size);

    QThreadPool& m_pool;
    std::shared_ptr<State> m_state;
};
