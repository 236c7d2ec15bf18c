/*
 * Shows a tree of categories as nested rows that follow one shared CategoryTreeState. A click, a
 * key or an accessibility action changes that state, and its signals bring the rows up to date
 * through sync and a repaint; the rows themselves remember only what they last announced. An item
 * consists of a painted row and, once it has been expanded, a box of child items. When the
 * categories change, place matches items by id and parks the ones no longer wanted. The list gives
 * the focus to one row and supplies the order in which the arrow keys walk.
 */
#include "browsers/CategoryItemView.h"

#include "browsers/CategoryTreeState.h"

#include <QAccessible>
#include <QApplication>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <functional>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// The name starts 2 * 4 + 10 + 6 = 24 pixels after the padding. sizeHint, shownName and paintEvent
// each add this up themselves, so a changed gap must go into all three, or the name is cut for
// another width than the one painted.
constexpr int markSize = 10;
constexpr int markPadding = 4;
constexpr int spacing = 6;
constexpr qreal radius = 6;
const QColor selectedFill(0, 122, 255);
} // namespace

// The painted row: all of its padded rectangle takes clicks. It has the
// keyboard focus while the list has it, and the arrow keys move it.
class CategoryItemView::Row : public QWidget {
public:
    // Reads the owner's category at once, so the owner must have set it before making its row.
    explicit Row(CategoryItemView& owner) : QWidget(&owner), m_owner(owner)
    {
        installAccessibility();
        setAccessibleName(owner.m_category.name);
        setAccessibleDescription(owner.countText());
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A click leaves the focus where it is (the search field keeps it);
        // the list hands it to a row, and the arrow keys move it.
        setFocusPolicy(Qt::NoFocus);
    }

    CategoryItemView& owner() const { return m_owner; }

