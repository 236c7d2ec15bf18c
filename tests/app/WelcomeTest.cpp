// The welcome screen: its overlay over the start-up's states, the buttons, the
// tutorial page; its rows; the download failure and another try against the
// content server; qmrf-tool library prepare.
#include "ContentServer.h"
#include "QmrfToolRun.h"
#include "SampleCatalogue.h"
#include "app/AppInitializationService.h"
#include "app/AppServices.h"
#include "app/ContentView.h"
#include "app/LibraryStartup.h"
#include "library/MakerWebsite.h"
#include "app/StageProgressRow.h"
#include "library/AppSettings.h"
#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "library/DesignSyncManager.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"
#include "WaitFor.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testwait::waitFor;

// Grabs of the screen for the eye, when QUILLORY_SCREENSHOT_DIR names a folder.
void keepScreenshot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QList<WelcomeButton*> buttonsOf(const ContentView& view)
{
    return {view.chooseButton(), view.scratchButton(), view.tutorialButton()};
}

void moveMouse(QWidget* widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

TEST(StageProgressRow, BarUntilWholeThenTheCheckMarkAndTheCounts)
{
    StageProgressRow row(QStringLiteral("Downloading"));
    row.setValues(0.999, 12, 500);
    EXPECT_FALSE(row.bar()->isHidden());
    EXPECT_TRUE(row.checkMark()->isHidden());
    EXPECT_FALSE(row.showsCheckMark());
    EXPECT_EQ(row.text(), QStringLiteral("Downloading 12/500"));
    EXPECT_EQ(row.label()->text(), QStringLiteral("Downloading 12/500"));
    EXPECT_EQ(row.label()->accessibleName(), QStringLiteral("Downloading 12/500"));
    EXPECT_EQ(row.bar()->accessibleName(), QStringLiteral("Downloading"));

    row.setValues(1.0, 500, 500);
    EXPECT_TRUE(row.bar()->isHidden());
    EXPECT_FALSE(row.checkMark()->isHidden());
    EXPECT_TRUE(row.showsCheckMark());
    EXPECT_EQ(row.text(), QStringLiteral("Downloading 500/500"));
}

TEST(WelcomeScreen, OverlayAndButtonsFollowTheStartUpState)
{
    using Overlay = ContentView::Overlay;
    struct Case {
        const char* name;
        bool downloading, preloading, syncing;
        double downloadProgress, classifyProgress;
        std::optional<QString> error;
        Overlay overlay;
        bool buttonsEnabled;
    } cases[] = {
        {"ready", false, false, false, 1.0, 1.0, {}, Overlay::none, true},
        {"downloading", true, false, false, 1.0, 1.0, {}, Overlay::spinner, false},
        {"preloading", false, true, false, 1.0, 1.0, {}, Overlay::spinner, false},
        {"syncing-between-stages", false, false, true, 1.0, 1.0, {}, Overlay::spinner, false},
        {"syncing", false, false, true, 0.024, 0.0, {}, Overlay::stages, false},
        {"staged-not-busy-download", false, false, false, 0.5, 1.0, {}, Overlay::stages, true},
        {"staged-not-busy-classify", false, false, false, 1.0, 0.2, {}, Overlay::stages, true},
        {"download-failed", false, false, false, 1.0, 1.0, QStringLiteral("Could not connect to the server."),
         Overlay::failure, false},
        {"download-retrying", true, false, false, 1.0, 1.0, QStringLiteral("Could not connect to the server."),
         Overlay::spinner, false},
    };
    ContentView view({});
    view.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WelcomeState state;
        state.downloading = c.downloading;
        state.preloading = c.preloading;
        state.syncing = c.syncing;
        state.loadingMessage = c.preloading ? QStringLiteral("Loading content library...")
                                            : QStringLiteral("Downloading required files...");
        state.downloadProgress = c.downloadProgress;
        state.classifyProgress = c.classifyProgress;
        state.downloadProcessed = 12;
        state.downloadTotal = 500;
        state.classifyTotal = 500;
        state.downloadError = c.error;
        view.setState(state);
        EXPECT_EQ(view.overlay(), c.overlay);
        for (WelcomeButton* button : buttonsOf(view))
            EXPECT_EQ(button->isEnabled(), c.buttonsEnabled) << qPrintable(button->accessibleName());
        EXPECT_EQ(view.card()->isVisible(), c.overlay != Overlay::none);
        EXPECT_EQ(view.messageLabel()->isVisible(), c.overlay == Overlay::spinner);
        EXPECT_EQ(view.downloadRow()->isVisible(), c.overlay == Overlay::stages);
        EXPECT_EQ(view.retryButton()->isVisible(), c.overlay == Overlay::failure);
        if (c.overlay == Overlay::spinner) {
            EXPECT_EQ(view.messageLabel()->accessibleName(), state.loadingMessage);
        }
        if (c.overlay == Overlay::stages) {
            EXPECT_EQ(view.downloadRow()->label()->accessibleName(), QStringLiteral("Downloading 12/500"));
            EXPECT_EQ(view.classifyRow()->label()->accessibleName(), QStringLiteral("Classifying 0/500"));
        }
        if (c.overlay == Overlay::failure) {
            EXPECT_EQ(view.errorLabel()->text(), *c.error);
        }
        // The card keeps 50 points from the window's sides.
        EXPECT_GE(view.card()->geometry().left(), 50);
        EXPECT_LE(view.card()->geometry().right(), view.width() - 50);
        keepScreenshot(view, QStringLiteral("welcome-") + QLatin1String(c.name));
    }
}

