#include "artwork/ShapeRecolouring.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace ShapeRecolouring {

namespace {

// The four 8-bit channels of `x` times `a` / 255, rounded, as the raster
// engine's DestinationIn computes them.
inline QRgb byteMul(QRgb x, uint a)
{
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// Channel by channel, capped at 255: the raster engine's Plus.
inline QRgb addSaturated(QRgb a, QRgb b)
{
    QRgb sum = 0;
    for (int shift = 0; shift < 32; shift += 8)
        sum |= QRgb(std::min(255u, ((a >> shift) & 0xff) + ((b >> shift) & 0xff))) << shift;
    return sum;
}

// The ring of an outline of thickness 1 is 3 pixels at 4 pixels per point.
constexpr double ringPointsPerThickness = 0.75;
// Below thickness 1 the edge is measured over one pixel at 4 pixels per point.
constexpr double edgePoints = 0.25;

uchar toByte(double value) { return uchar(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

// Where the parabolas rooted at q and p cross.
double intersection(const double* f, int q, int p)
{
    return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * (q - p));
}

// Squared distance transform along one line (lower envelope of parabolas):
// for every q, d[q] = min over p of (q - p)^2 + f[p], and which p gives it.
// f[p] < 0 marks "no feature here".
void distanceLine(const double* f, int n, double* d, int* nearest, std::vector<int>& v, std::vector<double>& z)
{
    int k = -1;
    for (int q = 0; q < n; ++q) {
        if (f[q] < 0)
            continue;
        if (k < 0) {
            k = 0;
            v[0] = q;
            z[0] = -HUGE_VAL;
            z[1] = HUGE_VAL;
            continue;
        }
        // z[0] is minus infinity, so this stops at k = 0 at the latest.
        double s = intersection(f, q, v[k]);
        while (s <= z[k])
            s = intersection(f, q, v[--k]);
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = HUGE_VAL;
    }
    if (k < 0) {
        std::fill(d, d + n, -1.0);
        return;
    }
    int j = 0;
    for (int q = 0; q < n; ++q) {
        while (z[j + 1] < q)
            ++j;
        const int p = v[j];
        d[q] = double(q - p) * (q - p) + f[p];
        nearest[q] = p;
    }
}

} // namespace

Outline outlineFor(const ShapeAttributes& attributes, double pixelsPerPoint)
{
    Outline outline;
    if (!attributes.hasOutline() || !(pixelsPerPoint > 0.0) || !std::isfinite(pixelsPerPoint))
        return outline;
    const double thickness = attributes.effectiveThickness();
    if (thickness < 1.0) {
        outline.kind = Outline::Kind::edge;
        outline.intensity = std::max(2.0, 10.0 * thickness);
        outline.spacing = std::max(1, int(std::lround(edgePoints * pixelsPerPoint)));
        outline.margin = outline.spacing + 1;
        return outline;
    }
    outline.kind = Outline::Kind::grown;
    outline.radius = ringPointsPerThickness * thickness * pixelsPerPoint;
    if (thickness > 2.0)
        outline.blur = 0.3 * outline.radius;
    outline.margin = int(std::ceil(outline.radius + 3.0 * outline.blur)) + 2;
    return outline;
}

QImage mask(const QImage& artwork, int margin)
{
    QImage result(artwork.width() + 2 * margin, artwork.height() + 2 * margin, QImage::Format_Alpha8);
    if (result.isNull())
        return result;
    result.fill(0);
    const QImage source = artwork.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* out = result.scanLine(y + margin) + margin;
        for (int x = 0; x < source.width(); ++x)
            out[x] = uchar(qAlpha(in[x]));
    }
    return result;
}

QImage tint(const QImage& coverage, const QColor& colour)
{
    QImage layer(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return layer;
    layer.fill(colour.isValid() ? colour : QColor(Qt::transparent));
    QPainter painter(&layer);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, coverage);
    return layer;
}

QImage grow(const QImage& coverage, double radius)
{
    const int w = coverage.width();
    const int h = coverage.height();
    QImage result = coverage.copy();
    if (result.isNull() || !(radius > 0.0))
        return result;
    const uchar* bits = coverage.constBits();
    const qsizetype stride = coverage.bytesPerLine();
    auto alpha = [&](int x, int y) { return bits[y * stride + x]; };

    // Inside = at least half covered. For every pixel, the nearest inside
    // pixel: first along its column, then across the columns. Rows are walked
    // in memory order, every column at once.
    std::vector<qint32> column(size_t(w) * h, -1); // squared distance to the nearest inside pixel of the column; -1: none
    std::vector<uchar> featureAlpha(size_t(w) * h); // that pixel's coverage
    std::vector<int> last(w, INT_MIN);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (alpha(x, y) >= 128)
                last[x] = y;
            if (last[x] == INT_MIN)
                continue;
            const size_t i = size_t(y) * w + x;
            column[i] = (y - last[x]) * (y - last[x]);
            featureAlpha[i] = alpha(x, last[x]);
        }
    }
    std::fill(last.begin(), last.end(), INT_MIN);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            if (alpha(x, y) >= 128)
                last[x] = y;
            if (last[x] == INT_MIN)
                continue;
            const size_t i = size_t(y) * w + x;
            const qint32 below = (last[x] - y) * (last[x] - y);
            if (column[i] < 0 || below < column[i]) {
                column[i] = below;
                featureAlpha[i] = alpha(x, last[x]);
            }
        }
    }

    const double reach = radius + 1.5; // beyond this a pixel gets nothing
    std::vector<double> f(w);
    std::vector<double> d(w);
    std::vector<int> nearest(w);
    std::vector<int> v(w + 1);
    std::vector<double> z(w + 2);
    for (int y = 0; y < h; ++y) {
        const size_t rowStart = size_t(y) * w;
        std::copy(column.begin() + rowStart, column.begin() + rowStart + w, f.begin());
        distanceLine(f.data(), w, d.data(), nearest.data(), v, z);
        uchar* out = result.bits() + y * result.bytesPerLine();
        for (int x = 0; x < w; ++x) {
            if (d[x] < 0 || d[x] > reach * reach)
                continue;
            // The edge lies beyond the nearest inside pixel's centre by its coverage less one half.
            const double edge = std::sqrt(d[x]) + 0.5 - featureAlpha[rowStart + nearest[x]] / 255.0;
            out[x] = std::max(out[x], toByte(radius + 0.5 - edge));
        }
    }
    return result;
}

