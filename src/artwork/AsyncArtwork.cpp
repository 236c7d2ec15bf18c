#include "artwork/AsyncArtwork.h"

#include "artwork/ImageDrawing.h"
#include "artwork/PdfArtwork.h"
#include "artwork/ShapeArtwork.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>


AsyncArtwork::AsyncArtwork(QThreadPool* pool, ArtworkCache& cache, QObject* parent)
    : QObject(parent), pool_(pool), cache_(cache)
{
}

namespace {

// The renders under way, by pool and key, with the items waiting for each:
// a page of many copies of one shape asks for the same picture once per copy,
// and one render serves them all. Touched on the main thread only.
using RenderWaiters = QList<QPointer<AsyncArtwork>>;
QHash<std::pair<const QThreadPool*, QString>, RenderWaiters>& rendersUnderWay()
{
    static QHash<std::pair<const QThreadPool*, QString>, RenderWaiters> renders;
    return renders;
}

} // namespace

void AsyncArtwork::request(const QString& key, Render render)
{
    wanted_ = key;
    if (key == shownKey_ || rendering_.contains(key))
        return;
    rendering_.insert(key);
    const std::pair<const QThreadPool*, QString> renderID(pool_, key);
    RenderWaiters& waiters = rendersUnderWay()[renderID];
    waiters.append(QPointer<AsyncArtwork>(this));
    if (waiters.size() > 1)
        return; // the same picture is being rendered for another item already
    pool_->start([renderID, render = std::move(render)] {
        ArtworkRaster raster = render();
        // The application object lives on the main thread and outlives the
        // items; which of them are still there is asked only there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [renderID, raster = std::move(raster)] {
                const RenderWaiters waiters = rendersUnderWay().take(renderID);
                for (const QPointer<AsyncArtwork>& waiter : waiters) {
                    if (waiter)
                        waiter->deliver(renderID.second, raster);
                }
            },
            Qt::QueuedConnection);
    });
}

void AsyncArtwork::deliver(const QString& key, const ArtworkRaster& raster)
{
    rendering_.remove(key);
    if (key != wanted_)
        return; // a newer picture is wanted: this one would be stale
    shownKey_ = key;
    shown_ = raster;
    if (onShown_ && !signalsBlocked())
        onShown_();
    emit shownChanged();
}

void AsyncArtwork::want(const QString& key, const AtHand& atHand, Render render)
{
    if (std::optional<ArtworkRaster> cached = atHand()) {
        wanted_ = key;
        shownKey_ = key;
        shown_ = std::move(*cached);
    } else {
        request(key, std::move(render));
    }
}

std::optional<ArtworkError> AsyncArtwork::paintShown(QPainter& painter, const QRectF& box)
{
    if (!hasShown())
        return std::nullopt;
    if (shown_.error)
        return shown_.error;
    // The one hint it needs set and put back, not the whole state saved: a
    // page of thousands of copies draws this once per copy at every paint.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    if (!smooth)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    ImageDrawing::draw(painter, shown_.target(box), shown_.image);
    if (!smooth)
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    return std::nullopt;
}

std::optional<ArtworkError> AsyncArtwork::paintGraphic(QPainter& painter, const QString& file, const QRectF& box,
                                                       ArtworkPass* pass)
{
    const QSize pixels = PdfArtwork::devicePixelSize(painter, box);
    if (pixels.isEmpty())
        return std::nullopt;
    const QString key = PdfArtwork::key(file, pixels, {}, pass);
    if (key.isEmpty()) {
        // No file (yet): say so rather than keep showing an older picture.
        wanted_ = key;
        return ArtworkError::fileMissing;
    }
    // The look-up and the render are made only for a picture not shown yet:
    // a page of thousands of copies paints each again with its picture at hand.
    if (key != shownKey_) {
        ArtworkCache* cache = &cache_;
        want(key, [&] { return PdfArtwork::cached(file, pixels, {}, cache_, pass); },
             [file, pixels, cache] { return PdfArtwork::render(file, pixels, {}, *cache); });
    }
    return paintShown(painter, box);
}

std::optional<ArtworkError> AsyncArtwork::paintShape(QPainter& painter, const QString& file, const QRectF& box,
                                                     const ShapeAttributes& attributes, double unitsPerPoint,
                                                     ArtworkPass* pass)
{
    const QSize pixels = ShapeArtwork::boxPixels(painter.deviceTransform(), box, attributes, unitsPerPoint);
    if (pixels.isEmpty())
        return std::nullopt;
    const double density = ShapeArtwork::pixelsPerPoint(box, pixels, unitsPerPoint);
    const QString key = ShapeArtwork::key(file, pixels, attributes, density, pass);
    if (key.isEmpty()) {
        wanted_ = key;
        return ArtworkError::fileMissing;
    }
    if (key != shownKey_) {
        ArtworkCache* cache = &cache_;
        want(key, [&] { return ShapeArtwork::cached(file, pixels, attributes, density, cache_, pass); },
             [file, pixels, attributes, density, cache] {
                 return ShapeArtwork::render(file, pixels, attributes, density, *cache);
             });
    }
    return paintShown(painter, box);
}

#include "moc_AsyncArtwork.cpp"
