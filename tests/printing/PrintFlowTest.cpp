// The print flow of a document window, with a fake page renderer and a back
// end that records what would be printed.
#include "PrintingTestSupport.h"

#include "platform/SettingsStore.h"
#include "printing/PrintFlow.h"
#include "printing/PrintManager.h"
#include "printing/PrintTipWindowController.h"
#include "printing/ProgressWindow.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <map>
#include <set>

using namespace testprint;

namespace {


// One call of the flow's alert callback, recorded in place of a dialog that would block the test.
// The three texts are kept apart because the tests compare the informative text on its own.
struct Alert {
    QString title;
    QString text;
    QString informative;
};

// A document window with its print flow over a fake document.
class FlowFixture : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so the settings file in the temporary
    // directory starts out absent. The window is shown and activated here because a print request
    // from the menu depends on which window is active.
    void SetUp() override
    {
        settings = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("settings.conf")));
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Wires a flow to the fixture's fakes. The callbacks capture this, so they read the members
    // when they are called: a test may change document, failing, undrawn or gate after making the
    // flow, as long as it does so before the print that should see it. The flow must go before the
    // fixture, which holds as the tests keep it in a local variable.
    std::unique_ptr<PrintFlow> makeFlow()
    {
        PrintFlow::Environment env;
        env.window = &window;
        env.document = [this]() -> std::optional<PrintFlow::Document> { return document; };
        // The outer function receives the flow's note callback once, and the page source it
        // returns holds a copy of it for the pages that follow.
        env.pages = [this](std::function<void(int, const QString&)> note) -> PageSource {
            return [this, note](int index, double dpi) {
                // Counted before the gate, so a page that is still blocked there already counts as
                // begun. The cancel test relies on this.
                ++renders;
                if (gate)
                    gate->acquire();
                // A piece that cannot be drawn is told, as the document's
                // pages tell it, and fails its page.
                if (const auto piece = undrawn.find(index); piece != undrawn.end()) {
                    // The callback may be empty, and calling an empty std::function would throw.
                    if (note)
                        note(index, piece->second);
                    return QImage();
                }
                // A null image with no note stands for a page that failed without naming a piece.
                if (failing.count(index))
                    return QImage();
                // The index counts from 0 and the fake page's number from 1, so index 2 draws page
                // 3.
                return pageImage(index + 1, cardPanel, dpi);
            };
        };
        env.settings = settings.get();
        env.printManager = &manager;
        env.backend = &backend;
        // The fixture's own pool, so that a test can limit the number of render threads without
        // touching the global pool.
        env.renderPool = &pool;
        env.alert = [this](const QString& title, const QString& text, const QString& informative) {
            alerts.append({title, text, informative});
        };
        return std::make_unique<PrintFlow>(env);
    }

    // Runs the event loop until the flow reports the end of its preparation, or fails after ten
    // seconds. The spy counts from its construction on, so a signal emitted before this call is
    // missed: call it straight after the step that starts the work. ASSERT_TRUE needs the void
    // return type and leaves this helper alone, not the test that called it.
    void waitForEnd(PrintFlow& flow)
    {
        QSignalSpy ended(&flow, &PrintFlow::preparationEnded);
        ASSERT_TRUE(ended.count() > 0 || ended.wait(10000));
    }

    // Declared before settings, so it is destroyed after it: the store's directory still exists
    // when the store goes.
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> settings;
    QWidget window;
    PrintManager manager;
    FakeBackend backend;
    QThreadPool pool;
    // A four-page card, the default for tests that do not set their own. Resetting it makes the
    // flow see a window without document data.
    std::optional<PrintFlow::Document> document =
        PrintFlow::Document{4, 36, ProjectType::greetingCard, CardType::tallSideCard};
    // Page indexes, counted from 0, that return a null image without a note.
    std::set<int> failing;
    std::map<int, QString> undrawn; // page index -> the piece it cannot draw
    // While set, a page takes one permit before it returns its image; null lets pages run freely.
    // It points to a local semaphore of the test, so the test must release enough permits and wait
    // for the end before that semaphore goes out of scope.
    QSemaphore* gate = nullptr;
    // Atomic because pages are rendered on the pool's threads while the test reads the count on
    // its own.
    std::atomic<int> renders = 0;
    QList<Alert> alerts;
};

} // namespace