    // The vertical policy is Fixed, so the height given here is the one the row gets: one line of
    // text with padding above and below.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int width = 2 * padding + 2 * markPadding + markSize + spacing + metrics.horizontalAdvance(m_owner.m_category.name)
                          + spacing + metrics.horizontalAdvance(m_owner.countText());
        return {width, metrics.height() + 2 * padding};
    }

    // The name as it fits beside the mark and the count: cut short with an
    // ellipsis when the row is too narrow, the whole name then in the tip.
    QString shownName() const
    {
        const qreal left = padding + 2 * markPadding + markSize + spacing;
        // What is left for the name is the width less both paddings and the 24 pixels of the mark.
        // A count takes its own width and 6 more. In a very narrow row this goes negative, hence
        // the floor of 0 below.
        qreal room = width() - padding - left;
        const QString count = m_owner.countText();
        if (!count.isEmpty())
            room -= spacing + QFontMetricsF(captionFont()).horizontalAdvance(count);
        return QFontMetricsF(font()).elidedText(m_owner.m_category.name, Qt::ElideRight, std::max<qreal>(0, room));
    }

    // The tip depends on width, font, name and count, so this has to run after a change to one of
    // them; resizeEvent, changeEvent and setCategory do that.
    void syncToolTip()
    {
        const QString& name = m_owner.m_category.name;
        setToolTip(shownName() == name ? QString() : name);
    }

    // What a click does: selects the category and opens or closes it.
    void press()
    {
        // A copy, because setSelected signals listeners, and one that replaced the owner's
        // category would otherwise change the children and id used below.
        const ContentCategory category = m_owner.m_category;
        CategoryTreeState& state = m_owner.m_state;
        state.setSelected(category);
        if (!category.children.isEmpty())
            state.toggle(category.id);
    }

    // Tells the accessibility bus that the row's selection or expansion changed.
    void announce(bool selection, bool expansion)
    {
        // The flags say which states changed, not their new values; those are read back through
        // Accessible::state. Expanded and collapsed flip together, so both are marked. The tree
        // state must already hold the new value when this is called.
        QAccessible::State changed;
        changed.selected = selection;
        changed.expanded = expansion;
        changed.collapsed = expansion;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }

    // A tree item on the bus: selectable, and expandable when it has
    // children, with its present states; its action is the click's.
    class Accessible : public QAccessibleWidget {
    public:
        explicit Accessible(Row* row) : QAccessibleWidget(row, QAccessible::TreeItem) {}

        // Computed from the shared state on each request, so there is no copy to keep in step. A
        // leaf reports neither expanded nor collapsed.
        QAccessible::State state() const override
        {
            QAccessible::State state = QAccessibleWidget::state();
            const CategoryItemView& owner = static_cast<Row*>(widget())->owner();
            state.selectable = true;
            state.selected = owner.m_state.isSelected(owner.m_category.id);
            if (!owner.m_category.children.isEmpty()) {
                state.expandable = true;
                const bool expanded = owner.m_state.isExpanded(owner.m_category.id);
                state.expanded = expanded;
                state.collapsed = !expanded;
            }
            return state;
        }

        QStringList actionNames() const override
        {
            return QStringList{pressAction()} + QAccessibleWidget::actionNames();
        }

        void doAction(const QString& actionName) override
        {
            if (actionName == pressAction())
                static_cast<Row*>(widget())->press();
            else
                QAccessibleWidget::doAction(actionName);
        }
    };

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        syncToolTip();
    }

    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            syncToolTip();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const ContentCategory& category = m_owner.m_category;
        CategoryTreeState& state = m_owner.m_state;
        const bool parent = !category.children.isEmpty();
        const bool expanded = parent && state.isExpanded(category.id);
        switch (event->key()) {
        case Qt::Key_Up: moveTo(-1); break;
        case Qt::Key_Down: moveTo(1); break;
        // For an open parent the next shown row is its first child, so moving down one steps into
        // the branch. On a leaf the key does nothing but is still accepted.
        case Qt::Key_Right:
            if (parent && !expanded)
                state.toggle(category.id);
            else if (expanded)
                moveTo(1);
            break;
        // Closes an open row first; a second press then goes up to the parent row. A closed
        // top-level row has no parent row and stays put.
        case Qt::Key_Left:
            if (expanded)
                state.toggle(category.id);
            else if (CategoryItemView* up = parentRow())
                up->m_row->select();
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter: press(); break;
        // Returning skips the accept below, so keys the row does not use travel on to the parent
        // widgets.
        default: QWidget::keyPressEvent(event); return;
        }
        event->accept();
    }

    // Acts on release and only while the pointer is over the row, so dragging off before letting
    // go cancels the click.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        press();
    }

    // The focus ring is drawn from hasFocus in paintEvent, so gaining and losing the focus both
    // need a repaint.
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        update();
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = m_owner.m_state.isSelected(m_owner.m_category.id);
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(selectedFill);
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
            // The keyboard's row: a white ring inside the blue.
            if (hasFocus()) {
                painter.setPen(QPen(Qt::white, 2));
                painter.setBrush(Qt::NoBrush);
                // A 2 pixel pen centred 2.5 pixels in covers 1.5 to 3.5 pixels from the edge,
                // which leaves a rim of blue outside the white.
                painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), radius - 2, radius - 2);
            }
        } else if (hasFocus()) {
            painter.setPen(QPen(selectedFill, 2));
            painter.setBrush(Qt::NoBrush);
            // Moving in by half the pen's width keeps the whole stroke inside the row, where it is
            // not clipped.
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
        }
        const QRectF inner = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
        const QRectF mark(inner.left() + markPadding, inner.center().y() - markSize / 2.0, markSize, markSize);
        if (!m_owner.m_category.children.isEmpty()) {
            painter.save();
            // The chevron is drawn around the origin, so the painter is moved to the mark's centre
            // before it is turned. At 0 degrees it points right, at 90 down.
            painter.translate(mark.center());
            painter.rotate(m_owner.m_angle);
            QPainterPath chevron;
            chevron.moveTo(-2, -4.5);
            chevron.lineTo(2.5, 0);
            chevron.lineTo(-2, 4.5);
            painter.setPen(QPen(QColor(142, 142, 147), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(chevron);
            painter.restore();
        }
        // A leaf's dot takes its place but is not seen.
        qreal x = mark.right() + markPadding + spacing;
        const QColor primary = palette().color(QPalette::WindowText);
        painter.setPen(selected ? QColor(Qt::white) : primary);
        const QFontMetricsF metrics(font());
        const QString name = shownName();
        const QRectF text(x, inner.top(), inner.right() - x, inner.height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);
        const QString count = m_owner.countText();
        if (!count.isEmpty()) {
            painter.setFont(captionFont());
            QColor color = selected ? QColor(255, 255, 255, 178) : QColor(Qt::gray);
            painter.setPen(color);
            // Moves on by the width of the name as drawn, ellipsis included. The metrics were
            // taken from the row's font, so the caption font now set on the painter does not
            // affect them.
            x += metrics.horizontalAdvance(name) + spacing;
            painter.drawText(QRectF(x, inner.top(), inner.right() - x, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             count);
        }
    }

private:
    // Used both for measuring in shownName and for painting, so the room kept for the count fits
    // what is drawn. A 20 point row font gives a 17 point caption.
    QFont captionFont() const
    {
        QFont caption = font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        return caption;
    }

    static void installAccessibility()
    {
        // The static is initialised once, so the factory is installed a single time however many
        // rows are made.
        static const bool installed = [] {
            QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
                // Row has no Q_OBJECT macro, so qobject_cast cannot recognise it and dynamic_cast
                // is needed. Returning null for other objects leaves them to Qt's other factories.
                auto* row = object && object->isWidgetType() ? dynamic_cast<Row*>(static_cast<QWidget*>(object))
                                                             : nullptr;
                return row ? new Accessible(row) : nullptr;
            });
            return true;
        }();
        Q_UNUSED(installed);
    }

    // The row whose child this one is; null for a top-level row. A child row
    // sits in its parent's box of children.
    CategoryItemView* parentRow() const
    {
        // Two steps up: from the item to the box of children, then to the item that owns the box.
        // Above a top-level item stands the scroll area's content widget, whose parent is no
        // CategoryItemView, so the cast gives null.
        QWidget* children = m_owner.parentWidget();
        return children ? qobject_cast<CategoryItemView*>(children->parentWidget()) : nullptr;
    }

    // Selects this row's category and gives the row the focus, in view.
    void select()
    {
        m_owner.m_state.setSelected(m_owner.m_category);
        // The NoFocus policy keeps out only clicks and the Tab key; a direct setFocus still works.
        setFocus(Qt::OtherFocusReason);
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(this, 0, 0);
                break;
            }
        }
    }

    // Moves `step` rows up or down among the rows shown, as an item view does.
    void moveTo(int step)
    {
        CategoryListView* list = nullptr;
        for (QWidget* up = parentWidget(); up && !list; up = up->parentWidget())
            list = qobject_cast<CategoryListView*>(up);
        if (!list)
            return;
        const QList<CategoryItemView*> rows = list->shownViews();
        const qsizetype at = rows.indexOf(&m_owner);
        // There is no wrapping: Up on the first row gives 0 - 1 = -1 and leaves everything as it
        // is.
        if (at < 0 || at + step < 0 || at + step >= rows.size())
            return;
        rows[at + step]->m_row->select();
    }

    CategoryItemView& m_owner;
};

