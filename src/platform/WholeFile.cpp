#include "platform/WholeFile.h"

#include "platform/DiagnosticLog.h"
#include "platform/WriteAll.h"
#include "platform/WritesUnderWay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gathered writes go to the system in pieces of this size.
constexpr qsizetype pendingLimit = 256 * 1024;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder `path` really lies in, its links resolved; the path as given
// when that folder is not there (the write then fails for its own reason).
QString realFolder(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(folder).constData(), resolved))
        return QFile::decodeName(resolved);
    return folder;
}

// The file a path names: a link is written through, as a text editor does,
// so that the link stays a link. Every link of a chain is followed, each
// relative one from the folder it really lies in (the system's way: a link
// in a folder reached through another link is read beside its real self).
// None, with the reason, for a chain that goes round.
std::optional<QString> resolvedTarget(const QString& path, int* error)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // As many as the system follows before it gives up.
    for (int hops = 0; hops < 40; ++hops) {
        const QString folder = realFolder(current);
        current = QDir(folder).filePath(QFileInfo(current).fileName());
        const QByteArray encoded = QFile::encodeName(current);
        struct stat info {};
        if (::lstat(encoded.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(encoded.constData(), target.data(), target.size());
        if (length <= 0)
            return current;
        target.truncate(length);
        const QString next = QFile::decodeName(target);
        current = QDir::isAbsolutePath(next) ? next : QDir(folder).filePath(next);
    }
    *error = ELOOP;
    return std::nullopt;
}

// A writer's temporary file beside `target`: ".NAME.PID-RANDOM.part".
QString temporaryName(const QString& target)
{
    return QStringLiteral(".%1.%2-%3.part")
        .arg(QFileInfo(target).fileName())
        .arg(::getpid())
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
}

// A run not heard of for this long is taken for gone even when its process
// id is in use (by another program since).
constexpr int leftoverAgeSeconds = 60;

// Removes the temporary files that earlier runs writing `target` left when
// they were killed: those whose writer's process is gone, or that nobody
// holds locked and nobody wrote for a minute (a process id used again, a
// name of an older version without one). A writer locks its file from the
// moment it makes it, so a run still going keeps its file.
// `target` empty: those of every target in `folder`.
void removeLeftovers(const QString& target, const QString& inFolder = {})
{
    const QFileInfo info(target);
    const QString prefix = target.isEmpty() ? QStringLiteral(".") : QLatin1Char('.') + info.fileName() + QLatin1Char('.');
    const QDir folder = target.isEmpty() ? QDir(inFolder) : info.absoluteDir();
    const QStringList names = folder.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".part")))
            continue;
        QString id = name.mid(prefix.size(), name.size() - prefix.size() - 5);
        if (target.isEmpty()) {
            // Any target: the writer's mark is what follows the name's last dot.
            id = id.mid(id.lastIndexOf(QLatin1Char('.')) + 1);
            static const QRegularExpression mark(QStringLiteral("^\\d+-[0-9a-f]{8}$"));
            if (!mark.match(id).hasMatch())
                continue; // a hidden file of someone else's
        }
        if (id.contains(QLatin1Char('.')))
            continue; // another file's name with dots in it
        const QString path = folder.filePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        const int fd = ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat seen {};
        if (::fstat(fd, &seen) != 0 || !S_ISREG(seen.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue; // a run still going holds it
        }
        bool gone = false;
        const qsizetype dash = id.indexOf(QLatin1Char('-'));
        bool numbered = false;
        const qint64 pid = dash > 0 ? id.left(dash).toLongLong(&numbered) : 0;
        if (numbered && pid > 0 && pid != ::getpid())
            gone = ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (!gone)
            gone = ::time(nullptr) - seen.st_mtime > leftoverAgeSeconds;
        // Still the file looked at (not one made under the name since).
        struct stat now {};
        if (gone && ::lstat(encoded.constData(), &now) == 0 && now.st_ino == seen.st_ino && now.st_dev == seen.st_dev)
            ::unlink(encoded.constData());
        ::close(fd);
    }
}

} // namespace

WholeFile::WholeFile(const QString& path)
{
    int error = 0;
    if (const auto target = resolvedTarget(path, &error))
        m_target = *target;
    else
        fail(systemReason(error));
}

WholeFile::~WholeFile()
{
    discard();
}

bool WholeFile::create()
{
    if (m_fd >= 0 || m_failure)
        return false;
    const QFileInfo target(m_target);
    // A folder in the target's place would refuse the rename only at the
    // end: said now, before anything is written (and, for a set of files
    // put in place together, before any of them is).
    struct stat existing {};
    if (::stat(QFile::encodeName(m_target).constData(), &existing) == 0 && S_ISDIR(existing.st_mode))
        return fail(systemReason(EISDIR));
    removeLeftovers(m_target);
    // Noted before anything is made there: a start after a kill finds the
    // folder whichever it was.
    WritesUnderWay::began(target.absolutePath());
    m_noted = true;
    // A hidden name beside the target: the rename stays on one file system.
    // The system applies the user's umask to a new file's 0666.
    for (int attempt = 0; attempt < 8 && m_fd < 0; ++attempt) {
        m_temporary = target.absoluteDir().filePath(temporaryName(m_target));
        m_fd = ::open(QFile::encodeName(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int error = errno;
        m_temporary.clear();
        return fail(systemReason(error));
    }
    // Held while this writer lives: a later run's clean-up leaves the file be.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    // A file replaced keeps who may read it.
    struct stat old {};
    if (::stat(QFile::encodeName(m_target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(m_fd, old.st_mode & 07777);
    WritesUnderWay::step("temporary file made");
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool WholeFile::commit()
{
    return finish() && place();
}

bool WholeFile::finish()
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
    m_finished = true;
    WritesUnderWay::step("finished aside");
    return true;
}

bool WholeFile::place(FolderSync sync)
{
    if (!m_finished && !m_failure)
        fail(QStringLiteral("The file was not finished."));
    if (m_failure) {
        discard();
        return false;
    }
    if (::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0)
        return failWithErrno();
    m_finished = false;
    m_temporary.clear();
    endNote();
    QIODevice::close();
    WritesUnderWay::step("put in place");
    if (sync == FolderSync::now)
        syncFolder(placedFolder());
    return true;
}

void WholeFile::removeLeftoversIn(const QString& folder)
{
    if (!folder.isEmpty())
        removeLeftovers({}, folder);
}

QString WholeFile::placedFolder() const
{
    return QFileInfo(m_target).absolutePath();
}

void WholeFile::syncFolder(const QString& folderPath)
{
    // The new name on the disk too: without it a power cut could bring the
    // old file back after the file was reported written. The file is in its
    // place already, the old one gone: a folder that cannot be synced (one
    // the user may write into but not open, mode 0333) is worth a line in the
    // log, not a report that the file was lost.
    const int folder = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && (::fsync(folder) == 0 || errno == EINVAL || errno == EROFS);
    const int error = errno;
    if (folder >= 0)
        ::close(folder);
    if (!synced)
        DiagnosticLog::line(QStringLiteral("⚠️ Files were written into %1, but the folder could not be synced: %2")
                                .arg(folderPath, systemReason(error)));
    WritesUnderWay::step("folder synced");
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
    if (!m_pending.isEmpty())
        WritesUnderWay::step("bytes written");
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
    m_finished = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        m_temporary.clear();
    }
    m_pending.clear();
    endNote();
}

void WholeFile::endNote()
{
    if (m_noted)
        WritesUnderWay::ended();
    m_noted = false;
}
