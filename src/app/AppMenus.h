#pragma once

#include "browsers/camera/CameraManager.h"
#include "editing/PanelStateManager.h"

#include <QHash>
#include <QKeySequence>
#include <QLatin1String>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class AppServices;
class QImage;
class EditorWindowController;
class QAction;
class QMainWindow;
class QMenuBar;
class QMenu;

// The application's menus as one table, and one QAction per item that every
// window's menu bar shares: a key is bound once, to one command; a key that
// two items share goes to one of them at a time (sharedKeys()). An item posts
// its request to every window (the key editor acts on it), or acts on the key
// window or the key editor directly. Each item is enabled as the menu state,
// the key editor's document and its undo stack say; while a text is edited in
// place, the Edit items act on that text (its own typing undo and clipboard).
class AppMenus : public QObject {
    Q_OBJECT
public:
    // `command`: runs the operation registered under the item's `request`
    // with setCommand (the shell's own operations: quit, the window managers).
    // `separator`: a divider (no title); `recentDocuments`: the "Open Recent"
    // submenu. The View items `postAndRefresh` post, then let the panel state
    // look at the key window again.
    enum class Action {
        post,
        closeWindow,
        undo,
        redo,
        cut,
        copy,
        paste,
        customizeToolbar,
        command,
        separator,
        recentDocuments,
        pageSetup,
        postAndRefresh,
        toggleRulers,
        toggleToolbar,
        fullScreen,
        fontPanel,
        colorPanel,
        camera,
        kernMenu,
    };
    // When an item can be chosen.
    enum class Enabled {
        always,
        editorKey,
        // The key window's document has changes; with no file of its own
        // Save asks where to keep it.
        keyDocumentChanged,
        // ... and it has a file to go back to.
        keyDocumentEdited,
        canUndo,
        canRedo,
        canCopyCut,
        canPaste,
        deselect,
        designBrowserClosed,
        designCreatorClosed,
        anyWindow,
        zoom,
        nextPanel,
        previousPanel,
        welcomeNotKey,
        textEditing,
        // A text edited, or one selected whole (the command takes all of it).
        textStyle,
        arcUp,
        arcDown,
        removeArc,
        bringToFront,
        sendToBack,
        bringForward,
        sendBackward,
        group,
        ungroup,
        horizontalCenter,
        verticalCenter,
    };
    struct Item {
        QString menu;
        QString title;
        QKeySequence keys;
        Action action = Action::post;
        QLatin1String request; // for Action::post; the command's name for Action::command
        Enabled enabled = Enabled::always;
    };

    static const QList<Item>& table();
    // The keys an item answers: its own, with the variants of plus and
    // minus a keyboard may send for them.
    static QList<QKeySequence> keysOf(const Item& item);
    // Keys that two items share: while a text is edited the first item has
    // the key, otherwise the second; the other one has none meanwhile.
    struct SharedKey {
        QString whileEditingText;
        QString otherwise;
    };
    static const QList<SharedKey>& sharedKeys();
    // The menus of the menu bar, in their order (those without items yet too).
    static const QStringList& menuTitles();
    // A menu's title as the menu bar shows it, its mnemonic marked with "&".
    static QString withMnemonic(const QString& title);
    // The command of "Quit Tallowby Quillory".
    static constexpr const char* quitCommand = "quit";
    // The commands of "New...", "Choose a Design..." and "Design from Scratch...".
    static constexpr const char* newCommand = "new";
    static constexpr const char* chooseDesignCommand = "chooseDesign";
    static constexpr const char* designFromScratchCommand = "designFromScratch";
    // The submenu of the Font menu; its items are the table's with this menu.
    static constexpr const char* kernMenuTitle = "Kern";
    // The commands of "Graphic...", "Basic Shapes..." and "Photo Frame...".
    static constexpr const char* graphicsPickerCommand = "openGraphicsPicker";
    static constexpr const char* shapesPickerCommand = "openShapesPicker";
    static constexpr const char* framesPickerCommand = "openFramesPicker";
    // The command of Edit > "Select All".
    static constexpr const char* selectAllCommand = "selectAll";
    // The command of Edit > "Deselect All": the key editor's selection only.
    static constexpr const char* deselectAllCommand = "deselectAll";

    // `root` must outlive the menus.
    explicit AppMenus(AppServices& root, QObject* parent = nullptr);
    ~AppMenus() override;

    // Builds `window`'s menu bar from the shared actions.
    void install(QMainWindow& window);
    // The same for a plain window: the bar heads its layout.
    void install(QWidget& window);
    // The shared action of an item, by its title in the table or its
    // current title.
    QAction* action(const QString& title) const;
    // The "Open Recent" submenu every File menu shares.
    QMenu* recentMenu() const { return m_recentMenu.get(); }
    // The "Kern" submenu every Font menu shares.
    QMenu* kernMenu() const { return m_kernMenu.get(); }
    // The camera of "Get Picture from Camera...", one for the run.
    CameraManager& camera() const { return *m_camera; }
    // What the camera item hands the camera for its capture: inserts the
    // saved file into the key editor as a graphic.
    std::function<void(const QImage&, const QString& filePath)> capturedPhotoHandler() const;
    // Opens a chosen recent document (the window managers' open path, which
    // reports a document that cannot be opened); empty: nothing opens.
    void setOpenRecent(std::function<void(const QString& path)> open) { m_openRecent = std::move(open); }
    // The operation of the Action::command items named `name`; an item
    // whose command is not registered does nothing.
    void setCommand(const QString& name, std::function<void()> command);
    // Enables the items and titles Undo and Redo as things are now.
    void refresh();
    // Refreshes once on the next turn of the event loop.
    void scheduleRefresh();
    // Follows `window`'s undo stack and document for the enabling.
    void follow(EditorWindowController* window);

    // The editor window whose window is the key window now, or null.
    EditorWindowController* keyEditor() const;

private:
    void fill(QMenuBar& bar);
    // Drops the accessibility layer's items of `actions` left without their
    // menu, and, given `keptBy`, those of any other menu.
    static void forgetAccessibleItems(const QList<QPointer<QAction>>& actions, const QMenu* keptBy);
    // The items of `menu`'s actions made afresh for it when another menu holds them.
    static void claimAccessibleItems(const QMenu& menu);
    void run(const Item& item);
    bool sendToEditedText(const QKeySequence& keys) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void rebuildRecentMenu();
    void pageSetup();
    void refreshPanelState();
    void togglePanel(SharedPanel panel);
    void openCamera();
    void cameraFailed(const QString& message);
    CameraManager::Environment cameraEnvironment();
    // The application's windows, front to back: the active window first.
    static QList<QWidget*> windowList();

    AppServices& m_root;
    QList<QAction*> m_actions; // in table order
    QHash<QString, std::function<void()>> m_commands;
    std::function<void(const QString&)> m_openRecent;
    std::unique_ptr<QMenu> m_recentMenu;
    std::unique_ptr<QMenu> m_kernMenu;
    std::unique_ptr<CameraManager> m_camera;
    // The camera item was chosen and its outcome is not known yet: a failure
    // of it is shown.
    QStringList m_recentShown;
    bool m_recentBuilt = false;
    QTimer m_refresh;
};
