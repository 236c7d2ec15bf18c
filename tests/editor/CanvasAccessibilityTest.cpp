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

namespace {

// The events told since the recorder was made: each one's kind, and the
// name and role of what it names.
struct Heard {
    QAccessible::Event type;
    QString name;
    QAccessible::Role role;
    QString text; // a text event's words
};

QList<Heard>* heardEvents = nullptr;

void record(QAccessibleEvent* event)
{
    if (!heardEvents)
        return;
    QAccessibleInterface* iface = event->accessibleInterface();
    Heard heard{event->type(), iface ? iface->text(QAccessible::Name) : QString(),
                iface ? iface->role() : QAccessible::NoRole, {}};
    if (event->type() == QAccessible::TextInserted)
        heard.text = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
    heardEvents->append(heard);
}

class Recorder {
public:
    Recorder()
    {
        heardEvents = &events;
        m_previous = QAccessible::installUpdateHandler(&record);
        QAccessible::setActive(true);
    }
    ~Recorder()
    {
        QAccessible::installUpdateHandler(m_previous);
        heardEvents = nullptr;
    }
    // The names focus events went to since `from`.
    QStringList focusedSince(qsizetype from) const
    {
        QStringList names;
        for (qsizetype i = from; i < events.size(); ++i) {
            if (events[i].type == QAccessible::Focus)
                names << events[i].name;
        }
        return names;
    }
    QList<Heard> events;

private:
    QAccessible::UpdateHandler m_previous = nullptr;
};

} // namespace

class CanvasAccessibilityTest : public EditorWindowFixture {
protected:
    static constexpr double unitsPerInch = 4096;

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
        picture.miscGraphicName = QStringLiteral("Balloons");
        Site frame = site(2560, "frame", 1.2);
        auto& sites = card.zedocument.greetingCard.panels[0].sites;
        sites.append(text);
        sites.append(picture);
        sites.append(frame);
        EditorWindowController* window = openKey(write(QStringLiteral("card.qmrf"), card));
        if (!window)
            return nullptr;
        window->resize(1200, 1000);
        window->show();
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
        return canvas && canvas->childCount() > 0 ? canvas->child(0) : nullptr;
    }
    static QStringList childNames(QAccessibleInterface* parent)
    {
        QStringList names;
        for (int i = 0; parent && i < parent->childCount(); ++i)
            names << parent->child(i)->text(QAccessible::Name);
        return names;
    }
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
        QTest::keyClick(view(window).viewport(), key, modifiers);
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
    EXPECT_EQ(childNames(shown), (QStringList{"Text: Happy Birthday!", "Picture: Balloons", "Photo frame, empty"}));
    QAccessibleInterface* text = object(window, "Text: Happy Birthday!");
    ASSERT_TRUE(text && text->textInterface());
    EXPECT_EQ(text->role(), QAccessible::EditableText);
    EXPECT_EQ(text->textInterface()->text(0, -1), "Happy Birthday!");
    EXPECT_EQ(object(window, "Picture: Balloons")->role(), QAccessible::Graphic);
    EXPECT_EQ(shown->parent()->object(), &view(window));
    EXPECT_EQ(shown->indexOfChild(text), 0);

    // Another page: its own name, its own (no) objects.
    window->editorView()->goToNextPanel();
    ASSERT_TRUE(waitFor([&] { return page(window) && page(window)->text(QAccessible::Name) == "Page 2"; }));
    ASSERT_TRUE(waitFor([&] { return page(window)->childCount() == 0; }));
}

TEST_F(CanvasAccessibilityTest, TabAndTypingAreToldAsAScreenReaderFollowsThem)
{
    EditorWindowController* window = openCard();
    ASSERT_TRUE(window);
    Recorder recorder;
    view(window).setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitFor([&] { return view(window).hasFocus(); }));
    EXPECT_TRUE(page(window)->state().focused) << "the page has the keyboard while nothing is selected";

    // Tab: the object selected is told focused, and reads selected.
    qsizetype from = recorder.events.size();
    press(window, Qt::Key_Tab);
    ASSERT_TRUE(waitFor([&] { return recorder.focusedSince(from).contains("Text: Happy Birthday!"); }))
        << recorder.focusedSince(from).join(", ").toStdString();
    QAccessibleInterface* text = object(window, "Text: Happy Birthday!");
    EXPECT_TRUE(text->state().selected);
    EXPECT_TRUE(text->state().focused);
    from = recorder.events.size();
    press(window, Qt::Key_Tab);
    ASSERT_TRUE(waitFor([&] { return recorder.focusedSince(from).contains("Picture: Balloons"); }));
    EXPECT_FALSE(text->state().selected);
    EXPECT_FALSE(text->state().focused) << "the object left keeps no focus";
    EXPECT_TRUE(object(window, "Picture: Balloons")->state().selected);

    // Typing: the text is editable, its words and caret told.
    press(window, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return text->state().selected; }));
    from = recorder.events.size();
    press(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return text->state().editable; }));
    EXPECT_EQ(text->textInterface()->cursorPosition(), 15);
    QTest::keyClicks(view(window).viewport(), QStringLiteral("x"));
    ASSERT_TRUE(waitFor([&] { return text->textInterface()->text(0, -1) == "Happy Birthday!x"; }));
    EXPECT_EQ(text->textInterface()->cursorPosition(), 16);
    bool insertTold = false;
    for (qsizetype i = from; i < recorder.events.size(); ++i)
        insertTold |= recorder.events[i].type == QAccessible::TextInserted && recorder.events[i].text == "x";
    EXPECT_TRUE(insertTold) << "the letter typed is told as inserted text";
    for (const QString& name : recorder.focusedSince(from))
        EXPECT_EQ(name, "Text: Happy Birthday!") << "typing moved the focus elsewhere";

    // The page turned with nothing selected: the new page is told focused.
    press(window, Qt::Key_Escape);
    press(window, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !text->state().selected; }));
    from = recorder.events.size();
    press(window, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return recorder.focusedSince(from).contains("Page 2"); }))
        << recorder.focusedSince(from).join(", ").toStdString();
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
        return focused && focused->accessibleName() == "Replace Image";
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "none");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(view(window).hasFocus());

    // Shift+F10 and the Menu key open the frame's menu, its tools in it.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                         std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()}}) {
        QStringList listed;
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    listed << action->text();
                menu->close();
            }
        });
        press(window, key, modifiers);
        EXPECT_TRUE(listed.contains("Replace Image...") && listed.contains("Nudge Up") && listed.contains("Zoom In")
                    && listed.contains("Rotate Left 1 Degree") && listed.contains("Bring to Front"))
            << listed.join(", ").toStdString();
    }
}
