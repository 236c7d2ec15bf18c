// The application shell in-process: the window manager with stand-in
// windows, naming and opening of editor windows, the launch, the quit
// review, the connectivity monitor and the one-instance socket.
#include "../editor/EditorTestSupport.h"
#include "Alerts.h"

#include "ContentServer.h"
#include "QmrfToolRun.h"
#include "app/AppAlerts.h"
#include "app/AppCommands.h"
#include "app/AppDelegate.h"
#include "app/AppMenus.h"
#include "app/AppServices.h"
#include "app/AppShell.h"
#include "app/EditorWindowManager.h"
#include "app/HelpBook.h"
#include "app/LibraryStartup.h"
#include "app/NetworkMonitorService.h"
#include "app/SingleInstance.h"
#include "app/WelcomeWindow.h"
#include "app/WindowManager.h"
#include "artwork/ArtworkCache.h"
#include "editing/EditingServices.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "editing/RecentDocuments.h"
#include "editor/CalendarSetupWindowController.h"
#include "editor/DocumentSetupWindowController.h"
#include "editor/EditorDocument.h"
#include "editor/EditorFileDialogs.h"
#include "editor/EditorWindowController.h"
#include "library/BackupService.h"
#include "library/LibraryLocation.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"
#include "platform/NotificationCenter.h"
#include "platform/QuitSignals.h"
#include "platform/SettingsStore.h"
#include "platform/SharedWorkers.h"
#include "printing/PdfPrintBackend.h"
#include "printing/PrintFlow.h"
#include "printing/PrintTipWindowController.h"
#include "printing/PrintingServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPdfDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QPromise>
#include <QSemaphore>

#include <thread>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>

#include "browsers/BrowserWindowController.h"
#include "WaitFor.h"
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace testeditor;

namespace {

using testwait::waitFor;

// A browser or picker: a plain window whose close button runs the
// controller's will-close handler, as the real ones do.
class StandInWindow : public QWidget {
public:
    std::function<void()> willClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (willClose)
            willClose();
        QWidget::closeEvent(event);
    }
};

class ShellStandInController : public WindowController {
public:
    explicit ShellStandInController(QList<QString>* closes, WindowManager::Kind kind) : m_closes(closes), m_kind(kind)
    {
        m_window = new StandInWindow;
        m_window->resize(300, 200);
        m_window->willClose = [this] {
            if (!m_closingHere)
                emit windowWillClose();
        };
        m_window->winId();
    }
    ~ShellStandInController() override { delete m_window; }
    QWindow* window() const override { return m_window->windowHandle(); }
    void setTitle(const QString& title) override { m_window->setWindowTitle(title); }
    void show() override { m_window->show(); }
    void close() override
    {
        m_closingHere = true;
        m_window->close();
        m_closingHere = false;
        m_closes->append(m_window->windowTitle());
    }
    StandInWindow* widget() const { return m_window; }
    WindowManager::Kind kind() const { return m_kind; }

private:
    QList<QString>* m_closes;
    WindowManager::Kind m_kind;
    StandInWindow* m_window;
    bool m_closingHere = false;
};

// Save As answers with the path a test sets.
class AnsweringDialogs : public EditorFileDialogs {
public:
    std::optional<QString> chooseSaveFile(QWidget*, const QString&, const QString&, const QString&,
                                          const QString& name, const QString&) override
    {
        offered << name;
        return answer;
    }
    bool confirmRevert(QWidget*, const QString&) override { return false; }
    bool confirmSaveOverChangedFile(QWidget*, const QString& designName) override
    {
        changedFiles << designName;
        return saveOverChangedFile;
    }
    QString answer;
    // The names the dialogs offered, in order.
    QStringList offered;
    // The designs whose file had changed on disk when they were saved, and the answer.
    QStringList changedFiles;
    bool saveOverChangedFile = false;
};

// Hears every event of the objects it is installed on, and lets each through.
class EventWatch : public QObject {
public:
    explicit EventWatch(std::function<void(QEvent*)> heard) : m_heard(std::move(heard)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        m_heard(event);
        return false;
    }

private:
    std::function<void(QEvent*)> m_heard;
};

} // namespace

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The library folder of this test alone.
        LibraryLocation::setApplicationSupportProvider([this] { return folder.filePath("support"); });
        settings = std::make_unique<SettingsStore>(folder.filePath("settings.conf"));
        // Nothing answers on the endpoint unless a test starts a server.
        settings->setString(QLatin1String(SOAPService::endpointSettingsKey),
                            QStringLiteral("http://127.0.0.1:9/ESDWebservice.asmx"));
        AppServices::Options options;
        options.center = &center;
        options.settings = settings.get();
        options.startFonts = false;
        options.panelEnvironment.toolbarOf = &EditorWindowController::toolbarOf;
        root = std::make_unique<AppServices>(std::move(options));
        root->library().soap().setTransferTimeout(std::chrono::milliseconds(3000));

        WindowManager::Environment windows;
        windows.makeController = [this](WindowManager::Kind kind) -> std::unique_ptr<WindowController> {
            ++made[int(kind)];
            auto controller = std::make_unique<ShellStandInController>(&closed, kind);
            return controller;
        };
        windows.makeWelcomeWindow = [this]() -> QWindow* {
            ++welcomesMade;
            welcome = new WelcomeWindow;
            editors->menus().install(*welcome);
            return welcome->windowHandle();
        };
        windows.schedule = [this](std::chrono::milliseconds delay, QObject*, std::function<void()> work) {
            scheduled.append({delay, std::move(work)});
        };
        windowManager = std::make_unique<WindowManager>(center, settings.get(), std::move(windows));
        editors = std::make_unique<EditorWindowManager>(*root, *windowManager);
        editors->setFileDialogs(&dialogs);
        AppDelegate::Environment environment;
        environment.askToQuit = [this](const QString& text, const QString& informative) {
            asked << text << informative;
            return answer;
        };
        environment.chooseFile = [this](std::function<void(const QString&)> chosen) { chosen(chosenFile); };
        environment.libraryTask = [this](QObject* context) {
            return libraryTask ? libraryTask() : startLibraryTask(root->library(), context);
        };
        delegate = std::make_unique<AppDelegate>(*root, *windowManager, *editors, root->networkMonitor(),
                                                 std::move(environment));
        center.addObserver(NotificationNames::windowManagerDidChangeState, &observer,
                           [this](const Notification& n) {
                               EXPECT_EQ(n.object, windowManager.get());
                               ++changes;
                           });
    }

    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget))
                delete widget;
        }
        delete welcome.data();
        delegate.reset();
        editors.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windowManager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        root.reset();
        settings.reset();
        LibraryLocation::setApplicationSupportProvider(nullptr);
    }

    QString write(const QString& name, int panels = 1)
    {
        const QString path = folder.filePath(name);
        testeditor::writeDocument(path, makeCard(panels, 300, 1000, 5000, 7000, 1));
        return path;
    }

    // The named editor windows, by name.
    QStringList names() const { return editors->editorWindows().keys(); }

    // `count` windows named, their documents in.
    bool allSettled(int count)
    {
        if (!waitFor([&] { return editors->editorWindows().size() == count; }))
            return false;
        for (const QPointer<EditorWindowController>& window : editors->editorWindows()) {
            if (window)
                window->document().settle();
        }
        return true;
    }

    // Opens `path` as the Finder would, and gives the text of the "Objects
    // Left Out" alert it brings (closing it) and the document once it is in
    // its window: the alert comes as the file is read, before that.
    struct LeftOut {
        QString said;
        QString accessibleName;
        const QMRFFile* document = nullptr;
    };
    LeftOut openWithObjectsLeftOut(const QString& path)
    {
        int opened = -1;
        delegate->openURLs({path}, [&](int n) { opened = n; });
        if (!waitFor([&] { return opened >= 0 && !alerts("Objects Left Out").isEmpty(); }) || opened != 1)
            return {};
        QMessageBox* box = alerts("Objects Left Out").first();
        LeftOut leftOut{box->text(), box->accessibleName()};
        delete box;
        if (!allSettled(1))
            return leftOut;
        const QMRFFileHandler& handler = editors->editorWindows().first()->document().handler();
        if (waitFor([&] { return handler.qmrfFile().has_value(); }))
            leftOut.document = &*handler.qmrfFile();
        return leftOut;
    }

    void edit(EditorWindowController* window)
    {
        EditorDocument& document = window->document();
        ASSERT_TRUE(document.handler().moveSite(QStringLiteral("site-0-0"), 10, 10, &document.undoStack()));
        ASSERT_TRUE(waitFor([&] { return window->isWindowModified(); }));
    }

    EditorWindowController* named(const QString& name) const { return editors->editorWindows().value(name); }

    // The editor windows on screen, named or still opening.
    static int editorWindowsShown()
    {
        int shown = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            shown += qobject_cast<EditorWindowController*>(widget) && widget->isVisible();
        return shown;
    }

    // What `main` does once its loop has ended.
    void takeDownAsMainDoes()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget))
                delete widget;
        }
        delegate.reset();
        editors.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir folder;
    NotificationCenter center;
    QObject observer;
    int changes = 0;
    std::map<int, int> made;
    int welcomesMade = 0;
    QPointer<WelcomeWindow> welcome;
    QList<QString> closed;
    QList<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    QStringList asked;
    AppDelegate::QuitAnswer answer = AppDelegate::QuitAnswer::cancel;
    QString chosenFile;
    // The launch's library task, when a test gives its own.
    std::function<QFuture<bool>()> libraryTask;
    AnsweringDialogs dialogs;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppServices> root;
    std::unique_ptr<WindowManager> windowManager;
    std::unique_ptr<EditorWindowManager> editors;
    std::unique_ptr<AppDelegate> delegate;
};

// ---- The window manager ----

