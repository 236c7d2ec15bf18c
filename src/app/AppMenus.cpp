#include "app/AppMenus.h"

#include "app/AppCommandNames.h"
#include "app/AppServices.h"
#include "app/KeyboardStyle.h"
#include "browsers/camera/CameraManager.h"
#include "editing/EditingServices.h"
#include "editing/RecentDocuments.h"
#include "editing/EditorWindowLink.h"
#include "editing/MenuState.h"
#include "editing/NotificationNames.h"
#include "library/ContentType.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorDocument.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorWindowController.h"
#include "platform/DistinctNames.h"
#include "platform/NotificationCenter.h"
#include "printing/PageSetupWindow.h"
#include "printing/PrintFlow.h"
#include "printing/PrintManager.h"
#include "printing/PrintingServices.h"

#include <QAccessible>
#include <QPointer>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QUndoStack>
#include <QWindow>

#include <utility>

const QStringList& AppMenus::menuTitles()
{
    static const QStringList titles{QStringLiteral("Tallowby Quillory"), QStringLiteral("File"),
                                    QStringLiteral("Edit"),              QStringLiteral("View"),
                                    QStringLiteral("Insert"),            QStringLiteral("Arrange"),
                                    QStringLiteral("Font"),              QStringLiteral("Help")};
    return titles;
}

