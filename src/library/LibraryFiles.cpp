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

using LibraryPath::realPath;
using LibraryPath::systemError;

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

// Temporary names: this process and a counter, so writers never meet.
QString temporaryName(const QString& folder)
{
    static const qint64 process = ::getpid();
    return folder + QStringLiteral("/.%1-%2.part").arg(process).arg(temporaryCounter.fetch_add(1, std::memory_order_relaxed));
}

} // namespace

Writer::Writer(const QString& libraryFolder)
    : root_(libraryFolder, LibraryPath::Root::Mode::write)
{
}

std::optional<FileError> Writer::write(const QString& relativePath, const QByteArray& data)
{
    for (int attempt = 0;; ++attempt) {
        FileError error(FileError::Code::writeFailed, relativePath);
        const auto target = root_.place(relativePath, &error);
        if (!target)
            return error;
        const qsizetype slash = target->lastIndexOf(QLatin1Char('/'));
        const QString temporary = temporaryName(target->left(slash));
        const QByteArray temporaryBytes = QFile::encodeName(temporary);
        const int fd = ::open(temporaryBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            const int code = errno;
            if (code == ENOENT && attempt == 0) {
                // A folder checked earlier in this run is gone (the library
                // was cleared meanwhile): check and make them all again.
                root_.forget();
                continue;
            }
            return FileError(FileError::Code::writeFailed, *target, systemError(code));
        }
        const bool written = writeAll(fd, data);
        int code = errno;
        const bool closed = ::close(fd) == 0;
        if (written && !closed)
            code = errno;
        if (written && closed && ::rename(temporaryBytes.constData(), QFile::encodeName(*target).constData()) == 0)
            return std::nullopt;
        if (written && closed)
            code = errno;
        ::unlink(temporaryBytes.constData());
        return FileError(FileError::Code::writeFailed, *target, systemError(code));
    }
}

std::optional<FileError> Writer::sync()
{
    // Each file system written on, once (the library is normally one).
    for (const QString& folder : root_.fileSystems()) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return FileError(FileError::Code::writeFailed, folder, systemError(errno));
#ifdef __linux__
        const bool synced = ::syncfs(fd) == 0;
#else
        ::sync();
        const bool synced = true;
#endif
        const int code = errno;
        ::close(fd);
        if (!synced)
            return FileError(FileError::Code::writeFailed, folder, systemError(code));
    }
    return std::nullopt;
}

std::optional<FileError> write(const QString& libraryFolder, const QString& relativePath, const QByteArray& data)
{
    LibraryPath::Root root(libraryFolder, LibraryPath::Root::Mode::write);
    FileError error(FileError::Code::writeFailed, relativePath);
    const auto target = root.place(relativePath, &error);
    if (!target)
        return error;
    // QSaveFile writes through a link in the file's own place: such a link
    // must lead to a file inside the library.
    const QByteArray encoded = QFile::encodeName(*target);
    struct stat info {};
    if (::lstat(encoded.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        const auto resolved = realPath(encoded);
        if (!resolved || !root.contains(*resolved))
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