TEST_F(ShellTest, WelcomeWindowIsOneWindowFoundByTitleAndName)
{
    settings->setBool(WindowManager::showWelcomeScreenKey, false);
    windowManager->showWelcomeScreen(false);
    EXPECT_EQ(welcomesMade, 0);
    EXPECT_EQ(changes, 0);

    windowManager->showWelcomeScreen(true);
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_EQ(welcome->windowTitle(), QStringLiteral("Tallowby Quillory v23"));
    EXPECT_EQ(welcome->accessibleName(), QStringLiteral("Tallowby Quillory v23"));
    EXPECT_EQ(welcome->objectName(), QStringLiteral("Main Window"));
    EXPECT_EQ(welcome->content()->size(), QSize(800, 596));
    EXPECT_EQ(welcome->minimumSize(), welcome->maximumSize());
    EXPECT_EQ(windowManager->welcomeWindow(), welcome->windowHandle());
    EXPECT_EQ(changes, 1);
    // The shared menu bar: the application menu first, with Quit.
    ASSERT_FALSE(welcome->menuBar()->actions().isEmpty());
    EXPECT_EQ(welcome->menuBar()->actions().first()->menu()->accessibleName(), QStringLiteral("Tallowby Quillory"));
    EXPECT_EQ(welcome->menuBar()->actions().first()->menu()->actions().last(),
              editors->menus().action(QStringLiteral("Quit Tallowby Quillory")));
    // A picture to look at, when asked for.
    if (qEnvironmentVariableIsSet("QUILLORY_SCREENSHOTS"))
        welcome->grab().save(qEnvironmentVariable("QUILLORY_SCREENSHOTS") + QStringLiteral("/welcome-window.png"));

    // Visible: fronted by its title, not made again.
    windowManager->showWelcomeScreen(true);
    EXPECT_EQ(welcomesMade, 1);
    EXPECT_EQ(changes, 2);

    // Closed, it is hidden and kept; the name search finds it again.
    QPointer<WelcomeWindow> kept = welcome;
    welcome->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->isVisible());
    windowManager->showWelcomeScreen(true);
    EXPECT_EQ(welcomesMade, 1);
    EXPECT_TRUE(kept->isVisible());
    EXPECT_EQ(changes, 3);
}

TEST_F(ShellTest, BrowserOpenedTwiceClosesTheWelcomeWindowOnce)
{
    windowManager->showWelcomeScreen(true);
    ASSERT_TRUE(welcome && welcome->isVisible());
    changes = 0;

    windowManager->openDesignBrowser();
    windowManager->openDesignBrowser();
    EXPECT_EQ(made[int(WindowManager::Kind::designBrowser)], 1);
    auto* browser = static_cast<ShellStandInController*>(windowManager->designBrowserWindowController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->widget()->windowTitle(), QStringLiteral("Choose a Design"));
    EXPECT_TRUE(browser->widget()->isVisible());
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(scheduled.size(), 1);
    EXPECT_EQ(scheduled[0].first, std::chrono::milliseconds(300));
    EXPECT_TRUE(welcome->isVisible());
    scheduled[0].second();
    EXPECT_FALSE(welcome->isVisible());
    EXPECT_EQ(changes, 2);

    // Its own close empties the field and tells, and the welcome window,
    // left alone, comes back (and tells); the editor's did-close then does nothing.
    browser->widget()->close();
    EXPECT_FALSE(windowManager->designBrowserWindowController());
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_EQ(changes, 4);
    windowManager->designBrowserDidClose();
    EXPECT_EQ(changes, 4);

    // The creator, closed by the manager when an editor comes on screen.
    windowManager->openDesignCreator();
    EXPECT_EQ(changes, 5);
    ASSERT_TRUE(windowManager->designCreatorWindowController());
    windowManager->designCreatorDidClose();
    EXPECT_FALSE(windowManager->designCreatorWindowController());
    EXPECT_EQ(closed, (QList<QString>{"Choose a Design", "Design from Scratch"}));
    EXPECT_EQ(changes, 6);
    // Closing the welcome window tells.
    scheduled.clear();
    windowManager->closeWelcomeScreen();
    EXPECT_EQ(changes, 7);
}

TEST_F(ShellTest, PickersNeverTellAndAreMadeAgainAfterClosing)
{
    using Kind = WindowManager::Kind;
    // The welcome window stays on screen: no picker's close brings it back.
    windowManager->showWelcomeScreen(true);
    changes = 0;
    windowManager->openGraphicsPicker();
    windowManager->openGraphicsPicker();
    EXPECT_EQ(made[int(Kind::graphicsPicker)], 1);
    auto* graphics = static_cast<ShellStandInController*>(windowManager->graphicsPickerController());
    ASSERT_TRUE(graphics);
    graphics->widget()->close();
    // Kept after its window closed, replaced at the next request.
    EXPECT_EQ(windowManager->graphicsPickerController(), graphics);
    windowManager->openGraphicsPicker();
    EXPECT_EQ(made[int(Kind::graphicsPicker)], 2);
    EXPECT_NE(windowManager->graphicsPickerController(), graphics);

    struct Case {
        Kind kind;
        std::function<void()> open;
        std::function<WindowController*()> field;
        QString title;
    };
    const QList<Case> cases{
        {Kind::shapesPicker, [this] { windowManager->openShapesPicker(); },
         [this] { return windowManager->shapesPickerWindowController(); }, "Shapes Picker"},
        {Kind::framesPicker, [this] { windowManager->openFramesPicker(); },
         [this] { return windowManager->framesPickerWindowController(); }, "Frames Picker"},
    };
    for (const Case& c : cases) {
        c.open();
        c.open();
        EXPECT_EQ(made[int(c.kind)], 1) << qPrintable(c.title);
        auto* picker = static_cast<ShellStandInController*>(c.field());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->widget()->windowTitle(), c.title);
        picker->widget()->close();
        EXPECT_FALSE(c.field()) << qPrintable(c.title);
        c.open();
        EXPECT_EQ(made[int(c.kind)], 2) << qPrintable(c.title);
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(ShellTest, WithoutWindowsEachRequestIsLogged)
{
    WindowManager bare(center);
    QSignalSpy requested(&bare, &WindowManager::requested);
    bare.openDesignBrowser();
    bare.openShapesPicker();
    bare.showWelcomeScreen(true);
    ASSERT_EQ(requested.count(), 3);
    EXPECT_EQ(requested[0][0].toString(), QStringLiteral("openDesignBrowser"));
    EXPECT_EQ(requested[2][0].toString(), QStringLiteral("createWelcomeWindow"));
    EXPECT_FALSE(bare.designBrowserWindowController());
    EXPECT_EQ(changes, 0);
}

// ---- Editor windows: names, batches, recent documents ----

TEST_F(ShellTest, NamesFollowTheOrderOpenedNotTheParse)
{
    // The first file is by far the slowest to read.
    editors->openFiles({write("big.qmrf", 60), write("b.qmrf"), write("c.qmrf"), write("d.qmrf")});
    ASSERT_TRUE(allSettled(4));
    EXPECT_EQ(names(), (QStringList{"Untitled", "Untitled 2", "Untitled 3", "Untitled 4"}));
    EXPECT_EQ(QFileInfo(*named("Untitled")->document().handler().currentFilePath()).fileName(), "big.qmrf");
    EXPECT_EQ(QFileInfo(*named("Untitled 4")->document().handler().currentFilePath()).fileName(), "d.qmrf");
    EXPECT_EQ(editors->currentDesignName(), QStringLiteral("Untitled 4"));

    named("Untitled")->close();
    EXPECT_EQ(editors->nextWindowName(), QStringLiteral("Untitled"));
    QPointer<EditorWindowController> next = editors->openEditor(write("e.qmrf"));
    ASSERT_TRUE(next);
    // Titled with its file until its document is in.
    EXPECT_TRUE(next->windowTitle().startsWith(QStringLiteral("e.qmrf")));
    ASSERT_TRUE(waitFor([&] { return next->designName() == QStringLiteral("Untitled"); }));
    // Registered as "Untitled", titled with its file's name.
    EXPECT_EQ(next->windowTitle(), QStringLiteral("e[*]"));

    // removeEditor without a name forgets the window named last.
    editors->removeEditor(QString());
    EXPECT_FALSE(editors->editorWindows().contains(QStringLiteral("Untitled")));
}

TEST_F(ShellTest, FilesFromOutsideSkipTheBadOnesAndOpenTheRest)
{
    const QString a = write("a.qmrf");
    const QString bad = folder.filePath("BAD.qmrf");
    QFile junk(bad);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("<?xml version=\"1.0\"?><ZEDocument><GreetingCard");
    junk.close();
    const QString c = folder.filePath("c.QMRF");
    testeditor::writeDocument(c, makeCard(2, 300, 1000, 5000, 7000, 1));
    const QString notes = folder.filePath("notes.txt");
    QFile(notes).open(QIODevice::WriteOnly);

    int opened = -1;
    delegate->openURLs({a, bad, c, notes}, [&](int n) { opened = n; });
    ASSERT_TRUE(waitFor([&] { return opened >= 0; }));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(names(), (QStringList{"Untitled", "Untitled 2"}));
    EXPECT_EQ(*named("Untitled")->document().handler().currentFilePath(), a);
    EXPECT_EQ(*named("Untitled 2")->document().handler().currentFilePath(), c);
    const QList<QMessageBox*> boxes = alerts("Cannot Open Document");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first()->text(), QStringLiteral("The document \"BAD.qmrf\" could not be opened."));
    EXPECT_EQ(boxes.first()->accessibleName(), boxes.first()->text());
    // Words a user understands, then the reader's own; no path (the text names the file).
    EXPECT_TRUE(boxes.first()->informativeText().startsWith(
        QStringLiteral("The file is not a design file, or it is damaged. Details: ")))
        << qPrintable(boxes.first()->informativeText());
    EXPECT_FALSE(boxes.first()->informativeText().contains(folder.path()));
    // The file that is no design is said to be left aside.
    const QList<QMessageBox*> others = alerts("Not a Design");
    ASSERT_EQ(others.size(), 1);
    EXPECT_EQ(others.first()->text(), QStringLiteral("\"notes.txt\" is not a design."));
    EXPECT_TRUE(others.first()->informativeText().startsWith(QStringLiteral("Only designs")));
    delete others.first();
    const QStringList recent = RecentDocuments(*settings).paths();
    ASSERT_GE(recent.size(), 2);
    EXPECT_EQ(recent.mid(0, 2), (QStringList{c, a}));
    // The failed window took no name and is gone.
    EXPECT_EQ(editors->editorWindows().size(), 2);

    // Several failures in one batch: one alert listing each.
    delete boxes.first();
    delegate->openURLs({folder.filePath("missing.qmrf"), bad});
    ASSERT_TRUE(waitFor([] { return !alerts("Cannot Open Document").isEmpty(); }));
    QMessageBox* both = alerts("Cannot Open Document").first();
    EXPECT_EQ(both->text(), QStringLiteral("2 documents could not be opened."));
    EXPECT_TRUE(both->informativeText().contains(QStringLiteral("missing.qmrf: ")));
    EXPECT_TRUE(both->informativeText().contains(QStringLiteral("BAD.qmrf: ")));
}

