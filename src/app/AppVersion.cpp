/*
 * Supplies the version and build number compiled in as macros, and joins them into a display line.
 */
#include "app/AppVersion.h"

#include <QCoreApplication>

namespace AppVersion {

QString version()
{
    return QStringLiteral(QUILLORY_VERSION);
}

QString buildNumber()
{
    return QStringLiteral(QUILLORY_BUILD_NUMBER);
}

QString versionText(const QString& version, const QString& build)
{
    if (version.isEmpty() || build.isEmpty())
        return QStringLiteral("Version Unknown");
    return QStringLiteral("Version ") + version;
}

QString versionText()
{
    // Takes the application object's version, not version(), so main must set it before this is
    // called.
    return versionText(QCoreApplication::applicationVersion(), buildNumber());
}

} // namespace AppVersion
