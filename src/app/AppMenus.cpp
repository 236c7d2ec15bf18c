#include "app/AppMenus.h"

#include "app/AppCommandNames.h"
#include "app/AppServices.h"
#include "editing/EditingServices.h"
#include "editing/EditorWindowLink.h"
#include "editing/MenuState.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorDocument.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorWindowController.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

const QList<AppMenus::Item>& AppMenus::table()
{
    using NN = QLatin1String;
    namespace N = NotificationNames;
    const auto keys = [](const char* text) { return QKeySequence(QString::fromLatin1(text)); };
    const QString application = QStringLiteral("Tallowby Quillory");
    const QString file = QStringLiteral("File");
    const QString edit = QStringLiteral("Edit");
    const QString view = QStringLiteral("View");
    const QString help = QStringLiteral("Help");
    const QString divider;
    static const QList<Item> items{
        // The application menu's own items, before Quit.
        {application, QStringLiteral("About Tallowby Quillory"), QKeySequence(), Action::command,
         NN(AppCommandNames::aboutCommand), Enabled::always},
        {application, divider, QKeySequence(), Action::command, NN(), Enabled::always},
        {application, QStringLiteral("Purchase Premium Paper"), QKeySequence(), Action::command,
         NN(AppCommandNames::purchasePremiumPaperCommand), Enabled::always},
        {application, divider, QKeySequence(), Action::command, NN(), Enabled::always},
        {application, QStringLiteral("Settings..."), keys("Ctrl+,"), Action::command,
         NN(AppCommandNames::settingsCommand), Enabled::always},
        {application, divider, QKeySequence(), Action::command, NN(), Enabled::always},
        {application, QStringLiteral("Quit Tallowby Quillory"), keys("Ctrl+Q"), Action::command, NN(quitCommand),
         Enabled::always},
        {file, QStringLiteral("Close"), keys("Ctrl+W"), Action::closeWindow, NN(), Enabled::always},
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
        {file, QStringLiteral("Print..."), keys("Ctrl+P"), Action::post, N::requestPrintDocument, Enabled::editorKey},
        {edit, QStringLiteral("Undo"), keys("Ctrl+Z"), Action::undo, NN(), Enabled::canUndo},
        {edit, QStringLiteral("Redo"), keys("Shift+Ctrl+Z"), Action::redo, NN(), Enabled::canRedo},
        {edit, QStringLiteral("Cut"), keys("Ctrl+X"), Action::cut, NN(), Enabled::canCopyCut},
        {edit, QStringLiteral("Copy"), keys("Ctrl+C"), Action::copy, NN(), Enabled::canCopyCut},
        {edit, QStringLiteral("Paste"), keys("Ctrl+V"), Action::paste, NN(), Enabled::canPaste},
        {edit, QStringLiteral("Deselect All"), keys("Shift+Ctrl+A"), Action::post, N::requestDeselectAll,
         Enabled::deselect},
        {view, QStringLiteral("Zoom In"), keys("Ctrl++"), Action::post, N::requestZoomIn, Enabled::always},
        {view, QStringLiteral("Zoom Out"), keys("Ctrl+-"), Action::post, N::requestZoomOut, Enabled::always},
        {view, QStringLiteral("Zoom To Fit"), keys("Ctrl+="), Action::post, N::requestZoomToFit, Enabled::always},
        // The arrow keys stay with the canvas, which nudges the selection with them.
        {view, QStringLiteral("Next Panel"), QKeySequence(), Action::post, N::requestNextPanel, Enabled::always},
        {view, QStringLiteral("Previous Panel"), QKeySequence(), Action::post, N::requestPreviousPanel,
         Enabled::always},
        {view, QStringLiteral("Customize Toolbar..."), QKeySequence(), Action::customizeToolbar, NN(),
         Enabled::always},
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
        {help, divider, QKeySequence(), Action::command, NN(), Enabled::always},
        {help, QStringLiteral("Clear Cache"), QKeySequence(), Action::command, NN(AppCommandNames::clearCacheCommand),
         Enabled::always},
        {help, QStringLiteral("Uninstall Tallowby Quillory..."), QKeySequence(), Action::command,
         NN(AppCommandNames::uninstallCommand), Enabled::always},
    };
    return items;
}

AppMenus::AppMenus(AppServices& root, QObject* parent) : QObject(parent), m_root(root)
{
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, &AppMenus::refresh);
    for (const Item& item : table()) {
        auto* action = new QAction(item.title, this);
        // An item without a title divides its menu.
        if (item.title.isEmpty()) {
            action->setSeparator(true);
            m_actions << action;
            continue;
        }
        action->setShortcut(item.keys);
        // Each window's menu bar holds the same action: the key works in
        // whichever of them is active.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, &item] { run(item); });
        m_actions << action;
    }
    MenuState& menu = root.editing().menuState();
    for (auto changed : {&MenuState::textEditingActiveChanged, &MenuState::isEditorWindowKeyChanged,
                         &MenuState::canCopyCutChanged, &MenuState::canPasteChanged})
        connect(&menu, changed, this, &AppMenus::scheduleRefresh);
    connect(&root.editing().panelState(), &PanelStateManager::keyWindowChanged, this, &AppMenus::scheduleRefresh);
    root.notificationCenter().addObserver(NotificationNames::DocumentDidChangeEditedState, this,
                                          [this](const Notification&) { scheduleRefresh(); });
    refresh();
}

AppMenus::~AppMenus() = default;

void AppMenus::install(QMainWindow& window)
{
    QMenuBar* bar = window.menuBar();
    for (qsizetype i = 0; i < table().size(); ++i) {
        const Item& item = table()[i];
        QMenu* menu = nullptr;
        for (QAction* existing : bar->actions()) {
            if (existing->menu() && existing->text() == item.menu)
                menu = existing->menu();
        }
        if (!menu) {
            menu = bar->addMenu(item.menu);
            menu->setAccessibleName(item.menu);
            // Titles and enabling as they are when the menu opens.
            connect(menu, &QMenu::aboutToShow, this, &AppMenus::refresh);
        }
        menu->addAction(m_actions[i]);
    }
}

QAction* AppMenus::action(const QString& title) const
{
    for (qsizetype i = 0; i < table().size(); ++i) {
        if (table()[i].title == title)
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

void AppMenus::refresh()
{
    const MenuState& menu = m_root.editing().menuState();
    EditorWindowController* editor = keyEditor();
    const bool key = editor != nullptr;
    const bool typing = key && menu.isTextEditingActive();
    const QUndoStack* stack = key ? &editor->document().undoStack() : nullptr;
    bool edited = false;
    if (key) {
        const QMRFFileHandler& handler = editor->document().handler();
        edited = handler.isDocumentEdited() && handler.isFileOpen() && handler.currentFilePath().has_value();
    }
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
        }
        QAction* action = m_actions[i];
        action->setEnabled(enabled);
        // Undo and Redo name the step they act on.
        if (item.action == Action::undo || item.action == Action::redo) {
            const QString step = typing || !stack ? QString()
                                 : item.action == Action::undo ? stack->undoText()
                                                               : stack->redoText();
            action->setText(step.isEmpty() ? item.title : item.title + QLatin1Char(' ') + step);
        }
    }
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
    if (item.action == Action::post) {
        m_root.notificationCenter().post(item.request);
        return;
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
