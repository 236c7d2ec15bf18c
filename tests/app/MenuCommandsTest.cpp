// The Insert, Arrange and Font menus: their items and keys, what enables
// them, the requests they post, the shared font and colour panels and the
// text they act on, the camera item, and one command per key in every state.
#include "MenuBarFixture.h"

#include "browsers/camera/CameraManager.h"
#include "canvas/TextEditSession.h"
#include "editor/SiteStatsOverlayView.h"
#include "editor/TextFormattingToolbar.h"
#include "editor/ToolbarControls.h"
#include "canvas/PageImageRenderer.h"
#include "canvas/SiteToolbarRequests.h"
#include "editor/SiteToolbarOverlay.h"
#include "library/SiteArtwork.h"
#include "text/DesignFonts.h"
#include "library/ContentType.h"
#include "library/NotificationNames.h"

#include <QColorDialog>
#include <QFontDatabase>
#include <QAccessible>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QUndoStack>

#include <set>

namespace {

// Every request the table's items post, by name.
std::set<QString> menuRequests()
{
    // The requests come from the menu table itself, so a new item's request is counted without
    // touching the tests. A set is enough because two items may post the same request and callers
    // just ask whether a name is in it. Items whose action is neither of the two posting kinds are
    // left out, and so is an empty name.
    std::set<QString> names;
    for (const AppMenus::Item& item : AppMenus::table()) {
        if ((item.action == AppMenus::Action::post || item.action == AppMenus::Action::postAndRefresh)
            && !QString(item.request).isEmpty())
            names.insert(QString(item.request));
    }
    return names;
}

// The installed families with plain names (no foundry in brackets).
QStringList families()
{
    // Some tests pick a family from this list that differs from one or two others already in use,
    // so they need two or three plain families installed and assert that they found one. A name in
    // brackets would not compare equal to the plain name a font reports.
    QStringList plain;
    for (const QString& family : QFontDatabase::families()) {
        if (!family.contains(QLatin1Char('[')) && !QFontDatabase::isPrivateFamily(family))
            plain << family;
    }
    return plain;
}

// Separators become "-", so one list comparison checks the items, their order and where the groups
// are divided. The text is taken as the action has it: a mnemonic sign or a title that has changed
// to its "Hide" form would show up as a difference.
QStringList titlesOf(QMenu* menu)
{
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

} // namespace

// The fixture adds to the menu bar tests a text to work on, a way into and out of typing in it, a
// selection set directly, and a count of the notifications posted. The usual order is
// openWithText, then select, then editText, and stopEditing before the next state is entered,
// since select by itself does not end an edit.
class MenuCommandsTest : public MenuBarTest {
protected:
    // An editor of one page with three graphic sites and a text site; the
    // text's id in `textID`.
    EditorWindowController* openWithText()
    {
        // The three graphic sites are the ones the tests select as site-0-0, site-0-1 and
        // site-0-2. The text is inserted through the document after opening, so its id is new in
        // each run and has to be kept in `textID`.
        EditorWindowController* window = open(write("card.qmrf", 1, 3));
        if (!window)
            return nullptr;
        const std::optional<QString> id = window->document().insertNewText(0, QStringLiteral("Helvetica"));
        if (!id)
            return nullptr;
        textID = *id;
        // The document has the text at once, but the canvas makes its item for it separately.
        // Editing begins from that item, so the window is handed out after the wait; editText
        // asserts that the item is really there.
        waitFor([&] { return content(window).scene().siteItem(textID) != nullptr; });
        return window;
    }

    static EditorMainContentView& content(EditorWindowController* window)
    {
        return window->editorView()->mainContent();
    }

    // Begins typing in the text named by `textID`, which must be set and have its item in the
    // scene. The menus follow the application state and not the session, so the wait is for that
    // flag; without it a test could read items still enabled for the state before. A failed ASSERT
    // here leaves this helper but not the test, unless the caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    void editText(EditorWindowController* window)
    {
        SiteItem* text = content(window).scene().siteItem(textID);
        ASSERT_TRUE(text);
        content(window).textEditing().begin(text);
        ASSERT_TRUE(waitFor([&] { return state().isTextEditingActive(); }));
        content(window).canvasView().setFocus();
    }

    // The text typed in with all of it chosen and the Fonts panel shown; the
    // panel's size field found by its name.
    QLineEdit* typeInAllOfTheTextWithTheFontsSizeField(EditorWindowController* window)
    {
        // The text is selected before it is edited, as it would be by a user. This helper returns
        // a value, so the ASSERT macros cannot be used in it; failures are recorded with EXPECT
        // and then reported to the caller as a null pointer, which callers have to check.
        select({textID});
        editText(window);
        TextEditing& editing = content(window).textEditing();
        EXPECT_TRUE(editing.session() && editing.editor());
        if (!editing.session() || !editing.editor())
            return nullptr;
        // All of the text is chosen so that a size set in the panel applies to the whole of it,
        // and so that the attributes read back from the session are those of the changed letters.
        editing.editor()->setSelection(TextFormatting::Range{0, int(editing.session()->displayText()->length())});
        item("Show Fonts")->trigger();
        QFontDialog* fonts = panels->fontDialog();
        EXPECT_TRUE(fonts);
        if (!fonts)
            return nullptr;
        // The dialog has line edits for the family and the style too, so the field is told apart
        // by its accessible name and not by its position. This also checks that a screen reader
        // would hear the name.
        for (QLineEdit* edit : fonts->findChildren<QLineEdit*>()) {
            if (edit->accessibleName() == QLatin1String("Size"))
                return edit;
        }
        ADD_FAILURE() << "no size field by its name";
        return nullptr;
    }

    // Cancels the edit if one is open and waits until the menus' state agrees. With no session it
    // just waits, so it can follow a commit as well. The wait keeps the next state's checks from
    // seeing items that are still on for typing.
    void stopEditing(EditorWindowController* window)
    {
        if (content(window).textEditing().session())
            content(window).textEditing().cancel();
        ASSERT_TRUE(waitFor([&] { return !state().isTextEditingActive(); }));
    }

    // Sets the selection directly in the manager, without clicks on the canvas. With `asGroup` the
    // ids become the one group "g"; otherwise the groups are cleared, so a group left by an
    // earlier case does not turn two sites into a group again. The groups are set before the ids,
    // so whatever follows the selection finds them in place, and the short wait lets queued
    // updates reach the menus.
    void select(const QStringList& ids, bool asGroup = false)
    {
        SiteSelectionManager& selection = root->editing().selectionManager();
        if (asGroup)
            selection.setSiteGroups({{QStringLiteral("g"), QSet<QString>(ids.begin(), ids.end())}});
        else
            selection.setSiteGroups({});
        selection.setSelectedSiteIDs(QSet<QString>(ids.begin(), ids.end()));
        QTest::qWait(10);
    }

    // Counts every notification posted from now on, by name.
    void record()
    {
        // Counting starts afresh here, so a test calls this after it has set up its state and just
        // before the press it wants to measure. The empty name stands for all notifications;
        // menuRequestsPosted later sorts out the ones that matter.
        posted.clear();
        recorder = std::make_unique<QObject>(); // the observer of the last call goes with its context
        center.addObserver(QString(), recorder.get(), [this](const Notification& n) { ++posted[n.name]; });
    }

    // The menus' requests posted since record(): each with its count.
    std::map<QString, int> menuRequestsPosted() const
    {
        // Notifications that are no menu request, such as those about selection or windows, are
        // dropped. A test can therefore compare the whole map: {Arc Up's request: 1} proves at
        // once that the request went out, that it went out once, and that no other menu request
        // went with it. A request never posted is absent from the map and not there with 0.
        std::map<QString, int> requests;
        for (const auto& [name, count] : posted) {
            if (menuRequests().count(name))
                requests[name] = count;
        }
        return requests;
    }

    // Finds an alert without knowing who made it, by looking through the top-level windows. A
    // message box that was closed but not yet deleted is not visible and is passed over, so null
    // means that no alert is on the screen.
    QMessageBox* visibleAlert() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

