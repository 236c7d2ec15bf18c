#include "text/TextSitePainter.h"

#include "platform/DiagnosticLog.h"
#include "text/CurvedText.h"
#include "text/DesignFonts.h"
#include "text/TextLayoutFormats.h"
#include "text/TextLineWrapping.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QThread>
#include <QTransform>

#include <atomic>
#include <functional>
#include <limits>
#include <numbers>
#include <memory>
#include <vector>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;
using ArcType = Site::Placement::ArcType;

QString siteIdentifier(const Site& site)
{
    return site.siteUUID.value_or(Site::newUUIDText());
}

QString siteTypeName(const Site& site)
{
    switch (site.siteType()) {
    case Site::SiteType::graphic: return QStringLiteral("graphic");
    case Site::SiteType::text: return QStringLiteral("text");
    case Site::SiteType::shape: return QStringLiteral("shape");
    case Site::SiteType::frame: return QStringLiteral("frame");
    case Site::SiteType::group: return QStringLiteral("group");
    case Site::SiteType::unknown: break;
    }
    return QStringLiteral("unknown");
}

// The lines wrapAttributedText(text, width) breaks `text` into, each handed
// to `line` as the range of `text` it covers (its line break left out), from
// the first, until `line` returns false. A long paragraph is broken a piece
// at a time, each piece starting at a line's start, so that lines never asked
// for are never laid out; a paragraph of up to `wholePiece` characters is
// broken in one piece, exactly as wrapAttributedText breaks it.
void forEachWrappedLine(const RichText& text, double width, const std::function<bool(int start, int length)>& line)
{
    constexpr int wholePiece = 8192;
    // No line is broken at 10 points or less.
    const bool wraps = width > 10.0;
    for (const TextLines::Range& paragraph : TextLines::lineRanges(text.plainText())) {
        if (!wraps || paragraph.length == 0) {
            if (!line(paragraph.start, paragraph.length))
                return;
            continue;
        }
        const int end = paragraph.start + paragraph.length;
        int from = paragraph.start;
        int piece = wholePiece;
        while (from < end) {
            const int take = std::min(end - from, piece);
            const bool last = from + take == end;
            const auto layout = TextLayoutFormats::paragraphLayout(text, from, take,
                                                                   QTextOption::WrapAtWordBoundaryOrAnywhere);
            QList<int> starts;
            layout->beginLayout();
            for (QTextLine laid = layout->createLine(); laid.isValid(); laid = layout->createLine()) {
                laid.setLineWidth(width);
                starts.append(from + laid.textStart());
            }
            layout->endLayout();
            // The last two lines of a piece cut short may break otherwise once
            // the text after them is seen: they start the next piece.
            const qsizetype keep = last ? starts.size() : starts.size() - 2;
            if (keep <= 0) {
                piece *= 2;
                continue;
            }
            for (qsizetype i = 0; i < keep; ++i) {
                const int lineEnd = i + 1 < starts.size() ? starts[i + 1] : from + take;
                if (!line(starts[i], lineEnd - starts[i]))
                    return;
            }
            from = last ? end : starts[keep];
        }
    }
}

quint64 nextLayoutSerial()
{
    static std::atomic<quint64> serial{0};
    return ++serial;
}

