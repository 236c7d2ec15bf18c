#pragma once

#include <QImage>

// `image` scaled so that its longer side is `maxSide`, enlarged as well as
// reduced, each side rounded down. An image that would lose a side (or has
// none) comes back unchanged.
QImage resizedImage(const QImage& image, double maxSide);

// The image as PNG bytes; empty when it cannot be written.
QByteArray pngBytes(const QImage& image);
