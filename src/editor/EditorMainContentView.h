#pragma once

#include "canvas/SitePreferences.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>

class CanvasScene;
class EditorBottomBar;
class EditorCanvasView;
class EditorDocument;
class GuideCanvasView;
class HorizontalRulerView;
class NotificationCenter;
class SiteStatsOverlayView;
class VerticalRulerView;
class QLabel;
class QProgressBar;
class QPushButton;
class SiteToolbarOverlay;
class TextEditing;

// The right-hand pane of an editor window: the page of the selected panel,
// scrollable and zoomable, the loading overlay over it and the bottom bar.
//
// The page fills its canvas size × zoom pixels inside a frame 1 pixel wider
// on every side; while the frame is smaller than the visible area it is
// centred. A click beside the page deselects every site.
class EditorMainContentView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<QString()> pageStats;
        std::function<void()> zoomIn;
        std::function<void()> zoomOut;
        // The panel a list position shows.
        std::function<int(qint64 page)> panelForPage;
    };

    EditorMainContentView(EditorDocument& document, NotificationCenter& center, Actions actions,
                          QWidget* parent = nullptr);
    ~EditorMainContentView() override;

    // The values of the editor view this pane shows.
    void setPhysicalCanvasSize(QSizeF size);
    void setZoom(double zoom);
    void setSelectedPage(int page);
    // The page text changed (the unit, the page, the document).
    void refreshStatus();
    // The "measurements" setting the rulers, guides and read-out show.
    void setMeasurements(const QString& measurements);
    const QString& measurements() const { return m_measurements; }

    double zoom() const { return m_zoom; }
    // The visible size of the page's scroll area.
    QSizeF scrollViewSize() const;
    // How far the page is scrolled right and down, in screen points.
    QPointF scrollOffset() const;
    // The page group's frame in the scroll content: zoom × size plus the padding.
    QSizeF pageFrameSize() const;
    bool initialFitApplied() const { return m_initialFitApplied; }

    EditorDocument& document() const { return m_document; }
    CanvasScene& scene() const { return *m_scene; }
    TextEditing& textEditing() const { return *m_textEditing; }
    EditorCanvasView& canvasView() const { return *m_view; }
    EditorBottomBar& bottomBar() const { return *m_bottomBar; }
    // The rulers, shown while the run's showRulers is on; the guides over the
    // canvas; the selection read-out of the bottom bar.
    HorizontalRulerView& horizontalRuler() const { return *m_horizontalRuler; }
    VerticalRulerView& verticalRuler() const { return *m_verticalRuler; }
    GuideCanvasView& guides() const { return *m_guides; }
    SiteStatsOverlayView& siteStats() const { return *m_siteStats; }
    // The area the canvas is laid out in: the view less its scroll bars.
    QSizeF visibleCanvasSize() const;

    // The loading overlay; hidden when nothing is loading or rendering.
    QWidget& overlay() const { return *m_overlay; }
    QString overlayText() const;

    // What the selected sites report, for the handles and toolbars.
    const QList<SiteTransformData>& siteTransforms() const { return m_siteTransforms; }
    const QList<SiteToolbarData>& siteToolbars() const { return m_siteToolbars; }
    // The floating formatting toolbars on the canvas view's viewport.
    SiteToolbarOverlay& toolbarOverlay() const { return *m_toolbarOverlay; }

signals:
    // The pane asks for a new zoom (the picker, the slider, the initial fit).
    void zoomRequested(double zoom);
    void scrollViewSizeChanged(QSizeF size);
    void graphicsPickerRequested();
    // A picture chosen for a frame could not be used.
    void frameImageFailed(const QString& path, const QString& reason);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyInitialFit(QSizeF available);
    void updateLoadingState();
    void updateOverlay();
    void layOutPage();
    // Hands the zoom, scroll, page and unit to the rulers and guides.
    void updateRulersAndGuides();
    void showSiteToolbars();

    EditorDocument& m_document;
    NotificationCenter& m_center;
    Actions m_actions;
    std::unique_ptr<CanvasScene> m_scene;
    std::unique_ptr<TextEditing> m_textEditing;
    EditorCanvasView* m_view;
    EditorBottomBar* m_bottomBar;
    QWidget* m_editingArea;
    QWidget* m_overlay;
    QLabel* m_overlayText;
    QProgressBar* m_openingProgress;
    QPushButton* m_cancelOpening;
    HorizontalRulerView* m_horizontalRuler;
    VerticalRulerView* m_verticalRuler;
    std::unique_ptr<GuideCanvasView> m_guides;
    SiteStatsOverlayView* m_siteStats;
    QString m_measurements = QStringLiteral("Inches");
    QSizeF m_physicalCanvasSize;
    double m_zoom = 1.0;
    bool m_isFileLoading = false;
    // The canvas's page is being built over turns of the event loop.
    bool m_isBuilding = false;
    // From the start of a document's reading until its first page is whole.
    bool m_isOpening = false;
    bool m_isRenderingComplete = false;
    bool m_initialFitApplied = false;
    QSizeF m_lastScrollViewSize;
    QList<SiteTransformData> m_siteTransforms;
    QList<SiteToolbarData> m_siteToolbars;
    std::unique_ptr<SiteToolbarOverlay> m_toolbarOverlay;
};
