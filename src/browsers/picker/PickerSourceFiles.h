#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The files behind the picker's Photos and Computer sources: their folders in
// the library folder, their listings, the copies brought into them and the
// small images their grids show. Everything here may run on any thread, and
// everything that reads or decodes files should run on a worker.
namespace PickerSourceFiles {

// "Photos" and "Computer" in the library folder, made when missing (a failure
// to make them shows as an empty listing and failed writes); none without a
// library folder.
std::optional<QString> photosFolder();
std::optional<QString> computerFolder();

// The folder's entries without hidden ones, in the order the file system
// lists them, kept by the source's filter; empty when it cannot be listed.
QStringList listPhotos(const QString& folder);
QStringList listComputerFiles(const QString& folder);

// Writes `data` unchanged as "photo-" + a new UUID + "." + `extension` in the
// Photos folder, atomically. The new file's path, or none with the reason in
// `error`.
std::optional<QString> importPhoto(const QString& photosFolder, const QByteArray& data, QString* error = nullptr,
                                   const QString& extension = QStringLiteral("jpg"));

// The extension a photo brought in from `source` keeps: its own (lower case)
// when it names a kind the Photos folder lists, else the kind its content
// reads as ("png", "jpg", "pdf" …), else "jpg".
QString photoExtensionOf(const QString& source);

// A photo chosen by the user, as the Photos source brings it in: `refusal`
// reads the file as an insertion reads it (InsertedPicture::refusal, which
// the windows and the tool hand in) before anything is copied, so a file
// that is no picture, too large to decode, cut short or empty is refused
// with the reason, and nothing of it is kept; one that reads is stored under
// its own kind. The stored path, or why it was not brought in.
struct PhotoImport {
    std::optional<QString> stored;
    std::optional<QString> refusal;
};
PhotoImport importChosenPhoto(const QString& photosFolder, const QString& source,
                              const std::function<std::optional<QString>(const QString&)>& refusal);

// The name a copy of `fileName` takes in `folder`: the name itself when free,
// else base + "-" + n + "." + extension for the first free n from 1 (the dot
// written even without an extension).
QString freeCopyName(const QString& folder, const QString& fileName);

struct CopyResult {
    QStringList stored; // names in the folder, in the order of the sources
    QStringList failed; // "source: reason", for each file not copied
};
// Copies each file into `folder` under freeCopyName, one after another, as an
// exact copy written atomically; a file already in the folder is skipped (it
// is neither stored nor failed). Calls that overlap take turns, so two of
// them never pick the same free name.
CopyResult copyIntoFolder(const QString& folder, const QStringList& sources);

// The Computer grid's thumbnail box: the image fitted into 200 × 200, smaller
// images scaled up, each side rounded down; the size itself when a side would
// be 0.
inline constexpr int thumbnailBox = 200;
QSize thumbnailSize(const QSize& imageSize);

// Decodes a file by its content (not its name) at the thumbnail size; a null
// image when it does not decode.
QImage decodeThumbnail(const QString& path);

// Decodes a file by its content so that it covers a `side` × `side` square
// (aspect kept, the overflow left for the cell to crop); a null image when it
// does not decode.
QImage decodeCovering(const QString& path, int side);

// Each path decoded by `decode`, in the order of `paths`: by the calling
// thread and by as many of the shared pool's workers as are idle now. It waits
// only for workers already decoding, never for a task still queued: a listing
// runs on a pool worker itself, and a wait for queued work would hold every
// worker of a small machine while that work queues behind them.
QList<QImage> decodeEach(const QStringList& paths, const std::function<QImage(const QString&)>& decode);

// True when the file decodes as an image (its header and pixels read).
bool decodes(const QString& path);

} // namespace PickerSourceFiles
