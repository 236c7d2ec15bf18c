#include "library/BackupInfo.h"

#include "library/LibraryError.h"

#include <QFile>
#include <QSaveFile>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateOffset = 978307200;

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

plist_t newDate(const QDateTime& time)
{
    const qint64 ms = time.toMSecsSinceEpoch() - referenceDateOffset * 1000;
    qint64 sec = ms / 1000;
    qint64 usec = (ms % 1000) * 1000;
    if (usec < 0) {
        sec -= 1;
        usec += 1000000;
    }
    return plist_new_date(int32_t(sec), int32_t(usec));
}

std::optional<QDateTime> dateValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_DATE)
        return std::nullopt;
    int32_t sec = 0;
    int32_t usec = 0;
    plist_get_date_val(node, &sec, &usec);
    return QDateTime::fromMSecsSinceEpoch((qint64(sec) + referenceDateOffset) * 1000 + usec / 1000, Qt::UTC);
}

std::optional<QString> stringValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    if (!value)
        return std::nullopt;
    QString result = QString::fromUtf8(value);
    free(value);
    return result;
}

} // namespace

QByteArray BackupInfo::encode() const
{
    PlistPtr root(plist_new_dict());
    plist_t filesNode = plist_new_dict();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "path", plist_new_string(it->path.toUtf8().constData()));
        plist_dict_set_item(entry, "lastModified", newDate(it->lastModified));
        plist_dict_set_item(entry, "size", plist_new_uint(uint64_t(it->size)));
        plist_dict_set_item(filesNode, it.key().toUtf8().constData(), entry);
    }
    plist_dict_set_item(root.get(), "files", filesNode);
    plist_dict_set_item(root.get(), "lastCheck", newDate(lastCheck));

    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    if (!bytes)
        return {};
    QByteArray result(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return result;
}

std::optional<BackupInfo> BackupInfo::decode(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<int32_t>::max())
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
    if (files.isEmpty())
        return;
    std::lock_guard lock(mutex_);
    const QString path = recordPath(libraryFolder);
    const QDateTime now = QDateTime::currentDateTimeUtc();

    std::optional<BackupInfo> info;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly))
        info = BackupInfo::decode(existing.readAll());
    if (!info)
        info = BackupInfo{{}, now};

    for (const auto& [relativePath, size] : files)
        info->files.insert(relativePath, BackupFile{relativePath, now, size});
    info->lastCheck = now;

    const QByteArray bytes = info->encode();
    if (bytes.isEmpty())
        throw FileError(FileError::Code::writeFailed, path, QStringLiteral("The record could not be encoded."));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(FileError::Code::writeFailed, path, file.errorString());
}
