/*
 * Paints a clickable tile, a picture in a rounded frame over a wrapped caption, and tells screen
 * readers whether it is the current one. The geometry starts from the tile's width: the frame's
 * width follows from it, the frame's height from that and the aspect ratio, and heightForWidth
 * adds the caption. A click only emits the button's signals. The selection changes through
 * setSelected, which repaints and notifies, while paintEvent and the accessible state both read it
 * back.
 */
#include "editor/ThumbnailView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace {

// A tile of a list of which one is current (the page shown): a screen reader
// hears which one is, as selected and checked.
class ThumbnailAccessible : public QAccessibleWidget {
public:
    explicit ThumbnailAccessible(ThumbnailView* tile) : QAccessibleWidget(tile, QAccessible::PushButton) {}

    // Asks the tile at each query instead of keeping a copy. The button itself is not checkable,
    // so the base class cannot report these states.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const bool current = static_cast<ThumbnailView*>(widget())->isSelected();
        state.selectable = true;
        state.selected = current;
        state.checkable = true;
        state.checked = current;
        return state;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& name) override
    {
        // Goes through click(), so the owner gets the same clicked signal as from the mouse, and a
        // disabled tile ignores it.
        if (name == pressAction())
            static_cast<ThumbnailView*>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Qt offers objects of other classes here too; null leaves them to the other factories.
QAccessibleInterface* thumbnailAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("ThumbnailView") && object && object->isWidgetType())
        return new ThumbnailAccessible(static_cast<ThumbnailView*>(object));
    return nullptr;
}

} // namespace

