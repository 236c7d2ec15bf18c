#pragma once

#include "library/LibraryError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// The record of files saved into the library folder, "backup_info.plist": a
// binary property list {files: {relative path: {path, lastModified, size}},
// lastCheck}. Nothing reads it back but the update of the record itself.
struct BackupFile {
    QString path;
    QDateTime lastModified;
    qint64 size = 0;
    bool operator==(const BackupFile&) const = default;
};

struct BackupInfo {
    QMap<QString, BackupFile> files; // keyed by the relative path
    QDateTime lastCheck;
    bool operator==(const BackupInfo&) const = default;

    // The binary property list; empty when it cannot be made.
    QByteArray encode() const;
    // None when the bytes are not a property list of this shape.
    static std::optional<BackupInfo> decode(const QByteArray& bytes);
};

// The one owner of "backup_info.plist" in this process (the root's; tests make
// their own): every update reads, changes and rewrites the file (atomically)
// under one lock, so concurrent saves each leave their entry. The record last
// written is kept, and the file read again only when it is no longer the one
// written: a synchronisation records thousands of files, batch by batch.
class BackupInfoStore {
public:

    // Records `relativePath` with `size` bytes saved now, in the record file
    // of `libraryFolder`. A missing or damaged record starts afresh. Throws
    // FileError when the record cannot be written.
    void record(const QString& libraryFolder, const QString& relativePath, qint64 size);
    // Records several files in one update of the record file.
    void record(const QString& libraryFolder, const QList<QPair<QString, qint64>>& files);
    // The same, for files not yet durable: the new record is written aside,
    // then `makeDurable` syncs the file system, which makes the files and the
    // new record durable at once, and only then is the record put in place.
    // The record is thus never flushed on its own, and never names a file
    // that is not on disk. When `makeDurable` returns an error, nothing is
    // recorded and that error is thrown.
    void record(const QString& libraryFolder, const QList<QPair<QString, qint64>>& files,
                const std::function<std::optional<FileError>()>& makeDurable);

    static QString recordPath(const QString& libraryFolder);

private:
    // The file as this store last wrote it.
    struct Written {
        QString path;
        QByteArray identity; // device, inode, size and modification time
        BackupInfo info;
    };

    std::mutex mutex_;
    std::optional<Written> written_;
};
