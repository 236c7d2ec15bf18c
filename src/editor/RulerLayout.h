#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

struct QMRFFile;

enum class RulerOrientation { horizontal, vertical };

// What a ruler is drawn from: the editor's unit, the document's resolution,
// the zoom and scroll of the canvas and the ruler's own length.
struct RulerInput {
    // The "measurements" setting: "Inches" gives inches, anything else centimetres.
    QString unit;
    // Canvas points per inch.
    double documentDPI = 72.0;
    double zoom = 1.0;
    // How far the canvas content is scrolled right and down, in screen points.
    QPointF scrollOffset;
    // The free margin around the zoomed page in the scroll content.
    double contentPadding = 1.0;
    // The visible size of the scroll area.
    QSizeF scrollViewSize;
    // The page in canvas points at zoom 1.
    QSizeF canvasSize;
    RulerOrientation orientation = RulerOrientation::horizontal;
    // Along the ruler: its width (horizontal) or height (vertical).
    double length = 0.0;
};

// The ticks of one ruler, positions along it in the ruler's own coordinates.
struct RulerTicks {
    struct Label {
        // The unit number.
        qint64 value = 0;
        QString text;
        // Its major tick.
        double position = 0.0;
        // Where the label's text begins along the ruler (horizontal) or ends
        // (vertical, read bottom to top): 3 past its tick.
        double anchor = 0.0;
        bool operator==(const Label&) const = default;
    };

    QList<double> majors;
    QList<double> minors;
    QList<Label> labels;
};

// The geometry of the rulers and of the guides they make, shared by their
// widgets, the tests and the benchmark.
namespace RulerLayout {

inline constexpr double thickness = 25.0;
inline constexpr double majorTickLength = 10.0;
inline constexpr double minorTickLength = 5.0;
// The vertical ruler runs beside the horizontal one too: its scale starts
// this much lower.
inline constexpr double verticalShift = 25.0;
// No ruler lays out more units than this, whatever resolution a document
// claims: a unit narrower than a pixel draws nothing a user can read.
inline constexpr qint64 maximumUnits = 20000;

// The document's dpi, 72 without a document.
double documentDPI(const QMRFFile* document);
// Canvas points per unit: the dpi for "Inches", the dpi / 2.54 otherwise.
double pointsPerUnit(const QString& unit, double documentDPI);
bool isInches(const QString& unit);

// Where the scale's zero lies before the ruler's start, in screen points: the
// scroll, less the centring of a page smaller than the visible area (and the
// horizontal ruler's thickness on the vertical ruler).
double origin(const RulerInput& input);

// The majors, minors and labels of one ruler. A dpi or zoom that is not
// positive leaves all three empty: only the baseline is drawn.
RulerTicks layOutTicks(const RulerInput& input);

// The position of a guide added from a ruler's button, in canvas points: the
// middle of the visible area (25 above it for a horizontal guide), limited to
// the page. `orientation` is the guide's.
double newGuidePosition(RulerOrientation orientation, double zoom, QPointF scrollOffset, double contentPadding,
                        QSizeF scrollViewSize, QSizeF canvasSize);

// A guide's label: its position in the unit with two decimals and the unit's
// mark, 2.00" or 5.08cm.
QString guideLabel(double position, double documentDPI, const QString& unit);

} // namespace RulerLayout