TEST(WelcomeScreen, ButtonsNamedDescribedAndCaptionedInCapitals)
{
    int browser = 0, creator = 0;
    ContentView::Environment env;
    env.openDesignBrowser = [&] { ++browser; };
    env.openDesignCreator = [&] { ++creator; };
    ContentView view(std::move(env));
    view.show();
    const struct {
        WelcomeButton* button;
        const char* name;
        const char* caption;
        const char* description;
    } expected[] = {
        {view.chooseButton(), "Choose a Design", "CHOOSE A DESIGN", "Open the design browser to choose a pre-made template"},
        {view.scratchButton(), "Design from Scratch", "DESIGN FROM SCRATCH", "Open a blank design to create from scratch"},
        {view.tutorialButton(), "View tutorial", "VIEW TUTORIAL", "Open the online tutorial website"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(e.button->accessibleName(), QLatin1String(e.name));
        EXPECT_EQ(e.button->text(), QLatin1String(e.caption));
        EXPECT_EQ(e.button->accessibleDescription(), QLatin1String(e.description));
        EXPECT_EQ(e.button->toolTip(), QLatin1String(e.description));
        EXPECT_EQ(e.button->pictureRect().size(), QSize(167, 131));
    }
    QTest::mouseClick(view.chooseButton(), Qt::LeftButton, {}, view.chooseButton()->captionRect().center());
    QTest::mouseClick(view.scratchButton(), Qt::LeftButton, {}, view.scratchButton()->pictureRect().center());
    EXPECT_EQ(browser, 1);
    EXPECT_EQ(creator, 1);

    // Disabled while busy: a click does nothing.
    WelcomeState busy;
    busy.preloading = true;
    view.setState(busy);
    QTest::mouseClick(view.chooseButton(), Qt::LeftButton, {}, view.chooseButton()->pictureRect().center());
    EXPECT_EQ(browser, 1);
}

// The keyboard alone: Tab reaches the buttons, Return and Enter press the
// focused one as Space does, and the focus ring is drawn plainly in the
// selection colour over the cream picture.
TEST(WelcomeScreen, ReturnPressesTheFocusedButtonAndItsFocusIsPlainlyVisible)
{
    int browser = 0, creator = 0;
    ContentView::Environment env;
    env.openDesignBrowser = [&] { ++browser; };
    env.openDesignCreator = [&] { ++creator; };
    ContentView view(std::move(env));
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.scratchButton()->setFocus(Qt::TabFocusReason);
    const QImage unfocused = [&] {
        view.chooseButton()->setFocus(Qt::TabFocusReason);
        return view.scratchButton()->grab().toImage();
    }();
    view.scratchButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view.scratchButton()->hasFocus());
    QTest::keyClick(view.scratchButton(), Qt::Key_Return);
    QTRY_COMPARE(creator, 1);
    QTest::keyClick(view.scratchButton(), Qt::Key_Enter);
    QTRY_COMPARE(creator, 2);
    EXPECT_EQ(browser, 0);

    const QImage focused = view.scratchButton()->grab().toImage();
    const QColor highlight = view.palette().color(QPalette::Active, QPalette::Highlight);
    int ring = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            const QColor now = focused.pixelColor(x, y);
            if (now != unfocused.pixelColor(x, y) && std::abs(now.red() - highlight.red()) < 24
                && std::abs(now.green() - highlight.green()) < 24 && std::abs(now.blue() - highlight.blue()) < 24)
                ++ring;
        }
    }
    EXPECT_GT(ring, 400) << "a solid ring in the selection colour";
    keepScreenshot(view, QStringLiteral("welcome-focus"));
}

