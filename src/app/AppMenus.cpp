#include "app/AppMenus.h"

#include "app/AppCommandNames.h"
#include "app/AppServices.h"
#include "editing/EditingServices.h"
#include "editing/RecentDocuments.h"
#include "editing/EditorWindowLink.h"
#include "editing/MenuState.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorDocument.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorWindowController.h"
#include "platform/NotificationCenter.h"
#include "printing/PrintingServices.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QLayout>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QUndoStack>
#include <QWindow>

const QStringList& AppMenus::menuTitles()
{
    static const QStringList titles{QStringLiteral("Tallowby Quillory"), QStringLiteral("File"),
                                    QStringLiteral("Edit"),              QStringLiteral("View"),
                                    QStringLiteral("Insert"),            QStringLiteral("Arrange"),
                                    QStringLiteral("Font"),              QStringLiteral("Help")};
    return titles;
}

const QList<AppMenus::Item>& AppMenus::table()
{
    using NN = QLatin1String;
    namespace N = NotificationNames;
    const auto keys = [](const char* text) { return QKeySequence(QString::fromLatin1(text)); };
    const QString application = QStringLiteral("Tallowby Quillory");
    const QString file = QStringLiteral("File");
    const QString edit = QStringLiteral("Edit");
    const QString view = QStringLiteral("View");
    const auto divider = [](const QString& menu) { return Item{menu, QString(), {}, Action::separator, {}, {}}; };
    const QString help = QStringLiteral("Help");
    static const QList<Item> items{
        // The application menu's own items, before Quit.
        {application, QStringLiteral("About Tallowby Quillory"), QKeySequence(), Action::command,
         NN(AppCommandNames::aboutCommand), Enabled::always},
        divider(application),
        {application, QStringLiteral("Purchase Premium Paper"), QKeySequence(), Action::command,
         NN(AppCommandNames::purchasePremiumPaperCommand), Enabled::always},
        divider(application),
        {application, QStringLiteral("Settings..."), keys("Ctrl+,"), Action::command,
         NN(AppCommandNames::settingsCommand), Enabled::always},
        divider(application),
        {application, QStringLiteral("Quit Tallowby Quillory"), keys("Ctrl+Q"), Action::command, NN(quitCommand),
         Enabled::always},
        {file, QStringLiteral("New..."), keys("Ctrl+N"), Action::command, NN(newCommand), Enabled::always},
        {file, QStringLiteral("Choose a Design..."), QKeySequence(), Action::command, NN(chooseDesignCommand),
         Enabled::designBrowserClosed},
        {file, QStringLiteral("Design from Scratch..."), QKeySequence(), Action::command,
         NN(designFromScratchCommand), Enabled::designCreatorClosed},
        divider(file),
        {file, QStringLiteral("Open..."), keys("Ctrl+O"), Action::post, N::requestOpenFile, Enabled::always},
        {file, QStringLiteral("Open Recent"), QKeySequence(), Action::recentDocuments, NN(), Enabled::always},
        divider(file),
        {file, QStringLiteral("Close"), keys("Ctrl+W"), Action::closeWindow, NN(), Enabled::anyWindow},
        {file, QStringLiteral("Save"), keys("Ctrl+S"), Action::post, N::requestSaveDocument,
         Enabled::keyDocumentEdited},
        {file, QStringLiteral("Save As..."), keys("Shift+Ctrl+S"), Action::post, N::requestSaveDocumentAs,
         Enabled::editorKey},
        {file, QStringLiteral("Save as JPEG..."), QKeySequence(), Action::post, N::requestSaveAsJPEG,
         Enabled::editorKey},
        {file, QStringLiteral("Export as PDF..."), QKeySequence(), Action::post, N::requestExportAsPDF,
         Enabled::editorKey},
        {file, QStringLiteral("Send by Email..."), QKeySequence(), Action::post, N::requestSendByEmail,
         Enabled::editorKey},
        {file, QStringLiteral("Revert To Saved"), QKeySequence(), Action::post, N::requestRevertToSaved,
         Enabled::keyDocumentEdited},
        divider(file),
        {file, QStringLiteral("Document Setup..."), QKeySequence(), Action::post, N::requestDocumentSetup,
         Enabled::editorKey},
        {file, QStringLiteral("Page Setup..."), keys("Shift+Ctrl+P"), Action::pageSetup, NN(), Enabled::editorKey},
        {file, QStringLiteral("Print..."), keys("Ctrl+P"), Action::post, N::requestPrintDocument, Enabled::editorKey},
        {edit, QStringLiteral("Undo"), keys("Ctrl+Z"), Action::undo, NN(), Enabled::canUndo},
        {edit, QStringLiteral("Redo"), keys("Shift+Ctrl+Z"), Action::redo, NN(), Enabled::canRedo},
        {edit, QStringLiteral("Cut"), keys("Ctrl+X"), Action::cut, NN(), Enabled::canCopyCut},
        {edit, QStringLiteral("Copy"), keys("Ctrl+C"), Action::copy, NN(), Enabled::canCopyCut},
        {edit, QStringLiteral("Paste"), keys("Ctrl+V"), Action::paste, NN(), Enabled::canPaste},
        {edit, QStringLiteral("Deselect All"), keys("Shift+Ctrl+A"), Action::post, N::requestDeselectAll,
         Enabled::deselect},
        {view, QStringLiteral("Zoom In"), keys("Ctrl++"), Action::postAndRefresh, N::requestZoomIn, Enabled::zoom},
        {view, QStringLiteral("Zoom Out"), keys("Ctrl+-"), Action::postAndRefresh, N::requestZoomOut, Enabled::zoom},
        {view, QStringLiteral("Zoom To Fit"), keys("Ctrl+="), Action::postAndRefresh, N::requestZoomToFit,
         Enabled::editorKey},
        divider(view),
        // Bare arrows: a focused widget that uses them (the canvas with a
        // selection, a text being edited) claims them first.
        {view, QStringLiteral("Next Panel"), QKeySequence(Qt::Key_Down), Action::postAndRefresh,
         N::requestNextPanel, Enabled::nextPanel},
        {view, QStringLiteral("Previous Panel"), QKeySequence(Qt::Key_Up), Action::postAndRefresh,
         N::requestPreviousPanel, Enabled::previousPanel},
        divider(view),
        {view, QStringLiteral("Show Rulers"), keys("Ctrl+R"), Action::toggleRulers, NN(), Enabled::editorKey},
        divider(view),
        {view, QStringLiteral("Show Toolbar"), QKeySequence(), Action::toggleToolbar, NN(), Enabled::welcomeNotKey},
        {view, QStringLiteral("Customize Toolbar..."), QKeySequence(), Action::customizeToolbar, NN(),
         Enabled::welcomeNotKey},
        divider(view),
        {view, QStringLiteral("Enter Full Screen"), keys("Ctrl+F"), Action::fullScreen, NN(), Enabled::welcomeNotKey},
        // The Help menu. "Check for Updates…" has no key: Ctrl+U belongs to
        // "Underline" (and "Ungroup"), a key bound once.
        {help, QStringLiteral("Check for Updates…"), QKeySequence(), Action::command,
         NN(AppCommandNames::checkForUpdatesCommand), Enabled::always},
        {help, QStringLiteral("Tallowby Quillory Help"), QKeySequence(), Action::command,
         NN(AppCommandNames::showHelpCommand), Enabled::always},
        {help, QStringLiteral("Technical Support"), QKeySequence(), Action::command,
         NN(AppCommandNames::supportPageCommand), Enabled::always},
        {help, QStringLiteral("View Video Tutorial"), QKeySequence(), Action::command,
         NN(AppCommandNames::videoTutorialCommand), Enabled::always},
        divider(help),
        {help, QStringLiteral("Clear Cache"), QKeySequence(), Action::command, NN(AppCommandNames::clearCacheCommand),
         Enabled::always},
        {help, QStringLiteral("Uninstall Tallowby Quillory..."), QKeySequence(), Action::command,
         NN(AppCommandNames::uninstallCommand), Enabled::always},
    };
    return items;
}

