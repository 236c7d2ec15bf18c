/*
 * Paints the rulers and runs the button and menu that change the guides. The pane's values arrive
 * through setState, which asks for a repaint; painting then gathers them with the document's dpi
 * in input() and hands them to RulerCanvas::drawTicks, which gets its positions from RulerLayout.
 * Pointer events pass through one delay timer before setHovering shows or hides the button. Adding
 * or clearing guides replaces the guide manager's list first and then queues the wrapper's changed
 * signal, so listeners run after the list is in place.
 */
#include "editor/RulerView.h"

#include "editing/EditorWrapper.h"
#include "editing/EditingContext.h"
#include "editing/GuideManager.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorDocument.h"

#include <QContextMenuEvent>
#include <QGraphicsDropShadowEffect>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <cmath>

namespace {

// A tick on the pixel column (row) its position falls in, so a tick at a
// whole position is one crisp pixel wide.
QRectF tickAcross(RulerOrientation orientation, QSizeF size, double position, double length)
{
    // Rounding down, not to nearest: a position of 28.9 still fills pixel 28. The tick grows from
    // the edge next to the canvas towards the ruler's outside.
    const double at = std::floor(position);
    if (orientation == RulerOrientation::horizontal)
        return QRectF(at, size.height() - length, 1, length);
    return QRectF(size.width() - length, at, length, 1);
}

} // namespace

// The baseline is filled before the layout is asked for, so it shows even when the layout returns
// no ticks. The painter is left with the label font and pen set, which matters to a caller that
// goes on drawing with it.
void RulerCanvas::drawTicks(QPainter& painter, QSizeF size, const RulerInput& input, const QPalette& palette)
{
    const bool horizontal = input.orientation == RulerOrientation::horizontal;
    QColor primary = palette.color(QPalette::WindowText);
    QColor baseline = primary;
    baseline.setAlphaF(0.5);
    // The edge next to the canvas.
    if (horizontal)
        painter.fillRect(QRectF(0, size.height() - 1, size.width(), 1), baseline);
    else
        painter.fillRect(QRectF(size.width() - 1, 0, 1, size.height()), baseline);

    const RulerTicks ticks = RulerLayout::layOutTicks(input);
    // A half-width line: the secondary colour, lighter still.
    QColor minor = palette.color(QPalette::PlaceholderText);
    // Scales the alpha the palette colour already has, since placeholder text may be translucent
    // itself; setting a fixed 0.6 could make it stronger.
    minor.setAlphaF(minor.alphaF() * 0.6);
    for (double m : ticks.minors)
        painter.fillRect(tickAcross(input.orientation, size, m, RulerLayout::minorTickLength), minor);
    // Majors come after minors so that they stay on top where both fall on the same pixel at a
    // small zoom.
    for (double major : ticks.majors)
        painter.fillRect(tickAcross(input.orientation, size, major, RulerLayout::majorTickLength), primary);

    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(primary);
    const QFontMetricsF metrics(font);
    // The labels are centred across the ruler 5 beyond the major ticks' ends.
    const double across = (horizontal ? size.height() : size.width()) - RulerLayout::majorTickLength - 5;
    for (const RulerTicks::Label& label : ticks.labels) {
        const double width = metrics.horizontalAdvance(label.text);
        const double height = metrics.height();
        if (horizontal) {
            // The box is centred on the label line, at 25 - 10 - 5 = 10 for a ruler 25 thick, and
            // is one pixel wider than the measured text to leave room for rounding.
            painter.drawText(QRectF(label.anchor, across - height / 2, width + 1, height),
                             Qt::AlignLeft | Qt::AlignVCenter, label.text);
        } else {
            // Read bottom to top, ending 3 below the tick.
            painter.save();
            // With the origin moved to the anchor and turned by -90, local x runs up the ruler.
            // The box from -width - 1 to 0 therefore hangs below the anchor, and right alignment
            // puts the text's end at it. The save and restore around this keep one label's turn
            // from adding to the next.
            painter.translate(across, label.anchor);
            painter.rotate(-90);
            painter.drawText(QRectF(-width - 1, -height / 2, width + 1, height), Qt::AlignRight | Qt::AlignVCenter,
                             label.text);
            painter.restore();
        }
    }
}

QSize RotatedButton::sizeHint() const
{
    // The base class measures the text lying flat; swapping width and height gives layouts and
    // placeButton the upright size.
    return QPushButton::sizeHint().transposed();
}

