#include "library/LibraryFiles.h"

#include "library/LibraryPath.h"
#include "platform/DiagnosticLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_set>

#include <fcntl.h>
#include <signal.h>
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

// Temporary names: ".<process>-<number>.part", the number counted in this
// process, so writers never meet. The numbers of the files being written now
// are held, so that a leftover of an earlier process that had this process's
// id is told apart from a file this process is still writing.
struct TemporaryFiles {
    std::atomic<quint64> counter{0};
    std::mutex mutex;
    std::unordered_set<quint64> inFlight;
};

TemporaryFiles& temporaryFiles()
{
    static TemporaryFiles files;
    return files;
}

} // namespace

// A temporary name beside a file being written, held from before the file is
// made until it is renamed or removed.
class TemporaryName {
public:
    explicit TemporaryName(const QString& folder)
    {
        TemporaryFiles& files = temporaryFiles();
        number_ = files.counter.fetch_add(1, std::memory_order_relaxed);
        {
            const std::lock_guard lock(files.mutex);
            files.inFlight.insert(number_);
        }
        static const qint64 process = ::getpid();
        path_ = folder + QStringLiteral("/.%1-%2.part").arg(process).arg(number_);
    }
    ~TemporaryName()
    {
        TemporaryFiles& files = temporaryFiles();
        const std::lock_guard lock(files.mutex);
        files.inFlight.erase(number_);
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    const QString& path() const { return path_; }

private:
    quint64 number_ = 0;
    QString path_;
};

namespace {

// True when `name` is a temporary file of a writer that can no longer finish
// it: its process is gone, or it is this process and no writer holds it. A
// file of another running process is left alone (it may be writing it now).
bool isLeftover(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.([1-9][0-9]{0,9})-([0-9]{1,20})\\.part$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const qint64 process = match.captured(1).toLongLong(&ok);
    if (!ok || process > std::numeric_limits<pid_t>::max())
        return false; // no process of ours could have made it
    if (process != ::getpid())
        return ::kill(pid_t(process), 0) != 0 && errno == ESRCH;
    const quint64 number = match.captured(2).toULongLong(&ok);
    if (!ok)
        return false;
    TemporaryFiles& files = temporaryFiles();
    const std::lock_guard lock(files.mutex);
    return !files.inFlight.contains(number);
}

} // namespace

Writer::Writer(const QString& libraryFolder)
    : folder_(libraryFolder), root_(libraryFolder, LibraryPath::Root::Mode::write)
{
}

std::optional<FileError> Writer::write(const QString& relativePath, const QByteArray& data)
{
    std::call_once(leftoversRemoved_, [this] { removeLeftovers(folder_); });
    for (int attempt = 0;; ++attempt) {
        FileError error(FileError::Code::writeFailed, relativePath);
        const auto target = root_.place(relativePath, &error);
        if (!target)
            return error;
        const qsizetype slash = target->lastIndexOf(QLatin1Char('/'));
        const QString folder = target->left(slash);
        const QByteArray targetBytes = QFile::encodeName(*target);
        int code = 0;
        if (unnamedFiles_.load(std::memory_order_relaxed)) {
            const std::optional<int> written = writeUnnamed(folder, targetBytes, data);
            if (written && *written == 0)
                return std::nullopt;
            code = written.value_or(0);
        }
        if (code == 0)
            code = writeNamed(*target, data);
        if (code == 0)
            return std::nullopt;
        if (code == ENOENT && attempt == 0) {
            // A folder checked earlier in this run is gone (the library
            // was cleared meanwhile): check and make them all again.
            root_.forget();
            continue;
        }
        return FileError(FileError::Code::writeFailed, *target, systemError(code));
    }
}

// A file made without a name in `folder` is written whole, then given its
// name: nothing else is done in the folder, where a temporary name and a
// rename are two changes of it, each waiting for the others writing there.
// Neither is a file ever seen part-written, nor is anything left behind by a
// write cut short. A name already taken (a file replaced, a link in its
// place) is left to the rename. None when the file system makes no unnamed
// files; they are then not asked for again.
std::optional<int> Writer::writeUnnamed(const QString& folder, const QByteArray& target, const QByteArray& data)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT)
            return code;
        // EOPNOTSUPP, EISDIR or EINVAL: this file system or kernel has none.
        unnamedFiles_.store(false, std::memory_order_relaxed);
        return std::nullopt;
    }
    if (!writeAll(fd, data)) {
        const int code = errno;
        ::close(fd);
        return code;
    }
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const bool linked = ::linkat(AT_FDCWD, self, AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0;
    const int code = linked ? 0 : errno;
    if (::close(fd) != 0 && linked) {
        const int closeCode = errno;
        ::unlink(target.constData());
        return closeCode;
    }
    if (linked)
        return 0;
    if (code == EEXIST)
        return std::nullopt; // replaced by the rename
    if (code == ENOENT && !QFileInfo::exists(folder))
        return code; // the folder went meanwhile
    if (code == ENOENT || code == EPERM || code == EACCES || code == EXDEV) {
        // No file system of processes to reach the file by, or such links
        // not allowed here: written with a name from now on.
        unnamedFiles_.store(false, std::memory_order_relaxed);
        return std::nullopt;
    }
    return code;
}

