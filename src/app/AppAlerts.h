#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The alerts of the settings, uninstall and Help menu commands as values,
// so that what asks can be answered by a test and shown by the desktop alike.
struct AppAlert {
    QString title;
    QString text;
    QString informative;
    QStringList buttons;   // in their order, left to right
    int cancelButton = -1; // the one Escape chooses
    int destructiveButton = -1;
};

namespace AppAlerts {

// The chosen button's index, -1 when the alert was dismissed otherwise.
// `parent` given: a sheet on its window; none: modal for the application.
using Ask = std::function<int(QWidget* parent, const AppAlert& alert)>;

// A QMessageBox titled and named as the alert, run until answered.
int show(QWidget* parent, const AppAlert& alert);

AppAlert resetSettings();
AppAlert clearCachedData();
AppAlert confirmUninstallation();
// `leftOver`: the locations that could not be removed, named in the text.
AppAlert uninstallComplete(const QStringList& leftOver);
AppAlert checkForUpdates();
// The help book asked for opened nothing: `reason`, and `location`, where
// the book is (or was looked for), so it can be opened by hand; with
// `section`, the page's section that answers what was asked.
AppAlert helpNotOpened(const QString& reason, const QString& location, const QString& section = {});
// A page of the web (`name`, as the menu or button says it) that no browser
// took: the address, to be opened by hand. The same shape as the help's.
AppAlert linkNotOpened(const QString& name, const QUrl& address);

// The buttons by name, where callers compare answers.
inline constexpr int resetButton = 1;
inline constexpr int clearAndRestartButton = 1;
inline constexpr int uninstallButton = 1;
inline constexpr int openApplicationsFolderButton = 0;

} // namespace AppAlerts
