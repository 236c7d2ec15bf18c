#pragma once

#include <QByteArray>
#include <QImage>

// Page thumbnails as documents store them: pages drawn at the resolution of
// the screen's points, kept as PNG 240 points on their longer side.
namespace StoredThumbnail {

inline constexpr double dotsPerInch = 72.0;
inline constexpr double longerSide = 240.0;

// The PNG a document stores for a drawn page; empty when it cannot be made.
// Any thread.
QByteArray png(const QImage& page);

} // namespace StoredThumbnail
