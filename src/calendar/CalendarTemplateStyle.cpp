/*
 * Turns a document panel and an optional path into the sizes, fonts, colours and offset a calendar
 * grid is drawn with. applyTemplateCalendarStyle first sizes both configurations from the page in
 * points, then looks in the path for the design codes of a fixed table. A matching row replaces
 * the monthly or the yearly configuration, with templateGridArea giving the grid's size and,
 * through its centre, its offset. All rows write the same pair of offsets, so the last match
 * decides where the grid goes.
 */
#include "calendar/CalendarTemplateStyle.h"

#include "calendar/CalendarFonts.h"
#include "document/QMRFFile.h"

#include <algorithm>
#include <cmath>

namespace {

// The named colours of the light appearance.
const QColor orange = QColor::fromRgbF(1.0f, 0.584f, 0.0f);
const QColor purple = QColor::fromRgbF(0.686f, 0.322f, 0.871f);
const QColor brown = QColor::fromRgbF(0.635f, 0.518f, 0.369f);
const QColor mint = QColor::fromRgbF(0.0f, 0.78f, 0.745f);

CalendarFormatting centred(const QString& font, double size, const QColor& color)
{
    return {font, size, color, true};
}

// Works on a copy, so the shared table keeps the design names and the lookup is made anew each
// time a row is applied.
CalendarFormatting withInstalledName(CalendarFormatting formatting)
{
    formatting.fontName = CalendarFonts::installedName(formatting.fontName);
    return formatting;
}

} // namespace

// The table is built on the first call, and the reference stays good for the rest of the program.
// It copies the colours above, which are themselves initialised at start-up, so the first call
// must not come from another file's static initialisers.
const QList<CalendarTemplate>& calendarTemplates()
{
    // The design fonts come with the calendar designs.
    static const QString harvestScript = QStringLiteral("Quillory Harvest Script");
    static const QString harbourSerif = QStringLiteral("Quillory Harbour Serif");
    static const QString meadowHand = QStringLiteral("Quillory Meadow Hand");
    static const QString carnival = QStringLiteral("Quillory Carnival");
    static const QString orchard = QStringLiteral("Quillory Orchard");
    static const QString orchardCaps = QStringLiteral("Quillory Orchard Caps");
    static const QColor harbourBlue = QColor::fromRgbF(0.0f, 0.3f, 0.81f, 1.0f);
    static const QColor carnivalPurple = QColor::fromRgbF(0.49f, 0.0f, 0.68f, 1.0f);
    // The float divisor matters: 222 / 255 in integers would be 0.
    static const QColor orchardRust = QColor::fromRgbF(222 / 255.0f, 81 / 255.0f, 0.0f, 1.0f);

    // Values go to the fields of CalendarTemplate by position, so a field added or moved there has
    // to follow in each row. Monthly rows leave the separator colour and the year shift empty, as
    // only the yearly branch reads them. The negative shift heights of the yearly rows put the
    // year's line above the months.
    static const QList<CalendarTemplate> table{
        {QStringLiteral("998P14_982055e"), CalendarKind::monthlyTemplate, centred(harvestScript, 42, orange),
         centred(harvestScript, 11, orange), centred(harvestScript, 11, orange), QSizeF(1.7, 1.7), {}, 3, {},
         QPointF(170, 0)},
        {QStringLiteral("P14_972024"), CalendarKind::monthlyTemplate, centred(harbourSerif, 28, harbourBlue),
         centred(QStringLiteral("Garamond"), 13, harbourBlue), centred(QStringLiteral("Garamond"), 13, harbourBlue),
         QSizeF(2.1, 2.1), {}, 3, {}, QPointF(100, 10)},
        {QStringLiteral("P14_972026"), CalendarKind::monthlyTemplate, centred(meadowHand, 32, Qt::black),
         centred(QStringLiteral("Symphony"), 12, Qt::black), centred(QStringLiteral("Symphony"), 12, Qt::black),
         QSizeF(1.8, 1.8), {}, 3, {}, QPointF(140, 0)},
        {QStringLiteral("P14_B1148E"), CalendarKind::yearlyTemplate, centred(carnival, 47, purple),
         centred(QStringLiteral("Wacky Action BTN"), 16, carnivalPurple), centred(QStringLiteral("Futura"), 11, purple),
         QSizeF(2.0, 1.8), carnivalPurple, 4, QSizeF(320, -300), QPointF(0, 160)},
        {QStringLiteral("P14_B3419H"), CalendarKind::yearlyTemplate, centred(orchard, 39, brown),
         centred(orchardCaps, 16, orchardRust), centred(QStringLiteral("Humanst531 BT"), 9, brown), QSizeF(1.8, 1.8),
         mint, 3, QSizeF(-220, -180), QPointF(140, 0)},
    };
    return table;
}