// Pages drawn off the screen (a page's thumbnail after every edit, prints,
// exports) draw the same texts again and again, mostly on the same few
// workers: each thread keeps the layouts it made last, under a byte budget of
// its own. A layout is only ever drawn by the thread that made it.
class RecentLayouts {
public:
    TextSiteLayout& layoutFor(const RichText& text, double width, bool arc,
                              double heightLimit = std::numeric_limits<double>::infinity())
    {
        // Texts that share their characters share an entry; the layout is
        // made again when their attributes differ.
        const QString key = text.plainText() + QChar(0) + QString::number(width, 'g', 17) + QChar(0)
                            + QString::number(heightLimit, 'g', 17) + (arc ? QLatin1Char('a') : QLatin1Char('s'));
        if (TextSiteLayout* layout = m_layouts.object(key)) {
            if (layout->prepare(text, width, arc, heightLimit)) {
                // Its cost follows what it holds now.
                auto* moved = m_layouts.take(key);
                m_layouts.insert(key, moved, cost(text));
                return *m_layouts.object(key);
            }
            return *layout;
        }
        auto* layout = new TextSiteLayout;
        layout->prepare(text, width, arc, heightLimit);
        if (!m_layouts.insert(key, layout, cost(text))) {
            // Larger than the whole budget: kept until the next one.
            m_oversized.reset(new TextSiteLayout);
            m_oversized->prepare(text, width, arc, heightLimit);
            return *m_oversized;
        }
        return *m_layouts.object(key);
    }

private:
    // What a laid-out text holds: its glyphs with their advances, offsets
    // and attributes, and the layout objects themselves.
    static qsizetype cost(const RichText& text) { return 2048 + qsizetype(text.length()) * 96; }

    static constexpr qsizetype budgetBytes = 8 * 1024 * 1024;
    QCache<QString, TextSiteLayout> m_layouts{budgetBytes};
    std::unique_ptr<TextSiteLayout> m_oversized;
};

// The layouts of this thread, or none on the main thread: its layouts would
// outlive the application whose fonts they hold (its canvas items keep their own).
RecentLayouts* recentLayouts()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return nullptr;
    thread_local RecentLayouts layouts;
    return &layouts;
}

// The straight lines a box `boxHeight` points tall shows, and where the
// first stands (points from the box's top). Lines that do not fit are left
// out from the last, never from the first: the box reads from its start.
struct ShownLines {
    int count = 0;
    double top = 0.0;
    double height = 0.0;
};

ShownLines shownLines(const TextSiteLayout& lines, double boxHeight)
{
    ShownLines shown;
    shown.count = lines.shownLineCount(boxHeight);
    if (shown.count == 0)
        return shown;
    const bool all = shown.count == int(lines.lines().size());
    const QTextLine last = lines.lines().at(size_t(shown.count - 1))->lineAt(0);
    shown.height = all ? lines.height() : last.y() + last.height();
    // Centred when all fit (or run past a tight box by a little), and when
    // the first line alone is taller than the box; from the box's top when
    // some are left out.
    shown.top = all || shown.height > boxHeight ? (boxHeight - shown.height) / 2 : 0.0;
    return shown;
}

} // namespace

TextSiteLayout::TextSiteLayout() = default;
TextSiteLayout::~TextSiteLayout() = default;

bool TextSiteLayout::prepare(const RichText& text, double width, bool arc, double heightLimit)
{
    const quint64 fonts = DesignFonts::fontsGeneration();
    if (m_serial != 0 && width == m_width && arc == m_arc && fonts == m_fonts && heightLimit == m_heightLimit
        && text == m_text)
        return false;
    m_fonts = fonts;
    m_text = text;
    m_width = width;
    m_arc = arc;
    m_heightLimit = heightLimit;
    m_cut = false;
    m_serial = nextLayoutSerial();
    m_lines.clear();
    m_height = 0.0;
    m_arcLines.clear();
    m_arcPlan.reset();
    // An arc's letters are bent round, so a word wider than the box still
    // reads on it: arc lines break between words only.
    if (arc) {
        m_arcLines = enumerateAttributedSubstrings(wrapAttributedText(text, width, WordBreaks::wholeWords));
        return true;
    }
    forEachWrappedLine(text, width, [&](int start, int length) {
        if (m_height > heightLimit) {
            m_cut = true;
            return false;
        }
        // An empty line takes the height of its line break's font.
        auto line = TextLayoutFormats::paragraphLayout(text, start, length, QTextOption::NoWrap);
        // Kept shaped: the layout is drawn again at every repaint of its
        // site, which a selection's handles over it cause as well.
        line->setCacheEnabled(true);
        line->beginLayout();
        QTextLine laid = line->createLine();
        laid.setLineWidth(width);
        laid.setPosition(QPointF(0, m_height));
        line->endLayout();
        m_height += laid.height();
        m_lines.push_back(std::move(line));
        return true;
    });
    return true;
}

