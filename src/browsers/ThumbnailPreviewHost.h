#pragma once

#include "browsers/PanelPreviewLoader.h"

#include <QPointer>
#include <QWidget>

class EditingContext;
class NotificationCenter;
class ThumbnailPreviewManager;
class ThumbnailPreviewOverlay;

// What a design browser or design creator lays over itself while the run's
// preview manager is showing: a 50 % black backdrop over the whole view and
// the preview in a fixed 830 × 600 frame, centred. A click on the backdrop,
// or the preview's own close, closes it in every window. A child of the view
// it covers, following its size; hidden while nothing is previewed.
class ThumbnailPreviewHost : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        ThumbnailPreviewManager* manager = nullptr;
        NotificationCenter* center = nullptr;
        EditingContext* editing = nullptr;
        PanelPreviewLoader::Environment loading;
    };

    static constexpr QSize previewSize{830, 600};

    // Covers `view`; the environment's objects must outlive the host.
    ThumbnailPreviewHost(Environment environment, QWidget* view);
    ~ThumbnailPreviewHost() override;

    // The preview shown now; null while none is.
    ThumbnailPreviewOverlay* overlay() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void follow(bool reopened);
    void place();

    Environment m_env;
    QPointer<ThumbnailPreviewOverlay> m_overlay;
};
