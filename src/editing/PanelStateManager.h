#pragma once

#include <QObject>

// Window state that the menus and the editor views show: whether the shared
// font and colour panels are on screen, whether the key window is an editor,
// whether its toolbar is visible and whether rulers are shown. One instance
// for the run; each value is written only when it really changes, so
// observers are not woken needlessly. Main thread only.
class PanelStateManager : public QObject {
    Q_OBJECT
public:
    explicit PanelStateManager(QObject* parent = nullptr);

    bool isFontPanelVisible() const { return m_isFontPanelVisible; }
    void setFontPanelVisible(bool visible);
    bool isColorPanelVisible() const { return m_isColorPanelVisible; }
    void setColorPanelVisible(bool visible);
    bool isKeyWindowEditor() const { return m_isKeyWindowEditor; }
    void setKeyWindowEditor(bool editor);
    bool showRulers() const { return m_showRulers; }
    void setShowRulers(bool show);
    bool isToolbarVisible() const { return m_isToolbarVisible; }
    void setToolbarVisible(bool visible);

signals:
    void changed();

private:
    void write(bool& field, bool value);

    bool m_isFontPanelVisible = false;
    bool m_isColorPanelVisible = false;
    bool m_isKeyWindowEditor = false;
    bool m_showRulers = false;
    bool m_isToolbarVisible = false;
};
