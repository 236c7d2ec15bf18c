#pragma once

#include "platform/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class EditingContext;
class EditorWrapper;
class QUndoStack;
class QWindow;

// What the editing model knows of one editor window: its window, the wrapper
// of its document and its own undo stack. The editor window makes one when it
// is built and keeps it for its lifetime; the link registers itself with the
// shared panel state, which then knows whether this window is the key editor.
//
// Menus and context menus post their requests to every window at once. Each
// window observes them through its link, and only the key editor window acts,
// with its own undo stack; the others ignore the request. So one request
// changes one document, once, however many windows are open.
//
// The link observes the eight arrange requests and the three arc requests
// itself from its creation on, and has the document's edited flag follow the
// window's undo stack.
class EditorWindowLink : public QObject {
    Q_OBJECT
public:
    // `window` may be null for a document without a window (then it is never
    // the key editor). `undoStack` is the window's own; it and `context` (the
    // editing services, in the application) must outlive the link.
    EditorWindowLink(EditingContext& context, std::shared_ptr<EditorWrapper> wrapper, QUndoStack* undoStack,
                     QWindow* window, QObject* parent = nullptr);
    ~EditorWindowLink() override;

    QWindow* window() const;
    EditorWrapper& wrapper() const { return *m_wrapper; }
    const std::shared_ptr<EditorWrapper>& sharedWrapper() const { return m_wrapper; }
    QUndoStack* undoStack() const;

    // This window is the application's key window.
    bool isKeyEditor() const;

    // Observes `name` for as long as the link lives; `action` runs only while
    // this window is the key editor. Returns the observer's token.
    quint64 observeKeyRequest(const QString& name, std::function<void(const Notification&)> action);
    // The same for a request that a window of another kind makes for the
    // editor behind it (a picture from the camera window): `action` runs only
    // while this window is the editor that was key last.
    quint64 observeLastKeyRequest(const QString& name, std::function<void(const Notification&)> action);

    // What ends the window's edit in progress (the text being typed) as a
    // click outside would; the window sets it once its canvas exists.
    void setEditFinisher(std::function<void()> finisher) { m_editFinisher = std::move(finisher); }
    // Print, the exports and the saves call this first, so what they take
    // from the document holds what the screen shows.
    void finishEditInProgress() const
    {
        if (m_editFinisher)
            m_editFinisher();
    }

private:
    void registerArrangeObservers();
    void registerArcObservers();

    EditingContext& m_context;
    std::shared_ptr<EditorWrapper> m_wrapper;
    QPointer<QUndoStack> m_undoStack;
    QPointer<QWindow> m_window;
    std::function<void()> m_editFinisher;
};
