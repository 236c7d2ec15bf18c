/*
 * Lays a ring-shaped child widget around the focused control of a host, and works out where a key
 * moves the selection in a grid of cells. Each application focus change goes to follow(), which
 * picks a target through ringedFor(), watches it and its parents below the host, and calls
 * place(). Later moves, resizes and visibility changes reach place() through eventFilter(), with
 * no new choice of target. The static helpers and the two grid functions at the end use none of
 * the ring's state.
 */
#include "browsers/FocusRing.h"

#include "browsers/CategoryItemView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
constexpr qreal ringRadius = 6;
} // namespace

FocusRing::FocusRing(QWidget* host) : QWidget(host), m_host(host)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    raise();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
    // This filter stays for the ring's life: follow() stops its walk below the host, so unwatch()
    // never removes it.
    m_host->installEventFilter(this);
}

void FocusRing::leaveOut(QWidget* subtree)
{
    if (subtree)
        m_leftOut << subtree;
    // A focus already held brings no focusChanged signal, so the new exclusion is applied here.
    follow(QApplication::focusWidget());
}

QWidget* FocusRing::ringedFor(QWidget* focus, QWidget* host)
{
    // isAncestorOf() is false for the widget itself, so a focus on the host gets no ring.
    if (!focus || !host || !host->isAncestorOf(focus))
        return nullptr;
    // A category row: the list, whose rows scroll inside it.
    for (QWidget* up = focus; up && up != host; up = up->parentWidget()) {
        if (qobject_cast<CategoryListView*>(up))
            return up;
    }
    // Inside a scrolling area: the area, so the ring is not cut off.
    QWidget* ringed = focus;
    // The walk goes on up to the host, so the outermost of nested scrolling areas wins.
    for (QWidget* up = focus->parentWidget(); up && up != host; up = up->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea*>(up))
            ringed = up;
    }
    return ringed;
}

bool FocusRing::pressFocusedButton(QWidget* view, const QAbstractButton* defaultButton)
{
    auto* button = qobject_cast<QAbstractButton*>(view->focusWidget());
    // focusWidget() remembers the view's last focused child even when the focus is elsewhere,
    // hence the hasFocus() test.
    if (!button || button == defaultButton || !view->isAncestorOf(button) || !button->isEnabled()
        || !button->hasFocus())
        return false;
    // Returns at once; the click follows when the button is released a moment later.
    button->animateClick();
    return true;
}

QList<QWidget*> FocusRing::tabStops(QWidget* container)
{
    QList<QWidget*> stops;
    if (!container)
        return stops;
    // The chain runs through the whole window: every descendant is met once.
    for (QWidget* w = container->nextInFocusChain(); w && w != container; w = w->nextInFocusChain()) {
        // A widget with a focus proxy passes its focus on, so only the proxy can be a stop.
        if (container->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
            && !stops.contains(w))
            stops << w;
    }
    return stops;
}

void FocusRing::chainTabOrder(const QList<QWidget*>& controls)
{
    for (qsizetype i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1], controls[i]);
}

void FocusRing::follow(QWidget* focus)
{
    QWidget* target = ringedFor(focus, m_host);
    for (const QPointer<QWidget>& subtree : std::as_const(m_leftOut)) {
        // An entry excludes itself and what lies in it, not a parent around it; deleted entries
        // read as null.
        if (target && subtree && (subtree == target || subtree->isAncestorOf(target)))
            target = nullptr;
    }
    if (target != m_target) {
        unwatch();
        m_target = target;
        // Moves and resizes of the target or of anything between it and the
        // view move the ring.
        for (QWidget* up = target; up && up != m_host; up = up->parentWidget()) {
            up->installEventFilter(this);
            m_watched << up;
        }
    }
    place();
}

void FocusRing::unwatch()
{
    for (const QPointer<QWidget>& watched : std::as_const(m_watched)) {
        if (watched)
            watched->removeEventFilter(this);
    }
    m_watched.clear();
}

void FocusRing::place()
{
    if (!m_target || !m_target->isVisibleTo(m_host) || !m_host->isVisible()) {
        hide();
        return;
    }
    // With a gap of 1 and a width of 2 this is 3: a 100x30 target at (10, 10) gets a 106x36 ring
    // at (7, 7).
    const int out = gap + ringWidth;
    const QRect inner(m_target->mapTo(m_host, QPoint(0, 0)), m_target->size());
    // At the view's edge the ring comes inside the target, never cut off.
    const QRect outer = inner.adjusted(-out, -out, out, out) & m_host->rect();
    // Must precede the mask, which is cut from the new rect().
    setGeometry(outer);
    // Only the ring's band lies over the controls.
    setMask(QRegion(rect()) - QRegion(rect().adjusted(out, out, -out, -out)));
    show();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (watched == m_host || m_watched.contains(qobject_cast<QWidget*>(watched)))
            place();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*)
{
    if (!m_target)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), ringWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so insetting by half its width keeps the whole stroke inside
    // the widget.
    const qreal half = ringWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), ringRadius, ringRadius);
}

#include "moc_FocusRing.cpp"

int gridCellAfterKey(int key, int from, int count, int columns, int pageCells)
{
    if (count <= 0 || columns <= 0)
        return -1;
    // Also covers a selection left beyond the end after the grid has shrunk.
    if (from < 0 || from >= count) {
        switch (key) {
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        case Qt::Key_Home: case Qt::Key_PageUp: case Qt::Key_PageDown:
            return 0;
        case Qt::Key_End:
            return count - 1;
        default:
            return -1;
        }
    }
    const auto down = [&](int step) {
        if (from + step < count)
            return from + step;
        // With 10 cells in 4 columns, Down from 6 would reach 10, so it lands on 9; from 8,
        // already in the last row, it stays.
        return (from / columns < (count - 1) / columns) ? count - 1 : from;
    };
    switch (key) {
    case Qt::Key_Left:
        return std::max(0, from - 1);
    case Qt::Key_Right:
        return std::min(count - 1, from + 1);
    case Qt::Key_Up:
        return from >= columns ? from - columns : from;
    case Qt::Key_Down:
        return down(columns);
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    case Qt::Key_PageUp:
        // from % columns is the top cell of the same column, and a page is at least one row. With
        // 4 columns and 8 page cells, 9 goes to 1 and 6 stops at 2.
        return std::max(from % columns, from - std::max(columns, pageCells));
    case Qt::Key_PageDown:
        return down(std::max(columns, pageCells));
    default:
        return -1;
    }
}

GridKeyPress gridKeyPress(int key, Qt::KeyboardModifiers modifiers, int from, int count, int columns, int pageCells)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {GridKeyPress::Kind::owners};
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier)
            return {GridKeyPress::Kind::widgets};
        // Still a move when an edge leaves the cell unchanged, so the press does not fall to the
        // widget.
        return {GridKeyPress::Kind::move, gridCellAfterKey(key, from, count, columns, pageCells)};
    default:
        return {GridKeyPress::Kind::widgets};
    }
}