AppMenus::AppMenus(AppServices& root, QObject* parent)
    : QObject(parent), m_root(root), m_recentMenu(std::make_unique<QMenu>(QStringLiteral("Open Recent")))
{
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        refresh();
        // The list changes when a document opens or is saved under a new name.
        rebuildRecentMenu();
    });
    m_recentMenu->setAccessibleName(m_recentMenu->title());
    connect(m_recentMenu.get(), &QMenu::aboutToShow, this, &AppMenus::rebuildRecentMenu);
    for (const Item& item : table()) {
        QAction* action = nullptr;
        if (item.action == Action::recentDocuments) {
            action = m_recentMenu->menuAction();
        } else {
            action = new QAction(item.title, this);
            action->setSeparator(item.action == Action::separator);
        }
        action->setShortcut(item.keys);
        // Each window's menu bar holds the same action: the key works in
        // whichever of them is active.
        action->setShortcutContext(Qt::WindowShortcut);
        if (item.action != Action::separator && item.action != Action::recentDocuments)
            connect(action, &QAction::triggered, this, [this, &item] { run(item); });
        m_actions << action;
    }
    // Titles and enabling follow every change at once, not only when a menu
    // opens: whoever reads an item sees what it offers now.
    MenuState& menu = root.editing().menuState();
    connect(&menu, &MenuState::changed, this, &AppMenus::refresh);
    PanelStateManager& panels = root.editing().panelState();
    connect(&panels, &PanelStateManager::keyWindowChanged, this, &AppMenus::refresh);
    connect(&panels, &PanelStateManager::changed, this, &AppMenus::refresh);
    root.notificationCenter().addObserver(NotificationNames::DocumentDidChangeEditedState, this,
                                          [this](const Notification&) { scheduleRefresh(); });
    if (qApp) {
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &AppMenus::scheduleRefresh);
        // Window titles and windows coming and going decide Close and Zoom.
        qApp->installEventFilter(this);
    }
    rebuildRecentMenu();
    refresh();
}

