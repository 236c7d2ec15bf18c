#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class SettingsStore;

// One button of the editor window's toolbar: its identifier, the name of its
// image among the application's resources (":/toolbar/IMAGE.svg") and its label.
struct EditorToolbarItem {
    QString id;
    QString image;
    QString label;

    // What a screen reader and the customize dialog call it: the label, or
    // "Tallowby Logo" for the logo, which shows none.
    QString accessibleName() const;
    // The path of its image among the resources.
    QString iconPath() const;
};

// The items of the editor window's toolbar and when each of them can be used.
// Plain values and functions: the toolbar widget, the customize dialog and
// the tests share them.
namespace EditorToolbarItems {

// The two kinds of gap between buttons; any number of each may be placed.
inline const QString space = QStringLiteral("space");
inline const QString flexibleSpace = QStringLiteral("flexibleSpace");

// The 16 buttons, in the order the customize dialog offers them.
const QList<EditorToolbarItem>& items();
// The button of `id`; null for a gap or an unknown identifier.
const EditorToolbarItem* find(const QString& id);
// The 21 identifiers of a new window's toolbar, left to right.
QStringList defaultIdentifiers();
// The 18 identifiers that may be placed: the buttons, then the two gaps.
QStringList allowedIdentifiers();
// `ids` without unknown identifiers and without a second copy of a button.
QStringList sanitized(const QStringList& ids);
// "Space" and "Flexible Space" for the gaps, else the button's accessible name.
QString displayName(const QString& id);

// What decides which buttons can be used.
struct State {
    bool windowIsKey = false;  // the toolbar's window is the key window
    bool hasDocument = false;  // its document has been read
    bool canCopyCut = false;   // something is selected
    bool canPaste = false;     // the clipboard holds copied sites
    bool canUndo = false;      // the window's undo stack
    bool canRedo = false;
    bool canArcUp = false;     // the one selected text can be bent
    bool canArcDown = false;
    bool operator==(const State&) const = default;
};

// Cut, Copy, Paste, Undo, Redo, Arc Up and Arc Down need the key window with
// its document read, and their own condition; every other button is always
// enabled, with or without a document, key or not.
bool isEnabled(const QString& id, const State& state);

} // namespace EditorToolbarItems

Q_DECLARE_METATYPE(EditorToolbarItems::State)

// The toolbar's arrangement, one for every editor window, kept in the
// settings under "EditorToolbar": what a user changes in one window's
// customize dialog, every window shows, also after a restart. Main thread.
class EditorToolbarArrangement : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1String settingsKey{"EditorToolbar"};

    // `store` must outlive the arrangement.
    explicit EditorToolbarArrangement(SettingsStore& store, QObject* parent = nullptr);

    // The identifiers shown, left to right: the stored ones, or the default set.
    const QStringList& identifiers() const { return m_identifiers; }
    // Shows and stores `ids` (sanitized); nothing happens when they are the same.
    void setIdentifiers(const QStringList& ids);
    void useDefaultSet() { setIdentifiers(EditorToolbarItems::defaultIdentifiers()); }

signals:
    void changed();

private:
    SettingsStore& m_store;
    QStringList m_identifiers;
};