TEST_F(FlowFixture, WithoutTheTipTheProgressWindowComesAtOnceAndTheCardReachesTheLayout)
{
    settings->setBool(QLatin1String(PrintTip::settingKey), false);
    auto flow = makeFlow();
    // Holding the pages at the gate keeps the preparation unfinished, so the progress window can
    // be examined without a race. It has to be in place before startPrint.
    QSemaphore held;
    gate = &held;
    flow->startPrint();
    EXPECT_FALSE(flow->printTipController());
    ProgressWindow* progress = flow->progressWindow();
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("Preparing Pages..."));
    // One permit for each of the four pages. With fewer, a page would stay blocked and the wait
    // for the end would time out.
    held.release(4);
    waitForEnd(*flow);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(backend.layoutKind, PrintLayoutKind::multipage);
    // A fatal check, since the lines below index into the list.
    ASSERT_EQ(backend.jobs.size(), 1);
    EXPECT_EQ(backend.jobs[0].pages.size(), 4);
    EXPECT_EQ(backend.jobs[0].pages[2].size, cardPanel) << "pages keep their physical size";
    EXPECT_EQ(manager.currentCardType(), CardType::tallSideCard);
}

TEST_F(FlowFixture, TheTipComesFirstAndContinueStoresTheChoiceThenPrints)
{
    // The stored value is the opposite of the box: a ticked "do not show again" stores false, an
    // unticked one stores true.
    struct Case {
        bool doNotShowAgain;
        bool stored;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        // With no stored value the tip is shown. Without this the second case would start from the
        // first one's choice.
        settings->remove(QLatin1String(PrintTip::settingKey));
        backend.jobs.clear();
        auto flow = makeFlow();
        flow->startPrint();
        PrintTipWindowController* tip = flow->printTipController();
        ASSERT_TRUE(tip);
        EXPECT_TRUE(tip->isVisible());
        EXPECT_FALSE(flow->progressWindow()) << "no rendering before Continue";
        EXPECT_FALSE(tip->doNotShowAgainBox()->isChecked());
        tip->doNotShowAgainBox()->setChecked(c.doNotShowAgain);
        // The button is found by its caption among the tip's children, so changing the caption in
        // the window breaks this test at the check below.
        QPushButton* continueButton = nullptr;
        for (QPushButton* button : tip->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Continue"))
                continueButton = button;
        ASSERT_TRUE(continueButton);
        QTest::mouseClick(continueButton, Qt::LeftButton);
        // Read before the event loop is run for the rendering, so the choice must be stored by the
        // click itself.
        EXPECT_EQ(settings->value(QLatin1String(PrintTip::settingKey)).toBool(), c.stored);
        EXPECT_FALSE(tip->isVisible());
        waitForEnd(*flow);
        EXPECT_EQ(backend.jobs.size(), 1);
    }
}

TEST_F(FlowFixture, ClosingTheTipOtherwisePrintsNothingAndStoresNothing)
{
    // A text that is neither true nor false. It also serves as a marker: if closing the tip stored
    // anything, the last check would find it replaced.
    settings->setString(QLatin1String(PrintTip::settingKey), QStringLiteral("sometimes"));
    auto flow = makeFlow();
    flow->startPrint();
    ASSERT_TRUE(flow->printTipController()) << "a value that is not a Boolean shows the tip";
    flow->printTipController()->close();
    // Gives a print that started by mistake time to begin a page before the render count is
    // checked.
    QTest::qWait(50);
    EXPECT_EQ(renders.load(), 0);
    EXPECT_FALSE(flow->progressWindow());
    EXPECT_EQ(settings->stringValue(QLatin1String(PrintTip::settingKey)), QStringLiteral("sometimes"));
}

TEST_F(FlowFixture, APageThatFailsToRenderStopsThePrintAndIsNamed)
{
    settings->setBool(QLatin1String(PrintTip::settingKey), false);
    // The indexes count from 0 and the message from 1: {0, 3} is told as "Pages 1 and 4", and
    // three pages are joined as "1, 2 and 4".
    struct Case {
        std::set<int> failing;
        const char* named;
    } cases[] = {
        {{2}, "Page 3 could not be prepared for printing."},
        {{0, 3}, "Pages 1 and 4 could not be prepared for printing."},
        {{0, 1, 3}, "Pages 1, 2 and 4 could not be prepared for printing."},
    };
    for (const Case& c : cases) {
        failing = c.failing;
        alerts.clear();
        auto flow = makeFlow();
        flow->startPrint();
        waitForEnd(*flow);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].title, QStringLiteral("Print Error"));
        // Only the beginning is compared here; the text goes on to say that nothing was printed,
        // which the next test compares in full.
        EXPECT_TRUE(alerts[0].text.startsWith(QString::fromUtf8(c.named))) << alerts[0].text.toStdString();
        EXPECT_TRUE(backend.jobs.isEmpty()) << "a card missing a page is not printed as something else";
        // The print stops before the layout options are asked for, not just before the printer.
        EXPECT_EQ(backend.layoutRequests, 0);
        EXPECT_FALSE(flow->progressWindow());
    }
}

