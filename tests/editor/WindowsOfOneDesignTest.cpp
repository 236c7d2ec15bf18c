// Two windows of copies of one design: their sites share every id, yet what
// is done in one window (keys, menus, the toolbar, the floating toolbars, the
// pickers' inserts) reaches its own document alone, and each window draws and
// reports its own selection only.
#include "EditorWindowFixture.h"
#include "WaitFor.h"

#include "app/AppMenus.h"
#include "canvas/CanvasScene.h"
#include "canvas/SiteItem.h"
#include "canvas/SiteRequests.h"
#include "canvas/TextEditorItem.h"
#include "canvas/TextEditSession.h"
#include "canvas/TextEditing.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/MenuState.h"
#include "editing/PanelStateManager.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "editor/FrameFormattingToolbar.h"
#include "editor/SiteStatsOverlayView.h"
#include "editor/SiteToolbarOverlay.h"
#include "editor/TextFormattingToolbar.h"
#include "library/ContentType.h"
#include "library/DataHelper.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <functional>

using namespace testeditor;

namespace {

using testwait::waitFor;
using Site = QMRFFile::GreetingCard::Panel::Site;

class WindowsOfOneDesignTest : public EditorWindowFixture {
protected:
    // A card with three pictures, a photo frame and a text, as a catalogue
    // design gives every document made from it.
    static QMRFFile design()
    {
        QMRFFile card = makeCard(1, 300, 1000, 5000, 7000, 3);
        auto& sites = card.zedocument.greetingCard.panels[0].sites;
        for (int i = 0; i < sites.size(); ++i)
            sites[i].placement.pivot.x = (i - 1) * 1200.0;
        Site frame;
        frame.type = 2560;
        frame.siteUUID = QStringLiteral("frame");
        frame.placement.length = 1500;
        frame.placement.breadth = 1500;
        frame.placement.pivot.y = -2000;
        sites.append(frame);
        Site text;
        text.type = 8;
        text.siteUUID = QStringLiteral("greeting");
        RichText::Attributes attributes;
        attributes.fontName = QStringLiteral("Helvetica");
        attributes.size = 30;
        attributes.foreground = QColor(Qt::black);
        text.keyedData = RichText(QStringLiteral("Hello"), attributes);
        text.placement.length = 3000;
        text.placement.breadth = 800;
        text.placement.pivot.y = 2200;
        text.placement.type = 1;
        sites.append(text);
        card.zedocument.greetingCard.panels[0].siteCount = sites.size();
        return card;
    }

    EditorWindowController* openShown(const QString& name, const QMRFFile& card = design())
    {
        EditorWindowController* window = editors->openEditor(write(name, card));
        if (!window)
            return nullptr;
        window->resize(1000, 800);
        window->show();
        window->document().settle(true);
        return window;
    }

    void settled()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }

    static SiteSelectionManager& selectionOf(EditorWindowController* window)
    {
        return window->document().wrapper()->selectionManager();
    }
    static EditorMainContentView& contentOf(EditorWindowController* window)
    {
        return window->editorView()->mainContent();
    }
    static QByteArray bytesOf(EditorWindowController* window)
    {
        return window->document().handler().qmrfFile()->serialize().value();
    }

    // `window` key, typing in its text with all of it selected.
    void startTyping(EditorWindowController* window)
    {
        makeKey(window);
        QApplication::setActiveWindow(window);
        settled();
        EditorMainContentView& content = contentOf(window);
        selectionOf(window).selectSite(QStringLiteral("greeting"));
        content.canvasView().setFocus(Qt::OtherFocusReason);
        content.textEditing().beginTyping(content.scene().siteItem(QStringLiteral("greeting")),
                                          TextEditing::Caret::allSelected);
        settled();
    }
};