int TextSiteLayout::shownLineCount(double boxHeight) const
{
    const int count = int(m_lines.size());
    if (count == 0)
        return 0;
    const auto lineHeight = [&](int i) { return m_lines.at(size_t(i))->lineAt(0).height(); };
    // Lines were left out past a limit: the whole text runs past the box by
    // more than a quarter of its last line.
    if (!m_cut && m_height <= boxHeight + lineHeight(count - 1) / 4)
        return count;
    double bottom = 0.0;
    int shown = 0;
    while (shown < count && bottom + lineHeight(shown) <= boxHeight + 1e-9) {
        bottom += lineHeight(shown);
        ++shown;
    }
    return std::max(shown, 1);
}

namespace {

// The height of one wrapped line, laid out as prepare() lays out each line.
double wrappedLineHeight(const RichText& text, int start, int length, double width)
{
    auto line = TextLayoutFormats::paragraphLayout(text, start, length, QTextOption::NoWrap);
    line->beginLayout();
    QTextLine laid = line->createLine();
    laid.setLineWidth(width);
    line->endLayout();
    return laid.height();
}

} // namespace

double straightTextHeight(const RichText& text, double width, double limit)
{
    double height = 0.0;
    forEachWrappedLine(text, width, [&](int start, int length) {
        if (height > limit)
            return false;
        height += wrappedLineHeight(text, start, length, width);
        return true;
    });
    return height;
}

double wholeLinesHeight(const RichText& text, double width, double limit)
{
    double height = 0.0;
    forEachWrappedLine(text, width, [&](int start, int length) {
        const double next = height + wrappedLineHeight(text, start, length, width);
        if (next > limit)
            return false;
        height = next;
        return true;
    });
    return height;
}

TextFit straightTextFit(const RichText& text, QSizeF box, TextSiteLayout* layout)
{
    if (text.isEmpty())
        return {};
    TextSiteLayout own;
    RecentLayouts* recent = layout ? nullptr : recentLayouts();
    TextSiteLayout& lines = layout ? *layout : recent ? recent->layoutFor(text, box.width(), false) : own;
    lines.prepare(text, box.width(), false);
    return {lines.shownLineCount(box.height()), int(lines.lines().size())};
}

TextFit textSiteFit(const Site& site, QSizeF box, TextSiteLayout* layout)
{
    const std::optional<ArcType> arc = Site::Placement::arcTypeFromRawValue(site.placement.type);
    if (!site.keyedData || arc == ArcType::arcUp || arc == ArcType::arcDown)
        return {};
    return straightTextFit(*site.keyedData, box, layout);
}

QStringList paintTextSite(QPainter& painter, const Site& site, const QRectF& box, const TextPaintScale& scale,
                          TextSiteLayout* layout)
{
    if (!site.keyedData) {
        const QString id = siteIdentifier(site);
        DiagnosticLog::line(QStringLiteral("❌ TEXT RENDER: displayAttributedString is nil for site ") + id);
        DiagnosticLog::line(QStringLiteral("❌ TEXT RENDER: Site type: ") + siteTypeName(site)
                            + QStringLiteral(", Original keyedData: nil"));
        return {QStringLiteral("text data missing")};
    }
    const std::optional<ArcType> arc = Site::Placement::arcTypeFromRawValue(site.placement.type);
    if (arc == ArcType::arcUp || arc == ArcType::arcDown) {
        paintArcText(painter, *site.keyedData, box, arc == ArcType::arcDown,
                     CurvedText::siteRadius(site.placement.length, scale.canvasUnitsPerLayoutUnit),
                     site.placement.angleRange, scale.canvasUnitsPerPoint, layout);
    } else {
        paintStraightText(painter, *site.keyedData, box, scale.canvasUnitsPerPoint, layout);
    }
    return {};
}

