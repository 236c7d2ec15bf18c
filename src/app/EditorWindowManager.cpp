#include "app/EditorWindowManager.h"

#include "app/AppMenus.h"
#include "app/AppServices.h"
#include "editor/EditorAlerts.h"
#include "editor/EditorToolbarItems.h"
#include "editor/EditorWindowController.h"

#include <QApplication>
#include <QFileInfo>

EditorWindowManager::EditorWindowManager(AppServices& root, WindowManager& windowManager, QObject* parent)
    : QObject(parent), m_root(root), m_windowManager(windowManager),
      m_toolbarArrangement(std::make_unique<EditorToolbarArrangement>(root.settings())),
      m_menus(std::make_unique<AppMenus>(root))
{
}

EditorWindowManager::~EditorWindowManager()
{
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

EditorWindowController* EditorWindowManager::openEditor(const QString& path, QString* reason)
{
    const QString name = nextWindowName();
    auto* window = new EditorWindowController(name, m_windowManager, m_root, m_toolbarArrangement.get());
    if (!window->openDocument(path, reason)) {
        delete window;
        return nullptr;
    }
    m_menus->install(*window);
    m_menus->follow(window);
    m_made.removeAll(nullptr);
    m_made.append(window);
    window->setFileDialogs(m_fileDialogs);
    m_editorWindows.insert(name, window);
    m_currentDesignName = name;
    // A window is forgotten by itself, never by its name: another window may
    // carry the same name after a Save As.
    connect(window, &EditorWindowController::windowClosed, this, [this, window] { removeWindow(window); });
    connect(window, &EditorWindowController::designNameChanged, this,
            [this, window](const QString& oldName, const QString& newName) { rename(window, oldName, newName); });
    connect(window, &EditorWindowController::openFailed, this,
            [this, window = QPointer<EditorWindowController>(window)](const QString& failed, const QString& why) {
                EditorAlerts::cannotOpenDocument(nullptr, failed, why);
                if (window)
                    window->closeKeepingDocument();
            });
    window->setWindowTitle(name + QStringLiteral("[*]"));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void EditorWindowManager::openFiles(const QStringList& paths)
{
    QStringList texts;
    QStringList reasons;
    for (const QString& path : paths) {
        QString reason;
        if (openEditor(path, &reason))
            continue;
        texts << QStringLiteral("The document \"%1\" could not be opened.").arg(QFileInfo(path).fileName());
        reasons << (paths.size() > 1 ? QFileInfo(path).fileName() + QStringLiteral(": ") + reason : reason);
    }
    if (!texts.isEmpty())
        EditorAlerts::show(nullptr, QStringLiteral("Cannot Open Document"), texts.join(QLatin1Char('\n')),
                           reasons.join(QLatin1Char('\n')));
}

void EditorWindowManager::removeEditor(const QString& name)
{
    m_editorWindows.remove(name.isEmpty() ? m_currentDesignName : name);
}

void EditorWindowManager::removeWindow(EditorWindowController* window)
{
    m_editorWindows.removeIf([window](const auto& entry) { return !entry.value() || entry.value() == window; });
}

void EditorWindowManager::rename(EditorWindowController* window, const QString& oldName, const QString& newName)
{
    removeWindow(window);
    m_editorWindows.insert(newName, window);
    if (m_currentDesignName == oldName)
        m_currentDesignName = newName;
}
