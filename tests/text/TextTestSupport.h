#pragma once

#include "platform/RichText.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace TextTest {

// A run of `family` (a family or PostScript name) at `size` points.
RichText::Attributes font(const QString& fontName, double size = 12.0,
                          std::optional<RichText::Alignment> alignment = std::nullopt);
RichText text(const QString& plain, const QString& fontName = QStringLiteral("Helvetica"), double size = 12.0,
              std::optional<RichText::Alignment> alignment = std::nullopt);

// A white canvas of `size` pixels.
QImage canvas(QSize size);

// `image` laid over a white canvas of its size (pages are drawn on clear ground).
QImage onWhite(const QImage& image);

// The bounding box of every pixel that is not (nearly) white; null when there is none.
QRect inkBounds(const QImage& image);

// The rows that hold ink, merged into bands separated by blank rows.
struct Band {
    int top = 0;
    int bottom = 0; // inclusive
};
QList<Band> inkBands(const QImage& image);

// The mean row of the ink in the columns [left, right).
double meanInkRow(const QImage& image, int left, int right);

} // namespace TextTest
