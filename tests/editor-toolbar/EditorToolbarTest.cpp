// The editor window's toolbar: its buttons in order and by name, which of
// them can be used as the window, its document, the selection, the clipboard
// and the undo stack change, and an arrangement customised in the dialog that
// every window shows, also after a restart.
#include "../canvas/CanvasTestSupport.h"

#include "app/AppServices.h"
#include "editing/EditingServices.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/CustomizeToolbarDialog.h"
#include "editor/EditorDocument.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorToolbarItems.h"
#include "editor/EditorToolbarState.h"
#include "platform/NotificationCenter.h"
#include "platform/RichText.h"
#include "platform/SettingsStore.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <QPointer>
#include <QWindow>

using namespace testcanvas;
using State = EditorToolbarItems::State;

namespace {

// The seven ids that need a flag of their own besides a key window with a document. Cut and copy
// share canCopyCut, so six flags cover them.
const QStringList conditional = {"cut", "copy", "paste", "undo", "redo", "arc_up", "arc_down"};
// The nine ids expected to be enabled even when the window is not key and has no document. A new
// button belongs in this list or the one above; an enabled id found in neither makes the table
// test fail.
const QStringList alwaysOn = {"new", "open", "save", "print", "graphics", "text", "shapes", "frame", "tlwlogo"};

// The identifiers of the buttons `state` enables, in table order.
QStringList enabledIn(const State& state)
{
    QStringList enabled;
    for (const EditorToolbarItem& item : EditorToolbarItems::items()) {
        if (EditorToolbarItems::isEnabled(item.id, state))
            enabled << item.id;
    }
    return enabled;
}

// Reads the widgets themselves, not a State, and checks on the way that opacity and enabling
// agree. The result follows the toolbar's own order, so it can be compared with `expecting`.
QStringList enabledButtons(const EditorToolbar& toolbar)
{
    QStringList enabled;
    for (const QString& id : toolbar.identifiers()) {
        QToolButton* button = toolbar.button(id);
        // The gaps, space and flexibleSpace, have no button behind them.
        if (!button)
            continue;
        const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
        // An ASSERT macro cannot be used in a function that returns a value, so a missing effect
        // is only recorded here, and the comparison below uses -1.0, which no drawn button has, in
        // place of a null dereference.
        EXPECT_TRUE(effect);
        // Drawn faint exactly when it does not respond.
        EXPECT_EQ(effect ? effect->opacity() : -1.0, button->isEnabled() ? 1.0 : EditorToolbar::disabledOpacity) << id.toStdString();
        if (button->isEnabled())
            enabled << id;
    }
    return enabled;
}

} // namespace

