/*
 * Picks the largest size by pixel count, multiplied in 64 bits so huge sizes don't overflow; the
 * first of equals wins.
 */
#include "CameraBackend.h"

std::optional<QSize> CameraBackend::largest(const QList<QSize>& sizes)
{
    std::optional<QSize> best;
    for (const QSize& size : sizes) {
        if (!best || qint64(size.width()) * size.height() > qint64(best->width()) * best->height())
            best = size;
    }
    return best;
}

#include "moc_CameraBackend.cpp"
