// A calendar of the catalogue copied out of the library, or renamed inside it,
// stays the calendar it is: qmrf-tool draws and prints its grid for the month
// given, and a copy emptied and saved by the program keeps its calendar in the
// file. A month given to a design that is no calendar is refused.
#include "QmrfToolRun.h"

#include "document/QMRFFile.h"
#include "library/LibraryLocation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString sampleContent = QStringLiteral(QUILLORY_BINARY_DIR "/sample-content/");

// Where the tool run with `home` keeps its library.
QString libraryOf(const QTemporaryDir& home)
{
    return home.filePath(QStringLiteral("data/%1/%2").arg(LibraryLocation::productFolderName,
                                                           LibraryLocation::backupFolderName));
}

QString copyInto(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to)) << qPrintable(from + " -> " + to);
    QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner);
    return to;
}

struct CatalogueCalendar {
    const char* name;
    const char* file; // under the sample content, as under the library folder
};

void PrintTo(const CatalogueCalendar& c, std::ostream* os)
{
    *os << c.name;
}

class CatalogueCalendarCopy : public ::testing::TestWithParam<CatalogueCalendar> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(sampleContent + GetParam().file)) << "build the sample-content target";
        // The library holds every calendar of the catalogue, as after a sync.
        for (const char* file : {"Blanks/Calendars/Monthly Calendar.qmrf", "Blanks/Calendars/Yearly Calendar.qmrf",
                                 "Layouts/Other Projects/Calendars/Harvest 998P14_982055e.qmrf",
                                 "Layouts/Other Projects/Calendars/Carnival P14_B1148E.qmrf"})
            copyInto(sampleContent + file, libraryOf(home) + QLatin1Char('/') + file);
        original = libraryOf(home) + QLatin1Char('/') + GetParam().file;
    }

    // Page 0 of `document` drawn for `month` at 36 dpi; null when the tool fails.
    QImage render(const QString& document, const QString& month)
    {
        const QString out = dir.filePath(QStringLiteral("page.png"));
        QFile::remove(out);
        const ToolRun run = runQmrfTool(home, {"render", document, out, "--dpi", "36", "--calendar-start", month,
                                               "--locale", "en_US"});
        EXPECT_EQ(run.exitCode, 0) << qPrintable(document + ": " + run.err);
        return QImage(out);
    }

    // Page 0 of `document` printed for `month` into a PDF, read back small.
    QImage print(const QString& document, const QString& month)
    {
        const QString out = dir.filePath(QStringLiteral("print.pdf"));
        QFile::remove(out);
        const ToolRun run = runQmrfTool(home, {"print", document, "--pdf", out, "--calendar-start", month,
                                               "--locale", "en_US"});
        EXPECT_EQ(run.exitCode, 0) << qPrintable(document + ": " + run.err);
        QPdfDocument pdf;
        if (pdf.load(out) != QPdfDocument::Error::None || pdf.pageCount() < 1)
            return {};
        return pdf.render(0, QSize(330, 255));
    }

    QTemporaryDir home;
    QTemporaryDir dir;
    QString original;
};

// January 2027 starts on a Friday and needs six rows; April on a Thursday,
// five: every grid of one differs from the other's.
const QString january = QStringLiteral("2027-01");
const QString april = QStringLiteral("2027-04");

TEST_P(CatalogueCalendarCopy, IsDrawnAndPrintedWithItsGridUnderAnyNameAnywhere)
{
    const QImage expected = render(original, january);
    ASSERT_FALSE(expected.isNull());
    ASSERT_NE(expected, render(original, april)) << "the catalogue calendar itself shows no grid";

    const QString outside = copyInto(original, dir.filePath(QStringLiteral("Our family 2027.qmrf")));
    const QString renamed = copyInto(original, QFileInfo(original).absolutePath() + QStringLiteral("/Ours.qmrf"));
    for (const QString& copy : {outside, renamed}) {
        SCOPED_TRACE(qPrintable(copy));
        EXPECT_EQ(render(copy, january), expected) << "the copy is not drawn as the calendar it is";
        const QImage printedJanuary = print(copy, january);
        ASSERT_FALSE(printedJanuary.isNull());
        EXPECT_NE(printedJanuary, print(copy, april)) << "the printed copy shows no grid of the month given";
    }
}

TEST_P(CatalogueCalendarCopy, EmptiedAndSavedKeepsItsCalendarWithoutTheLibrary)
{
    const QString copy = copyInto(original, dir.filePath(QStringLiteral("Mine.qmrf")));
    const ToolRun edit = runQmrfTool(home, {"edit", copy}, {.input = "select-all\ndelete\nsave\n"});
    ASSERT_EQ(edit.exitCode, 0) << qPrintable(edit.err);
    QFile saved(copy);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QMRFResult<QMRFFile> emptied = QMRFFile::parse(saved.readAll());
    ASSERT_TRUE(emptied);
    ASSERT_EQ(emptied->zedocument.greetingCard.panels.size(), 1);
    ASSERT_TRUE(emptied->zedocument.greetingCard.panels[0].sites.isEmpty());

    // The library is gone (cleared, or the file taken to another computer):
    // what the file holds itself makes it the calendar.
    ASSERT_TRUE(QDir(libraryOf(home)).removeRecursively());
    const QImage emptiedJanuary = render(copy, january);
    ASSERT_FALSE(emptiedJanuary.isNull());
    EXPECT_NE(emptiedJanuary, render(copy, april)) << "the emptied copy lost its grid";
}

