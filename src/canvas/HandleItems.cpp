#include "canvas/HandleItems.h"

#include <QCache>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace {

QString symbolFile(SiteHandles::CursorSymbol symbol)
{
    switch (symbol) {
    case SiteHandles::CursorSymbol::rotate: return QStringLiteral(":/cursors/rotate.svg");
    case SiteHandles::CursorSymbol::skew: return QStringLiteral(":/cursors/skew.svg");
    default: return {};
    }
}

// A handle's disc as the painter would fill it, drawn once into an image per
// colour, size in device pixels and position within a pixel (in eighths),
// then put down whole wherever the painter keeps discs round: a selection of
// every site of a page draws several thousand discs.
constexpr int discPhases = 8;
constexpr double largestDiscSprite = 64.0; // device pixels; larger ones are filled
constexpr qint64 discSpriteBudget = 1024 * 1024; // bytes, each thread's own

// Valid until the next call.
const QImage& discSprite(const QColor& colour, double deviceDiameter, int phaseX, int phaseY)
{
    // One bit of the key per 1/64 of a device pixel of the diameter.
    const quint64 key = (quint64(colour.rgba()) << 32) | (quint64(qRound(deviceDiameter * 64)) << 8)
                        | (quint64(phaseX) << 4) | quint64(phaseY);
    thread_local QCache<quint64, QImage> sprites(discSpriteBudget);
    if (const QImage* made = sprites.object(key))
        return *made;
    const double x = double(phaseX) / discPhases;
    const double y = double(phaseY) / discPhases;
    const int side = int(std::ceil(deviceDiameter + 1.0)) + 1;
    QImage sprite(side, side, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(x, y, deviceDiameter, deviceDiameter));
    painter.end();
    // The last one made stays at hand even when the cache cannot keep it.
    thread_local QImage last;
    last = sprite;
    sprites.insert(key, new QImage(std::move(sprite)), last.sizeInBytes());
    return last;
}

