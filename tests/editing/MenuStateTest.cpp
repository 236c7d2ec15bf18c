// The menu state's share of the editor: whether an editor window is key,
// whether Cut, Copy and Paste apply, the arc of the selected text and "Bring
// to Front", each told once per change.
#include "EditingTestSupport.h"

#include "editing/EditorWindowLink.h"
#include "editing/EditorWrapper.h"
#include "editing/MenuState.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/SiteSelectionManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <QWindow>

using namespace testedit;

namespace {

class MenuStateTest : public EditingTest {
protected:
    void SetUp() override
    {
        QGuiApplication::clipboard()->clear();
        wrapper = openWritten(handler, dir.filePath(QStringLiteral("doc.qmrf")),
                              makeDocument({{makeSite(8, "T"), makeSite(512, "G"), makeSite(1024, "S"),
                                             makeSite(512, "H")}}));
        ASSERT_TRUE(wrapper);
        link = std::make_unique<EditorWindowLink>(services, wrapper, &stack, &window);
    }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }

    MenuState& state() { return services.menuState(); }
    SiteSelectionManager& selection() { return handler.selectionManager(); }
    void makeKey(QWindow* key) { services.panelState().updateKeyWindow(key); }

    QMRFFileHandler handler{services};
    std::shared_ptr<EditorWrapper> wrapper;
    QUndoStack stack;
    QWindow window;
    QWindow welcome;
    std::unique_ptr<EditorWindowLink> link;
};

struct Arc {
    bool up, down, remove;
    bool operator==(const Arc&) const = default;
};

Arc arcOf(const MenuState& state) { return {state.canArcUp(), state.canArcDown(), state.canRemoveArc()}; }

} // namespace

TEST_F(MenuStateTest, TheKeyWindowIsAnEditorOrNot)
{
    QSignalSpy changes(&state(), &MenuState::isEditorWindowKeyChanged);
    EXPECT_FALSE(state().isEditorWindowKey());
    makeKey(&window);
    EXPECT_TRUE(state().isEditorWindowKey());
    makeKey(&welcome);
    EXPECT_FALSE(state().isEditorWindowKey());
    makeKey(nullptr);
    EXPECT_FALSE(state().isEditorWindowKey());
    EXPECT_EQ(changes.count(), 2) << "told once per change";
    // A window that closes stops being the key editor with it.
    makeKey(&window);
    link.reset();
    EXPECT_FALSE(state().isEditorWindowKey());
}

