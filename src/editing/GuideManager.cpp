/*
 * Keeps the ruler guides and notifies observers after writing; setGuides does so even when the new
 * list equals the old.
 */
#include "editing/GuideManager.h"

GuideManager::GuideManager(QObject* parent) : QObject(parent) {}

void GuideManager::setGuides(QList<Guide> guides)
{
    m_guides = std::move(guides);
    emit guidesChanged();
    emit changed();
}

void GuideManager::updateGuide(const QUuid& id, double position)
{
    auto it = std::find_if(m_guides.begin(), m_guides.end(), [&](const Guide& g) { return g.id == id; });
    if (it == m_guides.end())
        return;
    // Written before the first signal, because a slot may replace the list and invalidate the
    // iterator.
    it->position = position;
    emit guidesChanged();
    emit changed();
    m_guideDidChange = !m_guideDidChange;
    emit guideDidChangeChanged();
    emit changed();
    // Once more for the manager as a whole, after both values are written.
    emit changed();
}

#include "moc_GuideManager.cpp"
