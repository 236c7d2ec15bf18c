#pragma once

#include <QColor>
#include <QImage>
#include <QTransform>

#include <algorithm>
#include <optional>

// Where pure red meets pure blue across `image` (as a picture of a red half
// beside a blue half is drawn, turned any quarter): the fewest pixels of
// neither colour between the two along any row or column, or none when no
// line has both. A picture drawn at the size it covers blends a pixel or so
// there; one enlarged from a small raster blends about as many pixels as it
// was enlarged by.
inline std::optional<int> redBlueEdgeWidth(const QImage& image)
{
    enum Kind { other, red, blue };
    const auto kindOf = [](QColor c) {
        const auto isNear = [c](QColor wanted) {
            constexpr int tolerance = 8;
            return std::abs(c.red() - wanted.red()) <= tolerance && std::abs(c.green() - wanted.green()) <= tolerance
                   && std::abs(c.blue() - wanted.blue()) <= tolerance;
        };
        return isNear(Qt::red) ? red : isNear(Qt::blue) ? blue : other;
    };
    std::optional<int> fewest;
    const QImage turned = image.transformed(QTransform().rotate(90));
    for (const QImage* lines : {&image, &turned}) {
        for (int y = 0; y < lines->height(); ++y) {
            Kind last = other;
            int lastAt = -1;
            for (int x = 0; x < lines->width(); ++x) {
                const Kind kind = kindOf(lines->pixelColor(x, y));
                if (kind == other)
                    continue;
                if (last != other && kind != last) {
                    const int between = x - lastAt - 1;
                    fewest = fewest ? std::min(*fewest, between) : between;
                }
                last = kind;
                lastAt = x;
            }
        }
    }
    return fewest;
}
