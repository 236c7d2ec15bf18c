#include "library/DesignFileWriter.h"

#include "library/BackupInfo.h"
#include "library/LibraryError.h"
#include "library/LibraryPath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>

namespace {

std::optional<QString> writeAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return QStringLiteral("“%1” could not be written: %2").arg(path, file.errorString());
    return std::nullopt;
}

} // namespace

std::optional<QString> DesignFileWriter::recordFiles(BackupInfoStore& record, const QString& libraryFolder,
                                                     const QList<Saved>& saved)
{
    // The record has one owner, so a file saved elsewhere during a sync is never lost.
    try {
        record.record(libraryFolder, saved);
    } catch (...) {
        return describeException(std::current_exception());
    }
    return std::nullopt;
}

std::optional<QString> DesignFileWriter::saveFiles(BackupInfoStore& record, const QString& libraryFolder,
                                                   const QList<File>& files)
{
    QList<Saved> saved;
    const std::optional<QString> error = writeFiles(libraryFolder, files, &saved);
    const std::optional<QString> recordError = recordFiles(record, libraryFolder, saved);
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
