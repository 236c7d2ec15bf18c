#pragma once

#include <QMultiMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class AppMenus;
class AppServices;
class EditorFileDialogs;
class EditorToolbarArrangement;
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
    // Every open window once, under its name; two windows saved under one
    // name are both kept.
    const QMultiMap<QString, QPointer<EditorWindowController>>& editorWindows() const { return m_editorWindows; }
    QString currentDesignName() const { return m_currentDesignName; }
    // The one toolbar arrangement of every editor window.
    EditorToolbarArrangement& toolbarArrangement() const { return *m_toolbarArrangement; }
    // The menus every editor window's menu bar shares.
    AppMenus& menus() const { return *m_menus; }

    // Opens `path` in a new window, shown at once while the file is parsed;
    // null (and the reason) when the path cannot be opened. A file that is no
    // document after all shows "Cannot Open Document" and closes its window.
    EditorWindowController* openEditor(const QString& path, QString* reason = nullptr);
    // Opens each file in its own window; those that cannot be opened are
    // reported in one "Cannot Open Document" alert, the rest still open.
    void openFiles(const QStringList& paths);
    // Forgets the window of that name (the current design's when empty).
    void removeEditor(const QString& name);
    // Forgets `window`, under whatever name it is registered.
    void removeWindow(EditorWindowController* window);
    // The dialogs of the file operations of every window made from now on
    // (null: the standard ones).
    void setFileDialogs(EditorFileDialogs* dialogs) { m_fileDialogs = dialogs; }

private:
    AppServices& m_root;
    WindowManager& m_windowManager;
    std::unique_ptr<EditorToolbarArrangement> m_toolbarArrangement;
    std::unique_ptr<AppMenus> m_menus;
    void rename(EditorWindowController* window, const QString& oldName, const QString& newName);

    QMultiMap<QString, QPointer<EditorWindowController>> m_editorWindows;
    EditorFileDialogs* m_fileDialogs = nullptr;
    // Every window made, closed ones too until their deferred deletion: all go
    // before the root their documents were made from.
    QList<QPointer<EditorWindowController>> m_made;
    QString m_currentDesignName;
};
