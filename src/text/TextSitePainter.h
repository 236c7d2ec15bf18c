#pragma once

#include "document/QMRFFile.h"

#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// Drawing of text sites, shared by the canvas's site items and the off-screen
// page renderer. Works on any thread; loads nothing.

// How the page is scaled onto the canvas being painted.
struct TextPaintScale {
    // Canvas units per point of the printed page (resolution / 72): font sizes.
    double canvasUnitsPerPoint = 1.0;
    // Canvas units per layout unit (canvas width / panel layout width): the arc's radius.
    double canvasUnitsPerLayoutUnit = 1.0;
};

// Draws the text of a text site into `box` (canvas units, the painter already
// placed in the site's own frame): straight text as a stack of lines wrapped
// at the box width and centred in the box, or, for arc sites, each line bent
// along the site's arc. Returns what could not be drawn ("text data missing"),
// empty when all was drawn; a site without text draws nothing (the editor
// shows its placeholder there, rendered pages nothing).
QStringList paintTextSite(QPainter& painter, const QMRFFile::GreetingCard::Panel::Site& site, const QRectF& box,
                          const TextPaintScale& scale);

// The straight text of a site: wrapped at the box width, one line per piece,
// each aligned by its paragraph's alignment, the stack centred vertically.
void paintStraightText(QPainter& painter, const RichText& text, const QRectF& box, double canvasUnitsPerPoint);

// The arc text of a site: every line of the wrapped text on the same arc,
// overlapping, centred 1.5 box heights below the box's centre (up) or above
// it (down); the downward form is turned by CurvedText::downwardFormTurn.
void paintArcText(QPainter& painter, const RichText& text, const QRectF& box, bool downward, double radius,
                  double storedAngleRange, double canvasUnitsPerPoint);