QString AppMenus::withMnemonic(const QString& title)
{
    // A letter of its own for each: "File" takes the F, so "Font" its o.
    static const QHash<QString, QString> marked{
        {QStringLiteral("Tallowby Quillory"), QStringLiteral("&Tallowby Quillory")},
        {QStringLiteral("File"), QStringLiteral("&File")},
        {QStringLiteral("Edit"), QStringLiteral("&Edit")},
        {QStringLiteral("View"), QStringLiteral("&View")},
        {QStringLiteral("Insert"), QStringLiteral("&Insert")},
        {QStringLiteral("Arrange"), QStringLiteral("&Arrange")},
        {QStringLiteral("Font"), QStringLiteral("F&ont")},
        {QStringLiteral("Help"), QStringLiteral("&Help")}};
    return marked.value(title, title);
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
    const QString insert = QStringLiteral("Insert");
    const QString arrange = QStringLiteral("Arrange");
    const QString font = QStringLiteral("Font");
    const QString kern = QLatin1String(kernMenuTitle);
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
         Enabled::keyDocumentChanged},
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
        // Ctrl+A: a field or the text being typed takes it first (select its text).
        {edit, QStringLiteral("Select All"), keys("Ctrl+A"), Action::command, NN(selectAllCommand), Enabled::editorKey},
        {edit, QStringLiteral("Deselect All"), keys("Shift+Ctrl+A"), Action::command, NN(deselectAllCommand),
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
        {insert, QStringLiteral("Text..."), keys("Shift+Ctrl+1"), Action::post, N::requestInsertTextObject,
         Enabled::editorKey},
        {insert, QStringLiteral("Graphic..."), keys("Shift+Ctrl+2"), Action::command, NN(graphicsPickerCommand),
         Enabled::editorKey},
        {insert, QStringLiteral("Basic Shapes..."), keys("Shift+Ctrl+3"), Action::command, NN(shapesPickerCommand),
         Enabled::editorKey},
        {insert, QStringLiteral("Photo Frame..."), keys("Shift+Ctrl+4"), Action::command, NN(framesPickerCommand),
         Enabled::editorKey},
        divider(insert),
        // No key: Shift+Ctrl+C is "Show Colors"'s.
        {insert, QStringLiteral("Get Picture from Camera..."), QKeySequence(), Action::camera, NN(),
         Enabled::editorKey},
        {arrange, QStringLiteral("Bring to Front"), keys("Ctrl+]"), Action::post, N::BringToFrontAction,
         Enabled::bringToFront},
        {arrange, QStringLiteral("Send to Back"), keys("Ctrl+["), Action::post, N::SendToBackAction,
         Enabled::sendToBack},
        {arrange, QStringLiteral("Bring Forward"), keys("Ctrl+>"), Action::post, N::BringForwardAction,
         Enabled::bringForward},
        {arrange, QStringLiteral("Send Backward"), keys("Ctrl+<"), Action::post, N::SendBackwardAction,
         Enabled::sendBackward},
        divider(arrange),
        {arrange, QStringLiteral("Group"), keys("Ctrl+G"), Action::post, N::GroupItemsAction, Enabled::group},
        {arrange, QStringLiteral("Ungroup"), keys("Ctrl+U"), Action::post, N::UngroupItemsAction, Enabled::ungroup},
        divider(arrange),
        {arrange, QStringLiteral("Move to Horizontal Center"), keys("Alt+Ctrl+H"), Action::post,
         N::MoveToHorizontalCenterAction, Enabled::horizontalCenter},
        {arrange, QStringLiteral("Move to Vertical Center"), keys("Alt+Ctrl+V"), Action::post,
         N::MoveToVerticalCenterAction, Enabled::verticalCenter},
        // The panel items are titled as they are now: "Show Fonts" or "Hide Fonts".
        {font, QStringLiteral("Show Fonts"), keys("Shift+Ctrl+F"), Action::fontPanel, NN(), Enabled::always},
        {font, QStringLiteral("Bold"), keys("Ctrl+B"), Action::post, N::requestToggleBold, Enabled::textStyle},
        {font, QStringLiteral("Italic"), keys("Ctrl+I"), Action::post, N::requestToggleItalic, Enabled::textStyle},
        {font, QStringLiteral("Underline"), keys("Ctrl+U"), Action::post, N::requestToggleUnderline,
         Enabled::textEditing},
        divider(font),
        {font, QStringLiteral("Bigger"), keys("Shift+Ctrl++"), Action::post, N::requestIncreaseFontSize,
         Enabled::textStyle},
        {font, QStringLiteral("Smaller"), keys("Shift+Ctrl+-"), Action::post, N::requestDecreaseFontSize,
         Enabled::textStyle},
        divider(font),
        {font, QStringLiteral("Arc Up"), QKeySequence(), Action::post, N::requestArcUp, Enabled::arcUp},
        {font, QStringLiteral("Arc Down"), QKeySequence(), Action::post, N::requestArcDown, Enabled::arcDown},
        {font, QStringLiteral("Remove Arc"), QKeySequence(), Action::post, N::requestRemoveArc, Enabled::removeArc},
        divider(font),
        {font, QStringLiteral("Kern"), QKeySequence(), Action::kernMenu, NN(), Enabled::textEditing},
        {kern, QStringLiteral("Use Default"), keys("Alt+Ctrl+0"), Action::post, N::requestKernUseDefault,
         Enabled::textEditing},
        {kern, QStringLiteral("Use None"), QKeySequence(), Action::post, N::requestKernUseNone, Enabled::textEditing},
        divider(kern),
        {kern, QStringLiteral("Tighten"), keys("Alt+Ctrl+["), Action::post, N::requestKernTighten,
         Enabled::textEditing},
        {kern, QStringLiteral("Loosen"), keys("Alt+Ctrl+]"), Action::post, N::requestKernLoosen,
         Enabled::textEditing},
        divider(font),
        {font, QStringLiteral("Show Colors"), keys("Shift+Ctrl+C"), Action::colorPanel, NN(), Enabled::always},
        divider(font),
        {font, QStringLiteral("Copy Style"), keys("Alt+Ctrl+C"), Action::post, N::requestCopyStyle,
         Enabled::textEditing},
        {font, QStringLiteral("Paste Style"), keys("Alt+Ctrl+V"), Action::post, N::requestPasteStyle,
         Enabled::textEditing},
        // The Help menu. "Check for Updates…" has no key: Ctrl+U belongs to
        // "Underline" and "Ungroup" (see sharedKeys()).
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

const QList<AppMenus::SharedKey>& AppMenus::sharedKeys()
{
    // Qt fires neither of two enabled actions with one key, so each of these
    // keys goes to one item at a time. Ctrl++ and Shift+Ctrl++ are one key
    // on most layouts.
    static const QList<SharedKey> keys{
        {QStringLiteral("Underline"), QStringLiteral("Ungroup")},
        {QStringLiteral("Paste Style"), QStringLiteral("Move to Vertical Center")},
        {QStringLiteral("Bigger"), QStringLiteral("Zoom In")},
        {QStringLiteral("Smaller"), QStringLiteral("Zoom Out")},
    };
    return keys;
}

QList<QKeySequence> AppMenus::keysOf(const Item& item)
{
    QList<QKeySequence> keys{item.keys};
    if (item.keys.isEmpty())
        return keys;
    // Plus is typed with Shift on most layouts and without on others, and
    // the keypad has its own plus and minus: "Bigger" (Shift+Ctrl++) answers
    // Ctrl++ as well, "Smaller" (Shift+Ctrl+-) Ctrl+- as its pair, and every
    // key of plus or minus answers from the keypad.
    const QKeyCombination written = item.keys[0];
    const Qt::Key key = written.key();
    if (key != Qt::Key_Plus && key != Qt::Key_Minus)
        return keys;
    const Qt::KeyboardModifiers modifiers = written.keyboardModifiers();
    if (modifiers & Qt::ShiftModifier)
        keys << QKeySequence(QKeyCombination(modifiers & ~Qt::ShiftModifier, key));
    const QList<QKeySequence> typed = keys;
    for (const QKeySequence& sequence : typed)
        keys << QKeySequence(QKeyCombination(sequence[0].keyboardModifiers() | Qt::KeypadModifier, key));
    return keys;
}

AppMenus::AppMenus(AppServices& root, QObject* parent)
    : QObject(parent), m_root(root), m_recentMenu(std::make_unique<QMenu>(QStringLiteral("Open Recent"))),
      m_kernMenu(std::make_unique<QMenu>(QLatin1String(kernMenuTitle))), m_camera(std::make_unique<CameraManager>(cameraEnvironment()))
{
    m_kernMenu->setAccessibleName(m_kernMenu->title());
    KeyboardStyle::install();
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
        } else if (item.action == Action::kernMenu) {
            action = m_kernMenu->menuAction();
        } else {
            action = new QAction(item.title, this);
            action->setSeparator(item.action == Action::separator);
        }
        action->setShortcuts(keysOf(item));
        // Each window's menu bar holds the same action: the key works in
        // whichever of them is active.
        action->setShortcutContext(Qt::WindowShortcut);
        if (item.action != Action::separator && item.action != Action::recentDocuments
            && item.action != Action::kernMenu)
            connect(action, &QAction::triggered, this, [this, &item] { run(item); });
        m_actions << action;
        if (item.menu == QLatin1String(kernMenuTitle))
            m_kernMenu->addAction(action);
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
    case QEvent::ShortcutOverride: {
        // A control with the focus that steps with the bare arrows (a picker,
        // a slider, a stepper, a list) keeps them: "Next Panel" and "Previous
        // Panel" get them only from the page and the window's other controls.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
        if (arrow && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
            && (qobject_cast<QComboBox*>(watched) || qobject_cast<QAbstractSlider*>(watched)
                || qobject_cast<QAbstractSpinBox*>(watched) || qobject_cast<QAbstractItemView*>(watched))) {
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        // F10 opens the window's first menu, whatever has the focus in it.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::NoModifier || !watched->isWidgetType())
            break;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (qobject_cast<QMenu*>(window))
            break;
        auto* bar = window ? window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        if (!bar) {
            if (auto* main = qobject_cast<QMainWindow*>(window))
                bar = main->menuBar();
        }
        if (!bar || bar->actions().isEmpty())
            break;
        bar->setActiveAction(bar->actions().first());
        return true;
    }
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
        QMenu* menu = bar.addMenu(withMnemonic(title));
        menu->setAccessibleName(title);
        QList<QPointer<QAction>> held;
        for (qsizetype i = 0; i < table().size(); ++i) {
            if (table()[i].menu == title) {
                menu->addAction(m_actions[i]);
                held.append(m_actions[i]);
            }
        }
        // Every window's menus hold the same actions, and the accessibility
        // layer keeps one item per action, tied to the menu that first read
        // it. When that menu's window closes, the item is left without its
        // menu and a screen reader finds every other window's menu empty: the
        // items of a menu going away are dropped (the next read makes them
        // afresh), and a menu about to show takes its items over.
        connect(menu, &QObject::destroyed, this, [held] { forgetAccessibleItems(held, nullptr); });
        connect(menu, &QMenu::aboutToShow, menu, [menu] { claimAccessibleItems(*menu); });
    }
}