CategoryItemView::CategoryItemView(const ContentCategory& category, CategoryTreeState& state, QWidget* parent)
    : QWidget(parent), m_category(category), m_state(state)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_row = new Row(*this);
    layout->addWidget(m_row);
    // Set directly, so a row made for an already open category starts with its chevron turned
    // instead of animating.
    m_angle = state.isExpanded(category.id) ? 90 : 0;
    connect(&state, &CategoryTreeState::expandedChanged, this, &CategoryItemView::sync);
    // Each selection change reaches every row, but only rows whose own state flipped announce it:
    // going from A to B gives one announcement from A and one from B.
    connect(&state, &CategoryTreeState::selectedChanged, m_row, [this] {
        m_row->update();
        const bool selected = m_state.isSelected(m_category.id);
        if (selected != m_announcedSelected) {
            m_announcedSelected = selected;
            m_row->announce(true, false);
        }
    });
    // Both flags take the present state before sync runs, so building a row announces nothing.
    m_announcedSelected = state.isSelected(category.id);
    m_announcedExpanded = !category.children.isEmpty() && state.isExpanded(category.id);
    sync();
}

// Expects the same category id with new content, as place ensures by matching on the id. Child
// rows that exist are updated even while collapsed, so the branch is current when it is opened
// again. The closing sync is needed because children may have appeared or vanished.
void CategoryItemView::setCategory(const ContentCategory& category)
{
    m_category = category;
    m_row->setAccessibleName(category.name);
    m_row->setAccessibleDescription(countText());
    m_row->syncToolTip();
    m_row->updateGeometry();
    m_row->update();
    if (m_children)
        place(m_childRows, m_children, m_category.children, m_state);
    sync();
}

QWidget* CategoryItemView::row() const
{
    return m_row;
}

// Only a leaf with files shows a count, such as "(12)" for twelve files; a parent or an empty leaf
// shows none.
QString CategoryItemView::countText() const
{
    if (!m_category.children.isEmpty() || m_category.contentFiles.isEmpty())
        return {};
    return QStringLiteral("(%1)").arg(m_category.contentFiles.size());
}

