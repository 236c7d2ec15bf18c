#include "platform/PlatformPaths.h"

#include "platform/SettingsStore.h"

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

QString PlatformPaths::lastFolderKey(FileKind kind)
{
    switch (kind) {
    case FileKind::design: return QStringLiteral("lastFolder-design");
    case FileKind::pdf: return QStringLiteral("lastFolder-pdf");
    case FileKind::jpeg: return QStringLiteral("lastFolder-jpeg");
    }
    return QStringLiteral("lastFolder-design");
}

QString PlatformPaths::lastFolder(const SettingsStore& settings, FileKind kind)
{
    const QString kept = settings.stringValue(lastFolderKey(kind));
    // A folder removed or unmounted since is not offered.
    if (!kept.isEmpty() && QFileInfo(kept).isDir())
        return kept;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void PlatformPaths::rememberFolder(SettingsStore& settings, FileKind kind, const QString& chosenFile)
{
    if (chosenFile.isEmpty())
        return;
    settings.setString(lastFolderKey(kind), QFileInfo(chosenFile).absolutePath());
}