ThumbnailView::ThumbnailView(const QImage& image, const QString& title, double aspectRatio, QWidget* parent)
    : QAbstractButton(parent), m_image(image), m_title(title),
      m_aspectRatio(std::isfinite(aspectRatio) && aspectRatio > 0 ? std::clamp(aspectRatio, 0.1, 10.0) : 1.0)
{
    // Runs once per process, with the first tile, and before the name is set, so that the factory
    // is in place when Qt first needs the tile's interface.
    static const bool accessible = [] {
        QAccessible::installFactory(thumbnailAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setText(title);
    setAccessibleName(title);
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The frame keeps the aspect ratio given at construction: an image of another shape is fitted into
// it and the layout is not asked again.
void ThumbnailView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void ThumbnailView::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    // The flags name the states that changed, not their new values; those are read from
    // ThumbnailAccessible::state, so m_selected must be set before this.
    QAccessible::State changed;
    changed.selected = true;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QFont ThumbnailView::captionFont() const
{
    QFont font = this->font();
    font.setPointSize(captionPointSize);
    font.setWeight(QFont::Normal);
    return font;
}

// Takes the margins off and clamps to 40 to 120: a tile 132 wide or more gives 120, one of 100
// gives 88, and one of 40 still gives 40.
int ThumbnailView::frameWidthIn(int width) const
{
    return std::clamp(width - 2 * sideMargin, minimumFrameWidth, int(frameWidth));
}

int ThumbnailView::frameHeightIn(int width) const
{
    return int(std::lround(frameWidthIn(width) * m_aspectRatio));
}

// Remembers one width only. The title is fixed at construction, so just another width or a font
// change makes the remembered height wrong.
int ThumbnailView::captionHeight(int width) const
{
    if (width == m_captionWidth)
        return m_captionHeight;
    // No line limit: the caption wraps and takes what it needs.
    const QFontMetrics metrics(captionFont());
    m_captionHeight =
        metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::AlignHCenter | Qt::TextWordWrap, m_title)
            .height();
    m_captionWidth = width;
    return m_captionHeight;
}

void ThumbnailView::changeEvent(QEvent* event)
{
    // Another font measures the caption again.
    if (event->type() == QEvent::FontChange)
        m_captionWidth = -1;
    QAbstractButton::changeEvent(event);
}

QRect ThumbnailView::pictureFrame() const
{
    const int shown = frameWidthIn(width());
    // Centres the frame. In a tile narrower than the smallest frame and its margins (52), the left
    // margin stays 6 and the frame runs over the right edge instead of starting at a negative x.
    return QRect((std::max(width(), shown + 2 * sideMargin) - shown) / 2, verticalPadding, shown,
                 frameHeightIn(width()));
}

QSize ThumbnailView::sizeHint() const
{
    const int width = frameWidth + 2 * sideMargin;
    return QSize(width, heightForWidth(width));
}

// With a ratio of 1.5 and a width of 132 this is 4 + 180 + 4 + caption + 4.
int ThumbnailView::heightForWidth(int width) const
{
    return verticalPadding + frameHeightIn(width) + spacing + captionHeight(width) + verticalPadding;
}

bool ThumbnailView::hitButton(const QPoint& position) const
{
    // The whole padded tile, the gaps between its parts included.
    return rect().contains(position);
}

namespace {

constexpr int shadowReach = 4; // soft pixels around the frame
constexpr int shadowDrop = 2;  // pixels down

// The shadow around a frame of `size`, drawn once per size and kept in the
// pixmap cache: its rounded rings are path operations that every tile of a
// long page list would otherwise repeat on each paint. Its top left stands
// at the frame's top left less the reach, the drop taken into account.
QPixmap frameShadow(QSize size, qreal pixelRatio)
{
    // The pixel ratio is part of the key because the same frame needs other pixels on a screen of
    // another scale.
    const QString key = QStringLiteral("quillory-tile-shadow-%1x%2@%3")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(pixelRatio);
    QPixmap shadow;
    if (QPixmapCache::find(key, &shadow))
        return shadow;
    // Room for the reach on both sides, and for the drop below: a 120 x 180 frame gives 128 x 190,
    // and the widest halo ends exactly at the bottom, 4 + 180 + 2 + 4.
    const QSize extent = size + QSize(2 * shadowReach, 2 * shadowReach + shadowDrop);
    shadow = QPixmap(extent * pixelRatio);
    shadow.setDevicePixelRatio(pixelRatio);
    shadow.fill(Qt::transparent);
    QPainter painter(&shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(QPointF(shadowReach, shadowReach), QSizeF(size));
    QPainterPath outline;
    outline.addRoundedRect(frame, ThumbnailView::cornerRadius, ThumbnailView::cornerRadius);
    // Black at 20 %, 4 soft pixels, 2 down.
    for (int i = shadowReach; i >= 1; --i) {
        QPainterPath halo;
        halo.addRoundedRect(frame.translated(0, shadowDrop).adjusted(-i, -i, i, i), ThumbnailView::cornerRadius + i,
                            ThumbnailView::cornerRadius + i);
        // The alphas are 5, 10, 15 and 20 for i from 4 to 1. The halos overlap, so next to the
        // frame they add up to nearly 51, which is 20 % of 255, and fade outwards to 5. The
        // frame's own area is cut out and stays clear.
        painter.fillPath(halo.subtracted(outline), QColor(0, 0, 0, 51 * (5 - i) / 10));
    }
    painter.end();
    QPixmapCache::insert(key, shadow);
    return shadow;
}

} // namespace

void ThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = pictureFrame();
    QPainterPath outline;
    outline.addRoundedRect(frame, cornerRadius, cornerRadius);

    painter.drawPixmap(pictureFrame().topLeft() - QPoint(shadowReach, shadowReach),
                       frameShadow(pictureFrame().size(), devicePixelRatio()));

    painter.save();
    painter.setClipPath(outline);
    painter.fillRect(frame, Qt::white);
    if (!m_image.isNull()) {
        // A 200 x 100 image in a 120 x 180 frame is shown at 120 x 60, with 60 pixels of white
        // above and below.
        QSizeF shown = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), shown);
        target.moveCenter(frame.center());
        painter.drawImage(target, m_image);
    }
    // Drops the clip before the outline and the caption: the pen is 2 wide and half of it lies
    // outside the path, and the caption lies outside altogether.
    painter.restore();

    const QColor accent = palette().color(QPalette::Highlight);
    QColor gray(Qt::gray);
    gray.setAlphaF(0.3);
    painter.setPen(QPen(m_selected ? accent : gray, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);

    painter.setFont(captionFont());
    painter.setPen(m_selected ? accent : palette().color(QPalette::WindowText));
    const int top = int(frame.bottom()) + 1 + spacing;
    painter.drawText(QRect(0, top, width(), height() - top - verticalPadding), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     m_title);
}

#include "moc_ThumbnailView.cpp"
