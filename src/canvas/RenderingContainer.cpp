/*
 * Works out where a site's content lands on the canvas. The skew first shrinks the size to a
 * frame, localTransform() turns, stretches and shears that frame, and toCanvas() moves the result
 * into place. The transforms and boxes all start from frameSize(), which keeps them in one
 * coordinate system.
 */
#include "canvas/RenderingContainer.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

double RenderingContainer::sizeFactor(double skewFactor)
{
    const double s = std::abs(skewFactor);
    // The negated test lets NaN fall through to 1 as well.
    if (!(s > 1.0))
        return 1.0;
    if (s >= 3.0)
        return 0.5;
    // A skew of 2 gives 1 - 1 * 0.25 = 0.75.
    return 1.0 - (s - 1.0) * 0.5 * 0.5;
}

QSizeF RenderingContainer::frameSize() const
{
    return size * sizeFactor(skewFactor);
}

QTransform RenderingContainer::localTransform() const
{
    const QSizeF frame = frameSize();
    const double cx = frame.width() / 2;
    const double cy = frame.height() / 2;
    // Row vectors: the left factor acts first. The turn is about the centre;
    // stretch and shear act after it, about the frame's origin.
    QTransform turn;
    turn.translate(cx, cy);
    turn.rotateRadians(rotation);
    turn.translate(-cx, -cy);
    const QTransform stretch(stretchX, 0, 0, 1, 0, 0);
    const QTransform shear(1, 0, skewFactor, 1, 0, 0);
    return turn * stretch * shear;
}

QTransform RenderingContainer::toCanvas() const
{
    const QSizeF frame = frameSize();
    return localTransform()
           * QTransform::fromTranslate(centre.x() - frame.width() / 2, centre.y() - frame.height() / 2);
}

QRectF RenderingContainer::contentBox(const QSizeF& contentSize) const
{
    const QSizeF frame = frameSize();
    return QRectF((frame.width() - contentSize.width()) / 2, (frame.height() - contentSize.height()) / 2,
                  contentSize.width(), contentSize.height());
}

QRectF RenderingContainer::canvasBounds(const QSizeF& contentSize) const
{
    const QRectF frame(QPointF(0, 0), frameSize());
    const QRectF box = contentBox(contentSize);
    // The corners are mapped as a polygon and boxed afterwards, so the bounds stay upright around
    // a turned frame.
    return toCanvas().map(QPolygonF(frame.united(box))).boundingRect();
}
