/*
 * Keeps one folder per kind of file dialog in the settings store and works out where the next
 * dialog starts. Remembering stores the absolute folder of a file under the kind's key; looking up
 * reads the same key, climbs from a vanished folder to an ancestor that exists, and otherwise
 * falls back to a standard folder. Nothing is held in memory between calls.
 */
#include "platform/LastFolders.h"

#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString LastFolders::lastFolderKey(FileKind kind)
{
    switch (kind) {
    case FileKind::design: return QStringLiteral("lastFolder-design");
    case FileKind::pdf: return QStringLiteral("lastFolder-pdf");
    case FileKind::jpeg: return QStringLiteral("lastFolder-jpeg");
    case FileKind::picture: return QStringLiteral("lastFolder-picture");
    }
    // Reached only by a value outside the enumerators, which then shares the design key.
    return QStringLiteral("lastFolder-design");
}

QString LastFolders::defaultFolder(FileKind kind)
{
    if (kind == FileKind::picture) {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
            return pictures;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString LastFolders::lastFolder(const SettingsStore& settings, FileKind kind)
{
    const QString kept = settings.stringValue(lastFolderKey(kind));
    if (!kept.isEmpty()) {
        // A folder removed or unmounted since: the nearest folder above it
        // that is still there, short of the root itself, which says nothing
        // of where the user was.
        QString path = QDir::cleanPath(QFileInfo(kept).absoluteFilePath());
        // For a kept /a/b/c of which only /a is left, this tries c, then b, and returns /a;
        // arriving at / leads to the default folder.
        while (!QDir(path).isRoot()) {
            if (QFileInfo(path).isDir())
                return path;
            const QString parent = QFileInfo(path).absolutePath();
            if (parent == path)
                break;
            path = parent;
        }
    }
    return defaultFolder(kind);
}

void LastFolders::rememberFolder(SettingsStore& settings, FileKind kind, const QString& file)
{
    if (file.isEmpty())
        return;
    settings.setString(lastFolderKey(kind), QFileInfo(file).absolutePath());
}
