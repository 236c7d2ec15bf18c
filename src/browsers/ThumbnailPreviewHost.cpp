#include "browsers/ThumbnailPreviewHost.h"

#include "browsers/ThumbnailPreviewManager.h"
#include "browsers/ThumbnailPreviewOverlay.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

ThumbnailPreviewHost::ThumbnailPreviewHost(Environment environment, QWidget* view)
    : QWidget(view), m_env(std::move(environment))
{
    setAccessibleName(QStringLiteral("Preview backdrop"));
    view->installEventFilter(this);
    hide();
    connect(m_env.manager, &ThumbnailPreviewManager::changed, this, &ThumbnailPreviewHost::follow);
    // A preview asked for before this window opened shows over it now.
    follow(true);
}

ThumbnailPreviewHost::~ThumbnailPreviewHost() = default;

ThumbnailPreviewOverlay* ThumbnailPreviewHost::overlay() const
{
    return m_overlay.data();
}

void ThumbnailPreviewHost::follow(bool reopened)
{
    ThumbnailPreviewManager& manager = *m_env.manager;
    if (!manager.isShowing()) {
        if (m_overlay) {
            m_overlay->hide();
            m_overlay->deleteLater();
            m_overlay.clear();
        }
        hide();
        return;
    }
    if (m_overlay && !reopened)
        return;
    if (m_overlay) {
        m_overlay->hide();
        m_overlay->deleteLater();
        m_overlay.clear();
    }
    ThumbnailPreviewOverlay::Item item{manager.contentType(), *manager.contentFile(), *manager.category(),
                                       *manager.thumbnailItem()};
    m_overlay = new ThumbnailPreviewOverlay(std::move(item), *m_env.editing, *m_env.center, m_env.loading,
                                            [manager = m_env.manager] { manager->closePreview(); }, this);
    place();
    m_overlay->show();
    show();
    raise();
}

void ThumbnailPreviewHost::place()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    if (m_overlay) {
        QRect frame(QPoint(), previewSize);
        frame.moveCenter(rect().center());
        m_overlay->setGeometry(frame);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(QPointF(), QSizeF(previewSize)), 20, 20);
        m_overlay->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    }
}

bool ThumbnailPreviewHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void ThumbnailPreviewHost::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
    if (m_overlay) {
        // The preview's shadow: black at 33 %, soft, no offset.
        const QRectF frame = m_overlay->geometry();
        for (int i = 10; i >= 1; i -= 3) {
            QPainterPath shade;
            shade.addRoundedRect(frame.adjusted(-i, -i, i, i), 20 + i, 20 + i);
            painter.fillPath(shade, QColor(0, 0, 0, 84 / (i + 2)));
        }
    }
}

void ThumbnailPreviewHost::mousePressEvent(QMouseEvent* event)
{
    // The backdrop takes every click, so nothing under it is reached.
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_env.manager->closePreview();
}

#include "moc_ThumbnailPreviewHost.cpp"