// Every command a window offers, done in window B, leaves window A's copy
// byte for byte as it was, its title unmarked and its undo stack untouched.
// Before, the arrow keys, the floating toolbars' requests and the centring
// were answered by every window whose document had a site of that id.
TEST_F(WindowsOfOneDesignTest, EveryCommandOfOneWindowLeavesTheOtherDocumentAlone)
{
    EditorWindowController* a = openShown(QStringLiteral("a.qmrf"));
    EditorWindowController* b = openShown(QStringLiteral("b.qmrf"));
    ASSERT_TRUE(a && b);
    // A has a selection of its own, of an id B works on.
    makeKey(a);
    QApplication::setActiveWindow(a);
    settled();
    selectionOf(a).selectSite(QStringLiteral("greeting"));
    makeKey(b);
    QApplication::setActiveWindow(b);
    settled();

    const QByteArray aBytes = bytesOf(a);
    const int aSteps = a->document().undoStack().count();
    ASSERT_FALSE(a->isWindowModified());

    AppMenus& menus = editors->menus();
    EditorMainContentView& content = contentOf(b);
    EditorCanvasView& view = content.canvasView();
    const auto select = [&](QStringList ids) {
        selectionOf(b).restoreSelection(QSet<QString>(ids.begin(), ids.end()));
        settled();
    };
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        view.setFocus();
        QTest::keyClick(view.viewport(), k, modifiers);
    };
    const auto menu = [&](const char* name) {
        menus.refresh();
        QAction* action = menus.action(QString::fromLatin1(name));
        ASSERT_TRUE(action) << name;
        action->trigger();
    };
    const auto frameButton = [&](FrameToolbarButton::Action action) {
        select({QStringLiteral("frame")});
        selectionOf(b).setEditingFrameSiteID(QStringLiteral("frame"));
        ASSERT_TRUE(waitFor([&] { return qobject_cast<FrameFormattingToolbar*>(content.toolbarOverlay().toolbar("frame")); }));
        auto* toolbar = qobject_cast<FrameFormattingToolbar*>(content.toolbarOverlay().toolbar("frame"));
        QTest::mouseClick(toolbar->button(action), Qt::LeftButton);
        QTest::qWait(SiteRequests::frameOperationHoldMs + 50);
    };
    const QString png = folder.filePath("photo.png");
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(200, 40, 40));
    ASSERT_TRUE(photo.save(png));
    content.scene().setFrameImageChooser([&] { return png; });

    struct Command {
        const char* name;
        std::function<void()> run;
        bool acts = true; // B's document or its undo stack changes
    };
    const Command commands[] = {
        {"Right arrow", [&] { select({"site-0-0"}); key(Qt::Key_Right); }},
        {"Down arrow on two", [&] { select({"site-0-0", "site-0-1"}); key(Qt::Key_Down); }},
        {"Shift+Right", [&] { select({"site-0-1"}); key(Qt::Key_Right, Qt::ShiftModifier); }},
        {"Move to Horizontal Center", [&] { select({"site-0-0"}); menu("Move to Horizontal Center"); }},
        {"Move to Vertical Center", [&] { select({"frame"}); menu("Move to Vertical Center"); }},
        {"Bring to Front", [&] { select({"site-0-0"}); menu("Bring to Front"); }},
        {"Send to Back", [&] { select({"greeting"}); menu("Send to Back"); }},
        {"Bring Forward", [&] { select({"site-0-0"}); menu("Bring Forward"); }},
        {"Send Backward", [&] { select({"site-0-2"}); menu("Send Backward"); }},
        {"Group", [&] { select({"site-0-0", "site-0-1"}); menu("Group"); }},
        {"Right arrow on the group", [&] { select({"site-0-0", "site-0-1"}); key(Qt::Key_Right); }},
        {"Ungroup", [&] { select({"site-0-0", "site-0-1"}); menu("Ungroup"); }},
        {"Arc Up (menu)", [&] { select({"greeting"}); menu("Arc Up"); }},
        {"Bold (menu)", [&] { select({"greeting"}); menu("Bold"); }},
        {"Bigger (menu)", [&] { select({"greeting"}); menu("Bigger"); }},
        {"Arc Down (toolbar)", [&] { select({"greeting"}); b->triggerToolbarItem("arc_down"); }},
        {"Arc Up (toolbar)", [&] { select({"greeting"}); b->triggerToolbarItem("arc_up"); }},
        {"Copy", [&] { select({"site-0-2"}); menu("Copy"); }, false},
        {"Paste", [&] { menu("Paste"); }},
        {"Cut", [&] { select({"site-0-2"}); menu("Cut"); }},
        {"Paste (toolbar)", [&] { b->triggerToolbarItem("paste"); }},
        {"Delete key", [&] { select({"site-0-1"}); key(Qt::Key_Delete); }},
        {"Undo", [&] { menu("Undo"); }},
        {"Redo", [&] { menu("Redo"); }},
        {"Undo (toolbar)", [&] { b->triggerToolbarItem("undo"); }},
        {"Redo (toolbar)", [&] { b->triggerToolbarItem("redo"); }},
        {"Insert text (toolbar)", [&] { b->triggerToolbarItem("text"); }},
        {"Picker insert", [&] {
             DataHelper::postInsertGraphic(center, png, ContentType::graphics, DataHelper::SiteType::graphic);
             ASSERT_TRUE(waitFor([&] { return bytesOf(b) != aBytes && sitesOf(b).size() > sitesOf(a).size() + 1; }));
         }},
        {"Nudge Right (no picture yet)", [&] { frameButton(FrameToolbarButton::Action::nudgeRight); }, false},
        {"Replace Image", [&] {
             frameButton(FrameToolbarButton::Action::replace);
             b->document().settle(true);
         }},
        {"Nudge Up", [&] { frameButton(FrameToolbarButton::Action::nudgeUp); }},
        {"Zoom In", [&] { frameButton(FrameToolbarButton::Action::zoomIn); }},
        {"Rotate Right 10", [&] { frameButton(FrameToolbarButton::Action::rotateRight10); }},
        {"Bold (text toolbar)", [&] {
             select({"greeting"});
             SiteItem* item = content.scene().siteItem(QStringLiteral("greeting"));
             ASSERT_TRUE(item);
             content.textEditing().begin(item);
             ASSERT_TRUE(waitFor([&] { return qobject_cast<TextFormattingToolbar*>(content.toolbarOverlay().toolbar("greeting")); }));
             auto* toolbar = qobject_cast<TextFormattingToolbar*>(content.toolbarOverlay().toolbar("greeting"));
             ASSERT_TRUE(content.textEditing().editor());
             content.textEditing().editor()->setSelection({0, 5});
             QTest::mouseClick(toolbar->styleButton("Bold"), Qt::LeftButton);
             settled();
             content.textEditing().commit();
         }},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        const QByteArray bBefore = bytesOf(b);
        const int bIndex = b->document().undoStack().index();
        command.run();
        settled();
        a->document().settle(true);
        b->document().settle(true);
        if (command.acts) {
            EXPECT_TRUE(bytesOf(b) != bBefore || b->document().undoStack().index() != bIndex)
                << "the command did nothing in its own window";
        }
        EXPECT_TRUE(bytesOf(a) == aBytes) << "the other document changed";
        EXPECT_FALSE(a->isWindowModified());
        EXPECT_FALSE(a->document().handler().isDocumentEdited());
        EXPECT_EQ(a->document().undoStack().count(), aSteps);
    }
}

