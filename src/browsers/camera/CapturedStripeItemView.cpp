/*
 * Shows one stored photo as a square thumbnail and turns mouse input on that square into a
 * selection, an insertion or a file drag. The constructor fixes the widget's size and starts
 * load(), which decodes on a worker and returns through a future watcher to set m_face. That face
 * gates the rest: until it is photo, presses, double clicks and drag data are refused and a flat
 * square is painted. m_pressed and m_doubleClicked carry a gesture from one mouse handler to the
 * next, so the release can tell a click from the end of a double click or drag.
 */
#include "CapturedStripeItemView.h"

#include "browsers/BrowserSymbols.h"
#include "platform/SharedWorkers.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

constexpr int spacing = 2;
constexpr int buttonHeight = 20;
constexpr int bottomPadding = 6;
constexpr qreal cornerRadius = 4;

// The photo scaled to fill a square of `edge` device pixels, cut to it, centred.
QImage readFilled(const QString& path, int edge)
{
    QImageReader reader(path);
    // Must be set before read(): it applies the orientation stored in the file, so a rotated photo
    // comes out upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    // A null result stands for an unreadable file; load() turns it into the placeholder face.
    if (image.isNull() || edge <= 0)
        return {};
    // Expanding makes the shorter side equal to the edge, and the crop then trims the longer one.
    // A 1920 x 1080 photo at edge 120 becomes 213 x 120, and the copy starts at x = (213 - 120) /
    // 2 = 46.
    image = image.scaled(edge, edge, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image.copy((image.width() - edge) / 2, (image.height() - edge) / 2, edge, edge);
}

// A soft shadow of a rounded square: rings of falling opacity out to `radius`.
void paintShadow(QPainter& painter, const QRectF& square, qreal radius)
{
    QColor shadow(Qt::black);
    shadow.setAlphaF(0.33);
    const int steps = std::max(1, int(std::ceil(radius)));
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        // For radius 4 there are four rings, growing the square by 4, 3, 2 and 1. Each has opacity
        // 0.33 / 4 = 0.0825; where all four overlap they add up to about 0.29.
        const qreal grow = radius * i / steps;
        // Overlapping rings: darkest at the edge, fading out to the radius.
        QColor ring = shadow;
        ring.setAlphaF(shadow.alphaF() / steps);
        painter.setBrush(ring);
        painter.drawRoundedRect(square.adjusted(-grow, -grow, grow, grow), cornerRadius + grow, cornerRadius + grow);
    }
    painter.restore();
}

} // namespace

CapturedStripeItemView::CapturedStripeItemView(const QString& filePath, bool isSelected, qreal size,
                                               Callback onSelect, Callback onInsert, Callback onDelete,
                                               QWidget* parent)
    : QWidget(parent), m_filePath(filePath), m_isSelected(isSelected), m_size(size),
      m_onSelect(std::move(onSelect)), m_onInsert(std::move(onInsert)), m_onDelete(std::move(onDelete))
{
    m_delete = new QToolButton(this);
    m_delete->setAutoRaise(true);
    m_delete->setToolTip(QStringLiteral("Delete photo"));
    m_delete->setAccessibleName(QStringLiteral("Delete photo"));
    m_delete->setIcon(QIcon(BrowserSymbols::pixmap(QStringLiteral("trash"), QSize(16, 16),
                                                   palette().color(QPalette::ButtonText), devicePixelRatioF())));
    m_delete->setFixedHeight(buttonHeight);
    // The callback runs inside the button's clicked signal, so an owner that destroys the item in
    // response must wait until the signal has returned.
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (m_onDelete)
            m_onDelete();
    });
    setAccessibleName(QFileInfo(filePath).fileName());
    const QSize hint = sizeHint();
    setFixedSize(hint);
    // QRect::bottom() is the last row inside the square, hence the + 1. At size 60 the square
    // covers rows 4 to 63 and the button starts at 66.
    m_delete->move((hint.width() - m_delete->sizeHint().width()) / 2, thumbnailRect().bottom() + 1 + spacing);
    load();
}

QSize CapturedStripeItemView::sizeHint() const
{
    // Rounding up keeps a fractional size whole. Size 60 gives 68 x 92: 60 + 2 * 4 wide, and 4 +
    // 60 + 2 + 20 + 6 high.
    const int edge = int(std::ceil(m_size));
    return {edge + 2 * shadowMargin, shadowMargin + edge + spacing + buttonHeight + bottomPadding};
}

QRect CapturedStripeItemView::thumbnailRect() const
{
    const int edge = int(std::ceil(m_size));
    return {shadowMargin, shadowMargin, edge, edge};
}

void CapturedStripeItemView::setSelected(bool selected)
{
    if (m_isSelected == selected)
        return;
    m_isSelected = selected;
    update();
}

