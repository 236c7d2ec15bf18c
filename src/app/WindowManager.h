#pragma once

#include <QObject>

class NotificationCenter;

// The application's other windows as the editor asks for them: the welcome
// screen, the pickers, the design browser and creator. Until those windows
// exist each request is written to the diagnostic log.
class WindowManager : public QObject {
    Q_OBJECT
public:
    explicit WindowManager(NotificationCenter& center, QObject* parent = nullptr);

    void showWelcomeScreen(bool force);
    void openGraphicsPicker();
    void openShapesPicker();
    void openFramesPicker();
    // Close the design browser (creator) when one is held; nothing otherwise.
    void designBrowserDidClose();
    void designCreatorDidClose();

signals:
    // Every request, by its operation's name (tests and the log).
    void requested(const QString& operation);

private:
    void request(const QString& operation);
    NotificationCenter& m_center;
};
