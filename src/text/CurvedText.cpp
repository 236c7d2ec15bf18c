/*
 * Splits a styled line into grapheme clusters, measures them as one line, spreads them over an
 * angular span and draws them or reports where they land. The path is clusters(), which gets its
 * widths from lineAdvances(), then layout() for a turn and distance per character, then place(),
 * which makes each of those a transform. Drawing, bounds, shape and letter cells all start from
 * place(), so equal arguments give matching geometry. Nothing is kept between calls: each one
 * measures the line afresh. Sizes are in points at 72 dots per inch, and the radius and centre
 * must be in that same unit.
 */
#include "text/CurvedText.h"

#include "text/DesignFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>
#include <limits>
#include <numbers>

namespace CurvedText {

double angleRange(double storedAngleRange, double boxWidth, double radius)
{
    if (storedAngleRange > 0)
        return storedAngleRange;
    // Written as a negation so that a NaN radius also ends here, before the division.
    if (!(radius > 0))
        return 0.0;
    // A box 200 wide on radius 100 spans 2 radians; one 400 wide would give 4 and is held to pi,
    // half the circle. A stored range returned above has no such cap.
    return std::min(boxWidth / radius, std::numbers::pi);
}

double siteRadius(double placementLength, double canvasUnitsPerLayoutUnit)
{
    return placementLength * 0.5 * canvasUnitsPerLayoutUnit;
}

double characterAngle(const QList<double>& widths, int index, double angleRange, ArcDirection direction)
{
    if (index < 0 || index >= widths.size())
        return 0.0;
    double total = 0.0;
    double before = 0.0;
    for (int i = 0; i < widths.size(); ++i) {
        total += widths.at(i);
        if (i < index)
            before += widths.at(i);
    }
    // Keeps a line of zero-width characters from dividing by zero.
    if (!(total > 0))
        return 0.0;
    // Widths count only as shares of the total, so the text is spread or squeezed to fill the span
    // whatever its natural length. With widths 10, 20, 10 and a span of 2, the middle character
    // gets 0.5 + 0.5 = 1, half the span.
    const double theta = angleRange * before / total + angleRange * (widths.at(index) / total) * 0.5;
    return direction == ArcDirection::up ? theta : -theta;
}

QPointF Placement::centre(ArcDirection direction) const
{
    // (0, -d) for up, (0, +d) for down, turned clockwise by `rotation` on a y-down screen.
    const double d = direction == ArcDirection::up ? -distance : distance;
    // For up, a distance of 100 and a quarter turn clockwise, d is -100 and the result is (100,
    // 0), right of the centre. place() builds the same point as a transform, so the two must keep
    // the same signs.
    return QPointF(-d * std::sin(rotation), d * std::cos(rotation));
}

QList<Placement> layout(const QList<QSizeF>& sizes, double radius, ArcDirection direction, double angleRange,
                        double startAngle)
{
    QList<double> widths;
    widths.reserve(sizes.size());
    for (const QSizeF& size : sizes)
        widths.append(size.width());
    QList<Placement> placements;
    placements.reserve(sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        Placement p;
        // For up, this centres the arc on the top: with a span of 2 the middle character gets 1 -
        // 1 = 0. For down the angle is already negative, so the middle lands at -1 - 1 = -2, and
        // it takes a startAngle of 2 to bring it straight under the centre.
        p.rotation = characterAngle(widths, i, angleRange, direction) - angleRange / 2 + startAngle;
        // Cells of different heights share their outer edge: with radius 100, a cell 20 high is
        // centred at 140 and reaches from 130 to 150, one 40 high from 110 to 150. That edge is
        // the top of the letters for up and the bottom for down.
        p.distance = 1.5 * radius - sizes.at(i).height() / 2;
        placements.append(p);
    }
    return placements;
}

namespace {

// One grapheme with all that is needed to measure and draw it alone. Its width stays 0 until
// clusters() has measured the whole line.
struct Cluster {
    QString text;
    QFont font;
    QColor color;
    QSizeF size;   // advance width and line height
    double ascent = 0.0;
};

// The advance of each of `characters` as they stand in their line: measured
// along the whole line, so that a space keeps its width and neighbours their
// kerning, and at a size large enough that no advance is rounded to the
// pixels of a small one, then brought back to the size drawn.
QList<double> lineAdvances(const QList<Cluster>& characters)
{
    QList<double> advances(characters.size(), 0.0);
    if (characters.isEmpty())
        return advances;
    double smallest = std::numeric_limits<double>::infinity();
    for (const Cluster& c : characters) {
        if (c.font.pointSizeF() > 0)
            smallest = std::min(smallest, c.font.pointSizeF());
    }
    constexpr double measuredAt = 200.0;
    // One factor for the whole line, taken from its smallest font, keeps mixed sizes in
    // proportion. A smallest size of 10 gives 20, so a 30 point neighbour is measured at 600.
    // Without a positive point size, or from 200 up, nothing is scaled.
    const double factor = std::isfinite(smallest) && smallest < measuredAt ? measuredAt / smallest : 1.0;
    QString plain;
    QList<QTextLayout::FormatRange> formats;
    QList<int> starts;
    for (const Cluster& c : characters) {
        starts.append(int(plain.size()));
        QFont font = c.font;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * factor);
        // Neighbours in an equal font extend the same range, so that the line is not cut into a
        // separate format for each character.
        if (!formats.isEmpty() && formats.last().format.font() == font) {
            formats.last().length += int(c.text.size());
        } else {
            QTextLayout::FormatRange range;
            range.start = int(plain.size());
            range.length = int(c.text.size());
            range.format.setFont(font, QTextCharFormat::FontPropertiesAll);
            formats.append(range);
        }
        plain += c.text;
    }
    // The end of the text is added as a last start, so that i + 1 is valid for the last character
    // too: lengths 1, 2, 1 give 0, 1, 3, 4.
    starts.append(int(plain.size()));
    QTextLayout measure(plain, formats.first().format.font(), DesignFonts::pointSpaceDevice());
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    measure.setTextOption(option);
    measure.setFormats(formats);
    measure.beginLayout();
    QTextLine textLine = measure.createLine();
    measure.endLayout();
    // An advance is the distance between two cursor positions, scaled back: 0 and 120 at factor 20
    // give 6. Clamping at 0 keeps negative widths out of the shares in characterAngle().
    for (qsizetype i = 0; i < characters.size(); ++i)
        advances[i] = std::max(0.0, textLine.cursorToX(starts.at(i + 1)) - textLine.cursorToX(starts.at(i))) / factor;
    return advances;
}

QList<Cluster> clusters(const RichText& line)
{
    QList<Cluster> out;
    const QString plain = line.plainText();
    // Grapheme boundaries keep a letter and its combining marks, or a surrogate pair, in one cell.
    // The attributes at the cluster's first code unit then style all of it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, plain);
    int start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end <= start)
            continue;
        Cluster c;
        c.text = plain.mid(start, end - start);
        const RichText::Attributes a = line.attributesAt(start);
        const bool namesFont = !a.fontName.isEmpty() || !a.family.isEmpty();
        // A run that names no font gets bodyFont() whole, at 13 points, so its own size, bold and
        // italic play no part; its colour still applies.
        c.font = namesFont ? DesignFonts::font(a) : DesignFonts::bodyFont();
        // A space keeps its width but draws nothing.
        c.color = c.text == QLatin1String(" ") ? QColor(Qt::transparent) : a.foreground.value_or(QColor(0, 0, 0));
        const QFontMetricsF metrics(c.font, DesignFonts::pointSpaceDevice());
        // The width has to wait until every cluster is known, since lineAdvances() measures them
        // together. The height leaves out the font's leading.
        c.size = QSizeF(0.0, metrics.ascent() + metrics.descent());
        c.ascent = metrics.ascent();
        out.append(c);
        start = int(end);
    }
    const QList<double> advances = lineAdvances(out);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i].size.setWidth(advances.at(i));
    return out;
}

} // namespace