// A copy opened in a home whose library lacks its original (not yet
// synchronised there): the grid cannot be drawn, and the tool says why and
// how the original comes, rather than calling the copy no calendar.
TEST_P(CatalogueCalendarCopy, ACopyWhoseOriginalTheLibraryLacksSaysSoAndHowToGetIt)
{
    const QString copy = copyInto(original, dir.filePath(QStringLiteral("From a friend.qmrf")));
    ASSERT_TRUE(QDir(libraryOf(home)).removeRecursively());
    const QString out = dir.filePath(QStringLiteral("page.png"));
    const ToolRun run = runQmrfTool(home, {"render", copy, out, "--dpi", "36", "--calendar-start", january});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("original is not in the library"))) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QStringLiteral("next sync"))) << qPrintable(run.err);
    EXPECT_FALSE(QFileInfo::exists(out));
}

// A calendar of the user's own, of the same kind of project and the same
// pages as the catalogue's but sharing nothing with it (its own search words,
// page picture and objects), is no copy of it: outside the library it has no
// grid, and a month given for it is refused.
TEST_P(CatalogueCalendarCopy, ACalendarOfTheSamePagesThatSharesNothingIsNoCopy)
{
    QFile file(original);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QMRFResult<QMRFFile> read = QMRFFile::parse(file.readAll());
    ASSERT_TRUE(read);
    QMRFFile own = *read;
    own.zedocument.exProps.dict.string = QStringLiteral("our own calendar of the year");
    own.zedocument.resource.thumbnails.clear();
    own.zedocument.resource.layoutThumbnail.reset();
    own.zedocument.calendarSetup.reset();
    for (auto& panel : own.zedocument.greetingCard.panels) {
        for (qsizetype i = 0; i < panel.sites.size(); ++i)
            panel.sites[i].siteUUID = QMRFFile::GreetingCard::Panel::Site::newUUIDText();
    }
    // The library holds this calendar alone: no other that matches alike
    // leaves the question open.
    QDirIterator others(libraryOf(home), {QStringLiteral("*.qmrf")}, QDir::Files, QDirIterator::Subdirectories);
    while (others.hasNext()) {
        const QString other = others.next();
        if (QFileInfo(other) != QFileInfo(original)) {
            ASSERT_TRUE(QFile::remove(other)) << qPrintable(other);
        }
    }
    const QString path = dir.filePath(QStringLiteral("Our family 2027.qmrf"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(out.write(*own.serialize()) > 0);
    out.close();

    const ToolRun run = runQmrfTool(home, {"render", path, dir.filePath(QStringLiteral("page.png")), "--dpi", "36",
                                           "--calendar-start", january});
    EXPECT_EQ(run.exitCode, 2) << "taken for a copy of " << GetParam().file;
    EXPECT_TRUE(run.err.contains(QLatin1String("is no calendar"))) << qPrintable(run.err);
}

INSTANTIATE_TEST_SUITE_P(
    SampleCalendars, CatalogueCalendarCopy,
    ::testing::Values(CatalogueCalendar{"MonthlyBlank", "Blanks/Calendars/Monthly Calendar.qmrf"},
                      CatalogueCalendar{"YearlyBlank", "Blanks/Calendars/Yearly Calendar.qmrf"},
                      CatalogueCalendar{"Harvest", "Layouts/Other Projects/Calendars/Harvest 998P14_982055e.qmrf"},
                      CatalogueCalendar{"Carnival", "Layouts/Other Projects/Calendars/Carnival P14_B1148E.qmrf"}),
    [](const auto& info) { return std::string(info.param.name); });

// A month given to a design that draws no grid would be ignored: every
// command that takes one refuses it with the reason, before writing anything.
// The twelve fixed months of a planner are a calendar project, but no grid.
TEST(CalendarStartForADesignThatIsNoCalendar, IsRefusedByEveryCommand)
{
    QTemporaryDir home;
    QTemporaryDir dir;
    const QString planner = sampleContent + QStringLiteral("Layouts/Other Projects/Planners/Seasons 2027.qmrf");
    ASSERT_TRUE(QFileInfo::exists(planner)) << "build the sample-content target";
    const QString out = dir.filePath(QStringLiteral("out"));
    const QList<QStringList> commands{
        {"render", planner, out + ".png"},
        {"print", planner, "--pdf", out + ".pdf"},
        {"export-pdf", planner, out + ".pdf"},
        {"export-jpeg", planner, out},
    };
    for (const QStringList& command : commands) {
        const ToolRun run = runQmrfTool(home, command + QStringList{"--calendar-start", january});
        EXPECT_EQ(run.exitCode, 2) << qPrintable(command.first() + ": " + run.err);
        EXPECT_TRUE(run.err.contains(QLatin1String("is no calendar"))) << qPrintable(run.err);
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << qPrintable(command.first());
    }
    // Without a month it is drawn as it is.
    EXPECT_EQ(runQmrfTool(home, {"render", planner, out + ".png", "--dpi", "18"}).exitCode, 0);
}

} // namespace
