#pragma once

#include "browsers/GraphicsPickerView.h"
#include "browsers/picker/PersistentPhotoManager.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CameraBackend;
class CameraPreviewView;
class CameraService;
class CapturedStripeItemView;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QThreadPool;
class SpinnerView;

// The graphics picker's Camera source: the live picture (as wide as the page,
// three quarters as high) with the capture button at its lower edge, and
// below it the strip of the photos taken here, oldest first. A photo taken is
// written at once as "<UUID>.jpg" into the camera's photo store and appended
// to the strip; a single click highlights it after a short delay, a double
// click inserts it, its button deletes it. The camera's failures replace the
// whole page with their text.
//
// One camera service per picker view, made when the view is first shown; its
// session follows the source shown (started for the Camera, stopped for
// Photos, Computer and when the view goes, left as it is for the Library).
// The selection lives in the view, so its Insert follows this page.
class CameraSourceView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultSingleClickDelay{100};
    static constexpr int stripHeight = 110; // points, times the preview scale
    static constexpr int itemSide = 90;     // points, times the preview scale

    struct Environment {
        // The camera the service takes; unset: the application's default.
        std::function<std::unique_ptr<CameraBackend>()> makeBackend;
        // The store's folder; unset: the platform's.
        std::optional<QString> storageDirectory;
        // The delay of a single click's highlight; unset: 0.1 s.
        std::optional<std::chrono::milliseconds> singleClickDelay;
        // Where captures are written; none: the global pool.
        QThreadPool* pool = nullptr;
    };

    enum class Face { permission, error, capture };

    CameraSourceView(GraphicsPickerView& view, Environment environment, QWidget* parent = nullptr);
    ~CameraSourceView() override;

    // Made when the view is first shown (or the Camera chosen); null before.
    CameraService* service() const { return m_service.get(); }
    PersistentPhotoManager& photoManager() const { return *m_photos; }
    Face face() const;
    // Captures being written.
    int pendingWrites() const { return m_pendingWrites; }

    QPushButton* captureButton() const { return m_capture; }
    SpinnerView* spinner() const { return m_spinner; }
    CameraPreviewView* preview() const { return m_preview; }
    QLabel* errorText() const { return m_errorText; }
    QScrollArea* strip() const { return m_strip; }
    QList<CapturedStripeItemView*> stripItems() const;

    // The page's operations, as the strip's items call them.
    void selectCapturedPhoto(const PersistentPhotoManager::Photo& photo);
    void insertCapturedPhoto(const QString& path);
    void deleteCapturedPhoto(const PersistentPhotoManager::Photo& photo);

signals:
    // A capture has been stored (or failed to be): the strip is up to date.
    void captureSaved(bool stored);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ensureService();
    void sourceChanged(GraphicsPickerView::PickerSegment source);
    void saveCapturedPhoto();
    void updateFace();
    void updateCapturing();
    void rebuildStrip();
    void updateSelection();
    void layoutPreview();
    void cancelPendingClick();

    GraphicsPickerView& m_view;
    Environment m_env;
    std::chrono::milliseconds m_delay;
    std::unique_ptr<PersistentPhotoManager> m_photos;
    std::unique_ptr<CameraService> m_service;
    int m_pendingWrites = 0;
    struct PendingClick {
        bool cancelled = false;
    };
    std::shared_ptr<PendingClick> m_pending;

    QStackedWidget* m_faces = nullptr;
    QWidget* m_permissionFace = nullptr;
    QWidget* m_errorFace = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_captureFace = nullptr;
    QWidget* m_previewArea = nullptr;
    CameraPreviewView* m_preview = nullptr;
    QPushButton* m_capture = nullptr;
    SpinnerView* m_spinner = nullptr;
    QScrollArea* m_strip = nullptr;
    QWidget* m_stripRow = nullptr;
    QHBoxLayout* m_stripLayout = nullptr;
};
