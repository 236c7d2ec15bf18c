#pragma once

#include "calendar/CalendarLayer.h"
#include "canvas/PanelContent.h"

#include <QGraphicsScene>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

class AsyncArtwork;
class CalendarProjectTracker;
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

    // True while the PDF artwork of some site is being rendered for the
    // zoom and colours it was last drawn with.
    bool hasPendingArtwork() const;

    // The calendar of this window: its first month (none until chosen; a
    // calendar shows its loading page meanwhile) and the locale of its grids.
    // The project itself is decided when the document is opened.
    void setCalendarStartDate(std::optional<QDate> startDate);
    void setCalendarLocale(const QLocale& locale);
    // What this canvas draws with; print and export render with the same.
    CalendarPageSetup calendarSetup() const;
    // What the page shows of its calendar, as of the last build.
    CalendarPageContent calendarContent() const { return m_calendarContent; }

signals:
    void rebuilt();
    // A double click asks to edit this text site in place; the canvas's text
    // editor answers it.
    void textEditingRequested(SiteItem* item);
    // The site whose text is being edited left the selection: its edit ends
    // and what was typed is kept.
    void textEditingEndRequested(const QString& siteID);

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
    CalendarProjectTracker* m_calendarProject = nullptr;
    std::optional<QDate> m_calendarStart;
    QLocale m_calendarLocale;
    CalendarPageContent m_calendarContent = CalendarPageContent::panel;
    QTimer m_rebuildTimer;
    // PDF artwork is rasterised and recoloured here, off the main thread.
    QThreadPool m_artworkPool;
    // Each site's artwork, by site, kept across rebuilds: a new item shows
    // the last picture until the one for its new size or colours arrives.
    QHash<QString, AsyncArtwork*> m_liveArtwork;
    // Holds the connections to the items of the current build.
    std::unique_ptr<QObject> m_buildLinks;
};