    // Set by openWithText, or by a test that builds its own card, before editText is called.
    QString textID;
    std::unique_ptr<QObject> recorder;
    // Filled by the observer that record() adds; a name has an entry from its first notification
    // on.
    std::map<QString, int> posted;
};

// Checks the three menus against fixed lists and then the keys twice, without and with a text
// being edited, because some keys pass from one item to another between these states.
TEST_F(MenuCommandsTest, MenusListTheirItemsAndKeysInOrder)
{
    EditorWindowController* window = openWithText();
    ASSERT_TRUE(window);
    // The menus are looked up by their titles without the mnemonic sign, so the expected titles do
    // not depend on which letter is underlined.
    std::map<QString, QMenu*> menus;
    for (QAction* menu : window->menuBar()->actions())
        menus[QString(menu->text()).remove(QLatin1Char('&'))] = menu->menu();
    EXPECT_EQ(titlesOf(menus["Insert"]), (QStringList{"Text...", "Graphic...", "Basic Shapes...", "Photo Frame...",
                                                       "-", "Get Picture from Camera..."}));
    EXPECT_EQ(titlesOf(menus["Arrange"]),
              (QStringList{"Bring to Front", "Send to Back", "Bring Forward", "Send Backward", "-", "Group", "Ungroup",
                           "-", "Move to Horizontal Center", "Move to Vertical Center"}));
    EXPECT_EQ(titlesOf(menus["Font"]),
              (QStringList{"Show Fonts", "Bold", "Italic", "Underline", "-", "Bigger", "Smaller", "-", "Arc Up",
                           "Arc Down", "Remove Arc", "-", "Kern", "-", "Show Colors", "-", "Copy Style",
                           "Paste Style"}));
    // Index 12 counts the separators too: Show Fonts is 0, the first separator 4, Arc Up 8, the
    // third separator 11 and Kern 12. An item added above Kern moves this index.
    EXPECT_EQ(titlesOf(menus["Font"]->actions()[12]->menu()),
              (QStringList{"Use Default", "Use None", "-", "Tighten", "Loosen"}));
    EXPECT_EQ(menus["Font"]->actions()[12]->menu()->accessibleName(), QStringLiteral("Kern"));

    // An empty `keys` makes an empty QKeySequence, so such a row checks that the item shows no key
    // at all.
    struct Key {
        const char* title;
        const char* keys;
    };
    // No text edited: a key two items share is the second's (see the
    // table of DEVELOPERS.md), the first shows none.
    for (const Key& k : {Key{"Text...", "Shift+Ctrl+1"}, Key{"Graphic...", "Shift+Ctrl+2"},
                         Key{"Basic Shapes...", "Shift+Ctrl+3"}, Key{"Photo Frame...", "Shift+Ctrl+4"},
                         Key{"Get Picture from Camera...", ""}, Key{"Bring to Front", "Ctrl+]"},
                         Key{"Send to Back", "Ctrl+["}, Key{"Bring Forward", "Ctrl+>"}, Key{"Send Backward", "Ctrl+<"},
                         Key{"Group", "Ctrl+G"}, Key{"Ungroup", "Ctrl+U"}, Key{"Move to Horizontal Center", "Alt+Ctrl+H"},
                         Key{"Move to Vertical Center", "Alt+Ctrl+V"}, Key{"Show Fonts", "Shift+Ctrl+F"},
                         Key{"Bold", "Ctrl+B"}, Key{"Italic", "Ctrl+I"}, Key{"Underline", ""},
                         Key{"Bigger", ""}, Key{"Smaller", ""}, Key{"Arc Up", ""},
                         Key{"Use Default", "Alt+Ctrl+0"}, Key{"Use None", ""}, Key{"Tighten", "Alt+Ctrl+["},
                         Key{"Loosen", "Alt+Ctrl+]"}, Key{"Show Colors", "Shift+Ctrl+C"},
                         Key{"Copy Style", "Alt+Ctrl+C"}, Key{"Paste Style", ""},
                         Key{"Check for Updates…", ""}, Key{"Zoom In", "Ctrl++"}, Key{"Zoom Out", "Ctrl+-"}})
    {
        // The class name is needed because the local map `menus` hides the fixture's function of
        // the same name. The title is read as UTF-8 for the sake of the one that ends in a real
        // ellipsis character.
        QAction* action = MenuBarTest::menus().action(QString::fromUtf8(k.title));
        ASSERT_TRUE(action) << k.title;
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(k.keys))) << k.title;
    }

    // A text edited: the first item of each pair has the key.
    select({textID});
    editText(window);
    // The keys of a pair need not be written alike: Bigger takes Shift+Ctrl++ while Zoom In had
    // Ctrl++, and Zoom In still gives its key up while a text is typed. Otherwise one of the two
    // ways a plus key can arrive would zoom in the middle of typing.
    for (const Key& k : {Key{"Underline", "Ctrl+U"}, Key{"Ungroup", ""}, Key{"Paste Style", "Alt+Ctrl+V"},
                         Key{"Move to Vertical Center", ""}, Key{"Bigger", "Shift+Ctrl++"}, Key{"Zoom In", ""},
                         Key{"Smaller", "Shift+Ctrl+-"}, Key{"Zoom Out", ""}})
        EXPECT_EQ(item(k.title)->shortcut(), QKeySequence(QString::fromUtf8(k.keys))) << k.title;
    QMenu* font = menus["Font"];
    // popup() returns at once, where exec() would block the test until the menu is closed. The
    // picture is taken while the text is still edited, so it shows the keys of that state.
    font->popup(window->mapToGlobal(QPoint(300, 0)));
    QTest::qWait(20);
    screenshot(*font, QStringLiteral("font-menu-editor"));
    font->hide();
    stopEditing(window);
}

