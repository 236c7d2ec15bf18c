#include "CalendarTestSupport.h"
#include "calendar/CalendarGridGenerator.h"
#include "calendar/CalendarLayer.h"
#include "calendar/MonthlyCalendarGridView.h"
#include "calendar/YearlyCalendarGridView.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

using namespace calendartest;

const QString libraryCalendars =
    QStringLiteral("/home/user/.local/share/Tallowby Quillory v23/Backup/Layouts/Other Projects/Calendars/");

// Each kind of text in its own colour, so a test can tell them apart: the
// heading red, the weekday names and separators green, the days blue.
MonthlyCalendarConfig codedMonth(QSizeF size)
{
    return {{QStringLiteral("DejaVu Sans"), 24, Qt::red, false},
            {QStringLiteral("DejaVu Sans"), 12, QColor(0, 200, 0), true},
            {QStringLiteral("DejaVu Sans-Bold"), 20, Qt::blue, true},
            size};
}

YearlyCalendarConfig codedYear(QSizeF size, int columns)
{
    return {{QStringLiteral("DejaVu Sans"), 24, Qt::red, false},
            {QStringLiteral("DejaVu Sans"), 10, QColor(0, 200, 0), true},
            {QStringLiteral("DejaVu Sans-Bold"), 9, Qt::blue, true},
            size,
            QColor(0, 200, 0),
            columns,
            QSizeF(40, -20)};
}

QImage paintMonth(const CalendarMonthGridData& grid, bool opaque, QColor background = Qt::white)
{
    QImage image = filledImage(QSize(612, 792), background);
    QPainter painter(&image);
    MonthlyCalendarGridView{grid, codedMonth({612, 792}), opaque, 9}.paint(painter, image.rect(), 1.0);
    return image;
}

// The lowest red channel among the day ink in the first day row, left and
// right of the seventh column.
std::pair<int, int> firstRowDarkness(const QImage& image)
{
    const QRect days = boundsOf(image, isBlueInk);
    const int columnSeven = int(0.81 * image.width());
    int left = 255, right = 255;
    for (int y = days.top(); y < days.top() + 30; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (isBlueInk(p))
                (x < columnSeven ? left : right) = std::min(x < columnSeven ? left : right, qRed(p));
        }
    }
    return {left, right};
}

TEST(MonthlyCalendarGridView, OpaqueCoversTheOfferedSpaceTransparentLeavesIt)
{
    const CalendarMonthGridData grid = CalendarGridGenerator(unitedStates).generateMonthGrid(QDate(2020, 8, 1), false);
    const QImage opaque = paintMonth(grid, true, Qt::yellow);
    const QImage clear = paintMonth(grid, false, Qt::yellow);
    EXPECT_EQ(opaque.pixel(3, 788), qRgb(255, 255, 255));
    EXPECT_EQ(clear.pixel(3, 788), QColor(Qt::yellow).rgb());
    // The same texts in both.
    EXPECT_FALSE(boundsOf(clear, isRedInk).isEmpty());
}

TEST(MonthlyCalendarGridView, HeadingRowsAndNeighbourDays)
{
    const CalendarGridGenerator generator(unitedStates);
    const QImage february = paintMonth(generator.generateMonthGrid(QDate(2015, 2, 1), false), true);
    const QImage august = paintMonth(generator.generateMonthGrid(QDate(2020, 8, 1), false), true);

    // The heading at the leading edge (month) and the trailing edge (year),
    // inside the side padding of 0.07 × 612, above the weekday names.
    const QRect heading = boundsOf(august, isRedInk);
    EXPECT_NEAR(heading.left(), 42.84, 3);
    EXPECT_NEAR(heading.right(), 612 - 42.84, 3);
    EXPECT_LT(heading.bottom(), boundsOf(august, isGreenInk).top());

    // Four rows and two blank ones against six rows: the last ink lies two
    // rows (79.2 high, 6.12 apart) higher.
    const QRect februaryDays = boundsOf(february, isBlueInk);
    const QRect augustDays = boundsOf(august, isBlueInk);
    EXPECT_EQ(februaryDays.top(), augustDays.top());
    EXPECT_NEAR(augustDays.bottom() - februaryDays.bottom(), 2 * (79.2 + 6.12), 2);

    // August 2020 starts with six July days, drawn at 60 %.
    const auto [julyDays, firstOfAugust] = firstRowDarkness(august);
    EXPECT_NEAR(julyDays, 102, 12);
    EXPECT_LT(firstOfAugust, 40);
}

