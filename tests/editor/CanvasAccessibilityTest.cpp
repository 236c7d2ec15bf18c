// The page of an editor window as a screen reader reads it, in process: the
// canvas's page and objects, their names and states, and the events the
// keyboard's work on them raises. (The bus itself: accessibility_page.py.)
#include "EditorWindowFixture.h"

#include "canvas/CanvasAccessibility.h"
#include "canvas/CanvasScene.h"
#include "editing/EditingServices.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "WaitFor.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace testeditor;


// The helpers walk the accessible tree from the view down: the canvas's first child is the page,
// and the page's children are its objects. They start again from the view at each call, so they
// also hold after the page has changed.
class CanvasAccessibilityTest : public EditorWindowFixture {
protected:
    // Sites are placed in these units: x = -1.2 inches becomes a pivot of -4915.2, and a site
    // measures 4096 by 2048.
    static constexpr double unitsPerInch = 4096;

    // The id serves as the name to select by. The card's sites stand 1.2 inches apart and are 1
    // inch long, so they do not overlap.
    static Site site(int type, const QString& id, double x)
    {
        Site s;
        s.type = type;
        s.siteUUID = id;
        s.placement.length = unitsPerInch;
        s.placement.breadth = unitsPerInch / 2;
        s.placement.pivot.x = x * unitsPerInch;
        s.placement.type = 1;
        return s;
    }

    // A two-page card: a text, a picture and an empty photo frame on its
    // first page, nothing on its second.
    EditorWindowController* openCard()
    {
        QMRFFile card = makeCard(2, 96, unitsPerInch, 4.25 * unitsPerInch, 5.5 * unitsPerInch);
        Site text = site(8, "greeting", -1.2);
        RichText::Attributes font;
        font.family = font.fontName = QStringLiteral("Helvetica");
        font.size = 24;
        text.keyedData = RichText(QStringLiteral("Happy Birthday!"), font);
        Site picture = site(512, "balloons", 0);
        // The picture's accessible name is taken from this. The frame gets no content at all,
        // which is why it reads as empty.
        picture.miscGraphicName = QStringLiteral("Balloons");
        Site frame = site(2560, "frame", 1.2);
        // A reference, so that the appends reach the card itself. The order of appending is the
        // order in which the page lists its objects.
        auto& sites = card.zedocument.greetingCard.panels[0].sites;
        sites.append(text);
        sites.append(picture);
        sites.append(frame);
        // The card goes through a file and is opened like any document. A null result is passed on
        // for the test's own ASSERT to catch.
        EditorWindowController* window = openKey(write(QStringLiteral("card.qmrf"), card));
        if (!window)
            return nullptr;
        window->resize(1200, 1000);
        window->show();
        // A widget has the keyboard focus only in an active window; without this the focus checks
        // in the tests would fail.
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }
    static EditorCanvasView& view(EditorWindowController* window)
    {
        return window->editorView()->mainContent().canvasView();
    }
    static QAccessibleInterface* page(EditorWindowController* window)
    {
        QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(&view(window));
        // Null when the canvas has no interface or shows no page, so callers can poll while a page
        // is being replaced.
        return canvas && canvas->childCount() > 0 ? canvas->child(0) : nullptr;
    }
    static QStringList childNames(QAccessibleInterface* parent)
    {
        QStringList names;
        // A null parent gives an empty list instead of a crash.
        for (int i = 0; parent && i < parent->childCount(); ++i)
            names << parent->child(i)->text(QAccessible::Name);
        return names;
    }
    // Matches the whole name. A text's name contains its words, so the old name may no longer find
    // it after typing; the typing test keeps the pointer it got before.
    static QAccessibleInterface* object(EditorWindowController* window, const QString& name)
    {
        QAccessibleInterface* shown = page(window);
        for (int i = 0; shown && i < shown->childCount(); ++i) {
            if (shown->child(i)->text(QAccessible::Name) == name)
                return shown->child(i);
        }
        return nullptr;
    }
    static void press(EditorWindowController* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(&view(window), key, modifiers);
        // Lets work queued by the key run before the caller looks at the result.
        QCoreApplication::processEvents();
    }
};

TEST_F(CanvasAccessibilityTest, ThePageHoldsItsObjectsNamedFromWhatTheyShow)
{
    EditorWindowController* window = openCard();
    ASSERT_TRUE(window);
    QAccessibleInterface* shown = page(window);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->role(), QAccessible::Document);
    EXPECT_EQ(shown->text(QAccessible::Name), "Page 1");
    // In the page's order, the order Tab walks them in.
    EXPECT_EQ(childNames(shown), (QStringList{"Text: Happy Birthday!", "Picture: Balloons", "Photo frame, empty"}));
    QAccessibleInterface* text = object(window, "Text: Happy Birthday!");
    ASSERT_TRUE(text && text->textInterface());
    EXPECT_EQ(text->role(), QAccessible::EditableText);
    // An end of -1 asks for everything up to the end of the text.
    EXPECT_EQ(text->textInterface()->text(0, -1), "Happy Birthday!");
    EXPECT_EQ(object(window, "Picture: Balloons")->role(), QAccessible::Graphic);
    // This line and the next check the way back up: the page's parent is the view, and
    // indexOfChild agrees with the position the child was found at.
    EXPECT_EQ(shown->parent()->object(), &view(window));
    EXPECT_EQ(shown->indexOfChild(text), 0);

    // Another page: its own name, its own (no) objects.
    window->editorView()->goToNextPanel();
    // The page is looked up again on every try, and checked for null, because it may be missing
    // while the panels change.
    ASSERT_TRUE(waitFor([&] { return page(window) && page(window)->text(QAccessible::Name) == "Page 2"; }));
    ASSERT_TRUE(waitFor([&] { return page(window)->childCount() == 0; }));
}