// The scale of a transform that turns and scales alike along both axes
// (a disc stays a disc); none for a shear, a stretch or a mirror.
std::optional<double> similarityScale(const QTransform& t)
{
    if (t.type() > QTransform::TxRotate)
        return std::nullopt;
    const double scale = std::hypot(t.m11(), t.m12());
    if (!(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    const double tolerance = 1e-9 * scale;
    if (std::abs(t.m11() - t.m22()) > tolerance || std::abs(t.m12() + t.m21()) > tolerance)
        return std::nullopt;
    return scale;
}

// A point in device pixels as a whole pixel and the eighths of a pixel past
// it (0 to 7), the way images kept per position within a pixel are put down.
struct PixelPlace {
    QPoint origin;
    QPoint phase;
};

PixelPlace pixelPlace(QPointF at)
{
    PixelPlace place{QPoint(int(std::floor(at.x())), int(std::floor(at.y()))), QPoint()};
    place.phase = QPoint(qRound((at.x() - place.origin.x()) * discPhases), qRound((at.y() - place.origin.y()) * discPhases));
    if (place.phase.x() == discPhases) {
        place.phase.rx() = 0;
        place.origin.rx() += 1;
    }
    if (place.phase.y() == discPhases) {
        place.phase.ry() = 0;
        place.origin.ry() += 1;
    }
    return place;
}

struct Disc {
    QPointF centre;
    QColor colour;
};

// Images stand in for drawings only where the painter fills pixels: a PDF or
// a printer gets the drawing itself.
bool paintsPixels(QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster;
}

template <std::size_t N>
void paintDiscs(QPainter& painter, const std::array<Disc, N>& discs, double diameter)
{
    const QTransform device = painter.deviceTransform();
    const std::optional<double> scale = similarityScale(device);
    // Sizes in 1/64 of a device pixel, as the sprites are kept.
    const double deviceDiameter = scale ? std::round(diameter * *scale * 64) / 64 : 0.0;
    const auto fill = [&] {
        painter.setPen(Qt::NoPen);
        const double r = diameter / 2;
        for (const Disc& disc : discs) {
            painter.setBrush(disc.colour);
            painter.drawEllipse(QRectF(disc.centre.x() - r, disc.centre.y() - r, diameter, diameter));
        }
    };
    if (!(deviceDiameter > 0) || deviceDiameter > largestDiscSprite || !paintsPixels(painter)) {
        fill();
        return;
    }
    std::array<QPoint, N> origins;
    std::array<QPoint, N> phases;
    for (std::size_t i = 0; i < N; ++i) {
        const QPointF at = device.map(discs[i].centre) - QPointF(deviceDiameter / 2, deviceDiameter / 2);
        if (!(std::abs(at.x()) < 1e8) || !(std::abs(at.y()) < 1e8)) {
            fill();
            return;
        }
        const PixelPlace place = pixelPlace(at);
        origins[i] = place.origin;
        phases[i] = place.phase;
    }
    painter.save();
    // Device pixels from here on.
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    for (std::size_t i = 0; i < N; ++i)
        painter.drawImage(origins[i], discSprite(discs[i].colour, deviceDiameter, phases[i].x(), phases[i].y()));
    painter.restore();
}

// The outline, the connectors and the discs of a frame of `size`, in the
// painter's current space.
void paintFrame(QPainter& painter, QSizeF size, const HandleFrameItem::Look& look)
{
    const double w = size.width();
    const double h = size.height();
    const double o = look.knobOffset;
    const double line = look.lineWidth;
    const QColor blue = SiteHandles::colour(HandleType::topLeft);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen outline(blue, line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    outline.setMiterLimit(10);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, w, h));
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    // From the centre to the rotation knob, and along the right edge from the
    // skew handle down to the bottom-right corner.
    const std::array<QRectF, 2> connectors{QRectF(w / 2, h / 2 - line / 2, w / 2 + o, line),
                                           QRectF(w - line / 2, -o, line, h + o)};
    painter.drawRects(connectors.data(), int(connectors.size()));
    // The handles over them, in their order: the frame draws them itself, so
    // that a selection of a few hundred sites is not several thousand items
    // to paint.
    std::array<Disc, SiteHandles::drawingOrder.size()> discs;
    for (std::size_t i = 0; i < discs.size(); ++i) {
        const HandleType type = SiteHandles::drawingOrder[i];
        discs[i] = {SiteHandles::position(type, size, o), SiteHandles::colour(type)};
    }
    paintDiscs(painter, discs, look.diameter);
}

// A whole frame drawn once into an image per size, look and position within a
// pixel (in eighths, as the discs), then put down whole: a selection of every
// site of a page of cards or labels alike draws hundreds of frames that differ
// in their place only, and the outline's antialiased lines cost more than the
// image. An image is made the second time its frame is drawn, so a page of
// frames that are all different draws them as before.
constexpr int largestFrameSprite = 128;              // device pixels a side; larger frames are drawn
constexpr qint64 frameSpriteBudget = 4 * 1024 * 1024; // bytes, each thread's own
constexpr int framesRemembered = 4096;

struct FrameSpriteKey {
    // In 1/64 of a device pixel.
    qint64 width = 0, height = 0, knob = 0, line = 0, diameter = 0;
    int phaseX = 0, phaseY = 0;
    bool operator==(const FrameSpriteKey&) const = default;
};

size_t qHash(const FrameSpriteKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.width, key.height, key.knob, key.line, key.diameter, key.phaseX, key.phaseY);
}

// This thread's frame images, the frames drawn once (whose image is made the
// next time), and how many frames were put down from an image.
struct FrameSprites {
    QCache<FrameSpriteKey, QImage> images{frameSpriteBudget};
    QCache<FrameSpriteKey, bool> seen{framesRemembered};
    qint64 used = 0;
};

FrameSprites& frameSprites()
{
    thread_local FrameSprites kept;
    return kept;
}

// Whether frames may be put down from images on this painter: over what is
// there already, on pixels.
bool putsDownFrameImages(QPainter& painter)
{
    return painter.opacity() == 1.0 && painter.compositionMode() == QPainter::CompositionMode_SourceOver
           && paintsPixels(painter);
}

// A frame's image and where its top-left pixel goes, in device pixels.
struct PlacedSprite {
    const QImage* image = nullptr;
    QPoint at;
};

