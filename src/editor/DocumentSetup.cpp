#include "editor/DocumentSetup.h"

#include "canvas/PageGeometry.h"
#include "canvas/SiteGeometry.h"
#include "canvas/TextBoxGrowth.h"
#include "document/DesignLimits.h"
#include "platform/TypedNumber.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace DocumentSetup {

namespace {

// Every straight text's box of `panel` grown to the lines its text wraps
// into in the box's width (canvas/TextBoxGrowth, as a typed text's box
// grows), kept within the page.
void growTextBoxes(QMRFFile::GreetingCard::Panel& panel, double layoutInch, bool legacyLayout)
{
    using Site = QMRFFile::GreetingCard::Panel::Site;
    using ArcType = Site::Placement::ArcType;
    const std::optional<PageGeometry> page = PageGeometry::of(panel, layoutInch, 72.0);
    if (!page)
        return;
    for (Site& site : panel.sites) {
        const std::optional<ArcType> arc = Site::Placement::arcTypeFromRawValue(site.placement.type);
        // An arc text is drawn to fit whatever box it has.
        if (site.siteType() != Site::SiteType::text || !site.keyedData || site.keyedData->isEmpty()
            || arc == ArcType::arcUp || arc == ArcType::arcDown)
            continue;
        const SiteGeometry geometry = SiteGeometry::initial(site, *page, legacyLayout);
        const TextBoxGrowth::Grown grown = TextBoxGrowth::grown(geometry, *site.keyedData, TextBoxGrowth::Wider::no);
        // A box that holds its lines is left as the page's scale made it.
        if (!(grown.size.height() > geometry.effectiveHeight() + 1e-9 * page->canvasSize.height()))
            continue;
        Site::Placement placement = site.placement;
        placement.length = grown.size.width() / page->scaleX;
        placement.breadth = grown.size.height() / page->scaleY;
        placement.pivot.x += grown.shift.x() / page->scaleX;
        placement.pivot.y += grown.shift.y() / page->scaleY;
        if (std::isfinite(placement.length) && std::isfinite(placement.breadth) && std::isfinite(placement.pivot.x)
            && std::isfinite(placement.pivot.y) && placement.length > 0 && placement.breadth > 0)
            site.placement = placement;
    }
}

// `text` with the size of each of its runs times `factor`, kept to the
// sizes a design's type may have and to hundredths of a point. The type
// follows the page down to the least size any text may have, not the least
// a size step makes: held at that, a page made tiny and then large again
// would bring its type back many times its size.
RichText scaledType(const RichText& text, double factor)
{
    return text.withAttributes(0, int(text.length()), [factor](RichText::Attributes& attributes) {
        if (!(attributes.size > 0))
            return;
        const double scaled = std::round(attributes.size * factor * 100.0) / 100.0;
        if (std::isfinite(scaled))
            attributes.size = std::clamp(scaled, DesignLimits::minimumFontSize, DesignLimits::maximumFontSize);
    });
}

} // namespace

bool usesCentimetres(const QString& measurements)
{
    return measurements == centimetres;
}

QString unitLabel(const QString& measurements)
{
    return usesCentimetres(measurements) ? QStringLiteral("cm") : QStringLiteral("in");
}

QString formatSize(double value)
{
    if (!std::isfinite(value))
        return {};
    QString text = QLocale::c().toString(value, 'f', 3);
    if (text.startsWith(QLatin1Char('-')) && text.count(QLatin1Char('0')) == text.size() - 2)
        text.remove(0, 1); // -0.000 is 0
    // Three decimals at most, one at least.
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 2)
        text.chop(1);
    return text;
}

