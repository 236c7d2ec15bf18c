// The application menu's and Help menu's windows and commands in-process:
// the uninstall and the clearing of the library (what goes, what stays, and
// nothing before the user and the quit review agreed), settings, About, the
// help book and the update check.
#include "QmrfToolRun.h"
#include "app/AboutWindow.h"
#include "app/AppCommands.h"
#include "app/AppDelegate.h"
#include "app/AppMenus.h"
#include "app/AppServices.h"
#include "app/AppShell.h"
#include "app/AppVersion.h"
#include "app/ContentView.h"
#include "app/EditorWindowManager.h"
#include "app/HelpBook.h"
#include "app/KeyboardStyle.h"
#include "app/PickerNames.h"
#include "app/SettingsWindow.h"
#include "app/UninstallWindow.h"
#include "app/WindowRoles.h"
#include "app/Updater.h"
#include "browsers/BrowserWindowController.h"
#include "browsers/ShapesPickerView.h"
#include "library/LibraryClearer.h"
#include "library/LibraryLocation.h"
#include "library/LibraryServices.h"
#include "platform/PlatformPaths.h"
#include "platform/SettingsStore.h"
#include "printing/PrintLayoutView.h"
#include "printing/PrintLayoutWindowController.h"
#include "printing/PrintManager.h"
#include "printing/PrintPage.h"
#include "LoadedPlugins.h"
#include "WaitFor.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using testwait::waitFor;

// Writes a one-byte file, making the folders above it as needed. A failed assertion returns from
// this function only: the test is marked as failed, but the caller goes on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Follows links, as QFileInfo::exists() does, so a link whose target is gone counts as missing.
bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

// The alerts asked, answered in turn from a script (-1 once it runs out).
struct ScriptedAlerts {
    // Grows through the whole test unless the test clears it, so titles() lists the alerts of
    // earlier steps as well.
    QList<AppAlert> asked;
    QList<int> answers;
    // The returned function keeps a pointer to this object and reads the answers at each call. A
    // test can therefore write a new script after its window is made, and this object must outlive
    // whatever holds the function. The alert is recorded before it is answered, so one met by an
    // empty script is recorded too.
    AppAlerts::Ask ask()
    {
        return [this](QWidget*, const AppAlert& alert) {
            asked << alert;
            return answers.isEmpty() ? -1 : answers.takeFirst();
        };
    }
    QStringList titles() const
    {
        QStringList titles;
        for (const AppAlert& alert : asked)
            titles << alert.title;
        return titles;
    }
};

// A home of its own: the XDG folders, the documents folder and a settings
// store on the standard file's path inside it.
class PrivateHome : public ::testing::Test {
protected:
    // The environment is redirected before the standard settings path is asked for, and the check
    // on that path stops the test before a store is opened outside the temporary home. The store
    // is made before the root, which is handed a plain pointer to it.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
            saved.append({name, qgetenv(name)});
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
        settingsFile = SettingsStore::standardFilePath();
        ASSERT_TRUE(settingsFile.startsWith(home.path()));
        settings = std::make_unique<SettingsStore>(settingsFile);
        AppServices::Options options;
        options.settings = settings.get();
        options.startFonts = false;
        root = std::make_unique<AppServices>(std::move(options));
    }

    // The root goes before the store it points to, and both go before the variables are put back,
    // so paths looked up while they close still lead into the temporary home.
    void TearDown() override
    {
        root.reset();
        settings.reset();
        for (const auto& [name, value] : saved)
            qputenv(name, value);
    }

    // Empty when there is no library folder, which is why tests assert that it is not empty before
    // they build paths on it. It is worked out anew at each call and not kept.
    QString library() const { return LibraryLocation::backupFolder().value_or(QString()); }

    QTemporaryDir home;
    QList<std::pair<const char*, QByteArray>> saved;
    QString settingsFile;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppServices> root;
};

// ---- Uninstall ----

class UninstallTest : public PrivateHome {
protected:
    // Puts a file in each place the uninstall has to empty or spare. In the data folder the state
    // goes while the fonts and camera photos stay; the similarly named folder beside it and the
    // design among the documents are the user's and must survive.
    void SetUp() override
    {
        PrivateHome::SetUp();
        const QString bundle = QLatin1String(PlatformPaths::bundleIdentifier);
        // Built here from the redirected folders and the bundle identifier, not asked of the
        // uninstall service, so the test compares the service's work with paths found
        // independently.
        dataFolder = home.filePath("data/") + bundle;
        cacheFolder = home.filePath("cache/") + bundle;
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Nothing may be written or removed before it is certain that the documents folder lies in
        // the temporary home.
        ASSERT_TRUE(documents.startsWith(home.path()));
        ASSERT_FALSE(library().isEmpty());
        touch(dataFolder + "/state/one.plist");
        touch(dataFolder + "/Fonts/Mine.ttf");
        touch(dataFolder + "/CameraPhotos/snap.jpg");
        touch(cacheFolder + "/thumbs/a.png");
        touch(library() + "/Photos/mine.jpg");
        touch(library() + "/Computer/card.pdf");
        touch(home.filePath("data/Tallowby Quillory v23/Notes.txt"));
        touch(documents + "/Tallowby Quillory/My Card.qmrf");
        // A link out of a removed folder: what it points at stays.
        touch(home.filePath("elsewhere/keep.txt"));
        ASSERT_TRUE(QFile::link(home.filePath("elsewhere"), cacheFolder + "/link"));
        // Not the default, so that expectNothingRemoved() can tell a setting that was kept from
        // one that was reset. The spelling is the one the store uses.
        settings->setString("measurements", "Centimiters");
        settings->setBool("requireInitialDesignSync", false);
        // The file has to be on disk before the uninstall, or its absence afterwards would prove
        // nothing.
        ASSERT_TRUE(settings->sync());
        ASSERT_TRUE(exists(settingsFile));
    }

    // A test may pass a partly filled service environment, for instance with its own removeFolder.
    // The settings, the backup service and the library folder are set here in any case and replace
    // what the caller gave. A quit is only counted, so the test process lives on to check what is
    // left.
    std::unique_ptr<UninstallWindow> makeWindow(UninstallService::Environment service = {})
    {
        UninstallWindow::Environment env;
        env.ask = alerts.ask();
        // Counted apart from the quit, so a test can tell whether the review was reached at all; a
        // false answer must stop the uninstall.
        env.reviewQuit = [this] {
            ++reviews;
            return reviewAnswer;
        };
        env.quit = [this] { ++quits; };
        env.open = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        service.settings = settings.get();
        service.backup = &root->library().backup();
        service.libraryFolder = [this] { return library(); };
        env.service = std::move(service);
        return std::make_unique<UninstallWindow>(std::move(env));
    }

