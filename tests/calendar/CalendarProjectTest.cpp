/*
 * Checks how a document's path, or the calendar setup stored inside it, decides what a calendar
 * page shows and in which style. A path goes through CalendarProject::forOpenedPath, and the
 * resulting kind, flags and path feed the choice of page content, the template styling and the
 * setup written to the file. The stored-calendar test also goes the other way: the setup is
 * serialized, parsed and turned back into a project that must style a page as the opened one did.
 * Tests share the constant path prefixes below and build their own documents.
 */
#include "calendar/CalendarLayer.h"
#include "calendar/CalendarProject.h"
#include "calendar/CalendarTemplateStyle.h"
#include "CalendarTestSupport.h"
#include "document/QMRFFile.h"

#include <gtest/gtest.h>

namespace {

// The prefixes end in a slash because file names are appended to them directly. This one must stay
// above the two built from it, since objects in one file are initialised in the order they are
// written.
const QString library = QStringLiteral("/home/user/.local/share/Tallowby Quillory v23/");
const QString layouts = library + QStringLiteral("Backup/Layouts/Other Projects/Calendars/");
const QString blanks = library + QStringLiteral("Backup/Blanks/Calendars/");

struct KindCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and hold
    // nothing but letters, digits and underscores, or GoogleTest rejects it.
    const char* name;
    // No value stands for a document that was not opened from a path.
    std::optional<QString> path;
    CalendarKind kind;
    // Independent of the project flag below: the table has a template outside the calendar folders
    // (true, false) and a blank that is no template (false, true).
    bool gridTemplate;
    bool calendarProject;
};

// Tests are listed by the case's name.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class CalendarKindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(CalendarKindTable, KindTemplateAndProject)
{
    const KindCase& c = GetParam();
    const CalendarProject project = CalendarProject::forOpenedPath(c.path);
    EXPECT_EQ(project.kind, c.kind);
    EXPECT_EQ(project.isCalendarGridTemplate, c.gridTemplate);
    EXPECT_EQ(project.isCalendarProject, c.calendarProject);
}

