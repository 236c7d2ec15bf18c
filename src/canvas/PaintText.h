#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace PaintText {

// A font whose height is `canvasUnits` in the painter's current coordinates,
// whatever resolution its device reports.
QFont fontOfSize(const QPainter& painter, double canvasUnits, QFont font = QFont());

// `words` in `box` in the painter's font, measured on its device: drawn with
// `flags` when they fit the box whole; otherwise on one line, shortened at
// the end with "…" to the box's width, so no word is cut by the box's edge.
// Returns the text drawn.
QString drawFitted(QPainter& painter, const QRectF& box, int flags, const QString& words);

} // namespace PaintText
