#include "library/DesignFileWriter.h"

#include "library/BackupInfo.h"
#include "library/LibraryError.h"

DesignFileWriter::DesignFileWriter(BackupInfoStore& record, const QString& libraryFolder)
    : record_(record), libraryFolder_(libraryFolder), writer_(libraryFolder)
{
}

std::optional<QString> DesignFileWriter::writeFiles(const QList<File>& files, QList<Saved>* saved)
{
    if (libraryFolder_.isEmpty())
        return QStringLiteral("Could not determine backup folder URL");
    for (const auto& [relative, data] : files) {
        // Paths come from the catalogue: the writer never leaves the library.
        if (auto error = writer_.write(relative, data))
            return error->localizedDescription();
        saved->append({relative, data.size()});
    }
    return std::nullopt;
}

std::optional<QString> DesignFileWriter::recordFiles(const QList<Saved>& saved)
{
    if (saved.isEmpty())
        return std::nullopt;
    // The record has one owner, so a file saved elsewhere during a sync is
    // never lost. The one sync that makes the files durable makes the new
    // record durable too; the record names them only after it.
    try {
        record_.record(libraryFolder_, saved, [this] { return writer_.sync(); });
    } catch (...) {
        return describeException(std::current_exception());
    }
    return std::nullopt;
}

std::optional<QString> DesignFileWriter::saveFiles(BackupInfoStore& record, const QString& libraryFolder,
                                                   const QList<File>& files)
{
    DesignFileWriter writer(record, libraryFolder);
    QList<Saved> saved;
    const std::optional<QString> error = writer.writeFiles(files, &saved);
    const std::optional<QString> recordError = writer.recordFiles(saved);
    return error ? error : recordError;
}