    // Everything the program keeps is still where it was.
    void expectNothingRemoved()
    {
        EXPECT_TRUE(exists(dataFolder + "/state/one.plist"));
        EXPECT_TRUE(exists(cacheFolder + "/thumbs/a.png"));
        EXPECT_TRUE(exists(library() + "/Photos/mine.jpg"));
        EXPECT_TRUE(exists(settingsFile));
        EXPECT_EQ(settings->stringValue("measurements"), "Centimiters");
    }

    QString dataFolder, cacheFolder, documents;
    ScriptedAlerts alerts;
    bool reviewAnswer = true;
    int reviews = 0;
    int quits = 0;
    QList<QUrl> opened;
};

// Carries out a whole uninstall and then looks at each place SetUp filled. The checks after the
// wait take the quit as the last step: by then both alerts have been answered and the program
// folder has been opened.
TEST_F(UninstallTest, RemovesExactlyTheListedLocationsAndLeavesNoSettingsFileAfterExit)
{
    auto window = makeWindow();
    window->present();
    // The first answer confirms the uninstall; the second belongs to the closing alert and asks
    // for the program folder to be opened.
    alerts.answers = {AppAlerts::uninstallButton, AppAlerts::openApplicationsFolderButton};
    window->uninstall();
    ASSERT_TRUE(waitFor([&] { return quits == 1; }));
    EXPECT_EQ(reviews, 1);
    EXPECT_EQ(alerts.titles(), (QStringList{"Confirm Uninstallation", "Uninstall Complete"}));
    EXPECT_TRUE(alerts.asked.last().informative.startsWith("All application data has been removed."));
    EXPECT_EQ(alerts.asked.last().buttons, (QStringList{"Open Program Folder", "OK"}));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QCoreApplication::applicationDirPath())});

    // The data folder keeps only the user's own fonts and camera photos.
    EXPECT_TRUE(exists(dataFolder + "/Fonts/Mine.ttf"));
    EXPECT_TRUE(exists(dataFolder + "/CameraPhotos/snap.jpg"));
    // Hidden entries are listed too, so a leftover dot file would show. QDir sorts by name unless
    // told otherwise, which gives the fixed order.
    EXPECT_EQ(QDir(dataFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"CameraPhotos", "Fonts"}));
    // The folder goes although it held a link to a folder outside. That keep.txt is still there,
    // checked below, shows that the link was removed and not followed.
    EXPECT_FALSE(exists(cacheFolder));
    EXPECT_FALSE(exists(library()));
    EXPECT_FALSE(exists(settingsFile));
    // The user's own files, and what a link pointed at, stay.
    EXPECT_TRUE(exists(documents + "/Tallowby Quillory/My Card.qmrf"));
    EXPECT_TRUE(exists(home.filePath("data/Tallowby Quillory v23/Notes.txt")));
    EXPECT_TRUE(exists(home.filePath("elsewhere/keep.txt")));

    // The library's queued reset of its keys, and the stores closing, write
    // no file again.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    // A write after the uninstall still reports success but leaves no file, so a service that is
    // slow to finish cannot bring the settings back. The root and the store are closed here and
    // not left to TearDown, so that what they do on closing is checked as well; resetting the
    // empty pointers again there does nothing.
    settings->setBool("requireInitialDesignSync", true);
    EXPECT_TRUE(settings->sync());
    EXPECT_FALSE(exists(settingsFile));
    root.reset();
    settings.reset();
    EXPECT_FALSE(exists(settingsFile));
}

// Stops the uninstall at each of its two gates in turn. The first round is refused at the
// confirmation, the second passes it and is refused by the quit review, and the window stays open
// after both.
TEST_F(UninstallTest, CancellingTheConfirmationOrTheQuitReviewRemovesNothing)
{
    auto window = makeWindow();
    window->present();
    alerts.answers = {0}; // "Cancel"
    window->uninstall();
    // The review comes after the confirmation, so a cancelled confirmation must not reach it.
    EXPECT_EQ(reviews, 0);
    reviewAnswer = false;
    alerts.answers = {AppAlerts::uninstallButton};
    window->uninstall();
    EXPECT_EQ(reviews, 1);
    // Gives a removal that was queued or begun on another thread time to show itself before the
    // checks.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(alerts.titles(), (QStringList{"Confirm Uninstallation", "Confirm Uninstallation"}));
    expectNothingRemoved();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(UninstallTest, ALocationThatCannotBeRemovedIsNamed)
{
    UninstallService::Environment service;
    // Refuses the cache folder alone and hands other folders to the real removal, so the failure
    // is partial: the rest is still removed and the quit still follows, but the closing alert has
    // to name the folder that stayed instead of claiming that all is gone.
    service.removeFolder = [this](const QString& folder, QString* error) {
        if (folder == cacheFolder) {
            *error = "Operation not permitted";
            return false;
        }
        return LibraryClearer::removeTree(folder, error);
    };
    auto window = makeWindow(std::move(service));
    alerts.answers = {AppAlerts::uninstallButton, 1}; // "OK"
    window->uninstall();
    ASSERT_TRUE(waitFor([&] { return quits == 1; }));
    const QString informative = alerts.asked.last().informative;
    EXPECT_FALSE(informative.contains("All application data has been removed")) << qPrintable(informative);
    EXPECT_TRUE(informative.contains(cacheFolder)) << qPrintable(informative);
    EXPECT_FALSE(informative.contains(dataFolder)) << qPrintable(informative);
    EXPECT_TRUE(exists(cacheFolder));
    EXPECT_FALSE(exists(dataFolder + "/state"));
    // The closing alert was answered with 1, the place of "OK" after "Open Program Folder", so no
    // folder is opened.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UninstallTest, EscapeClosesTheWindowRemovingNothing)
{
    auto window = makeWindow();
    window->present();
    ASSERT_TRUE(waitFor([&] { return window->isVisible(); }));
    // The key is sent to the window itself, so the result does not depend on which child has the
    // focus.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(quits, 0);
    expectNothingRemoved();
}

TEST_F(UninstallTest, OneWindowKeptWithItsStateAndNamedByItsTexts)
{
    auto window = makeWindow();
    window->present();
    EXPECT_EQ(window->windowTitle(), "Uninstall Tallowby Quillory");
    EXPECT_EQ(window->size(), QSize(UninstallWindow::width, UninstallWindow::height));
    // The texts are read through the accessible names, so the test sees what a screen reader is
    // given. A text that is painted but not named would fail here.
    QStringList names;
    for (QWidget* child : window->findChildren<QWidget*>())
        names << child->accessibleName();
    for (const char* text : {"This removes:", "This keeps:", "Cancel", "Uninstall"})
        EXPECT_TRUE(names.contains(QLatin1String(text))) << text;
    // Every folder removed or kept is named, with what it holds.
    const QString all = names.join('\n');
    // The path must stand between the bullet and a colon. A plain search for the data folder would
    // also succeed on the line for its Fonts folder, whose path begins with the same characters.
    for (const QString& path : {library(), settingsFile, dataFolder, cacheFolder, dataFolder + "/Fonts",
                                dataFolder + "/CameraPhotos"})
        EXPECT_TRUE(all.contains(QStringLiteral("•  ") + path + QStringLiteral(": "))) << qPrintable(path);
    EXPECT_TRUE(all.contains("design library")) << qPrintable(all);
    // The data folder goes, save the two folders inside it that are kept.
    EXPECT_TRUE(all.contains("except Fonts and CameraPhotos inside it, which are kept")) << qPrintable(all);
    EXPECT_FALSE(all.contains("Applications folder")) << qPrintable(all);
    EXPECT_TRUE(all.contains(UninstallWindow::programRemoval())) << qPrintable(all);
    // The program's own removal as this system does it.
    EXPECT_TRUE(UninstallWindow::programRemoval("/usr/bin").contains("package manager"));
    // The advice depends on the folder the program runs from: under /usr/bin it speaks of the
    // package manager, while a build folder gets its own path, the install script and the desktop
    // entry.
    const QString built = UninstallWindow::programRemoval("/home/me/quillory/build/src");
    EXPECT_TRUE(built.contains("/home/me/quillory/build/src")) << qPrintable(built);
    EXPECT_TRUE(built.contains("./dev.sh install-desktop")) << qPrintable(built);
    EXPECT_TRUE(built.contains("applications/com.tallowby.tqy2025mac.desktop")) << qPrintable(built);
    // Pictures are saved only when the variable names a folder; no check depends on them.
    if (const QString shots = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !shots.isEmpty())
        window->grab().save(shots + "/uninstall.png");
    // Stays null when no button has that text, which the assertion catches before the pointer is
    // used.
    QPushButton* cancel = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>())
        cancel = button->text() == "Cancel" ? button : cancel;
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->shortcut(), QKeySequence("Ctrl+Escape"));
    cancel->click();
    EXPECT_FALSE(window->isVisible());
    // Closing does not use the window up: the same object can be presented again.
    window->present();
    EXPECT_TRUE(window->isVisible());
    expectNothingRemoved();
}