void AppMenus::forgetAccessibleItems(const QList<QPointer<QAction>>& actions, const QMenu* keptBy)
{
    for (const QPointer<QAction>& action : actions) {
        if (!action)
            continue;
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(action.data());
        if (!item)
            continue;
        QAccessibleInterface* owner = item->isValid() ? item->parent() : nullptr;
        if (!owner || (keptBy && owner->object() != keptBy))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(item));
    }
}

void AppMenus::claimAccessibleItems(const QMenu& menu)
{
    QList<QPointer<QAction>> actions;
    for (QAction* action : menu.actions())
        actions.append(action);
    forgetAccessibleItems(actions, &menu);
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
    // Files of one name are told apart by as much of their folders as it takes.
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    const QStringList folders = DistinctNames::distinguishingFolders(paths, names);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        QAction* item = m_recentMenu->addAction(DistinctNames::withFolder(names[i], folders[i]));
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
    // A design from the catalogue or a blank has no file of the user's yet:
    // Save is what asks where to keep it, so it must not wait for a path.
    bool changed = false;
    bool edited = false;
    if (key) {
        const QMRFFileHandler& handler = editor->document().handler();
        changed = handler.isDocumentEdited() && handler.isFileOpen();
        edited = changed && handler.currentFilePath().has_value();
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
        case Enabled::keyDocumentChanged: enabled = changed; break;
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
        case Enabled::textEditing: enabled = menu.isTextEditingActive(); break;
        // One text selected: the arc items tell it (they are on only then).
        case Enabled::textStyle:
            enabled = menu.isTextEditingActive() || (key && (menu.canArcUp() || menu.canArcDown()));
            break;
        case Enabled::arcUp: enabled = menu.canArcUp(); break;
        case Enabled::arcDown: enabled = menu.canArcDown(); break;
        case Enabled::removeArc: enabled = menu.canRemoveArc(); break;
        // The arrange flags follow the shared selection whatever window is in
        // front, but only the key editor acts on the requests.
        case Enabled::bringToFront: enabled = key && menu.bringToFrontEnabled(); break;
        case Enabled::sendToBack: enabled = key && menu.sendToBackEnabled(); break;
        case Enabled::bringForward: enabled = key && menu.bringForwardEnabled(); break;
        case Enabled::sendBackward: enabled = key && menu.sendBackwardEnabled(); break;
        case Enabled::group: enabled = key && menu.groupEnabled(); break;
        case Enabled::ungroup: enabled = key && menu.ungroupEnabled(); break;
        case Enabled::horizontalCenter: enabled = key && menu.moveToHCenterMenu(); break;
        case Enabled::verticalCenter: enabled = key && menu.moveToVCenterMenu(); break;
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
        } else if (item.action == Action::fontPanel || item.action == Action::colorPanel) {
            // An editor key offers to hide a panel that shows; any other
            // window (a panel itself too) only ever shows it.
            const bool font = item.action == Action::fontPanel;
            const bool shown = key && (font ? panels.isFontPanelVisible() : panels.isColorPanelVisible());
            action->setText(font ? (shown ? QStringLiteral("Hide Fonts") : QStringLiteral("Show Fonts"))
                                 : (shown ? QStringLiteral("Hide Colors") : QStringLiteral("Show Colors")));
        }
        action->setShortcuts(keysOf(item));
    }
    // A shared key is bound to one item at a time, the one it goes to now;
    // the other keeps its enabling.
    for (const SharedKey& shared : sharedKeys()) {
        const QString& resting = menu.isTextEditingActive() ? shared.otherwise : shared.whileEditingText;
        if (QAction* item = action(resting))
            item->setShortcut(QKeySequence());
    }
}

