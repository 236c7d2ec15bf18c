#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class NotificationCenter;
class PanelStateManager;
class QWindow;
class SiteSelectionManager;

// What the menus and the editor window's toolbar show about the editor as a
// whole, shared by every window for the run. Main thread only.
//
// Made over the editing root's managers, it follows the key window (an
// editor, the welcome window or another), the open browser windows, the
// shared selection, the clipboard and the key editor's document by itself;
// a flag is written, and its signal sent, only when its value changes, and
// every change is also told by changed(). Made without them, it follows
// nothing and only the flags written from outside change.
//
// Flags taken from the key editor (its document's edited state, paste, the
// arcs) keep their last values while no editor is key; the selection is
// followed only from the moment an editor first becomes key.
class MenuState : public QObject {
    Q_OBJECT
    // The flags in their published order; flagNames() lists them.
    Q_PROPERTY(bool isWelcomeWindowKey READ isWelcomeWindowKey NOTIFY isWelcomeWindowKeyChanged)
    Q_PROPERTY(bool isDesignBrowserOpen READ isDesignBrowserOpen NOTIFY isDesignBrowserOpenChanged)
    Q_PROPERTY(bool isDesignCreatorOpen READ isDesignCreatorOpen NOTIFY isDesignCreatorOpenChanged)
    Q_PROPERTY(bool isEditorWindowKey READ isEditorWindowKey NOTIFY isEditorWindowKeyChanged)
    Q_PROPERTY(bool isDocumentEdited READ isDocumentEdited NOTIFY isDocumentEditedChanged)
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    Q_PROPERTY(int totalPages READ totalPages WRITE setTotalPages NOTIFY totalPagesChanged)
    Q_PROPERTY(bool isTextEditingActive READ isTextEditingActive WRITE setTextEditingActive NOTIFY
                   textEditingActiveChanged)
    Q_PROPERTY(bool canCopyCut READ canCopyCut NOTIFY canCopyCutChanged)
    Q_PROPERTY(bool canPaste READ canPaste NOTIFY canPasteChanged)
    Q_PROPERTY(bool bringToFrontEnabled READ bringToFrontEnabled NOTIFY bringToFrontEnabledChanged)
    Q_PROPERTY(bool sendToBackEnabled READ sendToBackEnabled NOTIFY sendToBackEnabledChanged)
    Q_PROPERTY(bool bringForwardEnabled READ bringForwardEnabled NOTIFY bringForwardEnabledChanged)
    Q_PROPERTY(bool sendBackwardEnabled READ sendBackwardEnabled NOTIFY sendBackwardEnabledChanged)
    Q_PROPERTY(bool groupEnabled READ groupEnabled NOTIFY groupEnabledChanged)
    Q_PROPERTY(bool ungroupEnabled READ ungroupEnabled NOTIFY ungroupEnabledChanged)
    Q_PROPERTY(bool moveToHCenterMenu READ moveToHCenterMenu NOTIFY moveToHCenterMenuChanged)
    Q_PROPERTY(bool moveToVCenterMenu READ moveToVCenterMenu NOTIFY moveToVCenterMenuChanged)
    Q_PROPERTY(bool canArcUp READ canArcUp NOTIFY arcStateChanged)
    Q_PROPERTY(bool canArcDown READ canArcDown NOTIFY arcStateChanged)
    Q_PROPERTY(bool canRemoveArc READ canRemoveArc NOTIFY arcStateChanged)
public:
    // The name of the welcome window (its QWindow's object name).
    static constexpr const char* welcomeWindowName = "Main Window";
    // How long after a change of the focus window the welcome flag is read.
    static constexpr int windowDelayMs = 50;

    // What the state cannot see from the editing layer: the browser windows
    // of the application. Empty: none is ever open.
    struct Windows {
        std::function<bool()> isDesignBrowserOpen;
        std::function<bool()> isDesignCreatorOpen;
    };

    MenuState() = default;
    // `center`, `panelState` and `selection` must outlive the state.
    MenuState(NotificationCenter& center, PanelStateManager& panelState, SiteSelectionManager& selection,
              QObject* parent = nullptr);

    // The 21 flags by name, in their published order.
    static QStringList flagNames();

    void setWindows(Windows windows);

    bool isWelcomeWindowKey() const { return m_welcomeWindowKey; }
    bool isDesignBrowserOpen() const { return m_designBrowserOpen; }
    bool isDesignCreatorOpen() const { return m_designCreatorOpen; }
    // The key editor's document has unsaved changes (as of the last time an
    // editor was key).
    bool isDocumentEdited() const { return m_documentEdited; }

    // True while a text site is being edited in place in the key editor
    // window (the editor key last while another kind of window is key): the
    // Font menu's text commands apply to it and the Edit menu's commands
    // belong to the text. Another window typing does not make it so.
    bool isTextEditingActive() const { return m_textEditingActive; }
    void setTextEditingActive(bool active);
    // The document (an editor's file handler; none: one not told apart) has
    // a text edited in place, or no longer has; the flag follows whether the
    // key editor's document is one of them.
    void setTextEditing(const QObject* document, bool active);