TEST(EditorToolbarItemsTest, ANewToolbarShowsTheDefaultSetNamedByItsLabels)
{
    // A fresh directory means a settings file without an arrangement, which is what makes the
    // toolbar fall back to the default set. The objects are declared so that each is destroyed
    // before the one it was built from.
    QTemporaryDir home;
    SettingsStore store(home.filePath(QStringLiteral("settings.conf")));
    EditorToolbarArrangement arrangement(store);
    EditorToolbar toolbar(arrangement);
    const QStringList expected = {"new",   "open",  "save",  "print", "space",  "graphics", "text",
                                  "shapes", "space", "cut",   "copy",  "paste",  "space",    "undo",
                                  "redo",  "space", "frame", "arc_up", "arc_down", "flexibleSpace", "tlwlogo"};
    EXPECT_EQ(EditorToolbarItems::defaultIdentifiers(), expected);
    EXPECT_EQ(toolbar.identifiers(), expected);
    // The default set has 21 entries, but "space" occurs four times in it: 21 - 3 repeats = 18
    // different identifiers.
    EXPECT_EQ(EditorToolbarItems::allowedIdentifiers().size(), 18);

    struct Case {
        const char* id;
        const char* label;
        const char* name;
        const char* image;
    };
    // The logo is the case where the two texts differ: its button shows no label, yet it needs an
    // accessible name to be announced by.
    const QList<Case> cases = {{"new", "New", "New", "toolbaritem_new"},
                               {"graphics", "Graphics", "Graphics", "toolbaritem_insertgraphic"},
                               {"arc_down", "Arc Down", "Arc Down", "toolbaritem_arc_down"},
                               {"tlwlogo", "", "Tallowby Logo", "toolbaritem_tlwlogo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QToolButton* button = toolbar.button(QString::fromUtf8(c.id));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(c.name));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_EQ(EditorToolbarItems::find(QString::fromUtf8(c.id))->image, QString::fromUtf8(c.image));
        EXPECT_FALSE(button->icon().pixmap(32, 32).isNull()) << "its image is among the resources";
    }
    // Every image is there under its name.
    for (const EditorToolbarItem& item : EditorToolbarItems::items())
        EXPECT_TRUE(QFile::exists(item.iconPath())) << item.iconPath().toStdString();
    // Another window's toolbar draws the same icons: a window opened and
    // closed leaves no pixmaps of its own behind in the shared pixmap cache.
    {
        EditorToolbar another(arrangement);
        for (const QString& id : toolbar.identifiers()) {
            if (QToolButton* button = toolbar.button(id)) {
                // Equal cache keys mean that both buttons hold the same shared icon; icons built
                // separately from one image file would have different keys.
                EXPECT_EQ(another.button(id)->icon().cacheKey(), button->icon().cacheKey()) << id.toStdString();
            }
        }
    }

    // The panel state follows its visibility, as the key window's toolbar.
    QSignalSpy visibility(&toolbar.windowToolbar(), &WindowToolbar::visibilityChanged);
    toolbar.show();
    EXPECT_TRUE(toolbar.windowToolbar().isVisible());
    toolbar.hide();
    EXPECT_FALSE(toolbar.windowToolbar().isVisible());
    // One signal for show and one for hide. The count is asserted because the next line reads the
    // second entry.
    ASSERT_EQ(visibility.count(), 2);
    EXPECT_EQ(visibility[1][0].toBool(), false);

    QSignalSpy triggered(&toolbar, &EditorToolbar::itemTriggered);
    // QAbstractButton ignores click() while disabled, so this needs a button that is on without
    // any state having been set, such as Print.
    toolbar.button(QStringLiteral("print"))->click();
    ASSERT_EQ(triggered.count(), 1);
    EXPECT_EQ(triggered[0][0].toString(), QStringLiteral("print"));
}

TEST(EditorToolbarItemsTest, TheEnablingTable)
{
    State keyWithDocument;
    keyWithDocument.windowIsKey = true;
    keyWithDocument.hasDocument = true;
    // Takes the state by value and returns the changed copy, so keyWithDocument stays as it is for
    // the other cases and calls can be nested to set two flags.
    auto with = [](State state, bool State::*flag) {
        state.*flag = true;
        return state;
    };
    State everything = keyWithDocument;
    // A flag added to State for another button has to be added here too, or "everything" no longer
    // means everything.
    for (bool State::*flag : {&State::canCopyCut, &State::canPaste, &State::canUndo, &State::canRedo, &State::canArcUp,
                              &State::canArcDown})
        everything.*flag = true;
    // Both this state and noDocument keep all six flags set and still expect no conditional
    // button, which shows that the key window and the document each override the flags.
    State notKey = everything;
    notKey.windowIsKey = false;
    State noDocument = everything;
    noDocument.hasDocument = false;

    struct Case {
        const char* name;
        State state;
        QStringList enabled; // beyond the buttons always enabled
    };
    const QList<Case> cases = {
        {"not key", notKey, {}},
        {"no document yet", noDocument, {}},
        {"nothing selected", keyWithDocument, {}},
        {"a selection", with(keyWithDocument, &State::canCopyCut), {"cut", "copy"}},
        {"sites on the clipboard", with(keyWithDocument, &State::canPaste), {"paste"}},
        {"a step to undo", with(keyWithDocument, &State::canUndo), {"undo"}},
        {"a step to redo", with(keyWithDocument, &State::canRedo), {"redo"}},
        {"a straight text", with(with(keyWithDocument, &State::canArcUp), &State::canArcDown), {"arc_up", "arc_down"}},
        {"everything", everything, conditional},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Used only for membership. The loop below rebuilds the list in table order, the order
        // enabledIn reports, so the cases may name their ids in any order.
        QStringList expected = alwaysOn + c.enabled;
        QStringList order;
        for (const EditorToolbarItem& item : EditorToolbarItems::items()) {
            if (expected.contains(item.id))
                order << item.id;
        }
        EXPECT_EQ(enabledIn(c.state), order);
    }
}

namespace {

// The application root with one document window that can be made key.
class ToolbarInWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The clipboard belongs to the whole process; anything left on it by an earlier test could
        // enable Paste.
        QGuiApplication::clipboard()->clear();
        settings = std::make_unique<SettingsStore>(home.filePath(QStringLiteral("settings.conf")));
        AppServices::Options options;
        options.settings = settings.get();
        options.center = &center;
        // Evaluated at each call, so the services see whatever window makeKey stored last.
        options.panelEnvironment.keyWindow = [this] { return key; };
        root = std::make_unique<AppServices>(std::move(options));
        arrangement = std::make_unique<EditorToolbarArrangement>(*settings);
        toolbar = std::make_unique<EditorToolbar>(*arrangement);
    }
    void TearDown() override
    {
        // Taken down from the user to the used: the spy before its source, the source before the
        // document it follows, the document before the services that made it. The arrangement and
        // the settings are left to the members' reverse order of declaration, which destroys the
        // arrangement first.
        refreshes.reset();
        source.reset();
        toolbar.reset();
        document.reset();
        root.reset();
        QGuiApplication::clipboard()->clear();
    }

    void makeKey(QWindow* window)
    {
        // Stored before the panel state is told, so that anything asking for the key window during
        // the update already gets the new one.
        key = window;
        root->editing().panelState().updateKeyWindow(window);
    }
    void follow()
    {
        // Lets QSignalSpy record the State argument and value<State>() take it out again. The
        // document must exist before this is called, as the source is built on it.
        qRegisterMetaType<State>();
        source = std::make_unique<EditorToolbarStateSource>(*document);
        refreshes = std::make_unique<QSignalSpy>(source.get(), &EditorToolbarStateSource::refreshed);
    }
    // Lets the refresh the last change scheduled run, and shows what it found.
    QStringList afterRefresh()
    {
        // Runs the event loop for 30 ms, so a scheduled refresh can arrive. Several changes made
        // before one call may share a refresh.
        QTest::qWait(30);
        EXPECT_GT(refreshes->count(), seen) << "the change scheduled a refresh";
        // Remembers how many refreshes have been used, so the next call demands a new one and
        // cannot pass on an old result.
        seen = int(refreshes->count());
        // The toolbar is not connected to the source in this fixture; the newest state is handed
        // over by hand.
        if (!refreshes->isEmpty())
            toolbar->setState(refreshes->last()[0].value<State>());
        return enabledButtons(*toolbar);
    }
    QStringList expecting(const QStringList& enabled) const
    {
        // Follows the toolbar's order, unlike the table test, because enabledButtons does so too.
        QStringList shown;
        for (const QString& id : toolbar->identifiers()) {
            if (alwaysOn.contains(id) || enabled.contains(id))
                shown << id;
        }
        return shown;
    }

    QTemporaryDir home;
    NotificationCenter center;
    std::unique_ptr<SettingsStore> settings;
    QWindow window;
    // A second window to make key, standing for any window that is not the document's.
    QWindow welcome;
    QWindow* key = nullptr;
    std::unique_ptr<AppServices> root;
    std::unique_ptr<EditorDocument> document;
    std::unique_ptr<EditorToolbarArrangement> arrangement;
    std::unique_ptr<EditorToolbar> toolbar;
    std::unique_ptr<EditorToolbarStateSource> source;
    std::unique_ptr<QSignalSpy> refreshes;
    int seen = 0;
};

} // namespace

