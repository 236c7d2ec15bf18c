#include "platform/LastFolders.h"

#include "platform/SettingsStore.h"

#include <QFileInfo>
#include <QStandardPaths>

QString LastFolders::lastFolderKey(FileKind kind)
{
    switch (kind) {
    case FileKind::design: return QStringLiteral("lastFolder-design");
    case FileKind::pdf: return QStringLiteral("lastFolder-pdf");
    case FileKind::jpeg: return QStringLiteral("lastFolder-jpeg");
    }
    return QStringLiteral("lastFolder-design");
}

QString LastFolders::lastFolder(const SettingsStore& settings, FileKind kind)
{
    const QString kept = settings.stringValue(lastFolderKey(kind));
    // A folder removed or unmounted since is not offered.
    if (!kept.isEmpty() && QFileInfo(kept).isDir())
        return kept;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void LastFolders::rememberFolder(SettingsStore& settings, FileKind kind, const QString& chosenFile)
{
    if (chosenFile.isEmpty())
        return;
    settings.setString(lastFolderKey(kind), QFileInfo(chosenFile).absolutePath());
}
