#pragma once

#include "library/ContentCategory.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class CategoryTreeState;
class QVBoxLayout;
class QVariantAnimation;

// One row of a category tree: the chevron that turns while the category is
// expanded (an invisible dot in its place for a leaf), the name, and for a
// leaf holding files their count; blue while selected. A click selects the
// category and, when it has children, toggles its expansion; so do Space and
// Return, and the arrow keys move, open and close as in an item view. While
// expanded the view shows one such view per child below itself, 20 px further
// in. Expansion and selection are the owner's (CategoryTreeState), by id. On
// the accessibility bus the row is a tree item, selected or not, and expanded
// or collapsed when it has children.
class CategoryItemView : public QWidget {
    Q_OBJECT
public:
    static constexpr int indent = 20;
    static constexpr int padding = 6;

    CategoryItemView(const ContentCategory& category, CategoryTreeState& state, QWidget* parent = nullptr);

    const ContentCategory& category() const { return m_category; }
    // Shows `category` (the same id, its files or children narrowed or
    // widened): the row and the child rows already made are kept.
    void setCategory(const ContentCategory& category);
    // The clickable row itself (accessible by the category's name).
    QWidget* row() const;
    // The count shown after the name ("(12)"), empty when none is shown.
    QString countText() const;
    // The child views now shown, in order.
    QList<CategoryItemView*> childViews() const;
    // The chevron's turn in degrees (0 collapsed, 90 expanded, between while turning).
    qreal chevronAngle() const { return m_angle; }

    // The rows of `categories`, in order, in `layout` from `first` on: rows of
    // the same ids are kept and updated, rows no longer wanted are hidden and
    // kept in `parked` for when they come back (a search narrowing and
    // widening again makes no widgets).
    struct Rows {
        QVBoxLayout* layout = nullptr;
        int first = 0;
        QHash<QUuid, CategoryItemView*> parked;
    };
    static void place(Rows& rows, QWidget* parent, const QList<ContentCategory>& categories, CategoryTreeState& state);
    static QList<CategoryItemView*> placed(const Rows& rows);

private:
    class Row;
    void sync();

    ContentCategory m_category;
    CategoryTreeState& m_state;
    Row* m_row = nullptr;
    QWidget* m_children = nullptr; // made when first expanded
    Rows m_childRows;
    QVariantAnimation* m_turn = nullptr;
    qreal m_angle = 0;
    bool m_parked = false;
    // What the accessibility bus was last told of this row.
    bool m_announcedSelected = false;
    bool m_announcedExpanded = false;
};

// The category list of a browser's sidebar ("Categories"): one
// CategoryItemView per top-level category, scrolled.
class CategoryListView : public QWidget {
    Q_OBJECT
public:
    CategoryListView(CategoryTreeState& state, QWidget* parent = nullptr);

    // Replaces the rows (the state is kept: rows find it again by id).
    void setCategories(const QList<ContentCategory>& categories);
    QList<CategoryItemView*> topLevelViews() const;
    // The shown row of the category with `id`, at any depth; null when not shown.
    CategoryItemView* viewFor(const QUuid& id) const;
    // Every row shown, top to bottom (the children of expanded rows included):
    // the order the arrow keys move in.
    QList<CategoryItemView*> shownViews() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    // Tab and Backtab from a row go on from the list's own place in the
    // window's tab chain: the rows, made as categories arrive, sit at its end.
    bool focusNextPrevChild(bool next) override;

private:
    CategoryTreeState& m_state;
    QWidget* m_content = nullptr;
    CategoryItemView::Rows m_rows;
};
