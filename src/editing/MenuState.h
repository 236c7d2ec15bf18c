#pragma once

#include <QObject>

// What the menus of the application show about the editor as a whole, shared
// by every window for the run. Main thread only.
class MenuState : public QObject {
    Q_OBJECT
public:
    MenuState() = default;

    // True while a text site is being edited in place: the Font menu's text
    // commands apply to it and the Edit menu's commands belong to the text.
    bool isTextEditingActive() const { return m_textEditingActive; }
    void setTextEditingActive(bool active);

signals:
    void textEditingActiveChanged(bool active);

private:
    bool m_textEditingActive = false;
};