// A selection made in B is drawn and read out in B alone: A's canvas keeps
// every pixel and its bottom bar reads what A has selected (nothing, then its
// own site), whichever window is key. Before, the handles showed in both
// windows and A's bar read B's object.
TEST_F(WindowsOfOneDesignTest, EachWindowDrawsAndReportsItsOwnSelectionOnly)
{
    EditorWindowController* a = openShown(QStringLiteral("a.qmrf"));
    EditorWindowController* b = openShown(QStringLiteral("b.qmrf"));
    ASSERT_TRUE(a && b);
    const auto shot = [&](EditorWindowController* window) {
        settled();
        return contentOf(window).canvasView().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto readOut = [&](EditorWindowController* window) {
        settled();
        return contentOf(window).siteStats().texts();
    };
    makeKey(a);
    QApplication::setActiveWindow(a);
    const QImage aPlain = shot(a);
    const QStringList aNothing = readOut(a);
    const QImage bPlain = shot(b);

    makeKey(b);
    QApplication::setActiveWindow(b);
    settled();
    selectionOf(b).selectSite(QStringLiteral("site-0-2"));
    const QImage bSelected = shot(b);
    EXPECT_NE(bSelected, bPlain) << "B draws its selection";
    const QStringList bReads = readOut(b);
    EXPECT_NE(bReads, aNothing) << "B reads out its selection";
    EXPECT_EQ(shot(a), aPlain) << "A drew B's selection";
    EXPECT_EQ(readOut(a), aNothing) << "A read out B's selection";

    // A made key again: each still shows its own.
    makeKey(a);
    QApplication::setActiveWindow(a);
    settled();
    EXPECT_EQ(shot(a), aPlain);
    EXPECT_EQ(readOut(a), aNothing);
    EXPECT_EQ(shot(b), bSelected) << "B lost its selection when A became key";
    EXPECT_EQ(readOut(b), bReads);

    // A's own selection, of another site, is A's alone.
    selectionOf(a).selectSite(QStringLiteral("site-0-0"));
    EXPECT_NE(shot(a), aPlain);
    EXPECT_EQ(shot(b), bSelected);
    EXPECT_EQ(readOut(b), bReads);

    // Edit > Deselect All in A takes A's selection only.
    editors->menus().refresh();
    editors->menus().action("Deselect All")->trigger();
    settled();
    EXPECT_TRUE(selectionOf(a).selectedSiteIDs().isEmpty());
    EXPECT_EQ(selectionOf(b).selectedSiteIDs(), QSet<QString>{QStringLiteral("site-0-2")}) << "B's selection went too";
    EXPECT_EQ(shot(b), bSelected);
}

// A text typed in each window: the one ended in B leaves A typing, so the
// menus, with A key, still give Edit > Cut to A's text (the words cut, the
// text box kept), and say whichever key window types. Before, B's ending
// turned the menus' typing off for both, and A's Cut took the whole box out
// of its page while its typing went on.
TEST_F(WindowsOfOneDesignTest, TypingEndedInOneWindowLeavesTheOtherTyping)
{
    EditorWindowController* a = openShown(QStringLiteral("a.qmrf"));
    EditorWindowController* b = openShown(QStringLiteral("b.qmrf"));
    ASSERT_TRUE(a && b);
    MenuState& menus = root->editing().menuState();
    const auto type = [&](EditorWindowController* window) {
        startTyping(window);
        ASSERT_TRUE(contentOf(window).textEditing().editor());
    };
    type(a);
    EXPECT_TRUE(menus.isTextEditingActive());
    type(b);
    contentOf(b).textEditing().commit();
    settled();
    EXPECT_FALSE(menus.isTextEditingActive());

    makeKey(a);
    QApplication::setActiveWindow(a);
    contentOf(a).canvasView().setFocus(Qt::OtherFocusReason);
    settled();
    EXPECT_TRUE(menus.isTextEditingActive()) << "A types, yet the menus say no text is typed";
    const QList<Site> aBefore = sitesOf(a);
    const int aSteps = a->document().undoStack().count();
    editors->menus().refresh();
    editors->menus().action("Cut")->trigger();
    settled();
    // (The page's thumbnail, drawn a while after the window last changed,
    // is left out.)
    const QList<Site> aSites = sitesOf(a);
    ASSERT_EQ(aSites.size(), aBefore.size()) << "Cut took a box out of A's page while its text was typed";
    for (qsizetype i = 0; i < aSites.size(); ++i) {
        EXPECT_EQ(aSites[i].siteUUID, aBefore[i].siteUUID);
        EXPECT_TRUE(aSites[i].placement == aBefore[i].placement && aSites[i].keyedData == aBefore[i].keyedData)
            << "Cut reached A's document while its text was typed";
    }
    EXPECT_EQ(a->document().undoStack().count(), aSteps);
    ASSERT_TRUE(contentOf(a).textEditing().session());
    ASSERT_TRUE(contentOf(a).textEditing().session()->displayText());
    EXPECT_TRUE(contentOf(a).textEditing().session()->displayText()->plainText().isEmpty())
        << "Cut did not take A's selected words";

    // B key: nothing is typed there; A again: its typing is the menus' again.
    makeKey(b);
    settled();
    EXPECT_FALSE(menus.isTextEditingActive());
    makeKey(a);
    settled();
    EXPECT_TRUE(menus.isTextEditingActive());
}

// The toolbar's Cut and Paste, while a text is typed, take and give back the
// words, as the Edit menu's do: never the box being typed in.
TEST_F(WindowsOfOneDesignTest, TheToolbarsCutAndPasteWhileTypingActOnTheWords)
{
    EditorWindowController* a = openShown(QStringLiteral("a.qmrf"));
    ASSERT_TRUE(a);
    startTyping(a);
    EditorMainContentView& content = contentOf(a);
    ASSERT_TRUE(content.textEditing().session() && content.textEditing().session()->displayText());
    const QString words = content.textEditing().session()->displayText()->plainText();
    ASSERT_FALSE(words.isEmpty());
    const QList<Site> before = sitesOf(a);
    const int steps = a->document().undoStack().count();
    const auto unchanged = [&](const char* after) {
        const QList<Site> sites = sitesOf(a);
        ASSERT_EQ(sites.size(), before.size()) << "the toolbar's " << after << " took a box out of the page";
        for (qsizetype i = 0; i < sites.size(); ++i)
            EXPECT_TRUE(sites[i].siteUUID == before[i].siteUUID && sites[i].placement == before[i].placement)
                << "the toolbar's " << after << " moved or replaced a box";
        EXPECT_EQ(a->document().undoStack().count(), steps) << "the toolbar's " << after << " made a step of the page";
        ASSERT_TRUE(content.textEditing().session()) << "the toolbar's " << after << " ended the typing";
    };

    a->triggerToolbarItem(QStringLiteral("cut"));
    settled();
    unchanged("Cut");
    EXPECT_TRUE(content.textEditing().session()->displayText()->plainText().isEmpty());

    a->triggerToolbarItem(QStringLiteral("paste"));
    settled();
    unchanged("Paste");
    EXPECT_EQ(content.textEditing().session()->displayText()->plainText(), words);
}

} // namespace

