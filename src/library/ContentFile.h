#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// The kind of a catalogue file, judged by its file-name extension.
enum class ContentFileType { image, video, document, other };

// The extension of the last path component after its last ".", compared in
// lower case: jpg/jpeg/png/gif image, mp4/mov/avi video, pdf/doc/docx
// document, anything else (no extension included) other.
ContentFileType contentFileTypeForName(const QString& fileName);

// One file of a catalogue. A plain value identified by `id`, a UUID made when
// the catalogue is read: equality and hashing look at `id` only.
struct ContentFile {
    std::optional<QString> searchText; // the design's search words, set after reading
    std::optional<QString> kindText;   // its kind and fold as search words, set after reading
    QUuid id;
    QString name;                        // the file name as the catalogue gives it (adjusted for Graphics)
    QString path;                        // the thumbnail image name derived from `name`
    std::optional<QString> thumbnailURL; // local file path in the thumbnail cache; none without a library folder
    ContentFileType type = ContentFileType::other;
    std::optional<QString> sortKey;      // the path of the category being read when the file was read
    int xmlOrderIndex = 0;               // position in its category's file list

    ContentFile() = default;
    // Stores the fields and derives `thumbnailURL`: the library folder's
    // "Thumbnails" folder, the directory part of `path`, then `name`. It stays
    // none when there is no library folder or the names would lead outside it.
    ContentFile(const QUuid& id, const QString& name, const QString& path, ContentFileType type,
                const std::optional<QString>& sortKey, int xmlOrderIndex,
                const std::optional<QString>& searchText = std::nullopt);

    bool operator==(const ContentFile& other) const { return id == other.id; }
};

inline size_t qHash(const ContentFile& file, size_t seed = 0) noexcept
{
    return qHash(file.id, seed);
}

Q_DECLARE_METATYPE(ContentFile)
