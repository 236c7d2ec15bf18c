/*
 * Holds a tree's expanded ids and selected category, and signals when they change.
 */
#include "browsers/CategoryTreeState.h"

void CategoryTreeState::setExpanded(const QSet<QUuid>& expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    emit expandedChanged();
}

void CategoryTreeState::toggle(const QUuid& id)
{
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    emit expandedChanged();
}

void CategoryTreeState::setSelected(const std::optional<ContentCategory>& category)
{
    const bool same = category.has_value() == m_selected.has_value() && (!category || category->id == m_selected->id);
    // Stored even when the id is the same, so changed files or children are taken over without a
    // signal.
    m_selected = category;
    if (!same)
        emit selectedChanged();
}

#include "moc_CategoryTreeState.cpp"
