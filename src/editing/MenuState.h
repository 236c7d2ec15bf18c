#pragma once

#include <QObject>

class NotificationCenter;
class PanelStateManager;
class SiteSelectionManager;

// What the menus and the editor window's toolbar show about the editor as a
// whole, shared by every window for the run. Main thread only.
//
// Made over the editing root's managers, it follows the key window (an
// editor or not), the shared selection, the clipboard and the key editor's
// document by itself; a flag is written, and its signal sent, only when its
// value changes. Made without them, it follows nothing and only the flags
// written from outside change.
class MenuState : public QObject {
    Q_OBJECT
public:
    MenuState() = default;
    // `center`, `panelState` and `selection` must outlive the state.
    MenuState(NotificationCenter& center, PanelStateManager& panelState, SiteSelectionManager& selection,
              QObject* parent = nullptr);

    // True while a text site is being edited in place: the Font menu's text
    // commands apply to it and the Edit menu's commands belong to the text.
    bool isTextEditingActive() const { return m_textEditingActive; }
    void setTextEditingActive(bool active);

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
    // "Bring to Front" applies: at least one site is selected.
    bool bringToFrontEnabled() const { return m_bringToFrontEnabled; }

    // Recomputes what follows the key window and the selection now (the
    // changes of either do it by themselves).
    void updateWindowState();
    void updateArcState();

signals:
    void textEditingActiveChanged(bool active);
    void currentPageChanged(int page);
    void totalPagesChanged(int pages);
    void isEditorWindowKeyChanged(bool key);
    void canCopyCutChanged(bool can);
    void canPasteChanged(bool can);
    // One or more of the three arc flags changed.
    void arcStateChanged();
    void bringToFrontEnabledChanged(bool enabled);

private:
    void followSelection();
    void write(bool& field, bool value, void (MenuState::*changed)(bool));

    PanelStateManager* m_panelState = nullptr;
    // The key editor's document, followed for the arc of its selected text.
    QMetaObject::Connection m_keyDocument;
    SiteSelectionManager* m_selection = nullptr;
    bool m_textEditingActive = false;
    int m_currentPage = 0;
    int m_totalPages = 0;
    bool m_editorWindowKey = false;
    bool m_canCopyCut = false;
    bool m_canPaste = false;
    bool m_canArcUp = false;
    bool m_canArcDown = false;
    bool m_canRemoveArc = false;
    bool m_bringToFrontEnabled = false;
};