// The image of a frame of `size` drawn by `device` (the frame's space to
// device pixels), made the second time it is asked for; none when the frame
// is to be drawn.
std::optional<PlacedSprite> frameSprite(const QTransform& device, QSizeF size, const HandleFrameItem::Look& look)
{
    // A frame moved and scaled alike along both axes, unturned; anything
    // else is drawn.
    if (device.type() > QTransform::TxScale || device.m11() != device.m22() || !(device.m11() > 0))
        return std::nullopt;
    const double scale = device.m11();
    const auto sixtyFourths = [scale](double v) { return std::round(v * scale * 64); };
    const std::array<double, 5> measures{sixtyFourths(size.width()), sixtyFourths(size.height()),
                                         sixtyFourths(look.knobOffset), sixtyFourths(look.lineWidth),
                                         sixtyFourths(look.diameter)};
    for (const double m : measures) {
        if (!(m >= 0) || m > largestFrameSprite * 64)
            return std::nullopt;
    }
    const QPointF at = device.map(QPointF(0, 0));
    if (!(std::abs(at.x()) < 1e8) || !(std::abs(at.y()) < 1e8))
        return std::nullopt;
    FrameSpriteKey key{qint64(measures[0]), qint64(measures[1]), qint64(measures[2]), qint64(measures[3]),
                       qint64(measures[4])};
    // The frame's corner in device pixels: a whole pixel and eighths.
    const PixelPlace place = pixelPlace(at);
    key.phaseX = place.phase.x();
    key.phaseY = place.phase.y();
    // The frame in device pixels, as the image draws it; what it covers, as
    // boundingRect has it, and a pixel more on every side for the antialiasing.
    const QSizeF frame(key.width / 64.0, key.height / 64.0);
    HandleFrameItem::Look drawn = look;
    drawn.knobOffset = key.knob / 64.0;
    drawn.lineWidth = key.line / 64.0;
    drawn.diameter = key.diameter / 64.0;
    const double grow = std::max(drawn.lineWidth, drawn.diameter / 2);
    const int left = int(std::ceil(grow)) + 1;
    const int top = int(std::ceil(drawn.knobOffset + grow)) + 1;
    const int width = left + int(std::ceil(frame.width() + drawn.knobOffset + grow)) + 2;
    const int height = top + int(std::ceil(frame.height() + grow)) + 2;
    if (width > largestFrameSprite || height > largestFrameSprite)
        return std::nullopt;

    FrameSprites& kept = frameSprites();
    QImage* sprite = kept.images.object(key);
    if (!sprite) {
        if (!kept.seen.contains(key)) {
            kept.seen.insert(key, new bool(true));
            return std::nullopt;
        }
        QImage made(width, height, QImage::Format_ARGB32_Premultiplied);
        made.fill(Qt::transparent);
        QPainter onto(&made);
        onto.translate(left + double(key.phaseX) / discPhases, top + double(key.phaseY) / discPhases);
        paintFrame(onto, frame, drawn);
        onto.end();
        const qint64 bytes = made.sizeInBytes();
        sprite = new QImage(std::move(made));
        // Too large for the budget: the cache drops it at once, so draw this one.
        if (!kept.images.insert(key, sprite, bytes))
            return std::nullopt;
    }
    ++kept.used;
    return PlacedSprite{sprite, place.origin - QPoint(left, top)};
}

// Puts the frame down from its image; false when it is to be drawn.
bool paintFrameSprite(QPainter& painter, QSizeF size, const HandleFrameItem::Look& look)
{
    if (!putsDownFrameImages(painter))
        return false;
    const QTransform device = painter.deviceTransform();
    const std::optional<PlacedSprite> placed = frameSprite(device, size, look);
    if (!placed)
        return false;
    painter.save();
    // Device pixels from here on, each pixel of the image on one of the
    // painter's: no filtering to ask for.
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(placed->at, *placed->image);
    painter.restore();
    return true;
}

} // namespace

