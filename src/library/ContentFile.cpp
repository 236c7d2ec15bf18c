/*
 * Sorts file names into kinds by their extension, and builds a catalogue file's value together
 * with the place of its thumbnail in the library folder.
 */
#include "library/ContentFile.h"

#include "library/LibraryLocation.h"
#include "library/LibraryPath.h"

ContentFileType contentFileTypeForName(const QString& fileName)
{
    // Only the last path component is searched, so a dot in a folder name is not taken for an
    // extension: "a.b/Photo.JPG" gives "jpg", while "a.b/readme" gives none.
    const QString last = fileName.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : last.mid(dot + 1).toLower();
    if (ext == u"jpg" || ext == u"jpeg" || ext == u"png" || ext == u"gif")
        return ContentFileType::image;
    if (ext == u"mp4" || ext == u"mov" || ext == u"avi")
        return ContentFileType::video;
    if (ext == u"pdf" || ext == u"doc" || ext == u"docx")
        return ContentFileType::document;
    return ContentFileType::other;
}

ContentFile::ContentFile(const QUuid& id, const QString& name, const QString& path, ContentFileType type,
                         const std::optional<QString>& sortKey, int xmlOrderIndex,
                         const std::optional<QString>& searchText)
    : searchText(searchText)
    , id(id)
    , name(name)
    , path(path)
    , type(type)
    , sortKey(sortKey)
    , xmlOrderIndex(xmlOrderIndex)
{
    const std::optional<QString> library = LibraryLocation::backupFolder();
    if (!library)
        return;
    // The directory part of `path`, then `name`; with the bare file names the
    // catalogue reader passes this is just `name` inside "Thumbnails".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // For path "Cats/a.pdf" and name "b.png" the pieces are "Thumbnails", "Cats" and "b.png". A
    // slash at position 0 leaves no directory part, so nothing is added for it.
    QStringList pieces{QStringLiteral("Thumbnails")};
    if (slash > 0)
        pieces << path.left(slash);
    pieces << name;
    thumbnailURL = LibraryPath::resolve(*library, pieces);
}
