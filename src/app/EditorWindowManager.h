#pragma once

#include <QList>
#include <QMultiMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class AppMenus;
class AppServices;
class EditorFileDialogs;
class EditorToolbarArrangement;
class EditorWindowController;
class WindowManager;

// The open editor windows by window name: "Untitled", then "Untitled 2",
// "Untitled 3", … – the first name no open window carries.
//
// A window shows at once, titled with its file's name, while the file is
// parsed on a worker; it takes its window name only once its document has
// opened, in the order the windows were opened, so the names never depend on
// which file parses first. A window whose document does not open takes no
// name and closes. Opened files are recorded as recent documents.
class EditorWindowManager : public QObject {
    Q_OBJECT
public:
    // Called once every document of a batch has opened or failed, with the
    // number that opened.
    using Finished = std::function<void(int opened)>;

    // `root` and `windowManager` must outlive the manager.
    EditorWindowManager(AppServices& root, WindowManager& windowManager, QObject* parent = nullptr);
    ~EditorWindowManager() override;

    QString nextWindowName() const;
    // Every named window once, under its name; two windows saved under one
    // name are both kept.
    const QMultiMap<QString, QPointer<EditorWindowController>>& editorWindows() const { return m_editorWindows; }
    // The name given to the window named last.
    QString currentDesignName() const { return m_currentDesignName; }
    // The one toolbar arrangement of every editor window.
    EditorToolbarArrangement& toolbarArrangement() const { return *m_toolbarArrangement; }
    // The menus every window's menu bar shares.
    AppMenus& menus() const { return *m_menus; }

    // Opens `path` in a new window, shown at once while the file is parsed;
    // null (and the reason) when the path cannot be opened. A file that is no
    // document after all shows "Cannot Open Document" and closes its window.
    // The file goes first in the recent list unless `recordRecent` is false:
    // a catalogue design's file is the library's, not one the user opened.
    // A file open already (being read, or edited under that path now) gets
    // no second window: its window comes to the front and is returned.
    EditorWindowController* openEditor(const QString& path, QString* reason = nullptr, bool recordRecent = true);
    // The window of the file at `path`, open or being read; null when none.
    EditorWindowController* windowOfFile(const QString& path) const;
    // Opens each file in its own window, in the order given; those that
    // cannot be opened are skipped and reported in one "Cannot Open Document"
    // alert once the batch is done, the rest still open. A file open already
    // brings its window to the front and counts as opened.
    void openFiles(const QStringList& paths, Finished finished = {});
    // Opens a document of the recent list as openFiles does, without
    // recording it again: the list keeps its order.
    void openRecent(const QString& path);
    // Forgets the window of that name (the current design's when empty).
    void removeEditor(const QString& name);
    // Forgets `window`, under whatever name it is registered.
    void removeWindow(EditorWindowController* window);
    // Once the last editor window has closed.
    void forgetArtworkWhenNoEditorIsLeft();
    // The dialogs of the file operations of every window made from now on
    // (null: the standard ones).
    void setFileDialogs(EditorFileDialogs* dialogs) { m_fileDialogs = dialogs; }

signals:
    // A window took its name: its document has opened.
    void editorOpened(EditorWindowController* window);
    // A window is closing (still on screen) and forgotten.
    void editorClosed(EditorWindowController* window);

private:
    struct Batch;
    struct Pending {
        QPointer<EditorWindowController> window;
        QString path;
        std::shared_ptr<Batch> batch;
        enum { waiting, opened, failed } state = waiting;
    };

    EditorWindowController* start(const QString& path, const std::shared_ptr<Batch>& batch, QString* reason);
    // What tells two paths of one file alike.
    static QString fileKey(const QString& path);
    void resolve(EditorWindowController* window, bool opened, const QString& reason, bool report = true);
    // Names the opened windows at the head of the queue, in order.
    void nameOpenedWindows();
    // Windows whose files share a name show as much of their folders as tells them apart.
    void distinguishTitles();
    void registerWindow(EditorWindowController* window, const QString& path, bool recordRecent);
    static void settle(const std::shared_ptr<Batch>& batch);
    void rename(EditorWindowController* window, const QString& oldName, const QString& newName);

    AppServices& m_root;
    WindowManager& m_windowManager;
    std::unique_ptr<EditorToolbarArrangement> m_toolbarArrangement;
    std::unique_ptr<AppMenus> m_menus;

    QMultiMap<QString, QPointer<EditorWindowController>> m_editorWindows;
    QList<Pending> m_pending; // in the order opened
    EditorFileDialogs* m_fileDialogs = nullptr;
    // Every window made, closed ones too until their deferred deletion: all go
    // before the root their documents were made from.
    QList<QPointer<EditorWindowController>> m_made;
    QString m_currentDesignName;
};