// Pages that cannot be drawn (a side at or below 0 or beyond any page, a
// resolution of 0): the window refuses the file as the tool does, in the
// same words, instead of opening an empty or broken canvas.
TEST_F(ShellTest, ImpossiblePagesAreRefusedByTheWindowInTheToolsWords)
{
    struct Case {
        const char* name;
        std::function<void(QMRFFile&)> damage;
        const char* says;
    };
    const Case cases[] = {
        {"negative.qmrf", [](QMRFFile& f) { f.zedocument.greetingCard.panels[0].layoutWidth = -5000; },
         "page 1 is -5000 by 7000 layout units: a page's sides must be above 0"},
        {"zero.qmrf", [](QMRFFile& f) { f.zedocument.greetingCard.panels[1].layoutHeight = 0; },
         "page 2 is 5000 by 0 layout units: a page's sides must be above 0"},
        {"huge.qmrf", [](QMRFFile& f) { f.zedocument.greetingCard.panels[0].layoutWidth = 1e15; },
         "page 1 is 1e+12 by 7 inches, larger than any page can be"},
        {"dpi0.qmrf", [](QMRFFile& f) { f.zedocument.greetingCard.dpi = 0; },
         "its resolution (DPI 0) is not above 0"},
        {"scale0.qmrf", [](QMRFFile& f) { f.zedocument.greetingCard.layoutInch = 0; },
         "its layout scale (LayoutInch 0) is not above 0"},
    };
    QTemporaryDir home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMRFFile card = makeCard(2, 300, 1000, 5000, 7000, 1);
        c.damage(card);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        testeditor::writeDocument(path, card);
        const int windows = int(editors->editorWindows().size());
        delegate->openURLs({path});
        ASSERT_TRUE(waitFor([] { return !alerts("Cannot Open Document").isEmpty(); }));
        QMessageBox* box = alerts("Cannot Open Document").first();
        EXPECT_EQ(box->informativeText(),
                  QStringLiteral("The file is not a design file, or it is damaged. Details: ") + QLatin1String(c.says));
        delete box;
        EXPECT_EQ(int(editors->editorWindows().size()), windows);
        const ToolRun run = runQmrfTool(home, {"render", path, folder.filePath("page.png")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
    }
}

// Objects whose position or size no page can hold are left out of the
// document, and the window and the tool both say how many of which kind,
// and that a save leaves them out; the rest opens.
TEST_F(ShellTest, ObjectsThatCannotBeDrawnAreLeftOutAndNamed)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QMRFFile card = makeCard(2, 300, 1000, 5000, 7000, 3);
    auto& sites0 = card.zedocument.greetingCard.panels[0].sites;
    auto& sites1 = card.zedocument.greetingCard.panels[1].sites;
    sites0[0].placement.pivot.x = nan;
    sites0[1].placement.length = 1e300;
    sites1[2].type = 8;
    sites1[2].placement.pivot.y = -inf;
    const QString path = folder.filePath(QStringLiteral("garbage.qmrf"));
    testeditor::writeDocument(path, card);
    const QString says = QStringLiteral("1 text and 2 pictures were left out: their position or size is not a number "
                                        "or lies beyond any page. Saving the document will leave them out.");

    const LeftOut leftOut = openWithObjectsLeftOut(path);
    EXPECT_EQ(leftOut.said, says);
    EXPECT_EQ(leftOut.accessibleName, says);
    ASSERT_TRUE(leftOut.document);
    const auto& panels = leftOut.document->zedocument.greetingCard.panels;
    EXPECT_EQ(panels[0].sites.size(), 1);
    EXPECT_EQ(panels[1].sites.size(), 2);

    QTemporaryDir home;
    const ToolRun run = runQmrfTool(home, {"render", path, folder.filePath("page.png")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(says)) << run.err.toStdString();
}

// Every other impossible number is left out the same way, each kind of
// fault named in its own sentence, in the window as in the tool: a turn that
// is no number, a width below 0, a colour that is no number.
TEST_F(ShellTest, ImpossibleTurnsSizesAndColoursAreLeftOutAndNamed)
{
    QMRFFile card = makeCard(1, 300, 1000, 5000, 7000, 3);
    auto& sites = card.zedocument.greetingCard.panels[0].sites;
    sites[0].type = 8;
    sites[0].placement.baselineAngle = std::numeric_limits<double>::quiet_NaN();
    sites[1].placement.length = -500;
    sites[2].type = 1024;
    sites[2].fillColor = QMRFFile::GreetingCard::Panel::Site::FillColor{0.5, std::numeric_limits<double>::quiet_NaN(), 0, 1};
    const QString path = folder.filePath(QStringLiteral("impossible.qmrf"));
    testeditor::writeDocument(path, card);
    const QString says = QStringLiteral(
        "1 text was left out: its turn or slant is not a number or is larger than any angle. "
        "1 picture was left out: its width or height is below 0. "
        "1 shape was left out: its colour has a component that is not a number between 0 and 1. "
        "Saving the document will leave them out.");

    const LeftOut leftOut = openWithObjectsLeftOut(path);
    EXPECT_EQ(leftOut.said, says);
    ASSERT_TRUE(leftOut.document);
    EXPECT_EQ(leftOut.document->zedocument.greetingCard.panels[0].sites.size(), 0);

    QTemporaryDir home;
    const ToolRun run = runQmrfTool(home, {"render", path, folder.filePath("page.png")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(says)) << run.err.toStdString();
}

TEST_F(ShellTest, OpenPanelOpensItsChoiceAndShowsAFailure)
{
    chosenFile = write("chosen.qmr");
    center.post(NotificationNames::requestOpenFile);
    ASSERT_TRUE(allSettled(1));
    EXPECT_EQ(RecentDocuments(*settings).paths().value(0), chosenFile);

    chosenFile = folder.filePath("gone.qmrf");
    center.post(NotificationNames::requestOpenFile);
    ASSERT_TRUE(waitFor([] { return !alerts("Cannot Open Document").isEmpty(); }));
    EXPECT_EQ(alerts("Cannot Open Document").first()->text(),
              QStringLiteral("The document \"gone.qmrf\" could not be opened."));
}

// ---- The quit review ----

TEST_F(ShellTest, QuitReview)
{
    using Answer = AppDelegate::QuitAnswer;
    // Nothing edited: quits at once, whatever else is open.
    windowManager->showWelcomeScreen(true);
    windowManager->openDesignBrowser();
    windowManager->openGraphicsPicker();
    editors->openFiles({write("one.qmrf"), write("two.qmrf")});
    ASSERT_TRUE(allSettled(2));
    EXPECT_TRUE(delegate->applicationShouldTerminate());
    EXPECT_TRUE(asked.isEmpty());

    EditorWindowController* first = named("Untitled");
    EditorWindowController* second = named("Untitled 2");
    edit(second);
    answer = Answer::cancel;
    EXPECT_FALSE(delegate->applicationShouldTerminate());
    // One design is named as its window is titled.
    EXPECT_EQ(asked, (QStringList{"Do you want to save the changes you made to \"two\"?",
                                  "Your changes will be lost if you don't save them."}));

    // Two windows saved under one name are both asked about.
    edit(first);
    const QString birthday = folder.filePath("Birthday.qmrf");
    dialogs.answer = birthday;
    ASSERT_TRUE(first->showSaveAsPanel());
    ASSERT_TRUE(second->showSaveAsPanel());
    EXPECT_EQ(editors->editorWindows().values(QStringLiteral("Birthday")).size(), 2);
    edit(first);
    edit(second);
    asked.clear();
    answer = Answer::reviewChanges;
    EXPECT_FALSE(delegate->applicationShouldTerminate());
    EXPECT_EQ(asked.value(0), QStringLiteral("Do you want to save the changes you made to 2 documents?"));
    EXPECT_EQ(delegate->editedWindows().size(), 2);
    EXPECT_TRUE(first->isVisible() && second->isVisible());

    // Don't Save: the marks go and no window asks again as the quit closes them.
    answer = Answer::dontSave;
    QPointer<EditorWindowController> one = first, two = second;
    EXPECT_TRUE(delegate->applicationShouldTerminate());
    QApplication::closeAllWindows();
    EXPECT_TRUE(alerts("Birthday").isEmpty());
    EXPECT_TRUE(!one || !one->isVisible());
    EXPECT_TRUE(!two || !two->isVisible());
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(widget) && widget->isVisible()) << qPrintable(widget->windowTitle());
}

// "Review Changes..." asks each edited design in turn, in the application's
// own loop as `main` runs it: a Cancel at any keeps the rest open and the
// program running; answered through, the program quits. A design of the
// library is saved under a name asked for.
TEST_F(ShellTest, ReviewChangesAsksAboutEachDesignThenQuits)
{
    const std::optional<QString> library = BackupService::backupFolderURL();
    ASSERT_TRUE(library && !library->isEmpty());
    const QString blank = QDir(*library).filePath(QStringLiteral("Blanks/Labels/Address Label.qmrf"));
    QDir().mkpath(QFileInfo(blank).absolutePath());
    testeditor::writeDocument(blank, makeCard(1, 300, 1000, 5000, 7000, 1));
    editors->openFiles({write("one.qmrf"), write("two.qmrf"), blank});
    ASSERT_TRUE(allSettled(3));
    QList<QPointer<EditorWindowController>> windows;
    for (const QPointer<EditorWindowController>& window : editors->editorWindows()) {
        edit(window);
        windows << window;
    }
    answer = AppDelegate::QuitAnswer::reviewChanges;

    // Clicks `button` on each window's sheet as it shows, one after another.
    struct Sheets {
        QStringList answers;
        QStringList askedAbout;
    } sheets;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<EditorWindowController*>(widget);
            QMessageBox* sheet = window ? window->unsavedChangesSheet() : nullptr;
            if (!sheet || !sheet->isVisible() || sheets.answers.isEmpty())
                continue;
            sheets.askedAbout << sheet->text();
            const QString text = sheets.answers.takeFirst();
            for (QAbstractButton* button : sheet->buttons()) {
                if (button->text() == text) {
                    button->click();
                    return;
                }
            }
        }
    });
    clicker.start(10);
    const auto runQuit = [&] {
        QObject context;
        QObject::connect(delegate.get(), &AppDelegate::reviewCancelled, &context,
                         [] { QCoreApplication::exit(7); });
        QTimer::singleShot(0, &context, [] { QCoreApplication::quit(); });
        QTimer::singleShot(20000, &context, [] { QCoreApplication::exit(99); });
        return QApplication::exec();
    };

    // The first not saved, the second cancelled: the second and third stay,
    // still edited, and the program runs on.
    sheets.answers = {"Don't Save", "Cancel"};
    asked.clear();
    EXPECT_EQ(runQuit(), 7);
    EXPECT_EQ(asked.value(0), QStringLiteral("Do you want to save the changes you made to 3 documents?"));
    ASSERT_EQ(sheets.askedAbout.size(), 2);
    EXPECT_TRUE(!windows[0] || !windows[0]->isVisible());
    ASSERT_TRUE(windows[1] && windows[2]);
    EXPECT_TRUE(windows[1]->isVisible() && windows[1]->isWindowModified());
    EXPECT_TRUE(windows[2]->isVisible() && windows[2]->isWindowModified());
    EXPECT_FALSE(delegate->isReviewingEach());

    // Saved, then the library's design saved under the name asked for: the
    // program quits.
    sheets.answers = {"Save", "Save"};
    sheets.askedAbout.clear();
    const QString named = folder.filePath(QStringLiteral("My Label.qmrf"));
    dialogs.answer = named;
    asked.clear();
    EXPECT_EQ(runQuit(), 0);
    EXPECT_EQ(asked.value(0), QStringLiteral("Do you want to save the changes you made to 2 documents?"));
    EXPECT_EQ(sheets.askedAbout.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(named)) << "the design of the library was saved as asked";
    EXPECT_TRUE(!windows[1] || !windows[1]->isVisible());
    EXPECT_TRUE(!windows[2] || !windows[2]->isVisible());
}