// Three groups of items are told apart: those that need a text being typed in, those that also
// take a selected text whole, and the arc items, which have flags of their own. The two panel
// items are expected to be on in each case.
TEST_F(MenuCommandsTest, FontItemsFollowTheEditedTextAndTheArcFlags)
{
    EditorWindowController* window = openWithText();
    ASSERT_TRUE(window);
    const char* textItems[] = {"Underline", "Kern",   "Use Default", "Use None",
                               "Tighten",   "Loosen", "Copy Style",  "Paste Style"};
    // These take a selected text whole as well.
    const char* styleItems[] = {"Bold", "Italic", "Bigger", "Smaller"};
    struct Case {
        const char* name;
        bool editing;
        // An empty string in the list stands for the text of this test, whose id is not fixed. An
        // empty list means that nothing is selected.
        QStringList selected;
        bool text, style, arcUp, arcDown, removeArc;
    };
    const Case cases[] = {
        {"nothing selected", false, {}, false, false, false, false, false},
        // The arc items follow their own flags, with no text being edited.
        {"a straight text selected", false, {QString()}, false, true, true, true, false},
        {"a graphic selected", false, {QStringLiteral("site-0-0")}, false, false, false, false, false},
        {"a text edited", true, {QString()}, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList ids = c.selected;
        // The pattern matches an empty string and nothing else, so the placeholder becomes the
        // text's id while site-0-0 stays as it is and an empty list stays empty.
        ids.replaceInStrings(QRegularExpression("^$"), textID);
        select(ids);
        if (c.editing)
            editText(window);
        // The flags follow the selection with some delay, so the items are read after the flags
        // have arrived. Going from the straight text to the graphic, for example, canArcUp has to
        // fall from true to false first.
        ASSERT_TRUE(waitFor([&] { return state().canArcUp() == c.arcUp && state().canRemoveArc() == c.removeArc; }));
        for (const char* title : textItems)
            EXPECT_EQ(item(title)->isEnabled(), c.text) << title;
        for (const char* title : styleItems)
            EXPECT_EQ(item(title)->isEnabled(), c.style) << title;
        EXPECT_EQ(item("Arc Up")->isEnabled(), c.arcUp);
        EXPECT_EQ(item("Arc Down")->isEnabled(), c.arcDown);
        EXPECT_EQ(item("Remove Arc")->isEnabled(), c.removeArc);
        EXPECT_TRUE(item("Show Fonts")->isEnabled());
        EXPECT_TRUE(item("Show Colors")->isEnabled());
        if (c.editing)
            stopEditing(window);
    }
}

// The Fonts panel's size field, typed in and confirmed with Return: a size
// with a fraction is taken as it is, what is not a size the program allows is
// refused and the field shows the text's size again.
TEST_F(MenuCommandsTest, TheFontPanelTakesSizesAsTyped)
{
    EditorWindowController* window = openWithText();
    ASSERT_TRUE(window);
    TextEditing& editing = content(window).textEditing();
    QLineEdit* size = nullptr;
    // The helper calls editText, whose ASSERT ends just that function. The macro passes such a
    // failure on, so the test stops here and does not go on with a null field or session.
    ASSERT_NO_FATAL_FAILURE(size = typeInAllOfTheTextWithTheFontsSizeField(window));
    QFontDialog* fonts = panels->fontDialog();
    ASSERT_TRUE(size) << "the size field by its name";
    // Selecting all first makes the typed characters replace the old size and not extend it. The
    // characters go through real key events, so whatever the field does with input while it is
    // typed is part of the test, and Return is what confirms the size.
    const auto typeSize = [&](const QString& typed) {
        size->setFocus();
        size->selectAll();
        QTest::keyClicks(size, typed);
        QTest::keyClick(size, Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    // Read for the assertion below that the first case changes something: a text already at 11.5
    // would pass it even if the panel did nothing.
    const double start = editing.session()->currentTextAttributes().fontSize;
    // The cases build on one another in this order. 7.25 is taken in the second, and the four
    // refused entries after it must each leave that size in the text and put it back in the field;
    // 12 at the end shows that the field still works after refusals.
    const struct {
        const char* typed;
        double size; // the text's size after
        const char* shown;
    } cases[] = {
        {"11.5", 11.5, "11.5"},
        {"7.25", 7.25, "7.25"},
        {"0", 7.25, "7.25"},
        {"-5", 7.25, "7.25"},
        {"725", 7.25, "7.25"},
        {"twelve", 7.25, "7.25"},
        {"12", 12, "12"},
    };
    ASSERT_NE(start, 11.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typeSize(QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(editing.session()->currentTextAttributes().fontSize, c.size);
        EXPECT_EQ(size->text(), QString::fromLatin1(c.shown));
    }
    fonts->hide();
    stopEditing(window);
}

// The size field reads sizes as the user's locale writes them, the other of
// "." and "," too where it cannot be a grouping, and says in words why a size
// is refused; it shows sizes with the locale's decimal sign.
TEST_F(MenuCommandsTest, TheFontPanelReadsSizesInTheUsersLocaleAndSaysWhyOneIsRefused)
{
    EditorWindowController* window = openWithText();
    ASSERT_TRUE(window);
    TextEditing& editing = content(window).textEditing();
    QLineEdit* size = nullptr;
    ASSERT_NO_FATAL_FAILURE(size = typeInAllOfTheTextWithTheFontsSizeField(window));
    QFontDialog* fonts = panels->fontDialog();
    // The refusal label belongs to the panels and is read again in the loop, so it has to exist
    // before a size has been refused.
    ASSERT_TRUE(size && panels->sizeRefusal());
    // A default-constructed QLocale is a copy of the default locale at this moment. It is kept
    // because setDefault acts on the whole process, and later tests would otherwise read and show
    // sizes in French.
    const QLocale before;
    const struct {
        const char* locale;
        const char* typed;
        double size; // the text's size after; NAN: refused, the size as it was
        const char* shown;
    } cases[] = {
        {"de_DE", "11,5", 11.5, "11,5"}, {"de_DE", "13.5", 13.5, "13,5"}, {"de_DE", "1.500", NAN, "13,5"},
        {"en_US", "12,5", 12.5, "12.5"}, {"en_US", "1,500", NAN, "12.5"}, {"en_US", "200", NAN, "12.5"},
        {"fr_FR", "9.5", 9.5, "9,5"},    {"fr_FR", "neuf", NAN, "9,5"},   {"fr_FR", "10,25", 10.25, "10,25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed + "\"");
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        // Read anew in each case, because a refused size must leave the one before it: "neuf"
        // after "9.5" is expected to leave 9.5. NAN compares unequal to everything, itself
        // included, so std::isnan decides which of the two to expect.
        const double was = editing.session()->currentTextAttributes().fontSize;
        size->setFocus();
        size->selectAll();
        QTest::keyClicks(size, QString::fromLatin1(c.typed));
        QTest::keyClick(size, Qt::Key_Return);
        QCoreApplication::processEvents();
        const double expected = std::isnan(c.size) ? was : c.size;
        EXPECT_TRUE(waitFor([&] { return editing.session()->currentTextAttributes().fontSize == expected; }))
            << editing.session()->currentTextAttributes().fontSize;
        EXPECT_EQ(size->text(), QString::fromLatin1(c.shown));
        QLabel* refusal = panels->sizeRefusal();
        // The label has to appear with a refusal and also go away with the next accepted size, as
        // in the step from "1.500" to "12,5". Its accessible name has to carry the reason too, not
        // just the visible text.
        EXPECT_EQ(refusal->isVisible(), std::isnan(c.size)) << refusal->text().toStdString();
        if (std::isnan(c.size)) {
            EXPECT_FALSE(refusal->text().isEmpty());
            EXPECT_EQ(refusal->accessibleName(), refusal->text());
        }
    }
    // The loop above uses EXPECT and no ASSERT, so a case that fails does not skip this line.
    QLocale::setDefault(before);
    fonts->hide();
    stopEditing(window);
}

// The title of a panel item depends on two things at once, whether its panel shows and whether an
// editor is key. The test walks through the combinations in one run, each step starting from the
// panel state the last one left.
TEST_F(MenuCommandsTest, PanelItemsShowOrHideAsTheKeyWindowSays)
{
    EditorWindowController* window = openWithText();
    ASSERT_TRUE(window);
    PanelStateManager& panelState = root->editing().panelState();

    // An editor key: "Show Fonts" shows the panel at 400 × 500, resizable.
    EXPECT_EQ(item("Show Fonts")->text(), QStringLiteral("Show Fonts"));
    item("Show Fonts")->trigger();
    QFontDialog* fonts = panels->fontDialog();
    ASSERT_TRUE(fonts);
    EXPECT_TRUE(fonts->isVisible());
    EXPECT_FALSE(fonts->isModal());
    EXPECT_EQ(fonts->size(), QSize(400, 500));
    EXPECT_TRUE(fonts->isSizeGripEnabled());
    EXPECT_EQ(fonts->accessibleName(), fonts->windowTitle());

    // The panel itself key: both items are plain.
    makeKey(fonts);
    // Both conditions are awaited: the panel is known to be visible, yet there is no key editor.
    // The plain title afterwards therefore comes from the missing editor and not from a panel the
    // state has not noticed.
    ASSERT_TRUE(waitFor([&] { return panelState.isFontPanelVisible() && !panelState.keyEditor(); }));
    EXPECT_EQ(item("Show Fonts")->text(), QStringLiteral("Show Fonts"));
    EXPECT_EQ(item("Show Colors")->text(), QStringLiteral("Show Colors"));
    screenshot(*fonts, QStringLiteral("font-panel"));

    // The editor key again with the panel showing: "Hide Fonts" hides it.
    makeKey(window);
    // The two items are judged separately: the Fonts panel shows, so its item turns to "Hide
    // Fonts", while the colour panel has not been shown and its item stays plain. From here the
    // item has to be looked up by its new title.
    ASSERT_TRUE(waitFor([&] { return item("Show Fonts")->text() == QStringLiteral("Hide Fonts"); }));
    EXPECT_EQ(item("Show Colors")->text(), QStringLiteral("Show Colors"));
    item("Hide Fonts")->trigger();
    EXPECT_FALSE(fonts->isVisible());

    // The welcome window key: the plain item only ever shows the panel.
    makeWelcomeKey();
    EXPECT_EQ(item("Show Fonts")->text(), QStringLiteral("Show Fonts"));
    item("Show Fonts")->trigger();
    EXPECT_TRUE(fonts->isVisible());
    // The second press comes with the panel already visible. From an editor it would hide the
    // panel; from the welcome window it has to leave it showing.
    makeWelcomeKey();
    item("Show Fonts")->trigger();
    EXPECT_TRUE(fonts->isVisible());
    EXPECT_EQ(panels->fontDialog(), fonts) << "one font panel for the run";

    // The colour panel the same way, from the welcome window.
    item("Show Colors")->trigger();
    QColorDialog* colours = panels->colorDialog();
    ASSERT_TRUE(colours);
    EXPECT_TRUE(colours->isVisible());
    EXPECT_EQ(colours->accessibleName(), colours->windowTitle());
    screenshot(*colours, QStringLiteral("colour-panel"));
}

// The panels outlive a single text and keep sending changes, so first a change with no text to act
// on must leave the card and the undo stack alone, and then the same kind of change must reach the
// text being typed in.
TEST_F(MenuCommandsTest, PanelsChangeOnlyTheTextBeingEdited)
{
    EditorWindowController* window = openWithText();
    ASSERT_TRUE(window);
    item("Show Fonts")->trigger();
    item("Show Colors")->trigger();
    QFontDialog* fonts = panels->fontDialog();
    QColorDialog* colours = panels->colorDialog();
    ASSERT_TRUE(fonts && colours);

    // Nothing edited or selected: the document stays as it was.
    select({});
    makeKey(window);
    // This is a copy of the whole file and not a reference to it, so it keeps its content if the
    // document changes and can be compared afterwards.
    const QMRFFile before = *window->document().handler().qmrfFile();
    const int steps = window->document().undoStack().count();
    QString family;
    // A family the panel already shows would be no change for the dialog, and the check that
    // nothing happens to the document would then prove nothing.
    for (const QString& candidate : families()) {
        if (candidate != fonts->currentFont().family())
            family = candidate;
    }
    ASSERT_FALSE(family.isEmpty());
    fonts->setCurrentFont(QFont(family, 30));
    colours->setCurrentColor(QColor(200, 10, 10));
    // There is no event to wait for when nothing should happen, so a change gets a short while to
    // arrive before the card and the undo count are compared.
    QTest::qWait(20);
    EXPECT_TRUE(sameCard(*window->document().handler().qmrfFile(), before));
    EXPECT_EQ(window->document().undoStack().count(), steps);

    // A text edited: a family chosen in the panel becomes its family, and
    // its size stays; a colour becomes its colour.
    editText(window);
    TextEditSession* session = content(window).textEditing().session();
    ASSERT_TRUE(session);
    const double size = session->currentTextAttributes().fontSize;
    QString other;
    // The family must differ from the one given to the panel above and from the text's own. If it
    // were the text's, the wait below would succeed at once without the panel having done
    // anything.
    for (const QString& candidate : families()) {
        if (candidate != family && candidate != session->currentTextAttributes().fontName)
            other = candidate;
    }
    ASSERT_FALSE(other.isEmpty());
    // Starting from the panel's font changes nothing but the family, so a size that moved
    // afterwards would be the panel's doing and not something the test asked for.
    QFont chosen = fonts->currentFont();
    chosen.setFamily(other);
    fonts->setCurrentFont(chosen);
    ASSERT_TRUE(waitFor([&] { return session->currentTextAttributes().fontName == other; }))
        << session->currentTextAttributes().fontName.toStdString();
    EXPECT_DOUBLE_EQ(session->currentTextAttributes().fontSize, size);
    colours->setCurrentColor(QColor(10, 200, 10));
    ASSERT_TRUE(waitFor([&] { return session->currentTextAttributes().color == QColor(10, 200, 10); }));
    stopEditing(window);
}

// The height of the ink in the band of rows where `image` is darker than
// light grey; 0 when there is none.
static int inkHeight(const QImage& image)
{
    // `top` is set by the first row with ink and then kept, while `bottom` moves on with each
    // later one, so blank rows between them count as part of the height. Ink in rows 10 to 19
    // gives 19 - 10 + 1 = 10. One dark pixel is enough for a row, hence the break; pixels that are
    // mostly transparent are no ink, whatever their colour.
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128 && qAlpha(image.pixel(x, y)) > 128) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

// A 96-dpi design whose one text, "Wishing", is Times bold at 16 points; the
// toolbar, Bigger and the Fonts panel show and set the sizes it prints at, and
// the panel shows its family and style and applies each of its lists. Before,
// the toolbar read 21 pt, the panel "Sans Serif" and "Normal", its styles did
// nothing, and 36 chosen there printed as 27-point type.
TEST_F(MenuCommandsTest, SizesAreThePrintedOnesAndTheFontsPanelFollowsAndAppliesItsLists)
{
    // The card is built by hand and written to disk, so that the size goes the whole way: read
    // from a file, shown, changed, saved and drawn. Its text gets the fixed id "wishing", which is
    // why `textID` is set here and openWithText is not used.
    QMRFFile card = makeCard(1, 96, 4096, 17408, 22528, 1);
    Site& text = card.zedocument.greetingCard.panels[0].sites[0];
    text.type = 8;
    text.siteUUID = QStringLiteral("wishing");
    text.placement.length = 16000;
    text.placement.breadth = 6000;
    RichText::Attributes times;
    times.fontName = QStringLiteral("Times-Bold");
    times.family = QStringLiteral("Times");
    times.bold = true;
    times.size = 16;
    // The run starts at 0 and covers the seven letters of "Wishing", the same range that is chosen
    // in the editor below.
    text.keyedData = RichText(QStringLiteral("Wishing"), QList<RichText::Run>{{0, 7, times}});
    const QString path = folder.filePath("wishing.qmrf");
    testeditor::writeDocument(path, card);
    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    textID = QStringLiteral("wishing");
    editText(window);
    TextEditSession* session = content(window).textEditing().session();
    ASSERT_TRUE(session);
    content(window).textEditing().editor()->setSelection({0, 7});

    // The toolbar reads the size saved, and its arrow and Bigger add a point each.
    ASSERT_TRUE(waitFor([&] { return qobject_cast<TextFormattingToolbar*>(content(window).toolbarOverlay().toolbar(textID)); }));
    auto* toolbar = qobject_cast<TextFormattingToolbar*>(content(window).toolbarOverlay().toolbar(textID));
    ASSERT_TRUE(waitFor([&] { return toolbar->sizeText()->text() == QStringLiteral("16 pt"); }))
        << toolbar->sizeText()->text().toStdString();
    // The stepper is worked through its accessibility action, which needs no knowledge of where
    // its arrows are drawn. It takes 16 to 17 and Bigger takes 17 to 18. Each step is awaited
    // before the next, so two increases cannot be mistaken for one.
    QAccessibleInterface* stepper = QAccessible::queryAccessibleInterface(toolbar->sizeStepper());
    ASSERT_TRUE(stepper && stepper->actionInterface());
    stepper->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    ASSERT_TRUE(waitFor([&] { return session->currentTextAttributes().fontSize == 17; }))
        << session->currentTextAttributes().fontSize;
    item("Bigger")->trigger();
    ASSERT_TRUE(waitFor([&] { return session->currentTextAttributes().fontSize == 18; }))
        << session->currentTextAttributes().fontSize;
    EXPECT_TRUE(waitFor([&] { return toolbar->sizeText()->text() == QStringLiteral("18 pt"); }));

    // The panel shows the family Times is drawn with, bold, at 18 points.
    item("Show Fonts")->trigger();
    QFontDialog* fonts = panels->fontDialog();
    ASSERT_TRUE(fonts);
    const QFont shown = fonts->currentFont();
    // Times itself may not be installed, so the expected family is the one QFontInfo says is
    // really used to draw it. The comparison with the application's font makes sure that this is
    // not just the fallback a dialog shows when it was told nothing.
    EXPECT_NE(shown.family(), QApplication::font().family());
    EXPECT_EQ(shown.family(), QFontInfo(DesignFonts::font(times)).family());
    EXPECT_TRUE(shown.bold());
    EXPECT_FALSE(shown.italic());
    EXPECT_EQ(shown.pointSize(), 18);

    // Its lists, clicked: family, style and size. They are the dialog's three
    // lists, in that order.
    QList<QListView*> lists = fonts->findChildren<QListView*>();
    // Not the list of the combo box's popup, once it was made.
    lists.removeIf([fonts](const QListView* list) { return list->window() != fonts; });
    ASSERT_EQ(lists.size(), 3);
    // The text of a row has to match as a whole, without regard to case, and the first match is
    // taken. The list is scrolled before the row's rectangle is asked for, as a row out of view
    // has its rectangle outside the viewport and the click would miss it. A row not found ends
    // this lambda, not the test.
    const auto click = [&](QListView* list, const QString& row) {
        const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, row, 1,
                                                           Qt::MatchFixedString);
        ASSERT_FALSE(found.isEmpty()) << row.toStdString();
        list->scrollTo(found[0]);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(found[0]).center());
    };
    click(lists[1], QStringLiteral("Bold Italic"));
    ASSERT_TRUE(waitFor([&] { return session->currentTextAttributes().isItalic; }));
    EXPECT_TRUE(session->currentTextAttributes().isBold);
    click(lists[2], QStringLiteral("36"));
    ASSERT_TRUE(waitFor([&] { return session->currentTextAttributes().fontSize == 36; }))
        << session->currentTextAttributes().fontSize;
    EXPECT_TRUE(waitFor([&] { return toolbar->sizeText()->text() == QStringLiteral("36 pt"); }));
    // Committed and not cancelled, because what follows reads the text from the saved document.
    content(window).textEditing().commit();
    ASSERT_TRUE(waitFor([&] { return !state().isTextEditingActive(); }));

    // Saved as 36 points, and printed as 36-point type: the ink of "Wishing"
    // on a 72-dpi render is as tall as the font at 36 points draws it.
    ASSERT_FALSE(window->document().handler().save(window->document().wrapper().get()));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const auto reread = QMRFFile::parse(saved.readAll());
    ASSERT_TRUE(reread);
    const RichText stored = reread->zedocument.greetingCard.panels[0].sites[0].keyedData.value_or(RichText());
    ASSERT_EQ(stored.plainText(), QStringLiteral("Wishing"));
    EXPECT_EQ(stored.attributesAt(0).size, 36);
    EXPECT_TRUE(stored.attributesAt(0).italic);
    // The options hold a pointer to this object, so it has to live until the page is rendered.
    const SiteArtwork embeddedOnly;
    PageRenderOptions options;
    options.artwork = &embeddedOnly;
    // At 72 dpi one pixel is one point, so the rows of ink can be compared directly with font
    // metrics measured in points.
    const RenderedPage page = renderPageImage(&*reread, 0, 72, options);
    ASSERT_FALSE(page.image.isNull());
    RichText::Attributes printed = stored.attributesAt(0);
    const QRectF ink = QFontMetricsF(DesignFonts::font(printed, 36), DesignFonts::pointSpaceDevice())
                           .tightBoundingRect(QStringLiteral("Wishing"));
    // The tolerance allows for rounding and smoothed edges yet still tells the sizes apart. Type
    // at 27 points is 27 / 36 = 0.75 as tall: were the ink 30 rows at 36 points, it would be 22.5
    // at 27, which is 7.5 rows off and well outside 2.5.
    EXPECT_NEAR(inkHeight(page.image), ink.height(), 2.5) << "27-point type would be " << ink.height() * 0.75;
}

// With a text selected and none being typed, the Fonts panel acts on the
// whole text as the Font menu does: a size typed or picked, a family or a
// style is one undo step, the document is edited and Save is offered. The
// panel shows the size of the text selected, and follows the selection.
TEST_F(MenuCommandsTest, TheFontsPanelActsOnTheSelectedTextAsOneStep)
{
    QMRFFile card = makeCard(1, 96, 4096, 17408, 22528, 2);
    const auto textOf = [](const QString& words, const QString& family, double size) {
        RichText::Attributes font;
        font.fontName = font.family = family;
        font.size = size;
        return RichText(words, QList<RichText::Run>{{0, int(words.size()), font}});
    };
    // The two texts have different sizes so that the panel's field tells which of them it follows;
    // one text alone could not show that it follows the selection.
    const std::pair<QString, RichText> texts[] = {
        {QStringLiteral("wishing"), textOf(QStringLiteral("Wishing"), QStringLiteral("Times"), 16)},
        {QStringLiteral("hello"), textOf(QStringLiteral("Hello"), QStringLiteral("Helvetica"), 40)},
    };
    for (int i = 0; i < 2; ++i) {
        Site& text = card.zedocument.greetingCard.panels[0].sites[i];
        text.type = 8;
        text.siteUUID = texts[i].first;
        text.keyedData = texts[i].second;
        text.placement.length = 16000;
        text.placement.breadth = 5000;
        // The pivots come out at -0.5 * 9000 = -4500 and 0.5 * 9000 = 4500, so the texts lie 9000
        // apart and not on top of each other.
        text.placement.pivot.y = (i - 0.5) * 9000;
    }
    const QString path = folder.filePath("two-texts.qmrf");
    testeditor::writeDocument(path, card);
    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitFor([&] { return content(window).scene().siteItem(QStringLiteral("hello")) != nullptr; }));
    item("Show Fonts")->trigger();
    QFontDialog* fonts = panels->fontDialog();
    ASSERT_TRUE(fonts);
    QLineEdit* sizeField = nullptr;
    for (QLineEdit* edit : fonts->findChildren<QLineEdit*>()) {
        if (edit->accessibleName() == QLatin1String("Size"))
            sizeField = edit;
    }
    QList<QListView*> lists = fonts->findChildren<QListView*>();
    // Not the list of the combo box's popup, once it was made.
    lists.removeIf([fonts](const QListView* list) { return list->window() != fonts; });
    ASSERT_TRUE(sizeField && lists.size() == 3);
    // Showing the panel may have made it the key window. The editor is made key again so that the
    // panel has that window's selection to act on.
    makeKey(window);

    // The field shows the selected text's size, and follows the selection.
    for (const std::pair<const char*, const char*>& shown :
         {std::pair{"wishing", "16"}, {"hello", "40"}, {"wishing", "16"}}) {
        select({QString::fromLatin1(shown.first)});
        EXPECT_TRUE(waitFor([&] { return sizeField->text() == QLatin1String(shown.second); }))
            << shown.first << " shows " << sizeField->text().toStdString();
    }

    // Reads the attributes of the first letter from the document, which is what would be saved,
    // and not from the panel or a session. If the site or its text is missing, default attributes
    // are returned.
    const auto stored = [&] {
        for (const Site& site : window->document().handler().qmrfFile()->zedocument.greetingCard.panels[0].sites) {
            if (site.siteUUID == QStringLiteral("wishing") && site.keyedData)
                return site.keyedData->attributesAt(0);
        }
        return RichText::Attributes();
    };
    const auto click = [&](QListView* list, const QString& row) {
        const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, row, 1,
                                                           Qt::MatchFixedString);
        ASSERT_FALSE(found.isEmpty()) << row.toStdString();
        list->scrollTo(found[0]);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(found[0]).center());
    };
    QString family;
    for (const QString& candidate : families()) {
        if (candidate != fonts->currentFont().family() && family.isEmpty())
            family = candidate;
    }
    // `act` works the panel and `took` tells from the stored attributes whether the change
    // arrived. `took` must be false before `act` runs, otherwise the case could pass with a panel
    // that does nothing.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool(const RichText::Attributes&)> took;
    };
    const Case cases[] = {
        {"a size typed",
         [&] {
             sizeField->setFocus();
             sizeField->selectAll();
             QTest::keyClicks(sizeField, QStringLiteral("30"));
             QTest::keyClick(sizeField, Qt::Key_Return);
         },
         [](const RichText::Attributes& a) { return a.size == 30; }},
        {"a size picked", [&] { click(lists[2], QStringLiteral("36")); },
         [](const RichText::Attributes& a) { return a.size == 36; }},
        {"a family picked", [&] { click(lists[0], family); },
         [&](const RichText::Attributes& a) { return a.fontName == family || a.family == family; }},
        {"a style picked", [&] { click(lists[1], QStringLiteral("Bold Italic")); },
         [](const RichText::Attributes& a) { return a.bold && a.italic; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select({QStringLiteral("wishing")});
        // The case before ended with an undo, and the panel needs time to follow the text back.
        // Without the pause it might still show the undone value, and picking that same value
        // again would be no change for it.
        QTest::qWait(200);
        // The index is used and not the count, because an undone step stays on the stack until a
        // new one replaces it. After the first case and its undo the count is still one higher,
        // and the second case's step takes that place: the count does not move, but the index goes
        // up by one.
        const int steps = window->document().undoStack().index();
        const RichText::Attributes was = stored();
        ASSERT_FALSE(c.took(was));
        c.act();
        EXPECT_TRUE(waitFor([&] { return c.took(stored()); })) << "the text did not change";
        EXPECT_EQ(window->document().undoStack().index(), steps + 1);
        EXPECT_TRUE(window->document().handler().isDocumentEdited());
        // The panel may be key after the clicks, and Save and Undo are for a document's window, so
        // the editor is made key before the items are read.
        makeKey(window);
        EXPECT_TRUE(waitFor([&] { return item("Save")->isEnabled(); }));
        item("Undo")->trigger();
        // All attributes of the text are compared with those from before, so an undo that gave
        // back the size but left a changed family or style would fail.
        EXPECT_TRUE(waitFor([&] { return stored() == was; })) << "one step gives it back";
    }
}

// Two windows, each typing in a text of its own with all of it chosen: a
// size typed in the Fonts panel goes to the key window's text, and to no
// other, whichever window is key.
TEST_F(MenuCommandsTest, TheFontsPanelActsOnTheKeyWindowsText)
{
    // Both sessions stay open through the whole test, so a change sent to the wrong window has a
    // chosen text to land in and would be seen.
    EditorWindowController* windows[2] = {};
    QString ids[2];
    for (int i = 0; i < 2; ++i) {
        windows[i] = open(write(QStringLiteral("window%1.qmrf").arg(i), 1, 1));
        ASSERT_TRUE(windows[i]);
        const std::optional<QString> id = windows[i]->document().insertNewText(0, QStringLiteral("Helvetica"));
        ASSERT_TRUE(id);
        ids[i] = *id;
        ASSERT_TRUE(waitFor([&] { return content(windows[i]).scene().siteItem(ids[i]) != nullptr; }));
        TextEditing& editing = content(windows[i]).textEditing();
        // Editing is begun directly, because editText works on the single `textID` of the fixture
        // and this test has one text for each window.
        editing.begin(content(windows[i]).scene().siteItem(ids[i]));
        ASSERT_TRUE(editing.session() && editing.editor());
        editing.editor()->setSelection(TextFormatting::Range{0, int(editing.session()->displayText()->length())});
    }
    item("Show Fonts")->trigger();
    QFontDialog* fonts = panels->fontDialog();
    ASSERT_TRUE(fonts);
    QLineEdit* sizeField = nullptr;
    for (QLineEdit* edit : fonts->findChildren<QLineEdit*>()) {
        if (edit->accessibleName() == QLatin1String("Size"))
            sizeField = edit;
    }
    ASSERT_TRUE(sizeField);
    const auto sizeOf = [&](int i) {
        return content(windows[i]).textEditing().session()->currentTextAttributes().fontSize;
    };
    // The key window goes from the second to the first and back. A panel that held on to the
    // window it was first shown for, or to the one opened last, would fail one of these steps. The
    // three sizes differ, so no case can pass on what an earlier one left.
    const struct {
        int key;
        const char* typed;
    } cases[] = {{1, "31"}, {0, "33"}, {1, "35"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        makeKey(windows[c.key]);
        // Read before typing, since the other window's text keeps the size it got in an earlier
        // case: while 33 goes to the first window, the second must still have 31.
        const double other = sizeOf(1 - c.key);
        sizeField->setFocus();
        sizeField->selectAll();
        QTest::keyClicks(sizeField, QString::fromLatin1(c.typed));
        QTest::keyClick(sizeField, Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return sizeOf(c.key) == QString::fromLatin1(c.typed).toDouble(); }))
            << "the key window's text is " << sizeOf(c.key);
        EXPECT_EQ(sizeOf(1 - c.key), other) << "the other window's text is left alone";
    }
    fonts->hide();
    for (EditorWindowController* window : windows)
        content(window).textEditing().cancel();
}

