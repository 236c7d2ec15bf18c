#include "editing/MenuState.h"

MenuState& MenuState::shared()
{
    static MenuState* state = new MenuState;
    return *state;
}

void MenuState::setTextEditingActive(bool active)
{
    if (m_textEditingActive == active)
        return;
    m_textEditingActive = active;
    emit textEditingActiveChanged(active);
}
