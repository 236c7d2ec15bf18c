#pragma once

#include "platform/RichText.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QRectF>
#include <QSizeF>

class QPainter;

// Text bent along a circle, one glyph cluster at a time, over the top of the
// circle (up) or under it (down). Angles are in radians; a positive angle
// turns clockwise on the screen (y grows downwards).
namespace CurvedText {

enum class ArcDirection { up, down };

// The extra turn of the downward form of a text site's arc (115 degrees),
// which brings an arc of the usual span (box width over radius, about 2)
// back under its centre.
inline constexpr double downwardFormTurn = 2.007128639793479;

// The angle that one line of arc text spans: the site's stored range when it
// is positive; otherwise the box width over the radius, at most pi; 0 when
// the radius is not positive. Width and radius in the same unit.
double angleRange(double storedAngleRange, double boxWidth, double radius);

// The radius of a site's arc: half its box length in layout units, in canvas
// units (`canvasUnitsPerLayoutUnit` is the page's scale).
double siteRadius(double placementLength, double canvasUnitsPerLayoutUnit);

// The turn of character `index` along the arc: the middle of the character as
// a share of the whole text's width, times the span; negative for `down`.
// 0 when the widths sum to nothing or the index is out of range.
double characterAngle(const QList<double>& widths, int index, double angleRange, ArcDirection direction);

// One character of the arc, relative to the arc's centre: turned by
// `rotation` about the centre, its own centre at `distance` above the centre
// (up) or below it (down) before the turn.
struct Placement {
    double rotation = 0.0;
    double distance = 0.0;
    // Where the character's centre lands.
    QPointF centre(ArcDirection direction) const;
};

// Every character of a line whose characters measure `sizes` (advance width,
// line height): each stands at 1.5 x radius minus half its height from the
// centre, turned by its characterAngle, and the whole arc is turned by
// -angleRange / 2 and then by `startAngle`, the same for both directions.
QList<Placement> layout(const QList<QSizeF>& sizes, double radius, ArcDirection direction, double angleRange,
                        double startAngle);

// Draws `line` along the arc whose centre is `centre`, in the painter's
// current units with font sizes taken as those units (the caller scales
// points onto its canvas). Each character takes the font and colour of its
// own run; a run that names no font gets the body text font; spaces keep
// their width but draw nothing. `startAngle` turns the whole arc.
void paint(QPainter& painter, const RichText& line, const QPointF& centre, double radius, ArcDirection direction,
           double angleRange, double startAngle);

// The area paint() with the same arguments draws in: every character's cell
// and the ink of its glyph, turned as drawn. Empty when nothing is drawn.
QRectF paintedBounds(const RichText& line, const QPointF& centre, double radius, ArcDirection direction,
                     double angleRange, double startAngle);

// The cells of the characters paint() draws with the same arguments, with
// the ink of glyphs that reach beyond them, each turned as drawn: where the drawn letters are, without the space between
// the arc and its centre.
QPainterPath paintedShape(const RichText& line, const QPointF& centre, double radius, ArcDirection direction,
                          double angleRange, double startAngle);

// Each character paint() draws with the same arguments, spaces left out: its
// text, its cell (its advance by its line height) turned as drawn, and where
// the cell's centre lands.
struct DrawnLetter {
    QString text;
    QPolygonF cell;
    QPointF centre;
};
QList<DrawnLetter> drawnLetters(const RichText& line, const QPointF& centre, double radius, ArcDirection direction,
                                double angleRange, double startAngle);

// A line as paint() measures it: the sum of its characters' advances and
// the height of its tallest character, in points.
QSizeF naturalSize(const RichText& line);

} // namespace CurvedText
