#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class BackupInfoStore;

// Saves many downloaded files into the library folder at once: each file
// atomically, then one update of the library's record of downloads
// ("backup_info.plist") for all of them. Saving thousands of designs one
// record update at a time rewrites the whole record each time, which grows
// quadratically with the catalogue.
class DesignFileWriter {
public:
    using File = QPair<QString, QByteArray>; // path relative to the library folder, bytes

    using Saved = QPair<QString, qint64>;     // relative path, size

    // Writes `files` in order under `libraryFolder` and records them in
    // `record`. Stops
    // at the first file that cannot be written, or whose path would leave
    // the library folder; the files written before it are recorded all the
    // same. Returns the error text, or none. Safe from any thread.
    static std::optional<QString> saveFiles(BackupInfoStore& record, const QString& libraryFolder,
                                            const QList<File>& files);

    // The two halves of saveFiles: writing (appending what was written to
    // `saved`) and one update of the record for everything written.
    static std::optional<QString> writeFiles(const QString& libraryFolder, const QList<File>& files,
                                             QList<Saved>* saved);
    static std::optional<QString> recordFiles(BackupInfoStore& record, const QString& libraryFolder,
                                              const QList<Saved>& saved);
};