// ---- Settings ----

class SettingsTest : public PrivateHome {
protected:
    std::unique_ptr<SettingsWindow> makeWindow()
    {
        SettingsWindow::Environment env;
        env.settings = settings.get();
        env.ask = alerts.ask();
        env.clearCache = [this] { ++clears; };
        // Unsorted on purpose of the test's expectations: the two "Zapf" entries differ only in
        // their bracketed foundry and must become one row, while "A" and "a" differ only in case
        // and must stay two.
        env.families = [] {
            return QStringList{"b", "Helvetica", "Zapf [urw]", "A", "a", "Zapf [UKWN]", "Nimbus Sans"};
        };
        return std::make_unique<SettingsWindow>(std::move(env));
    }

    // Finds a control by type and accessible name. isVisibleTo() asks whether the child would show
    // if the window did, so controls on a hidden pane are passed over while the window's own state
    // does not matter. Gives null when nothing matches.
    template <typename T> T* control(QWidget& window, const char* name)
    {
        for (T* child : window.findChildren<T*>()) {
            if (child->accessibleName() == QLatin1String(name) && child->isVisibleTo(&window))
                return child;
        }
        return nullptr;
    }

    ScriptedAlerts alerts;
    int clears = 0;
};

TEST_F(SettingsTest, ControlsShowTheStoreAndFollowItsChanges)
{
    // Both values are stored before the window exists, so the controls must read the store when
    // they are made and cannot rely on hearing of a change.
    settings->setString("measurements", "Centimiters");
    settings->setString("defaultFont", "Nonesuch Sans");
    auto window = makeWindow();
    window->present();
    EXPECT_EQ(window->size(), QSize(700, 400));
    QComboBox* units = control<QComboBox>(*window, "Measurement Units");
    QComboBox* fonts = control<QComboBox>(*window, "Default Font Selection");
    QCheckBox* welcome = control<QCheckBox>(*window, "Display Welcome Screen on Startup");
    ASSERT_TRUE(units && fonts && welcome);
    // The stored spelling stays; the label reads right.
    EXPECT_EQ(units->currentText(), "Centimeters");
    EXPECT_EQ(units->currentData().toString(), "Centimiters");
    EXPECT_TRUE(welcome->isChecked());
    // Reads the rows anew at each call, because the box gains a row when the store names a font it
    // lacks. The order expected is by character code, capitals before small letters, so "a" and
    // "b" come after "Zapf".
    const auto offered = [&] {
        QStringList rows;
        for (int i = 0; i < fonts->count(); ++i)
            rows << fonts->itemText(i);
        return rows;
    };
    // Each family once, without its foundry; the stored default shown in a
    // row of its own, in order, though no such family is installed.
    EXPECT_EQ(offered(), (QStringList{"A", "Helvetica", "Nimbus Sans", "Nonesuch Sans", "Zapf", "a", "b"}));
    EXPECT_EQ(fonts->currentText(), "Nonesuch Sans");
    if (const QString shots = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !shots.isEmpty())
        window->grab().save(shots + "/settings.png");
    // Row 4, counted from 0, is "Zapf". The item's font has to use the name without its foundry as
    // well.
    EXPECT_EQ(fonts->itemData(4, Qt::FontRole).value<QFont>().family(), "Zapf");

    // Written elsewhere: the controls follow. A word no entry has selects nothing.
    settings->setString("defaultFont", "Zapf");
    settings->setBool("showWelcomScreen", false);
    settings->setString("measurements", "Furlongs");
    // Lets a queued notice of the changes reach the controls before they are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(fonts->currentText(), "Zapf");
    EXPECT_FALSE(welcome->isChecked());
    // An index of -1 is a combo box without a selection, so the unknown unit must not leave the
    // earlier "Centimeters" showing.
    EXPECT_EQ(units->currentIndex(), -1);
    // A default the list lacks, written later, gets its row too.
    settings->setString("defaultFont", "Bodoni");
    QCoreApplication::processEvents();
    EXPECT_EQ(fonts->currentText(), "Bodoni");
    // "Bodoni" falls between "A" and "Helvetica", hence row 1.
    EXPECT_EQ(offered().value(1), "Bodoni");

    // Chosen here: written at once.
    units->activated(0);
    welcome->click();
    // A combo box sends activated for a user's choice but not for setCurrentIndex(), so sending it
    // by hand counts as choosing row 0, and "Inches" takes the place of "Furlongs".
    EXPECT_EQ(settings->stringValue("measurements"), "Inches");
    // The second argument is the opposite of what is expected, so a fallback value could not pass
    // for a stored one.
    EXPECT_TRUE(settings->boolValue("showWelcomScreen", false));
    // A screen reader's "Toggle" checks the box without a click: written all the same.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(welcome);
    ASSERT_TRUE(box && box->actionInterface());
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(settings->boolValue("showWelcomScreen", true));
}