// A family picked for a regular text keeps it regular, whichever style the
// family lists first, and the panel shows the style the text has; a style
// picked is applied and shown as picked.
TEST_F(MenuCommandsTest, TheFontsPanelShowsAndAppliesTheStylePicked)
{
    // The test names the styles by their titles, and those depend on the font, so it is tied to
    // one family and skipped where that is not installed.
    const QString family = QStringLiteral("DejaVu Serif");
    if (!QFontDatabase::families().contains(family))
        GTEST_SKIP() << "no " << family.toStdString() << " installed";
    EditorWindowController* window = openWithText();
    ASSERT_TRUE(window);
    ASSERT_NO_FATAL_FAILURE(typeInAllOfTheTextWithTheFontsSizeField(window));
    QFontDialog* fonts = panels->fontDialog();
    ASSERT_TRUE(fonts);
    TextEditSession* session = content(window).textEditing().session();
    ASSERT_TRUE(session);
    // The text must begin regular, as the first case is about picking a family without gaining a
    // style on the way.
    ASSERT_FALSE(session->currentTextAttributes().isItalic || session->currentTextAttributes().isBold);
    // The dialog's own three lists, not the list of its combo box's popup.
    QList<QListView*> lists = fonts->findChildren<QListView*>();
    lists.removeIf([fonts](const QListView* list) { return list->window() != fonts; });
    ASSERT_EQ(lists.size(), 3);
    const auto click = [&](QListView* list, const QString& row) {
        const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, row, 1,
                                                           Qt::MatchFixedString);
        ASSERT_FALSE(found.isEmpty()) << row.toStdString();
        list->scrollTo(found[0]);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(found[0]).center());
    };
    const auto styleShown = [&] { return lists[1]->currentIndex().data().toString(); };
    // The cases run on from one another. "Book" after "Bold" has to take the weight away again,
    // and "Italic" after "Book" must not bring it back. For the family case `shown` is the style
    // the panel has to come to by itself.
    const struct {
        const char* list;
        const char* picked;
        bool bold;
        bool italic;
        const char* shown;
    } cases[] = {
        {"family", "DejaVu Serif", false, false, "Book"},
        {"style", "Bold", true, false, "Bold"},
        {"style", "Book", false, false, "Book"},
        {"style", "Italic", false, true, "Italic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + c.picked);
        click(lists[QLatin1String(c.list) == QLatin1String("family") ? 0 : 1], QString::fromLatin1(c.picked));
        EXPECT_TRUE(waitFor([&] { return session->currentTextAttributes().fontName == family; }));
        EXPECT_TRUE(waitFor([&] {
            return session->currentTextAttributes().isBold == c.bold
                   && session->currentTextAttributes().isItalic == c.italic;
        })) << "bold " << session->currentTextAttributes().isBold << ", italic "
            << session->currentTextAttributes().isItalic;
        EXPECT_TRUE(waitFor([&] { return styleShown() == QLatin1String(c.shown); }))
            << "the panel shows " << styleShown().toStdString();
        QTest::qWait(200); // the panel follows the text meanwhile, and keeps showing it
        // Checked a second time after the pause, because the panel updates itself from the text
        // and could fall back to another style of the family after first showing the right one.
        EXPECT_EQ(styleShown(), QLatin1String(c.shown));
        EXPECT_EQ(session->currentTextAttributes().isItalic, c.italic);
    }
    fonts->hide();
    stopEditing(window);
}