// The keyboard works from the first moment: the window opens with its first
// button focused (Return and Space work without a Tab first), a failure's
// Retry takes the keyboard and Return presses it, and once the library is
// ready again the first button has it back.
TEST(WelcomeScreen, TheKeyboardStartsOnTheFirstButtonAndReturnPressesRetry)
{
    int browser = 0, retries = 0;
    ContentView::Environment env;
    env.openDesignBrowser = [&] { ++browser; };
    env.retry = [&] { ++retries; };
    ContentView view(std::move(env));
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EXPECT_EQ(QApplication::focusWidget(), view.chooseButton()) << "focused from the start";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(browser, 1);

    WelcomeState failed;
    failed.downloadError = QStringLiteral("Could not connect to the server.");
    view.setState(failed);
    ASSERT_EQ(view.overlay(), ContentView::Overlay::failure);
    EXPECT_EQ(QApplication::focusWidget(), view.retryButton());
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        view.retryButton()->setFocus(Qt::TabFocusReason);
        const int before = retries;
        QTest::keyClick(view.retryButton(), key);
        QTRY_COMPARE(retries, before + 1);
    }
    view.setState(WelcomeState{});
    EXPECT_EQ(QApplication::focusWidget(), view.chooseButton()) << "back on the first button once ready";
}

TEST(WelcomeScreen, OnlyThePictureUnderThePointerSwapsToItsSecondImage)
{
    ContentView view({});
    view.show();
    WelcomeButton* button = view.scratchButton();
    EXPECT_EQ(button->shownImage(), QStringLiteral("Welcome_btn_2"));
    const QPoint caption = button->captionRect().center();
    ASSERT_FALSE(button->pictureHoverRect().contains(caption));
    moveMouse(button, caption);
    EXPECT_FALSE(button->isPictureHovered());
    EXPECT_EQ(button->shownImage(), QStringLiteral("Welcome_btn_2"));
    moveMouse(button, button->pictureRect().center());
    EXPECT_TRUE(button->isPictureHovered());
    EXPECT_EQ(button->shownImage(), QStringLiteral("Welcome_btn_2r"));
    EXPECT_EQ(view.chooseButton()->shownImage(), QStringLiteral("Welcome_btn_1"));
    keepScreenshot(view, QStringLiteral("welcome-hover"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->shownImage(), QStringLiteral("Welcome_btn_2"));
}

TEST(WelcomeScreen, TutorialOpensTheMakersPageOnlyWhenTheAddressIsValid)
{
    QTemporaryDir folder;
    SettingsStore settings(folder.filePath(QStringLiteral("settings.ini")));
    QList<QUrl> opened;
    ContentView::Environment env;
    env.tutorialAddress = [&settings] { return MakerWebsite::page(settings, QLatin1String(MakerWebsite::tutorialPage)); };
    env.openUrl = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    ContentView view(std::move(env));
    view.show();

    struct Case {
        const char* base; // none: the default
        bool opens;
        const char* address;
    } cases[] = {
        {nullptr, true, "https://www.tallowby.example/mactutorial2018"},
        {"https://pages.example.org/", true, "https://pages.example.org/mactutorial2018"},
        {"not a web address", false, nullptr},
        {"ftp://files.example.org", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base ? c.base : "default");
        if (c.base)
            settings.setString(QLatin1String(MakerWebsite::settingsKey), QLatin1String(c.base));
        opened.clear();
        QTest::mouseClick(view.tutorialButton(), Qt::LeftButton, {}, view.tutorialButton()->pictureRect().center());
        ASSERT_EQ(opened.size(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_TRUE(opened[0].toString().endsWith(QStringLiteral("/mactutorial2018")));
            EXPECT_EQ(opened[0].toString(), QLatin1String(c.address));
        }
    }
    // The Help menu's pages keep their queries.
    settings.remove(QLatin1String(MakerWebsite::settingsKey));
    EXPECT_EQ(MakerWebsite::page(settings, QLatin1String(MakerWebsite::supportPage)).toString(),
              QStringLiteral("https://www.tallowby.example/support/support.aspx?preflanguage=5&rs=48"));
}

// ---- Against the content server ----

class WelcomeLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(*BackupService::backupFolderURL()).removeRecursively();
        ASSERT_TRUE(served.isValid());
        SampleCatalogue::Options options;
        options.designs = 12;
        options.designsPerCategory = 6;
        designs = SampleCatalogue::write(served.path(), options).designs;
        ASSERT_FALSE(designs.isEmpty());
    }

    QTemporaryDir served;
    QList<DesignReference> designs;
};