// A screen reader reads a picker by its name and its choice as its value
// (Qt's own reads the choice as the name): the settings' pickers by theirs,
// a picker without one by its label, then by its choice as before.
TEST_F(SettingsTest, APickerIsReadByItsNameAndItsChoiceAsItsValue)
{
    // Comes before the test asks for any picker's accessible interface, because Qt keeps the
    // interface it has made for an object and gives the same one out again.
    PickerNames::install();
    auto window = makeWindow();
    window->present();
    QComboBox* units = control<QComboBox>(*window, "Measurement Units");
    QComboBox* fonts = control<QComboBox>(*window, "Default Font Selection");
    ASSERT_TRUE(units && fonts);

    // Adds the kinds of picker the settings window lacks: one named only by the label of its row,
    // one with no name at all, whose choice "Red" serves as both name and value, and one that can
    // be typed in.
    QWidget form;
    auto* layout = new QFormLayout(&form);
    auto* labelled = new QComboBox(&form);
    labelled->addItems({"Letter", "A4"});
    // Given a text, addRow() makes a label with the box as its buddy. That link is all that names
    // this box, since it has no accessible name of its own.
    layout->addRow(QStringLiteral("Paper Size:"), labelled);
    auto* bare = new QComboBox(&form);
    bare->addItems({"Red", "Blue"});
    layout->addRow(bare);
    auto* editable = new QComboBox(&form);
    editable->setEditable(true);
    editable->setAccessibleName(QStringLiteral("Font Size"));
    editable->addItems({"12", "14"});
    layout->addRow(editable);
    form.show();
    const struct {
        QComboBox* box;
        QString name;
        QString value;
    } cases[] = {
        {units, "Measurement Units", "Inches"}, {fonts, "Default Font Selection", "Helvetica"},
        {labelled, "Paper Size:", "Letter"},    {bare, "Red", "Red"},
        {editable, "Font Size", "12"},
    };
    for (const auto& c : cases) {
        QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(c.box);
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->role(), QAccessible::ComboBox);
        EXPECT_EQ(picker->text(QAccessible::Name), c.name);
        EXPECT_EQ(picker->text(QAccessible::Value), c.value) << c.name.toStdString();
        // Its list is still there to walk, and its action still opens it.
        ASSERT_GE(picker->childCount(), 1);
        EXPECT_EQ(picker->child(0)->object(), c.box->view());
        // An editable box has its line edit as a second child beside the list.
        EXPECT_EQ(picker->childCount(), c.box->isEditable() ? 2 : 1);
        ASSERT_TRUE(picker->actionInterface());
        EXPECT_TRUE(picker->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    }
    // A later choice changes the value and must leave the name alone. The interface is asked for
    // again each time, so the test does not lean on an old pointer.
    units->setCurrentIndex(1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(units)->text(QAccessible::Value), "Centimeters");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(units)->text(QAccessible::Name), "Measurement Units");
}

// The focus shows from the moment a window opens, before any Tab, and on the
// default button ("Print...") as on any other: the focused control's pixels
// differ from its unfocused ones.
TEST(KeyboardStyle, TheFocusedControlShowsItFromTheStart)
{
    KeyboardStyle::install();
    PrintManager manager;
    QList<PrintPage> pages;
    for (int page = 0; page < 4; ++page) {
        QImage image(198, 306, QImage::Format_RGB32);
        image.fill(Qt::white);
        pages << PrintPage::fromRenderedImage(image, 36);
    }
    PrintLayoutWindowController window(pages, manager, {});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The control that got the focus when the window became active, without a key being pressed.
    // It has to differ from the Print button, so that moving the focus between the two gives a
    // focused and an unfocused picture of each.
    QWidget* first = QApplication::focusWidget();
    ASSERT_TRUE(first && first->window() == &window);
    QPushButton* print = window.view()->printButton();
    ASSERT_NE(first, print);
    // Print is pressed once the preview is drawn.
    QTRY_VERIFY_WITH_TIMEOUT(!window.view()->isGeneratingPreview(), 20000);
    ASSERT_TRUE(print->isEnabled());
    const QString shots = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        window.grab().save(shots + "/print-layout-first-focus.png");
    // The order of the pictures matters. The first control is taken with the focus, the focus
    // moves to Print, both are taken again, and then the focus goes back for the last picture of
    // Print. Within each pair the test has changed nothing but the focus.
    const QImage firstFocused = first->grab().toImage();
    print->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(print->hasFocus());
    const QImage printFocused = print->grab().toImage();
    const QImage firstUnfocused = first->grab().toImage();
    if (!shots.isEmpty())
        window.grab().save(shots + "/print-layout-print-focus.png");
    first->setFocus(Qt::OtherFocusReason);
    const QImage printUnfocused = print->grab().toImage();
    EXPECT_NE(firstFocused, firstUnfocused) << "the first control shows no focus before a Tab: "
                                            << first->metaObject()->className();
    EXPECT_NE(printFocused, printUnfocused) << "the default button shows no focus";
    // The ring is in the focus colour.
    const QColor highlight = print->palette().color(QPalette::Active, QPalette::Highlight);
    // Counts the pixels that changed with the focus and whose hue lies within 20 degrees of the
    // highlight colour. More than the width plus the height, half the button's outline, must
    // match, so a few stray pixels are not enough: a button of 80 by 24 would need at least 105.
    int ringed = 0;
    for (int y = 0; y < printFocused.height(); ++y)
        for (int x = 0; x < printFocused.width(); ++x)
            if (printFocused.pixel(x, y) != printUnfocused.pixel(x, y)
                && qAbs(printFocused.pixelColor(x, y).hue() - highlight.hue()) < 20)
                ++ringed;
    EXPECT_GT(ringed, print->width() + print->height());
    window.cancel();
}

// A toolbar's arrow for the items that do not fit is read as the PNG it is,
// in each of its sizes: a toolbar loads no image format plugin.
TEST(KeyboardStyle, AToolbarLoadsNoImageFormatPlugin)
{
    KeyboardStyle::install();
    // Taken before the icons are asked for, so plugins that an earlier test loaded into this
    // process do not count against the toolbar.
    const QStringList before = loadedImageFormatPlugins();
    QToolBar toolbar;
    const struct {
        QStyle::StandardPixmap arrow;
        QList<QSize> sizes;
    } cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, {{8, 5}, {16, 10}, {32, 20}}},
        {QStyle::SP_ToolBarVerticalExtensionButton, {{5, 8}, {10, 16}, {20, 32}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolbar.style()->standardIcon(c.arrow, nullptr, &toolbar).availableSizes(), c.sizes) << c.arrow;
    EXPECT_EQ(loadedImageFormatPlugins(), before);
}

