#include "library/LibraryFiles.h"

#include "library/LibraryPath.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LibraryFiles {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The canonical form of an existing path, or none.
std::optional<QString> realPath(const QByteArray& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return std::nullopt;
    return QFile::decodeName(resolved);
}

bool isBelow(const QString& root, const QString& path)
{
    return path.size() > root.size() + 1 && path.startsWith(root) && path[root.size()] == QLatin1Char('/');
}

// Writes all of `data` to `fd`, however the kernel splits it.
bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(std::min<qsizetype>(left, qsizetype(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

std::atomic<quint64> temporaryCounter{0};

} // namespace

Writer::Writer(const QString& libraryFolder) : libraryFolder_(libraryFolder) {}

QString Writer::root() const
{
    std::lock_guard lock(mutex_);
    return root_;
}

std::optional<FileError> Writer::openRoot()
{
    if (!root_.isEmpty())
        return std::nullopt;
    if (libraryFolder_.isEmpty())
        return FileError(FileError::Code::noLibraryFolder, QString());
    // The library folder itself is ours (it comes from the application's own
    // folders), so it may be made the ordinary way; below it, nothing is.
    if (!QDir().mkpath(libraryFolder_))
        return FileError(FileError::Code::folderCreationFailed, libraryFolder_);
    const auto canonical = realPath(QFile::encodeName(libraryFolder_));
    if (!canonical)
        return FileError(FileError::Code::folderCreationFailed, libraryFolder_, systemError(errno));
    root_ = *canonical == QLatin1String("/") ? QString() : *canonical;
    if (root_.isEmpty())
        return FileError(FileError::Code::pathOutsideFolder, libraryFolder_); // never write all over "/"
    known_.clear();
    return std::nullopt;
}

std::optional<QString> Writer::folder(const QString& relativeFolder, FileError* error)
{
    if (relativeFolder.isEmpty())
        return root_;
    if (const auto it = known_.constFind(relativeFolder); it != known_.constEnd())
        return *it;

    const qsizetype slash = relativeFolder.lastIndexOf(QLatin1Char('/'));
    const QString parentRelative = slash < 0 ? QString() : relativeFolder.left(slash);
    const auto parent = folder(parentRelative, error);
    if (!parent)
        return std::nullopt;
    // Only below a folder known to lie inside the library: nothing is ever
    // made through a link that leads out of it.
    const QString path = *parent + QLatin1Char('/') + relativeFolder.mid(slash + 1);
    const QByteArray encoded = QFile::encodeName(path);

    struct stat info {};
    if (::lstat(encoded.constData(), &info) != 0) {
        if (errno != ENOENT || (::mkdir(encoded.constData(), 0777) != 0 && errno != EEXIST)) {
            *error = FileError(FileError::Code::folderCreationFailed, path, systemError(errno));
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
        // A link is followed only when it leads to a folder inside the library.
        const auto target = realPath(encoded);
        struct stat targetInfo {};
        if (!target || !isBelow(root_, *target) || ::stat(encoded.constData(), &targetInfo) != 0
            || !S_ISDIR(targetInfo.st_mode)) {
            *error = FileError(FileError::Code::pathOutsideFolder, path);
            return std::nullopt;
        }
        canonical = *target;
    } else if (!S_ISDIR(info.st_mode)) {
        *error = FileError(FileError::Code::folderCreationFailed, path, QStringLiteral("Something else is in its place."));
        return std::nullopt;
    }
    known_.insert(relativeFolder, canonical);
    return canonical;
}

std::optional<QString> Writer::prepare(const QString& relativePath, FileError* error)
{
    if (!LibraryPath::isSafeRelativePath(relativePath)) {
        *error = FileError(FileError::Code::pathOutsideFolder, relativePath);
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    if (auto failed = openRoot()) {
        *error = *failed;
        if (error->code() == FileError::Code::noLibraryFolder)
            *error = FileError(FileError::Code::noLibraryFolder, relativePath);
        return std::nullopt;
    }
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    const auto parent = folder(slash < 0 ? QString() : relativePath.left(slash), error);
    if (!parent)
        return std::nullopt;
    return *parent + QLatin1Char('/') + relativePath.mid(slash + 1);
}

std::optional<FileError> Writer::write(const QString& relativePath, const QByteArray& data)
{
    for (int attempt = 0;; ++attempt) {
        FileError error(FileError::Code::writeFailed, relativePath);
        const auto target = prepare(relativePath, &error);
        if (!target)
            return error;
        const qsizetype slash = target->lastIndexOf(QLatin1Char('/'));
        const QString temporary = target->left(slash) + QStringLiteral("/.%1-%2.part")
                                                            .arg(::getpid())
                                                            .arg(temporaryCounter.fetch_add(1, std::memory_order_relaxed));
        const QByteArray temporaryName = QFile::encodeName(temporary);
        const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            const int code = errno;
            if (code == ENOENT && attempt == 0) {
                // A folder checked earlier in this run is gone (the library
                // was cleared meanwhile): check and make them all again.
                std::lock_guard lock(mutex_);
                root_.clear();
                known_.clear();
                continue;
            }
            return FileError(FileError::Code::writeFailed, *target, systemError(code));
        }
        const bool written = writeAll(fd, data);
        int code = errno;
        const bool closed = ::close(fd) == 0;
        if (written && !closed)
            code = errno;
        if (written && closed && ::rename(temporaryName.constData(), QFile::encodeName(*target).constData()) == 0)
            return std::nullopt;
        if (written && closed)
            code = errno;
        ::unlink(temporaryName.constData());
        return FileError(FileError::Code::writeFailed, *target, systemError(code));
    }
}

std::optional<FileError> Writer::sync()
{
    QString root;
    {
        std::lock_guard lock(mutex_);
        root = root_;
    }
    if (root.isEmpty())
        return std::nullopt; // nothing was written
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FileError(FileError::Code::writeFailed, root, systemError(errno));
#ifdef __linux__
    const bool synced = ::syncfs(fd) == 0;
#else
    ::sync();
    const bool synced = true;
#endif
    const int code = errno;
    ::close(fd);
    if (!synced)
        return FileError(FileError::Code::writeFailed, root, systemError(code));
    return std::nullopt;
}

std::optional<FileError> write(const QString& libraryFolder, const QString& relativePath, const QByteArray& data)
{
    Writer writer(libraryFolder);
    FileError error(FileError::Code::writeFailed, relativePath);
    const auto target = writer.prepare(relativePath, &error);
    if (!target)
        return error;
    // QSaveFile writes through a link in the file's own place: such a link
    // must lead to a file inside the library.
    const QByteArray encoded = QFile::encodeName(*target);
    struct stat info {};
    if (::lstat(encoded.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        const auto resolved = realPath(encoded);
        if (!resolved || !isBelow(writer.root(), *resolved))
            return FileError(FileError::Code::pathOutsideFolder, relativePath);
    }
    QSaveFile file(*target);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return FileError(FileError::Code::writeFailed, *target, file.errorString());
    return std::nullopt;
}

std::optional<QString> writeFile(const QString& libraryFolder, const QString& relativePath, const QByteArray& data)
{
    if (auto error = write(libraryFolder, relativePath, data))
        return error->localizedDescription();
    return std::nullopt;
}

} // namespace LibraryFiles
