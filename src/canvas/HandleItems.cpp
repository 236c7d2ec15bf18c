#include "canvas/HandleItems.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>

namespace {

QString symbolFile(SiteHandles::CursorSymbol symbol)
{
    switch (symbol) {
    case SiteHandles::CursorSymbol::rotate: return QStringLiteral(":/cursors/rotate.svg");
    case SiteHandles::CursorSymbol::skew: return QStringLiteral(":/cursors/skew.svg");
    default: return {};
    }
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
    // Bottom to top, each handle over the ones before it.
    for (std::size_t i = 0; i < SiteHandles::drawingOrder.size(); ++i) {
        auto* handle = new HandleItem(SiteHandles::drawingOrder[i], this);
        handle->setZValue(double(i));
    }
    layOut();
}

void HandleFrameItem::setFrame(const RenderingContainer& frame, const Look& look)
{
    const bool same = frame.centre == m_frame.centre && frame.size == m_frame.size
                      && frame.rotation == m_frame.rotation && frame.skewFactor == m_frame.skewFactor
                      && frame.stretchX == m_frame.stretchX && look == m_look;
    if (same)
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
    const double hitSide = m_look.diameter + 2 * m_look.hitMargin;
    for (QGraphicsItem* child : childItems()) {
        auto* handle = static_cast<HandleItem*>(child);
        handle->setLook(m_look.diameter, hitSide);
        handle->setPos(SiteHandles::position(handle->handleType(), m_size, m_look.knobOffset));
    }
    update();
}

QRectF HandleFrameItem::boundingRect() const
{
    const double o = m_look.knobOffset;
    const double grow = m_look.lineWidth;
    return QRectF(0, -o, m_size.width() + o, m_size.height() + o).adjusted(-grow, -grow, grow, grow);
}

QPainterPath HandleFrameItem::shape() const
{
    // The frame lets every press through to the sites under it.
    return {};
}

void HandleFrameItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const double w = m_size.width();
    const double h = m_size.height();
    const double o = m_look.knobOffset;
    const double line = m_look.lineWidth;
    const QColor blue = SiteHandles::colour(HandleType::topLeft);
    painter->setRenderHint(QPainter::Antialiasing);
    QPen outline(blue, line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    outline.setMiterLimit(10);
    painter->setPen(outline);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(0, 0, w, h));
    painter->setPen(Qt::NoPen);
    painter->setBrush(blue);
    // From the centre to the rotation knob, and along the right edge from the
    // skew handle down to the bottom-right corner.
    painter->drawRect(QRectF(w / 2, h / 2 - line / 2, w / 2 + o, line));
    painter->drawRect(QRectF(w - line / 2, -o, line, h + o));
}

// --- One handle -------------------------------------------------------------------

HandleItem::HandleItem(HandleType type, HandleFrameItem* frame) : QGraphicsItem(frame), m_type(type)
{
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

void HandleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(SiteHandles::colour(m_type));
    const double r = m_diameter / 2;
    painter->drawEllipse(QRectF(-r, -r, m_diameter, m_diameter));
}
