#pragma once

#include "editing/GuideManager.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class EditorDocument;
class NotificationCenter;
class QGraphicsView;

// What the guides are laid out with: the page, its zoom and the unit their
// labels read in.
struct GuideLayoutState {
    // The page in canvas points at zoom 1 (300 × 300 without a size).
    QSizeF canvasSize;
    double contentPadding = 1.0;
    double zoom = 1.0;
    double documentDPI = 72.0;
    QString unit;
    bool operator==(const GuideLayoutState&) const = default;
};

// One ruler guide on the canvas: a 1-pixel line at every zoom inside an
// invisible 20-pixel grab band across the page, cyan when horizontal and
// purple when vertical, with a resize cursor, a label of its position while
// hovered or dragged, and a drag that shows the live position in the
// window's own feedback and commits it once, at release. Moving a guide is
// not undone and marks no document edited.
class GuideView : public QWidget {
    Q_OBJECT
public:
    static constexpr int grabAreaThickness = 20;

    GuideView(const Guide& guide, EditorDocument& document, QWidget* parent = nullptr);

    const Guide& guide() const { return m_guide; }
    // The live position, else the listed one, else the one it was made with.
    double currentPosition() const;
    QString labelText() const;
    bool isDragging() const { return m_isDragging; }
    bool isHovering() const { return m_isHovering; }
    double lineOpacity() const { return m_isHovering || m_isDragging ? 1.0 : 0.8; }

    void setLayoutState(const GuideLayoutState& state);

    // The drag as the band sees it: a change with the translation across the
    // guide in screen points, then its end.
    void updateDrag(double translation);
    void endDrag();

signals:
    // Hover or drag began or ended: the overlay puts the guide in use on top.
    void inUseChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool isHorizontal() const { return m_guide.orientation == Guide::GuideOrientation::horizontal; }
    void refreshDescription();

    Guide m_guide;
    EditorDocument& m_document;
    GuideLayoutState m_state;
    bool m_isDragging = false;
    double m_dragStartPosition = 0;
    bool m_isHovering = false;
    QPointF m_pressPoint;
};

// The guides of the run over the canvas of one window, as widgets on the
// canvas view's viewport: each guide's band only, so a pointer anywhere else
// reaches the canvas. It follows the window's wrapper (live positions, the
// rulers' additions), the guide list itself, the view's scroll and the zoom;
// "guideDidChange" makes every guide anew.
class GuideCanvasView : public QObject {
    Q_OBJECT
public:
    GuideCanvasView(QGraphicsView& view, EditorDocument& document, NotificationCenter& center,
                    QObject* parent = nullptr);
    ~GuideCanvasView() override;

    void setLayoutState(const GuideLayoutState& state);
    const GuideLayoutState& layoutState() const { return m_state; }
    // The guide views in list order.
    QList<GuideView*> guideViews() const;
    // Takes in the wrapper's changes (called again after a new open).
    void followWrapper();
    // Brings the views in line with the guide list and places them.
    void refresh();

private:
    void rebuild();
    void place(GuideView* view);
    void stackInUse();

    QGraphicsView& m_view;
    EditorDocument& m_document;
    GuideLayoutState m_state;
    QList<QPointer<GuideView>> m_views;
    QMetaObject::Connection m_wrapperConnection;
};