TEST_F(MenuStateTest, TheSelectionDecidesCutCopyBringToFrontAndTheArcs)
{
    makeKey(&window);
    QSignalSpy copyCut(&state(), &MenuState::canCopyCutChanged);
    QSignalSpy front(&state(), &MenuState::bringToFrontEnabledChanged);
    struct Case {
        const char* name;
        QSet<QString> selected;
        bool copyCut;
        Arc arc;
    };
    const QList<Case> cases = {
        {"nothing", {}, false, {false, false, false}},
        {"a straight text", {"T"}, true, {true, true, false}},
        {"a graphic", {"G"}, true, {false, false, false}},
        {"two sites", {"T", "G"}, true, {false, false, false}},
        {"the text again", {"T"}, true, {true, true, false}},
        {"nothing again", {}, false, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection().setSelectedSiteIDs(c.selected);
        EXPECT_EQ(state().canCopyCut(), c.copyCut);
        EXPECT_EQ(state().bringToFrontEnabled(), c.copyCut);
        EXPECT_EQ(arcOf(state()), c.arc);
    }
    EXPECT_EQ(copyCut.count(), 2);
    EXPECT_EQ(front.count(), 2);

    // The text bent up can go down or straight; bent down, up or straight.
    selection().setSelectedSiteIDs({"T"});
    QSignalSpy arcs(&state(), &MenuState::arcStateChanged);
    ASSERT_TRUE(handler.applyArc(QMRFFileHandler::arcUp, &stack));
    ASSERT_TRUE(settle(handler));
    EXPECT_EQ(arcOf(state()), (Arc{false, true, true}));
    ASSERT_TRUE(handler.applyArc(QMRFFileHandler::arcDown, &stack));
    ASSERT_TRUE(settle(handler));
    EXPECT_EQ(arcOf(state()), (Arc{true, false, true}));
    EXPECT_EQ(arcs.count(), 2);

    // Without a key editor the arcs keep what they said.
    makeKey(&welcome);
    selection().setSelectedSiteIDs({"G"});
    EXPECT_EQ(arcOf(state()), (Arc{true, false, true}));
    EXPECT_TRUE(state().canCopyCut());
}

TEST_F(MenuStateTest, PasteFollowsTheClipboardWhileAnEditorIsKey)
{
    makeKey(&window);
    QSignalSpy paste(&state(), &MenuState::canPasteChanged);
    EXPECT_FALSE(state().canPaste());
    selection().setSelectedSiteIDs({"G"});
    ASSERT_TRUE(handler.copySelectedSites());
    EXPECT_TRUE(state().canPaste());

    // Other data on the clipboard, even text naming our type, cannot be pasted.
    QGuiApplication::clipboard()->setText(QString(QMRFFileHandler::siteClipboardType));
    EXPECT_FALSE(state().canPaste());

    // No editor key: the clipboard is not read and the flag keeps its value.
    ASSERT_TRUE(handler.copySelectedSites());
    makeKey(&welcome);
    QGuiApplication::clipboard()->clear();
    state().updatePasteState();
    EXPECT_TRUE(state().canPaste());
    // The editor back: read again.
    makeKey(&window);
    EXPECT_FALSE(state().canPaste());
    EXPECT_EQ(paste.count(), 4);
}

namespace {

// The eight Arrange flags in the selection manager's dictionary order.
QList<bool> arrangeOf(const MenuState& state)
{
    return {state.bringToFrontEnabled(), state.sendToBackEnabled(), state.bringForwardEnabled(),
            state.sendBackwardEnabled(),  state.groupEnabled(),      state.ungroupEnabled(),
            state.moveToHCenterMenu(),    state.moveToVCenterMenu()};
}

} // namespace

TEST_F(MenuStateTest, TheArrangeFlagsFollowTheSelectionAndItsGroups)
{
    makeKey(&window);
    selection().setSiteGroups({{QStringLiteral("g"), {QStringLiteral("S"), QStringLiteral("H")}}});
    struct Case {
        const char* name;
        QSet<QString> selected;
        QList<bool> arrange; // front, back, forward, backward, group, ungroup, centre h, centre v
    };
    const QList<Case> cases = {
        {"nothing", {}, {false, false, false, false, false, false, false, false}},
        {"one site", {"T"}, {true, true, true, true, false, false, true, true}},
        {"an ungrouped pair", {"T", "G"}, {true, true, true, true, true, false, true, true}},
        {"a grouped pair", {"S", "H"}, {true, true, true, true, false, true, true, true}},
        {"one site again", {"G"}, {true, true, true, true, false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection().setSelectedSiteIDs(c.selected);
        EXPECT_EQ(arrangeOf(state()), c.arrange);
    }
}

TEST_F(MenuStateTest, TheArrangeNotificationIsTakenAsItSays)
{
    makeKey(&window);
    selection().setSelectedSiteIDs({"T", "G"});
    const QList<bool> before = arrangeOf(state());
    ASSERT_TRUE(state().groupEnabled());
    // Without user info, or with a "menuState" of another type: nothing.
    center.post(NotificationNames::ArrangeMenuStateChanged);
    center.post(NotificationNames::ArrangeMenuStateChanged, {{QStringLiteral("menuState"), QStringLiteral("x")}});
    EXPECT_EQ(arrangeOf(state()), before);
    // A dictionary without "Group" turns Group off; the keys it has count.
    QVariantMap dictionary;
    for (const QString& key : SiteSelectionManager::arrangeMenuKeys())
        dictionary.insert(key, true);
    dictionary.remove(QStringLiteral("Group"));
    center.post(NotificationNames::ArrangeMenuStateChanged, {{QStringLiteral("menuState"), dictionary}});
    EXPECT_EQ(arrangeOf(state()), (QList<bool>{true, true, true, true, false, true, true, true}));
}

TEST_F(MenuStateTest, NoKeyWindowKeepsWhatCameFromTheEditor)
{
    makeKey(&window);
    selection().setSelectedSiteIDs({"T"});
    ASSERT_TRUE(handler.copySelectedSites());
    ASSERT_TRUE(handler.applyArc(QMRFFileHandler::arcUp, &stack));
    ASSERT_TRUE(settle(handler));
    ASSERT_TRUE(state().canPaste());
    EXPECT_EQ(arcOf(state()), (Arc{false, true, true}));

    makeKey(nullptr);
    EXPECT_FALSE(state().isEditorWindowKey());
    QGuiApplication::clipboard()->clear();
    selection().setSelectedSiteIDs({"G"});
    EXPECT_TRUE(state().canPaste());
    EXPECT_EQ(arcOf(state()), (Arc{false, true, true}));
}

TEST_F(MenuStateTest, TheSelectionIsFollowedOnlyOnceAnEditorHasBeenKey)
{
    // A state of its own, made while no editor is key.
    NotificationCenter otherCenter;
    EditingServices other(otherCenter);
    MenuState& fresh = other.menuState();
    QWindow editorWindow;
    EditorWindowLink otherLink(other, wrapper, &stack, &editorWindow);
    wrapper->selectionManager().setSelectedSiteIDs({"T"});
    EXPECT_FALSE(fresh.canCopyCut());
    other.panelState().updateKeyWindow(&welcome);
    wrapper->selectionManager().setSelectedSiteIDs({"G"});
    EXPECT_FALSE(fresh.canCopyCut());
    // The first editor made key: followed from now on, other windows key too.
    other.panelState().updateKeyWindow(&editorWindow);
    EXPECT_TRUE(fresh.canCopyCut());
    other.panelState().updateKeyWindow(&welcome);
    wrapper->selectionManager().setSelectedSiteIDs({});
    EXPECT_FALSE(fresh.canCopyCut());
}

TEST_F(MenuStateTest, WindowFlagsFollowTheWelcomeWindowAndTheBrowsers)
{
    EXPECT_EQ(MenuState::flagNames().size(), 21);
    EXPECT_EQ(MenuState::flagNames().first(), QStringLiteral("isWelcomeWindowKey"));
    EXPECT_EQ(MenuState::flagNames().last(), QStringLiteral("canRemoveArc"));

    // The welcome window, by its name, 50 ms after it became key.
    welcome.setObjectName(QLatin1String(MenuState::welcomeWindowName));
    makeKey(&welcome);
    state().windowChanged(&welcome);
    EXPECT_FALSE(state().isWelcomeWindowKey()) << "not before the delay";
    EXPECT_TRUE(QTest::qWaitFor([this] { return state().isWelcomeWindowKey(); }, 1000));
    makeKey(&window);
    state().windowChanged(&window);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !state().isWelcomeWindowKey(); }, 1000));
    EXPECT_TRUE(state().isEditorWindowKey());

    // The browsers, as the window manager says when it posts its change.
    bool browser = false;
    bool creator = false;
    state().setWindows({[&] { return browser; }, [&] { return creator; }});
    browser = true;
    EXPECT_FALSE(state().isDesignBrowserOpen()) << "only when told";
    center.post(NotificationNames::windowManagerDidChangeState);
    EXPECT_TRUE(state().isDesignBrowserOpen());
    EXPECT_FALSE(state().isDesignCreatorOpen());
    browser = false;
    creator = true;
    center.post(NotificationNames::windowManagerDidChangeState);
    EXPECT_FALSE(state().isDesignBrowserOpen());
    EXPECT_TRUE(state().isDesignCreatorOpen());
    state().setWindows({});
}
