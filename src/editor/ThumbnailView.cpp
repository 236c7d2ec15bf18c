#include "editor/ThumbnailView.h"

#include <QPainter>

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

QSize ThumbnailView::sizeHint() const
{
    return QSize(134, heightForWidth(134));
}

int ThumbnailView::heightForWidth(int width) const
{
    return int(std::lround((width - 8) * m_aspectRatio)) + 8 + titleHeight;
}

void ThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(4, 4, -4, -4 - titleHeight);
    if (m_selected) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        painter.drawRoundedRect(frame.adjusted(-2, -2, 2, 2), 4, 4);
    }
    painter.fillRect(frame, Qt::white);
    if (!m_image.isNull()) {
        QSizeF shown = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), shown);
        target.moveCenter(frame.center());
        painter.drawImage(target, m_image);
    }
    painter.setPen(m_selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText));
    painter.drawText(QRectF(0, height() - titleHeight, width(), titleHeight), Qt::AlignCenter, m_title);
}
