/*
 * Keeps the latest frame of one session and paints it over black. setSession moves the frame
 * connection and drops the old picture; each new frame is stored and asks for a repaint.
 */
#include "CameraPreviewView.h"

#include "CameraBackend.h"

#include <QPainter>

CameraPreviewView::CameraPreviewView(CameraBackend* session, QWidget* parent) : QWidget(parent)
{
    // Promises Qt that paintEvent covers every pixel, which its black fill does even without a
    // frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Camera preview"));
    setSession(session);
}

void CameraPreviewView::setSession(CameraBackend* session)
{
    if (session == m_session)
        return;
    disconnect(m_frames);
    m_session = session;
    m_frame = QImage();
    if (session) {
        m_frames = connect(session, &CameraBackend::frame, this, [this](const QImage& image) {
            m_frame = image;
            update();
        });
    }
    update();
}

QRectF CameraPreviewView::fillRect(const QSizeF& frame, const QRectF& area)
{
    if (frame.isEmpty() || area.isEmpty())
        return area;
    // Scales until both sides are covered: 640 × 480 in an 800 × 450 area becomes 800 × 600,
    // losing 75 at top and bottom.
    const QSizeF scaled = frame.scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(), scaled);
    target.moveCenter(area.center());
    return target;
}

void CameraPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull())
        return;
    painter.setClipRect(rect());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fillRect(m_frame.size(), rect()), m_frame);
}

#include "moc_CameraPreviewView.cpp"