QList<CategoryItemView*> CategoryItemView::childViews() const
{
    return m_children ? placed(m_childRows) : QList<CategoryItemView*>();
}

// Makes the layout match the categories while reusing views by id. With A, B, C shown and C, A, D
// wanted, B is parked, C moves to the front, A is then already in place and D is created. A parked
// view returns with its child rows if its id comes back.
void CategoryItemView::place(Rows& rows, QWidget* parent, const QList<ContentCategory>& categories,
                             CategoryTreeState& state)
{
    QSet<QUuid> wanted;
    for (const ContentCategory& category : categories)
        wanted.insert(category.id);
    // placed returns a separate list, so views can leave the layout during the loop.
    for (CategoryItemView* view : placed(rows)) {
        if (!wanted.contains(view->m_category.id)) {
            // Leaving the layout does not change the parent, so the parent widget still owns a
            // parked view and deletes it in the end.
            rows.layout->removeWidget(view);
            view->m_parked = true;
            view->hide();
            rows.parked.insert(view->m_category.id, view);
        }
    }
    QHash<QUuid, CategoryItemView*> shown;
    for (CategoryItemView* view : placed(rows))
        shown.insert(view->m_category.id, view);
    int at = rows.first;
    for (const ContentCategory& category : categories) {
        CategoryItemView* view = shown.value(category.id);
        if (!view)
            view = rows.parked.take(category.id);
        if (view) {
            // Cleared before setCategory, whose sync returns at once for a parked row and would
            // leave the chevron and children out of date.
            view->m_parked = false;
            view->setCategory(category);
        } else {
            view = new CategoryItemView(category, state, parent);
        }
        // A new or parked view has index -1 and is inserted here too. Inserting pushes later
        // entries down, so the list's stretch stays last.
        if (rows.layout->indexOf(view) != at) {
            rows.layout->removeWidget(view);
            rows.layout->insertWidget(at, view);
        }
        if (view->isHidden())
            view->show();  // at once, not on the next turn of the loop
        ++at;
    }
}

// Gives the views in layout order. Entries without a widget, such as the list's stretch, fail the
// cast and are skipped.
QList<CategoryItemView*> CategoryItemView::placed(const Rows& rows)
{
    QList<CategoryItemView*> views;
    for (int i = 0; i < rows.layout->count(); ++i) {
        if (auto* view = qobject_cast<CategoryItemView*>(rows.layout->itemAt(i)->widget()))
            views << view;
    }
    return views;
}

// Runs for each expansion change in the tree, whichever category it concerns, so each step first
// checks whether this row is affected. It settles the announcement, then the chevron, then the
// child box.
void CategoryItemView::sync()
{
    // A parked row is brought up to date when it is placed again.
    if (m_parked)
        return;
    const bool expanded = !m_category.children.isEmpty() && m_state.isExpanded(m_category.id);
    if (expanded != m_announcedExpanded) {
        m_announcedExpanded = expanded;
        m_row->announce(false, true);
    }
    // The comparison further down adds 1 to both sides because qFuzzyCompare is unreliable against
    // 0, the target of a closed row.
    const qreal target = expanded ? 90 : 0;
    if (!isVisible()) {
        // Nobody sees the turn: no animation to run.
        if (m_turn)
            m_turn->stop();
        m_angle = target;
    } else if (!qFuzzyCompare(m_angle + 1, target + 1)
               && (!m_turn || m_turn->state() != QAbstractAnimation::Running || m_turn->endValue().toReal() != target)) {
        // A turn stopped half way or when the row was hidden is started again:
        // its end alone does not say the chevron got there.
        if (!m_turn) {
            m_turn = new QVariantAnimation(this);
            m_turn->setDuration(200);
            m_turn->setEasingCurve(QEasingCurve::InOutQuad);
            connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                m_angle = value.toReal();
                m_row->update();
            });
        }
        m_turn->stop();
        // Starts from where the chevron stands, so a row closed while it is at 40 degrees turns
        // back from 40 to 0 without a jump.
        m_turn->setStartValue(m_angle);
        m_turn->setEndValue(target);
        m_turn->start();
    }
    // Child rows are made when first shown; collapsing only hides them, and
    // each keeps its own expansion in the owner's state.
    if (expanded && !m_children) {
        m_children = new QWidget(this);
        m_childRows.layout = new QVBoxLayout(m_children);
        // The boxes nest, so the margins add up: rows two levels down start 2 * indent to the
        // right of the top-level rows.
        m_childRows.layout->setContentsMargins(indent, 0, 0, 0);
        m_childRows.layout->setSpacing(0);
        static_cast<QVBoxLayout*>(layout())->addWidget(m_children);
        // Each child made here runs its own sync, so a branch whose descendants are already
        // expanded is built to its full depth in one go.
        place(m_childRows, m_children, m_category.children, m_state);
    }
    if (m_children)
        m_children->setVisible(expanded);
}