void AppMenus::refreshPanelState()
{
    PanelStateManager& panels = m_root.editing().panelState();
    if (panels.keyEditor())
        panels.updateKeyWindow(panels.keyWindow());
}

void AppMenus::togglePanel(SharedPanel panel)
{
    PanelStateManager& panels = m_root.editing().panelState();
    // The variant is chosen as the title was: an editor key toggles, any
    // other window only shows.
    if (keyEditor()) {
        if (panel == SharedPanel::font)
            panels.toggleFontPanel();
        else
            panels.toggleColorPanel();
    } else {
        panels.showPanel(panel);
    }
    refresh();
}

void AppMenus::openCamera()
{
    if (!keyEditor())
        return;
    m_camera->setOnPhotoCaptured(capturedPhotoHandler());
    m_camera->openCamera();
}

CameraManager::Environment AppMenus::cameraEnvironment()
{
    CameraManager::Environment env;
    env.settings = &m_root.settings();
    // The user asked for a picture: every failure of the camera is shown, once.
    env.showMessage = [this](const QString& message) { cameraFailed(message); };
    return env;
}

std::function<void(const QImage&, const QString& filePath)> AppMenus::capturedPhotoHandler() const
{
    NotificationCenter& center = m_root.notificationCenter();
    // A capture is inserted as a graphic of the user's own: no site type.
    return [&center](const QImage&, const QString& filePath) {
        center.post(QLatin1String(NotificationNames::InsertGraphic),
                    {{QStringLiteral("filePath"), filePath},
                     {QStringLiteral("contentType"), QVariant::fromValue(ContentType::graphics)}});
    };
}

void AppMenus::cameraFailed(const QString& message)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Camera"), message, QMessageBox::Ok,
                                  keyEditor());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setAccessibleName(message);
    alert->setWindowModality(alert->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    alert->open();
}

void AppMenus::pageSetup()
{
    // Window-modal on the key editor, as the print dialogs are; it asks no
    // printer anything, so it opens at once with no print server around.
    EditorWindowController* editor = keyEditor();
    // It opens on the orientation the design in front will print in (a
    // calendar of 11 x 8.5 inches prints landscape), and its OK is that
    // design's choice from then on.
    QPointer<PrintFlow> flow = editor ? editor->printFlow() : nullptr;
    auto* dialog = new PageSetupWindow(m_root.printing().printManager(), editor,
                                       flow ? std::optional(flow->printedOrientation()) : std::nullopt);
    connect(dialog, &PageSetupWindow::chosen, this, [flow](PageSetup choice) {
        if (flow)
            flow->pageSetupChosen(choice.orientation);
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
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
    case Action::fontPanel: togglePanel(SharedPanel::font); return;
    case Action::colorPanel: togglePanel(SharedPanel::color); return;
    case Action::camera: openCamera(); return;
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

#include "moc_AppMenus.cpp"
