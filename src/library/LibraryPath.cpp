#include "library/LibraryPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace LibraryPath {

bool isSafeRelativePath(const QString& relative)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return false;
    if (relative.contains(QLatin1Char('\\')) || relative.contains(QChar(0)))
        return false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

namespace {

// The canonical form of the deepest part of `path` that is there (a link
// counts, even one that leads nowhere), with the rest appended; symbolic links
// on that part are resolved. None when that part is a link that leads nowhere
// (dangling, or round in a loop): a file made through it could land anywhere,
// so such a path is never taken for inside.
std::optional<QString> canonicalPrefix(const QString& path)
{
    // A ".." goes up from where the links before it lead, as the system takes
    // it: "out/../x", with out a link to another folder, is beside that
    // folder, not beside out. Cleaning the path as text first would lose that.
    const QStringList parts = path.split(QLatin1Char('/'));
    if (const qsizetype up = parts.lastIndexOf(QLatin1String("..")); up >= 0) {
        QString before = parts.mid(0, up).join(QLatin1Char('/'));
        if (before.isEmpty())
            before = QStringLiteral("/");
        const auto from = canonicalPrefix(before);
        if (!from)
            return std::nullopt;
        // What is canonical has no links left, so going up is plain text now
        // (by hand: cleanPath keeps a ".." above the root).
        const qsizetype slash = from->lastIndexOf(QLatin1Char('/'));
        const QString parent = slash <= 0 ? QStringLiteral("/") : from->left(slash);
        return canonicalPrefix(parent + QLatin1Char('/') + parts.mid(up + 1).join(QLatin1Char('/')));
    }
    QString existing = QDir::cleanPath(path);
    QString rest;
    struct stat info {};
    while (!existing.isEmpty() && ::lstat(QFile::encodeName(existing).constData(), &info) != 0) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return QDir::cleanPath(path);
        rest = existing.mid(slash) + rest;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    const auto canonical = realPath(QFile::encodeName(existing));
    if (!canonical)
        return std::nullopt;
    return QDir::cleanPath(*canonical + rest);
}

} // namespace

bool isInside(const QString& root, const QString& path)
{
    if (root.isEmpty() || path.isEmpty())
        return false;
    const auto base = canonicalPrefix(QDir(root).absolutePath());
    const auto target = canonicalPrefix(QDir(root).absoluteFilePath(path));
    if (!base || !target || *target == *base)
        return false;
    const QString prefix = base->endsWith(QLatin1Char('/')) ? *base : *base + QLatin1Char('/');
    return target->startsWith(prefix);
}

std::optional<QString> resolve(const QString& root, const QString& relative)
{
    if (root.isEmpty() || !isSafeRelativePath(relative))
        return std::nullopt;
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + relative);
    if (!isInside(root, joined))
        return std::nullopt;
    return joined;
}