void paintStraightText(QPainter& painter, const RichText& text, const QRectF& box, double canvasUnitsPerPoint,
                       TextSiteLayout* layout)
{
    if (text.isEmpty() || !(canvasUnitsPerPoint > 0))
        return;
    // Laid out in points, then scaled: the same lines at every resolution.
    const double width = box.width() / canvasUnitsPerPoint;
    const double height = box.height() / canvasUnitsPerPoint;
    // A layout of the painter's own holds only the lines the box can show
    // (see shownLineCount); a caller's own may be asked for all of them.
    const double limit = layout ? std::numeric_limits<double>::infinity() : height + 1e-9;
    TextSiteLayout own;
    RecentLayouts* recent = layout ? nullptr : recentLayouts();
    TextSiteLayout& lines = layout ? *layout : recent ? recent->layoutFor(text, width, false, limit) : own;
    lines.prepare(text, width, false, limit);

    painter.save();
    painter.translate(box.topLeft());
    painter.scale(canvasUnitsPerPoint, canvasUnitsPerPoint);
    painter.setPen(QColor(0, 0, 0));
    const ShownLines shown = shownLines(lines, height);
    const QPointF origin(0, shown.top);
    // A line wider than its box (a letter wider than the box, or a box too
    // narrow for its lines to wrap in) is cut at the box's edges: the ink
    // never leaves the box.
    for (int i = 0; i < shown.count; ++i) {
        if (lines.lines().at(size_t(i))->lineAt(0).naturalTextWidth() > width + 1e-6) {
            painter.setClipRect(QRectF(0, 0, width, height), Qt::IntersectClip);
            break;
        }
    }
    for (int i = 0; i < shown.count; ++i)
        lines.lines().at(size_t(i))->draw(&painter, origin);
    painter.restore();
}

namespace {

using ArcLine = TextSiteLayout::ArcLine;
using ArcPlan = TextSiteLayout::ArcPlan;
using CurvedText::ArcDirection;

// Where the lines of an arc text go, in points from the box's top left.
struct ArcFrame {
    ArcDirection direction = ArcDirection::up;
    const TextSiteLayout* lines = nullptr;
    const ArcPlan* plan = nullptr;
};

// A line of an arc text as laid out: its natural size in points.
struct ArcLineSize {
    double width = 0.0;
    double height = 0.0;
};

// The widest turn one line of an arc may take: half a circle, so that no
// line runs round on itself and every line reads from left to right.
constexpr double widestSpan = std::numbers::pi;

// The outer edge of each line (the tops of its letters for an upward arc,
// their feet for a downward one) from the first line's: each further line
// lies under the one before, towards the centre for an upward arc, away from
// it for a downward one.
QList<double> edgeOffsets(const QList<ArcLineSize>& sizes, bool downward)
{
    QList<double> offsets;
    offsets.reserve(sizes.size());
    double offset = 0.0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        if (i > 0)
            offset += downward ? sizes.at(i).height : -sizes.at(i - 1).height;
        offsets.append(offset);
    }
    return offsets;
}

// The arcs of the lines around the origin for the first line's outer edge at
// `outer`. The letters of every line keep one spacing, chosen so that the
// line that bends most spans `span`, and never closer than their advances
// where they come closest, at the inner edge of their line (their feet on an
// upward arc, their tops on a downward one): neighbours never overlap.
// `outer` is at least smallestOuter().
QList<ArcLine> arcLinesAround(const QList<ArcLineSize>& sizes, double outer, double span, bool downward)
{
    const QList<double> offsets = edgeOffsets(sizes, downward);
    double bend = 0.0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const double inner = outer + offsets.at(i) - sizes.at(i).height;
        if (inner > 0)
            bend = std::max(bend, sizes.at(i).width / inner);
    }
    const double spacing = bend > 0 ? std::max(1.0, span / bend) : 1.0;
    QList<ArcLine> arcs;
    arcs.reserve(sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const double edge = outer + offsets.at(i);
        ArcLine arc;
        arc.radius = edge / 1.5;
        const double inner = edge - sizes.at(i).height;
        arc.span = inner > 0 ? std::min(spacing * sizes.at(i).width / inner, widestSpan) : 0.0;
        // A downward line runs from 0 to -span; this turn centres it under the centre.
        arc.turn = downward ? arc.span : 0.0;
        arcs.append(arc);
    }
    return arcs;
}