TEST_F(ToolbarInWindow, ButtonsFollowTheWindowTheSelectionTheClipboardAndTheUndoStack)
{
    // The sites get fixed ids so that the selection below can name them.
    DocumentBuilder doc(300, 1000);
    doc.add(512, QRectF(50, 50, 100, 100)).siteUUID = "a";
    doc.add(1024, QRectF(250, 50, 100, 100)).siteUUID = "b";
    const QString path = home.filePath(QStringLiteral("doc.qmrf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*doc.file.serialize());
    file.close();

    document = root->makeDocument(&window);
    // The source starts to follow while the document object exists but has no file open, which
    // gives the "no document yet" state even with its window key.
    follow();
    makeKey(&window);
    EXPECT_EQ(afterRefresh(), expecting({})) << "no document yet";

    ASSERT_TRUE(document->open(path));
    document->settle();
    EXPECT_EQ(afterRefresh(), expecting({})) << "nothing selected";

    SiteSelectionManager& selection = root->editing().selectionManager();
    // Paste stays off because SetUp emptied the clipboard, and Undo because opening the file left
    // no step.
    selection.setSelectedSiteIDs({QStringLiteral("a")});
    EXPECT_EQ(afterRefresh(), expecting({"cut", "copy"})) << "a selection";

    makeKey(&welcome);
    EXPECT_EQ(afterRefresh(), expecting({})) << "not key";
    // Not checked by itself: the refresh read after Cut covers both this change and the cut.
    makeKey(&window);

    // Cut takes the site out (a step to undo), deselects it and fills the clipboard.
    ASSERT_TRUE(document->handler().cutSelectedSites(&document->undoStack()));
    EXPECT_EQ(afterRefresh(), expecting({"paste", "undo"})) << "after Cut";

    document->undoStack().undo();
    // Undo puts the step on the redo side but does not empty the clipboard, so Paste stays on. Cut
    // and Copy stay off, as the restored site is not selected again.
    EXPECT_EQ(afterRefresh(), expecting({"paste", "redo"})) << "after undoing the only step";

    // A straight text selected: either arc.
    QGuiApplication::clipboard()->clear();
    selection.setSelectedSiteIDs({});
    ASSERT_TRUE(document->handler().addSite(RichText(QStringLiteral("Hello"), RichText::Attributes{}), 0, &document->undoStack()));
    document->settle();
    // Pushing a step discards the undone one, so Redo goes off. The added text is selected without
    // being asked for, which turns on Cut, Copy and both arcs.
    EXPECT_EQ(afterRefresh(), expecting({"cut", "copy", "undo", "arc_up", "arc_down"})) << "after an edit";
}

TEST_F(ToolbarInWindow, ACustomisedArrangementIsEveryWindowsAndSurvivesARestart)
{
    // Built on the same arrangement object as the fixture's toolbar; that sharing is what carries
    // a change from one to the other.
    EditorToolbar otherWindow(*arrangement);
    QWidget owner;
    toolbar->setParent(&owner);
    // A QPointer becomes null if the dialog deletes itself on closing, so the check after "Done"
    // can accept either a deleted or a hidden dialog.
    QPointer<CustomizeToolbarDialog> dialog = qobject_cast<CustomizeToolbarDialog*>(toolbar->showCustomizeDialog());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Customize Toolbar"));
    QListWidget* shown = dialog->findChild<QListWidget*>(QStringLiteral("Toolbar Items"));
    QListWidget* available = dialog->findChild<QListWidget*>(QStringLiteral("Available Items"));
    ASSERT_TRUE(shown && available);
    EXPECT_EQ(shown->accessibleName(), QStringLiteral("Toolbar Items"));
    EXPECT_EQ(available->accessibleName(), QStringLiteral("Available Items"));
    // Finds the button by object name and checks that its accessible name is the same. A failed
    // ASSERT leaves only this lambda, not the test.
    auto press = [&](const char* name) {
        auto* button = dialog->findChild<QPushButton*>(QString::fromUtf8(name));
        ASSERT_TRUE(button) << name;
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(name));
        button->click();
    };
    // Gives -1 for a text that is not listed, which no expected row equals.
    auto row = [](QListWidget* list, const QString& text) {
        const auto found = list->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? -1 : list->row(found.first());
    };
    // The logo is listed by its name; only the gaps stay offered once placed.
    ASSERT_EQ(row(shown, QStringLiteral("Tallowby Logo")), shown->count() - 1);
    // All 16 buttons are placed, which leaves 18 - 16 = 2 entries, the gaps; they can be placed
    // more than once.
    EXPECT_EQ(available->count(), 2);

    // The logo removed, Print moved up before Save, the logo added back after New.
    shown->setCurrentRow(row(shown, QStringLiteral("Tallowby Logo")));
    press("Remove");
    // A removed button returns ahead of the gaps instead of being appended after them.
    EXPECT_EQ(row(available, QStringLiteral("Tallowby Logo")), 0);
    shown->setCurrentRow(row(shown, QStringLiteral("Print")));
    press("Move Up");
    // Add inserts after the current row, so with New at row 0 the logo lands at row 1.
    shown->setCurrentRow(0);
    available->setCurrentRow(row(available, QStringLiteral("Tallowby Logo")));
    press("Add");
    const QStringList customised = {"new",   "tlwlogo", "open",   "print", "save",  "space",  "graphics", "text",
                                    "shapes", "space",   "cut",    "copy",  "paste", "space",  "undo",     "redo",
                                    "space", "frame",   "arc_up", "arc_down", "flexibleSpace"};
    // Checked before "Done" is pressed: each press in the dialog takes effect at once.
    EXPECT_EQ(toolbar->identifiers(), customised);
    EXPECT_EQ(otherWindow.identifiers(), customised) << "one arrangement for every window";
    EXPECT_EQ(otherWindow.button(QStringLiteral("tlwlogo"))->accessibleName(), QStringLiteral("Tallowby Logo"));
    press("Done");
    EXPECT_TRUE(!dialog || !dialog->isVisible());

    // A restart: a new store over the same file, a new window's toolbar.
    const QString file = settings->filePath();
    // The toolbar has to go while `owner` is alive, since a Qt parent deletes the children it
    // still has.
    toolbar.reset();
    arrangement.reset();
    // The old store is still open here, so the customised order has to reach the file without the
    // help of its destructor.
    SettingsStore restarted(file);
    EditorToolbarArrangement again(restarted);
    EditorToolbar afterRestart(again);
    EXPECT_EQ(afterRestart.identifiers(), customised);

    // An emptied toolbar stays empty; "Use Default Set" brings the default back.
    again.setIdentifiers({});
    // A new arrangement over the same store has to tell a stored empty list from no stored list,
    // which would give the default set.
    EXPECT_TRUE(EditorToolbarArrangement(restarted).identifiers().isEmpty());
    auto* second = qobject_cast<CustomizeToolbarDialog*>(afterRestart.showCustomizeDialog());
    ASSERT_TRUE(second);
    second->findChild<QPushButton*>(QStringLiteral("Use Default Set"))->click();
    EXPECT_EQ(afterRestart.identifiers(), EditorToolbarItems::defaultIdentifiers());
    // One row for each entry, repeated gaps included, hence 21 and not 18.
    EXPECT_EQ(second->toolbarItems()->count(), 21);
    second->accept();
}