// A page that fails for an object it cannot draw: the alert keeps its text
// and names, in its informative text, the page, the object and why, as the
// log and qmrf-tool print do; a page that failed without a piece to blame
// adds nothing, and a piece of a page that printed is not blamed.
TEST_F(FlowFixture, APageThatCannotDrawAnObjectNamesItInTheAlert)
{
    settings->setBool(QLatin1String(PrintTip::settingKey), false);
    const QString heart = QStringLiteral("panel 2, site 0: shape \"Basic Shapes/Heart.pdf\": Failed to render PDF");
    const QString star = QStringLiteral("panel 0, site 1: shape \"Basic Shapes/Star.pdf\": Failed to render PDF");
    // The main text names the failed pages from both sources, the informative text just those with
    // a piece. With heart at index 2 and a plain failure at 3, the text says "Pages 3 and 4" while
    // the informative text has one line, for page 3.
    struct Case {
        const char* what;
        std::map<int, QString> undrawn;
        std::set<int> failing;
        const char* text;
        QString informative;
    } cases[] = {
        {"one object", {{2, heart}}, {}, "Page 3 could not be prepared for printing. Nothing was printed.",
         QStringLiteral("Page 3 could not be drawn: ") + heart},
        {"two pages", {{0, star}, {2, heart}}, {}, "Pages 1 and 3 could not be prepared for printing. Nothing was printed.",
         QStringLiteral("Page 1 could not be drawn: ") + star + QStringLiteral("\nPage 3 could not be drawn: ") + heart},
        {"and a page failed for no piece", {{2, heart}}, {3},
         "Pages 3 and 4 could not be prepared for printing. Nothing was printed.",
         QStringLiteral("Page 3 could not be drawn: ") + heart},
        {"no piece to blame", {}, {1}, "Page 2 could not be prepared for printing. Nothing was printed.", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the print starts, because the render threads read both containers without a
        // lock.
        undrawn = c.undrawn;
        failing = c.failing;
        alerts.clear();
        auto flow = makeFlow();
        flow->startPrint();
        waitForEnd(*flow);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].title, QStringLiteral("Print Error"));
        EXPECT_EQ(alerts[0].text, QString::fromUtf8(c.text));
        // An exact comparison, so the lines must come in page order even though the pages may
        // finish in another order.
        EXPECT_EQ(alerts[0].informative, c.informative);
        EXPECT_TRUE(backend.jobs.isEmpty());
    }
}

