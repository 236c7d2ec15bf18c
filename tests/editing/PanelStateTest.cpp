// The shared panels, the key window and the key editor, which alone acts on
// the requests every editor window hears.
#include "EditingTestSupport.h"

#include "editing/EditorWindowLink.h"
#include "editing/EditorWrapper.h"
#include "editing/GuideManager.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/SitePositionManager.h"
#include "editing/SiteSelectionManager.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QUndoStack>
#include <QWindow>

using namespace testedit;
namespace Names = NotificationNames;

namespace {

class FakeToolbar : public WindowToolbar {
public:
    bool isVisible() const override { return visible; }
    void setVisible(bool value)
    {
        visible = value;
        emit visibilityChanged(value);
    }
    bool visible = true;
};

// Stands in for the application's font and colour dialogs and its toolbars:
// each panel is a plain window.
struct FakeDesktop {
    QWindow& panel(SharedPanel which) { return which == SharedPanel::font ? fontPanel : colorPanel; }

    PanelStateManager::Environment environment()
    {
        PanelStateManager::Environment env;
        env.isPanelVisible = [this](SharedPanel which) { return panel(which).isVisible(); };
        env.showPanel = [this](SharedPanel which, std::optional<QSize> size) {
            shown.append({which, size});
            if (size)
                panel(which).resize(*size);
            panel(which).show();
            panel(which).requestActivate();
        };
        env.hidePanel = [this](SharedPanel which) {
            ++hidden;
            panel(which).hide();
        };
        env.isPanelWindow = [this](SharedPanel which, const QWindow* window) { return window == &panel(which); };
        env.toolbarOf = [this](QWindow* window) { return toolbars.value(window); };
        return env;
    }

    QWindow fontPanel;
    QWindow colorPanel;
    QHash<QWindow*, WindowToolbar*> toolbars;
    QList<QPair<SharedPanel, std::optional<QSize>>> shown;
    int hidden = 0;
};

// Shows `window` and waits until it is Qt's focus window.
bool makeKey(QWindow& window)
{
    if (!window.isVisible())
        window.show();
    window.requestActivate();
    return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &window; });
}

// Editing services whose panel state runs on the fake desktop.
class PanelState : public ::testing::Test {
protected:
    static EditingServices::Options options(FakeDesktop& desktop)
    {
        EditingServices::Options options;
        options.panelEnvironment = desktop.environment();
        return options;
    }

    std::shared_ptr<EditorWrapper> wrapper(QMRFFileHandler& handler)
    {
        return std::make_shared<EditorWrapper>([h = QPointer<QMRFFileHandler>(&handler)] { return h.data(); },
                                               services.panelState(), services.selectionManager(),
                                               services.positionManager(), services.guideManager());
    }

    FakeDesktop desktop;
    NotificationCenter center;
    EditingServices services{center, options(desktop)};
    PanelStateManager& panels = services.panelState();
};

} // namespace

TEST_F(PanelState, FontAndColourPanelItemsShowAndHideTheSharedPanels)
{
    QWindow editor;
    ASSERT_TRUE(makeKey(editor));
    EXPECT_FALSE(panels.isFontPanelVisible());

    panels.toggleFontPanel();
    ASSERT_EQ(desktop.shown.size(), 1);
    EXPECT_EQ(desktop.shown[0].first, SharedPanel::font);
    EXPECT_EQ(desktop.shown[0].second, QSize(400, 500));
    // The field follows once the panel has become key.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &desktop.fontPanel; }));
    EXPECT_TRUE(panels.isFontPanelVisible());

    // Hidden while it is key: the field follows when the key window changes.
    panels.toggleFontPanel();
    EXPECT_EQ(desktop.hidden, 1);
    EXPECT_FALSE(desktop.fontPanel.isVisible());
    ASSERT_TRUE(makeKey(editor));
    EXPECT_FALSE(panels.isFontPanelVisible());

    // Hidden through the menu while another window is key: no key change of
    // the panel, so the field stays and the next choice hides it again.
    panels.toggleFontPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &desktop.fontPanel; }));
    ASSERT_TRUE(makeKey(editor));
    EXPECT_TRUE(panels.isFontPanelVisible());
    panels.toggleFontPanel();
    panels.toggleFontPanel();
    EXPECT_EQ(desktop.hidden, 3);
    EXPECT_EQ(desktop.shown.size(), 2);
    EXPECT_TRUE(panels.isFontPanelVisible());

    // The colour panel comes at its own size.
    panels.toggleColorPanel();
    ASSERT_EQ(desktop.shown.size(), 3);
    EXPECT_EQ(desktop.shown[2].first, SharedPanel::color);
    EXPECT_EQ(desktop.shown[2].second, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panels.isColorPanelVisible(); }));
}

