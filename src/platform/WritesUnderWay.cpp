#include "platform/WritesUnderWay.h"

#include "platform/DiagnosticLog.h"
#include "platform/PlatformPaths.h"
#include "platform/WriteAll.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WritesUnderWay {

namespace {

std::atomic<StepWatcher> stepWatcher{nullptr};

const QString noteSuffix = QStringLiteral(".folders");
const QString unnamedSuffix = QStringLiteral(".new");

// One line per folder: percent-encoded, so a name with a line break in it
// is one line too.
QByteArray lineOf(const QString& folder)
{
    return QFile::encodeName(folder).toPercentEncoding("/") + '\n';
}

class Note;
Note& note();

// This process's note, made at its first write. Never destroyed: a writer on
// a worker may still end while the process's statics go.
class Note {
public:
    // At the process's end: with nothing under way there is nothing to
    // finish at the next start. A write still going as the process ends
    // (never one of ours: the roots finish their writes first) keeps the
    // note for that start.
    void dropIfIdle()
    {
        const std::lock_guard lock(mutex_);
        if (fd_ >= 0 && underWay_ == 0)
            ::unlink(QFile::encodeName(path_).constData());
    }

    void began(const QString& folder)
    {
        const std::lock_guard lock(mutex_);
        ++underWay_;
        if (folders_.contains(folder))
            return;
        folders_.insert(folder);
        if (fd_ < 0 && !unavailable_)
            open();
        if (fd_ < 0)
            return;
        const QByteArray line = lineOf(folder);
        if (const int error = writeAll(fd_, line.constData(), line.size()))
            DiagnosticLog::line(QStringLiteral("⚠️ The folder %1 could not be noted as written to: %2")
                                    .arg(folder, QString::fromLocal8Bit(std::strerror(error))));
    }

    void ended()
    {
        const std::lock_guard lock(mutex_);
        if (underWay_ > 0)
            --underWay_;
    }

private:
    // Made under a hidden name and locked before it takes its own: a start
    // finishing ended runs never takes a note being made for one.
    void open()
    {
        const QString folder = noteFolder();
        QDir().mkpath(folder);
        const QString name = QStringLiteral("%1-%2").arg(::getpid()).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                          QLatin1Char('0'));
        const QByteArray unnamed = QFile::encodeName(QDir(folder).filePath(QLatin1Char('.') + name + unnamedSuffix));
        const QString named = QDir(folder).filePath(name + noteSuffix);
        const int fd = ::open(unnamed.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0
            || ::rename(unnamed.constData(), QFile::encodeName(named).constData()) != 0) {
            const int error = errno;
            if (fd >= 0) {
                ::unlink(unnamed.constData());
                ::close(fd);
            }
            unavailable_ = true;
            DiagnosticLog::line(QStringLiteral("⚠️ Writes under way cannot be noted in %1: %2")
                                    .arg(folder, QString::fromLocal8Bit(std::strerror(error))));
            return;
        }
        fd_ = fd;
        path_ = named;
        std::atexit([] { note().dropIfIdle(); });
    }

    std::mutex mutex_;
    int fd_ = -1;
    QString path_;
    QSet<QString> folders_;
    int underWay_ = 0;
    bool unavailable_ = false;
};

Note& note()
{
    static Note* const note = new Note;
    return *note;
}

} // namespace

void began(const QString& folder)
{
    if (!folder.isEmpty())
        note().began(folder);
}

void ended()
{
    note().ended();
}

QString noteFolder()
{
    return QDir(PlatformPaths::applicationSupportDirectory())
        .filePath(QLatin1String(PlatformPaths::bundleIdentifier) + QStringLiteral("/WritesUnderWay"));
}

int finishEndedRuns(const std::function<void(const QString& folder)>& finish)
{
    const QDir folder(noteFolder());
    if (!folder.exists())
        return 0;
    int dropped = 0;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const bool isNote = name.endsWith(noteSuffix) && !name.startsWith(QLatin1Char('.'));
        const bool isUnnamed = name.startsWith(QLatin1Char('.')) && name.endsWith(unnamedSuffix);
        if (!isNote && !isUnnamed)
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        // Held: its run is still going, or another start is finishing it.
        // No link left: finished and dropped meanwhile.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0 || info.st_nlink == 0
            || !S_ISREG(info.st_mode)) {
            ::close(fd);
            continue;
        }
        if (isNote) {
            QFile file;
            if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
                for (const QByteArray& line : file.readAll().split('\n')) {
                    const QString written = QFile::decodeName(QByteArray::fromPercentEncoding(line));
                    if (QDir::isAbsolutePath(written))
                        finish(written);
                }
            }
        }
        ::unlink(path.constData());
        ::close(fd);
        ++dropped;
    }
    return dropped;
}

void watchSteps(StepWatcher watcher)
{
    stepWatcher.store(watcher);
}

void step(const char* name)
{
    if (const StepWatcher watcher = stepWatcher.load(std::memory_order_relaxed))
        watcher(name);
}

} // namespace WritesUnderWay
