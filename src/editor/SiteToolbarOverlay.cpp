/*
 * Keeps a hash of toolbar widgets, keyed by site id, in step with the list handed to setEntries. A
 * new id goes through make and enter, a known one through update and moveTo, and one that has
 * dropped out through leave, after which its widget lives on alone until its animation ends.
 * Places come from target, which combines the page origin callback, the zoom and the entry's
 * canvas position, so a scroll has to be followed by reposition. An event filter drives the hiding
 * under a modal window and the handling of Escape.
 */
#include "editor/SiteToolbarOverlay.h"

#include "canvas/SiteToolbarRequests.h"
#include "editor/FrameFormattingToolbar.h"
#include "editor/ShapeFormattingToolbar.h"
#include "editor/TextFormattingToolbar.h"
#include "platform/NotificationCenter.h"

#include <QEvent>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSet>
#include <QWidget>

#include <cmath>
#include <utility>

namespace {

// Positions that differ by less than this are the same place: a canvas point
// divided back out of the zoom is not always bit for bit the one before.
bool samePlace(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

} // namespace

SiteToolbarOverlay::SiteToolbarOverlay(QWidget& viewport, NotificationCenter& center, PageOrigin pageOrigin,
                                       QObject* parent)
    : QObject(parent), m_viewport(viewport), m_center(center), m_pageOrigin(std::move(pageOrigin))
{
    // Shown once it is in its window.
    m_viewport.installEventFilter(this);
    watchWindow();
}

void SiteToolbarOverlay::watchWindow()
{
    // A widget without a parent is its own window, so before the viewport is put into one this
    // yields the viewport itself.
    QWidget* window = m_viewport.window();
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window && m_window != &m_viewport)
        m_window->installEventFilter(this);
}

void SiteToolbarOverlay::focusToolbar(const QString& siteID)
{
    // A newer request replaces one still waiting.
    m_pendingFocus = siteID;
    focusPending();
}

// Tried at once by focusToolbar and again by setEntries after a toolbar has entered. Until a
// visible toolbar is found the request stays in m_pendingFocus.
void SiteToolbarOverlay::focusPending()
{
    if (!m_pendingFocus)
        return;
    QWidget* widget = m_pendingFocus->isEmpty() ? nullptr : toolbar(*m_pendingFocus);
    if (m_pendingFocus->isEmpty()) {
        // An empty id takes the first visible toolbar in hash order, so with several shown the
        // choice is not a defined one.
        for (QWidget* shown : toolbars()) {
            if (shown->isVisible()) {
                widget = shown;
                break;
            }
        }
    }
    if (!widget || !widget->isVisible())
        return;
    // The request is spent here, before the search, even if no child turns out able to take the
    // focus.
    m_pendingFocus.reset();
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisible() && child->isEnabled()) {
            child->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

bool SiteToolbarOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in a toolbar gives the keyboard back to the page it stands on.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && watched->isWidgetType()
        && watched != &m_viewport && m_viewport.isAncestorOf(static_cast<QWidget*>(watched))) {
        if (QWidget* view = m_viewport.parentWidget())
            view->setFocus(Qt::ShortcutFocusReason);
        // Swallowed, so the control that had the focus does not act on the same Escape as well.
        return true;
    }
    if (watched == &m_viewport && event->type() == QEvent::Show)
        watchWindow();
    // The window's own events (the viewport's too while it is the window).
    if (watched == m_window.data()) {
        if (event->type() == QEvent::WindowBlocked)
            setBlocked(true);
        else if (event->type() == QEvent::WindowUnblocked)
            setBlocked(false);
    }
    return QObject::eventFilter(watched, event);
}

void SiteToolbarOverlay::setBlocked(bool blocked)
{
    // Acts on changes only; a repeated state must not show, move and raise the toolbars again.
    if (blocked == m_blocked)
        return;
    m_blocked = blocked;
    for (Toolbar& toolbar : m_toolbars) {
        if (!toolbar.widget)
            continue;
        if (blocked) {
            toolbar.widget->hide();
            continue;
        }
        // Entries, zoom or scroll may have changed while it was hidden, so it is placed before it
        // is shown. A slide already running to that same place is left to finish.
        moveTo(toolbar, false);
        toolbar.widget->show();
        toolbar.widget->raise();
    }
}

SiteToolbarOverlay::~SiteToolbarOverlay()
{
    // The widgets are children of the viewport, not of the overlay, so they would outlive it
    // otherwise. A QPointer whose widget is already gone is null, and deleting null does nothing.
    // Toolbars on their way out have left the hash and are deleted by what leave set up.
    for (const Toolbar& toolbar : std::as_const(m_toolbars))
        delete toolbar.widget;
}

