#include "platform/WholeFile.h"

#include "platform/WriteAll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gathered writes go to the system in pieces of this size.
constexpr qsizetype pendingLimit = 256 * 1024;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a path names: a link is written through, as a text editor does,
// so that the link stays a link.
QString resolvedTarget(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    const QString target = info.symLinkTarget();
    return target.isEmpty() ? info.absoluteFilePath() : target;
}

} // namespace

WholeFile::WholeFile(const QString& path) : m_target(resolvedTarget(path)) {}

WholeFile::~WholeFile()
{
    discard();
}

bool WholeFile::create()
{
    if (m_fd >= 0 || m_failure)
        return false;
    const QFileInfo target(m_target);
    // A hidden name beside the target: the rename stays on one file system.
    // The system applies the user's umask to a new file's 0666.
    for (int attempt = 0; attempt < 8 && m_fd < 0; ++attempt) {
        m_temporary = target.absoluteDir().filePath(
            QStringLiteral(".%1.%2.part").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12)));
        m_fd = ::open(QFile::encodeName(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int error = errno;
        m_temporary.clear();
        return fail(systemReason(error));
    }
    // A file replaced keeps who may read it.
    struct stat old {};
    if (::stat(QFile::encodeName(m_target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(m_fd, old.st_mode & 07777);
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool WholeFile::commit()
{
    if (m_fd < 0 && !m_failure)
        fail(QStringLiteral("The file was not opened for writing."));
    if (m_failure) {
        discard();
        return false;
    }
    if (!writeOut())
        return false;
    // On the disk before it takes the old file's place. A file system that
    // cannot sync says so with EINVAL; that is no failure of the file.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        return failWithErrno();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return failWithErrno();
    if (::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0)
        return failWithErrno();
    m_temporary.clear();
    QIODevice::close();
    return true;
}

void WholeFile::cancel()
{
    discard();
}

qint64 WholeFile::readData(char*, qint64)
{
    return -1;
}

qint64 WholeFile::writeData(const char* data, qint64 size)
{
    if (m_fd < 0 || m_failure)
        return -1;
    m_pending.append(data, size);
    if (m_pending.size() >= pendingLimit && !writeOut())
        return -1;
    return size;
}

bool WholeFile::writeOut()
{
    // A short write goes on for the rest, so that a full disk gives its reason.
    if (const int error = writeAll(m_fd, m_pending.constData(), m_pending.size()))
        return fail(systemReason(error));
    m_pending.clear();
    return true;
}

bool WholeFile::fail(const QString& reason)
{
    if (!m_failure)
        m_failure = reason;
    setErrorString(*m_failure);
    // The device stays open, refusing every write: a writer that goes on
    // writing is not told off for writing to a closed device.
    discardFile();
    return false;
}

bool WholeFile::failWithErrno()
{
    return fail(systemReason(errno));
}

void WholeFile::discard()
{
    discardFile();
    if (isOpen())
        QIODevice::close();
}

void WholeFile::discardFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        m_temporary.clear();
    }
    m_pending.clear();
}