namespace {

// A character as drawn: its cluster and the transform from its cell (its
// advance by its line height, centred on the origin) to the painter's units.
struct PlacedCluster {
    Cluster cluster;
    QTransform transform;
};

QList<PlacedCluster> place(const RichText& line, const QPointF& centre, double radius, ArcDirection direction,
                           double angleRange, double startAngle)
{
    const QList<Cluster> characters = clusters(line);
    QList<QSizeF> sizes;
    for (const Cluster& c : characters)
        sizes.append(c.size);
    const QList<Placement> placements = layout(sizes, radius, direction, angleRange, startAngle);
    const double towardsText = direction == ArcDirection::up ? -1.0 : 1.0;
    QList<PlacedCluster> placed;
    placed.reserve(characters.size());
    for (int i = 0; i < characters.size(); ++i) {
        // The calls read outermost first, while a point passes through them in reverse: out along
        // the y axis, round the origin, then to the arc's centre. Swapping the last two would turn
        // the letters on the spot without spreading them along the arc.
        QTransform transform;
        transform.translate(centre.x(), centre.y());
        transform.rotate(placements.at(i).rotation * 180.0 / std::numbers::pi);
        transform.translate(0, towardsText * placements.at(i).distance);
        placed.append({characters.at(i), transform});
    }
    return placed;
}

} // namespace

