#pragma once

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class CameraBackend;

// The live picture of a session: each frame fills the widget and is cropped
// to it, centred, at any size. Given another session, it shows that one's
// frames from then on; the same session is not attached twice.
class CameraPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit CameraPreviewView(CameraBackend* session = nullptr, QWidget* parent = nullptr);

    void setSession(CameraBackend* session);
    CameraBackend* session() const { return m_session; }
    const QImage& currentFrame() const { return m_frame; }

    // Where `frame` is drawn to fill `area`, cropped (may reach beyond it).
    static QRectF fillRect(const QSizeF& frame, const QRectF& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<CameraBackend> m_session;
    QMetaObject::Connection m_frames;
    QImage m_frame;
};
