#pragma once

#include <QFont>

class QPainter;

namespace PaintText {

// A font whose height is `canvasUnits` in the painter's current coordinates,
// whatever resolution its device reports.
QFont fontOfSize(const QPainter& painter, double canvasUnits, QFont font = QFont());

} // namespace PaintText
