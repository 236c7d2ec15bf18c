/*
 * Looks up the user's shared data, cache and temporary folders through Qt on each call; no folder
 * is created here.
 */
#include "platform/PlatformPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace PlatformPaths {

QString applicationSupportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString cachesDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString temporaryDirectory()
{
    return QDir::tempPath();
}

} // namespace PlatformPaths