// The kind and the flags are matched by different rules, so a row can pass one and miss another.
// "998P14_982055E" differs from the code "998P14_982055e" in its last letter alone: the kind is
// still monthlyTemplate, but the template flag is false, while the correctly cased folder keeps
// the project flag true.
INSTANTIATE_TEST_SUITE_P(
    Paths, CalendarKindTable,
    ::testing::Values(
        KindCase{"NoPath", std::nullopt, CalendarKind::none, false, false},
        // "Monthly" wins over the design code it also holds.
        KindCase{"MonthlyWithTemplateCode", layouts + "Monthly/P14_B1148E Monthly.qmrf", CalendarKind::monthly, true, true},
        KindCase{"YearlyBlank", blanks + "Yearly Grid.qmrf", CalendarKind::yearly, false, true},
        // The kind ignores letter case; the template and project tests do not.
        KindCase{"LowerCaseFolderAndName", library + "backup/layouts/other projects/calendars/yearly.qmrf",
                 CalendarKind::yearly, false, false},
        KindCase{"LowerCaseCode", layouts + "p14_972024.qmrf", CalendarKind::monthlyTemplate, false, true},
        KindCase{"MonthlyTemplate", layouts + "998P14_982055e.qmrf", CalendarKind::monthlyTemplate, true, true},
        KindCase{"MonthlyTemplateUpperCase", blanks + "998P14_982055E.qmrf", CalendarKind::monthlyTemplate, false, true},
        KindCase{"ThirdMonthlyTemplate", layouts + "Flowers P14_972026.qmrf", CalendarKind::monthlyTemplate, true, true},
        KindCase{"YearlyTemplate", layouts + "P14_B3419H.qmrf", CalendarKind::yearlyTemplate, true, true},
        KindCase{"OtherYearlyTemplate", layouts + "P14_B1148E.qmrf", CalendarKind::yearlyTemplate, true, true},
        // A calendar design whose path names no kind: the loading page, then its own content.
        KindCase{"CalendarWithoutKind", layouts + "Seasons.qmrf", CalendarKind::none, false, true},
        // A template outside the calendar folders draws no grid but still loses its texts.
        KindCase{"TemplateElsewhere", QStringLiteral("/home/user/Documents/P14_B1148E.qmrf"), CalendarKind::none, true,
                 false},
        KindCase{"OtherFolder", library + "Backup/Layouts/Calendars/Monthly.qmrf", CalendarKind::none, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalendarPageContent, ChoiceByKindAndStartDate)
{
    struct Case {
        CalendarKind kind;
        bool project;
        bool started;
        CalendarPageContent content;
    };
    // Read as a decision in order: what is no calendar project gets the plain panel, a project
    // without a start date gets the loading page even when its kind is known, and after that the
    // kind picks the grid. The template kinds keep the panel under their grid.
    const Case cases[] = {
        {CalendarKind::none, false, false, CalendarPageContent::panel},
        {CalendarKind::none, true, false, CalendarPageContent::loadingPage},
        {CalendarKind::monthly, true, false, CalendarPageContent::loadingPage},
        {CalendarKind::none, true, true, CalendarPageContent::panel},
        {CalendarKind::monthly, true, true, CalendarPageContent::monthGrid},
        {CalendarKind::yearly, true, true, CalendarPageContent::yearGrid},
        {CalendarKind::monthlyTemplate, true, true, CalendarPageContent::panelWithMonthGrid},
        {CalendarKind::yearlyTemplate, true, true, CalendarPageContent::panelWithYearGrid},
    };
    for (const Case& c : cases) {
        // The path and the template flag stay at their defaults, so the choice has to follow from
        // the kind, the project flag and the start date.
        CalendarProject project;
        project.kind = c.kind;
        project.isCalendarProject = c.project;
        EXPECT_EQ(calendarPageContent(project, c.started), c.content) << int(c.kind) << c.project << c.started;
    }
}

using calendartest::letterDocument;

// The grid is sized to the page in points, whatever resolution the document was made for.
TEST(CalendarTemplateStyle, SizingFollowsThePageInPoints)
{
    struct Case {
        double dpi;
        // Layout units to an inch, the scale in which the panel's width and height are given.
        double layoutInch;
        // The document has a single panel, so index 1 lies past the end and must give an empty
        // size instead of reading beyond the list.
        int panel;
        // Expected grid size in points: 8.5 × 11 inches are 612 × 792, and 18 points off at both
        // ends of each side leave 576 × 756.
        QSizeF size;
    };
    // The page less a quarter inch at every edge, which many printers leave blank.
    for (const Case& c : {Case{72, 1000, 0, {576, 756}}, Case{300, 1000, 0, {576, 756}}, Case{96, 4096, 0, {576, 756}},
                          Case{72, 1000, 1, {0, 0}}, Case{72, 0, 0, {0, 0}}}) {
        QMRFFile document = letterDocument(c.dpi);
        auto& card = document.zedocument.greetingCard;
        // Rescales the panel so that the page stays 8.5 × 11 inches in the new unit: at 4096 units
        // an inch the width becomes 8500 × 4096 / 1000 = 34816, which is 8.5 × 4096. Both sides
        // must be scaled before layoutInch is overwritten, because the ratio needs its old value.
        // A layoutInch of 0 makes the sides 0 too, and the expected size is empty.
        card.panels[0].layoutWidth *= c.layoutInch / card.layoutInch;
        card.panels[0].layoutHeight *= c.layoutInch / card.layoutInch;
        card.layoutInch = c.layoutInch;
        // Without a path no template applies, so sizing is the one change expected; the title
        // format checked below must still be the default.
        const CalendarStyle style = applyTemplateCalendarStyle({}, &document, c.panel, std::nullopt);
        EXPECT_EQ(style.configMonth.size, c.size) << c.dpi << " " << c.layoutInch << " " << c.panel;
        EXPECT_EQ(style.configYear.size, c.size);
        EXPECT_EQ(style.configMonth.monthAndYear, MonthlyCalendarConfig::defaults().monthAndYear);
    }
}

TEST(CalendarTemplateStyle, EachTemplateStylesItsOwnConfiguration)
{
    const QMRFFile document = letterDocument(72);
    const QSizeF inside(612 - 36, 792 - 36);

    // A template's grid takes the page less a quarter inch at every edge and
    // less its offset (over its size factor) on the side it moves away from.
    const CalendarStyle harvest = applyTemplateCalendarStyle({}, &document, 0, layouts + "998P14_982055e.qmrf");
    // The offset of 170 over the factor 1.7 takes 100 points from the width: 612 - 36 - 100 = 476.
    EXPECT_EQ(harvest.configMonth.size, QSizeF(612 - 36 - 170 / 1.7, 792 - 36));
    // The expected styles are written out here and not read from calendarTemplates(), so changing
    // one of these values in that table fails the test.
    EXPECT_EQ(harvest.configMonth.monthAndYear.fontSize, 42);
    EXPECT_TRUE(harvest.configMonth.dayNumbers.isCentered);
    // The grid moves by half of the width it gave up, 50 of 100 points. It is centred in what
    // remains and its far edge still meets the quarter-inch margin.
    EXPECT_DOUBLE_EQ(harvest.calendarXOffset, 170 / 1.7 / 2);
    EXPECT_EQ(harvest.calendarYOffset, 0);
    // The year configuration keeps the default style at the page's size,
    // less its quarter inch at every edge.
    EXPECT_EQ(harvest.configYear.size, inside);
    EXPECT_EQ(harvest.configYear.columns, 3);
    EXPECT_EQ(harvest.configYear.monthAndYear.fontSize, 24);

    const CalendarStyle harbour = applyTemplateCalendarStyle({}, &document, 0, layouts + "P14_972024.qmrf");
    EXPECT_EQ(harbour.configMonth.weekDayNames.fontName, "Garamond");
    EXPECT_EQ(harbour.configMonth.weekDayNames.color, QColor::fromRgbF(0, 0.3f, 0.81f));
    // Both directions shrink here: about 47.6 points off the width and 4.8 off the height leave
    // roughly 528.4 × 751.2. The offsets below are again half of what was taken.
    EXPECT_EQ(harbour.configMonth.size, QSizeF(612 - 36 - 100 / 2.1, 792 - 36 - 10 / 2.1));
    EXPECT_EQ(QPointF(harbour.calendarXOffset, harbour.calendarYOffset), QPointF(50 / 2.1, 5 / 2.1));

    // The lower-case name still finds its row: styling ignores letter case, as the kind does and
    // the template flag does not.
    const CalendarStyle carnival = applyTemplateCalendarStyle({}, &document, 0, layouts + "p14_b1148e.qmrf");
    EXPECT_EQ(carnival.configYear.columns, 4);
    EXPECT_EQ(carnival.configYear.size, QSizeF(612 - 36, 792 - 36 - 160 / 1.8));
    // A signed shift held in a QSizeF, so negative parts are valid. It is separate from the
    // calendar offsets, which are checked on their own below.
    EXPECT_EQ(carnival.configYear.yearShift, QSizeF(320, -300));
    EXPECT_EQ(carnival.configYear.dayNumbers.fontName, "Futura");
    EXPECT_EQ(QPointF(carnival.calendarXOffset, carnival.calendarYOffset), QPointF(0, 80 / 1.8));
    // A yearly template leaves the month configuration at the full size inside the margins; its
    // offset shrinks the year grid alone.
    EXPECT_EQ(carnival.configMonth.size, inside);

    const CalendarStyle orchard = applyTemplateCalendarStyle({}, &document, 0, layouts + "P14_B3419H.qmrf");
    EXPECT_EQ(orchard.configYear.columns, 3);
    EXPECT_EQ(orchard.configYear.yearShift, QSizeF(-220, -180));
    EXPECT_EQ(orchard.configYear.weekDayNames.color, QColor::fromRgbF(222 / 255.0f, 81 / 255.0f, 0));
    EXPECT_EQ(orchard.configYear.dayNumbers.fontSize, 9);

    // A path holding two codes takes both rows; the later one's offsets win.
    const CalendarStyle both = applyTemplateCalendarStyle({}, &document, 0, layouts + "P14_972026 P14_B1148E.qmrf");
    // The month title comes from the P14_972026 row and the four columns from P14_B1148E, so the
    // second match adds to the first and does not replace it.
    EXPECT_EQ(both.configMonth.monthAndYear.fontSize, 32);
    EXPECT_EQ(both.configYear.columns, 4);
    EXPECT_EQ(QPointF(both.calendarXOffset, both.calendarYOffset), QPointF(0, 80 / 1.8));
}

TEST(CalendarTemplateStyle, EveryTemplateCodeIsRecognisedAsItsKind)
{
    // Runs over the real table, so a row added there is covered without a change here. Its code
    // must be recognised from a file name made of nothing else.
    for (const CalendarTemplate& row : calendarTemplates()) {
        const CalendarProject project = CalendarProject::forOpenedPath(layouts + row.designCode + ".qmrf");
        EXPECT_EQ(project.kind, row.kind) << row.designCode.toStdString();
        EXPECT_TRUE(project.isCalendarGridTemplate);
    }
}

// A calendar keeps its kind, its template and its first month in its file,
// and is the same calendar read back wherever the file lies.
TEST(StoredCalendar, KindTemplateAndMonthComeBackFromTheFile)
{
    const struct {
        QString openedFrom;
        std::optional<QDate> start;
        // Kind name, design code and first month as "YYYY-MM". The code is stored without the rest
        // of the file name: "Harvest 998P14_982055e.qmrf" keeps "998P14_982055e". Without a start
        // date the month stays empty.
        QMRFFile::CalendarSetup stored;
    } cases[] = {
        {"/l/Backup/Blanks/Calendars/Monthly Calendar.qmrf", QDate(2027, 5, 1), {"monthly", {}, "2027-05"}},
        {"/l/Backup/Blanks/Calendars/Yearly Calendar.qmrf", QDate(2027, 7, 1), {"yearly", {}, "2027-07"}},
        {layouts + "Harvest 998P14_982055e.qmrf", QDate(2031, 12, 1), {"monthlyTemplate", "998P14_982055e", "2031-12"}},
        {layouts + "Carnival P14_B1148E.qmrf", QDate(2027, 7, 1), {"yearlyTemplate", "P14_B1148E", "2027-07"}},
        {layouts + "Carnival P14_B1148E.qmrf", std::nullopt, {"yearlyTemplate", "P14_B1148E", {}}},
    };
    for (const auto& c : cases) {
        const CalendarProject opened = CalendarProject::forOpenedPath(c.openedFrom);
        const std::optional<QMRFFile::CalendarSetup> setup = calendarSetupToStore(opened, c.start);
        // Stops the test here, because the setup is dereferenced on the next line.
        ASSERT_TRUE(setup) << c.openedFrom.toStdString();
        EXPECT_EQ(*setup, c.stored) << c.openedFrom.toStdString();

        QMRFFile document;
        document.zedocument.calendarSetup = setup;
        // Goes through the file's bytes, so a field that is lost in writing or in reading shows up
        // in the checks below.
        const auto reread = QMRFFile::parse(*document.serialize());
        ASSERT_TRUE(reread);
        const std::optional<StoredCalendar> stored = storedCalendar(*reread);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->project.kind, opened.kind);
        // The reread document has no calendar folder to go by, so the stored setup alone must make
        // it a calendar project.
        EXPECT_TRUE(stored->project.isCalendarProject);
        EXPECT_EQ(stored->project.isCalendarGridTemplate, opened.isCalendarGridTemplate);
        // The file keeps no day, so the date comes back as the first of its month.
        EXPECT_EQ(stored->startDate, c.start ? std::optional<QDate>(QDate(c.start->year(), c.start->month(), 1))
                                             : std::nullopt);
        // The template's own styles, wherever the file lies.
        QMRFFile page = calendartest::letterDocument(72, true);
        const CalendarStyle fromFolder = applyTemplateCalendarStyle({}, &page, 0, opened.path);
        // The stored project's path must still lead the style lookup to the design code, although
        // it need not be the path the file was opened from.
        const CalendarStyle fromFile = applyTemplateCalendarStyle({}, &page, 0, stored->project.path);
        EXPECT_EQ(fromFile.configMonth, fromFolder.configMonth);
        EXPECT_EQ(fromFile.configYear.monthAndYear, fromFolder.configYear.monthAndYear);
        EXPECT_EQ(QPointF(fromFile.calendarXOffset, fromFile.calendarYOffset),
                  QPointF(fromFolder.calendarXOffset, fromFolder.calendarYOffset));
    }

    // No calendar, a kind not known or none stored: decided by the folder.
    EXPECT_FALSE(calendarSetupToStore(CalendarProject::forOpenedPath("/home/u/Documents/card.qmrf"), QDate(2027, 5, 1)));
    QMRFFile unknown;
    EXPECT_FALSE(storedCalendar(unknown));
    unknown.zedocument.calendarSetup = QMRFFile::CalendarSetup{"weekly", {}, "2027-05"};
    EXPECT_FALSE(storedCalendar(unknown));
    // A known kind with an unreadable month is still a calendar; it merely has no start date.
    unknown.zedocument.calendarSetup = QMRFFile::CalendarSetup{"monthly", {}, "May"};
    ASSERT_TRUE(storedCalendar(unknown));
    EXPECT_FALSE(storedCalendar(unknown)->startDate);

    // A first month is "YYYY-MM" of a year from 1 on; a setup of a kind not
    // known, or of none, cannot be drawn.
    const struct {
        QMRFFile::CalendarSetup setup;
        // True when a setup is present but its kind is unknown or empty. A bad month does not
        // count: "2027-5" lacks a digit and " 2027-05" has a leading space, yet both leave a
        // yearly calendar without a start date. Year 0 is refused as well, and QDate has no such
        // year.
        bool unusable;
        std::optional<QDate> start;
    } read[] = {
        {{"yearly", {}, "0001-01"}, false, QDate(1, 1, 1)},
        {{"yearly", {}, "9999-12"}, false, QDate(9999, 12, 1)},
        {{"yearly", {}, "-2027-05"}, false, std::nullopt},
        {{"yearly", {}, "0000-05"}, false, std::nullopt},
        {{"yearly", {}, "+2027-05"}, false, std::nullopt},
        {{"yearly", {}, " 2027-05"}, false, std::nullopt},
        {{"yearly", {}, "2027-5"}, false, std::nullopt},
        {{"weekly", {}, "2027-05"}, true, std::nullopt},
        {{"", {}, "2027-05"}, true, std::nullopt},
        {{}, true, std::nullopt},
        {{QString(200000, QLatin1Char('m')), {}, {}}, true, std::nullopt},
    };
    for (const auto& c : read) {
        // Cuts the kind to 20 characters, since one row holds 200000 of them and would flood the
        // failure message.
        SCOPED_TRACE(c.setup.kind.left(20).toStdString() + " " + c.setup.start.toStdString());
        QMRFFile document;
        document.zedocument.calendarSetup = c.setup;
        EXPECT_EQ(hasUnusableCalendarSetup(document), c.unusable);
        const std::optional<StoredCalendar> stored = storedCalendar(document);
        // For a document that holds a setup the two functions must be exact opposites: either it
        // can be drawn or it is reported unusable.
        EXPECT_EQ(stored.has_value(), !c.unusable);
        if (stored) {
            EXPECT_EQ(stored->startDate, c.start);
        }
    }
    // With no setup at all, storedCalendar gives nothing either, but the document must not be
    // reported as unusable. This tells an ordinary document from one whose calendar cannot be
    // drawn.
    EXPECT_FALSE(hasUnusableCalendarSetup(QMRFFile()));
}

TEST(CalendarConfig, EqualityIsExact)
{
    MonthlyCalendarConfig a = MonthlyCalendarConfig::defaults();
    EXPECT_EQ(a, MonthlyCalendarConfig::defaults());
    a.size = QSizeF(612, 792.0000001);
    // The formats are copied from a, so the height, 792.0000001 against 792, is the one difference
    // that can decide the result.
    EXPECT_FALSE(a == (MonthlyCalendarConfig{a.monthAndYear, a.weekDayNames, a.dayNumbers, {612, 792}}));
    // NaN is unequal to itself, so a configuration holding one must differ even from itself. A
    // shortcut that compared addresses first would fail here.
    a.dayNumbers.fontSize = std::nan("");
    EXPECT_FALSE(a == a);
}

} // namespace