TEST_F(FlowFixture, CancelDuringRenderingPrintsNothing)
{
    settings->setBool(QLatin1String(PrintTip::settingKey), false);
    // Twelve pages on two threads: two can wait at the gate while the other ten are still queued,
    // which gives the cancel something to hold back.
    document->panelCount = 12;
    pool.setMaxThreadCount(2);
    QSemaphore held;
    gate = &held;
    auto flow = makeFlow();
    flow->startPrint();
    ProgressWindow* progress = flow->progressWindow();
    ASSERT_TRUE(progress);
    QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
    // Enough permits for all twelve pages, so no render thread stays blocked whatever had begun
    // when the cancel came.
    held.release(12);
    waitForEnd(*flow);
    EXPECT_TRUE(backend.jobs.isEmpty());
    EXPECT_EQ(backend.layoutRequests, 0);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_LE(renders.load(), 2) << "pages not begun are not rendered";
}

TEST_F(FlowFixture, NoDocumentOrNoPagesIsToldToTheUser)
{
    settings->setBool(QLatin1String(PrintTip::settingKey), false);
    document.reset();
    auto flow = makeFlow();
    flow->startPrint();
    // Checked without waiting: a missing document is told within startPrint itself.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, QStringLiteral("Unable to access document data for printing."));

    // The same flow is used again and reads the new document. With zero pages the preparation does
    // start and signals its end, so this half has to wait.
    document = PrintFlow::Document{0, 300, ProjectType::greetingCard, CardType::tallSideCard};
    flow->startPrint();
    waitForEnd(*flow);
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[1].text, QStringLiteral("Unable to prepare any pages for printing."));
    EXPECT_TRUE(backend.jobs.isEmpty());
}

TEST_F(FlowFixture, TheMenuRequestActsOnlyForTheActiveWindow)
{
    settings->setBool(QLatin1String(PrintTip::settingKey), false);
    auto flow = makeFlow();
    QWidget other;
    other.show();
    other.activateWindow();
    // Activation is asynchronous, so the request must not be made before the window system has
    // confirmed it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    flow->handlePrintRequest();
    EXPECT_FALSE(flow->progressWindow());

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    flow->handlePrintRequest();
    EXPECT_TRUE(flow->progressWindow());
    waitForEnd(*flow);
    EXPECT_EQ(backend.jobs.size(), 1);
}

// The tip about turning card paper over shows only before a print on both
// sides of the sheet: a four-page card, not a calendar, labels, business
// cards or a certificate.
TEST_F(FlowFixture, ThePaperTipShowsOnlyForSheetsPrintedOnBothSides)
{
    // The tip flag is the expected answer with nothing stored, so the kind of document alone
    // decides it.
    const struct Case {
        const char* what;
        PrintFlow::Document document;
        bool tip;
    } cases[] = {
        {"four-page card", {4, 36, ProjectType::greetingCard, CardType::tallSideCard}, true},
        {"four-page invitation", {4, 36, ProjectType::invitation, CardType::tallTopCard}, true},
        {"calendar", {12, 36, ProjectType::calendar, CardType::invalidCard}, false},
        {"labels", {1, 36, ProjectType::label, CardType::invalidCard}, false},
        {"business cards", {1, 36, ProjectType::businessCard, CardType::invalidCard}, false},
        {"certificate", {1, 36, ProjectType::certificate, CardType::invalidCard}, false},
    };
    for (const Case& c : cases) {
        settings->remove(QLatin1String(PrintTip::settingKey));
        backend.jobs.clear();
        document = c.document;
        auto flow = makeFlow();
        flow->startPrint();
        EXPECT_EQ(flow->printTipController() != nullptr, c.tip) << c.what;
        // Closing the tip cancels the print, so there would be no end of preparation to wait for.
        if (flow->printTipController()) {
            flow->printTipController()->close();
            continue;
        }
        waitForEnd(*flow);
        EXPECT_EQ(backend.jobs.size(), 1) << c.what << ": printed without it";
    }
}