QPointF SiteToolbarOverlay::pagePoint(QPointF canvasPoint, double zoom)
{
    // The padding is not scaled: (100, 50) at zoom 2 becomes (201, 101).
    constexpr double padding = 1.0;
    return {padding + zoom * canvasPoint.x(), padding + zoom * canvasPoint.y()};
}

SiteToolbarOverlay::Kind SiteToolbarOverlay::kindOf(const SiteToolbarData& entry)
{
    if (std::holds_alternative<SiteToolbarData::Text>(entry.type))
        return Kind::text;
    if (std::holds_alternative<SiteToolbarData::Shape>(entry.type))
        return Kind::shape;
    // Whatever is neither text nor shape counts as a frame. make branches the same way, and the
    // two have to agree, because setEntries compares kinds to tell whether the existing widget
    // still fits.
    return Kind::frame;
}

// Takes the complete list, not a difference: a site missing from it loses its toolbar. The first
// pass adds and updates, the second removes what the first did not see.
void SiteToolbarOverlay::setEntries(const QList<SiteToolbarData>& entries)
{
    watchWindow();
    QSet<QString> reported;
    for (const SiteToolbarData& entry : entries) {
        // Of several entries with one id the first counts.
        if (entry.id.isEmpty() || reported.contains(entry.id))
            continue;
        reported.insert(entry.id);
        auto it = m_toolbars.find(entry.id);
        // Another kind needs another widget class, so the old toolbar leaves and the lookup is
        // reset to end, which sends the entry into the creation branch below.
        if (it != m_toolbars.end() && it->kind != kindOf(entry)) {
            leave(*it);
            m_toolbars.erase(it);
            it = m_toolbars.end();
        }
        if (it == m_toolbars.end()) {
            Toolbar toolbar{kindOf(entry), make(entry.id, entry), entry.position, {}, {}};
            // enter has to work on the copy stored in the hash, since it records the target and
            // the animation there for later moveTo calls.
            it = m_toolbars.insert(entry.id, toolbar);
            enter(*it);
            // Comes after enter, because a toolbar that is not yet visible cannot satisfy the
            // request.
            focusPending();
            continue;
        }
        update(*it, entry);
        // Compared in canvas points, so a zoom or scroll does not look like a move of the entry. A
        // difference within the tolerance is not stored either, so small steps add up against the
        // last accepted position.
        if (!samePlace(it->position, entry.position)) {
            it->position = entry.position;
            moveTo(*it, m_animated);
        }
    }
    for (auto it = m_toolbars.begin(); it != m_toolbars.end();) {
        if (reported.contains(it.key())) {
            ++it;
            continue;
        }
        // leave gets its own copy of the entry, which is why the hash entry can be erased right
        // after.
        leave(*it);
        it = m_toolbars.erase(it);
    }
}

void SiteToolbarOverlay::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    // Set before reposition, because target reads it.
    m_zoom = zoom;
    reposition();
}

void SiteToolbarOverlay::reposition()
{
    // Scrolling and zooming carry the toolbars along at once.
    for (Toolbar& toolbar : m_toolbars)
        moveTo(toolbar, false);
}

