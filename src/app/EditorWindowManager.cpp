#include "app/EditorWindowManager.h"

#include "platform/DistinctNames.h"

#include "app/AppMenus.h"
#include "app/AppServices.h"
#include "app/EditorWindowEnvironment.h"
#include "app/WindowManager.h"
#include "artwork/ArtworkCache.h"
#include "canvas/CanvasScene.h"
#include "canvas/TextEditing.h"
#include "canvas/TextEditorItem.h"
#include "editing/EditingServices.h"
#include "editing/MenuState.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editing/RecentDocuments.h"
#include "editor/EditorAlerts.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorToolbarItems.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"

#include <QApplication>
#include <QFileInfo>

#include <limits>

// The documents of one openFiles (or one openEditor): their failures are
// reported together once none is still being read.
struct EditorWindowManager::Batch {
    int waiting = 0;
    int opened = 0;
    QList<QPair<QString, QString>> failures; // path, reason
    Finished finished;
    bool started = false; // every document of the batch has been started
    bool recordRecent = true; // opened documents go first in the recent list
};

EditorWindowManager::EditorWindowManager(AppServices& root, WindowManager& windowManager, QObject* parent)
    : QObject(parent), m_root(root), m_windowManager(windowManager),
      m_toolbarArrangement(std::make_unique<EditorToolbarArrangement>(root.settings())),
      m_menus(std::make_unique<AppMenus>(root))
{
    // The menu items that make windows call the window manager directly.
    m_menus->setCommand(QLatin1String(AppMenus::newCommand),
                        [this] { m_windowManager.showWelcomeScreen(true); });
    m_menus->setCommand(QLatin1String(AppMenus::chooseDesignCommand), [this] { m_windowManager.openDesignBrowser(); });
    m_menus->setCommand(QLatin1String(AppMenus::designFromScratchCommand),
                        [this] { m_windowManager.openDesignCreator(); });
    m_menus->setCommand(QLatin1String(AppMenus::graphicsPickerCommand), [this] { m_windowManager.openGraphicsPicker(); });
    m_menus->setCommand(QLatin1String(AppMenus::shapesPickerCommand), [this] { m_windowManager.openShapesPicker(); });
    m_menus->setCommand(QLatin1String(AppMenus::framesPickerCommand), [this] { m_windowManager.openFramesPicker(); });
    // Edit > "Select All" does what its key does there: all of the text
    // being typed, else every object of the key editor's page shown.
    m_menus->setCommand(QLatin1String(AppMenus::selectAllCommand), [this] {
        for (const QPointer<EditorWindowController>& window : m_made) {
            if (window && window->document().isKeyEditor()) {
                EditorMainContentView& content = window->editorView()->mainContent();
                if (TextEditorItem* editor = content.textEditing().session() ? content.textEditing().editor() : nullptr)
                    editor->setSelection({0, std::numeric_limits<int>::max()});
                else
                    content.scene().selectAllSites();
                return;
            }
        }
    });
    // Edit > "Deselect All": the key editor's own selection; another
    // window's stays as it was.
    m_menus->setCommand(QLatin1String(AppMenus::deselectAllCommand), [this] {
        for (const QPointer<EditorWindowController>& window : m_made) {
            if (window && window->document().isKeyEditor()) {
                window->document().handler().selectionManager().deselectAll();
                return;
            }
        }
    });
    m_menus->setOpenRecent([this](const QString& path) { openRecent(path); });
    MenuState::Windows windows;
    windows.isDesignBrowserOpen = [this] { return m_windowManager.designBrowserWindowController() != nullptr; };
    windows.isDesignCreatorOpen = [this] { return m_windowManager.designCreatorWindowController() != nullptr; };
    root.editing().menuState().setWindows(std::move(windows));
}

EditorWindowManager::~EditorWindowManager()
{
    m_root.editing().menuState().setWindows({});
    // The windows hold documents of the root: they go while it is there.
    for (const QPointer<EditorWindowController>& window : m_made)
        delete window.data();
}