// The tightest the arcs may be: every line bent at most `span` with its
// letters their advances apart at its inner edge, and that edge short of the
// centre.
double smallestOuter(const QList<ArcLineSize>& sizes, double span, bool downward)
{
    const QList<double> offsets = edgeOffsets(sizes, downward);
    double smallest = 0.0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // inner = outer + offset - height, at least width / span.
        const double needed = sizes.at(i).width / span;
        smallest = std::max(smallest, needed + sizes.at(i).height - offsets.at(i));
    }
    return smallest;
}

QRectF arcBoundsAround(const QList<RichText>& lines, const QList<ArcLine>& arcs, ArcDirection direction)
{
    QRectF bounds;
    for (qsizetype i = 0; i < lines.size(); ++i)
        bounds |= CurvedText::paintedBounds(lines.at(i), QPointF(0, 0), arcs.at(i).radius, direction, arcs.at(i).span,
                                            arcs.at(i).turn);
    return bounds;
}

bool fitsIn(const QRectF& bounds, QSizeF box)
{
    return bounds.width() <= box.width() && bounds.height() <= box.height();
}

ArcPlan makeArcPlan(const QList<RichText>& lines, QSizeF box, double radius, double storedAngleRange, bool downward)
{
    ArcPlan plan;
    plan.box = box;
    plan.radius = radius;
    plan.storedAngleRange = storedAngleRange;
    plan.downward = downward;
    const ArcDirection direction = downward ? ArcDirection::down : ArcDirection::up;
    QList<ArcLineSize> sizes;
    double lastHeight = 0.0;
    for (const RichText& line : lines) {
        const QSizeF natural = CurvedText::naturalSize(line);
        ArcLineSize size{natural.width(), natural.height()};
        // An empty line keeps the height of the line before it.
        if (!(size.height > 0))
            size.height = lastHeight > 0
                              ? lastHeight
                              : QFontMetricsF(DesignFonts::bodyFont(), DesignFonts::pointSpaceDevice()).height();
        lastHeight = size.height;
        sizes.append(size);
    }
    double span = CurvedText::angleRange(storedAngleRange, box.width(), radius);
    if (!(span > 0))
        span = 2.0;
    span = std::min(span, widestSpan);
    // The arc the site asks for, unless its lines need more room than it
    // gives; tighter, down to the tightest the lines allow, until it fits
    // the box; and when even that does not, drawn smaller: the letters stay
    // within the box whatever its size.
    const double smallest = smallestOuter(sizes, span, downward);
    double outer = std::max(1.5 * radius, smallest);
    QList<ArcLine> arcs = arcLinesAround(sizes, outer, span, downward);
    QRectF bounds = arcBoundsAround(lines, arcs, direction);
    if (!fitsIn(bounds, box) && outer > smallest) {
        QList<ArcLine> tightArcs = arcLinesAround(sizes, smallest, span, downward);
        QRectF tightBounds = arcBoundsAround(lines, tightArcs, direction);
        if (fitsIn(tightBounds, box)) {
            double low = smallest;
            double high = outer;
            arcs = tightArcs;
            bounds = tightBounds;
            for (int i = 0; i < 12 && high - low > 0.25; ++i) {
                const double middle = (low + high) / 2;
                QList<ArcLine> tried = arcLinesAround(sizes, middle, span, downward);
                const QRectF triedBounds = arcBoundsAround(lines, tried, direction);
                if (fitsIn(triedBounds, box)) {
                    low = middle;
                    arcs = std::move(tried);
                    bounds = triedBounds;
                } else {
                    high = middle;
                }
            }
        } else {
            arcs = std::move(tightArcs);
            bounds = tightBounds;
        }
    }
    plan.lines = arcs;
    if (bounds.isEmpty()) {
        plan.centre = QPointF(box.width() / 2, box.height() / 2);
        return plan;
    }
    if (!fitsIn(bounds, box))
        plan.scale = std::max(0.0, std::min(box.width() / bounds.width(), box.height() / bounds.height()));
    // Centred on the box.
    plan.centre = QPointF(box.width() / 2, box.height() / 2) - bounds.center() * plan.scale;
    return plan;
}