// Builds the widget for the entry's kind and connects its signal to a request. The handlers keep
// the site id by value but read m_document when the signal comes, so a later setDocument applies
// to existing toolbars too. The widget stays hidden until enter shows it.
QWidget* SiteToolbarOverlay::make(const QString& siteID, const SiteToolbarData& entry)
{
    QWidget* widget = nullptr;
    NotificationCenter& center = m_center;
    if (const auto* text = std::get_if<SiteToolbarData::Text>(&entry.type)) {
        auto* toolbar = new TextFormattingToolbar(text->attributes, &m_viewport);
        // The constructor takes no set of mixed attributes, so they are handed over here.
        toolbar->setAttributes(text->attributes, text->mixed);
        connect(toolbar, &TextFormattingToolbar::attributeChanged, this,
                [this, &center, siteID](const TextAttributeChange& change) {
                    SiteToolbarRequests::postTextAttributeChange(center, m_document, siteID, change);
                });
        widget = toolbar;
    } else if (const auto* shape = std::get_if<SiteToolbarData::Shape>(&entry.type)) {
        auto* toolbar = new ShapeFormattingToolbar(shape->attributes, m_shapeClock, &m_viewport);
        connect(toolbar, &ShapeFormattingToolbar::attributeChanged, this,
                [this, &center, siteID](const ShapeAttributes& attributes) {
                    SiteToolbarRequests::postShapeAttributeChange(center, m_document, siteID, attributes);
                });
        widget = toolbar;
    } else {
        auto* toolbar = new FrameFormattingToolbar(&m_viewport);
        connect(toolbar, &FrameFormattingToolbar::pressed, this,
                [this, &center, siteID](FrameToolbarButton::Action action) {
                    FrameToolbarButton::of(action).press(center, m_document, siteID);
                });
        widget = toolbar;
    }
    // A click in a toolbar leaves the keyboard with the text being edited;
    // the keyboard reaches the controls (focusToolbar, then Tab).
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (child->focusPolicy() != Qt::NoFocus)
            child->setFocusPolicy(Qt::TabFocus);
        // Key events go to the focused control, not to the toolbar around it, so the filter sits
        // on the children. Children created after this loop get neither the filter nor the changed
        // focus policy.
        child->installEventFilter(this);
    }
    // leave clears this name again, so a search by site id does not find a toolbar on its way out.
    widget->setObjectName(siteID);
    return widget;
}

void SiteToolbarOverlay::update(Toolbar& toolbar, const SiteToolbarData& entry)
{
    // The casts also cover a widget that is already gone: a null pointer casts to null and nothing
    // is updated.
    if (const auto* text = std::get_if<SiteToolbarData::Text>(&entry.type)) {
        if (auto* widget = qobject_cast<TextFormattingToolbar*>(toolbar.widget))
            widget->setAttributes(text->attributes, text->mixed);
    } else if (const auto* shape = std::get_if<SiteToolbarData::Shape>(&entry.type)) {
        if (auto* widget = qobject_cast<ShapeFormattingToolbar*>(toolbar.widget))
            widget->setAttributes(shape->attributes);
    }
    // The frame toolbar shows nothing of its frame's attributes.
}

QRect SiteToolbarOverlay::target(const Toolbar& toolbar) const
{
    if (!toolbar.widget)
        return {};
    // With the page origin at (-20, 30), zoom 2 and position (100, 50), the centre is (-20 + 201,
    // 30 + 101) = (181, 131). A toolbar of 300 by 70 then has its top left at (31, 96).
    const QPointF centre = (m_pageOrigin ? m_pageOrigin() : QPointF()) + pagePoint(toolbar.position, m_zoom);
    const QSize size = toolbar.widget->size();
    const QPoint topLeft(int(std::lround(centre.x() - size.width() / 2.0)),
                         int(std::lround(centre.y() - size.height() / 2.0)));
    return QRect(topLeft, size);
}

