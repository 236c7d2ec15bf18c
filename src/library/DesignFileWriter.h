#pragma once

#include "library/LibraryFiles.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class BackupInfoStore;

// Saves many downloaded files into the library folder during one run (a
// synchronisation), batch by batch: each file written aside and renamed into
// place, then the batch made durable once and recorded in the library's record
// of downloads ("backup_info.plist") with one update. Syncing each file on its
// own, or rewriting the whole record for each file, costs far more than the
// download itself.
//
// A crash can lose files of a batch not yet recorded, never record a file
// that is not there.
class DesignFileWriter {
public:
    using File = QPair<QString, QByteArray>; // path relative to the library folder, bytes
    using Saved = QPair<QString, qint64>;     // relative path, size

    // Writes below `libraryFolder` (resolved once, on the first write) and
    // records in `record`.
    DesignFileWriter(BackupInfoStore& record, const QString& libraryFolder);

    // Writes `files` in order, appending each one written to `saved`. Stops at
    // the first file that cannot be written, or whose path would leave the
    // library folder. Returns the error text, or none. Safe from several
    // threads at once; what it wrote is not durable until recordFiles().
    std::optional<QString> writeFiles(const QList<File>& files, QList<Saved>* saved);

    // Makes everything written so far durable, then records `saved` in one
    // update of the record. Nothing is recorded when the sync fails.
    std::optional<QString> recordFiles(const QList<Saved>& saved);

    // Both for one batch; the files written before a failure are recorded all
    // the same.
    static std::optional<QString> saveFiles(BackupInfoStore& record, const QString& libraryFolder,
                                            const QList<File>& files);

private:
    BackupInfoStore& record_;
    QString libraryFolder_;
    LibraryFiles::Writer writer_;
};
