#include "canvas/FrameOpening.h"

#include <QCache>
#include <QMutex>
#include <QMutexLocker>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// Alpha below this counts as the page showing through: the frame's own
// smoothed outer edge too, which is drawn over the page, not over the photo.
constexpr int transparentBelow = 200;
// Outlines kept, by the bytes of their rectangles.
constexpr qsizetype cacheBytes = 4 * 1024 * 1024;

QPainterPath computeOutline(const QImage& artwork)
{
    if (artwork.isNull() || !artwork.hasAlphaChannel())
        return {};
    QImage image = artwork;
    if (image.width() > FrameOpening::maxSide || image.height() > FrameOpening::maxSide)
        image = image.scaled(FrameOpening::maxSide, FrameOpening::maxSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    if (w <= 0 || h <= 0)
        return {};
    auto transparent = [&](int x, int y) {
        return qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]) < transparentBelow;
    };
    // The surround: transparent pixels joined to an edge, four-way.
    std::vector<unsigned char> outside(size_t(w) * size_t(h), 0);
    std::vector<int> queue;
    auto seed = [&](int x, int y) {
        const size_t at = size_t(y) * size_t(w) + size_t(x);
        if (!outside[at] && transparent(x, y)) {
            outside[at] = 1;
            queue.push_back(int(at));
        }
    };
    for (int x = 0; x < w; ++x) {
        seed(x, 0);
        seed(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        seed(0, y);
        seed(w - 1, y);
    }
    if (queue.empty())
        return {};
    for (size_t next = 0; next < queue.size(); ++next) {
        const int x = queue[next] % w;
        const int y = queue[next] / w;
        if (x > 0)
            seed(x - 1, y);
        if (x + 1 < w)
            seed(x + 1, y);
        if (y > 0)
            seed(x, y - 1);
        if (y + 1 < h)
            seed(x, y + 1);
    }
    // A frame open to its surround (ornaments at the corners alone, a gap in
    // its border) has no outline the photo could keep to: the box is all.
    if (outside[size_t(h / 2) * size_t(w) + size_t(w / 2)])
        return {};
    // What is left, row by row.
    QList<QRect> rects;
    for (int y = 0; y < h; ++y) {
        int x = 0;
        while (x < w) {
            while (x < w && outside[size_t(y) * size_t(w) + size_t(x)])
                ++x;
            const int start = x;
            while (x < w && !outside[size_t(y) * size_t(w) + size_t(x)])
                ++x;
            if (x > start)
                rects << QRect(start, y, x - start, 1);
        }
    }
    if (rects.isEmpty())
        return {};
    QRegion region;
    region.setRects(rects.constData(), int(rects.size()));
    QPainterPath path;
    path.addRegion(region);
    return QTransform::fromScale(1.0 / w, 1.0 / h).map(path);
}

} // namespace

QPainterPath FrameOpening::outline(const QImage& artwork)
{
    static QMutex lock;
    static QCache<qint64, QPainterPath> cache(cacheBytes);
    const qint64 key = artwork.cacheKey();
    {
        QMutexLocker locked(&lock);
        if (const QPainterPath* kept = cache.object(key))
            return *kept;
    }
    QPainterPath path = computeOutline(artwork);
    QMutexLocker locked(&lock);
    cache.insert(key, new QPainterPath(path), std::max<qsizetype>(1, path.elementCount() * qsizetype(sizeof(double) * 3)));
    return path;
}

namespace {

// The offset moved into the photo's rectangle, turned, about each corner of
// `box` in turn until it lies in all four (the box covered); none when no
// offset covers the box.
std::optional<QPointF> coveringBox(QSizeF box, double halfW, double halfH, double c, double s, QPointF o)
{
    const QPointF corners[] = {{-box.width() / 2, -box.height() / 2},
                               {box.width() / 2, -box.height() / 2},
                               {box.width() / 2, box.height() / 2},
                               {-box.width() / 2, box.height() / 2}};
    for (int round = 0; round < 200; ++round) {
        bool moved = false;
        for (const QPointF& corner : corners) {
            const QPointF d = o - corner;
            const double u = c * d.x() + s * d.y();
            const double v = -s * d.x() + c * d.y();
            const double cu = std::clamp(u, -halfW, halfW);
            const double cv = std::clamp(v, -halfH, halfH);
            if (cu != u || cv != v) {
                o = corner + QPointF(c * cu - s * cv, s * cu + c * cv);
                moved = true;
            }
        }
        if (!moved)
            return o;
    }
    const double slack = 1e-6 * (halfW + halfH);
    for (const QPointF& corner : corners) {
        const QPointF d = o - corner;
        if (std::abs(c * d.x() + s * d.y()) > halfW + slack || std::abs(-s * d.x() + c * d.y()) > halfH + slack)
            return std::nullopt;
    }
    return o;
}

} // namespace

QPointF FrameOpening::coveringOffset(QSizeF box, QSizeF drawn, double scale, double rotation, QPointF offset)
{
    const double halfW = drawn.width() * scale / 2;
    const double halfH = drawn.height() * scale / 2;
    if (!(halfW > 0) || !(halfH > 0) || !std::isfinite(halfW) || !std::isfinite(halfH) || !std::isfinite(rotation)
        || !std::isfinite(offset.x()) || !std::isfinite(offset.y()) || box.isEmpty())
        return offset;
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    // A photo turned or zoomed out too far to cover the whole box covers as
    // much of its middle as it can.
    for (double share = 1.0; share > 0.04; share -= 0.05) {
        if (const std::optional<QPointF> covering = coveringBox(box * share, halfW, halfH, c, s, offset))
            return *covering;
    }
    return offset;
}