// What the objects read as the keyboard works on them (the events a screen
// reader hears meanwhile reach only a real accessibility bus: the bus test).
TEST_F(CanvasAccessibilityTest, ObjectsReadTheirSelectionFocusAndTheTextTypedWithItsCaret)
{
    EditorWindowController* window = openCard();
    ASSERT_TRUE(window);
    // Objects read as focused only while the view has the keyboard, so this comes before all the
    // state checks.
    view(window).setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitFor([&] { return view(window).hasFocus(); }));
    EXPECT_TRUE(page(window)->state().focused) << "the page has the keyboard while nothing is selected";
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(&view(window));
    EXPECT_EQ(canvas->focusChild(), page(window));

    SiteSelectionManager& selection = root->editing().selectionManager();
    // Selected by its site id, while the accessible object is found by its name.
    selection.selectWithGroup(QStringLiteral("balloons"));
    QAccessibleInterface* picture = object(window, "Picture: Balloons");
    ASSERT_TRUE(waitFor([&] { return picture->state().selected; }));
    EXPECT_TRUE(picture->state().focused);
    EXPECT_FALSE(page(window)->state().focused);
    // The focus moves from the page to the selected object, so only one of the two claims it at a
    // time.
    EXPECT_EQ(canvas->focusChild(), picture);
    selection.selectWithGroup(QStringLiteral("frame"));
    ASSERT_TRUE(waitFor([&] { return object(window, "Photo frame, empty")->state().selected; }));
    // The pointer dates from before the selection moved on; state() reports the present state at
    // each call.
    EXPECT_FALSE(picture->state().selected);
    EXPECT_FALSE(picture->state().focused) << "the object left keeps no focus";

    // Typing: the text is editable, its words and caret read.
    QAccessibleInterface* text = object(window, "Text: Happy Birthday!");
    selection.selectWithGroup(QStringLiteral("greeting"));
    ASSERT_TRUE(waitFor([&] { return text->state().selected; }));
    // Selecting a text is not yet editing it; Return below starts that.
    EXPECT_FALSE(text->state().editable);
    press(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return text->state().editable; }));
    // "Happy Birthday!" has 5 + 1 + 8 + 1 = 15 characters, so the caret starts at the end and the
    // typed letter moves it to 16.
    EXPECT_EQ(text->textInterface()->cursorPosition(), 15);
    QTest::keyClicks(view(window).viewport(), QStringLiteral("x"));
    ASSERT_TRUE(waitFor([&] { return text->textInterface()->text(0, -1) == "Happy Birthday!x"; }));
    EXPECT_EQ(text->textInterface()->cursorPosition(), 16);
    EXPECT_TRUE(text->state().focused);

    // The focus elsewhere: no object reads focused.
    view(window).clearFocus();
    ASSERT_TRUE(waitFor([&] { return !view(window).hasFocus(); }));
    // Nothing was deselected here, so the loss of the view's focus alone has to clear the state.
    EXPECT_FALSE(text->state().focused);
}

// Return on a photo frame brings its tools with the keyboard on them, and
// Escape there gives the keyboard back to the page.
TEST_F(CanvasAccessibilityTest, ReturnOnAFrameTakesTheKeyboardToItsTools)
{
    EditorWindowController* window = openCard();
    ASSERT_TRUE(window);
    view(window).setFocus(Qt::OtherFocusReason);
    root->editing().selectionManager().selectWithGroup(QStringLiteral("frame"));
    ASSERT_TRUE(waitFor([&] { return object(window, "Photo frame, empty")->state().selected; }));
    press(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        QWidget* focused = QApplication::focusWidget();
        // The tool is recognised by its accessible name, so this also shows that a screen reader
        // can announce it.
        return focused && focused->accessibleName() == "Replace Image";
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "none");
    // Sent to the tool that has the focus, not to the view, as it is the tools that must hand the
    // keyboard back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(view(window).hasFocus());

    // Shift+F10 and the Menu key open the frame's menu, its tools in it.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                         std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()}}) {
        QStringList listed;
        // Set before the key is pressed, so that it fires from the event loop once the menu is up,
        // even if the menu holds up the press until it closes. It notes the entries and closes the
        // menu.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    listed << action->text();
                menu->close();
            }
        });
        press(window, key, modifiers);
        // If no menu came up the list is still empty and this fails, printing what was listed.
        EXPECT_TRUE(listed.contains("Replace Image...") && listed.contains("Nudge Up") && listed.contains("Zoom In")
                    && listed.contains("Rotate Left 1 Degree") && listed.contains("Bring to Front"))
            << listed.join(", ").toStdString();
    }
}
