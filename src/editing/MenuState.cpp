#include "editing/MenuState.h"

void MenuState::setTextEditingActive(bool active)
{
    if (m_textEditingActive == active)
        return;
    m_textEditingActive = active;
    emit textEditingActiveChanged(active);
}

void MenuState::setCurrentPage(int page)
{
    if (m_currentPage == page)
        return;
    m_currentPage = page;
    emit currentPageChanged(page);
}

void MenuState::setTotalPages(int pages)
{
    if (m_totalPages == pages)
        return;
    m_totalPages = pages;
    emit totalPagesChanged(pages);
}
