#pragma once

#include "canvas/SitePreferences.h"
#include "editor/ShapeStyleThrottle.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRect>

#include <functional>
#include <optional>

class NotificationCenter;
class QAbstractAnimation;
class QWidget;

// The floating formatting toolbars over the editor's canvas: one toolbar per
// entry the canvas reports, as a widget on the canvas view's viewport,
// centred on the entry's position mapped onto the padded page (1 + zoom × x,
// 1 + zoom × y) and following scroll and zoom, never pulled back inside the
// page or the view. Toolbars are kept by site id, so one keeps its working
// state (the shape throttle's clock, the text's working copy) while its site
// keeps reporting; a toolbar slides and fades in and out, and moves to a new
// position of its entry in 0.2 s.
//
// What the user does in a toolbar leaves as a request for the entry's site
// (SiteToolbarRequests); the overlay never changes the document.
//
// While a modal window blocks the viewport's window (a sheet of it: the
// unsaved-changes question, Dimensions; or the quit question) the toolbars
// are hidden, so none lies over the question; they come back once it has
// gone.
class SiteToolbarOverlay : public QObject {
    Q_OBJECT
public:
    // Where the padded page's top-left corner is in the viewport now.
    using PageOrigin = std::function<QPointF()>;

    static constexpr int moveDurationMs = 200;
    static constexpr int transitionDurationMs = 250;

    SiteToolbarOverlay(QWidget& viewport, NotificationCenter& center, PageOrigin pageOrigin,
                       QObject* parent = nullptr);
    ~SiteToolbarOverlay() override;

    // A canvas point (zoom 1, origin at the page's corner) on the padded page.
    static QPointF pagePoint(QPointF canvasPoint, double zoom);

    // The document whose sites the toolbars stand beside (its controller):
    // every request they post names it.
    void setDocument(QObject* document) { m_document = document; }

    // The entries with positions in canvas points at zoom 1.
    void setEntries(const QList<SiteToolbarData>& entries);
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // Places every toolbar again (the page moved in the viewport).
    void reposition();

    // The shape toolbars' clock (tests).
    void setShapeClock(ShapeStyleThrottle::Clock clock) { m_shapeClock = std::move(clock); }
    // Without animations toolbars appear, move and leave at once (tests).
    void setAnimated(bool animated) { m_animated = animated; }

    // Moves the keyboard to the toolbar of `siteID` (empty: the one shown),
    // now or as soon as it is made; Escape in it gives the keyboard back to
    // the canvas. False when no toolbar is shown or coming for it.
    void focusToolbar(const QString& siteID);

    // The toolbar shown for a site; none when it has none (or it is leaving).
    QWidget* toolbar(const QString& siteID) const;
    QList<QWidget*> toolbars() const;
    // Where a toolbar's centre goes, in padded-page coordinates.
    QPointF centreOnPage(const QString& siteID) const;
    // Where its frame goes in the viewport.
    QRect targetGeometry(const QString& siteID) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind { text, shape, frame };
    struct Toolbar {
        Kind kind;
        QPointer<QWidget> widget;
        QPointF position; // canvas points
        QPointer<QAbstractAnimation> animation;
        QPoint target{}; // where the running animation ends
    };

    static Kind kindOf(const SiteToolbarData& entry);
    QWidget* make(const QString& siteID, const SiteToolbarData& entry);
    void update(Toolbar& toolbar, const SiteToolbarData& entry);
    QRect target(const Toolbar& toolbar) const;
    void enter(Toolbar& toolbar);
    void leave(Toolbar toolbar);
    void moveTo(Toolbar& toolbar, bool animated);
    // Follows the window the viewport is in now (it is put into its window
    // after the overlay is made).
    void watchWindow();
    void setBlocked(bool blocked);
    // Focuses the toolbar asked for by focusToolbar once it is there.
    void focusPending();

    // The toolbar the keyboard was sent to before it was made.
    std::optional<QString> m_pendingFocus;

    QWidget& m_viewport;
    NotificationCenter& m_center;
    PageOrigin m_pageOrigin;
    double m_zoom = 1.0;
    bool m_animated = true;
    ShapeStyleThrottle::Clock m_shapeClock = ShapeStyleThrottle::Clock::system();
    QHash<QString, Toolbar> m_toolbars;
    QPointer<QWidget> m_window;
    QPointer<QObject> m_document;
    bool m_blocked = false;
};
