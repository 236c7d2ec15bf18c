#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractButton;

// A ring in the focus colour around the control of one view that has the
// keyboard focus: buttons, sliders, the search field, the category list and
// the grid alike, whatever the style draws of its own (the flat buttons and
// the frameless search field draw nothing). A category row or a cell shows
// itself as the keyboard's; the ring then goes around their list or grid.
//
// A child of the view lying over the others; what must lie above it (the
// enlarged preview) is made after it and left out. It takes no clicks and
// covers only the ring itself.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int ringWidth = 2;
    static constexpr int gap = 1;

    explicit FocusRing(QWidget* host);

    // The focus inside `subtree` is not ringed here.
    void leaveOut(QWidget* subtree);
    // The control ringed now; null while the view holds no focus.
    QWidget* target() const { return m_target; }
    // The widget the ring goes around while `focus` has the focus in `host`.
    static QWidget* ringedFor(QWidget* focus, QWidget* host);

    // Return and Enter on a focused button of `view` press it, as Space
    // does; the view's default button keeps its own. Whether one was pressed.
    static bool pressFocusedButton(QWidget* view, const QAbstractButton* defaultButton);

    // The controls inside `container` that Tab stops at, in the tab chain's order.
    static QList<QWidget*> tabStops(QWidget* container);
    // Puts `controls` one after the other in their window's tab chain.
    static void chainTabOrder(const QList<QWidget*>& controls);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(QWidget* focus);
    void place();
    void unwatch();

    QWidget* m_host;
    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched;
    QList<QPointer<QWidget>> m_leftOut;
};

// The cell of a grid of `count` cells in rows of `columns` that a key moves
// the selection to from cell `from` (-1: none selected, so every moving key
// starts on a cell, End on the last); `pageCells` cells make a page. -1 for a
// key that does not move it. Down (or Page Down) from a row above a shorter
// last row lands on its last cell.
int gridCellAfterKey(int key, int from, int count, int columns, int pageCells);

// What a key pressed in a grid of cells does: Return and Enter are left to
// the grid's owner (its default action takes the selected cell); a moving
// key without modifiers (the keypad's count as none) moves the selection to
// `cell` (gridCellAfterKey; -1 when there is no cell); any other press is the
// widget's own.
struct GridKeyPress {
    enum class Kind { widgets, owners, move };
    Kind kind = Kind::widgets;
    int cell = -1;
};
GridKeyPress gridKeyPress(int key, Qt::KeyboardModifiers modifiers, int from, int count, int columns, int pageCells);