void soften(QImage& coverage, double sigma)
{
    const int w = coverage.width();
    const int h = coverage.height();
    if (coverage.isNull())
        return;
    auto contrast = [](double value) { return toByte((value - 0.5) * 1.5 + 0.5 + 0.2); };
    if (!(sigma >= 0.3)) {
        for (int y = 0; y < h; ++y) {
            uchar* line = coverage.scanLine(y);
            for (int x = 0; x < w; ++x)
                line[x] = contrast(line[x] / 255.0);
        }
        return;
    }
    const int reach = int(std::ceil(3.0 * sigma));
    std::vector<float> kernel(2 * reach + 1);
    float sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[i + reach] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (float& k : kernel)
        k /= sum;

    // Across the rows into floats, then down the columns (a row at a time,
    // so that memory is read in order) straight back into the coverage.
    std::vector<float> across(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* in = coverage.constScanLine(y);
        float* out = across.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = std::max(-reach, -x); i <= std::min(reach, w - 1 - x); ++i)
                acc += kernel[i + reach] * in[x + i];
            out[x] = acc / 255.0f;
        }
    }
    std::vector<float> line(w);
    for (int y = 0; y < h; ++y) {
        std::fill(line.begin(), line.end(), 0.0f);
        for (int i = std::max(-reach, -y); i <= std::min(reach, h - 1 - y); ++i) {
            const float k = kernel[i + reach];
            const float* in = across.data() + size_t(y + i) * w;
            for (int x = 0; x < w; ++x)
                line[x] += k * in[x];
        }
        uchar* out = coverage.scanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = contrast(line[x]);
    }
}

QImage edges(const QImage& coverage, double intensity, int spacing)
{
    const int w = coverage.width();
    const int h = coverage.height();
    QImage result(coverage.size(), QImage::Format_Alpha8);
    if (result.isNull())
        return result;
    const uchar* bits = coverage.constBits();
    const qsizetype stride = coverage.bytesPerLine();
    auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0.0 : bits[y * stride + x] / 255.0; };
    for (int y = 0; y < h; ++y) {
        uchar* out = result.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double gx = at(x + spacing, y) - at(x - spacing, y);
            const double gy = at(x, y + spacing) - at(x, y - spacing);
            out[x] = toByte(intensity * 0.5 * std::sqrt(gx * gx + gy * gy));
        }
    }
    return result;
}

QImage recolour(QImage artwork, const ShapeAttributes& attributes, double pixelsPerPoint)
{
    if (!attributes.recolours())
        return artwork;
    const Outline outline = outlineFor(attributes, pixelsPerPoint);
    if (outline.kind == Outline::Kind::none && outline.margin == 0) {
        // The fill cut down by the artwork's own coverage, pixel by pixel in
        // place: what tint(mask(artwork, 0), fill) gives, without two more
        // rasters of the artwork's size.
        artwork.convertTo(QImage::Format_ARGB32_Premultiplied);
        if (artwork.isNull())
            return {};
        const QColor colour = attributes.fillColor.isValid() ? attributes.fillColor : QColor(Qt::transparent);
        const QRgb fill = qPremultiply(colour.rgba());
        for (int y = 0; y < artwork.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(artwork.scanLine(y));
            for (int x = 0; x < artwork.width(); ++x) {
                const uint alpha = qAlpha(line[x]);
                line[x] = alpha == 255 ? fill : alpha == 0 ? 0 : byteMul(fill, alpha);
            }
        }
        return artwork;
    }
    const QImage shape = mask(artwork, outline.margin);
    // The artwork is all in the mask now.
    artwork = QImage();
    if (shape.isNull())
        return {};
    QImage ring;
    if (outline.kind == Outline::Kind::edge) {
        ring = edges(shape, outline.intensity, outline.spacing);
    } else {
        ring = grow(shape, outline.radius);
        if (outline.blur > 0.0)
            soften(ring, outline.blur);
    }
    QImage result(shape.size(), QImage::Format_ARGB32_Premultiplied);
    if (ring.isNull() || result.isNull())
        return {};
    // The outline lies only outside the fill: a clear fill leaves a ring, and
    // where the fill's edge is partly covered the two add up to full coverage.
    // The ring in the outline colour, cleared where the shape covers
    // (DestinationOut), plus the fill where it covers (Plus): composed pixel
    // by pixel as the raster engine composes them, straight into the result,
    // with no raster of the fill beside it.
    const auto premultiplied = [](const QColor& colour) {
        return colour.isValid() ? qPremultiply(colour.rgba()) : QRgb(0);
    };
    const QRgb fill = premultiplied(attributes.fillColor);
    const QRgb line = premultiplied(attributes.outlineColor);
    for (int y = 0; y < result.height(); ++y) {
        const uchar* covered = shape.constScanLine(y);
        const uchar* ringed = ring.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            out[x] = addSaturated(byteMul(byteMul(line, ringed[x]), 255 - covered[x]), byteMul(fill, covered[x]));
    }
    return result;
}

} // namespace ShapeRecolouring