// The notice of designs left out lies under the buttons, clear of every
// caption, however many lines it wraps to.
TEST(WelcomeScreen, TheNoticeOfDesignsLeftOutNeverCoversAButton)
{
    ContentView view({});
    view.show();
    const QString names = QStringLiteral("\u201CBirthday/Kids/Balloons\u201D, \u201CHolidays/Winter/Sled\u201D, "
                                         "\u201CBusiness Cards/Modern/Slate\u201D");
    for (const QString& notice :
         {QStringLiteral("The design \u201CBirthday/Kids/Balloons\u201D could not be used."),
          QStringLiteral("3 designs could not be used (they arrived damaged or not at all) and are left out of the "
                         "library: %1; they are asked for again at the next start.")
              .arg(names),
          QStringLiteral("12 designs could not be used (they arrived damaged or not at all) and are left out of the "
                         "library: %1, %1, 6 more; they are asked for again at the next start.")
              .arg(names)}) {
        SCOPED_TRACE(notice.toStdString());
        WelcomeState state;
        state.notice = notice;
        view.setState(state);
        const QRect shown = view.noticeLabel()->geometry();
        ASSERT_TRUE(view.noticeLabel()->isVisible());
        EXPECT_GE(shown.height(), view.noticeLabel()->heightForWidth(shown.width())) << "all of it shown";
        EXPECT_LE(shown.bottom(), view.height());
        for (WelcomeButton* button : buttonsOf(view)) {
            EXPECT_FALSE(button->geometry().intersects(shown))
                << qPrintable(button->accessibleName()) << " at " << button->geometry().bottom() << ", notice from "
                << shown.top();
            EXPECT_GE(button->geometry().top(), 0);
        }
    }
}

