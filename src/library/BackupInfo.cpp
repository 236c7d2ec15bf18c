#include "library/BackupInfo.h"

#include "library/LibraryError.h"
#include "library/LibraryFiles.h"
#include "library/LibraryPath.h"
#include "platform/BinaryPlistValidator.h"

#include <QFile>
#include <QSaveFile>

#include <plist/plist.h>

#include <sys/stat.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateOffset = 978307200;

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::optional<QDateTime> dateValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_DATE)
        return std::nullopt;
    int32_t sec = 0;
    int32_t usec = 0;
    plist_get_date_val(node, &sec, &usec);
    // The library gives whole seconds cut toward zero, saturated at the ends
    // of their range, and the fraction without its sign: only dates after the
    // reference date and before the end of that range read back as written.
    // Our record never holds others; one that does is damaged.
    if (sec <= 0 || sec == std::numeric_limits<int32_t>::max())
        return std::nullopt;
    // The microseconds come truncated from a floating-point value: rounded,
    // they give back the milliseconds written.
    return QDateTime::fromMSecsSinceEpoch((qint64(sec) + referenceDateOffset) * 1000 + (usec + 500) / 1000, Qt::UTC);
}

std::optional<QString> stringValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    // By pointer and length: a string may hold NUL characters (the copying
    // accessor asserts on those). libplist keeps only what comes before a NUL
    // of a string in the one-byte form, so NUL becomes U+FFFD, as in rich text:
    // what is read writes back the same.
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value, qsizetype(length)).replace(QChar(0), QChar::ReplacementCharacter);
}

// What tells one version of a file from another without reading it; empty
// when there is no file.
QByteArray fileIdentity(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino)) + ':'
        + QByteArray::number(qint64(info.st_size)) + ':' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qint64(info.st_mtim.tv_nsec));
}

} // namespace

namespace {

// Writes the binary property list ("bplist00") of a record. The record holds
// one small dictionary per file saved; building it as a libplist tree and
// having that encoded costs time that grows faster than the record (its
// dictionaries look up each key they are given), and a synchronisation
// rewrites the record after every batch.
class RecordWriter {
public:
    explicit RecordWriter(qsizetype objectCount)
        : count_(objectCount), refSize_(objectCount <= 0xff ? 1 : objectCount <= 0xffff ? 2 : 4)
    {
        // Written through a cursor into a buffer grown ahead, not a byte at
        // a time: the record is written whole after every batch of a
        // synchronisation, and the last batch waits for it.
        out_.resize(objectCount * 24 + 64);
        offsets_.reserve(size_t(objectCount));
        std::memcpy(take(8), "bplist00", 8);
    }

    // Each object is written in the order of its number.
    void beginObject() { offsets_.push_back(quint64(used_)); }

    void dictionary(std::initializer_list<std::pair<qsizetype, qsizetype>> keysAndValues)
    {
        beginObject();
        marker(0xd0, qsizetype(keysAndValues.size()));
        char* o = take(2 * qsizetype(keysAndValues.size()) * refSize_);
        for (const auto& entry : keysAndValues)
            o = bigEndian(o, quint64(entry.first), refSize_);
        for (const auto& entry : keysAndValues)
            o = bigEndian(o, quint64(entry.second), refSize_);
    }

    // A dictionary of `count` entries whose keys are the objects from
    // `firstKey` on and whose values follow each key, every `stride` objects.
    void dictionaryOfPairs(qsizetype count, qsizetype firstKey, qsizetype stride)
    {
        beginObject();
        marker(0xd0, count);
        char* o = take(2 * count * refSize_);
        for (qsizetype i = 0; i < count; ++i)
            o = bigEndian(o, quint64(firstKey + stride * i), refSize_);
        for (qsizetype i = 0; i < count; ++i)
            o = bigEndian(o, quint64(firstKey + stride * i + 1), refSize_);
    }