ArcFrame arcFrame(const RichText& text, const QRectF& box, bool downward, double radius, double storedAngleRange,
                  double canvasUnitsPerPoint, TextSiteLayout* layout, TextSiteLayout& own)
{
    const QSizeF size(box.width() / canvasUnitsPerPoint, box.height() / canvasUnitsPerPoint);
    const double pointRadius = radius / canvasUnitsPerPoint;
    ArcFrame frame;
    frame.direction = downward ? ArcDirection::down : ArcDirection::up;
    RecentLayouts* recent = layout ? nullptr : recentLayouts();
    TextSiteLayout& lines = layout ? *layout : recent ? recent->layoutFor(text, size.width(), true) : own;
    lines.prepare(text, size.width(), true);
    const std::optional<ArcPlan>& kept = lines.arcPlan();
    if (!kept || kept->box != size || kept->radius != pointRadius || kept->storedAngleRange != storedAngleRange
        || kept->downward != downward)
        lines.setArcPlan(makeArcPlan(lines.arcLines(), size, pointRadius, storedAngleRange, downward));
    frame.lines = &lines;
    frame.plan = &*lines.arcPlan();
    return frame;
}

// From the arc's own frame (points, around its centre) to the canvas.
QTransform arcToBox(const QRectF& box, double canvasUnitsPerPoint, const ArcPlan& plan)
{
    return QTransform::fromTranslate(box.left(), box.top())
        .scale(canvasUnitsPerPoint, canvasUnitsPerPoint)
        .translate(plan.centre.x(), plan.centre.y())
        .scale(plan.scale, plan.scale);
}

} // namespace

void paintArcText(QPainter& painter, const RichText& text, const QRectF& box, bool downward, double radius,
                  double storedAngleRange, double canvasUnitsPerPoint, TextSiteLayout* layout)
{
    if (text.isEmpty() || !(canvasUnitsPerPoint > 0))
        return;
    TextSiteLayout own;
    const ArcFrame arc = arcFrame(text, box, downward, radius, storedAngleRange, canvasUnitsPerPoint, layout, own);
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(canvasUnitsPerPoint, canvasUnitsPerPoint);
    painter.translate(arc.plan->centre);
    painter.scale(arc.plan->scale, arc.plan->scale);
    const QList<RichText>& lines = arc.lines->arcLines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ArcLine& line = arc.plan->lines.at(i);
        CurvedText::paint(painter, lines.at(i), QPointF(0, 0), line.radius, arc.direction, line.span, line.turn);
    }
    painter.restore();
}

QRectF arcTextBounds(const RichText& text, const QRectF& box, bool downward, double radius, double storedAngleRange,
                     double canvasUnitsPerPoint, TextSiteLayout* layout)
{
    if (text.isEmpty() || !(canvasUnitsPerPoint > 0))
        return {};
    TextSiteLayout own;
    const ArcFrame arc = arcFrame(text, box, downward, radius, storedAngleRange, canvasUnitsPerPoint, layout, own);
    QRectF bounds;
    const QList<RichText>& lines = arc.lines->arcLines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ArcLine& line = arc.plan->lines.at(i);
        bounds |= CurvedText::paintedBounds(lines.at(i), QPointF(0, 0), line.radius, arc.direction, line.span,
                                            line.turn);
    }
    if (bounds.isEmpty())
        return {};
    return arcToBox(box, canvasUnitsPerPoint, *arc.plan).mapRect(bounds);
}

