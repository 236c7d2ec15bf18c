#include "text/TextSitePainter.h"

#include "platform/DiagnosticLog.h"
#include "text/CurvedText.h"
#include "text/DesignFonts.h"
#include "text/TextLayoutFormats.h"
#include "text/TextLineWrapping.h"

#include <QCache>
#include <QCoreApplication>
#include <QPainter>
#include <QTextLayout>
#include <QThread>
#include <QTransform>

#include <atomic>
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

// Where the lines of an arc text go, in points from the box's top left.
struct ArcFrame {
    double radius = 0.0;
    double span = 0.0;
    CurvedText::ArcDirection direction = CurvedText::ArcDirection::up;
    QPointF centre;
    double turn = 0.0;
    const TextSiteLayout* lines = nullptr;
};

ArcFrame arcFrame(const RichText& text, const QRectF& box, bool downward, double radius, double storedAngleRange,
                  double canvasUnitsPerPoint, TextSiteLayout* layout, TextSiteLayout& own)
{
    const double width = box.width() / canvasUnitsPerPoint;
    const double height = box.height() / canvasUnitsPerPoint;
    ArcFrame frame;
    frame.radius = radius / canvasUnitsPerPoint;
    frame.span = CurvedText::angleRange(storedAngleRange, width, frame.radius);
    frame.direction = downward ? CurvedText::ArcDirection::down : CurvedText::ArcDirection::up;
    // The arc's centre sits 1.5 box heights below the box's centre for an
    // upward arc, above it for a downward one.
    frame.centre = QPointF(width / 2, height / 2 + (downward ? -1.5 : 1.5) * height);
    frame.turn = downward ? CurvedText::downwardFormTurn : 0.0;
    RecentLayouts* recent = layout ? nullptr : recentLayouts();
    TextSiteLayout& lines = layout ? *layout : recent ? recent->layoutFor(text, width, true) : own;
    lines.prepare(text, width, true);
    frame.lines = &lines;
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
    // Every line goes on the same arc: lines of a wrapped arc text overlap.
    for (const RichText& line : arc.lines->arcLines())
        CurvedText::paint(painter, line, arc.centre, arc.radius, arc.direction, arc.span, arc.turn);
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
    for (const RichText& line : arc.lines->arcLines())
        bounds |= CurvedText::paintedBounds(line, arc.centre, arc.radius, arc.direction, arc.span, arc.turn);
    if (bounds.isEmpty())
        return {};
    return QTransform::fromTranslate(box.left(), box.top())
        .scale(canvasUnitsPerPoint, canvasUnitsPerPoint)
        .mapRect(bounds);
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