    void string(QStringView text)
    {
        beginObject();
        const char16_t* const begin = text.utf16();
        const char16_t* const end = begin + text.size();
        bool ascii = true;
        for (const char16_t* p = begin; p < end; ++p) {
            if (*p >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            marker(0x50, text.size());
            char* o = take(text.size());
            for (const char16_t* p = begin; p < end; ++p)
                *o++ = char(*p);
        } else {
            marker(0x60, text.size());
            char* o = take(2 * text.size());
            for (const char16_t* p = begin; p < end; ++p) {
                *o++ = char(*p >> 8);
                *o++ = char(*p & 0xff);
            }
        }
    }

    void date(const QDateTime& time)
    {
        beginObject();
        // As libplist keeps it: whole seconds and microseconds since 2001.
        const qint64 ms = time.toMSecsSinceEpoch() - referenceDateOffset * 1000;
        qint64 sec = ms / 1000;
        qint64 usec = (ms % 1000) * 1000;
        if (usec < 0) {
            sec -= 1;
            usec += 1000000;
        }
        const double seconds = double(int32_t(sec)) + double(int32_t(usec)) / 1000000.0;
        quint64 bits = 0;
        std::memcpy(&bits, &seconds, sizeof bits);
        char* o = take(9);
        *o++ = char(0x33);
        bigEndian(o, bits, 8);
    }

    void unsignedInteger(quint64 value)
    {
        beginObject();
        integer(value);
    }

    QByteArray finish(qsizetype topObject)
    {
        const quint64 tableOffset = quint64(used_);
        const int offsetSize = tableOffset <= 0xff ? 1 : tableOffset <= 0xffff ? 2 : tableOffset <= 0xffffffffu ? 4 : 8;
        char* o = take(qsizetype(offsets_.size()) * offsetSize + 32);
        for (quint64 offset : offsets_)
            o = bigEndian(o, offset, offsetSize);
        std::memset(o, 0, 6);
        o += 6;
        *o++ = char(offsetSize);
        *o++ = char(refSize_);
        o = bigEndian(o, quint64(count_), 8);
        o = bigEndian(o, quint64(topObject), 8);
        bigEndian(o, tableOffset, 8);
        if (qsizetype(offsets_.size()) != count_)
            return {};
        out_.resize(used_);
        return std::move(out_);
    }

private:
    // The next `n` bytes of the record, to be written through the pointer.
    char* take(qsizetype n)
    {
        if (used_ + n > out_.size())
            out_.resize(std::max(2 * out_.size(), used_ + n));
        char* at = out_.data() + used_;
        used_ += n;
        return at;
    }

    static char* bigEndian(char* o, quint64 value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            *o++ = char((value >> (8 * i)) & 0xff);
        return o;
    }

    void integer(quint64 value)
    {
        if (value <= 0xff) {
            char* o = take(2);
            *o++ = char(0x10);
            bigEndian(o, value, 1);
        } else if (value <= 0xffff) {
            char* o = take(3);
            *o++ = char(0x11);
            bigEndian(o, value, 2);
        } else if (value <= 0xffffffffu) {
            char* o = take(5);
            *o++ = char(0x12);
            bigEndian(o, value, 4);
        } else if (value <= quint64(std::numeric_limits<qint64>::max())) {
            char* o = take(9);
            *o++ = char(0x13);
            bigEndian(o, value, 8);
        } else {
            char* o = take(17);
            *o++ = char(0x14); // 16 bytes: unsigned beyond the signed range
            o = bigEndian(o, 0, 8);
            bigEndian(o, value, 8);
        }
    }

    // A type with its count, the count after it when it does not fit.
    void marker(int type, qsizetype count)
    {
        if (count < 15) {
            *take(1) = char(type | int(count));
        } else {
            *take(1) = char(type | 0x0f);
            integer(quint64(count));
        }
    }

    QByteArray out_;
    qsizetype used_ = 0;
    std::vector<quint64> offsets_;
    qsizetype count_;
    int refSize_;
};

} // namespace

QByteArray BackupInfo::encode() const
{
    // Objects by number: the top dictionary, "files", the files' dictionary,
    // "lastCheck", its date; then eight for each file: its key, its
    // dictionary, and the three keys and values of that dictionary.
    constexpr qsizetype head = 5;
    constexpr qsizetype perFile = 8;
    RecordWriter writer(head + perFile * files.size());
    writer.dictionary({{1, 2}, {3, 4}});
    writer.string(u"files");
    writer.dictionaryOfPairs(files.size(), head, perFile);
    writer.string(u"lastCheck");
    writer.date(lastCheck);
    qsizetype base = head;
    for (auto it = files.cbegin(); it != files.cend(); ++it, base += perFile) {
        writer.string(it.key());
        writer.dictionary({{base + 2, base + 3}, {base + 4, base + 5}, {base + 6, base + 7}});
        writer.string(u"path");
        writer.string(it->path);
        writer.string(u"lastModified");
        writer.date(it->lastModified);
        writer.string(u"size");
        writer.unsignedInteger(quint64(it->size));
    }
    return writer.finish(0);
}

std::optional<BackupInfo> BackupInfo::decode(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    // The record is always written in the binary form. Any other bytes, or
    // a binary form libplist could choke on (nesting, shared objects, keys
    // with NUL, which walking the files would meet), make a damaged record.
    // Its size bounds the objects; a record is four levels deep and shares
    // nothing.
    BinaryPlistValidator::Limits limits;
    limits.maxBytes = bytes.size();
    limits.maxObjects = uint64_t(bytes.size());
    limits.maxTreeNodes = 2 * uint64_t(bytes.size());
    limits.maxTreeBytes = 4 * uint64_t(bytes.size());
    limits.maxDepth = 8;
    limits.nulInKeys = false;
    if (!BinaryPlistValidator::check(bytes, limits).isEmpty())
        return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &raw);
    PlistPtr root(raw);
    if (!raw || plist_get_node_type(raw) != PLIST_DICT)
        return std::nullopt;
    plist_t filesNode = plist_dict_get_item(raw, "files");
    const auto lastCheck = dateValue(plist_dict_get_item(raw, "lastCheck"));
    if (!filesNode || plist_get_node_type(filesNode) != PLIST_DICT || !lastCheck)
        return std::nullopt;

