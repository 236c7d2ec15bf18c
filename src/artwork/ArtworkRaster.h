#pragma once

#include "artwork/ArtworkError.h"

#include <QImage>
#include <QRectF>

#include <optional>

// Rendered artwork for one box: premultiplied ARGB whose middle covers the
// box and whose `margin` pixels on each side hold what reaches beyond it (a
// shape's outline); or the reason there is none.
struct ArtworkRaster {
    QImage image;
    int margin = 0;
    std::optional<ArtworkError> error;

    // Where the image goes when it is drawn for `box`.
    QRectF target(const QRectF& box) const
    {
        const int w = image.width() - 2 * margin;
        const int h = image.height() - 2 * margin;
        if (margin <= 0 || w <= 0 || h <= 0)
            return box;
        const double mx = margin * box.width() / w;
        const double my = margin * box.height() / h;
        return box.adjusted(-mx, -my, mx, my);
    }
};