AppMenus::~AppMenus() = default;

bool AppMenus::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowTitleChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            scheduleRefresh();
        break;
    default: break;
    }
    return false;
}

void AppMenus::install(QMainWindow& window)
{
    fill(*window.menuBar());
}

void AppMenus::install(QWidget& window)
{
    auto* bar = new QMenuBar(&window);
    fill(*bar);
    if (QLayout* layout = window.layout())
        layout->setMenuBar(bar);
}

void AppMenus::fill(QMenuBar& bar)
{
    for (const QString& title : menuTitles()) {
        QMenu* menu = bar.addMenu(title);
        menu->setAccessibleName(title);
        for (qsizetype i = 0; i < table().size(); ++i) {
            if (table()[i].menu == title)
                menu->addAction(m_actions[i]);
        }
    }
}

QAction* AppMenus::action(const QString& title) const
{
    for (qsizetype i = 0; i < table().size(); ++i) {
        if (!title.isEmpty() && (table()[i].title == title || m_actions[i]->text() == title))
            return m_actions[i];
    }
    return nullptr;
}

void AppMenus::setCommand(const QString& name, std::function<void()> command)
{
    m_commands.insert(name, std::move(command));
}

void AppMenus::follow(EditorWindowController* window)
{
    QUndoStack& stack = window->document().undoStack();
    connect(&stack, &QUndoStack::indexChanged, this, &AppMenus::scheduleRefresh);
    connect(&stack, &QUndoStack::cleanChanged, this, &AppMenus::scheduleRefresh);
    connect(window, &QObject::destroyed, this, &AppMenus::scheduleRefresh);
    scheduleRefresh();
}

void AppMenus::scheduleRefresh()
{
    m_refresh.start();
}

EditorWindowController* AppMenus::keyEditor() const
{
    EditorWindowLink* link = m_root.editing().panelState().keyEditor();
    return link ? EditorWindowController::of(link->window()) : nullptr;
}

QList<QWidget*> AppMenus::windowList()
{
    QList<QWidget*> windows;
    QWidget* active = QApplication::activeWindow();
    if (active)
        windows << active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != active && widget->isVisible() && widget->isWindow()
            && !(widget->windowFlags() & (Qt::Popup & ~Qt::Window)) && !qobject_cast<QMenu*>(widget))
            windows << widget;
    }
    return windows;
}