std::optional<double> parseNumber(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString trimmed = text.trimmed();
    if (!form.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> parseSize(const QString& text)
{
    const std::optional<double> value = parseNumber(text);
    if (!value || !(*value > 0))
        return std::nullopt;
    return value;
}

std::optional<QString> sizeRefusal(double value, bool width, const QString& measurements, double layoutInch)
{
    const QString side = width ? QStringLiteral("width") : QStringLiteral("height");
    if (!(std::isfinite(value) && value > 0))
        return QStringLiteral("The %1 must be more than 0.").arg(side);
    if (!(std::isfinite(layoutInch) && layoutInch > 0))
        return std::nullopt;
    const double unit = usesCentimetres(measurements) ? centimetresPerInch : 1.0;
    const QString label = unitLabel(measurements);
    const DesignLimits::SideRange range = DesignLimits::pageSideRange(layoutInch);
    // The limits as the field shows them; a size the field shows as the
    // limit is taken (resized keeps it to the limit itself).
    const double shortest = range.minimumInches * unit;
    const double longest = range.maximumInches * unit;
    const double slack = 1e-9;
    if (value < shortest * (1 - slack))
        return QStringLiteral("The %1 must be at least %2 %3: no page is smaller.")
            .arg(side, TypedNumber::write(shortest, 3, 1), label);
    if (value > longest * (1 + slack))
        return QStringLiteral("The %1 must be at most %2 %3: no page is larger.")
            .arg(side, TypedNumber::write(longest, 3, 1), label);
    return std::nullopt;
}

std::optional<DocumentSetupData> dataFor(const LayoutFields& fields, const QString& measurements)
{
    if (!fields.originalWidth || !fields.originalHeight || !fields.originalInch || !fields.currentWidth
        || !fields.currentHeight || !fields.currentInch)
        return std::nullopt;
    if (!(*fields.originalInch > 0) || !(*fields.currentInch > 0))
        return std::nullopt;
    const double unit = usesCentimetres(measurements) ? centimetresPerInch : 1.0;
    DocumentSetupData data;
    data.initialWidth = *fields.originalWidth / *fields.originalInch * unit;
    data.initialHeight = *fields.originalHeight / *fields.originalInch * unit;
    data.width = *fields.currentWidth / *fields.currentInch * unit;
    data.height = *fields.currentHeight / *fields.currentInch * unit;
    data.resizeObjects = true;
    data.layoutInch = *fields.currentInch;
    return data;
}

QMRFFile resized(const QMRFFile& document, const DocumentSetupData& result, const QString& measurements,
                 double layoutInch, double currentWidth, double currentHeight)
{
    double w = result.width;
    double h = result.height;
    if (usesCentimetres(measurements)) {
        w /= centimetresPerInch;
        h /= centimetresPerInch;
    }
    // An entry the sheet took lies within the page rule but for rounding
    // (2540 cm is 1000 inches and a hair): the page gets the nearest side
    // the reader opens.
    const DesignLimits::SideRange range = DesignLimits::pageSideRange(layoutInch);
    const auto side = [&](double inches) {
        const double kept = std::clamp(inches, range.minimumInches, std::max(range.minimumInches, range.maximumInches));
        return std::min(kept * layoutInch, DesignLimits::maximumSiteExtent);
    };
    const double newWidth = side(w);
    const double newHeight = side(h);
    double sx = 1.0;
    double sy = 1.0;
    if (result.resizeObjects) {
        if (currentWidth > 0)
            sx = newWidth / currentWidth;
        if (currentHeight > 0)
            sy = newHeight / currentHeight;
    }
    // The type grows or shrinks with its box: by the factor of the box's
    // area, which is the box's own factor when the page keeps its
    // proportions; a page turned on its side keeps the type's size.
    const double typeScale = std::sqrt(sx * sy);
    QMRFFile changed = document;
    const bool legacy = SiteGeometry::isLegacyLayout(changed.zedocument.greetingCard);
    for (auto& panel : changed.zedocument.greetingCard.panels) {
        panel.layoutWidth = newWidth;
        panel.layoutHeight = newHeight;
        if (!result.resizeObjects)
            continue;
        for (auto& site : panel.sites) {
            auto& placement = site.placement;
            placement.length *= sx;
            placement.pivot.x *= sx;
            placement.breadth *= sy;
            placement.pivot.y *= sy;
            if (site.siteType() == QMRFFile::GreetingCard::Panel::Site::SiteType::text && site.keyedData
                && std::isfinite(typeScale) && typeScale > 0 && std::abs(typeScale - 1.0) > 1e-9)
                site.keyedData = scaledType(*site.keyedData, typeScale);
        }
        growTextBoxes(panel, changed.zedocument.greetingCard.layoutInch, legacy);
    }
    return changed;
}

} // namespace DocumentSetup
