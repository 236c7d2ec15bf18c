#pragma once

#include <QString>
#include <QStringList>

// Which entries of the picker's own folders it lists. Pure: they read only
// the names they are given, in the order given, and keep that order.
namespace PickerFileFilters {

// The extensions the Photos folder lists (lower case, no dot): each kind a
// photo may be brought in as, which is each kind the picker inserts.
const QStringList& photoExtensions();
// The extensions the Computer folder lists, drawings and PDFs among them
// (what its open panel offers). "tif" stands beside "tiff": the
// open panel offers TIFF files under either name, and a copy that is never
// listed would vanish for the user while it stays on disk.
const QStringList& computerImageExtensions();

// The extension of a path's last component: the text after its last dot,
// empty when there is none (or the only dot starts the name).
QString pathExtension(const QString& path);
// The last component of a path.
QString fileName(const QString& path);

// The paths whose file name begins with "photo-" (exact case) and whose
// extension, in lower case, is one of `extensions`.
QStringList filterPhotoFiles(const QStringList& paths, const QStringList& extensions);

// The paths whose extension, in lower case, is one of `extensions`.
QStringList filterImageFiles(const QStringList& paths, const QStringList& extensions);

} // namespace PickerFileFilters