// The View menu's page items speak of the key window's own page. With B on
// the last of its three pages and A on its first, A made key offers Next
// Panel and not Previous Panel, and the bare Down arrow turns A's page.
// Before, the menus kept B's page until A's changed: in A, Up was taken by a
// Previous Panel that did nothing (so the next Tab after an Escape left the
// page), and Down reached the canvas instead of turning the page.
TEST_F(WindowsOfOneDesignTest, ThePageItemsFollowTheKeyWindowsOwnPage)
{
    const QMRFFile threePages = makeCard(3, 300, 1000, 5000, 7000, 2);
    EditorWindowController* a = openShown(QStringLiteral("a.qmrf"), threePages);
    EditorWindowController* b = openShown(QStringLiteral("b.qmrf"), threePages);
    ASSERT_TRUE(a && b);
    AppMenus& menus = editors->menus();
    const auto offered = [&](const char* title) {
        settled();
        menus.refresh();
        return menus.action(QString::fromLatin1(title))->isEnabled();
    };
    makeKey(b);
    QApplication::setActiveWindow(b);
    settled();
    b->editorView()->selectPage(2);
    EXPECT_FALSE(offered("Next Panel"));
    EXPECT_TRUE(offered("Previous Panel"));

    makeKey(a);
    QApplication::setActiveWindow(a);
    contentOf(a).canvasView().setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(a->editorView()->selectedPage(), 0);
    EXPECT_TRUE(offered("Next Panel")) << "A on its first page, yet Next Panel is off";
    EXPECT_FALSE(offered("Previous Panel")) << "A on its first page, yet Previous Panel is on";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    settled();
    EXPECT_EQ(a->editorView()->selectedPage(), 1) << "Down did not turn A's page";
    EXPECT_EQ(b->editorView()->selectedPage(), 2);
}
