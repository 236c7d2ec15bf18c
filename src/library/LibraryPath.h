#pragma once

#include "library/LibraryError.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

// Joining untrusted relative paths (from catalogues, server answers and
// documents) to a folder without ever leaving it.
namespace LibraryPath {

// True when `relative` is a plain relative path: not absolute, no backslash
// or NUL, and every "/"-separated component non-empty and neither "." nor "..".
bool isSafeRelativePath(const QString& relative);

// The absolute path of `relative` inside `root`, or none when `relative` is
// not a safe relative path or the result, with the symbolic links that
// already exist on the way followed, would lie outside `root`.
std::optional<QString> resolve(const QString& root, const QString& relative);

// The same for several pieces joined with "/"; every piece must itself be a
// safe relative path (an empty piece is refused).
std::optional<QString> resolve(const QString& root, const QStringList& pieces);

// True when `path` (existing or not) lies inside `root`, symbolic links of the
// existing part followed.
bool isInside(const QString& root, const QString& path);

// A folder resolved once, for many paths below it (the files of one run of
// reads or writes): its canonical form is taken once, and each folder on the
// way to a file is looked at once (links followed only where they stay
// inside), instead of resolving root and path again from "/" for every file.
// Folders found are remembered for the life of the object. Safe to use from
// several threads at once.
class Root {
public:
    enum class Mode {
        read,  // nothing is made
        write, // missing folders are made, the root the ordinary way, below it one at a time
    };

    Root(const QString& folder, Mode mode);
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    // The path of the safe relative path `relative` below the folder, with
    // its folders followed (and made when writing); the last component is not
    // looked at. None, with the reason in `error`, otherwise.
    std::optional<QString> place(const QString& relative, FileError* error);

    // For reading: the path of `relative` inside the folder, a link in the
    // file's own place included; none when it would lie outside or a folder on
    // the way is missing.
    std::optional<QString> resolve(const QString& relative);

    // True when `canonicalPath` lies below the folder (after place() or resolve()).
    bool contains(const QString& canonicalPath) const;

    // One folder of each file system the folders found lie on (a folder
    // below may be another file system's mount point).
    QStringList fileSystems() const;

    // Forgets the folders found (they were removed meanwhile).
    void forget();

private:
    std::optional<FileError> open();
    std::optional<QString> folder(const QString& relativeFolder, FileError* error);

    const QString folder_;
    const Mode mode_;
    mutable std::mutex mutex_;
    QString canonical_;             // empty until opened
    QHash<QString, QString> known_; // relative folder → canonical folder
    QHash<quint64, QString> devices_; // file system → a canonical folder on it
};

// The text of the system's error `code` (errno).
QString systemError(int code);

// The canonical form of an existing path (links resolved), or none.
std::optional<QString> realPath(const QByteArray& path);

} // namespace LibraryPath
