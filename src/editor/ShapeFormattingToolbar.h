#pragma once

#include "artwork/ShapeAttributes.h"
#include "editor/ShapeStyleThrottle.h"

#include <QWidget>

#include <array>

class QComboBox;
class ToolbarColorWell;

// The floating toolbar below a shape whose style is edited: outline thickness,
// fill colour and outline colour. The controls edit the toolbar's own copy;
// the copy goes to the shape through the throttle (at most one change per
// 0.1 s, the latest always last).
class ShapeFormattingToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<double, 13> outlineSizes{0, 0.5, 1, 1.5, 2, 3, 4, 5, 6, 8, 10, 30, 100};

    explicit ShapeFormattingToolbar(const ShapeAttributes& attributes,
                                    ShapeStyleThrottle::Clock clock = ShapeStyleThrottle::Clock::system(),
                                    QWidget* parent = nullptr);

    // The copy the controls show.
    const ShapeAttributes& attributes() const { return m_attributes; }
    // The shape's own style (its entry changed): the controls follow it
    // unless the user's latest change is still on its way.
    void setAttributes(const ShapeAttributes& attributes);

    QComboBox* thicknessBox() const { return m_thickness; }
    ToolbarColorWell* fillWell() const { return m_fill; }
    ToolbarColorWell* outlineWell() const { return m_outline; }
    ShapeStyleThrottle& throttle() const { return *m_throttle; }

signals:
    // A style for the shape, let through by the throttle.
    void attributeChanged(const ShapeAttributes& attributes);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void userChanged(const ShapeAttributes& changed);
    void showAttributes();

    ShapeAttributes m_attributes;
    ShapeStyleThrottle* m_throttle;
    QComboBox* m_thickness;
    ToolbarColorWell* m_fill;
    ToolbarColorWell* m_outline;
};