// A design opened from a file, by Open or Open Recent, is titled with the
// file's name, still after a save in place; the dialogs offer that name and
// the window's place is kept under the file's path. The registry keeps its own names.
TEST_F(ShellTest, ADesignOpenedFromAFileIsTitledWithItsName)
{
    const QString address = write("address-label.qmrf");
    const QString party = write("Party Card.qmrf");
    chosenFile = address;
    center.post(NotificationNames::requestOpenFile);
    ASSERT_TRUE(allSettled(1));
    editors->openRecent(party);
    ASSERT_TRUE(allSettled(2));
    EXPECT_EQ(names(), (QStringList{"Untitled", "Untitled 2"}));
    QPointer<EditorWindowController> opened = named("Untitled");
    QPointer<EditorWindowController> recent = named("Untitled 2");
    ASSERT_TRUE(opened && recent);
    EXPECT_EQ(opened->windowTitle(), QStringLiteral("address-label[*]"));
    EXPECT_EQ(opened->accessibleName(), QStringLiteral("address-label"));
    EXPECT_EQ(recent->windowTitle(), QStringLiteral("Party Card[*]"));

    // Saved in place: the name stays.
    edit(opened);
    QSignalSpy saved(opened.data(), &EditorWindowController::saveFinished);
    ASSERT_TRUE(opened->saveCurrentDocument());
    ASSERT_TRUE(waitFor([&] { return saved.count() == 1; }));
    QTest::qWait(20);
    EXPECT_EQ(opened->windowTitle(), QStringLiteral("address-label[*]"));
    EXPECT_EQ(opened->accessibleName(), QStringLiteral("address-label"));

    // The dialogs offer it.
    dialogs.offered.clear();
    dialogs.answer.clear();
    opened->showSaveAsPanel();
    opened->exportPagesAsJPEG();
    ASSERT_EQ(dialogs.offered.size(), 2);
    EXPECT_EQ(dialogs.offered[0], QStringLiteral("address-label.qmrf"));
    EXPECT_TRUE(dialogs.offered[1].startsWith(QStringLiteral("address-label"))) << qPrintable(dialogs.offered[1]);

    // Its place is kept under the file's path.
    opened->close();
    ASSERT_TRUE(waitFor([&] { return !opened || !opened->isVisible(); }));
    EXPECT_FALSE(settings->dataValue(EditorWindowController::frameKey(address)).isEmpty());
    EXPECT_TRUE(settings->dataValue(QStringLiteral("EditorWindow-Untitled")).isEmpty());
}

