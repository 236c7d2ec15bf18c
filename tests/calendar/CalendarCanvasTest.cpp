// The calendar layer on the page canvas, in rendered pages and in qmrf-tool render.
#include "QmrfToolRun.h"
#include "CalendarTestSupport.h"

#include "calendar/CalendarLayer.h"
#include "canvas/CanvasScene.h"
#include "canvas/PageImageRenderer.h"
#include "canvas/SiteItem.h"
#include "document/Base64Text.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/ImageFile.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorDocument.h"
#include "platform/NotificationCenter.h"
#include "platform/RichText.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace calendartest;

const QString calendarsFolder = QStringLiteral("Backup/Layouts/Other Projects/Calendars/");

bool isInk(QRgb p)
{
    return qGray(p) < 160;
}

struct ResolutionCase {
    const char* name;
    const char* file;
    bool landscape;
    QDate start; // a year from January, a month of four rows
};

// Tests are listed by the case's name.
void PrintTo(const ResolutionCase& c, std::ostream* os)
{
    *os << c.name;
}

class CalendarResolution : public ::testing::TestWithParam<ResolutionCase> {};

// A 72-dpi calendar page printed at 300 dpi shows the grid its 72-dpi render
// shows, at the same place and scale.
TEST_P(CalendarResolution, PrintShowsTheGridTheCanvasShows)
{
    const ResolutionCase& c = GetParam();
    const QMRFFile document = letterDocument(72, c.landscape);
    PageRenderOptions options;
    options.calendar = CalendarPageSetup{CalendarProject::forOpenedPath("/home/user/" + calendarsFolder + c.file),
                                         c.start, QLocale(QLocale::English, QLocale::UnitedStates)};
    const QImage screen = onWhite(renderPageImage(&document, 0, 72, options).image);
    const QImage print = onWhite(renderPageImage(&document, 0, 300, options).image);
    ASSERT_EQ(print.size(), (QSizeF(screen.size()) * 300 / 72).toSize());

    const QImage reduced =
        print.scaled(screen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(screen.format());
    const QRect screenInk = boundsOf(screen, isInk);
    const QRect printInk = boundsOf(reduced, isInk);
    ASSERT_FALSE(screenInk.isEmpty());
    // The grid fills the page at both resolutions, not a corner of the larger one.
    EXPECT_GT(screenInk.width(), screen.width() / 2);
    EXPECT_NEAR(printInk.left(), screenInk.left(), 2);
    EXPECT_NEAR(printInk.top(), screenInk.top(), 2);
    EXPECT_NEAR(printInk.right(), screenInk.right(), 2);
    EXPECT_NEAR(printInk.bottom(), screenInk.bottom(), 2);
    EXPECT_LT(differingShare(screen, reduced, 96), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CalendarResolution,
                         ::testing::Values(ResolutionCase{"Monthly", "Monthly Grid.qmrf", false, QDate(2015, 2, 1)},
                                           ResolutionCase{"Yearly", "Yearly Grid.qmrf", false, QDate(2015, 1, 1)},
                                           ResolutionCase{"MonthlyTemplate", "P14_972024.qmrf", true, QDate(2015, 2, 1)},
                                           ResolutionCase{"YearlyTemplate", "P14_B1148E.qmrf", true, QDate(2015, 1, 1)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The document's own dpi does not change what the page shows: a grid is laid
// out in points of the printed page, as the page's texts are.
TEST(CalendarRendering, TheDocumentsDpiDoesNotChangeTheGrid)
{
    for (const char* file : {"Monthly Grid.qmrf", "Yearly Grid.qmrf", "998P14_982055e.qmrf", "P14_B3419H.qmrf"}) {
        PageRenderOptions options;
        options.calendar = CalendarPageSetup{CalendarProject::forOpenedPath("/home/user/" + calendarsFolder + file),
                                             QDate(2016, 10, 1), QLocale(QLocale::English, QLocale::UnitedStates)};
        const QMRFFile screenDocument = letterDocument(72);
        const QMRFFile printDocument = letterDocument(300);
        const QImage fromScreen = renderPageImage(&screenDocument, 0, 150, options).image;
        const QImage fromPrint = renderPageImage(&printDocument, 0, 150, options).image;
        ASSERT_FALSE(fromScreen.isNull());
        EXPECT_EQ(fromScreen, fromPrint) << file;
    }
}

// A document opened through the document object of an editor window.
class CalendarCanvas : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        EditingServices::Options options;
        options.notificationDelay = std::chrono::milliseconds(0);
        services = std::make_unique<EditingServices>(center, options);
        editorDocument = std::make_unique<EditorDocument>(*services, nullptr);
        handler = &editorDocument->handler();
    }

    void open(const QString& relativePath, const QMRFFile& document)
    {
        ASSERT_TRUE(editorDocument->open(writeDocument(folder.filePath(relativePath), document)));
        wrapper = editorDocument->wrapper();
        settle();
    }

    DocumentPageSource& pages() { return editorDocument->pageSource(); }

    void settle()
    {
        const QDeadlineTimer deadline(10000);
        do {
            QCoreApplication::processEvents();
        } while (handler->hasDeferredWork() && !deadline.hasExpired());
        QCoreApplication::processEvents();
    }

    QImage renderScene(CanvasScene& scene)
    {
        QImage image = filledImage(scene.canvasSize().toSize(), Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
        return image;
    }

    QImage renderPage(const std::optional<CalendarPageSetup>& calendar, double resolution = 72)
    {
        PageRenderOptions options;
        options.artwork = &services->siteArtwork();
        options.calendar = calendar;
        options.stackingOrder = pages().stackingOrder();
        return onWhite(renderPageImage(&*handler->qmrfFile(), 0, resolution, options).image);
    }

    QTemporaryDir folder;
    NotificationCenter center;
    std::unique_ptr<EditingServices> services;
    std::unique_ptr<EditorDocument> editorDocument;
    QMRFFileHandler* handler = nullptr;
    std::shared_ptr<EditorWrapper> wrapper;
};

TEST_F(CalendarCanvas, SaveAsElsewhereKeepsTheGridAFileOpenedLaterDecidesAfresh)
{
    open(calendarsFolder + "Monthly Calendar.qmrf", letterDocument(72));
    CanvasScene scene(wrapper, center, pages());
    EXPECT_EQ(scene.calendarContent(), CalendarPageContent::loadingPage);
    pages().setCalendarStartDate(QDate(2015, 2, 1));
    EXPECT_EQ(scene.calendarContent(), CalendarPageContent::monthGrid);
    const QImage grid = renderPage(pages().calendar());

    // What Save As does to the controller: the path moves out of the calendar folders.
    handler->setCurrentFilePath(folder.filePath("Documents/My Calendar.qmrf"));
    settle();
    EXPECT_EQ(scene.calendarContent(), CalendarPageContent::monthGrid);
    EXPECT_EQ(pages().calendar().project.kind, CalendarKind::monthly);
    // Print and export of the window draw what its canvas draws.
    EXPECT_EQ(renderPage(pages().calendar()), grid);
    EXPECT_LT(differingShare(renderScene(scene), grid, 96), 0.002);

    handler->closeFile();
    settle();
    open("Documents/My Calendar.qmrf", letterDocument(72));
    EXPECT_EQ(pages().calendar().project.kind, CalendarKind::none);
    EXPECT_EQ(scene.calendarContent(), CalendarPageContent::panel);
}

TEST_F(CalendarCanvas, TemplateKeepsItsTextsAndDrawsTheGridOverItsArtwork)
{
    // The template's artwork: a light blue band across the page, and a text
    // (one the user added), which stays on the page as on a blank.
    QMRFFile document = letterDocument(72, true);
    QImage band(4, 4, QImage::Format_ARGB32);
    band.fill(QColor(150, 200, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    band.save(&buffer, "PNG");
    QMRFFile::Resource::GraphicData::DataEntry entry;
    entry.resID = entry.path = QStringLiteral("band");
    entry.category = 2;
    entry.dataBase64 = Base64Text::fromBytes(png);
    document.zedocument.resource.graphicData.entries << entry;
    document.zedocument.resource.graphicData.dataCount = 1;
    for (const auto& [type, id] : {std::pair{512, "artwork"}, std::pair{8, "text"}}) {
        QMRFFile::GreetingCard::Panel::Site site;
        site.type = type;
        site.siteUUID = QString::fromLatin1(id);
        site.placement.length = 11000;
        site.placement.breadth = 4000;
        if (type == 512)
            site.miscGraphicFile = QStringLiteral("band.png?ResID=band");
        document.zedocument.greetingCard.panels[0].sites << site;
    }
    open(calendarsFolder + "Harbour P14_972024.qmrf", document);
    CanvasScene scene(wrapper, center, pages());
    // Until the month is chosen a calendar shows its loading page only.
    EXPECT_EQ(scene.calendarContent(), CalendarPageContent::loadingPage);
    EXPECT_TRUE(scene.siteItems().isEmpty());

    pages().setCalendarStartDate(QDate(2015, 2, 1));
    pages().setCalendarLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(scene.calendarContent(), CalendarPageContent::panelWithMonthGrid);
    QStringList items;
    for (const SiteItem* item : scene.siteItems())
        items << item->siteID();
    EXPECT_EQ(items, (QStringList{"artwork", "text"}));

    const QImage page = renderPage(pages().calendar());
    EXPECT_EQ(page.pixel(396, 306), QColor(150, 200, 255).rgb());
    // The template's blue day numbers lie over the artwork and the paper.
    const auto dayInk = [](QRgb p) { return qBlue(p) > 150 && qRed(p) < 60; };
    EXPECT_FALSE(boundsOf(page, dayInk, QRect(0, 250, 792, 112)).isEmpty());
    EXPECT_FALSE(boundsOf(page, dayInk, QRect(0, 400, 792, 212)).isEmpty());
    // One paint path: the canvas shows what the renderer draws for its window.
    EXPECT_LT(differingShare(renderScene(scene), page, 96), 0.002);
}

TEST_F(CalendarCanvas, ThumbnailsShowTheGridOfTheirWindow)
{
    open(calendarsFolder + "Yearly Calendar.qmrf", letterDocument(72));
    CanvasScene scene(wrapper, center, pages());
    pages().setCalendarStartDate(QDate(2015, 1, 1));
    // Thumbnails are drawn from the window's page source, without downloads.
    const QImage thumbnail = onWhite(editorDocument->pages(SiteArtwork::Download::never)(0, 72));
    EXPECT_EQ(thumbnail, renderPage(pages().calendar()));
    EXPECT_NE(thumbnail, renderPage(CalendarPageSetup{pages().calendar().project, std::nullopt, {}}));
}

// What the user adds to a calendar blank lies over its grid, on the canvas
// and in every page drawn for print, export and thumbnails; taken away again,
// the blank looks as it did.
class CalendarBlank : public CalendarCanvas, public ::testing::WithParamInterface<const char*> {};

TEST_P(CalendarBlank, WhatIsAddedIsDrawnOverTheGrid)
{
    open(QStringLiteral("Backup/Blanks/Calendars/") + GetParam(), letterDocument(72, true));
    CanvasScene scene(wrapper, center, pages());
    pages().setCalendarStartDate(QDate(2026, 12, 1));
    const QImage blank = renderPage(pages().calendar());
    const QRect grid = boundsOf(blank, isDark);
    ASSERT_GT(grid.width(), 396) << "no grid on the blank";
    EXPECT_LT(differingShare(renderScene(scene), blank, 96), 0.002);

    // A red picture of 144 points in the page's middle, a green text below it.
    QImage red(144, 144, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const std::optional<QString> graphic =
        handler->insertImage(ImageFile{red}, folder.filePath("red.png"), 0, &editorDocument->undoStack());
    ASSERT_TRUE(graphic);
    RichText::Attributes green = RichText::defaultAttributes();
    green.size = 48;
    green.foreground = QColor(0, 160, 0);
    const std::optional<QString> text =
        handler->addSite(RichText(QStringLiteral("Noted"), green), 0, &editorDocument->undoStack());
    ASSERT_TRUE(text);
    ASSERT_TRUE(handler->moveSite(*text, 0, 2500, &editorDocument->undoStack()));
    settle();

    const QImage page = renderPage(pages().calendar());
    const QRect picture = boundsOf(page, isRedInk);
    EXPECT_NEAR(picture.width(), 144, 3);
    EXPECT_NEAR(picture.center().x(), 396, 3);
    EXPECT_NEAR(picture.center().y(), 306, 3);
    const QRect words = boundsOf(page, isGreenInk);
    ASSERT_FALSE(words.isEmpty()) << "the text is not drawn";
    EXPECT_GT(words.top(), picture.bottom());
    // The grid is still there around them.
    EXPECT_EQ(boundsOf(page, isDark), grid);
    EXPECT_LT(differingShare(page, blank, 96), 0.1);

    // The canvas draws the same page, and a click there finds the new sites.
    EXPECT_LT(differingShare(renderScene(scene), page, 96), 0.002);
    const SiteItem* atPicture = scene.siteItemAt(QPointF(396, 306) * scene.canvasSize().width() / 792);
    ASSERT_TRUE(atPicture) << "the picture cannot be selected";
    EXPECT_EQ(atPicture->siteID(), *graphic);
    ASSERT_TRUE(scene.siteItem(*text));
    EXPECT_EQ(scene.siteItemAt(scene.siteItem(*text)->sceneBoundingRect().center()), scene.siteItem(*text));

    // Undone, the blank is as it was.
    editorDocument->undoStack().undo();
    editorDocument->undoStack().undo();
    editorDocument->undoStack().undo();
    settle();
    EXPECT_EQ(renderPage(pages().calendar()), blank);
}

INSTANTIATE_TEST_SUITE_P(Blanks, CalendarBlank, ::testing::Values("Monthly Calendar.qmrf", "Yearly Calendar.qmrf"),
                         [](const auto& info) {
                             const std::string file(info.param);
                             return file.substr(0, file.find(' '));
                         });

// qmrf-tool render of a monthly calendar design in the library's calendar folder.
class CalendarRenderCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        document = writeDocument(home.filePath(calendarsFolder + "Monthly Letter.qmrf"), letterDocument(72));
    }

    // The page, or a null image when the tool failed; the exit code in `exitCode`.
    QImage render(const QStringList& options)
    {
        const QString out = home.filePath(QStringLiteral("page-%1.png").arg(++runs));
        const ToolRun run = runQmrfTool(home, QStringList{"render", document, out, "--dpi", "144"} + options);
        EXPECT_NE(run.exitCode, -1) << "the tool crashed or did not finish";
        exitCode = run.exitCode;
        return exitCode == 0 ? onWhite(QImage(out)) : QImage();
    }

    QTemporaryDir home;
    QString document;
    int exitCode = -1;
    int runs = 0;
};

// Bands of rows holding ink, top to bottom.
QList<std::pair<int, int>> inkBands(const QImage& image)
{
    QList<std::pair<int, int>> bands;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 200;
        if (ink && (bands.isEmpty() || bands.last().second != y - 1))
            bands.append({y, y});
        else if (ink)
            bands.last().second = y;
    }
    return bands;
}

// The darkest grey of the first day row, in its first six columns and in its seventh.
std::pair<int, int> firstDayRow(const QImage& image)
{
    const QList<std::pair<int, int>> bands = inkBands(image);
    EXPECT_GE(bands.size(), 3);
    if (bands.size() < 3)
        return {-1, -1};
    // Heading, weekday names, then the first day row.
    const auto [top, bottom] = bands[2];
    const int seventh = int(0.81 * image.width());
    int firstSix = 255, last = 255;
    for (int y = top; y <= bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            int& darkest = x < seventh ? firstSix : last;
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
        }
    }
    return {firstSix, last};
}

TEST_F(CalendarRenderCommand, DrawsTheMonthAskedForInTheLocaleAskedFor)
{
    const QImage february = render({"--calendar-start", "2015-02", "--locale", "en_US"});
    ASSERT_EQ(exitCode, 0);
    ASSERT_EQ(february.size(), QSize(1224, 1584));
    const QRect ink = boundsOf(february, isInk);
    // The page less a quarter inch at every edge (1152 × 1512 at 144 dpi).
    EXPECT_GT(ink.width(), 940);
    EXPECT_GT(ink.height(), 700);
    // February 2015 begins on a Sunday: a first row of its own days in the
    // United States, six January days at 60 % before it in Germany.
    EXPECT_LT(firstDayRow(february).first, 60);
    const QImage german = render({"--calendar-start", "2015-02", "--locale", "de_DE"});
    EXPECT_NEAR(firstDayRow(german).first, 102, 20);
    EXPECT_LT(firstDayRow(german).second, 60);

    const QImage march = render({"--calendar-start", "2015-03", "--locale", "en_US"});
    ASSERT_EQ(exitCode, 0);
    EXPECT_GT(differingShare(february, march, 96), 0.001);
}

// A calendar with no first month given and none kept has nothing to draw:
// every command that draws it fails and says what to give.
TEST_F(CalendarRenderCommand, WithoutAStartMonthFailsNamingTheOption)
{
    const QString out = home.filePath("out");
    for (const QStringList& command :
         {QStringList{"render", document, out + ".png"}, QStringList{"print", document, "--pdf", out + ".pdf"},
          QStringList{"export-pdf", document, out + ".pdf"}, QStringList{"export-jpeg", document, out}}) {
        const ToolRun run = runQmrfTool(home, command);
        EXPECT_EQ(run.exitCode, 1) << command.first().toStdString();
        EXPECT_TRUE(run.err.contains("--calendar-start")) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out + ".png") || QFileInfo::exists(out + ".pdf")
                     || QFileInfo::exists(out + "_Page1.jpg"))
            << command.first().toStdString();
    }
}

// A setup kept in the file that the program cannot use is refused by every
// command that draws, never drawn as a blank page or on a wrong calendar: a
// kind it does not know (or none), or a first month of no year from 1 on,
// which is a first month missing.
TEST_F(CalendarRenderCommand, ASetupItCannotUseIsRefusedByEveryCommand)
{
    const QString unknownKind = "is a calendar of a kind this program does not know, so it cannot be drawn";
    const QString missingMonth = "is a calendar without a first month; give one with --calendar-start YYYY-MM";
    struct Case {
        const char* what;
        QMRFFile::CalendarSetup setup;
        QString says;
    };
    const Case cases[] = {
        {"a kind it does not know", {"weekly", {}, "2027-05"}, unknownKind},
        {"an empty kind", {"", {}, "2027-05"}, unknownKind},
        {"no attributes", {}, unknownKind},
        {"a kind of 200,000 characters", {QString(200000, QLatin1Char('y')), {}, "2027-05"}, unknownKind},
        {"a month of a year before 1", {"yearly", {}, "-2027-05"}, missingMonth},
        {"a month of year 0", {"monthly", {}, "0000-05"}, missingMonth},
    };
    const QStringList commands[] = {{"render", "%1.png"}, {"print", "--pdf", "%1.pdf"}, {"export-pdf", "%1.pdf"},
                                    {"export-jpeg", "%1"}};
    int run = 0;
    for (const Case& c : cases) {
        // Outside the calendar folders: the file alone says it is a calendar.
        QMRFFile page = calendartest::letterDocument(72);
        page.zedocument.calendarSetup = c.setup;
        const QString saved = writeDocument(home.filePath("setup.qmrf"), page);
        // Each case by another command, so that every command meets them.
        QStringList command = commands[run % 4];
        const QString out = home.filePath(QStringLiteral("out-%1").arg(run++));
        command.last() = command.last().arg(out);
        command.insert(1, saved);
        SCOPED_TRACE(std::string(c.what) + " by " + command.first().toStdString());
        const ToolRun done = runQmrfTool(home, command);
        EXPECT_EQ(done.exitCode, 1);
        EXPECT_EQ(done.err.toStdString(), ("qmrf-tool: " + saved + " " + c.says + "\n").toStdString());
        EXPECT_FALSE(QFileInfo::exists(out + ".png") || QFileInfo::exists(out + ".pdf")
                     || QFileInfo::exists(out + "_Page1.jpg"));
    }
}

TEST_F(CalendarRenderCommand, RefusesAMonthOrLocaleItCannotRead)
{
    for (const QStringList& options : {QStringList{"--calendar-start", "2015-13"}, QStringList{"--calendar-start", "2015"},
                                       QStringList{"--calendar-start", "2015-2"}, QStringList{"--locale", "xx_YY"},
                                       QStringList{"--calendar-start"}}) {
        EXPECT_TRUE(render(options).isNull());
        EXPECT_EQ(exitCode, 2) << options.join(' ').toStdString();
    }
}

} // namespace