void AppMenus::rebuildRecentMenu()
{
    const RecentDocuments* recent = m_root.editing().recentDocuments();
    const QStringList paths = recent ? recent->paths() : QStringList();
    if (m_recentBuilt && paths == m_recentShown)
        return;
    m_recentBuilt = true;
    m_recentShown = paths;
    m_recentMenu->clear();
    if (paths.isEmpty()) {
        QAction* none = m_recentMenu->addAction(QStringLiteral("No Recent Items"));
        none->setEnabled(false);
        return;
    }
    for (const QString& path : paths) {
        QAction* item = m_recentMenu->addAction(QFileInfo(path).fileName());
        item->setData(path);
        item->setToolTip(path);
        // Opening from here does not record the document again: the list
        // keeps its order.
        connect(item, &QAction::triggered, this, [this, path] {
            if (m_openRecent)
                m_openRecent(path);
        });
    }
    m_recentMenu->addSeparator();
    QAction* clear = m_recentMenu->addAction(QStringLiteral("Clear Menu"));
    connect(clear, &QAction::triggered, this, [this] {
        if (RecentDocuments* documents = m_root.editing().recentDocuments())
            documents->clear();
        rebuildRecentMenu();
        m_root.notificationCenter().post(NotificationNames::MenuStructureChanged);
    });
}

void AppMenus::refresh()
{
    const MenuState& menu = m_root.editing().menuState();
    const PanelStateManager& panels = m_root.editing().panelState();
    EditorWindowController* editor = keyEditor();
    const bool key = editor != nullptr;
    const bool typing = key && menu.isTextEditingActive();
    const QUndoStack* stack = key ? &editor->document().undoStack() : nullptr;
    bool edited = false;
    if (key) {
        const QMRFFileHandler& handler = editor->document().handler();
        edited = handler.isDocumentEdited() && handler.isFileOpen() && handler.currentFilePath().has_value();
    }
    // Every window we make has a title, so the first window of the list never
    // has an empty one: Close needs only a window, and zooming is off only
    // while the welcome window is key or no window is there at all.
    const bool anyWindow = !windowList().isEmpty();
    const bool zoomOff = menu.isWelcomeWindowKey() || !anyWindow;
    QWidget* keyWidget = nullptr;
    if (QWindow* keyWindow = panels.keyWindow()) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == keyWindow)
                keyWidget = widget;
        }
    }
    const EditorWindowController* keyController =
        keyWidget ? EditorWindowController::of(keyWidget->windowHandle()) : nullptr;
    const bool toolbarShown = keyController && keyController->toolbar() && keyController->toolbar()->isVisible();
    for (qsizetype i = 0; i < table().size(); ++i) {
        const Item& item = table()[i];
        bool enabled = true;
        switch (item.enabled) {
        case Enabled::always: enabled = true; break;
        case Enabled::editorKey: enabled = key; break;
        case Enabled::keyDocumentEdited: enabled = edited; break;
        case Enabled::canUndo: enabled = typing || (stack && stack->canUndo()); break;
        case Enabled::canRedo: enabled = typing || (stack && stack->canRedo()); break;
        case Enabled::canCopyCut: enabled = typing || (key && menu.canCopyCut()); break;
        case Enabled::canPaste: enabled = typing || (key && menu.canPaste()); break;
        case Enabled::deselect: enabled = key && menu.canCopyCut(); break;
        case Enabled::designBrowserClosed: enabled = !menu.isDesignBrowserOpen(); break;
        case Enabled::designCreatorClosed: enabled = !menu.isDesignCreatorOpen(); break;
        case Enabled::anyWindow: enabled = anyWindow; break;
        case Enabled::zoom: enabled = !zoomOff; break;
        case Enabled::nextPanel: enabled = key && menu.currentPage() < menu.totalPages() - 1; break;
        case Enabled::previousPanel: enabled = key && menu.currentPage() > 0; break;
        case Enabled::welcomeNotKey: enabled = !menu.isWelcomeWindowKey(); break;
        }
        QAction* action = m_actions[i];
        action->setEnabled(enabled);
        // Undo and Redo name the step they act on.
        if (item.action == Action::undo || item.action == Action::redo) {
            const QString step = typing || !stack ? QString()
                                 : item.action == Action::undo ? stack->undoText()
                                                               : stack->redoText();
            action->setText(step.isEmpty() ? item.title : item.title + QLatin1Char(' ') + step);
        } else if (item.action == Action::toggleRulers) {
            action->setText(panels.showRulers() ? QStringLiteral("Hide Rulers") : QStringLiteral("Show Rulers"));
        } else if (item.action == Action::toggleToolbar) {
            action->setText(toolbarShown ? QStringLiteral("Hide Toolbar") : QStringLiteral("Show Toolbar"));
        }
    }
}

