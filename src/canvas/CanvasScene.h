#pragma once

#include "canvas/PanelContent.h"

#include <QGraphicsScene>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QTimer>

#include <functional>
#include <memory>

class EditorWrapper;
class NotificationCenter;
class SiteItem;
struct CanvasPage;

// The page canvas: one page of an open document as a scene in canvas units
// (72 x zoom per inch), with one item per site over the page's ground, or the
// back page of a folded card, or the page's message when there is nothing to
// draw. It draws again whenever the document is opened or replaced, its
// edited state changes, site images arrive, a refresh is requested, or the
// wrapper announces a change (selection, panel state).
class CanvasScene : public QGraphicsScene {
    Q_OBJECT
public:
    // The panel a page shows; by default the page clamped into the document.
    using PanelForPage = std::function<int(qint64 page)>;

    CanvasScene(std::shared_ptr<EditorWrapper> wrapper, NotificationCenter& center, QObject* parent = nullptr);
    ~CanvasScene() override;

    qint64 selectedPage() const { return m_selectedPage; }
    void setSelectedPage(qint64 page);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void setPanelForPage(PanelForPage panelForPage);

    // The page's size in canvas units; Letter while no document is open.
    QSizeF canvasSize() const { return m_canvasSize; }
    const PanelContent& content() const { return m_content; }
    // The site items, bottom first.
    const QList<SiteItem*>& siteItems() const { return m_siteItems; }

    // Builds the page anew now (the triggers above do it on the next turn of
    // the event loop, once however many arrive).
    void rebuild();
    void scheduleRebuild();

    // Calendar grid templates are known by their file names; their text is
    // drawn by the calendar layer.
    static bool isCalendarGridTemplate(const QString& filePath);

signals:
    void rebuilt();

private:
    void registerStackingOrder(const QMRFFile& document, int panelIndex);
    void addMessage(const QString& text, const QColor& colour, double points);

    std::shared_ptr<EditorWrapper> m_wrapper;
    qint64 m_selectedPage = 0;
    double m_zoom = 1.0;
    PanelForPage m_panelForPage;
    QSizeF m_canvasSize;
    PanelContent m_content;
    QList<SiteItem*> m_siteItems;
    std::shared_ptr<const CanvasPage> m_page;
    QTimer m_rebuildTimer;
};