TEST_F(ShellTest, ClosingTheLastWindowBringsTheWelcomeWindowBackButAQuitDoesNot)
{
    // A quit closes the windows for good: "Don't Save" of the review closes
    // the edited window, and nothing comes back.
    editors->openFiles({write("quit.qmrf")});
    ASSERT_TRUE(allSettled(1));
    QPointer<EditorWindowController> edited = named("Untitled");
    edit(edited);
    answer = AppDelegate::QuitAnswer::dontSave;
    EXPECT_TRUE(delegate->applicationShouldTerminate());
    EXPECT_TRUE(!edited || !edited->isVisible());
    EXPECT_EQ(welcomesMade, 0);
    EXPECT_TRUE(!welcome || !welcome->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Without a quit (a delegate of a new run), another window left: nothing comes back.
    delegate = std::make_unique<AppDelegate>(*root, *windowManager, *editors, root->networkMonitor());
    editors->openFiles({write("one.qmrf"), write("two.qmrf")});
    ASSERT_TRUE(allSettled(2));
    named("Untitled 2")->close();
    EXPECT_EQ(welcomesMade, 0);
    // The last one: the welcome window is on screen before the window goes,
    // so the application never finds itself without a window.
    EditorWindowController* last = named("Untitled");
    bool welcomeWhileClosing = false;
    QObject::connect(last, &EditorWindowController::windowClosed, &observer,
                     [&] { welcomeWhileClosing = welcome && welcome->isVisible(); });
    last->close();
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_TRUE(welcomeWhileClosing);
    EXPECT_EQ(welcomesMade, 1);

    // Closed again with an editor open, then that editor closed: the same
    // welcome window comes back.
    editors->openFiles({write("three.qmrf")});
    ASSERT_TRUE(allSettled(1));
    welcome->close();
    EXPECT_FALSE(welcome->isVisible());
    named("Untitled")->close();
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_EQ(welcomesMade, 1);
}

TEST_F(ShellTest, TheRenderedArtworkIsKeptWhileAnEditorIsOpenAndLetGoWithTheLast)
{
    editors->openFiles({write("one.qmrf"), write("two.qmrf")});
    ASSERT_TRUE(allSettled(2));
    ArtworkCache& artwork = root->artworkCache();
    // What the pages drew: a shape's render, as the windows' workers keep it.
    artwork.insert(QStringLiteral("shape"), QImage(64, 64, QImage::Format_ARGB32_Premultiplied));
    ASSERT_EQ(artwork.count(), 1);

    named("Untitled 2")->close();
    EXPECT_EQ(artwork.count(), 1) << "the other window still draws from it";
    named("Untitled")->close();
    EXPECT_EQ(artwork.count(), 0);
    EXPECT_EQ(artwork.bytesUsed(), 0);
}

TEST_F(ShellTest, IdleWorkersEndWithinMomentsAndQtsPaintingPoolKeepsItsOwnOnlyWhileAnEditorIsOpen)
{
    // What a worker makes for itself and keeps for as long as it lives (its
    // allocator cache, font engines, text layouts), here a mark of the same
    // kind; shared, as it may outlive the test when the worker does.
    using Released = std::shared_ptr<std::atomic<bool>>;
    struct Held {
        Released released;
        ~Held()
        {
            if (released)
                released->store(true);
        }
    };
    const auto markAWorkerOf = [](QThreadPool* workers) {
        Released released = std::make_shared<std::atomic<bool>>(false);
        QSemaphore ran;
        workers->start([&ran, released] {
            thread_local Held held;
            held.released = released;
            ran.release();
        });
        ran.acquire();
        return released;
    };
    const auto waitFor = [](const std::function<bool()>& done, int ms) {
        const QDeadlineTimer patience(ms);
        while (!done() && !patience.hasExpired())
            QThread::msleep(20);
    };
    struct Case {
        const char* pool;
        QThreadPool* workers;
        Released released;
    };
    // Qt's raster painting splits large fills over its global pool and waits
    // for them: with no editor window open, its workers go as ours do.
    Case cases[] = {{"the shared pool", &SharedWorkers::pool(), {}},
                    {"the editing pool", &root->editing().backgroundPool(), {}},
                    {"Qt's painting pool", QThreadPool::globalInstance(), {}}};
    for (Case& c : cases)
        c.released = markAWorkerOf(c.workers);
    const auto allReleased = [&] {
        return std::all_of(std::begin(cases), std::end(cases), [](const Case& c) { return c.released->load(); });
    };
    waitFor(allReleased, 5000);
    for (const Case& c : cases)
        EXPECT_TRUE(c.released->load()) << c.pool << " still holds what its idle worker made";

    // While an editor window is open, a worker there that ended would be
    // started again by the window's next large paint: they stay.
    editors->openFiles({write("one.qmrf")});
    ASSERT_TRUE(allSettled(1));
    // Beside it, a pool of the test's own whose idle worker goes after twice
    // the moment ours are kept idle: once that one has gone, Qt's would have
    // gone too, were it let go as soon as ours.
    const Released painting = markAWorkerOf(QThreadPool::globalInstance());
    QThreadPool reference;
    reference.setExpiryTimeout(2000);
    const Released referenceWorker = markAWorkerOf(&reference);
    waitFor([&] { return referenceWorker->load(); }, 20000);
    ASSERT_TRUE(referenceWorker->load()) << "the test's own pool kept its idle worker";
    EXPECT_FALSE(painting->load()) << "Qt's painting pool let its idle worker end under an open editor window";
    named("Untitled")->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waitFor([&] { return painting->load(); }, 5000);
    EXPECT_TRUE(painting->load()) << "Qt's painting pool kept its idle worker after the last editor window closed";
}

TEST_F(ShellTest, ClosingTheLastBrowserOrPickerBringsTheWelcomeWindowBack)
{
    windowManager->showWelcomeScreen(true);
    ASSERT_TRUE(welcome);
    const auto widgetOf = [](WindowController* controller) {
        return static_cast<ShellStandInController*>(controller)->widget();
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<QWidget*()> window;
        std::function<void()> close;
    };
    WindowManager& windows = *windowManager;
    const Case cases[] = {
        {"Choose a Design, Cancel", [&] { windows.openDesignBrowser(); },
         [&] { return widgetOf(windows.designBrowserWindowController()); }, [&] { windows.designBrowserDidClose(); }},
        {"Choose a Design, close button", [&] { windows.openDesignBrowser(); },
         [&] { return widgetOf(windows.designBrowserWindowController()); },
         [&] { widgetOf(windows.designBrowserWindowController())->close(); }},
        {"Design Creator, Cancel", [&] { windows.openDesignCreator(); },
         [&] { return widgetOf(windows.designCreatorWindowController()); }, [&] { windows.designCreatorDidClose(); }},
        {"Shapes Picker", [&] { windows.openShapesPicker(); },
         [&] { return widgetOf(windows.shapesPickerWindowController()); },
         [&] { widgetOf(windows.shapesPickerWindowController())->close(); }},
        {"Frames Picker", [&] { windows.openFramesPicker(); },
         [&] { return widgetOf(windows.framesPickerWindowController()); },
         [&] { widgetOf(windows.framesPickerWindowController())->close(); }},
        {"graphics picker", [&] { windows.openGraphicsPicker(); },
         [&] { return widgetOf(windows.graphicsPickerController()); },
         [&] { widgetOf(windows.graphicsPickerController())->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scheduled.clear();
        c.open();
        // The browser or picker takes over: the welcome window closes.
        welcome->close();
        ASSERT_FALSE(welcome->isVisible());
        QWidget* window = c.window();
        ASSERT_TRUE(window && window->isVisible());
        // The welcome window is on screen before this window goes, so the
        // program never finds itself without a window (and quits).
        bool welcomeWhenHidden = false;
        EventWatch watch([&](QEvent* event) {
            if (event->type() == QEvent::Hide)
                welcomeWhenHidden = welcome && welcome->isVisible();
        });
        window->installEventFilter(&watch);
        c.close();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(welcome->isVisible());
        EXPECT_TRUE(welcomeWhenHidden);
        window->removeEventFilter(&watch);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(welcomesMade, 1) << "the same welcome window comes back";

    // A browser cancelled before it took over leaves the welcome window up.
    scheduled.clear();
    windows.openDesignBrowser();
    windows.designBrowserDidClose();
    ASSERT_EQ(scheduled.size(), 1);
    scheduled[0].second();
    EXPECT_TRUE(welcome->isVisible());

    // With another window left, nothing comes back.
    windows.openDesignBrowser();
    windows.openShapesPicker();
    welcome->close();
    widgetOf(windows.shapesPickerWindowController())->close();
    EXPECT_FALSE(welcome->isVisible());
    windows.designBrowserDidClose();
    EXPECT_TRUE(welcome->isVisible());
}

// ---- The launch and the welcome setting ----

TEST_F(ShellTest, LaunchWithTheWelcomeScreenTurnedOff)
{
    settings->setBool(WindowManager::showWelcomeScreenKey, false);
    delegate->applicationDidFinishLaunching({write("alone.qmrf")});
    ASSERT_TRUE(allSettled(1));
    QTest::qWait(50);
    EXPECT_EQ(welcomesMade, 0);
    delegate.reset();

    // Nothing to open: Choose a Design, the welcome window still closed.
    AppDelegate second(*root, *windowManager, *editors, root->networkMonitor());
    second.applicationDidFinishLaunching({});
    EXPECT_EQ(made[int(WindowManager::Kind::designBrowser)], 1);
    WindowController* browser = windowManager->designBrowserWindowController();
    ASSERT_TRUE(browser && browser->window());
    EXPECT_TRUE(browser->window()->isVisible());
    EXPECT_EQ(welcomesMade, 0);

    // Turned on again, the next launch shows the welcome window as before.
    windowManager->designBrowserDidClose();
    settings->setBool(WindowManager::showWelcomeScreenKey, true);
    AppDelegate third(*root, *windowManager, *editors, root->networkMonitor());
    third.applicationDidFinishLaunching({});
    ASSERT_TRUE(waitFor([&] { return welcome && welcome->isVisible(); }));
    EXPECT_EQ(made[int(WindowManager::Kind::designBrowser)], 1);
}

TEST_F(ShellTest, TheLibraryTaskNeverReachesAContextGoneAsItFinishes)
{
    // The receiver of the library task (the delegate, the welcome screen of
    // its "Retry") is destroyed just as the task's worker finishes and turns
    // back to it: a quit at launch, the test above ending. The worker's last
    // look-up of the library folder is near the end of its work; the delete
    // follows it a little later each round, from at once to twice as long as
    // the rest of the work takes on this machine, so that the worker's way
    // back falls before, during and after the destruction.
    QSemaphore reached;
    QSemaphore go;
    std::atomic<bool> hold = false;
    std::atomic<bool> lastLookUp = false;
    const QString support = folder.filePath("support");
    LibraryLocation::setApplicationSupportProvider([&, support] {
        if (hold.exchange(false)) {
            reached.release();
            go.acquire();
        } else {
            lastLookUp = true;
        }
        return support;
    });
    const auto restore = qScopeGuard(
        [this] { LibraryLocation::setApplicationSupportProvider([this] { return folder.filePath("support"); }); });
    QThreadPool& workers = root->library().workers();
    using Clock = std::chrono::steady_clock;
    // One round: the task started, its worker let go from the folder's
    // creation, `beforeDelete` run once its check of the required files has
    // begun; the time from then until the worker is done.
    const auto round = [&](const std::function<void()>& beforeDelete) {
        auto gone = std::make_unique<QObject>();
        hold = true;
        lastLookUp = false;
        const QFuture<bool> task = startLibraryTask(root->library(), gone.get());
        reached.acquire();
        go.release();
        while (!lastLookUp) {
        }
        const Clock::time_point looked = Clock::now();
        beforeDelete();
        gone.reset();
        while (workers.activeThreadCount() > 0) {
        }
        const Clock::duration rest = Clock::now() - looked;
        QCoreApplication::processEvents();
        return std::pair{task, rest};
    };
    // How long the rest of the work takes, the receiver left alone meanwhile.
    std::vector<Clock::duration> rests;
    for (int i = 0; i < 51; ++i) {
        const auto [task, rest] = round([&] {
            while (workers.activeThreadCount() > 0) {
            }
        });
        rests.push_back(rest);
    }
    std::nth_element(rests.begin(), rests.begin() + 25, rests.end());
    const Clock::duration typical = rests[25];

    constexpr int rounds = 6000;
    constexpr int steps = 200;
    int answered = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto [task, rest] = round([&] {
            const Clock::time_point until = Clock::now() + typical * 2 * (i % steps) / steps;
            while (Clock::now() < until) {
            }
        });
        answered += task.isFinished() && !task.isCanceled();
    }
    // None carried on for a receiver that is gone: no answer, no download.
    EXPECT_EQ(answered, 0);
    EXPECT_FALSE(root->library().backup().isDownloadingRequiredFiles());
    EXPECT_FALSE(root->library().backup().downloadError().has_value());
}

TEST_F(ShellTest, AQuitDuringTheLaunchsLibraryTaskEndsItUnanswered)
{
    // The launch's library task is still out while the application quits
    // and `main` takes the delegate down; only then does it finish, with the
    // library there, on a thread of its own.
    QPromise<bool> pending;
    pending.start();
    libraryTask = [&pending] { return pending.future(); };
    const QFuture<bool> task = delegate->startBackupTask();
    QObject context;
    QTimer::singleShot(0, &context, [this] { delegate->quit(); });
    QTimer::singleShot(20000, &context, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    takeDownAsMainDoes();
    std::thread finishing([&pending] {
        pending.addResult(true);
        pending.finish();
    });
    finishing.join();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Nothing of the delegate that is gone was called.
    EXPECT_TRUE(task.isFinished());
    EXPECT_TRUE(task.isCanceled());
    EXPECT_FALSE(root->networkMonitor().isMonitoring());
    EXPECT_FALSE(root->library().backup().isDownloadingRequiredFiles());
}

// The task's answer goes on on the main thread, wherever the task finished:
// the connectivity monitor's timer is the main thread's.
TEST_F(ShellTest, TheLaunchsLibraryTaskGoesOnOnTheMainThreadWhereverItFinishes)
{
    QPromise<bool> pending;
    pending.start();
    libraryTask = [&pending] { return pending.future(); };
    const QFuture<bool> task = delegate->startBackupTask();
    std::thread finishing([&pending] {
        pending.addResult(true);
        pending.finish();
    });
    finishing.join();
    ASSERT_TRUE(waitFor([&] { return task.isFinished(); }));
    ASSERT_EQ(task.resultCount(), 1);
    EXPECT_TRUE(task.result());
    EXPECT_TRUE(root->networkMonitor().isMonitoring());
    auto* timer = root->networkMonitor().findChild<QTimer*>();
    ASSERT_TRUE(timer) << "made on the main thread, where the monitor lives";
    EXPECT_EQ(timer->thread(), QCoreApplication::instance()->thread());
}

TEST_F(ShellTest, LaunchStartsInChooseADesignWhenNoDocumentOpensAndTheWelcomeIsOff)
{
    settings->setBool(WindowManager::showWelcomeScreenKey, false);
    delegate->applicationDidFinishLaunching({folder.filePath("missing.qmrf"), folder.filePath("notes.txt")});
    ASSERT_TRUE(waitFor([&] { return made[int(WindowManager::Kind::designBrowser)] == 1; }));
    EXPECT_EQ(alerts("Cannot Open Document").size(), 1);
    EXPECT_EQ(welcomesMade, 0);
}

// ---- The connectivity monitor ----

class MonitorTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(served.isValid());
        server = std::make_unique<ContentServer>(served.path());
        ASSERT_TRUE(server->listen(0));
        root->library().soap().setEndpoint(server->endpoint());
    }

    int hellos() const
    {
        int count = 0;
        for (const ContentServer::Request& request : server->requests())
            count += request.operation == QLatin1String("HelloWorld");
        return count;
    }

    void serveRequiredFiles()
    {
        for (const BackupService::RequiredFile& file : BackupService::requiredFiles()) {
            const QString path = served.filePath(file.appPath);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("<x/>");
        }
    }

    QTemporaryDir served;
    std::unique_ptr<ContentServer> server;
};

TEST_F(MonitorTest, OneTimerAndOneHelloPerTick)
{
    NetworkMonitorService& monitor = root->networkMonitor();
    EXPECT_EQ(NetworkMonitorService::checkInterval, std::chrono::seconds(60));
    monitor.setInterval(std::chrono::milliseconds(300));
    monitor.startMonitoring();
    monitor.startMonitoring();
    EXPECT_EQ(monitor.findChildren<QTimer*>().size(), 1);
    EXPECT_TRUE(monitor.isMonitoring());
    // No check at the start itself.
    QTest::qWait(100);
    EXPECT_EQ(hellos(), 0);
    QSignalSpy sent(&monitor, &NetworkMonitorService::checkSent);
    ASSERT_TRUE(sent.wait(2000));
    ASSERT_TRUE(waitFor([&] { return hellos() == 1; }));
    EXPECT_EQ(sent.count(), 1);
}

TEST_F(MonitorTest, StartedOnlyOnceTheRequiredFilesArePresent)
{
    // The server has none of them: the download fails, no monitor.
    QFuture<bool> failed = delegate->startBackupTask();
    ASSERT_TRUE(waitFor([&] { return failed.isFinished(); }));
    EXPECT_FALSE(failed.result());
    EXPECT_FALSE(root->networkMonitor().isMonitoring());
    EXPECT_TRUE(root->library().backup().downloadError().has_value());
    EXPECT_EQ(hellos(), 0);

    serveRequiredFiles();
    QFuture<bool> started = delegate->startBackupTask();
    ASSERT_TRUE(waitFor([&] { return started.isFinished(); }));
    EXPECT_TRUE(started.result());
    EXPECT_TRUE(root->networkMonitor().isMonitoring());
    EXPECT_TRUE(root->library().backup().requiredFilesDownloaded());
}

TEST_F(MonitorTest, ToolSaysHello)
{
    QTemporaryDir home;
    const ToolRun run = runQmrfTool(home, {"library", "hello", "--endpoint", server->endpoint()});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, QStringLiteral("true\n"));
    EXPECT_EQ(hellos(), 1);

    const ToolRun refused =
        runQmrfTool(home, {"library", "hello", "--endpoint", "http://127.0.0.1:9/ESDWebservice.asmx"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_FALSE(refused.err.trimmed().isEmpty());
}

// ---- One instance per user ----

TEST_F(ShellTest, ASecondStartHandsItsDocumentOver)
{
    const QString runtime = folder.filePath("runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SingleInstance running(runtime + QStringLiteral("/com.tallowby.tqy2025mac"));
    ASSERT_TRUE(running.listen());
    QObject::connect(&running, &SingleInstance::filesHandedOver, delegate.get(),
                     [this](const QStringList& paths) { delegate->openURLs(paths); });
    QSignalSpy activated(&running, &SingleInstance::activationRequested);
    write("b.qmrf");

    const auto start = [&](const QStringList& arguments) {
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(folder.path());
        second.start(QStringLiteral(QUILLORY_BINARY_DIR "/src/tallowby-quillory"), arguments);
        EXPECT_TRUE(second.waitForStarted());
        // This thread answers the second start meanwhile.
        const bool ended = waitFor([&] { return second.state() == QProcess::NotRunning; }, 20000);
        if (!ended) {
            second.kill();
            second.waitForFinished();
        }
        return ended && second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    };
    EXPECT_EQ(start({QStringLiteral("b.qmrf")}), 0);
    ASSERT_TRUE(allSettled(1));
    EXPECT_EQ(*named("Untitled")->document().handler().currentFilePath(), folder.filePath("b.qmrf"));

    // The same file once more: its window, and no second one.
    EXPECT_EQ(start({QStringLiteral("b.qmrf")}), 0);
    EXPECT_EQ(editorWindowsShown(), 1);

    // Without documents it only brings the program forward.
    EXPECT_EQ(start({}), 0);
    EXPECT_EQ(activated.count(), 1);
    QTest::qWait(50);
    EXPECT_EQ(editors->editorWindows().size(), 1);

    // A picture handed over is not opened, and the running program says so
    // and how a picture does go into a design.
    QFile photo(folder.filePath("photo.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.close();
    EXPECT_EQ(start({QStringLiteral("photo.jpg")}), 0);
    ASSERT_TRUE(waitFor([] { return !alerts("Not a Design").isEmpty(); }));
    QMessageBox* told = alerts("Not a Design").first();
    EXPECT_EQ(told->text(), QStringLiteral("\"photo.jpg\" is not a design."));
    EXPECT_TRUE(told->informativeText().contains(QStringLiteral("Insert > Graphic...")));
    delete told;
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(editors->editorWindows().size(), 1);
}

TEST(SingleInstanceTest, AStaleSocketDoesNotStopTheNextStart)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath("com.tallowby.tqy2025mac");
    // A socket file nobody listens on, as a crash leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    ASSERT_LT(native.size(), qsizetype(sizeof(address.sun_path)));
    std::memcpy(address.sun_path, native.constData(), native.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));

    SingleInstance first(path);
    EXPECT_TRUE(first.listen());
    SingleInstance second(path);
    EXPECT_FALSE(second.listen());
}

// The application as main builds it: it launches into the welcome window with
// the shared menus and takes itself down again.
TEST(AppShellTest, LaunchesIntoTheWelcomeWindowAndTakesItselfDown)
{
    // Nothing answers: the start-up task ends at once.
    qputenv(SOAPService::endpointEnvironmentVariable, "http://127.0.0.1:9/ESDWebservice.asmx");
    {
        AppShell shell;
        shell.launch({});
        ASSERT_TRUE(waitFor([&] {
            QWindow* window = shell.windows().findWindowByName(WindowManager::welcomeName);
            return window && window->isVisible();
        }));
        QAction* quit = shell.editors().menus().action(QStringLiteral("Quit Tallowby Quillory"));
        ASSERT_TRUE(quit);
        EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        EXPECT_TRUE(shell.delegate().applicationShouldTerminate());
    }
    qunsetenv(SOAPService::endpointEnvironmentVariable);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<WelcomeWindow*>(widget));
}

// The welcome window closed, brought back (New...) and closed again as a
// browser takes over: each close hides it as a window of the program, so a
// quit afterwards finds nothing still showing that it cannot close.
TEST(AppShellTest, TheWelcomeWindowClosedTwiceIsHiddenAndAQuitEnds)
{
    qputenv(SOAPService::endpointEnvironmentVariable, "http://127.0.0.1:9/ESDWebservice.asmx");
    {
        AppShell shell;
        shell.launch({});
        WindowManager& windows = shell.windows();
        const auto welcome = [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<WelcomeWindow*>(widget))
                    return window;
            return static_cast<WelcomeWindow*>(nullptr);
        };
        ASSERT_TRUE(waitFor([&] { return welcome() && welcome()->isVisible(); }));
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            windows.closeWelcomeScreen();
            QCoreApplication::processEvents();
            EXPECT_FALSE(welcome()->isVisible());
            windows.createWelcomeWindow();
            QCoreApplication::processEvents();
            ASSERT_TRUE(welcome()->isVisible());
            ASSERT_TRUE(welcome()->windowHandle() && welcome()->windowHandle()->handle());
        }
        windows.closeWelcomeScreen();
        QCoreApplication::processEvents();
        EXPECT_FALSE(welcome()->isVisible());
        // Whatever shows can be closed: a window left showing without its
        // platform window would keep closeAllWindows going round for ever.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible()) {
                EXPECT_TRUE(widget->windowHandle() && widget->windowHandle()->handle())
                    << widget->metaObject()->className() << " shows without a window";
            }
        }
    }
    qunsetenv(SOAPService::endpointEnvironmentVariable);
}

