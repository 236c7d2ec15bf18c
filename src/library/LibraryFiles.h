#pragma once

#include "library/LibraryError.h"
#include "library/LibraryPath.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The one way to write a file inside the library folder. Relative paths come
// from outside (catalogues, server answers): a file is only ever written
// inside the folder, folders are only made below folders already known to lie
// inside it, and a file is replaced whole or not at all.
namespace LibraryFiles {

// Writes `data` to `relativePath` inside `libraryFolder` through QSaveFile
// (written aside, synced and renamed into place): the path is resolved inside
// the folder, the missing folders are made, and the path is checked again
// after making them, its last component included (QSaveFile writes through a
// link). Returns the error, or none.
std::optional<FileError> write(const QString& libraryFolder, const QString& relativePath, const QByteArray& data);

// The same, with the error as its text.
std::optional<QString> writeFile(const QString& libraryFolder, const QString& relativePath, const QByteArray& data);

// Called with each file system's folder as a Writer's sync() makes it
// durable, before the sync itself: tests see that a run's files are made
// durable, and what was written and recorded by then. None by default; set
// it while no writer syncs.
void setSyncObserver(std::function<void(const QString& folder)> observer);

// Removes the temporary files that writers of runs cut short (by a crash, a
// kill) left below `libraryFolder`: only the writers' own hidden temporary
// files, of a process that is gone or of this one that no writer holds, and
// only inside the folder (links are not followed). Returns how many it
// removed; a file it cannot remove is logged.
int removeLeftovers(const QString& libraryFolder);

// A file written whole beside its place under a temporary name, without a
// flush of its own, and put in its place (renamed) when its owner calls
// place(): the old file, if any, is replaced whole or not at all, whatever
// kills the process. Durability is the owner's to order. The record of a
// sync's batch (BackupInfoStore::record) places its file only after the
// batch's sync of the file system, so a record never names a design whose
// bytes a power cut could lose; a design file that replaces another
// (Writer::write) is placed at once, like a new one, and is durable, as the
// new ones are, from the batch's sync on. Removed when dropped before it is
// placed; a crash leaves at most the temporary file, which removeLeftovers()
// takes.
class AsideFile {
public:
    // For `path`, whose folder exists.
    explicit AsideFile(const QString& path);
    ~AsideFile();
    AsideFile(const AsideFile&) = delete;
    AsideFile& operator=(const AsideFile&) = delete;

    // Writes `data` whole under the temporary name. 0 or an error code.
    int write(const QByteArray& data);
    // Renames the written file into place. 0 or an error code.
    int place();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writes many files below one library folder, for one run (a synchronisation):
// the folder is resolved once, each folder below it is checked (or made and
// checked) once, and the files are made durable together by sync() rather than
// one by one. Before its first write it removes what earlier runs left
// (removeLeftovers). Safe to use from several threads at once.
class Writer {
public:
    explicit Writer(const QString& libraryFolder);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Writes `data` whole, then puts it at `relativePath`: a new file as a
    // file made without a name and then named, one that replaces another
    // (a link in that place is replaced, never followed) under a temporary
    // name beside it, then renamed. Nothing of it stays on failure. Not
    // durable until sync().
    std::optional<FileError> write(const QString& relativePath, const QByteArray& data);

    // Makes everything written so far durable: one sync of the library's file
    // system (of each one written on), instead of one per file.
    std::optional<FileError> sync();

private:
    // An error code, or none when the file was not written this way and the
    // named way is to be taken.
    std::optional<int> writeUnnamed(const QString& folder, const QByteArray& target, const QByteArray& data);
    // Written under a temporary name beside it and renamed (an AsideFile
    // placed at once); 0 or an error code.
    int writeNamed(const QString& target, const QByteArray& data);

    const QString folder_;
    LibraryPath::Root root_;
    std::once_flag leftoversRemoved_;
    std::atomic<bool> unnamedFiles_{true}; // the file system makes files without a name
};

} // namespace LibraryFiles