QString EditorWindowManager::nextWindowName() const
{
    QString name = QStringLiteral("Untitled");
    for (int n = 2; m_editorWindows.contains(name); ++n)
        name = QStringLiteral("Untitled %1").arg(n);
    return name;
}

EditorWindowController* EditorWindowManager::openEditor(const QString& path, QString* reason, bool recordRecent)
{
    auto batch = std::make_shared<Batch>();
    batch->recordRecent = recordRecent;
    EditorWindowController* window = start(path, batch, reason);
    if (!window)
        batch->failures.clear(); // told to the caller, who reports it
    batch->started = true;
    settle(batch);
    return window;
}

void EditorWindowManager::openRecent(const QString& path)
{
    auto batch = std::make_shared<Batch>();
    batch->recordRecent = false;
    // A file moved or deleted since is said so (the alert), then leaves the
    // list and the settings: choosing it again could only fail again.
    batch->finished = [this, path](int opened) {
        if (opened > 0 || QFileInfo::exists(path))
            return;
        if (RecentDocuments* recent = m_root.editing().recentDocuments())
            recent->remove(path);
    };
    start(path, batch, nullptr);
    batch->started = true;
    settle(batch);
}

void EditorWindowManager::openFiles(const QStringList& paths, Finished finished)
{
    auto batch = std::make_shared<Batch>();
    batch->finished = std::move(finished);
    for (const QString& path : paths)
        start(path, batch, nullptr);
    batch->started = true;
    settle(batch);
}