TEST_F(PanelState, KeyWindowAndToolbarFollowQtsFocusWindow)
{
    QMRFFileHandler handlerA(services);
    QMRFFileHandler handlerB(services);
    QUndoStack stackA;
    QUndoStack stackB;
    QWindow windowA;
    QWindow windowB;
    QWindow welcome;
    FakeToolbar toolbarA;
    FakeToolbar toolbarB;
    toolbarB.visible = false;
    desktop.toolbars = {{&windowA, &toolbarA}, {&windowB, &toolbarB}};
    EditorWindowLink a(services, wrapper(handlerA), &stackA, &windowA);
    EditorWindowLink b(services, wrapper(handlerB), &stackB, &windowB);

    // No key window at creation: both flags stay false.
    QCoreApplication::processEvents();
    EXPECT_FALSE(panels.isKeyWindowEditor());
    EXPECT_FALSE(panels.isToolbarVisible());
    EXPECT_EQ(panels.keyEditor(), nullptr);

    ASSERT_TRUE(makeKey(windowA));
    EXPECT_TRUE(panels.isKeyWindowEditor());
    EXPECT_TRUE(panels.isToolbarVisible());
    EXPECT_EQ(panels.keyEditor(), &a);
    EXPECT_TRUE(a.isKeyEditor());
    toolbarA.setVisible(false);
    EXPECT_FALSE(panels.isToolbarVisible());
    toolbarA.setVisible(true);
    EXPECT_TRUE(panels.isToolbarVisible());

    // Another kind of window: still "an editor has been key", but no toolbar,
    // no key editor, and the editor's toolbar is no longer followed.
    ASSERT_TRUE(makeKey(welcome));
    EXPECT_TRUE(panels.isKeyWindowEditor());
    EXPECT_FALSE(panels.isToolbarVisible());
    EXPECT_EQ(panels.keyEditor(), nullptr);
    toolbarA.setVisible(true);
    EXPECT_FALSE(panels.isToolbarVisible());

    ASSERT_TRUE(makeKey(windowB));
    EXPECT_EQ(panels.keyEditor(), &b);
    EXPECT_FALSE(panels.isToolbarVisible());
    toolbarB.setVisible(true);
    EXPECT_TRUE(panels.isToolbarVisible());

    // The font panel as key window has no toolbar either.
    panels.toggleFontPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &desktop.fontPanel; }));
    EXPECT_FALSE(panels.isToolbarVisible());
    EXPECT_TRUE(panels.isKeyWindowEditor());
    EXPECT_EQ(panels.keyEditor(), nullptr);

    // Only an update that finds no key window at all clears the flag.
    panels.updateKeyWindow(nullptr);
    EXPECT_FALSE(panels.isKeyWindowEditor());
}