TEST(WindowRoles, EveryTopLevelWindowIsAnnouncedAsAWindowAndNothingElseChanges)
{
    WindowRoles::install();
    // As the settings window, the pickers and the browsers: plain widgets made windows.
    QWidget window;
    QWidget utility(nullptr, Qt::Tool);
    QWidget sheet(nullptr, Qt::Sheet);
    // Not a window of its own, since it has a parent and no window flag, so it must keep the plain
    // Client role. It is declared after its parent and so destroyed first, which keeps the parent
    // from deleting an object on the stack.
    QWidget child(&window);
    QWidget popup(nullptr, Qt::Popup);
    QDialog dialog;
    QMainWindow main;
    QLabel tip(nullptr, Qt::ToolTip);
    const std::pair<QWidget*, QAccessible::Role> cases[] = {
        {&window, QAccessible::Window}, {&utility, QAccessible::Window}, {&sheet, QAccessible::Dialog},
        {&dialog, QAccessible::Dialog}, {&main, QAccessible::Window},    {&child, QAccessible::Client},
        {&popup, QAccessible::Client},  {&tip, QAccessible::StaticText},
    };
    for (const auto& [widget, role] : cases) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), role) << widget->metaObject()->className() << " " << int(widget->windowType());
    }
}

// The second round starts with the defaults already stored, and the reset must write all four keys
// again all the same. In both rounds the cancelled question comes first and must write none.
TEST_F(SettingsTest, ResetWritesTheDefaultsEvenWhenStoredAndCancelWritesNothing)
{
    auto window = makeWindow();
    for (bool stored : {false, true}) {
        if (stored)
            window->resetAllSettings();
        // Written before the observer is added, so it does not appear in the list. The reset does
        // not cover this key, and it must still be false at the end.
        settings->setBool("requireInitialDesignSync", false);
        QStringList written;
        // The observer notes the keys in the order they are written. It refers to a list local to
        // this round, so it has to be removed before the round ends.
        const int id = settings->observe([&](const QString& key) { written << key; });
        alerts.answers = {0}; // "Cancel"
        window->askToResetSettings();
        EXPECT_TRUE(written.isEmpty());
        alerts.answers = {AppAlerts::resetButton};
        window->askToResetSettings();
        settings->unobserve(id);
        EXPECT_EQ(written, (QStringList{"measurements", "defaultFont", "showWelcomScreen", "showPrintTipDialog"}))
            << stored;
        EXPECT_EQ(settings->stringValue("measurements"), "Inches");
        EXPECT_EQ(settings->stringValue("defaultFont"), "Helvetica");
        EXPECT_TRUE(settings->boolValue("showWelcomScreen", false));
        EXPECT_TRUE(settings->boolValue("showPrintTipDialog", false));
        EXPECT_FALSE(settings->boolValue("requireInitialDesignSync", true));
    }
    EXPECT_EQ(alerts.asked.first().text,
              "Are you sure you want to reset all settings to their default values? This action cannot be undone.");
    EXPECT_EQ(alerts.asked.first().buttons, (QStringList{"Cancel", "Reset"}));
}

TEST_F(SettingsTest, ReopeningAfterAdvancedShowsGeneralAndClearAsksFirst)
{
    auto window = makeWindow();
    window->present();
    QListWidget* list = control<QListWidget>(*window, "Settings");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->item(0)->text(), "General");
    EXPECT_EQ(list->item(1)->text(), "Advanced");
    list->setCurrentRow(1);
    ASSERT_TRUE(control<QWidget>(*window, "Reset All Settings"));
    // Cancel: the button may only ask, and the count of clearings stays at 0. The same button with
    // the other answer brings it to 1.
    alerts.answers = {0};
    control<QPushButton>(*window, "Clear All Cached Data")->click();
    EXPECT_EQ(clears, 0);
    alerts.answers = {AppAlerts::clearAndRestartButton};
    control<QPushButton>(*window, "Clear All Cached Data")->click();
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(alerts.asked.last().title, "Clear Cached Data");

    window->close();
    // Carries out any deletion the close put off until later, so the lookups after reopening
    // cannot find an old control. The list is looked up again for the same reason.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window->present();
    list = control<QListWidget>(*window, "Settings");
    ASSERT_TRUE(list);
    // The window was closed on "Advanced", row 1, but must open again on "General", row 0.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(control<QComboBox>(*window, "Measurement Units"));
}

