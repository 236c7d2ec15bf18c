#pragma once

#include "app/AppAlerts.h"
#include "app/UninstallService.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class SettingsStore;

class QPushButton;

// "Uninstall Tallowby Quillory": what is removed, "Cancel" and "Uninstall".
// One window for the run; closing it only hides it, with its state. The
// removal asks first, then runs the quit review, and removes only once the
// quit was accepted; the completion alert names what could not be removed;
// then the program quits.
class UninstallWindow : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        AppAlerts::Ask ask;                     // AppAlerts::show when unset
        std::function<bool()> reviewQuit;       // true: the program may quit
        std::function<void()> quit;             // the quit, already reviewed
        std::function<bool(const QUrl&)> open;  // QDesktopServices::openUrl when unset
        UninstallService::Environment service;
        SettingsStore* settings = nullptr;      // keeps the frame when given
    };

    static constexpr int width = 620;
    static constexpr int height = 560;

    explicit UninstallWindow(Environment environment, QWidget* parent = nullptr);

    // How the program itself is removed on this system, told by the folder
    // it runs from (the running program's when empty).
    static QString programRemoval(const QString& programFolder = {});

    // Fronts the window.
    void present();
    // "Uninstall": the confirmation, the review, the removal.
    void uninstall();
    UninstallService& service() { return *m_service; }

private:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void finish(const QStringList& leftOver);

    Environment m_env;
    bool m_placed = false;
    UninstallService* m_service;
    QPushButton* m_cancel;
    QPushButton* m_uninstall;
};
