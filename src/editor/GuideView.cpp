/*
 * Draws the guides over the canvas as thin widgets that can be dragged, and keeps them in step
 * with the document. GuideCanvasView owns one GuideView for each guide in the guide manager,
 * matched by id, and places them whenever the guides, the scroll position, the layout state or the
 * editor wrapper change. A drag writes its position only to the wrapper's live feedback; on
 * release that entry is removed and the position goes to the guide manager. Positions are in page
 * units, and the zoom is applied when they are placed.
 */
#include "editor/GuideView.h"

#include "editing/EditingContext.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editor/EditorDocument.h"
#include "editor/RulerLayout.h"
#include "platform/NotificationCenter.h"

#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace {

const QColor horizontalColour(0, 190, 230);
const QColor verticalColour(175, 82, 222);

} // namespace

GuideView::GuideView(const Guide& guide, EditorDocument& document, QWidget* parent)
    : QWidget(parent), m_guide(guide), m_document(document)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // A horizontal guide moves up and down, so it takes the vertical resize cursor, and the other
    // way round.
    setCursor(isHorizontal() ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    setAccessibleName(isHorizontal() ? QStringLiteral("Horizontal Guide") : QStringLiteral("Vertical Guide"));
    refreshDescription();
}

// Asks the live feedback first, then the manager's list, and last the guide this widget was made
// with. Placement and label both use it, so they follow a drag before anything is committed.
double GuideView::currentPosition() const
{
    if (const auto& wrapper = m_document.wrapper()) {
        const auto live = wrapper->liveGuideFeedback().constFind(m_guide.id);
        if (live != wrapper->liveGuideFeedback().constEnd())
            return live->position;
    }
    for (const Guide& listed : m_document.context().guideManager().guides()) {
        if (listed.id == m_guide.id)
            return listed.position;
    }
    return m_guide.position;
}

QString GuideView::labelText() const
{
    return RulerLayout::guideLabel(currentPosition(), m_state.documentDPI, m_state.unit);
}

void GuideView::refreshDescription()
{
    const QString text = labelText();
    if (accessibleDescription() != text)
        setAccessibleDescription(text);
}

void GuideView::setLayoutState(const GuideLayoutState& state)
{
    m_state = state;
    refreshDescription();
    update();
}

void GuideView::updateDrag(double translation)
{
    // Without a wrapper there is nowhere to keep the live position: no drag begins, and the moves
    // and the release that follow are ignored.
    const auto& wrapper = m_document.wrapper();
    if (!wrapper)
        return;
    if (!m_isDragging) {
        m_isDragging = true;
        // The start is kept once per drag, since `translation` counts from the press and not from
        // the last move. The manager's value is preferred to this widget's own guide, whose
        // position may be older.
        m_dragStartPosition = m_guide.position;
        for (const Guide& listed : m_document.context().guideManager().guides()) {
            if (listed.id == m_guide.id) {
                m_dragStartPosition = listed.position;
                break;
            }
        }
        emit inUseChanged();
    }
    // Not limited: a guide may leave the page on either side.
    const double live = m_dragStartPosition + (m_state.zoom != 0 ? translation / m_state.zoom : 0.0);
    // Screen pixels become page units here: from 100 at zoom 2, a move of 30 pixels gives 115. The
    // whole table is copied and set back, so the entries of other guides are kept.
    QHash<QUuid, GuideFeedback> feedback = wrapper->liveGuideFeedback();
    feedback.insert(m_guide.id, GuideFeedback{live});
    wrapper->setLiveGuideFeedback(std::move(feedback));
}

void GuideView::endDrag()
{
    if (const auto& wrapper = m_document.wrapper()) {
        QHash<QUuid, GuideFeedback> feedback = wrapper->liveGuideFeedback();
        const auto live = feedback.constFind(m_guide.id);
        if (live != feedback.constEnd()) {
            // Read before the removal below, which invalidates the iterator.
            const double position = live->position;
            // The feedback goes first, so the commit is drawn from the list.
            feedback.remove(m_guide.id);
            wrapper->setLiveGuideFeedback(std::move(feedback));
            m_document.context().guideManager().updateGuide(m_guide.id, position);
        }
    }
    // Cleared even when the wrapper or the feedback entry is gone, so the widget cannot stay stuck
    // in a drag.
    m_isDragging = false;
    emit inUseChanged();
    refreshDescription();
    update();
}

void GuideView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor colour = isHorizontal() ? horizontalColour : verticalColour;
    colour.setAlphaF(lineOpacity());
    const int middle = grabAreaThickness / 2;
    // One pixel whatever the zoom.
    if (isHorizontal())
        painter.fillRect(QRect(0, middle, width(), 1), colour);
    else
        painter.fillRect(QRect(middle, 0, 1, height()), colour);

    if (!m_isHovering && !m_isDragging)
        return;
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    const QString text = labelText();
    const QFontMetricsF metrics(font);
    // Leaves 6 pixels at each side of the text and 2 above and below it.
    const QSizeF box(metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
    QColor background = isHorizontal() ? horizontalColour : verticalColour;
    background.setAlphaF(0.9);
    painter.setRenderHint(QPainter::Antialiasing);
    // 50 before the line's far end, across the band's middle.
    if (isHorizontal()) {
        painter.translate(width() - 50, middle);
    } else {
        painter.translate(middle, height() - 50);
        // The label of a vertical guide reads from bottom to top. The box is centred on the
        // origin, so the same rectangle serves both orientations.
        painter.rotate(-90);
    }
    const QRectF label(-box.width() / 2, -box.height() / 2, box.width(), box.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(label, 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignCenter, text);
}

void GuideView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_isHovering = true;
    emit inUseChanged();
    update();
}

