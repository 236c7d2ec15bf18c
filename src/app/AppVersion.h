#pragma once

#include <QString>

// The program's version as the About window and `qmrf-tool version` show it.
namespace AppVersion {

// The project's version ("23.0"); main gives it to the application object.
QString version();
// The build number, fixed when the program is built; never shown.
QString buildNumber();
// "Version " + `version` when both it and `build` are given, else
// "Version Unknown".
QString versionText(const QString& version, const QString& build);
// The line for the running program: the application object's version and
// this build's number.
QString versionText();

} // namespace AppVersion