TEST_F(WelcomeLibraryTest, AFailedDownloadShowsItsErrorAndRetryPreparesTheLibrary)
{
    // The server's port, then the server stopped.
    quint16 port = 0;
    QString endpoint;
    {
        ContentServer probe(served.path());
        ASSERT_TRUE(probe.listen(0));
        port = probe.port();
        endpoint = probe.endpoint();
    }
    QTemporaryDir folder;
    SettingsStore settings(folder.filePath(QStringLiteral("settings.ini")));
    NotificationCenter center;
    AppServices::Options options;
    options.center = &center;
    options.settings = &settings;
    options.startFonts = false;
    AppServices root(std::move(options));
    LibraryServices& library = root.library();
    library.soap().setEndpoint(endpoint);
    library.soap().setTransferTimeout(std::chrono::milliseconds(3000));
    AppInitializationService initializer(AppInitializationService::environmentOf(library));

    int retries = 0;
    ContentView::Environment env;
    ContentView* viewPointer = nullptr;
    env.retry = [&] {
        ++retries;
        startLibraryTask(library, viewPointer);
    };
    ContentView view(std::move(env));
    viewPointer = &view;
    view.follow(library.backup(), initializer, library.designSync());
    view.show();
    EXPECT_EQ(view.overlay(), ContentView::Overlay::none) << "nothing started yet";

    startLibraryTask(library, &view);
    ASSERT_TRUE(waitFor([&] { return view.overlay() == ContentView::Overlay::failure; }));
    EXPECT_EQ(view.errorLabel()->text(), library.backup().downloadError()->localizedDescription());
    EXPECT_FALSE(view.errorLabel()->text().isEmpty());
    EXPECT_EQ(view.messageLabel()->text(), QStringLiteral("Downloading required files..."));
    for (WelcomeButton* button : buttonsOf(view))
        EXPECT_FALSE(button->isEnabled());
    keepScreenshot(view, QStringLiteral("welcome-download-failed-live"));

    ContentServer server(served.path());
    ASSERT_TRUE(server.listen(port));
    // A server slow to answer: the screen shows how many files are in meanwhile.
    ContentServer::Faults slow;
    slow.delay = std::chrono::milliseconds(300);
    server.setFaults(slow);
    QTest::mouseClick(view.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    ASSERT_TRUE(waitFor([&] { return view.messageLabel()->text().startsWith(QStringLiteral("Downloading required files... (")); }));
    EXPECT_TRUE(view.messageLabel()->text().endsWith(QStringLiteral(" of 8)"))) << view.messageLabel()->text().toStdString();
    EXPECT_EQ(view.messageLabel()->accessibleName(), view.messageLabel()->text());
    server.setFaults({});
    ASSERT_TRUE(waitFor(
        [&] {
            return initializer.hasPreloaded() && !library.designSync().isSyncing()
                   && view.overlay() == ContentView::Overlay::none;
        },
        60000));
    for (WelcomeButton* button : buttonsOf(view))
        EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(library.backup().downloadError().has_value());
    EXPECT_EQ(initializer.loadingMessage(), QStringLiteral("Loading content library..."));
    EXPECT_EQ(library.designSync().downloadTotal(), 12);
}

// A synchronisation whose answers hold nothing usable (every design named
// otherwise than asked) stores nothing: the welcome window says why, as for
// a failed download, and Retry runs the synchronisation again.
TEST_F(WelcomeLibraryTest, ASynchronisationThatStoresNothingShowsWhyAndRetryRunsItAgain)
{
    ContentServer server(served.path());
    ASSERT_TRUE(server.listen(0));
    ContentServer::Faults renamed;
    for (const DesignReference& design : designs)
        renamed.answerPaths.insert("Layouts/" + design.path, "../../" + design.id + ".qmrf");
    server.setFaults(renamed);
    QTemporaryDir folder;
    SettingsStore settings(folder.filePath(QStringLiteral("settings.ini")));
    NotificationCenter center;
    AppServices::Options options;
    options.center = &center;
    options.settings = &settings;
    options.startFonts = false;
    AppServices root(std::move(options));
    LibraryServices& library = root.library();
    library.soap().setEndpoint(server.endpoint());
    AppInitializationService initializer(AppInitializationService::environmentOf(library));
    DesignSyncManager& sync = library.designSync();

    int retries = 0;
    ContentView::Environment env;
    env.retry = [&] {
        ++retries;
        sync.retry(library.contentTree().allDesignFiles());
    };
    ContentView view(std::move(env));
    view.follow(library.backup(), initializer, sync);
    view.show();
    startLibraryTask(library, &view);
    ASSERT_TRUE(waitFor([&] { return sync.isFinished() && view.overlay() == ContentView::Overlay::failure; }, 60000));
    ASSERT_TRUE(sync.failure());
    EXPECT_EQ(view.errorLabel()->text(), *sync.failure());
    EXPECT_TRUE(view.errorLabel()->text().contains(QStringLiteral("could be used"))) << view.errorLabel()->text().toStdString();
    EXPECT_FALSE(library.appSettings().hasCompletedInitialDesignSync());
    EXPECT_EQ(sync.downloadProcessed(), 0);
    for (WelcomeButton* button : buttonsOf(view))
        EXPECT_FALSE(button->isEnabled());

    server.setFaults({});
    QTest::mouseClick(view.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    ASSERT_TRUE(waitFor([&] { return sync.isFinished() && !sync.isSyncing() && view.overlay() == ContentView::Overlay::none; },
                        60000));
    EXPECT_FALSE(sync.failure());
    EXPECT_TRUE(library.appSettings().hasCompletedInitialDesignSync());
    EXPECT_EQ(sync.downloadProcessed(), int(designs.size()));
    for (WelcomeButton* button : buttonsOf(view))
        EXPECT_TRUE(button->isEnabled());
}

// One design of the catalogue arrives cut short: the welcome window is usable
// with the others at once and at every later start, names the bad design
// under its buttons, and the browsers leave it out.
TEST_F(WelcomeLibraryTest, ABrokenDesignLeavesTheLibraryUsableNamedAndLeftOut)
{
    ContentServer server(served.path());
    ASSERT_TRUE(server.listen(0));
    const DesignReference bad = designs[3];
    const QByteArray whole = [&] {
        QFile file(served.path() + "/Layouts/" + bad.path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(whole.isEmpty());
    ContentServer::Faults cut;
    cut.answerData.insert("Layouts/" + bad.path, whole.left(whole.size() / 2));
    server.setFaults(cut);
    QTemporaryDir folder;
    SettingsStore settings(folder.filePath(QStringLiteral("settings.ini")));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "a later start");
        NotificationCenter center;
        AppServices::Options options;
        options.center = &center;
        options.settings = &settings;
        options.startFonts = false;
        AppServices root(std::move(options));
        LibraryServices& library = root.library();
        library.soap().setEndpoint(server.endpoint());
        AppInitializationService initializer(AppInitializationService::environmentOf(library));
        DesignSyncManager& sync = library.designSync();
        ContentView view(ContentView::Environment{});
        view.follow(library.backup(), initializer, sync);
        view.show();
        bool failed = false;
        QObject::connect(&sync, &DesignSyncManager::isFinishedChanged, [&] { failed |= sync.failure().has_value(); });
        startLibraryTask(library, &view);
        ASSERT_TRUE(waitFor([&] { return initializer.hasPreloaded() && sync.isFinished() && !sync.isRunning(); }, 60000));
        QTest::qWait(20);
        EXPECT_FALSE(failed);
        EXPECT_EQ(view.overlay(), ContentView::Overlay::none);
        for (WelcomeButton* button : buttonsOf(view))
            EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(library.appSettings().hasCompletedInitialDesignSync());
        const ThumbnailManager::Environment browsers = library.thumbnailEnvironment();
        EXPECT_TRUE(browsers.isArcTextDesign(bad.id)) << "the browsers leave it out";
        EXPECT_FALSE(browsers.isArcTextDesign(*sync.safeDesignIDs.begin()));
        if (start == 0) {
            EXPECT_TRUE(view.noticeLabel()->isVisible());
            EXPECT_TRUE(view.noticeLabel()->text().contains(bad.path.chopped(5))) << view.noticeLabel()->text().toStdString();
            EXPECT_TRUE(view.noticeLabel()->text().contains(QStringLiteral("asked for again")));
            EXPECT_EQ(view.noticeLabel()->accessibleName(), view.noticeLabel()->text());
            keepScreenshot(view, QStringLiteral("welcome-broken-design-named"));
        } else {
            EXPECT_FALSE(view.noticeLabel()->isVisible()) << "named once";
        }
    }
}

TEST_F(WelcomeLibraryTest, ToolPreparesAFreshHomeAndFailsWithoutAServer)
{
    ContentServer server(served.path());
    ASSERT_TRUE(server.listen(0));
    QTemporaryDir home;
    const ToolRun run = runQmrfTool(home, {"library", "prepare", "--endpoint", server.endpoint()}, {.timeoutMs = 60000});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err) << qPrintable(run.out);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral(R"({"loadingMessage": "Initializing...", "isPreloading": false, "isSyncing": false})"));
    QStringList messages;
    bool synced = false;
    for (const QString& line : lines) {
        const QJsonObject state = QJsonDocument::fromJson(line.toUtf8()).object();
        ASSERT_EQ(state.keys().size(), 3) << qPrintable(line);
        const QString message = state.value(QStringLiteral("loadingMessage")).toString();
        if (messages.isEmpty() || messages.last() != message)
            messages << message;
        synced |= state.value(QStringLiteral("isSyncing")).toBool();
    }
    EXPECT_EQ(messages, (QStringList{"Initializing...", "Downloading required files...", "Loading content library..."}));
    EXPECT_TRUE(synced) << "a fresh home synchronises its designs";
    EXPECT_EQ(lines.last(),
              QStringLiteral(R"({"loadingMessage": "Loading content library...", "isPreloading": false, "isSyncing": false})"));
    for (const char* catalogue : {"Layouts", "Graphics", "Blanks"}) {
        EXPECT_TRUE(QFileInfo::exists(
            home.filePath(QStringLiteral("data/Tallowby Quillory v23/Backup/%1/ContentTree.xml").arg(QLatin1String(catalogue)))))
            << catalogue;
    }

    // Nothing answers on port 9.
    QTemporaryDir fresh;
    const ToolRun stopped =
        runQmrfTool(fresh, {"library", "prepare", "--endpoint", "http://127.0.0.1:9/ESDWebservice.asmx"}, {.timeoutMs = 60000});
    EXPECT_EQ(stopped.exitCode, 1) << qPrintable(stopped.out);
    EXPECT_FALSE(stopped.err.trimmed().isEmpty());
    EXPECT_TRUE(stopped.out.contains(QStringLiteral("Downloading required files...")));
}
