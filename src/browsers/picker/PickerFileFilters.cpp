/*
 * Decides by name alone which paths count as pictures for the picker. Both filters walk their
 * input once, cut the extension from each path's last component and lower it before looking it up
 * in the list the caller passes.
 */
#include "browsers/picker/PickerFileFilters.h"

namespace PickerFileFilters {

const QStringList& photoExtensions()
{
    // A photo keeps its own kind, so the folder lists every kind the picker
    // inserts.
    return computerImageExtensions();
}

const QStringList& computerImageExtensions()
{
    // Entries stay lower case, because the filters lower a file's extension before the lookup.
    static const QStringList list{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                  QStringLiteral("gif"),  QStringLiteral("tiff"), QStringLiteral("tif"),
                                  QStringLiteral("heic"), QStringLiteral("bmp"),  QStringLiteral("webp"),
                                  QStringLiteral("svg"),  QStringLiteral("pdf")};
    return list;
}

QString fileName(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and returns the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString pathExtension(const QString& path)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "photo-1.HEIC" has its dot at 7 and gives "HEIC"; ".jpg" has it at 0 and gives nothing.
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

QStringList filterPhotoFiles(const QStringList& paths, const QStringList& extensions)
{
    QStringList kept;
    for (const QString& path : paths) {
        if (fileName(path).startsWith(QLatin1String("photo-"), Qt::CaseSensitive)
            && extensions.contains(pathExtension(path).toLower()))
            kept << path;
    }
    return kept;
}

QStringList filterImageFiles(const QStringList& paths, const QStringList& extensions)
{
    QStringList kept;
    for (const QString& path : paths) {
        if (extensions.contains(pathExtension(path).toLower()))
            kept << path;
    }
    return kept;
}

} // namespace PickerFileFilters