// A colour picked in the colour panel with a text selected and none typed
// in colours the whole text, as one step Undo gives back.
TEST_F(MenuCommandsTest, TheColourPanelColoursASelectedTextAsOneStep)
{
    EditorWindowController* window = openWithText();
    ASSERT_TRUE(window);
    select({textID});
    makeKey(window);
    item("Show Colors")->trigger();
    QColorDialog* colours = panels->colorDialog();
    ASSERT_TRUE(colours);
    // An invalid colour stands for a text without a colour of its own as well as for one not
    // found. It still compares equal to another invalid colour, so the check after the undo also
    // works when the text began without one.
    const auto colour = [&] {
        for (const Site& site : window->document().handler().qmrfFile()->zedocument.greetingCard.panels[0].sites) {
            if (site.siteUUID == textID && site.keyedData)
                return site.keyedData->attributesAt(0).foreground.value_or(QColor());
        }
        return QColor();
    };
    const QColor before = colour();
    QUndoStack& stack = window->document().undoStack();
    // Two colours are picked one after the other to show that they do not melt into a single step.
    // The two undos below have to match them in number to get back to the colour from before.
    for (const QColor picked : {QColor(200, 30, 40), QColor(20, 120, 60)}) {
        SCOPED_TRACE(picked.name().toStdString());
        const int steps = stack.index();
        colours->setCurrentColor(picked);
        EXPECT_TRUE(waitFor([&] { return colour() == picked; })) << colour().name().toStdString();
        EXPECT_EQ(stack.index(), steps + 1);
    }
    makeKey(window);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(waitFor([&] { return item("Undo")->isEnabled(); }));
        item("Undo")->trigger();
    }
    EXPECT_TRUE(waitFor([&] { return colour() == before; }))
        << colour().name().toStdString() << " at step " << stack.index() << " of " << stack.count();
    colours->hide();
}