QCursor handleCursor(HandleType type)
{
    switch (type) {
    case HandleType::topLeft:
    case HandleType::bottomRight: return QCursor(Qt::SizeFDiagCursor);
    case HandleType::topRight:
    case HandleType::bottomLeft: return QCursor(Qt::SizeBDiagCursor);
    case HandleType::topMiddle:
    case HandleType::bottomMiddle: return QCursor(Qt::SizeVerCursor);
    case HandleType::middleLeft:
    case HandleType::middleRight: return QCursor(Qt::SizeHorCursor);
    case HandleType::center: return QCursor(Qt::OpenHandCursor);
    default: break;
    }
    const SiteHandles::CursorSymbol symbol = SiteHandles::cursorSymbol(type);
    // Made on first use and kept for the process; a symbol that cannot be
    // drawn falls back to a platform shape and is tried again next time.
    static QHash<int, QCursor> made;
    if (const auto found = made.constFind(int(symbol)); found != made.cend())
        return *found;
    QSvgRenderer renderer(symbolFile(symbol));
    if (!renderer.isValid())
        return QCursor(symbol == SiteHandles::CursorSymbol::skew ? Qt::SizeHorCursor : Qt::CrossCursor);
    const int side = SiteHandles::cursorSide;
    QPixmap image(side, side);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    painter.end();
    const QCursor cursor(image, side / 2, side / 2);
    made.insert(int(symbol), cursor);
    return cursor;
}

// --- The frame --------------------------------------------------------------------

HandleFrameItem::HandleFrameItem(QString frameID, RenderingContainer frame, Look look)
    : m_frameID(std::move(frameID)), m_frame(frame), m_look(look)
{
    setFlag(ItemHasNoContents, false);
    layOut();
}

void HandleFrameItem::makeHandles()
{
    if (m_hasHandles)
        return;
    m_hasHandles = true;
    // Bottom to top, each handle over the ones before it.
    for (std::size_t i = 0; i < SiteHandles::drawingOrder.size(); ++i) {
        auto* handle = new HandleItem(SiteHandles::drawingOrder[i], this);
        handle->setZValue(double(i));
    }
    placeHandles();
}

void HandleFrameItem::setFrame(const RenderingContainer& frame, const Look& look)
{
    if (frame == m_frame && look == m_look)
        return;
    m_frame = frame;
    m_look = look;
    layOut();
}

void HandleFrameItem::layOut()
{
    prepareGeometryChange();
    m_size = m_frame.frameSize();
    setTransform(m_frame.toCanvas());
    m_reach = reach(m_frame, m_look);
    placeHandles();
    update();
}

namespace {

// Half the side of a handle's hit square, as HandleItem::boundingRect has it.
double hitHalf(const HandleFrameItem::Look& look)
{
    return std::max(look.diameter + 2 * look.hitMargin, look.diameter) / 2;
}

// What a frame draws, in its own space: the outline and the connectors, and
// the handles' discs.
QRectF drawnRect(QSizeF size, const HandleFrameItem::Look& look)
{
    const double o = look.knobOffset;
    const double grow = std::max(look.lineWidth, look.diameter / 2);
    return QRectF(0, -o, size.width() + o, size.height() + o).adjusted(-grow, -grow, grow, grow);
}

// Every hit square of a frame of `size`, in the frame's space.
QRectF reachInFrame(QSizeF size, const HandleFrameItem::Look& look)
{
    const double half = hitHalf(look);
    QPointF least = SiteHandles::position(HandleType::center, size, look.knobOffset);
    QPointF most = least;
    for (const HandleType type : SiteHandles::allHandles) {
        const QPointF at = SiteHandles::position(type, size, look.knobOffset);
        least = {std::min(least.x(), at.x()), std::min(least.y(), at.y())};
        most = {std::max(most.x(), at.x()), std::max(most.y(), at.y())};
    }
    return QRectF(least, most).adjusted(-half, -half, half, half);
}

} // namespace

QRectF HandleFrameItem::reach(const RenderingContainer& frame, const Look& look)
{
    // The frame is a top-level item, placed by its transform alone.
    return frame.toCanvas().mapRect(reachInFrame(frame.frameSize(), look));
}

QRectF HandleFrameItem::sceneBounds(const RenderingContainer& frame, const Look& look)
{
    return frame.toCanvas().mapRect(drawnRect(frame.frameSize(), look));
}

