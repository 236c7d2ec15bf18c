#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

// The whole of a file read into memory, for a parser that takes its bytes at
// once. A large file gets memory of its own that the kernel may back with
// huge pages: read into an ordinary allocation, a 40 MB design costs ten
// thousand page faults of 4 kB each, which in some virtual machines is more
// than the time of parsing it.
class FileBytes {
public:
    // The file at `path`; none, with the system's reason, when it cannot be read.
    static std::optional<FileBytes> read(const QString& path, QString* error = nullptr);

    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    // The bytes; a view of memory that lives as long as this object.
    QByteArray bytes() const;
    qsizetype size() const { return m_data ? m_size : m_small.size(); }
    // The first `count` bytes will not be read again: the whole pages among
    // them of a large file's own memory go back to the system (reading them
    // again gives zeros). For a parser's `consumed`.
    void discardBefore(qsizetype count);

    // Files from this size on get memory of their own.
    static constexpr qsizetype largeFileBytes = 4 << 20;

private:
    FileBytes() = default;
    void release();

    char* m_data = nullptr;
    std::size_t m_mapped = 0;
    std::size_t m_discarded = 0;
    qsizetype m_size = 0;
    QByteArray m_small;
};
