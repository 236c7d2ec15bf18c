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
    TextSiteLayout& layoutFor(const RichText& text, double width, bool arc)
    {
        // Texts that share their characters share an entry; the layout is
        // made again when their attributes differ.
        const QString key = text.plainText() + QChar(0) + QString::number(width, 'g', 17)
                            + (arc ? QLatin1Char('a') : QLatin1Char('s'));
        if (TextSiteLayout* layout = m_layouts.object(key)) {
            if (layout->prepare(text, width, arc)) {
                // Its cost follows what it holds now.
                auto* moved = m_layouts.take(key);
                m_layouts.insert(key, moved, cost(text));
                return *m_layouts.object(key);
            }
            return *layout;
        }
        auto* layout = new TextSiteLayout;
        layout->prepare(text, width, arc);
        if (!m_layouts.insert(key, layout, cost(text))) {
            // Larger than the whole budget: kept until the next one.
            m_oversized.reset(new TextSiteLayout);
            m_oversized->prepare(text, width, arc);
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

} // namespace

TextSiteLayout::TextSiteLayout() = default;
TextSiteLayout::~TextSiteLayout() = default;

bool TextSiteLayout::prepare(const RichText& text, double width, bool arc)
{
    const quint64 fonts = DesignFonts::fontsGeneration();
    if (m_serial != 0 && width == m_width && arc == m_arc && fonts == m_fonts && text == m_text)
        return false;
    m_fonts = fonts;
    m_text = text;
    m_width = width;
    m_arc = arc;
    m_serial = nextLayoutSerial();
    m_lines.clear();
    m_height = 0.0;
    m_arcLines.clear();
    m_arcPlan.reset();
    const RichText wrapped = wrapAttributedText(text, width);
    if (arc) {
        m_arcLines = enumerateAttributedSubstrings(wrapped);
        return true;
    }
    const QString plain = wrapped.plainText();
    for (const TextLines::Range& range : TextLines::lineRanges(plain)) {
        // An empty line takes the height of its line break's font.
        auto line = TextLayoutFormats::paragraphLayout(wrapped, range.start, range.length, QTextOption::NoWrap);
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
    }
    return true;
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
    TextSiteLayout own;
    RecentLayouts* recent = layout ? nullptr : recentLayouts();
    TextSiteLayout& lines = layout ? *layout : recent ? recent->layoutFor(text, width, false) : own;
    lines.prepare(text, width, false);

    painter.save();
    painter.translate(box.topLeft());
    painter.scale(canvasUnitsPerPoint, canvasUnitsPerPoint);
    painter.setPen(QColor(0, 0, 0));
    const QPointF origin(0, (height - lines.height()) / 2);
    for (const auto& line : lines.lines())
        line->draw(&painter, origin);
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

// The arcs of `lines` around the origin: the first line's outer edge (the
// tops of its letters for an upward arc, their feet for a downward one) at
// `outer`, each further line under the one before.
QList<ArcLine> arcLinesAround(const QList<QSizeF>& sizes, double outer, double span, bool downward)
{
    double widest = 0.0;
    for (const QSizeF& size : sizes)
        widest = std::max(widest, size.width());
    QList<ArcLine> arcs;
    arcs.reserve(sizes.size());
    double edge = outer;
    double spread = 0.0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const double height = sizes.at(i).height();
        if (i > 0)
            edge += downward ? height : -sizes.at(i - 1).height();
        const double middle = edge - height / 2;
        // The first line spreads its letters over the site's span as a
        // single line always has; the others take the same spacing, and no
        // line is squeezed below its natural width, so letters never overlap.
        if (i == 0)
            spread = widest > 0 && middle > 0 ? span * middle / widest : 1.0;
        const double factor = std::max(spread, 1.0);
        const double lineSpan = middle > 0 ? factor * sizes.at(i).width() / middle : 0.0;
        ArcLine arc;
        arc.radius = edge / 1.5;
        arc.span = std::min(lineSpan, 1.9 * std::numbers::pi);
        // A downward line runs from 0 to -span; this turn centres it under the centre.
        arc.turn = downward ? arc.span : 0.0;
        arcs.append(arc);
    }
    return arcs;
}

QRectF arcBoundsAround(const QList<RichText>& lines, const QList<ArcLine>& arcs, ArcDirection direction)
{
    QRectF bounds;
    for (qsizetype i = 0; i < lines.size(); ++i)
        bounds |= CurvedText::paintedBounds(lines.at(i), QPointF(0, 0), arcs.at(i).radius, direction, arcs.at(i).span,
                                            arcs.at(i).turn);
    return bounds;
}

ArcPlan makeArcPlan(const QList<RichText>& lines, QSizeF box, double radius, double storedAngleRange, bool downward)
{
    ArcPlan plan;
    plan.box = box;
    plan.radius = radius;
    plan.storedAngleRange = storedAngleRange;
    plan.downward = downward;
    const ArcDirection direction = downward ? ArcDirection::down : ArcDirection::up;
    QList<QSizeF> sizes;
    double total = 0.0;
    double lastHeight = 0.0;
    for (const RichText& line : lines) {
        QSizeF size = CurvedText::naturalSize(line);
        // An empty line keeps the height of the line before it.
        if (!(size.height() > 0))
            size.setHeight(lastHeight > 0 ? lastHeight : QFontMetricsF(DesignFonts::bodyFont(), DesignFonts::pointSpaceDevice()).height());
        lastHeight = size.height();
        total += size.height();
        sizes.append(size);
    }
    const double span = CurvedText::angleRange(storedAngleRange, box.width(), radius);
    // The lines of an upward arc stack towards its centre: the innermost keeps room.
    const double smallest = downward ? 0.0 : total + lastHeight;
    double outer = std::max(1.5 * radius, smallest);
    QList<ArcLine> arcs = arcLinesAround(sizes, outer, span, downward);
    QRectF bounds = arcBoundsAround(lines, arcs, direction);
    // No wider than the box: a tighter arc until it fits.
    for (int i = 0; i < 6 && bounds.width() > box.width() && outer > smallest && box.width() > 0; ++i) {
        outer = std::max(smallest, outer * box.width() / bounds.width() * 0.98);
        arcs = arcLinesAround(sizes, outer, span, downward);
        bounds = arcBoundsAround(lines, arcs, direction);
    }
    plan.lines = arcs;
    // Centred on the box: across by the arc's symmetry, down by what it draws.
    plan.centre = QPointF(box.width() / 2, box.height() / 2 - (bounds.isEmpty() ? 0.0 : bounds.center().y()));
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
    const QList<RichText>& lines = arc.lines->arcLines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ArcLine& line = arc.plan->lines.at(i);
        CurvedText::paint(painter, lines.at(i), arc.plan->centre, line.radius, arc.direction, line.span, line.turn);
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
        bounds |= CurvedText::paintedBounds(lines.at(i), arc.plan->centre, line.radius, arc.direction, line.span,
                                            line.turn);
    }
    if (bounds.isEmpty())
        return {};
    return QTransform::fromTranslate(box.left(), box.top())
        .scale(canvasUnitsPerPoint, canvasUnitsPerPoint)
        .mapRect(bounds);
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
        shape.addPath(CurvedText::paintedShape(lines.at(i), arc.plan->centre, line.radius, arc.direction, line.span,
                                               line.turn));
    }
    return QTransform::fromTranslate(box.left(), box.top())
        .scale(canvasUnitsPerPoint, canvasUnitsPerPoint)
        .map(shape);
}

QRectF paintedTextBounds(const QMRFFile::GreetingCard::Panel::Site& site, const QRectF& box,
                         const TextPaintScale& scale, TextSiteLayout* layout)
{
    const std::optional<ArcType> arc = Site::Placement::arcTypeFromRawValue(site.placement.type);
    if (!site.keyedData || (arc != ArcType::arcUp && arc != ArcType::arcDown))
        return box;
    return box
        | arcTextBounds(*site.keyedData, box, arc == ArcType::arcDown,
                        CurvedText::siteRadius(site.placement.length, scale.canvasUnitsPerLayoutUnit),
                        site.placement.angleRange, scale.canvasUnitsPerPoint, layout);
}
