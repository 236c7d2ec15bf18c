#pragma once

#include "editor/EditorToolbarItems.h"

#include <QObject>
#include <QTimer>

class EditorDocument;

// Keeps an editor window's toolbar state in line with the window: whether it
// is key, its document, the selection, the clipboard, its undo stack and the
// arc of the selected text. Each event that can change a button (a new
// selection, a step done, undone or redone, the application or the window
// becoming active or key, a document opened or its edited state changed)
// schedules one refresh on the next turn of the event loop, after the action
// that caused it has returned; a burst of them refreshes once. No widget.
class EditorToolbarStateSource : public QObject {
    Q_OBJECT
public:
    // `document` must outlive the source.
    explicit EditorToolbarStateSource(EditorDocument& document, QObject* parent = nullptr);

    // The state now; the clipboard is read again first.
    EditorToolbarItems::State state();
    void scheduleRefresh();

signals:
    // A refresh computed this state (sent on every refresh, changed or not).
    void refreshed(const EditorToolbarItems::State& state);

private:
    EditorDocument& m_document;
    QTimer m_refresh;
};
