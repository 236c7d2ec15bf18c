#include "editing/MenuState.h"

void MenuState::setTextEditingActive(bool active)
{
    if (m_textEditingActive == active)
        return;
    m_textEditingActive = active;
    emit textEditingActiveChanged(active);
}