TEST_F(PanelState, PopupsNeverTakeTheKeyAndAClosedPanelHandsItBackToTheEditor)
{
    QMRFFileHandler handler(services);
    QUndoStack stack;
    QWindow window;
    FakeToolbar toolbar;
    desktop.toolbars = {{&window, &toolbar}};
    EditorWindowLink editor(services, wrapper(handler), &stack, &window);
    ASSERT_TRUE(makeKey(window));
    ASSERT_EQ(panels.keyEditor(), &editor);
    QSignalSpy keyChanges(&panels, &PanelStateManager::keyWindowChanged);

    // A menu, a context menu or a combo box's list holds the focus while it is
    // open; the window it was opened over stays key, its toolbar followed.
    QWindow popup;
    popup.setFlags(Qt::Popup);
    popup.resize(100, 100);
    ASSERT_TRUE(makeKey(popup));
    EXPECT_EQ(panels.keyWindow(), &window);
    EXPECT_EQ(panels.keyEditor(), &editor);
    EXPECT_TRUE(panels.isToolbarVisible());
    popup.hide();
    ASSERT_TRUE(makeKey(window));
    EXPECT_EQ(keyChanges.count(), 0);

    const std::pair<Qt::WindowFlags, bool> kinds[] = {
        {Qt::Window, true},  {Qt::Dialog, true},  {Qt::Tool, true},     {Qt::Sheet, true},
        {Qt::Popup, false},  {Qt::ToolTip, false}, {Qt::SplashScreen, false},
        {Qt::Tool | Qt::WindowDoesNotAcceptFocus, false},  // a drag's picture
    };
    for (const auto& [flags, key] : kinds) {
        QWindow other;
        other.setFlags(flags);
        EXPECT_EQ(PanelStateManager::canBeKeyWindow(&other), key) << int(flags);
    }

    // A panel that closes while key leaves the editor in front key again,
    // whether or not a focus change says so.
    panels.toggleFontPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panels.keyWindow() == &desktop.fontPanel; }));
    EXPECT_EQ(panels.keyEditor(), nullptr);
    EXPECT_FALSE(panels.isToolbarVisible());
    desktop.fontPanel.hide();
    EXPECT_EQ(panels.keyEditor(), &editor);
    EXPECT_TRUE(panels.isToolbarVisible());
}

class KeyEditor : public EditingTest {
protected:
    // Two documents open, each in a window with its own undo stack.
    void SetUp() override
    {
        first = handlerA.openFile(fixturePath(QStringLiteral("greeting-card.qmrf")));
        second = handlerB.openFile(fixturePath(QStringLiteral("four-panel-card.qmrf")));
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(settle(handlerA) && settle(handlerB));
        a = std::make_unique<EditorWindowLink>(services, first, &stackA, &windowA);
        b = std::make_unique<EditorWindowLink>(services, second, &stackB, &windowB);
        // Both documents stacked and selected alike, each in its own selection.
        for (QMRFFileHandler* handler : {&handlerA, &handlerB}) {
            handler->selectionManager().setOrderedSiteIDs({"A", "B", "C", "D"});
            handler->selectionManager().setSelectedSiteIDs({QStringLiteral("B"), QStringLiteral("C")});
        }
    }

    SiteSelectionManager& selection() { return handlerA.selectionManager(); }
    SiteSelectionManager& selectionB() { return handlerB.selectionManager(); }

    QMRFFileHandler handlerA{services};
    QMRFFileHandler handlerB{services};
    std::shared_ptr<EditorWrapper> first;
    std::shared_ptr<EditorWrapper> second;
    QUndoStack stackA;
    QUndoStack stackB;
    QWindow windowA;
    QWindow windowB;
    std::unique_ptr<EditorWindowLink> a;
    std::unique_ptr<EditorWindowLink> b;
};