void AppMenus::refreshPanelState()
{
    PanelStateManager& panels = m_root.editing().panelState();
    if (panels.keyEditor())
        panels.updateKeyWindow(panels.keyWindow());
}

void AppMenus::pageSetup()
{
    // Page Setup always starts from US Letter, portrait; the choice is kept.
    QPageLayout& shared = m_root.printing().sharedPageLayout();
    shared = QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, shared.margins());
    auto printer = std::make_shared<QPrinter>();
    printer->setPageLayout(shared);
    EditorWindowController* editor = keyEditor();
    auto* dialog = new QPageSetupDialog(printer.get(), editor);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(editor ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAccessibleName(QStringLiteral("Page Setup"));
    connect(dialog, &QDialog::accepted, this, [this, printer] {
        m_root.printing().sharedPageLayout() = printer->pageLayout();
    });
    // The printer lives as long as the dialog that edits it.
    connect(dialog, &QObject::destroyed, this, [printer] {});
    dialog->open();
}

bool AppMenus::sendToEditedText(const QKeySequence& keys) const
{
    // The text being edited in place has the focus of its canvas's scene.
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        auto* view = qobject_cast<QGraphicsView*>(widget);
        if (!view || !view->scene() || !view->scene()->focusItem())
            continue;
        const QKeyCombination combination = keys[0];
        QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
        QCoreApplication::sendEvent(view->scene(), &press);
        return true;
    }
    return false;
}

void AppMenus::run(const Item& item)
{
    PanelStateManager& panels = m_root.editing().panelState();
    switch (item.action) {
    case Action::post: m_root.notificationCenter().post(item.request); return;
    case Action::postAndRefresh:
        // The request is carried out before the panel state looks again.
        m_root.notificationCenter().post(item.request);
        refreshPanelState();
        return;
    case Action::toggleRulers: panels.setShowRulers(!panels.showRulers()); return;
    case Action::pageSetup: pageSetup(); return;
    case Action::toggleToolbar:
    case Action::fullScreen: {
        QWidget* window = nullptr;
        if (QWindow* key = panels.keyWindow()) {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->windowHandle() == key)
                    window = widget;
            }
        }
        if (!window)
            return;
        if (item.action == Action::fullScreen) {
            // The title stays "Enter Full Screen" either way.
            if (window->isFullScreen())
                window->showNormal();
            else
                window->showFullScreen();
            return;
        }
        EditorWindowController* editor = EditorWindowController::of(window->windowHandle());
        if (!editor || !editor->toolbar())
            return;
        editor->toolbar()->setVisible(!editor->toolbar()->isVisible());
        refreshPanelState();
        refresh();
        return;
    }
    default: break;
    }
    if (item.action == Action::command) {
        const auto command = m_commands.constFind(QString(item.request));
        if (command != m_commands.constEnd() && *command)
            (*command)();
        return;
    }
    if (item.action == Action::closeWindow) {
        QWindow* key = m_root.editing().panelState().keyWindow();
        QWidget* target = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (key && widget->windowHandle() == key)
                target = widget;
        }
        if (!target)
            target = QApplication::activeWindow();
        if (target)
            target->close();
        return;
    }
    EditorWindowController* editor = keyEditor();
    if (!editor)
        return;
    if (item.action == Action::customizeToolbar) {
        if (editor->toolbar())
            editor->toolbar()->showCustomizeDialog();
        return;
    }
    // While a text is edited in place, the Edit items are that text's own.
    if (m_root.editing().menuState().isTextEditingActive() && sendToEditedText(item.keys))
        return;
    switch (item.action) {
    case Action::undo: editor->undo(); break;
    case Action::redo: editor->redo(); break;
    case Action::cut: editor->cut(); break;
    case Action::copy: editor->copy(); break;
    case Action::paste: editor->paste(); break;
    default: break;
    }
    scheduleRefresh();
}
