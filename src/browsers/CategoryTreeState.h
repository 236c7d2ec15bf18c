#pragma once

#include "library/ContentCategory.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>

// What a category list's owner keeps of it: the ids shown expanded and the
// selected category. Held by id, outside the rows, so both survive the list
// being rebuilt or narrowed by a search.
class CategoryTreeState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QSet<QUuid>& expanded() const { return m_expanded; }
    bool isExpanded(const QUuid& id) const { return m_expanded.contains(id); }
    // Emits expandedChanged only when the set differs.
    void setExpanded(const QSet<QUuid>& expanded);
    void toggle(const QUuid& id);

    const std::optional<ContentCategory>& selected() const { return m_selected; }
    bool isSelected(const QUuid& id) const { return m_selected && m_selected->id == id; }
    // Emits selectedChanged only when the id changes (or between none and one).
    void setSelected(const std::optional<ContentCategory>& category);

signals:
    void expandedChanged();
    void selectedChanged();

private:
    QSet<QUuid> m_expanded;
    std::optional<ContentCategory> m_selected;
};
