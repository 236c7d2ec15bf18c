#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

class AppServices;
class EditorWindowController;
class WindowManager;

// The open editor windows by window name: "Untitled", then "Untitled 2",
// "Untitled 3", … – the first name no open window carries.
class EditorWindowManager : public QObject {
    Q_OBJECT
public:
    // `root` and `windowManager` must outlive the manager.
    EditorWindowManager(AppServices& root, WindowManager& windowManager, QObject* parent = nullptr);
    ~EditorWindowManager() override;

    QString nextWindowName() const;
    const QMap<QString, QPointer<EditorWindowController>>& editorWindows() const { return m_editorWindows; }
    QString currentDesignName() const { return m_currentDesignName; }

    // Opens `path` in a new window, shown at once while the file is parsed;
    // null (and the reason) when the path cannot be opened. A file that is no
    // document after all shows "Cannot Open Document" and closes its window.
    EditorWindowController* openEditor(const QString& path, QString* reason = nullptr);
    // Opens each file in its own window; those that cannot be opened are
    // reported in one "Cannot Open Document" alert, the rest still open.
    void openFiles(const QStringList& paths);
    // Forgets the window of that name (the current design's when empty).
    void removeEditor(const QString& name);

private:
    AppServices& m_root;
    WindowManager& m_windowManager;
    QMap<QString, QPointer<EditorWindowController>> m_editorWindows;
    // Every window made, closed ones too until their deferred deletion: all go
    // before the root their documents were made from.
    QList<QPointer<EditorWindowController>> m_made;
    QString m_currentDesignName;
};