TEST(MonthlyCalendarGridView, TheFirstDayOfTheWeekFollowsTheLocale)
{
    // February 2015 begins on a Sunday: a full row of its own days with
    // Sunday first, six January days before it with Monday first.
    const QImage us = paintMonth(CalendarGridGenerator(unitedStates).generateMonthGrid(QDate(2015, 2, 1), false), true);
    const QImage de = paintMonth(CalendarGridGenerator(germany).generateMonthGrid(QDate(2015, 2, 1), false), true);
    EXPECT_LT(firstRowDarkness(us).first, 40);
    EXPECT_NEAR(firstRowDarkness(de).first, 102, 12);
    EXPECT_LT(firstRowDarkness(de).second, 40);
}

TEST(MonthlyCalendarGridView, ErrorGridDrawsOnlyItsHeading)
{
    const QImage image = paintMonth(CalendarMonthGridData::errorGrid(), true);
    EXPECT_FALSE(boundsOf(image, isRedInk).isEmpty());
    EXPECT_TRUE(boundsOf(image, isGreenInk).isEmpty());
    EXPECT_TRUE(boundsOf(image, isBlueInk).isEmpty());
}

// Runs of image columns (or rows) crossed by long dark lines: the box borders.
int borderRuns(const QImage& image, Qt::Orientation orientation, int minimumLength)
{
    const auto isBorder = [](QRgb p) { return std::max({qRed(p), qGreen(p), qBlue(p)}) < 170; };
    const int lines = orientation == Qt::Vertical ? image.width() : image.height();
    const int length = orientation == Qt::Vertical ? image.height() : image.width();
    int runs = 0;
    bool inRun = false;
    for (int i = 0; i < lines; ++i) {
        int count = 0;
        for (int j = 0; j < length; ++j)
            count += isBorder(orientation == Qt::Vertical ? image.pixel(i, j) : image.pixel(j, i));
        const bool border = count >= minimumLength;
        runs += border && !inRun;
        inRun = border;
    }
    return runs;
}

struct YearLayoutCase {
    const char* name;
    QSizeF size;
    int columns;
    int boxRows;
};