QPainterPath arcTextShape(const RichText& text, const QRectF& box, bool downward, double radius,
                          double storedAngleRange, double canvasUnitsPerPoint, TextSiteLayout* layout)
{
    if (text.isEmpty() || !(canvasUnitsPerPoint > 0))
        return {};
    TextSiteLayout own;
    const ArcFrame arc = arcFrame(text, box, downward, radius, storedAngleRange, canvasUnitsPerPoint, layout, own);
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    const QList<RichText>& lines = arc.lines->arcLines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ArcLine& line = arc.plan->lines.at(i);
        shape.addPath(CurvedText::paintedShape(lines.at(i), QPointF(0, 0), line.radius, arc.direction, line.span,
                                               line.turn));
    }
    return arcToBox(box, canvasUnitsPerPoint, *arc.plan).map(shape);
}

QList<QList<CurvedText::DrawnLetter>> arcTextLetters(const RichText& text, const QRectF& box, bool downward,
                                                     double radius, double storedAngleRange,
                                                     double canvasUnitsPerPoint)
{
    QList<QList<CurvedText::DrawnLetter>> letters;
    if (text.isEmpty() || !(canvasUnitsPerPoint > 0))
        return letters;
    TextSiteLayout own;
    const ArcFrame arc = arcFrame(text, box, downward, radius, storedAngleRange, canvasUnitsPerPoint, &own, own);
    const QTransform toBox = arcToBox(box, canvasUnitsPerPoint, *arc.plan);
    const QList<RichText>& lines = arc.lines->arcLines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ArcLine& line = arc.plan->lines.at(i);
        QList<CurvedText::DrawnLetter> drawn = CurvedText::drawnLetters(lines.at(i), QPointF(0, 0), line.radius,
                                                                        arc.direction, line.span, line.turn);
        for (CurvedText::DrawnLetter& letter : drawn) {
            letter.cell = toBox.map(letter.cell);
            letter.centre = toBox.map(letter.centre);
        }
        letters.append(drawn);
    }
    return letters;
}

QRectF paintedTextBounds(const QMRFFile::GreetingCard::Panel::Site& site, const QRectF& box,
                         const TextPaintScale& scale, TextSiteLayout* layout)
{
    const std::optional<ArcType> arc = Site::Placement::arcTypeFromRawValue(site.placement.type);
    if (!site.keyedData)
        return box;
    if (arc != ArcType::arcUp && arc != ArcType::arcDown) {
        const double unit = scale.canvasUnitsPerPoint;
        if (site.keyedData->isEmpty() || !(unit > 0))
            return box;
        // The lines shown stand centred on the box: a first line taller than
        // it runs past its top and bottom alike, and lines run past its sides
        // where a line is wider than it (a box too narrow to wrap in, a
        // letter wider than the box).
        const double width = box.width() / unit;
        TextSiteLayout own;
        RecentLayouts* recent = layout ? nullptr : recentLayouts();
        TextSiteLayout& lines = layout ? *layout : recent ? recent->layoutFor(*site.keyedData, width, false) : own;
        lines.prepare(*site.keyedData, width, false);
        const ShownLines shown = shownLines(lines, box.height() / unit);
        const QPointF origin(box.left(), box.top() + shown.top * unit);
        QRectF drawn = box | QRectF(origin, QSizeF(box.width(), shown.height * unit));
        for (int shownLine = 0; shownLine < shown.count; ++shownLine) {
            const auto& line = lines.lines().at(size_t(shownLine));
            for (int i = 0; i < line->lineCount(); ++i) {
                const QTextLine laid = line->lineAt(i);
                const QRectF natural = laid.naturalTextRect();
                if (natural.left() >= 0 && natural.right() <= width)
                    continue;
                // What a letter's slant or overhang takes past its advance.
                const double overhang = laid.height() / 4;
                drawn |= QRectF(origin + natural.topLeft() * unit, natural.size() * unit)
                             .adjusted(-overhang * unit, 0, overhang * unit, 0);
            }
        }
        return drawn;
    }
    return box
        | arcTextBounds(*site.keyedData, box, arc == ArcType::arcDown,
                        CurvedText::siteRadius(site.placement.length, scale.canvasUnitsPerLayoutUnit),
                        site.placement.angleRange, scale.canvasUnitsPerPoint, layout);
}
