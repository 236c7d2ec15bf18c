#include "platform/FileBytes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

QString reason(int code)
{
    return qt_error_string(code);
}

// Reads exactly `length` bytes unless the file ends first; the count read,
// or -1 with errno set.
qsizetype readFully(int fd, char* into, qsizetype length)
{
    qsizetype done = 0;
    while (done < length) {
        const ssize_t got = ::read(fd, into + done, static_cast<std::size_t>(length - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

std::optional<FileBytes> FileBytes::read(const QString& path, QString* error)
{
    auto failed = [error](const QString& why) -> std::optional<FileBytes> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(reason(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return failed(reason(errno));

    if (S_ISDIR(info.st_mode))
        return failed(reason(EISDIR));

    FileBytes file;
    if (!S_ISREG(info.st_mode) || info.st_size < largeFileBytes) {
        QFile in;
        if (!in.open(fd, QIODevice::ReadOnly))
            return failed(in.errorString());
        file.m_small = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return failed(in.errorString());
        return file;
    }

    const auto size = static_cast<qsizetype>(info.st_size);
    // One byte more than the file, so a file that grew while it is read is
    // noticed; rounded to whole huge pages.
    const std::size_t mapped = (static_cast<std::size_t>(size) + 1 + hugePage - 1) / hugePage * hugePage;
    void* memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return failed(reason(errno));
    // Advice only: where huge pages are not to be had, it is ordinary memory.
    ::madvise(memory, mapped, MADV_HUGEPAGE);
    file.m_data = static_cast<char*>(memory);
    file.m_mapped = mapped;
    const qsizetype got = readFully(fd, file.m_data, size + 1);
    if (got < 0)
        return failed(reason(errno));
    if (got > size) {
        // The file grew after it was measured: read it the ordinary way.
        file.release();
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return failed(in.errorString());
        file.m_small = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return failed(in.errorString());
        return file;
    }
    file.m_size = got;
    return file;
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_mapped(std::exchange(other.m_mapped, 0))
    , m_discarded(std::exchange(other.m_discarded, 0))
    , m_size(std::exchange(other.m_size, 0))
    , m_small(std::move(other.m_small))
{
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_mapped = std::exchange(other.m_mapped, 0);
        m_discarded = std::exchange(other.m_discarded, 0);
        m_size = std::exchange(other.m_size, 0);
        m_small = std::move(other.m_small);
    }
    return *this;
}

FileBytes::~FileBytes()
{
    release();
}

void FileBytes::discardBefore(qsizetype count)
{
    if (!m_data || count <= 0)
        return;
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t whole = std::min<std::size_t>(std::size_t(count), m_mapped) / page * page;
    if (whole > m_discarded) {
        ::madvise(m_data + m_discarded, whole - m_discarded, MADV_DONTNEED);
        m_discarded = whole;
    }
}

void FileBytes::release()
{
    if (m_data)
        ::munmap(m_data, m_mapped);
    m_data = nullptr;
    m_mapped = 0;
    m_discarded = 0;
    m_size = 0;
}

QByteArray FileBytes::bytes() const
{
    return m_data ? QByteArray::fromRawData(m_data, m_size) : m_small;
}