// Tests are listed by the case's name.
void PrintTo(const YearLayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class YearlyGridLayout : public ::testing::TestWithParam<YearLayoutCase> {};

TEST_P(YearlyGridLayout, BoxesInColumnsAndRowsWithTheYearBeside)
{
    const YearLayoutCase& c = GetParam();
    constexpr double unit = 2;
    const QList<CalendarMonthGridData> year = CalendarGridGenerator(unitedStates).generateYearGrid(QDate(2021, 1, 1));
    QImage opaque = filledImage((c.size * unit).toSize(), Qt::yellow);
    {
        QPainter painter(&opaque);
        YearlyCalendarGridView{year, codedYear(c.size, c.columns), true}.paint(painter, opaque.rect(), unit);
    }
    EXPECT_EQ(borderRuns(opaque, Qt::Vertical, 200), 2 * c.columns);
    EXPECT_EQ(borderRuns(opaque, Qt::Horizontal, 200), 2 * c.boxRows);
    EXPECT_EQ(opaque.pixel(1, 1), qRgb(255, 255, 255));

    // Opaque: the year twice, upright along both sides.
    const int w = opaque.width();
    const QRect leading = boundsOf(opaque, isRedInk, QRect(0, 0, w / 8, opaque.height()));
    const QRect trailing = boundsOf(opaque, isRedInk, QRect(w - w / 8, 0, w / 8, opaque.height()));
    ASSERT_FALSE(leading.isEmpty());
    ASSERT_FALSE(trailing.isEmpty());
    EXPECT_GT(leading.height(), 2 * leading.width());
    EXPECT_GT(trailing.height(), 2 * trailing.width());
    EXPECT_NEAR(leading.center().y(), opaque.height() / 2.0, 6);

    // Transparent: no borders, no fill, the year once, level, centred over
    // the months, on its own line above them (the shift points up).
    QImage clear = filledImage(opaque.size(), Qt::yellow);
    {
        QPainter painter(&clear);
        YearlyCalendarGridView{year, codedYear(c.size, c.columns), false}.paint(painter, clear.rect(), unit);
    }
    EXPECT_EQ(borderRuns(clear, Qt::Vertical, 200), 0);
    EXPECT_EQ(clear.pixel(1, 1), QColor(Qt::yellow).rgb());
    const QRect label = boundsOf(clear, isRedInk);
    EXPECT_GT(label.width(), label.height());
    const QRect months = boundsOf(clear, isGreenInk);
    EXPECT_NEAR(label.center().x(), months.center().x(), 2 * unit);
    EXPECT_LT(label.bottom(), months.top());
}

INSTANTIATE_TEST_SUITE_P(Pages, YearlyGridLayout,
                         ::testing::Values(YearLayoutCase{"Portrait3Columns", {612, 792}, 3, 4},
                                           YearLayoutCase{"Landscape4Columns", {792, 612}, 4, 3},
                                           YearLayoutCase{"Landscape5Columns", {792, 612}, 5, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

QImage renderPage(const QMRFFile& document, const CalendarPageSetup& setup, double resolution,
                  const std::function<void(QPainter&)>& paintPanel = {})
{
    const auto& card = document.zedocument.greetingCard;
    const auto& panel = card.panels.first();
    const QSizeF canvas(panel.layoutWidth / card.layoutInch * resolution,
                        panel.layoutHeight / card.layoutInch * resolution);
    QImage image = filledImage(canvas.toSize(), Qt::transparent);
    QPainter painter(&image);
    paintCalendarPage(painter, canvas, document, 0, setup, paintPanel);
    return image;
}

CalendarPageSetup setupFor(const QString& fileName, std::optional<QDate> start, QLocale locale = unitedStates)
{
    return {CalendarProject::forOpenedPath(libraryCalendars + fileName), start, locale};
}

TEST(CalendarPage, LoadingPageUntilTheStartMonthIsChosen)
{
    const QMRFFile document = letterDocument(72);
    bool panelDrawn = false;
    const QImage loading =
        renderPage(document, setupFor("Monthly Grid.qmrf", std::nullopt), 72, [&](QPainter&) { panelDrawn = true; });
    EXPECT_FALSE(panelDrawn);
    EXPECT_EQ(loading.pixel(2, 2), qRgb(255, 255, 255));
    const QRect text = boundsOf(loading, isDark);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_NEAR(text.center().x(), 306, 4);
    EXPECT_NEAR(text.center().y(), 396, 4);

    // A calendar design of no known kind shows its own page once started.
    const QImage plain = renderPage(document, setupFor("Seasons.qmrf", QDate(2015, 2, 1)), 72,
                                    [&](QPainter& p) { panelDrawn = true, p.fillRect(0, 0, 612, 792, Qt::yellow); });
    EXPECT_TRUE(panelDrawn);
    EXPECT_TRUE(boundsOf(plain, [](QRgb p) { return p != QColor(Qt::yellow).rgb(); }).isEmpty());
}

TEST(CalendarPage, PlainGridLiesUnderThePanelATemplateGridOverIt)
{
    const QMRFFile document = letterDocument(72);
    int panelDrawn = 0;
    // What the user put on a blank: a yellow square in the middle of its grid.
    const QRect added(256, 346, 100, 100);
    const auto yellowSquare = [&](QPainter& p) {
        ++panelDrawn;
        p.fillRect(added, Qt::yellow);
    };
    const QImage plain = renderPage(document, setupFor("Monthly Grid.qmrf", QDate(2015, 2, 1)), 72, yellowSquare);
    EXPECT_EQ(panelDrawn, 1);
    EXPECT_EQ(plain.pixel(2, 2), qRgb(255, 255, 255));
    const QRect grid = boundsOf(plain, isDark);
    EXPECT_TRUE(grid.contains(added));
    EXPECT_TRUE(boundsOf(plain, [](QRgb p) { return p != QColor(Qt::yellow).rgb(); }, added).isEmpty());

    const auto yellowPanel = [&](QPainter& p) {
        ++panelDrawn;
        p.fillRect(0, 0, 612, 792, Qt::yellow);
    };
    const QImage over = renderPage(document, setupFor("998P14_982055e.qmrf", QDate(2015, 2, 1)), 72, yellowPanel);
    EXPECT_EQ(panelDrawn, 2);
    EXPECT_EQ(over.pixel(2, 2), QColor(Qt::yellow).rgb());
    // The template's orange day numbers over the artwork.
    EXPECT_FALSE(boundsOf(over, [](QRgb p) { return qRed(p) > 200 && qBlue(p) < 100 && qGreen(p) < 200; }).isEmpty());
}

TEST(CalendarPage, MonthsDifferFromEachOther)
{
    const QMRFFile document = letterDocument(72);
    const QImage february = renderPage(document, setupFor("Monthly Grid.qmrf", QDate(2015, 2, 1)), 72);
    const QImage march = renderPage(document, setupFor("Monthly Grid.qmrf", QDate(2015, 3, 1)), 72);
    const QImage marchAgain = renderPage(document, setupFor("Monthly Grid.qmrf", QDate(2015, 3, 31)), 72);
    EXPECT_NE(february, march);
    EXPECT_EQ(march, marchAgain);
}

} // namespace