// Every window with a help button opens a topic of its own, one the book has.
TEST(AppShellTest, EachHelpButtonOpensATopicOfItsOwn)
{
    qputenv(SOAPService::endpointEnvironmentVariable, "http://127.0.0.1:9/ESDWebservice.asmx");
    {
        AppShell shell;
        shell.launch({});
        HelpBook& book = shell.root().helpBook();
        // The book as the sources hold it; the asking is what is looked at here.
        book.setOpener([](const QUrl&) { return true; });
        book.setFailureHandler([](const HelpBook::Failure&) {});
        HelpBook pages(HelpBook::Environment{QStringLiteral(QUILLORY_SOURCE_DIR "/resources/help"), {}});
        WindowManager& windows = shell.windows();
        const auto widgetOf = [](WindowController* controller) -> QWidget* {
            auto* browser = dynamic_cast<BrowserWindowController*>(controller);
            return browser ? browser->windowWidget() : nullptr;
        };
        const struct {
            const char* window;
            std::function<QWidget*()> open;
        } cases[] = {
            {"Choose a Design", [&] { windows.openDesignBrowser(); return widgetOf(windows.designBrowserWindowController()); }},
            {"Design from Scratch",
             [&] { windows.openDesignCreator(); return widgetOf(windows.designCreatorWindowController()); }},
            {"Shapes Picker", [&] { windows.openShapesPicker(); return widgetOf(windows.shapesPickerWindowController()); }},
            {"Frames Picker", [&] { windows.openFramesPicker(); return widgetOf(windows.framesPickerWindowController()); }},
            {"Insert Graphics", [&] { windows.openGraphicsPicker(); return widgetOf(windows.graphicsPickerController()); }},
        };
        QStringList anchors;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.window);
            QWidget* window = c.open();
            ASSERT_TRUE(window);
            EXPECT_EQ(window->windowTitle(), QString::fromLatin1(c.window));
            QAbstractButton* help = nullptr;
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
                if (button->accessibleName() == "Open Help" && button->isVisibleTo(window))
                    help = button;
            }
            ASSERT_TRUE(help);
            const qsizetype before = book.openedAnchors().size();
            help->click();
            ASSERT_EQ(book.openedAnchors().size(), before + 1);
            anchors << book.openedAnchors().last();
        }
        // The sheets of a document window name theirs.
        anchors << QString(DocumentSetupWindowController::helpAnchor) << QString(CalendarSetupWindowController::helpAnchor);
        for (const QString& anchor : anchors) {
            EXPECT_NE(anchor, "index") << "the contents are no topic";
            EXPECT_TRUE(pages.url(anchor)) << qPrintable(anchor);
            EXPECT_EQ(anchors.count(anchor), 1) << qPrintable(anchor) << " is shared";
        }
    }
    qunsetenv(SOAPService::endpointEnvironmentVariable);
}

