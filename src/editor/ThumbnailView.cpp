#include "editor/ThumbnailView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

ThumbnailView::ThumbnailView(const QImage& image, const QString& title, double aspectRatio, QWidget* parent)
    : QAbstractButton(parent), m_image(image), m_title(title),
      m_aspectRatio(std::isfinite(aspectRatio) && aspectRatio > 0 ? std::clamp(aspectRatio, 0.1, 10.0) : 1.0)
{
    setText(title);
    setAccessibleName(title);
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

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
}

QFont ThumbnailView::captionFont() const
{
    QFont font = this->font();
    font.setPointSize(captionPointSize);
    font.setWeight(QFont::Normal);
    return font;
}

int ThumbnailView::frameWidthIn(int width) const
{
    return std::clamp(width - 2 * sideMargin, minimumFrameWidth, int(frameWidth));
}

int ThumbnailView::frameHeightIn(int width) const
{
    return int(std::lround(frameWidthIn(width) * m_aspectRatio));
}

int ThumbnailView::captionHeight(int width) const
{
    // No line limit: the caption wraps and takes what it needs.
    const QFontMetrics metrics(captionFont());
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::AlignHCenter | Qt::TextWordWrap, m_title)
        .height();
}

QRect ThumbnailView::pictureFrame() const
{
    const int shown = frameWidthIn(width());
    return QRect((std::max(width(), shown + 2 * sideMargin) - shown) / 2, verticalPadding, shown,
                 frameHeightIn(width()));
}

QSize ThumbnailView::sizeHint() const
{
    const int width = frameWidth + 2 * sideMargin;
    return QSize(width, heightForWidth(width));
}

int ThumbnailView::heightForWidth(int width) const
{
    return verticalPadding + frameHeightIn(width) + spacing + captionHeight(width) + verticalPadding;
}

bool ThumbnailView::hitButton(const QPoint& position) const
{
    // The whole padded tile, the gaps between its parts included.
    return rect().contains(position);
}

void ThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = pictureFrame();
    QPainterPath outline;
    outline.addRoundedRect(frame, cornerRadius, cornerRadius);

    // The shadow: black at 20 %, 4 soft pixels, 2 down.
    for (int i = 4; i >= 1; --i) {
        QPainterPath halo;
        halo.addRoundedRect(frame.translated(0, 2).adjusted(-i, -i, i, i), cornerRadius + i, cornerRadius + i);
        painter.fillPath(halo.subtracted(outline), QColor(0, 0, 0, 51 * (5 - i) / 10));
    }

    painter.save();
    painter.setClipPath(outline);
    painter.fillRect(frame, Qt::white);
    if (!m_image.isNull()) {
        QSizeF shown = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), shown);
        target.moveCenter(frame.center());
        painter.drawImage(target, m_image);
    }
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
