#pragma once

#include "SampleSpec.h"

#include <QByteArray>
#include <QImage>
#include <QPainterPath>
#include <QStringList>

// Everything the sample content shows, drawn here: the basic shapes, clip
// art, photo frames, photos, and page previews of designs.
namespace Artwork {

// The five basic shapes, in the order of the required files.
QStringList basicShapeNames();
QPainterPath shapePath(const QString& shape, const QRectF& box);
// A one-page PDF of the shape in black, drawn with QPdfWriter.
QByteArray shapePdf(const QString& shape);

struct ClipArt {
    QString category; // below "Clip Art"
    QString name;     // without extension
};
QList<ClipArt> clipArt();
// Clip art on a transparent square of `size` pixels.
QImage clipArtImage(const QString& name, int size);
// Clip art as the catalogue serves it for insertion: large enough to print
// sharp at four inches, stating its resolution so it is placed at that size.
constexpr int printClipArtSide = 1200;
constexpr double printClipArtDotsPerInch = 300;
QImage printClipArt(const QString& name);

QStringList frameNames();
// A frame with a transparent window in its middle.
QImage frameImage(const QString& name, QSize size);
// The window of a frame drawn in `box`.
QRectF frameWindow(const QRectF& box);

QStringList photoNames();
QImage photoImage(const QString& name, QSize size);

// A white thumbnail with `image` centred on it.
QImage thumbnailOf(const QImage& image, int size);

// Page `panel` of a design, `height` pixels tall.
QImage renderPanel(const SampleDesign& design, int panel, int height);

QByteArray png(const QImage& image);
QByteArray jpeg(const QImage& image, int quality = 85);

} // namespace Artwork