TEST_F(SettingsTest, EscapeAndDoneCloseTheWindowAndCentimetersIsWrittenInItsStoredSpelling)
{
    auto window = makeWindow();
    // The "Escape" function refers to this variable, and the loop fills it again after each
    // present(), so the key goes to the control now on show.
    QComboBox* units = nullptr;
    // Escape from a control of the pane and "Done" both close the window.
    const struct {
        const char* name;
        std::function<void()> close;
    } cases[] = {
        {"Escape", [&] { QTest::keyClick(units, Qt::Key_Escape); }},
        {"Done", [&] { control<QPushButton>(*window, "Done")->click(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        units = control<QComboBox>(*window, "Measurement Units");
        ASSERT_TRUE(units && control<QPushButton>(*window, "Done"));
        units->setFocus();
        c.close();
        EXPECT_FALSE(window->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    window->present();
    units = control<QComboBox>(*window, "Measurement Units");
    ASSERT_TRUE(units);
    const int row = units->findText("Centimeters");
    ASSERT_GE(row, 0);
    EXPECT_EQ(units->findText("Centimiters"), -1);
    // The row is found by its label, "Centimeters", but its data is what gets written:
    // "Centimiters", the spelling the store uses.
    units->activated(row);
    EXPECT_EQ(settings->stringValue("measurements"), "Centimiters");
}

// ---- About, the update check, the menus ----

TEST(AboutTest, VersionLine)
{
    // Both parts are needed: "23.0" with build "7" reads "Version 23.0", and an empty version or
    // an empty build alone is enough for "Version Unknown". The build number does not appear in
    // the line.
    struct Case {
        const char* version;
        const char* build;
        const char* line;
    };
    for (const Case& c : {Case{"23.0", "7", "Version 23.0"}, Case{"", "7", "Version Unknown"},
                          Case{"23.0", "", "Version Unknown"}, Case{"", "", "Version Unknown"}})
        EXPECT_EQ(AppVersion::versionText(c.version, c.build), c.line) << c.version << "/" << c.build;
    EXPECT_EQ(AppVersion::version(), "23.0");
    EXPECT_FALSE(AppVersion::buildNumber().isEmpty());
}

// Runs the commands over a whole application shell, with scripted alerts and with addresses
// recorded instead of opened. The commands are registered with the shell's menus, so a test starts
// them by triggering a menu action, as a user would.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationVersion(AppVersion::version());
        AppCommands::Environment env;
        env.ask = alerts.ask();
        env.open = [this](const QUrl& url) {
            opened << url;
            return browser;
        };
        env.families = [] { return QStringList{"Helvetica"}; };
        commands = std::make_unique<AppCommands>(shell.root(), shell.delegate(), std::move(env));
        commands->registerWith([this](const QString& name, std::function<void()> command) {
            shell.editors().menus().setCommand(name, std::move(command));
        });
    }

    // Counts the shown windows of one type in the whole process, so a second window is found even
    // when the commands object does not point to it.
    template <typename T> int visible() const
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<T*>(widget) && widget->isVisible();
        return count;
    }

    // An unknown title fails the assertion and returns from here only, so the calling test goes on
    // with the failure noted.
    void choose(const QString& title)
    {
        QAction* action = shell.editors().menus().action(title);
        ASSERT_TRUE(action) << qPrintable(title);
        action->trigger();
    }

    // Declared before the commands, which are built on its root and delegate, so it is destroyed
    // after them.
    AppShell shell;
    ScriptedAlerts alerts;
    QList<QUrl> opened;
    // Whether a web browser takes the pages.
    bool browser = true;
    std::unique_ptr<AppCommands> commands;
};

TEST_F(CommandsTest, MenusHoldTheItemsInOrder)
{
    // Each list keeps the order of the menu table, and entries with an empty title keep their
    // places in it.
    QStringList application, help;
    for (const AppMenus::Item& item : AppMenus::table()) {
        if (item.menu == "Tallowby Quillory")
            application << item.title;
        if (item.menu == "Help")
            help << item.title;
    }
    EXPECT_EQ(application, (QStringList{"About Tallowby Quillory", "", "Purchase Premium Paper", "", "Settings...",
                                        "", "Quit Tallowby Quillory"}));
    EXPECT_EQ(help, (QStringList{"Check for Updates…", "Tallowby Quillory Help", "Technical Support",
                                 "View Video Tutorial", "", "Clear Cache", "Uninstall Tallowby Quillory..."}));
    EXPECT_EQ(shell.editors().menus().action("Settings...")->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_TRUE(shell.editors().menus().action("Check for Updates…")->shortcut().isEmpty());
}

TEST_F(CommandsTest, ShapesAndFramesPickersShowTheirPickerOnce)
{
    // Pairs the call that opens a picker with the one that reads the window manager's pointer to
    // it, so both pickers go through the same steps.
    struct Case {
        std::function<void()> open;
        std::function<WindowController*()> field;
        ShapesPicker::Kind kind;
        QString title;
    };
    WindowManager& windows = shell.windows();
    const Case cases[] = {
        {[&] { windows.openShapesPicker(); }, [&] { return windows.shapesPickerWindowController(); },
         ShapesPicker::Kind::shapes, "Shapes Picker"},
        {[&] { windows.openFramesPicker(); }, [&] { return windows.framesPickerWindowController(); },
         ShapesPicker::Kind::frames, "Frames Picker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.title));
        c.open();
        auto* controller = dynamic_cast<BrowserWindowController*>(c.field());
        ASSERT_TRUE(controller);
        auto* view = qobject_cast<ShapesPickerView*>(controller->view());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->kind(), c.kind);
        EXPECT_EQ(controller->windowWidget()->windowTitle(), c.title);
        EXPECT_EQ(controller->windowWidget()->size(), QSize(800, 600));
        // A second request fronts the open window.
        c.open();
        // The same controller after the second request means that no second window was made.
        EXPECT_EQ(c.field(), controller);
        controller->close();
        // Closing empties the manager's pointer, which is how the tests can tell that a picker has
        // gone. The controller must not be used after this.
        EXPECT_FALSE(c.field());
    }
}

// Ctrl+W closes a shapes or frames picker, as Escape does, wherever its
// focus is and whatever its window's menu bar would do with the key.
TEST_F(CommandsTest, CtrlWClosesTheShapesAndFramesPickers)
{
    WindowManager& windows = shell.windows();
    const struct {
        const char* title;
        std::function<void()> open;
        std::function<WindowController*()> field;
    } cases[] = {
        {"Shapes Picker", [&] { windows.openShapesPicker(); }, [&] { return windows.shapesPickerWindowController(); }},
        {"Frames Picker", [&] { windows.openFramesPicker(); }, [&] { return windows.framesPickerWindowController(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        c.open();
        auto* controller = dynamic_cast<BrowserWindowController*>(c.field());
        ASSERT_TRUE(controller);
        auto* view = qobject_cast<ShapesPickerView*>(controller->view());
        ASSERT_TRUE(view);
        // The key goes to the view inside the window and not to the window itself, so closing has
        // to work from there.
        QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
        EXPECT_FALSE(c.field()) << "the picker closed";
        // Closes a picker that ignored the key, so that one failure does not leave its window open
        // for the tests that follow.
        if (c.field())
            c.field()->close();
    }
}

TEST_F(CommandsTest, WindowsAreMadeOnceAndFronted)
{
    choose("About Tallowby Quillory");
    AboutWindow* about = commands->aboutWindow();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->windowTitle(), "About Tallowby Quillory v23");
    EXPECT_EQ(about->size(), QSize(415, 330));
    EXPECT_EQ(about->versionLine(), "Version 23.0");
    // Closed and then chosen again: the same object has to come back, with its version line still
    // in place.
    about->close();
    choose("About Tallowby Quillory");
    EXPECT_EQ(commands->aboutWindow(), about);
    EXPECT_EQ(about->versionLine(), "Version 23.0");
    // The matching pointer alone would not reveal a stray second window, so the visible ones are
    // counted too.
    EXPECT_EQ(visible<AboutWindow>(), 1);

    // Escape closes it as its close button does.
    QTest::keyClick(about, Qt::Key_Escape);
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(visible<AboutWindow>(), 0);

    choose("Settings...");
    SettingsWindow* settings = commands->settingsWindow();
    choose("Settings...");
    EXPECT_EQ(commands->settingsWindow(), settings);
    EXPECT_EQ(visible<SettingsWindow>(), 1);

    choose("Uninstall Tallowby Quillory...");
    UninstallWindow* uninstall = commands->uninstallWindow();
    // This window is closed before it is chosen again, while the settings window above is chosen
    // again while still open. Both ways must lead back to the same object.
    uninstall->close();
    choose("Uninstall Tallowby Quillory...");
    EXPECT_EQ(commands->uninstallWindow(), uninstall);
    EXPECT_EQ(visible<UninstallWindow>(), 1);
}

// Opens each window, moves it and closes it, then replaces the commands object and opens the
// windows anew. The shell stays the same, so the position has to be kept somewhere outside the
// commands and their windows.
TEST_F(CommandsTest, WindowsComeBackWhereTheUserLeftThem)
{
    struct Case {
        const char* item;
        std::function<QWidget*(AppCommands&)> window;
    };
    const QList<Case> cases{
        {"About Tallowby Quillory", [](AppCommands& c) -> QWidget* { return c.aboutWindow(); }},
        {"Settings...", [](AppCommands& c) -> QWidget* { return c.settingsWindow(); }},
        {"Uninstall Tallowby Quillory...", [](AppCommands& c) -> QWidget* { return c.uninstallWindow(); }},
    };
    // The part of the screen that panels leave free. The centring check adds the horizontal and
    // vertical distance of the two centres and allows 2 in all, which leaves room for rounding
    // when a size is odd.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        choose(c.item);
        QWidget* first = c.window(*commands);
        ASSERT_TRUE(first);
        // Seen for the first time: centred.
        EXPECT_LE((first->geometry().center() - area.center()).manhattanLength(), 2);
        // For a window, move() and pos() both speak of the frame's corner, so the same numbers can
        // be expected back at the end.
        first->move(37, 41);
        first->close();
    }
    // The next run's windows.
    AppCommands::Environment env;
    env.ask = alerts.ask();
    env.families = [] { return QStringList{"Helvetica"}; };
    // The new object is made before the old one is destroyed. Until the registration below has
    // run, the menus still hold the old object's commands, so nothing may be chosen in between.
    commands = std::make_unique<AppCommands>(shell.root(), shell.delegate(), std::move(env));
    commands->registerWith([this](const QString& name, std::function<void()> command) {
        shell.editors().menus().setCommand(name, std::move(command));
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        choose(c.item);
        QWidget* again = c.window(*commands);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->pos(), QPoint(37, 41));
        again->close();
    }
}

// Without a browser every link says so the same way, with its address; the
// help book's own message has the same shape.
TEST_F(CommandsTest, LinksThatNoBrowserOpensSayTheirAddress)
{
    browser = false;
    for (const char* item : {"Technical Support", "View Video Tutorial", "Purchase Premium Paper"}) {
        SCOPED_TRACE(item);
        // Both records are emptied for each item, so the counts and the first entries below belong
        // to this item alone.
        alerts.asked.clear();
        opened.clear();
        choose(item);
        ASSERT_EQ(opened.size(), 1);
        ASSERT_EQ(alerts.titles(), QStringList{"Cannot Open Page"});
        // The message names the page by its menu title, and the further text ends with the very
        // address that was handed to the opener, so the user can copy it.
        EXPECT_EQ(alerts.asked[0].text, QStringLiteral("The page \"%1\" could not be opened.").arg(item));
        EXPECT_TRUE(alerts.asked[0].informative.endsWith(opened[0].toString())) << qPrintable(alerts.asked[0].informative);
        EXPECT_TRUE(alerts.asked[0].informative.contains("No web browser")) << qPrintable(alerts.asked[0].informative);
    }
    // With a browser, nothing is said.
    browser = true;
    alerts.asked.clear();
    choose("Technical Support");
    EXPECT_TRUE(alerts.asked.isEmpty());

    // The welcome window's "View tutorial".
    QList<AppAlert> told;
    // The welcome window has an environment of its own. Its opener refuses each address and its
    // alerts go to a separate list, so the commands' records play no part here.
    ContentView::Environment env;
    env.tutorialAddress = [] { return QUrl("https://pages.example.org/mactutorial2018"); };
    env.openUrl = [](const QUrl&) { return false; };
    env.ask = [&told](QWidget*, const AppAlert& alert) {
        told << alert;
        return 0;
    };
    ContentView view(std::move(env));
    view.show();
    QTest::mouseClick(view.tutorialButton(), Qt::LeftButton, {}, view.tutorialButton()->pictureRect().center());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].title, "Cannot Open Page");
    EXPECT_EQ(told[0].text, "The page \"View tutorial\" could not be opened.");
    EXPECT_TRUE(told[0].informative.endsWith("https://pages.example.org/mactutorial2018"));
}

TEST_F(CommandsTest, HelpThatOpensNothingShowsAnAlert)
{
    // Whatever the way to the book, a request that opens nothing is told.
    shell.root().helpBook().openHelp("9999");
    // The request went straight to the root's help book and not through a menu, yet the failure
    // reaches the alert function that was given to the commands.
    ASSERT_EQ(alerts.titles(), QStringList{"Cannot Open Help"});
    EXPECT_EQ(alerts.asked[0].text, "The help \"Tallowby Quillory Help\" could not be opened.");
    EXPECT_TRUE(alerts.asked[0].informative.contains("Look for it in: ")) << qPrintable(alerts.asked[0].informative);
    // The alert as the desktop shows it, for the eye.
    if (const QString shots = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !shots.isEmpty()) {
        // Set before the alert is shown, so that it can fire while the alert is up: it takes the
        // picture and then closes the alert, which would otherwise wait for a user.
        QTimer::singleShot(100, [shots] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->grab().save(shots + "/help-alert.png");
                box->close();
            }
        });
        AppAlerts::show(nullptr, alerts.asked[0]);
    }
}

