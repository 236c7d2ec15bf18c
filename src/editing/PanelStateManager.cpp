#include "editing/PanelStateManager.h"

PanelStateManager::PanelStateManager(QObject* parent) : QObject(parent) {}

void PanelStateManager::write(bool& field, bool value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void PanelStateManager::setFontPanelVisible(bool visible) { write(m_isFontPanelVisible, visible); }
void PanelStateManager::setColorPanelVisible(bool visible) { write(m_isColorPanelVisible, visible); }
void PanelStateManager::setKeyWindowEditor(bool editor) { write(m_isKeyWindowEditor, editor); }
void PanelStateManager::setShowRulers(bool show) { write(m_showRulers, show); }
void PanelStateManager::setToolbarVisible(bool visible) { write(m_isToolbarVisible, visible); }