// Goes through the items while their state is right for them and checks the request each posts.
// What is done with some of the requests matters too, since later items are enabled by what
// earlier ones did.
TEST_F(MenuCommandsTest, EachTextArcAndArrangeItemPostsItsRequestOnce)
{
    EditorWindowController* window = openWithText();
    ASSERT_TRUE(window);
    // The item must be on first, as triggering a disabled action does nothing. Counting begins
    // after that wait, so notifications from setting up the state are not mixed in, and the whole
    // map is compared so that a second request would fail the check.
    const auto trigger = [&](const char* title, QLatin1String request) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(waitFor([&] { return item(title)->isEnabled(); }));
        record();
        item(title)->trigger();
        EXPECT_EQ(menuRequestsPosted(), (std::map<QString, int>{{QString(request), 1}}));
    };
    namespace N = NotificationNames;
    // The arcs, one after the other as each becomes possible.
    select({textID});
    trigger("Arc Up", N::requestArcUp);
    trigger("Arc Down", N::requestArcDown);
    trigger("Remove Arc", N::requestRemoveArc);

    editText(window);
    const std::pair<const char*, QLatin1String> text[] = {
        {"Bold", N::requestToggleBold},           {"Italic", N::requestToggleItalic},
        {"Underline", N::requestToggleUnderline}, {"Bigger", N::requestIncreaseFontSize},
        {"Smaller", N::requestDecreaseFontSize},  {"Use Default", N::requestKernUseDefault},
        {"Use None", N::requestKernUseNone},      {"Tighten", N::requestKernTighten},
        {"Loosen", N::requestKernLoosen},         {"Copy Style", N::requestCopyStyle},
        {"Paste Style", N::requestPasteStyle},
    };
    for (const auto& [title, request] : text)
        trigger(title, request);
    stopEditing(window);

    // Two sites that are no group: everything but Ungroup, then Group makes
    // them one.
    select({QStringLiteral("site-0-1"), QStringLiteral("site-0-2")});
    const std::pair<const char*, QLatin1String> arrange[] = {
        {"Bring to Front", N::BringToFrontAction},
        {"Send to Back", N::SendToBackAction},
        {"Bring Forward", N::BringForwardAction},
        {"Send Backward", N::SendBackwardAction},
        {"Move to Horizontal Center", N::MoveToHorizontalCenterAction},
        {"Move to Vertical Center", N::MoveToVerticalCenterAction},
        {"Group", N::GroupItemsAction},
        {"Ungroup", N::UngroupItemsAction},
    };
    for (const auto& [title, request] : arrange)
        trigger(title, request);
}