int Writer::writeNamed(const QString& target, const QByteArray& data)
{
    AsideFile aside(target);
    if (const int code = aside.write(data))
        return code;
    return aside.place();
}

struct AsideFile::State {
    explicit State(const QString& path)
        : target(QFile::encodeName(path)), temporary(QFileInfo(path).absolutePath())
    {
    }
    QByteArray target;
    TemporaryName temporary;
    bool written = false;
};

AsideFile::AsideFile(const QString& path) : state_(std::make_unique<State>(path)) {}

AsideFile::~AsideFile()
{
    if (state_->written)
        ::unlink(QFile::encodeName(state_->temporary.path()).constData());
}

int AsideFile::write(const QByteArray& data)
{
    const QByteArray temporary = QFile::encodeName(state_->temporary.path());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return errno;
    state_->written = true;
    const bool written = writeAll(fd, data);
    int code = errno;
    if (::close(fd) != 0 && written)
        code = errno;
    else if (written)
        code = 0;
    return code;
}

int AsideFile::place()
{
    if (!state_->written)
        return ENOENT;
    if (::rename(QFile::encodeName(state_->temporary.path()).constData(), state_->target.constData()) != 0)
        return errno;
    state_->written = false;
    return 0;
}

namespace {

std::function<void(const QString&)>& syncObserver()
{
    static std::function<void(const QString&)> observer;
    return observer;
}

} // namespace

void setSyncObserver(std::function<void(const QString& folder)> observer)
{
    syncObserver() = std::move(observer);
}

std::optional<FileError> Writer::sync()
{
    // Each file system written on, once (the library is normally one).
    for (const QString& folder : root_.fileSystems()) {
        if (const auto& observer = syncObserver())
            observer(folder);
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

int removeLeftovers(const QString& libraryFolder)
{
    const auto root = realPath(QFile::encodeName(libraryFolder));
    if (!root)
        return 0; // no library yet, nothing left in it
    // Links are neither followed nor removed: only what lies inside the
    // library, and only files a writer made.
    int removed = 0;
    QDirIterator it(*root, {QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!isLeftover(it.fileName()))
            continue;
        const QByteArray encoded = QFile::encodeName(path);
        struct stat info {};
        if (::lstat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (::unlink(encoded.constData()) == 0) {
            ++removed;
        } else if (const int code = errno; code != ENOENT) {
            DiagnosticLog::warning(QStringLiteral("LibraryFiles: cannot remove the unfinished file %1 – %2")
                                    .arg(path, systemError(code)));
        }
    }
    if (removed > 0)
        DiagnosticLog::line(QStringLiteral("🧹 LibraryFiles: removed %1 unfinished file(s) of an earlier run").arg(removed));
    return removed;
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