void GuideView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_isHovering = false;
    emit inUseChanged();
    update();
}

void GuideView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The band moves under the pointer as it is dragged: the translation is
    // measured on the screen.
    m_pressPoint = event->globalPosition();
    // A translation of zero starts the drag at the press itself: the start position is recorded
    // and the label stays up before the pointer has moved.
    updateDrag(0);
}

void GuideView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_isDragging)
        return;
    const QPointF moved = event->globalPosition() - m_pressPoint;
    // Only the movement across the guide counts; sliding along it changes nothing.
    updateDrag(isHorizontal() ? moved.y() : moved.x());
}

void GuideView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_isDragging)
        return;
    endDrag();
}

GuideCanvasView::GuideCanvasView(QGraphicsView& view, EditorDocument& document, NotificationCenter& center,
                                 QObject* parent)
    : QObject(parent), m_view(view), m_document(document)
{
    GuideManager& guides = document.context().guideManager();
    // Guides are the run's: another window's change shows here too.
    connect(&guides, &GuideManager::guidesChanged, this, &GuideCanvasView::refresh);
    connect(view.horizontalScrollBar(), &QScrollBar::valueChanged, this, &GuideCanvasView::refresh);
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, &GuideCanvasView::refresh);
    center.addObserver(NotificationNames::guideDidChange, this, [this](const Notification&) { rebuild(); });
    followWrapper();
}

// The guide widgets are children of the viewport, not of this object, so they are deleted here.
// Where the viewport went first, the QPointer is null and the delete does nothing.
GuideCanvasView::~GuideCanvasView()
{
    for (const QPointer<GuideView>& view : m_views)
        delete view.data();
}

// Connects to the wrapper the document holds at this moment. The earlier connection is dropped
// first, so a second call neither doubles the refreshes nor keeps following an old wrapper.
void GuideCanvasView::followWrapper()
{
    disconnect(m_wrapperConnection);
    if (const auto& wrapper = m_document.wrapper())
        m_wrapperConnection = connect(wrapper.get(), &EditorWrapper::changed, this, &GuideCanvasView::refresh);
    refresh();
}

void GuideCanvasView::setLayoutState(const GuideLayoutState& state)
{
    if (state == m_state)
        return;
    m_state = state;
    refresh();
}

QList<GuideView*> GuideCanvasView::guideViews() const
{
    QList<GuideView*> views;
    for (const QPointer<GuideView>& view : m_views) {
        if (view)
            views.append(view.data());
    }
    return views;
}

// Unlike refresh(), keeps no widget: each one is made again from the guide now in the list.
void GuideCanvasView::rebuild()
{
    for (const QPointer<GuideView>& view : m_views)
        delete view.data();
    m_views.clear();
    refresh();
}

void GuideCanvasView::refresh()
{
    const QList<Guide>& guides = m_document.context().guideManager().guides();
    QHash<QUuid, GuideView*> existing;
    for (const QPointer<GuideView>& view : m_views) {
        if (view)
            existing.insert(view->guide().id, view.data());
    }
    QList<QPointer<GuideView>> views;
    for (const Guide& guide : guides) {
        // Taking the widget out of `existing` marks it as still wanted; what remains after the
        // loop belongs to guides no longer listed. Reusing widgets lets a guide under the pointer
        // keep its hover and drag state through a refresh.
        GuideView* view = existing.take(guide.id);
        if (!view) {
            view = new GuideView(guide, m_document, m_view.viewport());
            connect(view, &GuideView::inUseChanged, this, &GuideCanvasView::stackInUse);
            view->show();
        }
        views.append(view);
    }
    for (GuideView* gone : std::as_const(existing))
        delete gone;
    m_views = std::move(views);
    for (const QPointer<GuideView>& view : m_views) {
        // Passed on even when the state is the same, because it also renews the description and
        // repaints the label after a change of position.
        view->setLayoutState(m_state);
        place(view);
    }
    stackInUse();
}

// Centres the band on the guide's line. With zoom 2, position 100 and the page's corner at
// viewport y 40, the line falls at 240; a band of 8 would then start at 236, and paintEvent draws
// at 4 within it, again 240. Both halve the thickness as integers, so they agree for an odd one
// too.
void GuideCanvasView::place(GuideView* view)
{
    const double z = m_state.zoom;
    const double c = view->currentPosition();
    const QSizeF page = m_state.canvasSize * z;
    // The page's corner is the scene's origin, the padding the scene's margin.
    const QTransform toViewport = m_view.viewportTransform();
    const int band = GuideView::grabAreaThickness;
    if (view->guide().orientation == Guide::GuideOrientation::horizontal) {
        const QPointF start = toViewport.map(QPointF(0, c * z));
        const int line = int(std::floor(start.y()));
        view->setGeometry(int(std::floor(start.x())), line - band / 2, int(std::ceil(page.width())), band);
    } else {
        const QPointF start = toViewport.map(QPointF(c * z, 0));
        const int line = int(std::floor(start.x()));
        view->setGeometry(line - band / 2, int(std::floor(start.y())), band, int(std::ceil(page.height())));
    }
}

void GuideCanvasView::stackInUse()
{
    // Every guide above the canvas's own widgets, the one in use above the rest.
    GuideView* inUse = nullptr;
    for (const QPointer<GuideView>& view : m_views) {
        if (!view)
            continue;
        view->raise();
        // A drag counts as well as hovering, since the pointer can leave the band while the button
        // is held.
        if (view->isHovering() || view->isDragging())
            inUse = view.data();
    }
    if (inUse)
        inUse->raise();
}

#include "moc_GuideView.cpp"