QString EditorWindowManager::fileKey(const QString& path)
{
    const QFileInfo info(path);
    // One file reached through links or another spelling is the same file.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

EditorWindowController* EditorWindowManager::windowOfFile(const QString& path) const
{
    const QString key = fileKey(path);
    // Still being read: the path it was opened with.
    for (const Pending& pending : m_pending) {
        if (pending.window && pending.state != Pending::failed && fileKey(pending.path) == key)
            return pending.window;
    }
    // Open: the file it edits now, which a Save As may have changed.
    for (const QPointer<EditorWindowController>& window : m_editorWindows) {
        if (!window)
            continue;
        const std::optional<QString>& file = window->document().handler().currentFilePath();
        if (file && !file->isEmpty() && fileKey(*file) == key)
            return window;
    }
    return nullptr;
}

EditorWindowController* EditorWindowManager::start(const QString& path, const std::shared_ptr<Batch>& batch,
                                                   QString* reason)
{
    // One file, one window: two would each save over what the other wrote.
    if (EditorWindowController* open = windowOfFile(path)) {
        open->show();
        open->raise();
        open->activateWindow();
        if (batch->recordRecent)
            m_root.editing().noteRecentDocument(QFileInfo(path).absoluteFilePath());
        ++batch->opened;
        return open;
    }
    // Titled with its file's name until its document has opened.
    auto* window = new EditorWindowController(QFileInfo(path).fileName(),
                                              editorWindowEnvironment(m_root, m_windowManager),
                                              m_toolbarArrangement.get());
    QString why;
    if (!window->openDocument(path, &why)) {
        delete window;
        if (reason)
            *reason = why;
        batch->failures.append({path, why});
        return nullptr;
    }
    ++batch->waiting;
    m_menus->install(*window);
    m_menus->follow(window);
    m_made.removeAll(nullptr);
    m_made.append(window);
    window->setFileDialogs(m_fileDialogs);
    m_pending.append({window, QFileInfo(path).absoluteFilePath(), batch});
    connect(window, &EditorWindowController::documentOpened, this,
            [this, window] { resolve(window, true, QString()); });
    connect(window, &EditorWindowController::openFailed, this,
            [this, window](const QString&, const QString& why) { resolve(window, false, why); });
    // A window is forgotten by itself, never by its name: another window may
    // carry the same name after a Save As.
    connect(window, &EditorWindowController::windowClosed, this, [this, window] {
        removeWindow(window);
        forgetArtworkWhenNoEditorIsLeft();
        // Closed while its file was read: it will take no name.
        for (Pending& pending : m_pending) {
            if (pending.window == window && pending.state == Pending::waiting)
                resolve(window, false, QString(), false);
        }
        emit editorClosed(window);
    });
    connect(window, &EditorWindowController::designNameChanged, this,
            [this, window](const QString& oldName, const QString& newName) { rename(window, oldName, newName); });
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void EditorWindowManager::resolve(EditorWindowController* window, bool opened, const QString& reason, bool report)
{
    for (Pending& pending : m_pending) {
        if (pending.window != window || pending.state != Pending::waiting)
            continue;
        pending.state = opened ? Pending::opened : Pending::failed;
        std::shared_ptr<Batch> batch = pending.batch;
        --batch->waiting;
        if (opened) {
            ++batch->opened;
        } else {
            // A window the user closed while it opened is no failure to report.
            if (report) {
                batch->failures.append({pending.path, reason});
                window->closeKeepingDocument();
            }
        }
        nameOpenedWindows();
        settle(batch);
        return;
    }
}

void EditorWindowManager::nameOpenedWindows()
{
    while (!m_pending.isEmpty()) {
        const Pending& head = m_pending.first();
        if (head.window && head.state == Pending::waiting)
            return;
        const Pending done = m_pending.takeFirst();
        if (done.window && done.state == Pending::opened)
            registerWindow(done.window, done.path, done.batch->recordRecent);
    }
}

void EditorWindowManager::registerWindow(EditorWindowController* window, const QString& path, bool recordRecent)
{
    const QString name = nextWindowName();
    window->setDesignName(name);
    m_editorWindows.insert(name, window);
    m_currentDesignName = name;
    if (recordRecent)
        m_root.editing().noteRecentDocument(path);
    distinguishTitles();
    emit editorOpened(window);
}

void EditorWindowManager::distinguishTitles()
{
    QList<EditorWindowController*> windows;
    QStringList paths, names;
    for (const QPointer<EditorWindowController>& window : std::as_const(m_made)) {
        if (!window || window->isClosed())
            continue;
        windows << window;
        // A new design or one of the library is told by its own name.
        const QString path = window->userFilePath();
        paths << (path.isEmpty() ? QStringLiteral("/\n") + QString::number(windows.size()) : path);
        names << (path.isEmpty() ? QString() : window->shownName());
    }
    const QStringList folders = DistinctNames::distinguishingFolders(paths, names);
    for (qsizetype i = 0; i < windows.size(); ++i)
        windows[i]->setTitleFolder(names[i].isEmpty() ? QString() : folders[i]);
}

void EditorWindowManager::settle(const std::shared_ptr<Batch>& batch)
{
    if (!batch->started || batch->waiting > 0)
        return;
    // Reported once.
    batch->started = false;
    EditorAlerts::cannotOpenDocuments(nullptr, batch->failures);
    if (batch->finished)
        batch->finished(batch->opened);
}

void EditorWindowManager::removeEditor(const QString& name)
{
    m_editorWindows.remove(name.isEmpty() ? m_currentDesignName : name);
}

void EditorWindowManager::removeWindow(EditorWindowController* window)
{
    m_editorWindows.removeIf([window](const auto& entry) { return !entry.value() || entry.value() == window; });
    distinguishTitles();
}

void EditorWindowManager::forgetArtworkWhenNoEditorIsLeft()
{
    for (const QPointer<EditorWindowController>& window : std::as_const(m_made)) {
        if (window && !window->isClosed())
            return;
    }
    // Only the editors' pages draw from the rendered artwork: kept with none
    // open, it would hold the last design's pictures (tens of megabytes for a
    // big one) for as long as the application runs.
    m_root.artworkCache().clear();
}

void EditorWindowManager::rename(EditorWindowController* window, const QString& oldName, const QString& newName)
{
    removeWindow(window);
    m_editorWindows.insert(newName, window);
    if (m_currentDesignName == oldName)
        m_currentDesignName = newName;
    distinguishTitles();
}

#include "moc_EditorWindowManager.cpp"
