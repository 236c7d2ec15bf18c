#include "library/DesignFileWriter.h"

#include "library/BackupInfo.h"
#include "library/LibraryPath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>

namespace {

// Record updates of this writer, one at a time.
std::mutex recordMutex;

std::optional<QString> writeAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return QStringLiteral("“%1” could not be written: %2").arg(path, file.errorString());
    return std::nullopt;
}

} // namespace

std::optional<QString> DesignFileWriter::recordFiles(const QString& libraryFolder, const QList<Saved>& saved)
{
    if (saved.isEmpty())
        return std::nullopt;
    std::lock_guard lock(recordMutex);
    const QString path = BackupInfoStore::recordPath(libraryFolder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::optional<BackupInfo> info;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly))
        info = BackupInfo::decode(existing.readAll());
    if (!info)
        info = BackupInfo{{}, now};
    for (const auto& [relative, size] : saved)
        info->files.insert(relative, BackupFile{relative, now, size});
    info->lastCheck = now;
    const QByteArray bytes = info->encode();
    if (bytes.isEmpty())
        return QStringLiteral("The record of downloads could not be encoded.");
    return writeAtomically(path, bytes);
}

std::optional<QString> DesignFileWriter::saveFiles(const QString& libraryFolder, const QList<File>& files)
{
    QList<Saved> saved;
    const std::optional<QString> error = writeFiles(libraryFolder, files, &saved);
    const std::optional<QString> recordError = recordFiles(libraryFolder, saved);
    return error ? error : recordError;
}

std::optional<QString> DesignFileWriter::writeFiles(const QString& libraryFolder, const QList<File>& files,
                                                    QList<Saved>* saved)
{
    if (libraryFolder.isEmpty())
        return QStringLiteral("Could not determine backup folder URL");
    QString lastFolder;
    for (const auto& [relative, data] : files) {
        // Paths come from the catalogue: never write outside the library.
        const auto target = LibraryPath::resolve(libraryFolder, relative);
        if (!target)
            return QStringLiteral("“%1” lies outside the library folder").arg(relative);
        const QString folder = QFileInfo(*target).absolutePath();
        if (folder != lastFolder) {
            if (!QDir().mkpath(folder))
                return QStringLiteral("The folder “%1” could not be created").arg(folder);
            // The folders just made must not have let the path escape (a link planted on the way).
            if (!LibraryPath::isInside(libraryFolder, *target))
                return QStringLiteral("“%1” lies outside the library folder").arg(relative);
            lastFolder = folder;
        }
        if (auto error = writeAtomically(*target, data))
            return error;
        saved->append({relative, data.size()});
    }
    return std::nullopt;
}
