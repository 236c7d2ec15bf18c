#pragma once

#include <QObject>
#include <QString>

class QWindow;

// The controller of one window the window manager holds: the design browser,
// the design creator or a picker. Made by the manager's factory; the manager
// keeps the only lasting reference. Widget-free: its window is a QWindow.
class WindowController : public QObject {
    Q_OBJECT
public:
    // The windows there are controllers of.
    enum class Kind { designBrowser, designCreator, graphicsPicker, shapesPicker, framesPicker };

    using QObject::QObject;
    ~WindowController() override;

    // Its window; null while it is not made ("not loaded").
    virtual QWindow* window() const = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void show() = 0;
    // Closes the window without running its will-close handler again.
    virtual void close() = 0;

signals:
    // The user closes the window (its close button or its own close action).
    void windowWillClose();
};