TEST_F(KeyEditor, OneArrangeRequestChangesOnlyTheKeyDocumentOnce)
{
    Recorder recorder(center);
    services.panelState().updateKeyWindow(&windowA);
    ASSERT_TRUE(a->isKeyEditor());
    ASSERT_FALSE(b->isKeyEditor());

    center.post(Names::BringForwardAction);
    EXPECT_EQ(selection().orderedSiteIDs(), QStringList({"A", "D", "B", "C"}));
    EXPECT_EQ(selectionB().orderedSiteIDs(), QStringList({"A", "B", "C", "D"}));
    ASSERT_EQ(stackA.count(), 1);
    EXPECT_EQ(stackA.text(0), QStringLiteral("Bring Forward"));
    EXPECT_EQ(stackB.count(), 0);

    center.post(Names::GroupItemsAction);
    EXPECT_EQ(selection().siteGroups().size(), 1);
    EXPECT_TRUE(selectionB().siteGroups().isEmpty());
    center.post(Names::MoveToVerticalCenterAction);
    EXPECT_EQ(recorder.named(Names::SitesWillBeCentered).size(), 1);

    // The other window becomes key: the next request lands on its stack,
    // in its own document's order.
    services.panelState().updateKeyWindow(&windowB);
    center.post(Names::SendBackwardAction);
    EXPECT_EQ(selectionB().orderedSiteIDs(), QStringList({"B", "C", "A", "D"}));
    EXPECT_EQ(selection().orderedSiteIDs(), QStringList({"A", "D", "B", "C"}));
    ASSERT_EQ(stackB.count(), 1);
    EXPECT_EQ(stackB.text(0), QStringLiteral("Send Backward"));
    // The group is a step of the window it was made in.
    ASSERT_EQ(stackA.count(), 2);
    EXPECT_EQ(stackA.text(1), QStringLiteral("Group"));
    stackA.undo();
    EXPECT_TRUE(selection().siteGroups().isEmpty());
    stackA.undo();
    EXPECT_EQ(selection().orderedSiteIDs(), QStringList({"A", "B", "C", "D"}));
    stackA.redo();
    stackA.redo();
    EXPECT_EQ(selection().siteGroups().size(), 1);

    // Ungroup in B finds no group of B's: A's group stays.
    center.post(Names::UngroupItemsAction);
    EXPECT_EQ(selection().siteGroups().size(), 1);
    EXPECT_EQ(stackB.count(), 1);
    center.post(Names::GroupItemsAction);
    center.post(Names::UngroupItemsAction);
    EXPECT_TRUE(selectionB().siteGroups().isEmpty());
    EXPECT_EQ(selection().siteGroups().size(), 1);
    ASSERT_EQ(stackB.count(), 3);
    EXPECT_EQ(stackB.text(2), QStringLiteral("Ungroup"));
}

TEST_F(KeyEditor, WithoutAKeyEditorNobodyActs)
{
    QWindow welcome;
    services.panelState().updateKeyWindow(&welcome);
    center.post(Names::BringToFrontAction);
    center.post(Names::GroupItemsAction);
    EXPECT_EQ(selection().orderedSiteIDs(), QStringList({"A", "B", "C", "D"}));
    EXPECT_TRUE(selection().siteGroups().isEmpty());
    EXPECT_EQ(stackA.count() + stackB.count(), 0);

    // A window that closes stops being the key editor with it.
    services.panelState().updateKeyWindow(&windowB);
    b.reset();
    EXPECT_EQ(services.panelState().keyEditor(), nullptr);
    center.post(Names::SendToBackAction);
    EXPECT_EQ(selection().orderedSiteIDs(), QStringList({"A", "B", "C", "D"}));

    // A document without a window is never the key editor.
    QUndoStack stack;
    EditorWindowLink windowless(services, first, &stack, nullptr);
    services.panelState().updateKeyWindow(nullptr);
    EXPECT_FALSE(windowless.isKeyEditor());
}

TEST_F(KeyEditor, AnyRequestCanBeLeftToTheKeyEditor)
{
    QList<EditorWindowLink*> acted;
    const QString name = QStringLiteral("com.tallowby.tqy2025mac.requestPrintDocument");
    for (EditorWindowLink* link : {a.get(), b.get()})
        link->observeKeyRequest(name, [&acted, link](const Notification&) { acted << link; });
    services.panelState().updateKeyWindow(&windowB);
    center.post(name);
    services.panelState().updateKeyWindow(&windowA);
    center.post(name);
    EXPECT_EQ(acted, QList<EditorWindowLink*>({b.get(), a.get()}));
}