CategoryListView::CategoryListView(CategoryTreeState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setAccessibleName(QStringLiteral("Categories"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The content takes the width of the viewport and there is no horizontal bar, so long names
    // are shortened by their rows instead of being scrolled.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(scroll);
    m_rows.layout = new QVBoxLayout(m_content);
    m_rows.layout->setContentsMargins(8, 0, 8, 8);
    m_rows.layout->setSpacing(0);
    // Takes up the spare height, so a few rows stay together at the top.
    m_rows.layout->addStretch(1);
    scroll->setWidget(m_content);
    outer->addWidget(scroll);
    // One stop in the tab chain, as an item view: the focus goes on to the
    // selected row, or the first.
    setFocusPolicy(Qt::TabFocus);
    scroll->setFocusPolicy(Qt::NoFocus);
}

void CategoryListView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    const QList<CategoryItemView*> rows = shownViews();
    // value(0) gives null for an empty list, and the focus then stays on the list. A selected
    // category inside a collapsed branch is not among the rows, so the first row gets the focus
    // without being selected.
    CategoryItemView* target = rows.value(0);
    for (CategoryItemView* view : rows) {
        if (m_state.isSelected(view->category().id))
            target = view;
    }
    if (target)
        target->row()->setFocus(event->reason());
}

// Takes Tab out of the list when a row has the focus. Going backwards, the usual search could stop
// at the list itself, whose focusInEvent would send the focus straight back to a row.
bool CategoryListView::focusNextPrevChild(bool next)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == this || !isAncestorOf(focus))
        return QWidget::focusNextPrevChild(next);
    for (QWidget* candidate = next ? nextInFocusChain() : previousInFocusChain(); candidate && candidate != this;
         candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain()) {
        // Passes over the list's own descendants, so Tab does not move from row to row; the arrow
        // keys do that.
        if (isAncestorOf(candidate) || candidate->focusProxy())
            continue;
        if ((candidate->focusPolicy() & Qt::TabFocus) && candidate->isEnabled() && candidate->isVisibleTo(window())
            && candidate->window() == window()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

// Walks depth first with parents ahead of their children, which is the order from top to bottom on
// screen. With A open over A1 and A2, followed by B, it gives A, A1, A2, B. moveTo relies on this
// order.
QList<CategoryItemView*> CategoryListView::shownViews() const
{
    QList<CategoryItemView*> shown;
    std::function<void(const QList<CategoryItemView*>&)> walk = [&](const QList<CategoryItemView*>& views) {
        for (CategoryItemView* view : views) {
            if (view->isHidden())
                continue;
            shown << view;
            if (!view->category().children.isEmpty() && m_state.isExpanded(view->category().id))
                walk(view->childViews());
        }
    };
    walk(topLevelViews());
    return shown;
}

// Rows whose ids remain keep their widgets and child boxes; only their content is replaced.
void CategoryListView::setCategories(const QList<ContentCategory>& categories)
{
    CategoryItemView::place(m_rows, m_content, categories, m_state);
}

QList<CategoryItemView*> CategoryListView::topLevelViews() const
{
    return CategoryItemView::placed(m_rows);
}

// Descends only into expanded branches, so the result is null for a category inside a collapsed
// one as well as for an unknown id, and callers must be ready for that.
CategoryItemView* CategoryListView::viewFor(const QUuid& id) const
{
    std::function<CategoryItemView*(const QList<CategoryItemView*>&)> find =
        [&](const QList<CategoryItemView*>& views) -> CategoryItemView* {
        for (CategoryItemView* view : views) {
            if (view->category().id == id)
                return view;
            if (m_state.isExpanded(view->category().id)) {
                if (CategoryItemView* found = find(view->childViews()))
                    return found;
            }
        }
        return nullptr;
    };
    return find(topLevelViews());
}

#include "moc_CategoryItemView.cpp"