void paint(QPainter& painter, const RichText& line, const QPointF& centre, double radius, ArcDirection direction,
           double angleRange, double startAngle)
{
    for (const PlacedCluster& placed : place(line, centre, radius, direction, angleRange, startAngle)) {
        const Cluster& c = placed.cluster;
        // Transparency is the mark clusters() puts on a space. A run whose own colour is fully
        // transparent is passed over as well, here and in the functions below, so the same
        // characters are missing from all of them.
        if (c.color.alpha() == 0)
            continue;
        painter.save();
        // Combined with the transform the painter already has, so the caller's scaling still
        // applies. The restore below keeps one letter's turn from adding to the next.
        painter.setTransform(placed.transform, true);
        QTextLayout glyph(c.text, c.font, DesignFonts::pointSpaceDevice());
        QTextOption option;
        option.setUseDesignMetrics(true);
        option.setWrapMode(QTextOption::NoWrap);
        glyph.setTextOption(option);
        glyph.beginLayout();
        glyph.createLine();
        glyph.endLayout();
        painter.setPen(c.color);
        // The transform's origin is the middle of the cell, so the text starts half its size up
        // and to the left.
        glyph.draw(&painter, QPointF(-c.size.width() / 2, -c.size.height() / 2));
        painter.restore();
    }
}

// A letter's cell, and its ink where a glyph reaches beyond it (a swash, a
// slanted letter), in the letter's own coordinates: it is drawn with the
// cell's top left at (-w/2, -h/2).
static QRectF letterBox(const Cluster& c)
{
    const QRectF cell(-c.size.width() / 2, -c.size.height() / 2, c.size.width(), c.size.height());
    // boundingRect() measures from the baseline, so the ink is moved down from the cell's top by
    // the ascent: in a cell 20 high with an ascent of 15, the baseline lies at y = 5.
    const QRectF ink = QFontMetricsF(c.font, DesignFonts::pointSpaceDevice())
                           .boundingRect(c.text)
                           .translated(cell.left(), cell.top() + c.ascent);
    return cell | ink;
}

QRectF paintedBounds(const RichText& line, const QPointF& centre, double radius, ArcDirection direction,
                     double angleRange, double startAngle)
{
    QRectF bounds;
    for (const PlacedCluster& placed : place(line, centre, radius, direction, angleRange, startAngle)) {
        const Cluster& c = placed.cluster;
        if (c.color.alpha() == 0)
            continue;
        // mapRect() gives the upright rectangle around the turned box, so a slanted letter counts
        // for more than its own area. The first letter replaces the null rectangle, so the origin
        // is not drawn into the result.
        bounds |= placed.transform.mapRect(letterBox(c));
    }
    return bounds;
}

QPainterPath paintedShape(const RichText& line, const QPointF& centre, double radius, ArcDirection direction,
                          double angleRange, double startAngle)
{
    QPainterPath shape;
    for (const PlacedCluster& placed : place(line, centre, radius, direction, angleRange, startAngle)) {
        const Cluster& c = placed.cluster;
        if (c.color.alpha() == 0)
            continue;
        // Maps the corners, not an upright rectangle, so each outline keeps its letter's slant.
        shape.addPolygon(placed.transform.map(QPolygonF(letterBox(c))));
        shape.closeSubpath();
    }
    // Overlapping cells of neighbours still take clicks.
    shape.setFillRule(Qt::WindingFill);
    return shape;
}

QList<DrawnLetter> drawnLetters(const RichText& line, const QPointF& centre, double radius, ArcDirection direction,
                                double angleRange, double startAngle)
{
    QList<DrawnLetter> letters;
    for (const PlacedCluster& placed : place(line, centre, radius, direction, angleRange, startAngle)) {
        const Cluster& c = placed.cluster;
        if (c.color.alpha() == 0)
            continue;
        // The cell alone, without the overhanging ink that letterBox() adds. Its polygon is
        // closed, so it has five points, the first repeated at the end.
        const QRectF cell(-c.size.width() / 2, -c.size.height() / 2, c.size.width(), c.size.height());
        letters.append({c.text, placed.transform.map(QPolygonF(cell)), placed.transform.map(QPointF(0, 0))});
    }
    return letters;
}

QSizeF naturalSize(const RichText& line)
{
    QSizeF size;
    for (const Cluster& c : clusters(line)) {
        size.rwidth() += c.size.width();
        size.setHeight(std::max(size.height(), c.size.height()));
    }
    return size;
}

} // namespace CurvedText
