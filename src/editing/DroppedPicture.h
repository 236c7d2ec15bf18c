#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class QIODevice;
class QMimeData;

// What a drop from another program brings to a page or a frame: the file it
// names or the picture bytes it carries, decoded within limits. Everything
// here comes from outside. Thread-safe, except where a QMimeData is read
// (on the thread that owns it).
namespace DroppedPicture {

// Larger pictures are refused rather than decoded: a dropped poster scan
// must not take the memory of the whole session.
constexpr qint64 maxPixels = 100'000'000;
constexpr int decodeAllocationLimitMB = 1024;

// Carried by the drag of a catalogue graphic out of its grid cell, beside the
// file and the cell's thumbnail: the picture it stands for is the file, at
// the file's size. The thumbnail is for other programs; a page or a frame
// never takes it in the file's place.
constexpr const char* catalogueFileFormat = "application/x-tallowby-catalogue-file";

// The picture `device` holds, or a null image when it holds none or one
// beyond the limits.
QImage decode(QIODevice* device);
QImage decodeFile(const QString& path);
QImage decodeBytes(QByteArray bytes);

// The first local file a drop names, as an absolute path, if it names one.
std::optional<QString> droppedFile(const QMimeData& data);
// The bytes of the first picture a drop carries without a file: an encoded
// image as the source offered it, else the image Qt made of it, as PNG; none
// for a catalogue graphic's drag, whose picture is its file alone.
std::optional<QByteArray> droppedImageData(const QMimeData& data);
// Whether the drop offers files or a picture at all (by its formats).
bool offersPicture(const QMimeData* data);

} // namespace DroppedPicture