std::optional<QSizeF> calendarPageSize(const QMRFFile& document, int panelIndex)
{
    const QMRFFile::GreetingCard& card = document.zedocument.greetingCard;
    if (panelIndex < 0 || panelIndex >= card.panels.size())
        return std::nullopt;
    // A layoutInch of 0 would give no size worth drawing at.
    if (!(card.layoutInch > 0) || !std::isfinite(card.layoutInch))
        return std::nullopt;
    const auto& panel = card.panels[panelIndex];
    constexpr double pointsPerInch = 72.0;
    // With a layoutInch of 200, a layoutWidth of 1700 gives 1700 / 200 × 72 = 612 points.
    const QSizeF size(panel.layoutWidth / card.layoutInch * pointsPerInch,
                      panel.layoutHeight / card.layoutInch * pointsPerInch);
    // Stops layout values that are not finite. Zero and negative sizes still pass, so callers have
    // to cope with them.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return std::nullopt;
    return size;
}

double calendarPageMargin(QSizeF pageSize)
{
    // A 612 × 792 page would give 30.6 and is held to 18; a shorter side of 200 gives 10. The
    // outer max turns a negative side into a margin of 0.
    return std::max(0.0, std::min(18.0, 0.05 * std::min(pageSize.width(), pageSize.height())));
}

QRectF templateGridArea(QSizeF pageSize, const CalendarTemplate& row)
{
    if (pageSize.isEmpty())
        return {};
    // A factor of 0 or less, such as the -1 of a default QSizeF, counts as 1, which keeps the
    // divisions below defined.
    const double fx = row.sizeFactor.width() > 0 ? row.sizeFactor.width() : 1.0;
    const double fy = row.sizeFactor.height() > 0 ? row.sizeFactor.height() : 1.0;
    // An x offset of 170 at factor 1.7 becomes 100. On a page 612 points wide with a margin of 18
    // the grid then runs from 118 to 594, its centre 50 right of the page's.
    const QPointF offset(row.offset.x() / fx, row.offset.y() / fy);
    // A quarter inch, or less on a page too small to spare it.
    const double margin = calendarPageMargin(pageSize);
    // The side the grid moves away from gives up the offset: the artwork's room.
    const QRectF area = QRectF(QPointF(0, 0), pageSize)
                            .adjusted(margin + std::max(0.0, offset.x()), margin + std::max(0.0, offset.y()),
                                      -margin + std::min(0.0, offset.x()), -margin + std::min(0.0, offset.y()));
    // On a page 100 points square that same offset puts the left edge at 105, past the right edge
    // at 95, and the result is empty.
    return area.isValid() ? area : QRectF();
}

CalendarStyle applyTemplateCalendarStyle(CalendarStyle style, const QMRFFile* document, int panelIndex,
                                         const std::optional<QString>& path)
{
    // Stands in for the page when the document gives no size. It stays the full page below, since
    // templateGridArea takes off the margin itself.
    QSizeF pageSize = style.configMonth.size;
    if (document) {
        if (const std::optional<QSizeF> size = calendarPageSize(*document, panelIndex)) {
            pageSize = *size;
            // A blank's grid fills the page but for the strip printers leave blank.
            const double margin = calendarPageMargin(pageSize);
            const QSizeF inside(std::max(0.0, pageSize.width() - 2 * margin),
                                std::max(0.0, pageSize.height() - 2 * margin));
            style.configMonth.size = inside;
            style.configYear.size = inside;
        }
    }
    // The new sizes are kept here, but the font names and offsets stay as they came in.
    if (!path)
        return style;
    const QString lower = path->toLower();
    for (const CalendarTemplate& row : calendarTemplates()) {
        if (!lower.contains(row.designCode.toLower()))
            continue;
        const QRectF area = templateGridArea(pageSize, row);
        const QSizeF size = area.size();
        if (row.kind == CalendarKind::monthlyTemplate) {
            style.configMonth = MonthlyCalendarConfig{withInstalledName(row.monthAndYear),
                                                      withInstalledName(row.weekDayNames),
                                                      withInstalledName(row.dayNumbers), size};
        } else {
            style.configYear = YearlyCalendarConfig{withInstalledName(row.monthAndYear),
                                                    withInstalledName(row.weekDayNames),
                                                    withInstalledName(row.dayNumbers),
                                                    size,
                                                    row.separatorColor,
                                                    row.columns,
                                                    row.yearShift};
        }
        // The grid is drawn centred on the page and moved by this offset, so the distance between
        // the two centres lands it exactly on the area. An empty area has no useful centre, and
        // the row's own offset is taken undivided.
        const QPointF offset = area.isEmpty() ? row.offset : area.center() - QRectF(QPointF(0, 0), pageSize).center();
        style.calendarXOffset = offset.x();
        style.calendarYOffset = offset.y();
    }
    return style;
}
