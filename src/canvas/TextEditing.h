#pragma once

#include "canvas/TextEditSession.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CanvasScene;
class EditorWrapper;
class NotificationCenter;
class QMRFFileHandler;
class QGraphicsProxyWidget;
class QPushButton;
class QTextDocument;
class QUndoStack;
class SiteGeometry;
class SiteItem;
class TextEditorItem;

// In-place text editing on one canvas: starts when the canvas asks to edit
// a text site, shows the editor over the site's box at the canvas's zoom,
// carries the Font menu's text commands to it, and commits when the site
// leaves the selection (or cancels on the editor's Cancel button).
//
// The edit belongs to the site, not to its item: the canvas makes new items
// on every rebuild, and the editor moves onto the new one with its text,
// selection and undo of typing intact.
class TextEditing : public QObject {
    Q_OBJECT
public:
    // `undoStack` gives the stack of the key editor window at the moment of
    // the commit (none: the edit is stored without undo).
    TextEditing(CanvasScene& scene, std::shared_ptr<EditorWrapper> wrapper, NotificationCenter& center,
                std::function<QUndoStack*()> undoStack, QObject* parent = nullptr);
    ~TextEditing() override;

    // The edit in progress; null when no text is being edited.
    TextEditSession* session() const { return m_session.get(); }
    TextEditorItem* editor() const { return m_editor; }
    QPushButton* cancelButton() const;

    // Starts editing the text site of `item` (ending any other edit first).
    void begin(SiteItem* item);
    // Where the caret is put when typing starts from the keyboard.
    enum class Caret { atEnd, allSelected };
    // Starts editing the text of `item` as the keyboard asks: the caret at
    // its end, or all of it selected (typing replaces it).
    void beginTyping(SiteItem* item, Caret caret);
    // Starts typing into the text site `siteID`, all of it selected, once the
    // canvas shows it (a site just inserted appears with the next build).
    void beginTypingWhenShown(const QString& siteID);
    // Stores what was typed and ends the edit.
    void commit();
    // Stores what was typed as one step and goes on editing, the caret and
    // the undo of typing as they were (a save while typing).
    void store();
    // Ends the edit leaving the document as it was.
    void cancel();
    // Undo and Redo while typing: the words as they stand are stored as a
    // step first (as a save while typing stores them), then the document's
    // stack undoes or redoes one step, and the edit goes on from the text
    // and box the document then holds (it ends when the text is gone).
    // Ending the edit afterwards stores nothing Undo took back, so Redo
    // stays until a new edit. False when there was nothing to undo or redo.
    bool undo();
    bool redo();
    // Measures the text and widens the box when it needs more width; runs
    // on its own shortly after every change of the text.
    void reportSizeRequirement();

    void execute(TextCommand command);

    // This canvas's document is the one the menus and panels act on: the key
    // editor's (the one key last while a panel is in front).
    bool isKeyEditorsDocument() const;
    // The one text selected on this canvas and not being edited, when this
    // canvas's document is the key editor's; null otherwise.
    SiteItem* selectedText() const;
    // The attributes of the whole of the selected text and those that differ
    // across it, as an edit of all of it would show them.
    std::optional<std::pair<TextAttributes, TextAttributeSet>> selectedTextAttributes() const;
    // Each run of the whole selected text takes every one of `changes`, as
    // one undo step, as the Font menu's commands do; false when there is no
    // such text or nothing changed.
    bool changeSelectedText(const QList<TextAttributeChange>& changes);

    // The box of the text being typed as it stands now, in the document's
    // units (its size and centre, grown while typing); none when `siteID` is
    // not being typed in.
    std::optional<QMRFFile::GreetingCard::Panel::Site::Placement> typingPlacement(const QString& siteID) const;

signals:
    // The edit ended, committed or not.
    void editingEnded(const QString& siteID);
    // The box of the text being typed changed (it grew, an undo gave it
    // another, the edit ended).
    void typingBoxChanged(const QString& siteID);

private:
    void attach();
    void detach();
    void finish();
    void textChanged();
    // A Font-menu command on the whole of the one selected text, not being edited.
    void restyleSelectedText(TextCommand command);
    // `change` on the whole of the selected text, stored as one step.
    bool restyleSelected(const std::function<void(TextEditSession&)>& change);
    // Brings the editor's document in line with the session's text after a command.
    void showSessionText();
    SiteItem* itemForSession() const;
    // The edit's box at the place the edit moved it to.
    void placeSessionBox(const SiteItem* item, SiteGeometry& geometry) const;
    // Gives the item the edit's box; true when that changed it.
    static bool showBox(SiteItem* item, const SiteGeometry& geometry);
    // Tells the document whether the edit holds words it has not stored yet.
    void reportChange();
    bool replay(bool back);
    // The caret where the double click that started the edit was.
    void placeCaretAt(const QString& siteID, QPointF scenePos);
    // The edit goes on from what the document holds of its text now.
    void followDocument();

    CanvasScene& m_scene;
    // Null once the scene is gone: an editor outliving it has nothing to undo there.
    QPointer<CanvasScene> m_sceneAlive;
    std::shared_ptr<EditorWrapper> m_wrapper;
    std::function<QUndoStack*()> m_undoStack;
    std::unique_ptr<TextEditSession> m_session;
    QTextDocument* m_document = nullptr;
    QPointer<TextEditorItem> m_editor;
    QPointer<QGraphicsProxyWidget> m_cancel;
    // The document told of a change in progress, until it hears the edit ended.
    QPointer<QMRFFileHandler> m_changeReportedTo;
    QTimer m_sizeReport;
    QString m_typingWhenShown;
    bool m_syncing = false;
};