    BackupInfo info;
    info.lastCheck = *lastCheck;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(filesNode, &iter);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(filesNode, iter, &key, &value);
        if (!key)
            break;
        const QString name = QString::fromUtf8(key);
        free(key);
        if (!value || plist_get_node_type(value) != PLIST_DICT) {
            free(iter);
            return std::nullopt;
        }
        const auto path = stringValue(plist_dict_get_item(value, "path"));
        const auto modified = dateValue(plist_dict_get_item(value, "lastModified"));
        plist_t sizeNode = plist_dict_get_item(value, "size");
        if (!path || !modified || !sizeNode || plist_get_node_type(sizeNode) != PLIST_UINT) {
            free(iter);
            return std::nullopt;
        }
        uint64_t size = 0;
        plist_get_uint_val(sizeNode, &size);
        info.files.insert(name, BackupFile{*path, *modified, qint64(size)});
    }
    free(iter);
    return info;
}

QString BackupInfoStore::recordPath(const QString& libraryFolder)
{
    return libraryFolder + QStringLiteral("/backup_info.plist");
}

void BackupInfoStore::record(const QString& libraryFolder, const QString& relativePath, qint64 size)
{
    record(libraryFolder, {{relativePath, size}});
}

void BackupInfoStore::record(const QString& libraryFolder, const QList<QPair<QString, qint64>>& files)
{
    record(libraryFolder, files, nullptr);
}

void BackupInfoStore::record(const QString& libraryFolder, const QList<QPair<QString, qint64>>& files,
                             const std::function<std::optional<FileError>()>& makeDurable)
{
    if (files.isEmpty())
        return;
    std::lock_guard lock(mutex_);
    const QString path = recordPath(libraryFolder);
    const QDateTime now = QDateTime::currentDateTimeUtc();

    std::optional<BackupInfo> info;
    if (written_ && written_->path == path && !written_->identity.isEmpty() && written_->identity == fileIdentity(path)) {
        info = std::move(written_->info);
    } else {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly))
            info = BackupInfo::decode(existing.readAll());
    }
    written_.reset();
    if (!info)
        info = BackupInfo{{}, now};

    for (const auto& [relativePath, size] : files)
        info->files.insert(relativePath, BackupFile{relativePath, now, size});
    info->lastCheck = now;

    const QByteArray bytes = info->encode();
    if (bytes.isEmpty())
        throw FileError(FileError::Code::writeFailed, path, QStringLiteral("The record could not be encoded."));
    if (makeDurable) {
        // Under the lock all along: an update by another saver waits, so it
        // is neither lost nor overwritten by this one.
        LibraryFiles::AsideFile aside(path);
        if (const int code = aside.write(bytes))
            throw FileError(FileError::Code::writeFailed, path, LibraryPath::systemError(code));
        if (std::optional<FileError> error = makeDurable())
            throw *error;
        if (const int code = aside.place())
            throw FileError(FileError::Code::writeFailed, path, LibraryPath::systemError(code));
    } else {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw FileError(FileError::Code::writeFailed, path, file.errorString());
    }
    written_ = Written{path, fileIdentity(path), std::move(*info)};
}