void SiteToolbarOverlay::moveTo(Toolbar& toolbar, bool animated)
{
    if (!toolbar.widget)
        return;
    const QRect to = target(toolbar);
    // The page laid out again without moving: a toolbar on its way goes on.
    if (toolbar.animation && toolbar.animation->state() == QAbstractAnimation::Running
        && to.topLeft() == toolbar.target)
        return;
    // Recorded even for an immediate move, so that the comparison above is made against the latest
    // destination.
    toolbar.target = to.topLeft();
    if (toolbar.animation) {
        // A toolbar still coming in is simply there, whole.
        toolbar.animation->stop();
        // An early stop does not emit finished, so the handler from enter that removes the fade
        // effect will not run. The stop comes first because the animation still works on that
        // effect.
        toolbar.widget->setGraphicsEffect(nullptr);
    }
    if (!animated || toolbar.widget->pos() == to.topLeft()) {
        toolbar.widget->move(to.topLeft());
        return;
    }
    // No start value is set, so it begins wherever the toolbar is now, including halfway through
    // an earlier slide.
    auto* move = new QPropertyAnimation(toolbar.widget, "pos", toolbar.widget);
    move->setDuration(moveDurationMs);
    move->setEasingCurve(QEasingCurve::InOutQuad);
    move->setEndValue(to.topLeft());
    // Held by a QPointer, which turns null once the stopped animation has deleted itself.
    toolbar.animation = move;
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

void SiteToolbarOverlay::enter(Toolbar& toolbar)
{
    QWidget* widget = toolbar.widget;
    const QRect to = target(toolbar);
    toolbar.target = to.topLeft();
    widget->move(to.topLeft());
    // Under a modal question it waits, hidden, for the question to go.
    if (m_blocked)
        return;
    widget->show();
    // Over everything else on the viewport.
    widget->raise();
    if (!m_animated)
        return;
    // Text and frame toolbars come down from the top edge, shape toolbars up from the bottom.
    const int edgeY = toolbar.kind == Kind::shape ? m_viewport.height() : -widget->height();
    auto* fade = new QGraphicsOpacityEffect(widget);
    fade->setOpacity(0.0);
    widget->setGraphicsEffect(fade);
    // Owned by the widget, so deleting the toolbar in mid-slide takes the animation along.
    auto* group = new QParallelAnimationGroup(widget);
    auto* slide = new QPropertyAnimation(widget, "pos", group);
    slide->setDuration(transitionDurationMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    // Only y changes. In a viewport 600 high a shape toolbar starts at y = 600, just below the
    // edge; a text toolbar 70 high starts at y = -70, just above it.
    slide->setStartValue(QPoint(to.left(), edgeY));
    slide->setEndValue(to.topLeft());
    auto* opacity = new QPropertyAnimation(fade, "opacity", group);
    opacity->setDuration(transitionDurationMs);
    opacity->setStartValue(0.0);
    opacity->setEndValue(1.0);
    group->addAnimation(slide);
    group->addAnimation(opacity);
    // The effect draws the toolbar through a pixmap: gone once it is in.
    connect(group, &QAbstractAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    toolbar.animation = group;
    widget->move(QPoint(to.left(), edgeY));
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Called while the entry is still in the hash; from here on the widget has to see to its own
// deletion.
void SiteToolbarOverlay::leave(Toolbar toolbar)
{
    QWidget* widget = toolbar.widget;
    if (!widget)
        return;
    if (toolbar.animation)
        toolbar.animation->stop();
    // It takes no more clicks on its way out.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setObjectName(QString());
    if (!m_animated) {
        widget->hide();
        // Deferred, so that code of the toolbar still on the call stack can return first.
        widget->deleteLater();
        return;
    }
    const int edgeY = toolbar.kind == Kind::shape ? m_viewport.height() : -widget->height();
    auto* fade = new QGraphicsOpacityEffect(widget);
    fade->setOpacity(1.0);
    // Replaces, and thereby deletes, an effect left from an interrupted entrance; the fade then
    // starts from full opacity.
    widget->setGraphicsEffect(fade);
    auto* group = new QParallelAnimationGroup(widget);
    auto* slide = new QPropertyAnimation(widget, "pos", group);
    slide->setDuration(transitionDurationMs);
    slide->setEasingCurve(QEasingCurve::InCubic);
    // Without a start value it leaves from its present place, straight towards the edge it would
    // come in from.
    slide->setEndValue(QPoint(widget->x(), edgeY));
    auto* opacity = new QPropertyAnimation(fade, "opacity", group);
    opacity->setDuration(transitionDurationMs);
    opacity->setEndValue(0.0);
    group->addAnimation(slide);
    group->addAnimation(opacity);
    // This is what frees the widget, since the hash no longer knows it. The group is its child and
    // goes with it.
    connect(group, &QAbstractAnimation::finished, widget, &QObject::deleteLater);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* SiteToolbarOverlay::toolbar(const QString& siteID) const
{
    const auto it = m_toolbars.constFind(siteID);
    // Null both for an unknown id and for a widget that has been destroyed.
    return it == m_toolbars.cend() ? nullptr : it->widget.data();
}

QList<QWidget*> SiteToolbarOverlay::toolbars() const
{
    QList<QWidget*> list;
    for (const Toolbar& toolbar : m_toolbars) {
        if (toolbar.widget)
            list.append(toolbar.widget);
    }
    return list;
}

QPointF SiteToolbarOverlay::centreOnPage(const QString& siteID) const
{
    const auto it = m_toolbars.constFind(siteID);
    if (it == m_toolbars.cend() || !it->widget)
        return {};
    // Uses the destination, not the present place in a slide. QRectF keeps the centre exact: for
    // top left (31, 96) and size 300 by 70 it gives (181, 131), where QRect::center would give
    // (180, 130).
    const QRectF frame = target(*it);
    return frame.center() - (m_pageOrigin ? m_pageOrigin() : QPointF());
}

QRect SiteToolbarOverlay::targetGeometry(const QString& siteID) const
{
    const auto it = m_toolbars.constFind(siteID);
    // An unknown id gives a null rectangle, as target does for a widget that is gone.
    return it == m_toolbars.cend() ? QRect() : target(*it);
}

#include "moc_SiteToolbarOverlay.cpp"