QSize RotatedButton::minimumSizeHint() const
{
    return QPushButton::minimumSizeHint().transposed();
}

void RotatedButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws a flat button, so its rectangle has the widget's sides swapped: a widget 23
    // wide and 140 tall is drawn as 140 by 23.
    option.rect = QRect(0, 0, height(), width());
    // The move must come before the turn. It puts the local origin at the widget's bottom left,
    // from where the turned x axis runs up the height and y runs right across the width; without
    // it the button would be drawn above the widget.
    painter.translate(0, height());
    painter.rotate(-90);
    painter.drawControl(QStyle::CE_PushButton, option);
}

RulerView::RulerView(RulerOrientation orientation, EditorDocument& document, QWidget* parent)
    : QWidget(parent), m_orientation(orientation), m_document(document)
{
    const bool horizontal = orientation == RulerOrientation::horizontal;
    setAttribute(Qt::WA_Hover);
    // drawTicks paints no background, so the widget relies on this fill in the Base colour to
    // clear the previous ticks.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    if (horizontal)
        setFixedHeight(int(RulerLayout::thickness));
    else
        setFixedWidth(int(RulerLayout::thickness));

    const QString title = horizontal ? QStringLiteral("Add Horizontal Guide") : QStringLiteral("Add Vertical Guide");
    m_button = horizontal ? new QPushButton(title, this) : new RotatedButton(title, this);
    m_button->setAccessibleName(title);
    m_button->setCursor(Qt::ArrowCursor);
    QFont font = m_button->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    m_button->setFont(font);
    // The prominent style: the accent colour behind white text.
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: palette(highlight); color: white; border: none;"
                                           " border-radius: 4px; padding: 0px 8px; }"
                                           "QPushButton:pressed { background: palette(dark); }"));
    // The effect belongs to the button once it is set, and goes with it.
    auto* shadow = new QGraphicsDropShadowEffect(m_button);
    shadow->setColor(QColor(0, 0, 0, 77));
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 1);
    m_button->setGraphicsEffect(shadow);
    m_button->hide();
    m_button->installEventFilter(this);
    connect(m_button, &QPushButton::clicked, this, &RulerView::addGuide);

    m_menu = new QMenu(this);
    QAction* hide = m_menu->addAction(QStringLiteral("Hide Rulers"));
    m_menu->addSeparator();
    QAction* clear = m_menu->addAction(QStringLiteral("Clear All Guides"));
    // The menu's actions work on the document's shared context and not on this ruler, which keeps
    // no copy of the setting or of the guides.
    connect(hide, &QAction::triggered, this, [this] { m_document.context().panelState().setShowRulers(false); });
    connect(clear, &QAction::triggered, this, [this] {
        m_document.context().guideManager().setGuides({});
        announceGuides();
    });

    // One timer serves both directions. The timeout reads m_pendingHover when it fires, so the
    // latest value counts and not the one that first started the timer.
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(hoverDelayMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { setHovering(m_pendingHover); });
}

void RulerView::setState(const State& state)
{
    // Equal states are dropped here, so the pane may call this on every change without causing
    // needless repaints. The dpi is not part of State; input() reads it from the document.
    if (state == m_state)
        return;
    m_state = state;
    update();
}

RulerInput RulerView::input() const
{
    const QMRFFileHandler& handler = m_document.handler();
    RulerInput input;
    input.unit = m_state.unit;
    // Without an open file the null pointer makes documentDPI return 72.
    input.documentDPI = RulerLayout::documentDPI(handler.qmrfFile() ? &*handler.qmrfFile() : nullptr);
    input.zoom = m_state.zoom;
    input.scrollOffset = m_state.scrollOffset;
    input.contentPadding = m_state.contentPadding;
    input.scrollViewSize = m_state.scrollViewSize;
    input.canvasSize = m_state.canvasSize;
    input.orientation = m_orientation;
    input.length = m_orientation == RulerOrientation::horizontal ? width() : height();
    return input;
}

void RulerView::addGuide()
{
    // The horizontal ruler's button makes a horizontal guide, the upright
    // one's a vertical guide.
    Guide guide;
    guide.orientation = m_orientation == RulerOrientation::horizontal ? Guide::GuideOrientation::horizontal
                                                                      : Guide::GuideOrientation::vertical;
    // The argument is the guide's orientation, which here equals the ruler's. The position is
    // worked out from the state last given to setState, so that must be current when the button is
    // clicked.
    guide.position = RulerLayout::newGuidePosition(m_orientation, m_state.zoom, m_state.scrollOffset,
                                                   m_state.contentPadding, m_state.scrollViewSize, m_state.canvasSize);
    GuideManager& guides = m_document.context().guideManager();
    // Works on a copy and hands the whole list back. The new guide goes last, and nothing looks
    // for duplicates: two clicks without scrolling give two guides at the same position.
    QList<Guide> list = guides.guides();
    list.append(guide);
    guides.setGuides(std::move(list));
    announceGuides();
}