std::optional<QString> resolve(const QString& root, const QStringList& pieces)
{
    if (pieces.isEmpty())
        return std::nullopt;
    for (const QString& piece : pieces) {
        if (!isSafeRelativePath(piece))
            return std::nullopt;
    }
    return resolve(root, pieces.join(QLatin1Char('/')));
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

std::optional<QString> realPath(const QByteArray& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return std::nullopt;
    return QFile::decodeName(resolved);
}

namespace {

bool isBelow(const QString& root, const QString& path)
{
    return !root.isEmpty() && path.size() > root.size() + 1 && path.startsWith(root) && path[root.size()] == QLatin1Char('/');
}

} // namespace

Root::Root(const QString& folder, Mode mode) : folder_(folder), mode_(mode) {}

bool Root::contains(const QString& canonicalPath) const
{
    std::lock_guard lock(mutex_);
    return isBelow(canonical_, canonicalPath);
}

QStringList Root::fileSystems() const
{
    std::lock_guard lock(mutex_);
    return devices_.values();
}

void Root::forget()
{
    std::lock_guard lock(mutex_);
    canonical_.clear();
    known_.clear();
    devices_.clear();
}

std::optional<FileError> Root::open()
{
    if (!canonical_.isEmpty())
        return std::nullopt;
    if (folder_.isEmpty())
        return FileError(FileError::Code::noLibraryFolder, QString());
    // The folder itself is the application's own (not from outside), so it
    // may be made the ordinary way; below it, nothing is.
    if (mode_ == Mode::write && !QDir().mkpath(folder_))
        return FileError(FileError::Code::folderCreationFailed, folder_);
    const auto canonical = realPath(QFile::encodeName(folder_));
    if (!canonical)
        return FileError(mode_ == Mode::write ? FileError::Code::folderCreationFailed : FileError::Code::readFailed,
                         folder_, systemError(errno));
    if (*canonical == QLatin1String("/"))
        return FileError(FileError::Code::pathOutsideFolder, folder_); // never all of "/"
    canonical_ = *canonical;
    known_.clear();
    devices_.clear();
    struct stat info {};
    if (::stat(QFile::encodeName(canonical_).constData(), &info) == 0)
        devices_.insert(quint64(info.st_dev), canonical_);
    return std::nullopt;
}

std::optional<QString> Root::folder(const QString& relativeFolder, FileError* error)
{
    if (relativeFolder.isEmpty())
        return canonical_;
    if (const auto it = known_.constFind(relativeFolder); it != known_.constEnd())
        return *it;

    const qsizetype slash = relativeFolder.lastIndexOf(QLatin1Char('/'));
    const auto parent = folder(slash < 0 ? QString() : relativeFolder.left(slash), error);
    if (!parent)
        return std::nullopt;
    // Only below a folder known to lie inside: nothing is ever made, or
    // looked for, through a link that leads out.
    const QString path = *parent + QLatin1Char('/') + relativeFolder.mid(slash + 1);
    const QByteArray encoded = QFile::encodeName(path);

    struct stat info {};
    if (::lstat(encoded.constData(), &info) != 0) {
        if (errno != ENOENT || mode_ == Mode::read
            || (::mkdir(encoded.constData(), 0777) != 0 && errno != EEXIST)) {
            *error = FileError(mode_ == Mode::read ? FileError::Code::readFailed : FileError::Code::folderCreationFailed,
                               path, systemError(errno));
            return std::nullopt;
        }
        // Checked again once made: what is there now must be that folder.
        if (::lstat(encoded.constData(), &info) != 0) {
            *error = FileError(FileError::Code::folderCreationFailed, path, systemError(errno));
            return std::nullopt;
        }
    }
    QString canonical = path;
    if (S_ISLNK(info.st_mode)) {
        // A link is followed only when it leads to a folder inside.
        const auto target = realPath(encoded);
        struct stat targetInfo {};
        if (!target || !isBelow(canonical_, *target) || ::stat(encoded.constData(), &targetInfo) != 0
            || !S_ISDIR(targetInfo.st_mode)) {
            *error = FileError(FileError::Code::pathOutsideFolder, path);
            return std::nullopt;
        }
        canonical = *target;
        info.st_dev = targetInfo.st_dev;
    } else if (!S_ISDIR(info.st_mode)) {
        *error = FileError(mode_ == Mode::read ? FileError::Code::readFailed : FileError::Code::folderCreationFailed,
                           path, QStringLiteral("Something else is in its place."));
        return std::nullopt;
    }
    known_.insert(relativeFolder, canonical);
    if (!devices_.contains(quint64(info.st_dev)))
        devices_.insert(quint64(info.st_dev), canonical);
    return canonical;
}

std::optional<QString> Root::place(const QString& relative, FileError* error)
{
    if (!isSafeRelativePath(relative)) {
        *error = FileError(FileError::Code::pathOutsideFolder, relative);
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    if (auto failed = open()) {
        *error = failed->code() == FileError::Code::noLibraryFolder ? FileError(FileError::Code::noLibraryFolder, relative)
                                                                    : *failed;
        return std::nullopt;
    }
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    const auto parent = folder(slash < 0 ? QString() : relative.left(slash), error);
    if (!parent)
        return std::nullopt;
    return *parent + QLatin1Char('/') + relative.mid(slash + 1);
}

std::optional<QString> Root::resolve(const QString& relative)
{
    FileError error(FileError::Code::readFailed, relative);
    const auto path = place(relative, &error);
    if (!path)
        return std::nullopt;
    const QByteArray encoded = QFile::encodeName(*path);
    struct stat info {};
    if (::lstat(encoded.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        const auto target = realPath(encoded);
        if (!target || !contains(*target))
            return std::nullopt;
    }
    return path;
}

} // namespace LibraryPath
