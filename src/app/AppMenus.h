#pragma once

#include <QHash>
#include <QKeySequence>
#include <QLatin1String>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class AppServices;
class EditorWindowController;
class QAction;
class QMainWindow;

// The application's menus as one table, and one QAction per item that every
// window's menu bar shares: a key is bound once, to one command. An item posts
// its request to every window (the key editor acts on it), or acts on the key
// window or the key editor directly. Each item is enabled as the menu state,
// the key editor's document and its undo stack say; while a text is edited in
// place, the Edit items act on that text (its own typing undo and clipboard).
class AppMenus : public QObject {
    Q_OBJECT
public:
    // `command`: runs the operation registered under the item's `request`
    // with setCommand (the shell's own operations: quit, the window managers).
    enum class Action { post, closeWindow, undo, redo, cut, copy, paste, customizeToolbar, command };
    // When an item can be chosen.
    enum class Enabled { always, editorKey, keyDocumentEdited, canUndo, canRedo, canCopyCut, canPaste, deselect };
    struct Item {
        QString menu;
        QString title;
        QKeySequence keys;
        Action action = Action::post;
        QLatin1String request; // for Action::post; the command's name for Action::command
        Enabled enabled = Enabled::always;
    };

    static const QList<Item>& table();
    // The command of "Quit Tallowby Quillory".
    static constexpr const char* quitCommand = "quit";

    // `root` must outlive the menus.
    explicit AppMenus(AppServices& root, QObject* parent = nullptr);
    ~AppMenus() override;

    // Builds `window`'s menu bar from the shared actions.
    void install(QMainWindow& window);
    // The shared action of an item, by its title in the table.
    QAction* action(const QString& title) const;
    // The operation of the Action::command items named `name`; an item
    // whose command is not registered does nothing.
    void setCommand(const QString& name, std::function<void()> command);
    // Enables the items and titles Undo and Redo as things are now.
    void refresh();
    // Refreshes once on the next turn of the event loop.
    void scheduleRefresh();
    // Follows `window`'s undo stack and document for the enabling.
    void follow(EditorWindowController* window);

    // The editor window whose window is the key window now, or null.
    EditorWindowController* keyEditor() const;

private:
    void run(const Item& item);
    bool sendToEditedText(const QKeySequence& keys) const;

    AppServices& m_root;
    QList<QAction*> m_actions; // in table order
    QHash<QString, std::function<void()>> m_commands;
    QTimer m_refresh;
};
