#pragma once

#include "browsers/PanelPreviewLoader.h"

#include <QPointer>
#include <QWidget>

class EditingContext;
class NotificationCenter;
class ThumbnailPreviewManager;
class ThumbnailPreviewOverlay;

// What a design browser or design creator lays over its window while the
// run's preview manager is showing: a 50 % black backdrop and, over it, the
// preview, whose own backdrop darkens the same whole area, with its card
// centred. It covers the whole window the view lies in, the window's menu bar
// included, following its size, so every part of the browser is dimmed alike
// and nothing under it takes a click. A click on the backdrop, or the
// preview's own close, closes it in every window. Made as a child of the
// view; it moves to the view's window once the view is placed in one, and
// goes with the view. Hidden while nothing is previewed. While it shows, the
// keyboard is the preview's: Tab goes round its controls and Escape closes
// it, and the focus goes back where it was.
class ThumbnailPreviewHost : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        ThumbnailPreviewManager* manager = nullptr;
        NotificationCenter* center = nullptr;
        EditingContext* editing = nullptr;
        PanelPreviewLoader::Environment loading;
    };

    // Covers `view`'s window; the environment's objects must outlive the host.
    ThumbnailPreviewHost(Environment environment, QWidget* view);
    ~ThumbnailPreviewHost() override;

    // The preview shown now; null while none is.
    ThumbnailPreviewOverlay* overlay() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void follow(bool reopened);
    // Moves to the window the view lies in now and takes its whole area.
    void cover();
    void place();
    // The controls Tab goes round while the preview shows, the host first.
    QList<QWidget*> focusCycle() const;
    void takeFocus();
    void giveFocusBack();

    Environment m_env;
    QPointer<QWidget> m_view;
    // The window covered, watched for its size and its new children.
    QPointer<QWidget> m_covered;
    QPointer<ThumbnailPreviewOverlay> m_overlay;
    // Where the keyboard was before the preview took it.
    QPointer<QWidget> m_focusBefore;
};