    // The page shown in the key editor window (from 0), the target of Insert
    // Text and Paste, and that window's number of pages.
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page);
    int totalPages() const { return m_totalPages; }
    void setTotalPages(int pages);

    // The key window is an editor window.
    bool isEditorWindowKey() const { return m_editorWindowKey; }
    // Something is selected: Cut and Copy apply.
    bool canCopyCut() const { return m_canCopyCut; }
    // The clipboard holds copied sites (its type "com.tallowby.tqy.site"), as
    // of the last updatePasteState().
    bool canPaste() const { return m_canPaste; }
    // Reads the clipboard again; only while an editor window is key (the
    // flag keeps its value otherwise). The clipboard's own changes call it too.
    void updatePasteState();
    // Exactly one text site is selected in the key editor and its text can be
    // bent up (it is not bent up already) or down; the arc can be removed.
    bool canArcUp() const { return m_canArcUp; }
    bool canArcDown() const { return m_canArcDown; }
    bool canRemoveArc() const { return m_canRemoveArc; }
    // The Arrange items: the six order and centring items apply to any
    // selection, Group to several sites that are not one group, Ungroup to one
    // group.
    bool bringToFrontEnabled() const { return m_bringToFrontEnabled; }
    bool sendToBackEnabled() const { return m_sendToBackEnabled; }
    bool bringForwardEnabled() const { return m_bringForwardEnabled; }
    bool sendBackwardEnabled() const { return m_sendBackwardEnabled; }
    bool groupEnabled() const { return m_groupEnabled; }
    bool ungroupEnabled() const { return m_ungroupEnabled; }
    bool moveToHCenterMenu() const { return m_moveToHCenterMenu; }
    bool moveToVCenterMenu() const { return m_moveToVCenterMenu; }

    // Recomputes what follows the key window and the selection now (the
    // changes of either do it by themselves).
    void updateWindowState();
    void updateDocumentEditedState();
    void updateBrowserWindowState();
    void updateArrangeState(int selectionCount);
    void updateArcState();
    // `window` became the focus window: 50 ms later the welcome flag says
    // whether it is the welcome window and still key. Qt's focus changes
    // call it by themselves.
    void windowChanged(QWindow* window);

signals:
    // Any flag changed (told after its own signal).
    void changed();
    void isWelcomeWindowKeyChanged(bool key);
    void isDesignBrowserOpenChanged(bool open);
    void isDesignCreatorOpenChanged(bool open);
    void isDocumentEditedChanged(bool edited);
    void textEditingActiveChanged(bool active);
    void currentPageChanged(int page);
    void totalPagesChanged(int pages);
    void isEditorWindowKeyChanged(bool key);
    void canCopyCutChanged(bool can);
    void canPasteChanged(bool can);
    // One or more of the three arc flags changed.
    void arcStateChanged();
    void bringToFrontEnabledChanged(bool enabled);
    void sendToBackEnabledChanged(bool enabled);
    void bringForwardEnabledChanged(bool enabled);
    void sendBackwardEnabledChanged(bool enabled);
    void groupEnabledChanged(bool enabled);
    void ungroupEnabledChanged(bool enabled);
    void moveToHCenterMenuChanged(bool enabled);
    void moveToVCenterMenuChanged(bool enabled);

private:
    void connectToKeyEditor();
    // Follows the selection of the key editor's document from now on (each
    // document has its own); the one given at construction before any.
    void followKeySelection();
    void followSelection();
    void arrangeStateNotified(const QVariant& state);
    void write(bool& field, bool value, void (MenuState::*changed)(bool));
    void updateTextEditingState();

    PanelStateManager* m_panelState = nullptr;
    // The key editor's document, followed for the arc of its selected text.
    QMetaObject::Connection m_keyDocument;
    // The selection, once an editor has been key.
    QMetaObject::Connection m_selectionFollowed;
    QMetaObject::Connection m_groupsFollowed;
    bool m_editorWasKey = false;
    QPointer<SiteSelectionManager> m_selection;
    Windows m_windows;
    bool m_welcomeWindowKey = false;
    bool m_designBrowserOpen = false;
    bool m_designCreatorOpen = false;
    bool m_editorWindowKey = false;
    bool m_documentEdited = false;
    int m_currentPage = 0;
    int m_totalPages = 1;
    bool m_textEditingActive = false;
    // The documents with a text edited in place, each as often as it has one.
    QList<const QObject*> m_typingDocuments;
    bool m_canCopyCut = false;
    bool m_canPaste = false;
    bool m_bringToFrontEnabled = false;
    bool m_sendToBackEnabled = false;
    bool m_bringForwardEnabled = false;
    bool m_sendBackwardEnabled = false;
    bool m_groupEnabled = false;
    bool m_ungroupEnabled = false;
    bool m_moveToHCenterMenu = false;
    bool m_moveToVCenterMenu = false;
    bool m_canArcUp = false;
    bool m_canArcDown = false;
    bool m_canRemoveArc = false;
};