TEST_F(CommandsTest, UpdateCheckAndPages)
{
    choose("Check for Updates…");
    Updater* updater = commands->updater();
    // The second check uses the same updater and asks again, hence one object but two alerts.
    choose("Check for Updates…");
    EXPECT_EQ(commands->updater(), updater);
    EXPECT_EQ(alerts.titles(), (QStringList{"Check for Updates", "Check for Updates"}));
    EXPECT_EQ(alerts.asked.first().text, "Tallowby Quillory is updated through your system's package manager.");

    shell.root().settings().setString("makerWebsiteURL", "https://maker.test/");
    choose("Purchase Premium Paper");
    choose("Technical Support");
    choose("View Video Tutorial");
    // Not a web address, so the next choice of "Technical Support" opens nothing. That is why four
    // choices leave only three addresses in the list.
    shell.root().settings().setString("makerWebsiteURL", "not a site");
    choose("Technical Support");
    shell.root().settings().remove("makerWebsiteURL");
    EXPECT_EQ(opened, (QList<QUrl>{
                          QUrl("https://maker.test/products/Premium_Blank_Greeting_Cards/main.aspx?preflanguage=5&rs=48"),
                          QUrl("https://maker.test/support/support.aspx?preflanguage=5&rs=48"),
                          QUrl("https://maker.test/mactutorial2018"),
                      }));
}

TEST_F(CommandsTest, ClearCacheAsksThenClearsAndRestartsOnlyAfterTheQuit)
{
    const QString library = LibraryLocation::backupFolder().value_or(QString());
    ASSERT_FALSE(library.isEmpty());
    touch(library + "/Photos/mine.jpg");
    SettingsStore& store = shell.root().settings();
    store.setString("measurements", "Centimiters");

    alerts.answers = {0}; // "Cancel"
    choose("Clear Cache");
    // Time for a clearing or a restart begun in spite of the cancel to show itself before the
    // checks.
    QTest::qWait(700);
    EXPECT_EQ(alerts.titles(), QStringList{"Clear Cached Data"});
    EXPECT_TRUE(exists(library + "/Photos/mine.jpg"));
    EXPECT_EQ(store.stringValue("measurements"), "Centimiters");
    EXPECT_FALSE(shell.delegate().relaunchRequested());

    alerts.answers = {AppAlerts::clearAndRestartButton};
    choose("Clear Cache");
    // The library and the setting are checked straight after the request appears, so the clearing
    // must be finished before the restart is asked for. The restart is only requested here, and
    // this process keeps running.
    ASSERT_TRUE(waitFor([&] { return shell.delegate().relaunchRequested(); }));
    EXPECT_FALSE(exists(library));
    EXPECT_FALSE(store.contains("measurements"));
}

