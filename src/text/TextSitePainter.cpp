#include "text/TextSitePainter.h"

#include "platform/DiagnosticLog.h"
#include "text/CurvedText.h"
#include "text/DesignFonts.h"
#include "text/TextLayoutFormats.h"
#include "text/TextLineWrapping.h"

#include <QPainter>
#include <QTextLayout>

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

} // namespace

QStringList paintTextSite(QPainter& painter, const Site& site, const QRectF& box, const TextPaintScale& scale)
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
                     site.placement.angleRange, scale.canvasUnitsPerPoint);
    } else {
        paintStraightText(painter, *site.keyedData, box, scale.canvasUnitsPerPoint);
    }
    return {};
}

void paintStraightText(QPainter& painter, const RichText& text, const QRectF& box, double canvasUnitsPerPoint)
{
    if (text.isEmpty() || !(canvasUnitsPerPoint > 0))
        return;
    // Laid out in points, then scaled: the same lines at every resolution.
    const double width = box.width() / canvasUnitsPerPoint;
    const double height = box.height() / canvasUnitsPerPoint;
    const RichText wrapped = wrapAttributedText(text, width);
    const QString plain = wrapped.plainText();

    std::vector<std::unique_ptr<QTextLayout>> lines;
    double total = 0.0;
    for (const TextLines::Range& range : TextLines::lineRanges(plain)) {
        // An empty line takes the height of its line break's font.
        auto layout = TextLayoutFormats::paragraphLayout(wrapped, range.start, range.length, QTextOption::NoWrap);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(width);
        line.setPosition(QPointF(0, total));
        layout->endLayout();
        total += line.height();
        lines.push_back(std::move(layout));
    }

    painter.save();
    painter.translate(box.topLeft());
    painter.scale(canvasUnitsPerPoint, canvasUnitsPerPoint);
    painter.setPen(QColor(0, 0, 0));
    const QPointF origin(0, (height - total) / 2);
    for (const auto& layout : lines)
        layout->draw(&painter, origin);
    painter.restore();
}

void paintArcText(QPainter& painter, const RichText& text, const QRectF& box, bool downward, double radius,
                  double storedAngleRange, double canvasUnitsPerPoint)
{
    if (text.isEmpty() || !(canvasUnitsPerPoint > 0))
        return;
    const double width = box.width() / canvasUnitsPerPoint;
    const double height = box.height() / canvasUnitsPerPoint;
    const double radiusInPoints = radius / canvasUnitsPerPoint;
    const double span = CurvedText::angleRange(storedAngleRange, width, radiusInPoints);
    const CurvedText::ArcDirection direction = downward ? CurvedText::ArcDirection::down : CurvedText::ArcDirection::up;
    // The arc's centre sits 1.5 box heights below the box's centre for an
    // upward arc, above it for a downward one.
    const QPointF centre(width / 2, height / 2 + (downward ? -1.5 : 1.5) * height);
    const double turn = downward ? CurvedText::downwardFormTurn : 0.0;

    painter.save();
    painter.translate(box.topLeft());
    painter.scale(canvasUnitsPerPoint, canvasUnitsPerPoint);
    // Every line goes on the same arc: lines of a wrapped arc text overlap.
    for (const RichText& line : enumerateAttributedSubstrings(wrapAttributedText(text, width)))
        CurvedText::paint(painter, line, centre, radiusInPoints, direction, span, turn);
    painter.restore();
}