void CapturedStripeItemView::load()
{
    // Read from the file each time the item is made; a large photo is decoded
    // on a worker.
    const qreal ratio = devicePixelRatioF();
    // The edge is in device pixels: size 60 at ratio 2 decodes to 120, and setting the ratio on
    // the result makes it count as 60 again when drawn.
    const int edge = int(std::ceil(m_size * ratio));
    QPointer<CapturedStripeItemView> self(this);
    // The watcher is a child of the item, so an item destroyed during decoding gets no callback;
    // the worker holds only copies of the path and the edge.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ratio] {
        watcher->deleteLater();
        m_thumbnail = watcher->result();
        m_thumbnail.setDevicePixelRatio(ratio);
        m_face = m_thumbnail.isNull() ? Face::placeholder : Face::photo;
        setCursor(m_face == Face::photo ? Qt::OpenHandCursor : Qt::ArrowCursor);
        update();
        emit faceChanged(m_face);
    });
    watcher->setFuture(QtConcurrent::run(&SharedWorkers::pool(), readFilled, m_filePath, edge));
}

// The caller owns the returned data. It is null while the photo is still loading, too.
QMimeData* CapturedStripeItemView::makeDragData() const
{
    if (m_face != Face::photo)
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(m_filePath)});
    return data;
}

void CapturedStripeItemView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_face == Face::photo)
        paintPhoto(painter);
    else
        paintPlaceholder(painter);
}

void CapturedStripeItemView::paintPhoto(QPainter& painter) const
{
    const QRectF square = thumbnailRect();
    paintShadow(painter, square, m_isSelected ? 4.0 : 1.0);
    QPainterPath clip;
    clip.addRoundedRect(square, cornerRadius, cornerRadius);
    // The clip is undone before the outline is drawn, since half of the pen's width lies outside
    // the path and would be cut off.
    painter.save();
    painter.setClipPath(clip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(square, m_thumbnail);
    painter.restore();
    QPen outline = m_isSelected ? QPen(palette().color(QPalette::Highlight), 3.0)
                                : QPen(QColor(128, 128, 128, 128), 1.0);
    outline.setCapStyle(Qt::FlatCap);
    outline.setJoinStyle(Qt::MiterJoin);
    outline.setMiterLimit(10);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(clip);
}

void CapturedStripeItemView::paintPlaceholder(QPainter& painter) const
{
    const QRect square = thumbnailRect();
    QColor faint = palette().color(QPalette::PlaceholderText);
    faint.setAlphaF(0.2);
    painter.fillRect(square, faint);
    // While loading, the faint square stands alone; the warning sign is kept for a file that
    // proved unreadable.
    if (m_face != Face::placeholder)
        return;
    const int symbol = std::max(8, square.width() / 3);
    const QPixmap warning = BrowserSymbols::pixmap(QStringLiteral("exclamationmark.triangle"), QSize(symbol, symbol),
                                                   palette().color(QPalette::PlaceholderText), devicePixelRatioF());
    const QSizeF shown = warning.deviceIndependentSize();
    painter.drawPixmap(QPointF(square.center().x() + 0.5 - shown.width() / 2,
                               square.center().y() + 0.5 - shown.height() / 2),
                       warning);
}

void CapturedStripeItemView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton && m_face == Face::photo
                && thumbnailRect().contains(event->position().toPoint());
    m_pressPos = event->position().toPoint();
    if (!m_pressed)
        QWidget::mousePressEvent(event);
}

void CapturedStripeItemView::mouseMoveEvent(QMouseEvent* event)
{
    // Small movements stay part of a click. With a start distance of 10, moving 6 right and 4 down
    // is just enough to begin a drag.
    if (!m_pressed || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before exec(), which runs until the drop, so that a later release is not taken for a
    // click.
    m_pressed = false;
    m_doubleClicked = false;
    auto* drag = new QDrag(this);
    // m_pressed is set only on the photo face, so the data is not null here; the drag takes
    // ownership of it.
    drag->setMimeData(makeDragData());
    drag->setPixmap(QPixmap::fromImage(m_thumbnail).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    drag->exec(Qt::CopyAction);
}

void CapturedStripeItemView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && !m_doubleClicked && thumbnailRect().contains(event->position().toPoint());
    m_pressed = false;
    m_doubleClicked = false;
    if (click && m_onSelect)
        m_onSelect();
}

// Qt sends press, release, double click, release. The first release has already called onSelect,
// so the owner has to take that selection back if it is unwanted.
void CapturedStripeItemView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_face != Face::photo
        || !thumbnailRect().contains(event->position().toPoint()))
        return;
    // The release that ends a double click is no further single click.
    m_doubleClicked = true;
    m_pressed = false;
    if (m_onInsert)
        m_onInsert();
}

void CapturedStripeItemView::changeEvent(QEvent* event)
{
    // The outline and placeholder colours are read from the palette at each paint, so a repaint is
    // enough to pick up new ones.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

#include "moc_CapturedStripeItemView.cpp"
