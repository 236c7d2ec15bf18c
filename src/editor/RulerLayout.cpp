/*
 * Turns a ruler's zoom, scroll, padding and sizes into positions along one axis, with no state
 * kept between calls. layOutTicks takes the unit length from pointsPerUnit and the place of the
 * scale's zero from origin, then walks unit by unit across the ruler. newGuidePosition goes the
 * opposite way, from the middle of the visible area back to canvas points, and uses the same
 * centring and vertical shift so that guides and ticks agree. Bad numbers end in empty ticks or a
 * zero position.
 */
#include "editor/RulerLayout.h"

#include "document/QMRFFile.h"

#include <algorithm>
#include <cmath>

namespace {

double along(QPointF point, RulerOrientation orientation)
{
    return orientation == RulerOrientation::horizontal ? point.x() : point.y();
}

double along(QSizeF size, RulerOrientation orientation)
{
    return orientation == RulerOrientation::horizontal ? size.width() : size.height();
}

// How far a page smaller than the visible area is moved in by the centring.
double centring(double visible, double padding, double canvas, double zoom)
{
    // A page that fills or exceeds the visible area is not moved: the maximum with 0 stops a
    // negative shift. For 500 visible, padding 1 and a 300 page at zoom 1 it is (500 - 302) / 2 =
    // 99.
    return std::max((visible - (2 * padding + canvas * zoom)) * 0.5, 0.0);
}

} // namespace

double RulerLayout::documentDPI(const QMRFFile* document)
{
    return document ? document->zedocument.greetingCard.dpi : 72.0;
}

bool RulerLayout::isInches(const QString& unit)
{
    // The match is exact and case-sensitive, so "inches" counts as centimetres.
    return unit == QLatin1String("Inches");
}

double RulerLayout::pointsPerUnit(const QString& unit, double documentDPI)
{
    return isInches(unit) ? documentDPI : documentDPI / 2.54;
}

double RulerLayout::origin(const RulerInput& input)
{
    const RulerOrientation o = input.orientation;
    const double value = along(input.scrollOffset, o)
                         - centring(along(input.scrollViewSize, o), input.contentPadding, along(input.canvasSize, o),
                                    input.zoom);
    return o == RulerOrientation::vertical ? value - verticalShift : value;
}

RulerTicks RulerLayout::layOutTicks(const RulerInput& input)
{
    RulerTicks ticks;
    const double k = pointsPerUnit(input.unit, input.documentDPI);
    const double z = input.zoom;
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values.
    if (!(k > 0) || !(z > 0))
        return ticks;
    const double unitLength = k * z;
    const double start = origin(input);
    const double p = input.contentPadding;
    const double end = input.length;
    if (!std::isfinite(unitLength) || !std::isfinite(start) || !std::isfinite(end))
        return ticks;
    const bool inches = isInches(input.unit);
    const double minorStep = inches ? 0.125 : 0.1;
    const int minorCount = inches ? 8 : 10;

    // Rounding down begins at or before the ruler's start. With 72 dpi, zoom 1, padding 1 and a
    // start of -99, first is -2: unit -2 falls at -44 and is skipped, -1 at 28, and 0 at 100.
    const double first = std::floor(start / unitLength);
    auto pos = [&](double u) { return k * u * z - start + p; };
    for (qint64 n = 0; n < maximumUnits; ++n) {
        const double u = first + double(n);
        const double major = pos(u);
        if (!(major <= end + unitLength))
            break;
        // A unit whose own tick lies before the ruler is left out whole, its
        // visible minor ticks too.
        if (major < -1)
            continue;
        ticks.majors.append(major);
        // Units before the page's zero and ticks in the first 15 pixels get no number. The upper
        // bound keeps the cast to qint64 in range.
        if (u >= 0 && major >= 15 && u < 9.2e18) {
            const auto value = qint64(u);
            ticks.labels.append({value, QString::asprintf("%lld", static_cast<long long>(value)), major, major + 3});
        }
        // Starts at 1 because the major tick already stands at 0, which leaves 7 minors per inch
        // or 9 per centimetre.
        for (int i = 1; i < minorCount; ++i) {
            const double m = k * (u + i * minorStep) * z - start + p;
            if (m > end + 1)
                break;
            if (m < -1)
                continue;
            ticks.minors.append(m);
        }
    }
    return ticks;
}

double RulerLayout::newGuidePosition(RulerOrientation orientation, double zoom, QPointF scrollOffset,
                                     double contentPadding, QSizeF scrollViewSize, QSizeF canvasSize)
{
    // A horizontal guide lies across the vertical axis, and the other way round.
    const RulerOrientation axis =
        orientation == RulerOrientation::horizontal ? RulerOrientation::vertical : RulerOrientation::horizontal;
    const double visible = along(scrollViewSize, axis);
    const double canvas = along(canvasSize, axis);
    // The distance on screen from the page's edge to the visible middle: 500 visible, a 300 page,
    // padding 1, no scroll and zoom 1 give 250 - 99 - 1 = 150, the page's own middle.
    double n = visible * 0.5 + along(scrollOffset, axis) - centring(visible, contentPadding, canvas, zoom)
               - contentPadding;
    // A horizontal guide shows 25 above the middle, where the vertical ruler's
    // scale is shifted by the horizontal ruler's thickness.
    if (orientation == RulerOrientation::horizontal)
        n -= verticalShift;
    if (!(zoom > 0) || !std::isfinite(n / zoom))
        return 0.0;
    // std::clamp needs an upper bound no lower than its lower one, hence the maximum with 0 for a
    // negative canvas size.
    return std::clamp(n / zoom, 0.0, std::max(canvas, 0.0));
}

QString RulerLayout::guideLabel(double position, double documentDPI, const QString& unit)
{
    // A position of 144 at 72 dpi is 144 / 72 = 2.00 inches. A resolution that is not positive
    // reads as 0.00 instead of dividing by it.
    const double k = pointsPerUnit(unit, documentDPI);
    const double value = k > 0 ? position / k : 0.0;
    return QString::asprintf("%.2f", value) + (isInches(unit) ? QStringLiteral("\"") : QStringLiteral("cm"));
}
