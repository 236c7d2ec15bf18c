#pragma once

#include "editing/PanelStateManager.h"
#include "editor/EditorToolbarItems.h"

#include <QHash>
#include <QPointer>
#include <QToolBar>

class QToolButton;

// The editor window's toolbar: one button per item of the shared arrangement,
// its label under its icon and named by its label (the logo, which shows
// none, "Tallowby Logo"), with the gaps between them. A button that cannot be
// used is drawn at 0.4 opacity and does not respond.
//
// The toolbar only tells which button was pressed; the window routes it. It
// follows every change of the arrangement, and its context menu offers the
// "Customize Toolbar" dialog, which edits the arrangement of every window.
class EditorToolbar : public QToolBar {
    Q_OBJECT
public:
    static constexpr double disabledOpacity = 0.4;

    // `arrangement` is the application's one; it must outlive the toolbar.
    explicit EditorToolbar(EditorToolbarArrangement& arrangement, QWidget* parent = nullptr);

    // The identifiers shown, left to right, gaps included.
    QStringList identifiers() const;
    // The button of an item; null when the arrangement leaves it out.
    QToolButton* button(const QString& id) const;
    // Enables each button as the state says.
    void setState(const EditorToolbarItems::State& state);
    const EditorToolbarItems::State& state() const { return m_state; }

    // The toolbar as the panel state follows the key window's: its window's
    // environment answers toolbarOf() with this.
    WindowToolbar& windowToolbar() { return m_windowToolbar; }

    // Opens the "Customize Toolbar" dialog over this toolbar's window (window
    // modal) and returns it; it closes itself on "Done".
    QDialog* showCustomizeDialog();

signals:
    void itemTriggered(const QString& id);

private:
    class Visibility : public WindowToolbar {
    public:
        explicit Visibility(QToolBar* toolbar);
        bool isVisible() const override;

    private:
        QToolBar* m_toolbar;
    };

    void rebuild();
    void applyState();

    EditorToolbarArrangement& m_arrangement;
    EditorToolbarItems::State m_state;
    QStringList m_shown;
    QHash<QString, QToolButton*> m_buttons;
    QPointer<QDialog> m_dialog;
    Visibility m_windowToolbar{this};
};
