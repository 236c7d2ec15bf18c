#pragma once

#include <QDialog>

class EditorToolbarArrangement;
class QListWidget;
class QPushButton;

// "Customize Toolbar": the toolbar's items in one list ("Toolbar Items"), what
// can be added in another ("Available Items": every button not on the
// toolbar, and the gaps, which may be placed any number of times). Each
// change is made to the shared arrangement at once, so every editor window
// follows while the dialog is open; "Done" closes it.
class CustomizeToolbarDialog : public QDialog {
    Q_OBJECT
public:
    // `arrangement` must outlive the dialog.
    explicit CustomizeToolbarDialog(EditorToolbarArrangement& arrangement, QWidget* parent = nullptr);

    QListWidget* toolbarItems() const { return m_toolbarItems; }
    QListWidget* availableItems() const { return m_availableItems; }

    void addSelected();
    void removeSelected();
    void moveSelected(int by);

private:
    void fill();
    void updateButtons();

    EditorToolbarArrangement& m_arrangement;
    QListWidget* m_toolbarItems;
    QListWidget* m_availableItems;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_moveUp;
    QPushButton* m_moveDown;
};
