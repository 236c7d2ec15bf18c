#pragma once

#include "canvas/SiteToolbarRequests.h"

#include <QHash>
#include <QWidget>

class QToolButton;

// The floating toolbar above a frame whose photo is edited: replace, nudge,
// zoom and rotate the photo. It keeps no state; each press reports its button
// once, and the owner posts what the button stands for.
class FrameFormattingToolbar : public QWidget {
    Q_OBJECT
public:
    explicit FrameFormattingToolbar(QWidget* parent = nullptr);

    QToolButton* button(FrameToolbarButton::Action action) const { return m_buttons.value(int(action)); }

signals:
    void pressed(FrameToolbarButton::Action action);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHash<int, QToolButton*> m_buttons;
};