// Arrange items need two things: a fitting selection and an editor that is key. The cases vary the
// selection first and then keep the group while the key window changes.
TEST_F(MenuCommandsTest, ArrangeItemsFollowTheSelectionWhileAnEditorIsKey)
{
    EditorWindowController* window = open(write("card.qmrf", 1, 3));
    ASSERT_TRUE(window);
    const char* order[] = {"Bring to Front", "Send to Back", "Bring Forward", "Send Backward",
                           "Move to Horizontal Center", "Move to Vertical Center"};
    struct Case {
        const char* name;
        QStringList selected;
        bool group;
        bool editorKey;
        bool orderOn, groupOn, ungroupOn;
    };
    const QStringList two{QStringLiteral("site-0-1"), QStringLiteral("site-0-2")};
    const Case cases[] = {
        {"nothing selected", {}, false, true, false, false, false},
        {"one site", {QStringLiteral("site-0-0")}, false, true, true, false, false},
        {"two sites", two, false, true, true, true, false},
        {"a group", two, true, true, true, false, true},
        // The flags still say yes, but no editor would act on the requests.
        {"a group, the welcome window key", two, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order differs between the two kinds of case. With an editor key, the window is made
        // key before the selection is set. For the welcome window the selection comes first and
        // the key changes afterwards, so the items go off because of the window and not for want
        // of a selection.
        if (c.editorKey)
            makeKey(window);
        select(c.selected, c.group);
        if (!c.editorKey)
            makeWelcomeKey();
        for (const char* title : order)
            EXPECT_EQ(item(title)->isEnabled(), c.orderOn) << title;
        EXPECT_EQ(item("Group")->isEnabled(), c.groupOn);
        EXPECT_EQ(item("Ungroup")->isEnabled(), c.ungroupOn);
    }
    // The last case left the group selected with the welcome window key, so this shows that the
    // item was off although its flag was on.
    EXPECT_TRUE(state().ungroupEnabled()) << "the flag itself follows the selection";
}

// Grouping changes no site by itself, so the test follows it through three places that have to
// agree: the selection manager's groups, the name in the bottom bar and the titles of Undo and
// Redo.
TEST_F(MenuCommandsTest, GroupAndUngroupAreUndoneAndRedoneFromTheEditMenu)
{
    EditorWindowController* window = open(write("card.qmrf", 1, 3));
    ASSERT_TRUE(window);
    SiteSelectionManager& selection = root->editing().selectionManager();
    SiteStatsOverlayView& stats = content(window).siteStats();
    const auto bottomBarName = [&] { return stats.texts().value(0); };
    makeKey(window);
    select({QStringLiteral("site-0-1")});
    // Puts an older step on the undo stack. Were grouping not recorded as a step of its own, Undo
    // would take this one back and the stacking order compared below would change.
    item("Bring to Front")->trigger();
    select({QStringLiteral("site-0-1"), QStringLiteral("site-0-2")});
    EXPECT_EQ(bottomBarName(), QStringLiteral("Selection (2 items)"));

    item("Group")->trigger();
    ASSERT_TRUE(waitFor([&] { return selection.isSelectionAGroup(); }));
    EXPECT_EQ(bottomBarName(), QStringLiteral("Group (2 items)"));
    ASSERT_TRUE(waitFor([&] { return item("Undo")->text() == QStringLiteral("Undo Group"); }))
        << item("Undo")->text().toStdString();

    // Undo takes the group away, not the stacking step before it; the bar
    // reads two objects.
    const QStringList order = selection.orderedSiteIDs();
    item("Undo")->trigger();
    ASSERT_TRUE(waitFor([&] { return selection.siteGroups().isEmpty(); }));
    EXPECT_EQ(selection.orderedSiteIDs(), order);
    EXPECT_EQ(bottomBarName(), QStringLiteral("Selection (2 items)"));
    EXPECT_TRUE(waitFor([&] { return item("Undo")->text() == QStringLiteral("Undo Bring to Front"); }));
    EXPECT_TRUE(waitFor([&] { return item("Group")->isEnabled() && !item("Ungroup")->isEnabled(); }));

    ASSERT_TRUE(waitFor([&] { return item("Redo")->isEnabled(); }));
    item("Redo")->trigger();
    ASSERT_TRUE(waitFor([&] { return selection.isSelectionAGroup(); }));
    EXPECT_EQ(bottomBarName(), QStringLiteral("Group (2 items)"));

    ASSERT_TRUE(waitFor([&] { return item("Ungroup")->isEnabled(); }));
    item("Ungroup")->trigger();
    ASSERT_TRUE(waitFor([&] { return selection.siteGroups().isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return item("Undo")->text() == QStringLiteral("Undo Ungroup"); }));
    item("Undo")->trigger();
    ASSERT_TRUE(waitFor([&] { return selection.isSelectionAGroup(); }));
    EXPECT_EQ(bottomBarName(), QStringLiteral("Group (2 items)"));
    ASSERT_TRUE(waitFor([&] { return item("Redo")->isEnabled(); }));
    item("Redo")->trigger();
    ASSERT_TRUE(waitFor([&] { return selection.siteGroups().isEmpty(); }));
    // The three steps are Bring to Front, Group and Ungroup. The undos and redos in between move
    // along the stack and add nothing to it.
    EXPECT_EQ(window->document().undoStack().count(), 3);
}

// Insert items need a key editor to act on. The test tries them both by their enabled state and by
// their keys, with two other windows in front, and then shows that they work once the editor is
// key again.
TEST_F(MenuCommandsTest, InsertItemsActOnlyForTheKeyEditor)
{
    EditorWindowController* window = open(write("card.qmrf", 1, 1));
    ASSERT_TRUE(window);
    const char* items[] = {"Text...", "Graphic...", "Basic Shapes...", "Photo Frame...", "Get Picture from Camera..."};
    const auto sites = [&] {
        return window->document().handler().qmrfFile()->zedocument.greetingCard.panels[0].sites.size();
    };
    const qsizetype before = sites();

    // The welcome window or a picker key: the items and their keys do nothing.
    makeWelcomeKey();
    windowManager->openShapesPicker();
    WindowController* shapes = windowManager->shapesPickerWindowController();
    ASSERT_TRUE(shapes);
    QWidget* picker = nullptr;
    // The picker's controller gives a window handle, while keys are sent to a widget, so the
    // widget is found as the one that owns that handle.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == shapes->window())
            picker = widget;
    }
    ASSERT_TRUE(picker);
    for (QWidget* front : {static_cast<QWidget*>(welcome.data()), picker}) {
        SCOPED_TRACE(front->windowTitle().toStdString());
        makeKey(front);
        ASSERT_TRUE(waitFor([&] { return !state().isEditorWindowKey() && !root->editing().panelState().keyEditor(); }));
        // Counting begins once the other window is known to be key, so the change of window itself
        // leaves nothing in the counts.
        record();
        for (const char* title : items)
            EXPECT_FALSE(item(title)->isEnabled()) << title;
        for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4})
            QTest::keyClick(front, key, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(menuRequestsPosted().empty());
        EXPECT_FALSE(windowManager->graphicsPickerController());
        EXPECT_FALSE(windowManager->framesPickerWindowController());
        // The shapes picker was opened by the test, so it cannot be expected to be missing like
        // the other two. It must still be the same controller, which shows that Shift+Ctrl+3 did
        // not make another.
        EXPECT_EQ(windowManager->shapesPickerWindowController(), shapes);
        EXPECT_EQ(sites(), before);
        EXPECT_FALSE(visibleAlert());
    }

    // The key editor: "Text..." adds one text; the picker items open theirs.
    makeKey(window);
    item("Text...")->trigger();
    EXPECT_TRUE(waitFor([&] { return sites() == before + 1; }));
    // The wait above ends as soon as one text is there. This pause gives a second one, from a
    // request handled twice, time to appear before the count is checked again.
    QTest::qWait(20);
    EXPECT_EQ(sites(), before + 1);
    item("Graphic...")->trigger();
    EXPECT_TRUE(windowManager->graphicsPickerController());
    // The picker just opened may be key now, and the next item would then be off, so the editor is
    // made key again first.
    makeKey(window);
    item("Photo Frame...")->trigger();
    EXPECT_TRUE(windowManager->framesPickerWindowController());
}