// ---- The help book ----

TEST(HelpBookTest, EveryAnchorIsAnElementOfAnExistingPage)
{
    // Looks at the help pages in the source tree and at those in the build tree, so a page missing
    // from either one is found.
    const QString sources = QStringLiteral(QUILLORY_SOURCE_DIR "/resources/help");
    const QString built = QStringLiteral(QUILLORY_BINARY_DIR "/src/help");
    for (const QString& folder : {sources, built}) {
        const HelpBook book({folder, [](const QUrl&) { return false; }});
        for (const HelpBook::Page& page : HelpBook::pages()) {
            const std::optional<QUrl> url = book.url(QLatin1String(page.anchor));
            ASSERT_TRUE(url) << qPrintable(folder) << " " << page.anchor;
            EXPECT_EQ(url->fragment(), QLatin1String(page.anchor));
            EXPECT_TRUE(exists(url->toLocalFile()));
        }
        // An anchor that no page has gives no address at all, not the address of some other page.
        EXPECT_FALSE(book.url("9999"));
    }
}

TEST(HelpBookTest, OpensTheAnchorsAddressAndNothingWithoutABook)
{
    const QString folder = QStringLiteral(QUILLORY_SOURCE_DIR "/resources/help");
    QList<QUrl> opened;
    HelpBook book({folder, [&](const QUrl& url) {
                       opened << url;
                       return true;
                   }});
    // Five requests, of which three open: a bare anchor, one with the book's name and one with its
    // identifier. The name of another book and an unknown anchor open nothing.
    book.openHelp("2903");
    book.openHelp(HelpBook::appHelpBookName, "index");
    book.openHelp(HelpBook::helpBookIdentifier, "2030");
    book.openHelp("Someone Else's Book", "index");
    book.openHelp("9999");
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], *book.url("2903"));
    // toLocalFile() leaves out the fragment, so this compares the page alone.
    EXPECT_EQ(opened[0].toLocalFile(), QDir(folder).filePath("designs.html"));
    EXPECT_EQ(opened[1].fragment(), "index");
    EXPECT_EQ(opened[2].fragment(), "2030");

    // A folder without pages. The opener counts its calls and must not be called, but the anchor
    // that was asked for is still noted.
    QTemporaryDir empty;
    int missing = 0;
    HelpBook none({empty.path(), [&](const QUrl&) { return bool(++missing); }});
    none.openHelp("index");
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(none.openedAnchors(), QStringList{"index"});
}

TEST(HelpBookTest, WhatOpensNothingSaysWhyAndWhereTheBookIs)
{
    const QString folder = QStringLiteral(QUILLORY_SOURCE_DIR "/resources/help");
    struct Case {
        const char* name;
        const char* anchor;
        bool browser; // a program takes the page
        bool opens;
        const char* reason;
        QString location;
        const char* section; // the one to read on the page, a page holding several
    };
    const Case cases[] = {
        {"opened", "2903", true, true, "", "", ""},
        {"no browser", "2903", false, false, "No web browser is set up to show it.",
         QDir(folder).filePath("designs.html"), "Choosing a design"},
        {"no browser, a later section", "frames", false, false, "No web browser is set up to show it.",
         QDir(folder).filePath("shapes-frames.html"), "Inserting photo frames"},
        {"no such anchor", "9999", true, false, "The help book has no page on this topic.",
         QDir(folder).filePath("index.html"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The opener answers with the case's flag, as if a program had or had not taken the page.
        HelpBook book({folder, [&](const QUrl&) { return c.browser; }});
        QList<HelpBook::Failure> failures;
        book.setFailureHandler([&](const HelpBook::Failure& failure) { failures << failure; });
        EXPECT_EQ(book.openHelp(c.anchor), c.opens);
        // A request that opens reports no failure, and one that does not reports exactly one. The
        // assertion stops the test before the first entry of an empty list is read.
        ASSERT_EQ(failures.size(), c.opens ? 0 : 1);
        if (c.opens)
            continue;
        EXPECT_EQ(failures[0].reason, QLatin1String(c.reason));
        EXPECT_EQ(failures[0].location, c.location);
        EXPECT_EQ(failures[0].section, QLatin1String(c.section));
        // Even for an unknown anchor the location is a real file, the index page, so the user
        // always has something to open by hand.
        EXPECT_TRUE(QFileInfo::exists(failures[0].location));
    }

    // As the user sees it.
    const AppAlert alert = AppAlerts::helpNotOpened("No web browser is set up to show it.", "/books/help/index.html");
    EXPECT_EQ(alert.title, "Cannot Open Help");
    EXPECT_EQ(alert.text, "The help \"Tallowby Quillory Help\" could not be opened.");
    EXPECT_EQ(alert.informative, "No web browser is set up to show it.\n\nLook for it in: /books/help/index.html");
    EXPECT_EQ(alert.buttons, QStringList{"OK"});
    // With a section given, the last line changes from "Look for it in" to "Read" and the
    // section's title.
    EXPECT_EQ(AppAlerts::helpNotOpened("No web browser is set up to show it.", "/books/help/shapes-frames.html",
                                       "Inserting photo frames")
                  .informative,
              "No web browser is set up to show it.\n\nRead \"Inserting photo frames\" in: "
              "/books/help/shapes-frames.html");
}

// Asks the command line tool, run in a temporary home, for the same facts the windows show. An
// anchor without a page has to end in exit code 1, so a script can tell the two outcomes apart.
TEST(HelpBookTest, ToolPrintsTheAddressAndTheVersion)
{
    QTemporaryDir home;
    const ToolRun url = runQmrfTool(home, {"help-url", "2903"});
    EXPECT_EQ(url.exitCode, 0) << qPrintable(url.err);
    // The folder in the address depends on where the program was built, so only the scheme and the
    // end are compared.
    EXPECT_TRUE(url.out.trimmed().startsWith("file://")) << qPrintable(url.out);
    EXPECT_TRUE(url.out.trimmed().endsWith("/help/designs.html#2903")) << qPrintable(url.out);
    const ToolRun missing = runQmrfTool(home, {"help-url", "9999"});
    EXPECT_EQ(missing.exitCode, 1);
    const ToolRun version = runQmrfTool(home, {"version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.trimmed(), "Version 23.0");
}

} // namespace