bool HandleFrameItem::hasHandleAt(const RenderingContainer& frame, const Look& look, QPointF scenePos)
{
    bool invertible = false;
    const QTransform toFrame = frame.toCanvas().inverted(&invertible);
    if (!invertible)
        return false;
    const QPointF at = toFrame.map(scenePos);
    const QSizeF size = frame.frameSize();
    const double half = hitHalf(look);
    for (const HandleType type : SiteHandles::allHandles) {
        const QPointF centre = SiteHandles::position(type, size, look.knobOffset);
        if (std::abs(at.x() - centre.x()) <= half && std::abs(at.y() - centre.y()) <= half)
            return true;
    }
    return false;
}

void HandleFrameItem::drawFrame(QPainter& painter, const RenderingContainer& frame, const Look& look)
{
    const QSizeF size = frame.frameSize();
    painter.save();
    painter.setTransform(frame.toCanvas(), true);
    if (!paintFrameSprite(painter, size, look))
        paintFrame(painter, size, look);
    painter.restore();
}

void HandleFrameItem::setDrawnByLayer(bool drawnByLayer)
{
    if (drawnByLayer == m_drawnByLayer)
        return;
    m_drawnByLayer = drawnByLayer;
    update();
}

void HandleFrameItem::placeHandles()
{
    const double hitSide = m_look.diameter + 2 * m_look.hitMargin;
    for (QGraphicsItem* child : childItems()) {
        auto* handle = static_cast<HandleItem*>(child);
        handle->setLook(m_look.diameter, hitSide);
        handle->setPos(SiteHandles::position(handle->handleType(), m_size, m_look.knobOffset));
    }
}

QRectF HandleFrameItem::boundingRect() const
{
    // The outline and the connectors, and the handles' discs, which the frame draws.
    return drawnRect(m_size, m_look);
}

QPainterPath HandleFrameItem::shape() const
{
    // The frame lets every press through to the sites under it.
    return {};
}

void HandleFrameItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (m_drawnByLayer)
        return;
    if (!paintFrameSprite(*painter, m_size, m_look))
        paintFrame(*painter, m_size, m_look);
}

qint64 HandleFrameItem::framesPutDownFromImages()
{
    return frameSprites().used;
}

qint64 HandleFrameItem::frameImageBytesKept()
{
    return frameSprites().images.totalCost();
}

void HandleFrameItem::forgetFrameImages()
{
    FrameSprites& kept = frameSprites();
    kept.images.clear();
    kept.seen.clear();
    kept.used = 0;
}

// --- One handle -------------------------------------------------------------------

HandleItem::HandleItem(HandleType type, HandleFrameItem* frame) : QGraphicsItem(frame), m_type(type)
{
    // Its frame draws it; the item is its hit square and its cursor.
    setFlag(ItemHasNoContents);
    setCursor(handleCursor(type));
}

void HandleItem::setLook(double diameter, double hitSide)
{
    if (diameter == m_diameter && hitSide == m_hitSide)
        return;
    prepareGeometryChange();
    m_diameter = diameter;
    m_hitSide = hitSide;
}

QRectF HandleItem::boundingRect() const
{
    const double half = std::max(m_hitSide, m_diameter) / 2;
    return QRectF(-half, -half, 2 * half, 2 * half);
}

void HandleItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*)
{
}

// --- The frames of a large selection -------------------------------------------------

// Frames that coincide exactly are known by their measures.
struct HandleFrameKey {
    double x, y, width, height, rotation, skew, stretch;
    bool operator==(const HandleFrameKey&) const = default;
};

size_t qHash(const HandleFrameKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.x, key.y, key.width, key.height, key.rotation, key.skew, key.stretch);
}

HandleFramesLayer::HandleFramesLayer()
{
    // The part of the page being drawn decides which frames are drawn.
    setFlag(ItemUsesExtendedStyleOption);
}

struct HandleFramesLayer::Collector::Data {
    HandleFrameItem::Look look;
    QList<Frame> frames;
    QList<Drawn> drawn;
    QRectF bounds;
    QHash<HandleFrameKey, qsizetype> seen;
};

HandleFramesLayer::Collector::Collector(const HandleFrameItem::Look& look) : d(std::make_unique<Data>())
{
    d->look = look;
}

HandleFramesLayer::Collector::~Collector() = default;
HandleFramesLayer::Collector::Collector(Collector&&) noexcept = default;
HandleFramesLayer::Collector& HandleFramesLayer::Collector::operator=(Collector&&) noexcept = default;