// This test expects a machine without a camera: the item has to say so in an alert and open no
// other window. The second part does without a camera by calling the handler for a captured photo
// directly.
TEST_F(MenuCommandsTest, CameraItemShowsThatNoCameraIsThereAndPostsItsCapture)
{
    EditorWindowController* window = open(write("card.qmrf", 1, 1));
    ASSERT_TRUE(window);
    const QList<QWidget*> windowsBefore = QApplication::topLevelWidgets();
    // Done twice to show that the first failure and its closed alert do not keep the item from
    // working again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        item("Get Picture from Camera...")->trigger();
        EXPECT_FALSE(menus().camera().isCameraActive());
        EXPECT_EQ(menus().camera().errorMessage(), QStringLiteral("No camera available"));
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(waitFor([&] { return (alert = visibleAlert()) != nullptr; }));
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Camera"));
        EXPECT_EQ(alert->text(), QStringLiteral("No camera available"));
        EXPECT_EQ(alert->accessibleName(), alert->text());
        if (attempt == 0)
            screenshot(*alert, QStringLiteral("camera-alert"));
        for (QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_TRUE(widget == alert || windowsBefore.contains(widget) || !widget->isVisible())
                << "no camera window: " << widget->windowTitle().toStdString();
        alert->close();
        // An object marked for later deletion goes when control returns to the event loop that
        // marked it, which may not happen within this test. Sending these events now clears the
        // closed alert away before the next attempt looks for one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What the camera hands over is inserted as a graphic, without a site type.
    const std::function<void(const QImage&, const QString&)> handler = menus().capturedPhotoHandler();
    ASSERT_TRUE(handler);
    QList<QVariantMap> inserts;
    // The context is declared after the list it fills, so it is destroyed first and takes the
    // observer with it; no notification can reach the list once that is gone.
    QObject context;
    center.addObserver(QLatin1String(NotificationNames::InsertGraphic), &context,
                       [&](const Notification& n) { inserts << n.userInfo; });
    const QString path = folder.filePath("captured-1.jpg");
    // The image is null on purpose: what is checked is that the file's path is passed on in the
    // request.
    handler(QImage(), path);
    ASSERT_EQ(inserts.size(), 1);
    EXPECT_EQ(inserts[0].value("filePath").toString(), path);
    EXPECT_EQ(inserts[0].value("contentType").value<ContentType>(), ContentType::graphics);
    EXPECT_FALSE(inserts[0].contains("siteType"));
}

// Each key that two items share does what the table of DEVELOPERS.md says,
// in each state, once; none where no item of the key is on.
TEST_F(MenuCommandsTest, ASharedKeyRunsOneCommandInEachState)
{
    EditorWindowController* window = openWithText();
    ASSERT_TRUE(window);
    // Shortcuts work in the active window, so key presses sent before the window is active would
    // run no command.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    namespace N = NotificationNames;
    // The values are used as indexes into `stateNames` below, so both lists must keep the same
    // order.
    enum class State { textEdited, groupSelected, oneSite, nothing };
    struct Press {
        const char* name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    };
    const Press ctrlU{"Ctrl+U", {{Qt::Key_U, Qt::ControlModifier}}};
    const Press altCtrlV{"Alt+Ctrl+V", {{Qt::Key_V, Qt::ControlModifier | Qt::AltModifier}}};
    // The plus key arrives as Ctrl++ or as Shift+Ctrl++ as the layout has it:
    // both are pressed, and one command runs.
    const Press plus{"plus", {{Qt::Key_Plus, Qt::ControlModifier}, {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier}}};
    const Press minus{"minus", {{Qt::Key_Minus, Qt::ControlModifier}}};
    struct Case {
        State state;
        const Press* press;
        QString request; // empty: none
    };
    const Case cases[] = {
        {State::textEdited, &ctrlU, N::requestToggleUnderline},
        {State::textEdited, &altCtrlV, N::requestPasteStyle},
        {State::textEdited, &plus, N::requestIncreaseFontSize},
        {State::textEdited, &minus, N::requestDecreaseFontSize},
        {State::oneSite, &minus, N::requestZoomOut},
        {State::nothing, &minus, N::requestZoomOut},
        {State::groupSelected, &ctrlU, N::UngroupItemsAction},
        {State::groupSelected, &altCtrlV, N::MoveToVerticalCenterAction},
        {State::groupSelected, &plus, N::requestZoomIn},
        {State::oneSite, &ctrlU, QString()},
        {State::oneSite, &altCtrlV, N::MoveToVerticalCenterAction},
        {State::oneSite, &plus, N::requestZoomIn},
        {State::nothing, &ctrlU, QString()},
        {State::nothing, &altCtrlV, QString()},
        {State::nothing, &plus, N::requestZoomIn},
    };
    const char* stateNames[] = {"text edited", "a group selected", "one site selected", "nothing selected"};
    EditorCanvasView& canvas = content(window).canvasView();
    // Puts the window into one of the states and gives the focus to the canvas, where the keys are
    // sent. The pause lets the shared keys pass to the items of the new state; pressed too early,
    // a key could still run the command of the state before.
    const auto enter = [&](State s) {
        switch (s) {
        case State::textEdited: select({textID}); editText(window); break;
        case State::groupSelected: select({QStringLiteral("site-0-1"), QStringLiteral("site-0-2")}, true); break;
        case State::oneSite: select({QStringLiteral("site-0-0")}); break;
        case State::nothing: select({}); break;
        }
        canvas.setFocus();
        QTest::qWait(10);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << stateNames[int(c.state)] << ", " << c.press->name);
        enter(c.state);
        record();
        for (const auto& [key, modifiers] : c.press->keys)
            QTest::keyClick(&canvas, key, modifiers);
        // An empty map is the expectation where a key has nothing to do, as for Ctrl+U with one
        // site that is no group. For plus outside typing the count is 1 although two combinations
        // are pressed, since one of them belongs to Zoom In and the other posts no menu request.
        std::map<QString, int> expected;
        // While a text is typed both of plus's keys are Bigger's, so each
        // makes the text bigger once.
        if (!c.request.isEmpty())
            expected[c.request] = c.request == N::requestIncreaseFontSize ? 2 : 1;
        EXPECT_EQ(menuRequestsPosted(), expected);
        // The edit is ended here because selecting something else would leave it open, and the
        // next case would still have the keys of typing.
        if (c.state == State::textEdited)
            stopEditing(window);
    }

    // Shift+Ctrl+C shows the colours in every state, and posts nothing.
    for (State s : {State::textEdited, State::groupSelected, State::oneSite, State::nothing}) {
        SCOPED_TRACE(stateNames[int(s)]);
        enter(s);
        record();
        QTest::keyClick(&canvas, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(menuRequestsPosted().empty());
        ASSERT_TRUE(panels->colorDialog());
        EXPECT_TRUE(panels->colorDialog()->isVisible());
        // The panel is hidden and the state awaited because the item is a toggle while an editor
        // is key: if the panel still counted as visible, the next press would hide it and the
        // check that it shows would fail.
        panels->colorDialog()->hide();
        if (s == State::textEdited)
            stopEditing(window);
        makeKey(window);
        ASSERT_TRUE(waitFor([&] { return !root->editing().panelState().isColorPanelVisible(); }));
    }
}
