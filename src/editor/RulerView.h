#pragma once

#include "editor/RulerLayout.h"

#include <QPushButton>
#include <QTimer>
#include <QWidget>

class EditorDocument;
class QMenu;

// Draws one ruler's baseline, ticks and labels from its layout.
namespace RulerCanvas {
void drawTicks(QPainter& painter, QSizeF size, const RulerInput& input, const QPalette& palette);
}

// A push button drawn turned by a quarter to the left, reading bottom to top,
// for the upright ruler.
class RotatedButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One ruler beside the editor's canvas: inch or centimetre ticks that follow
// the zoom and scroll, a button over it while hovered that adds a guide
// across the page, and a context menu that hides the rulers or removes every
// guide. The guides and the switch that shows the rulers are the run's own,
// so the ruler changes them for every editor window.
class RulerView : public QWidget {
    Q_OBJECT
public:
    // What the canvas pane hands down on every change.
    struct State {
        double zoom = 1.0;
        QString unit;
        QPointF scrollOffset;
        double contentPadding = 1.0;
        QSizeF scrollViewSize;
        QSizeF canvasSize;
        bool operator==(const State&) const = default;
    };

    static constexpr int hoverDelayMs = 50;

    RulerView(RulerOrientation orientation, EditorDocument& document, QWidget* parent = nullptr);

    RulerOrientation orientation() const { return m_orientation; }
    void setState(const State& state);
    const State& state() const { return m_state; }
    // The layout input as painted now, the document's dpi read afresh.
    RulerInput input() const;

    // Appends a guide across the page at the middle of the visible area.
    void addGuide();

    bool isHovering() const { return m_isHovering; }
    // The pointer entered (true) or left the ruler or its button; only the
    // last of a quick succession takes effect, after the hover delay.
    void hover(bool inside);
    QPushButton* addGuideButton() const { return m_button; }
    QMenu* contextMenu() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovering(bool hovering);
    void placeButton();
    void announceGuides();

    RulerOrientation m_orientation;
    EditorDocument& m_document;
    State m_state;
    QPushButton* m_button;
    QMenu* m_menu;
    QTimer m_hoverTimer;
    bool m_pendingHover = false;
    bool m_isHovering = false;
};

// The ruler above the canvas, "Horizontal Ruler".
class HorizontalRulerView : public RulerView {
    Q_OBJECT
public:
    explicit HorizontalRulerView(EditorDocument& document, QWidget* parent = nullptr);
};

// The ruler left of the canvas, "Vertical Ruler": it runs the pane's full
// height, its scale 25 lower to line up with the canvas.
class VerticalRulerView : public RulerView {
    Q_OBJECT
public:
    explicit VerticalRulerView(EditorDocument& document, QWidget* parent = nullptr);
};