void HandleFramesLayer::Collector::reserve(qsizetype frames)
{
    // Only the frames: those drawn are one per place, and a large selection
    // is often of copies standing at a few places.
    d->frames.reserve(frames);
}

qsizetype HandleFramesLayer::Collector::size() const
{
    return d->frames.size();
}

void HandleFramesLayer::Collector::add(Frame frame)
{
    const qsizetype place = d->frames.size();
    const RenderingContainer& c = frame.container;
    const HandleFrameKey key{c.centre.x(), c.centre.y(), c.size.width(), c.size.height(), c.rotation, c.skewFactor,
                       c.stretchX};
    const auto found = d->seen.constFind(key);
    if (found != d->seen.cend()) {
        d->drawn[*found].top = place;
    } else {
        Drawn drawn;
        drawn.first = place;
        drawn.top = place;
        // As sceneBounds and reach have them, the frame's transform worked out once.
        const QTransform toCanvas = c.toCanvas();
        const QSizeF size = c.frameSize();
        drawn.bounds = toCanvas.mapRect(drawnRect(size, d->look));
        drawn.reach = toCanvas.mapRect(reachInFrame(size, d->look));
        d->bounds |= drawn.bounds;
        d->seen.insert(key, d->drawn.size());
        d->drawn.append(drawn);
    }
    d->frames.append(std::move(frame));
}

void HandleFramesLayer::setFrames(QList<Frame> frames, const HandleFrameItem::Look& look)
{
    Collector collected(look);
    collected.reserve(frames.size());
    for (Frame& frame : frames)
        collected.add(std::move(frame));
    setFrames(std::move(collected));
}

void HandleFramesLayer::setFrames(Collector collected)
{
    prepareGeometryChange();
    m_frames = std::move(collected.d->frames);
    m_look = collected.d->look;
    m_drawn = std::move(collected.d->drawn);
    m_bounds = collected.d->bounds;
    update();
}

QList<qsizetype> HandleFramesLayer::framesWithHandleAt(QPointF scenePos, qsizetype most) const
{
    QList<qsizetype> found;
    // The frames are drawn in the order of their first place, the last over the others.
    for (qsizetype d = m_drawn.size() - 1; d >= 0 && found.size() < most; --d) {
        const Drawn& drawn = m_drawn[d];
        if (drawn.reach.contains(scenePos)
            && HandleFrameItem::hasHandleAt(m_frames[drawn.first].container, m_look, scenePos))
            found.append(drawn.top);
    }
    return found;
}

QRectF HandleFramesLayer::boundingRect() const
{
    return m_bounds;
}

QPainterPath HandleFramesLayer::shape() const
{
    // Every press goes through to the sites and handles under it.
    return {};
}

void HandleFramesLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const QRectF exposed = option ? option->exposedRect : m_bounds;
    if (!putsDownFrameImages(*painter)) {
        for (const Drawn& drawn : std::as_const(m_drawn)) {
            if (drawn.bounds.intersects(exposed))
                HandleFrameItem::drawFrame(*painter, m_frames[drawn.first].container, m_look);
        }
        return;
    }
    // Thousands of frames are mostly put down from their images in device
    // pixels: the painter is turned to those once, and back to the page only
    // for a frame that is drawn.
    const QTransform world = painter->worldTransform();
    const QTransform device = painter->deviceTransform();
    const QTransform inDevicePixels = device.inverted() * world;
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->save();
    bool onDevice = false;
    for (const Drawn& drawn : std::as_const(m_drawn)) {
        if (!drawn.bounds.intersects(exposed))
            continue;
        const RenderingContainer& frame = m_frames[drawn.first].container;
        const QTransform toFrame = frame.toCanvas();
        const QSizeF size = frame.frameSize();
        if (const std::optional<PlacedSprite> placed = frameSprite(toFrame * device, size, m_look)) {
            if (!std::exchange(onDevice, true)) {
                painter->setWorldTransform(inDevicePixels);
                painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            }
            painter->drawImage(placed->at, *placed->image);
            continue;
        }
        if (std::exchange(onDevice, false)) {
            painter->setWorldTransform(world);
            painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        }
        painter->save();
        painter->setTransform(toFrame, true);
        paintFrame(*painter, size, m_look);
        painter->restore();
    }
    painter->restore();
}