// The File menu's browser items build the real windows through the shell's
// factory, and those windows carry the shared menus.
TEST(AppShellTest, FileMenuOpensBothBrowsersWithTheSharedMenus)
{
    qputenv(SOAPService::endpointEnvironmentVariable, "http://127.0.0.1:9/ESDWebservice.asmx");
    {
        AppShell shell;
        shell.launch({});
        ASSERT_TRUE(waitFor([&] {
            QWindow* window = shell.windows().findWindowByName(WindowManager::welcomeName);
            return window && window->isVisible();
        }));
        AppMenus& menus = shell.editors().menus();
        const struct {
            const char* item;
            const char* title;
            std::function<WindowController*()> controller;
        } cases[] = {
            {"Choose a Design...", "Choose a Design", [&] { return shell.windows().designBrowserWindowController(); }},
            {"Design from Scratch...", "Design from Scratch",
             [&] { return shell.windows().designCreatorWindowController(); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.item);
            QAction* item = menus.action(QString::fromLatin1(c.item));
            ASSERT_TRUE(item);
            item->trigger();
            auto* controller = dynamic_cast<BrowserWindowController*>(c.controller());
            ASSERT_TRUE(controller);
            QWidget* window = controller->windowWidget();
            EXPECT_EQ(window->windowTitle(), QString::fromLatin1(c.title));
            EXPECT_TRUE(window->isVisible());
            auto* bar = window->findChild<QMenuBar*>();
            ASSERT_TRUE(bar);
            QStringList titles;
            for (QAction* menu : bar->actions())
                titles << QString(menu->text()).remove('&');
            EXPECT_EQ(titles, AppMenus::menuTitles());
            // One action per command, in every window's bar.
            bool shared = false;
            for (QAction* menu : bar->actions()) {
                if (menu->menu() && menu->menu()->actions().contains(item))
                    shared = true;
            }
            EXPECT_TRUE(shared);
        }
    }
    qunsetenv(SOAPService::endpointEnvironmentVariable);
}

// SIGTERM while a document is being saved in the background: the signal
// ends the main loop without the quit review, and taking the windows down
// (as `main` does next) finishes the save: the file is the whole new
// document and nothing else is left beside it.
TEST_F(ShellTest, ASignalMidSaveEndsTheLoopAndTheSaveIsFinishedWhole)
{
    QDir().mkpath(folder.filePath("docs"));
    const QString path = folder.filePath("docs/big.qmrf");
    QMRFFile card = makeCard(12, 300, 1000, 5000, 7000, 1);
    QByteArray payload(16 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char((i * 7919) >> 3);
    card.zedocument.resource.graphicData.entries.append(
        {QStringLiteral("RES-0"), 12, Base64Text::fromBytes(payload), QStringLiteral("Graphics/Party/big.png")});
    card.zedocument.resource.graphicData.dataCount = 1;
    // Drawn by a site: a file keeps only the pictures its sites draw.
    card.zedocument.greetingCard.panels[0].sites[0].miscGraphicFile = QStringLiteral("big.png?ResID=RES-0");
    testeditor::writeDocument(path, card);
    const QByteArray before = [&] {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    editors->openFiles({path});
    ASSERT_TRUE(allSettled(1));
    EditorWindowController* window = editors->editorWindows().first();
    edit(window);

    QObject context;
    QEventLoop loop;
    ASSERT_TRUE(QuitSignals::install(&context, [&](int signal) { loop.exit(128 + signal); }));
    ASSERT_TRUE(window->saveCurrentDocument());
    ::raise(SIGTERM);
    EXPECT_EQ(loop.exec(), 128 + SIGTERM);
    EXPECT_TRUE(asked.isEmpty()) << "no quit review on a signal";

    takeDownAsMainDoes();

    EXPECT_EQ(QDir(folder.filePath("docs")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("big.qmrf")});
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray after = saved.readAll();
    EXPECT_NE(after, before) << "the edit reached the file";
    const QMRFResult<QMRFFile> read = QMRFFile::parse(after);
    ASSERT_TRUE(read.hasValue());
    ASSERT_EQ(read->zedocument.resource.graphicData.entries.size(), 1);
    EXPECT_EQ(read->zedocument.resource.graphicData.entries[0].dataBase64, card.zedocument.resource.graphicData.entries[0].dataBase64);
}

// Quitting while a print prepares its pages on the render workers, from the
// application menu or on SIGTERM, the application's own loop running as
// `main` runs it: the loop ends, taking the windows down cancels the pages not
// yet drawn and waits for those being drawn, and the printer's PDF is either
// not there or a whole one, with nothing left beside it. The document saved
// before the print is as it was on disk.
enum class QuitBy { menu, signal };

// Tests are listed by the way they quit.
void PrintTo(QuitBy by, std::ostream* os)
{
    *os << (by == QuitBy::signal ? "SIGTERM" : "MenuQuit");
}

class QuitMidPrintTest : public ShellTest, public ::testing::WithParamInterface<QuitBy> {};

TEST_P(QuitMidPrintTest, LeavesNoPartOfThePrintAndTheSavedDocumentAlone)
{
    QDir().mkpath(folder.filePath("docs"));
    QDir().mkpath(folder.filePath("printed"));
    const QString path = folder.filePath("docs/card.qmrf");
    QMRFFile card = makeCard(4, 300, 1000, 5000, 7000, 1);
    // A folded card: every page is drawn behind the progress window before
    // anything is printed.
    card.zedocument.greetingCard.projectType = ProjectType::greetingCard;
    card.zedocument.greetingCard.cardType = CardType::tallSideCard;
    testeditor::writeDocument(path, card);
    editors->openFiles({path});
    ASSERT_TRUE(allSettled(1));
    EditorWindowController* window = editors->editorWindows().first();
    edit(window);
    ASSERT_TRUE(window->saveCurrentDocument());
    ASSERT_TRUE(waitFor([&] { return !window->document().handler().isSaving() && !window->isWindowModified(); }));
    const auto readAll = [](const QString& name) {
        QFile in(name);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    const QByteArray saved = readAll(path);
    ASSERT_TRUE(QMRFFile::parse(saved).hasValue());

    const QString printed = folder.filePath("printed/card.pdf");
    PdfPrintBackend printer(printed);
    ASSERT_TRUE(window->printFlow());
    window->printFlow()->setBackend(&printer);
    settings->setBool(QLatin1String(PrintTip::settingKey), false);
    // The workers are held until the quit, so the print is still preparing
    // when it comes. The gate is shared with the holders: one queued behind
    // other work may start only after this test has ended.
    QThreadPool& workers = root->printing().renderPool();
    const int held = workers.maxThreadCount();
    const auto gate = std::make_shared<QSemaphore>();
    for (int i = 0; i < held; ++i)
        workers.start([gate] { gate->acquire(); });
    const auto open = qScopeGuard([gate, held] { gate->release(held); });
    window->printFlow()->startPrint();
    ASSERT_TRUE(window->printFlow()->progressWindow());

    // The application's loop, ended the way `main`'s is.
    QObject context;
    if (GetParam() == QuitBy::signal) {
        // Once per process: ctest runs every test in one of its own.
        ASSERT_TRUE(QuitSignals::install(&context, [](int signal) { QCoreApplication::exit(128 + signal); }));
    }
    editors->menus().setCommand(QLatin1String(AppMenus::quitCommand), [this] { delegate->quit(); });
    QAction* quit = editors->menus().action(QStringLiteral("Quit Tallowby Quillory"));
    ASSERT_TRUE(quit);
    QTimer::singleShot(0, &context, [&] {
        gate->release(held); // the pages start being drawn as the quit comes
        if (GetParam() == QuitBy::signal)
            ::raise(SIGTERM);
        else
            quit->trigger();
    });
    QTimer::singleShot(20000, &context, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), GetParam() == QuitBy::signal ? 128 + SIGTERM : 0);
    EXPECT_TRUE(asked.isEmpty()) << "nothing was left to review";

    takeDownAsMainDoes();

    EXPECT_EQ(readAll(path), saved) << "the saved document is untouched";
    EXPECT_EQ(QDir(folder.filePath("docs")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("card.qmrf")});
    const QStringList left =
        QDir(folder.filePath("printed")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    if (left.isEmpty())
        return;
    EXPECT_EQ(left, QStringList{QStringLiteral("card.pdf")}) << "no temporary file beside the print";
    if (!QFileInfo::exists(printed))
        return;
    EXPECT_TRUE(printer.printed()) << qPrintable(printer.error());
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(printed), QPdfDocument::Error::None) << "a whole, readable PDF";
    EXPECT_EQ(pdf.pageCount(), 2) << "the folded card's outside and inside";
}

INSTANTIATE_TEST_SUITE_P(Quit, QuitMidPrintTest, ::testing::Values(QuitBy::menu, QuitBy::signal),
                         [](const ::testing::TestParamInfo<QuitBy>& info) {
                             return info.param == QuitBy::signal ? "SIGTERM" : "MenuQuit";
                         });

// The restart of "Clear Cache" goes through the review; a refused review
// restarts nothing, and only a quit that went through asks `main` for one.
TEST_F(ShellTest, RelaunchOnlyAfterTheQuitWasAccepted)
{
    editors->openFiles({write("one.qmrf")});
    ASSERT_TRUE(allSettled(1));
    edit(named("Untitled"));
    answer = AppDelegate::QuitAnswer::cancel;
    delegate->relaunchAfterQuit();
    EXPECT_FALSE(delegate->relaunchRequested());
    EXPECT_EQ(asked.size(), 2);
    answer = AppDelegate::QuitAnswer::dontSave;
    delegate->relaunchAfterQuit();
    EXPECT_TRUE(delegate->relaunchRequested());
}

// One file, one window: opened again by File > Open..., Open Recent, a second
// start or through a link, a file that is open already brings its window to
// the front; two windows of it would each save over what the other wrote.
TEST_F(ShellTest, AFileOpenAlreadyBringsItsWindowToTheFront)
{
    const QString path = write("card.qmrf");
    ASSERT_TRUE(QFile::link(path, folder.filePath("link.qmrf")));
    editors->openFiles({path});
    ASSERT_TRUE(allSettled(1));
    QPointer<EditorWindowController> window = named("Untitled");
    ASSERT_TRUE(window);

    struct Way {
        const char* name;
        std::function<void()> open;
    };
    const QList<Way> ways = {
        {"File > Open...",
         [&] {
             chosenFile = path;
             center.post(NotificationNames::requestOpenFile);
         }},
        {"Open Recent", [&] { editors->openRecent(path); }},
        {"a second start", [&] { delegate->openURLs({folder.path() + QStringLiteral("/./card.qmrf")}); }},
        {"a link to it", [&] { delegate->openURLs({folder.filePath("link.qmrf")}); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        windowManager->showWelcomeScreen(true);
        ASSERT_TRUE(welcome);
        welcome->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(welcome));
        way.open();
        EXPECT_EQ(editorWindowsShown(), 1) << "a second window of the file";
        EXPECT_EQ(names(), QStringList{"Untitled"});
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == window; })) << "its window in front";
    }

    // Asked for twice while it is read: one window too; its batch counts it.
    int opened = -1;
    editors->openFiles({write("other.qmrf"), folder.filePath("other.qmrf")}, [&](int count) { opened = count; });
    EXPECT_EQ(editorWindowsShown(), 2);
    ASSERT_TRUE(allSettled(2));
    EXPECT_EQ(opened, 2);
}

// A save in place over a file written by someone else since it was opened
// or saved asks first; "Cancel" writes nothing, "Save Anyway" writes. The
// window's own saves never count as such a change.
TEST_F(ShellTest, SavingOverAFileChangedOnDiskAsksFirst)
{
    const QString path = write("card.qmrf");
    editors->openFiles({path});
    ASSERT_TRUE(allSettled(1));
    QPointer<EditorWindowController> window = named("Untitled");
    ASSERT_TRUE(window);
    const auto pagesOnDisk = [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        QMRFResult<QMRFFile> parsed = QMRFFile::parse(file.readAll());
        return parsed ? int(parsed.value().zedocument.greetingCard.panels.size()) : -1;
    };
    const auto saved = [&] {
        QSignalSpy finished(window.data(), &EditorWindowController::saveFinished);
        if (!window->saveCurrentDocument())
            return false;
        return waitFor([&] { return !finished.isEmpty(); }) && finished.first().first().toBool();
    };

    // Another copy of the program saves the design with a page more.
    testeditor::writeDocument(path, makeCard(2, 300, 1000, 5000, 7000, 1));
    edit(window);
    dialogs.saveOverChangedFile = false;
    EXPECT_FALSE(saved());
    EXPECT_EQ(dialogs.changedFiles, QStringList{"card"});
    EXPECT_EQ(pagesOnDisk(), 2) << "written over unasked";
    EXPECT_TRUE(window->isWindowModified());

    dialogs.saveOverChangedFile = true;
    EXPECT_TRUE(saved());
    EXPECT_EQ(dialogs.changedFiles.size(), 2);
    EXPECT_EQ(pagesOnDisk(), 1);
    EXPECT_FALSE(window->isWindowModified());

    // Its own save changed the file: the next save asks nothing, even one
    // pressed the moment the file is written, before the window has heard.
    edit(window);
    EXPECT_TRUE(saved());
    EXPECT_EQ(dialogs.changedFiles.size(), 2);
    edit(window);
    bool pressed = false;
    EventWatch onceWritten([&](QEvent* event) {
        if (event->type() == QEvent::ModifiedChange && !pressed && !window->isWindowModified()) {
            pressed = true;
            window->saveCurrentDocument();
        }
    });
    window->installEventFilter(&onceWritten);
    QSignalSpy bothSaves(window.data(), &EditorWindowController::saveFinished);
    window->saveCurrentDocument();
    EXPECT_TRUE(waitFor([&] { return bothSaves.size() == 2; }));
    window->removeEventFilter(&onceWritten);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(dialogs.changedFiles.size(), 2) << "its own save taken for another program's";

    // The close question's "Save" asks too; "Cancel" there keeps the window.
    testeditor::writeDocument(path, makeCard(3, 300, 1000, 5000, 7000, 1));
    edit(window);
    dialogs.saveOverChangedFile = false;
    QSignalSpy cancelled(window.data(), &EditorWindowController::closeCancelled);
    window->close();
    ASSERT_TRUE(waitFor([&] { return window->unsavedChangesSheet() && window->unsavedChangesSheet()->isVisible(); }));
    window->unsavedChangesSheet()->button(QMessageBox::Save)->click();
    EXPECT_TRUE(waitFor([&] { return !cancelled.isEmpty(); }));
    EXPECT_EQ(dialogs.changedFiles.size(), 3);
    EXPECT_TRUE(window && window->isVisible());
    EXPECT_EQ(pagesOnDisk(), 3);
}

// "Clear Cache" removes nothing until the quit goes through: a Cancel at the
// quit question or at a window's own question leaves the library and the
// settings as they were; once every window has closed they are cleared, and
// only then is the restart asked for.
TEST_F(ShellTest, ClearCacheClearsNothingUntilTheQuitGoesThrough)
{
    const std::optional<QString> library = BackupService::backupFolderURL();
    ASSERT_TRUE(library && !library->isEmpty());
    const QString photo = QDir(*library).filePath(QStringLiteral("Photos/mine.jpg"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(photo).absolutePath()));
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    settings->setString(QStringLiteral("measurements"), QStringLiteral("Centimiters"));
    AppCommands::Environment environment;
    environment.ask = [](QWidget*, const AppAlert&) { return AppAlerts::clearAndRestartButton; };
    AppCommands commands(*root, *delegate, std::move(environment));
    editors->openFiles({write("one.qmrf")});
    ASSERT_TRUE(allSettled(1));
    QPointer<EditorWindowController> window = named("Untitled");
    edit(window);
    const auto untouched = [&] {
        root->library().workers().waitForDone();
        QCoreApplication::processEvents();
        EXPECT_TRUE(QFileInfo::exists(photo)) << "the library was emptied";
        EXPECT_EQ(settings->stringValue(QStringLiteral("measurements")), QStringLiteral("Centimiters"))
            << "the settings lost their keys";
        EXPECT_FALSE(delegate->relaunchRequested());
        EXPECT_TRUE(window && window->isVisible());
    };

    // Cancel at the quit question.
    answer = AppDelegate::QuitAnswer::cancel;
    commands.clearCache();
    EXPECT_EQ(asked.value(0), QStringLiteral("Do you want to save the changes you made to \"one\"?"));
    untouched();

    // "Review Changes...", then Cancel at the window's own question.
    answer = AppDelegate::QuitAnswer::reviewChanges;
    QSignalSpy reviewCancelled(delegate.get(), &AppDelegate::reviewCancelled);
    commands.clearCache();
    ASSERT_TRUE(waitFor([&] { return window->unsavedChangesSheet() && window->unsavedChangesSheet()->isVisible(); }));
    window->unsavedChangesSheet()->button(QMessageBox::Cancel)->click();
    ASSERT_TRUE(waitFor([&] { return !reviewCancelled.isEmpty(); }));
    untouched();

    // "Don't Save": every window closes, then all is cleared and the restart asked for.
    answer = AppDelegate::QuitAnswer::dontSave;
    commands.clearCache();
    ASSERT_TRUE(waitFor([&] { return delegate->relaunchRequested(); }));
    EXPECT_TRUE(!window || !window->isVisible());
    EXPECT_EQ(editorWindowsShown(), 0);
    EXPECT_FALSE(QFileInfo::exists(photo));
    EXPECT_FALSE(settings->contains(QStringLiteral("measurements")));
}

// The window's Save and Save As go through links as the tool's do: a file
// reached through a linked folder and a relative link inside it is written
// at the chain's end, never beside the link's name, and the links stay
// links; a Save As onto links that go round is refused with the reason.
TEST_F(ShellTest, TheWindowSavesThroughLinksAndRefusesALoop)
{
    QDir root(folder.path());
    ASSERT_TRUE(root.mkpath("a/b"));
    const QString real = write("a/real.qmrf");
    QFile unrelated(folder.filePath("real.qmrf"));
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.write("UNRELATED");
    unrelated.close();
    ASSERT_TRUE(QFile::link("a/b", folder.filePath("L")));
    ASSERT_TRUE(QFile::link("../real.qmrf", folder.filePath("a/b/doc.qmrf")));
    const auto moved = [](const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1.0;
        QMRFResult<QMRFFile> parsed = QMRFFile::parse(file.readAll());
        if (!parsed)
            return -1.0;
        const auto& sites = parsed.value().zedocument.greetingCard.panels.value(0).sites;
        return sites.isEmpty() ? -1.0 : sites.first().placement.pivot.x;
    };
    const double before = moved(real);

    editors->openFiles({folder.filePath("L/doc.qmrf")});
    ASSERT_TRUE(allSettled(1));
    QPointer<EditorWindowController> window = editors->editorWindows().first();
    ASSERT_TRUE(window);
    const auto saved = [&] {
        QSignalSpy finished(window.data(), &EditorWindowController::saveFinished);
        if (!window->saveCurrentDocument())
            return false;
        return waitFor([&] { return !finished.isEmpty(); }) && finished.first().first().toBool();
    };
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        edit(window);
        EXPECT_TRUE(saved());
        EXPECT_EQ(moved(real), before + 10 * time) << "the file at the chain's end";
        EXPECT_TRUE(QFileInfo(folder.filePath("a/b/doc.qmrf")).isSymLink());
        EXPECT_TRUE(dialogs.changedFiles.isEmpty()) << "its own save taken for a change";
    }
    QFile after(folder.filePath("real.qmrf"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), "UNRELATED");

    ASSERT_TRUE(QFile::link("loop2.qmrf", folder.filePath("loop1.qmrf")));
    ASSERT_TRUE(QFile::link("loop1.qmrf", folder.filePath("loop2.qmrf")));
    dialogs.answer = folder.filePath("loop1.qmrf");
    edit(window);
    EXPECT_FALSE(window->showSaveAsPanel());
    ASSERT_TRUE(waitFor([] { return !alerts("Save Failed").isEmpty(); }));
    EXPECT_TRUE(alerts("Save Failed").first()->informativeText().contains("Too many levels of symbolic links"))
        << qPrintable(alerts("Save Failed").first()->informativeText());
    EXPECT_TRUE(QFileInfo(folder.filePath("loop1.qmrf")).isSymLink());
    EXPECT_EQ(window->document().handler().currentFilePath().value_or(QString()), folder.filePath("L/doc.qmrf"));
}