void RulerView::announceGuides()
{
    // After the current update, as the guides' overlay expects; the wrapper
    // may be gone by then.
    std::weak_ptr<EditorWrapper> wrapper = m_document.wrapper();
    // Naming this ruler as the context drops the queued call if the ruler is destroyed first. The
    // weak pointer keeps the pending call from prolonging the wrapper's life, and lock() holds it
    // only while the signal is sent.
    QMetaObject::invokeMethod(
        this,
        [wrapper] {
            if (auto alive = wrapper.lock())
                emit alive->changed();
        },
        Qt::QueuedConnection);
}

void RulerView::hover(bool inside)
{
    m_pendingHover = inside;
    // Starting a running timer begins the delay again. If the pointer leaves at 0 ms and comes
    // back at 20 ms, the timer fires once at 70 ms with true, and the button does not flicker.
    m_hoverTimer.start();
}

void RulerView::setHovering(bool hovering)
{
    if (hovering == m_isHovering)
        return;
    m_isHovering = hovering;
    m_button->setVisible(hovering);
    // Placed on each showing because resizeEvent leaves a hidden button where it was, so its old
    // geometry may no longer fit the ruler.
    if (hovering)
        placeButton();
}

void RulerView::placeButton()
{
    const QSize hint = m_button->sizeHint();
    const int thickness = int(RulerLayout::thickness);
    if (m_orientation == RulerOrientation::horizontal) {
        // Top centre, 6 below the ruler's top.
        const int height = thickness - 6;
        // The height is 25 - 6 = 19, so the button reaches the ruler's lower edge. On a ruler
        // narrower than the button the left position turns negative and both ends are cut off
        // equally: 100 against 130 gives -15.
        m_button->setGeometry((width() - hint.width()) / 2, 6, hint.width(), height);
    } else {
        // Centred along the ruler, 2 from its leading side.
        const int breadth = thickness - 2;
        // The hint is already the upright one from RotatedButton, so its height is the length
        // along the ruler. The breadth is 25 - 2 = 23.
        m_button->setGeometry(2, (height() - hint.height()) / 2, breadth, hint.height());
    }
}

void RulerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Size, state and dpi are read at paint time, so a resize needs no call to setState to be
    // drawn correctly.
    RulerCanvas::drawTicks(painter, size(), input(), palette());
}

void RulerView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    hover(true);
}

void RulerView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hover(false);
}

bool RulerView::eventFilter(QObject* watched, QEvent* event)
{
    // The button reports its own hover to the same handler.
    if (watched == m_button && event->type() == QEvent::Enter)
        hover(true);
    // The event is passed on and not consumed, so the button still handles its own Enter.
    return QWidget::eventFilter(watched, event);
}

void RulerView::contextMenuEvent(QContextMenuEvent* event)
{
    // popup returns at once; the chosen action arrives later through the connections made in the
    // constructor, on the one menu this ruler reuses.
    m_menu->popup(event->globalPos());
}

void RulerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_isHovering)
        placeButton();
}

void RulerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden ruler starts over; a pending hover has nothing to update.
    m_hoverTimer.stop();
    // Called directly and not through hover(), whose delay would leave the button marked as shown
    // while the ruler is hidden. The timer is stopped first so that a waiting true cannot bring
    // the button back afterwards.
    setHovering(false);
}

HorizontalRulerView::HorizontalRulerView(EditorDocument& document, QWidget* parent)
    : RulerView(RulerOrientation::horizontal, document, parent)
{
    // The two subclasses add just an orientation and a name for assistive tools; whatever differs
    // between the rulers is decided by m_orientation in the base class.
    setAccessibleName(QStringLiteral("Horizontal Ruler"));
}

VerticalRulerView::VerticalRulerView(EditorDocument& document, QWidget* parent)
    : RulerView(RulerOrientation::vertical, document, parent)
{
    setAccessibleName(QStringLiteral("Vertical Ruler"));
}

#include "moc_RulerView.cpp"
