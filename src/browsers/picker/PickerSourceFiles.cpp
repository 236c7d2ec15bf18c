/*
 * Finds the two library subfolders, lists and fills them, and decodes their images at the size a
 * grid needs. Imports and copies read the whole source into memory before LibraryFiles::writeFile
 * gets the library folder and a path relative to it, so a source that fails to read leaves nothing
 * written. The scaled decoders share readScaled, which receives the target size as a callback, and
 * decodeEach spreads decodes over the calling thread and idle pool workers.
 */
#include "browsers/picker/PickerSourceFiles.h"

#include "artwork/PdfArtwork.h"
#include "browsers/picker/PickerFileFilters.h"
#include "library/LibraryFiles.h"
#include "library/LibraryLocation.h"
#include "platform/SharedWorkers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSemaphore>
#include <QThreadPool>
#include <QUuid>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

namespace PickerSourceFiles {
namespace {

std::optional<QString> libraryFolderChild(const char* name)
{
    const std::optional<QString> library = LibraryLocation::backupFolder();
    if (!library)
        return std::nullopt;
    const QString folder = QDir(*library).filePath(QLatin1String(name));
    QDir().mkpath(folder);
    return folder;
}

// Listed as the file system gives them: no sorting, hidden entries left out.
QStringList entries(const QString& folder)
{
    QStringList paths;
    // Without the Subdirectories flag the iterator stays in this one folder.
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext())
        paths << it.next();
    return paths;
}

// The name of `path` inside `folder` as a path relative to the library folder.
std::optional<QString> relativeToLibrary(const QString& folder, const QString& name)
{
    // Uses the last component of the folder path, so `folder` must be a direct child of the
    // library folder and have no trailing slash: ".../Photos" and "a.jpg" give "Photos/a.jpg". A
    // value is always returned, which is why callers dereference it unchecked.
    return QFileInfo(folder).fileName() + QLatin1Char('/') + name;
}

// `scaledFor` maps the upright image size to the wanted one and is called only with a non-empty
// size, since decodeCovering's callback divides by both sides. An empty answer means no scaling.
QImage readScaled(const QString& path, const std::function<QSize(QSize)>& scaledFor)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // The reader reports and scales the size as stored, before the automatic rotation, so quarter
    // turns swap the sides on the way in and back. A photo stored as 4000 × 3000 with a quarter
    // turn is offered as 3000 × 4000, fitted to 150 × 200, and set on the reader as 200 × 150.
    QSize size = reader.size();
    if (size.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    if (size.isValid() && !size.isEmpty()) {
        QSize scaled = scaledFor(size);
        if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
            scaled.transpose();
        if (!scaled.isEmpty())
            reader.setScaledSize(scaled);
        return reader.read();
    }
    // Formats that give no size before decoding: decode, then scale. A PDF
    // shows its first page.
    QImage image = reader.read();
    if (image.isNull()) {
        QFile file(path);
        // Peeking leaves the read position at the start, so readAll still returns the whole
        // document.
        if (file.open(QIODevice::ReadOnly) && file.peek(4) == "%PDF") {
            constexpr int pdfEdge = 2 * thumbnailBox;
            image = PdfArtwork::firstPageImage(file.readAll(), pdfEdge);
        }
    }
    if (image.isNull() || image.size().isEmpty())
        return image;
    const QSize scaled = scaledFor(image.size());
    // The callback has already settled both sides, so the aspect ratio is not worked out a second
    // time.
    return scaled.isEmpty() ? image : image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

std::optional<QString> photosFolder()
{
    return libraryFolderChild("Photos");
}

std::optional<QString> computerFolder()
{
    return libraryFolderChild("Computer");
}

QStringList listPhotos(const QString& folder)
{
    return PickerFileFilters::filterPhotoFiles(entries(folder), PickerFileFilters::photoExtensions());
}

QStringList listComputerFiles(const QString& folder)
{
    return PickerFileFilters::filterImageFiles(entries(folder), PickerFileFilters::computerImageExtensions());
}

std::optional<QString> importPhoto(const QString& photosFolder, const QByteArray& data, QString* error,
                                   const QString& extension)
{
    // A fresh UUID makes the name unique, so no search for a free name is needed here, unlike in
    // copyIntoFolder.
    const QString name = QStringLiteral("photo-%1.%2")
                             .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), extension);
    const QString library = QFileInfo(photosFolder).absolutePath();
    if (const std::optional<QString> failure =
            LibraryFiles::writeFile(library, *relativeToLibrary(photosFolder, name), data)) {
        if (error)
            *error = *failure;
        return std::nullopt;
    }
    return QDir(photosFolder).filePath(name);
}

QString photoExtensionOf(const QString& source)
{
    const QString own = QFileInfo(source).suffix().toLower();
    // A listed suffix wins without the file being opened. Otherwise the content decides, and Qt's
    // "jpeg" is turned into "jpg" so that one spelling is used.
    if (PickerFileFilters::photoExtensions().contains(own))
        return own;
    QFile file(source);
    if (file.open(QIODevice::ReadOnly) && file.read(4) == "%PDF")
        return QStringLiteral("pdf");
    const QString read = QString::fromLatin1(QImageReader::imageFormat(source)).toLower();
    if (read == u"jpeg")
        return QStringLiteral("jpg");
    if (PickerFileFilters::photoExtensions().contains(read))
        return read;
    return QStringLiteral("jpg");
}

PhotoImport importChosenPhoto(const QString& photosFolder, const QString& source,
                              const std::function<std::optional<QString>(const QString&)>& refusal)
{
    // An empty `refusal` function lets every file through to the read.
    if (std::optional<QString> reason = refusal ? refusal(source) : std::nullopt)
        return {std::nullopt, std::move(reason)};
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    const QByteArray data = file.readAll();
    // readAll returns whatever it got before an error, so only this check tells a partial read
    // from a complete one.
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, file.errorString()};
    QString error;
    std::optional<QString> stored = importPhoto(photosFolder, data, &error, photoExtensionOf(source));
    if (!stored)
        return {std::nullopt, error};
    return {std::move(stored), std::nullopt};
}

QString freeCopyName(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(fileName)))
        return fileName;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not start an extension, so ".profile" is all base. Only the last
    // dot splits: a taken "a.tar.gz" becomes "a.tar-1.gz".
    const bool hasExtension = dot > 0;
    const QString base = hasExtension ? fileName.left(dot) : fileName;
    const QString extension = hasExtension ? fileName.mid(dot + 1) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1-%2.%3").arg(base).arg(n).arg(extension);
        if (!QFileInfo::exists(dir.filePath(candidate)))
            return candidate;
    }
}

CopyResult copyIntoFolder(const QString& folder, const QStringList& sources)
{
    // One mutex serves every call, so copies into different folders wait for each other too. It is
    // held until the last source is written, because a name from freeCopyName stays free only
    // while no other call writes.
    static std::mutex turns;
    const std::lock_guard lock(turns);
    CopyResult result;
    QDir().mkpath(folder);
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString library = QFileInfo(folder).absolutePath();
    for (const QString& source : sources) {
        const QFileInfo info(source);
        // Symbolic links are resolved, so a link elsewhere to a file in this folder counts as
        // already there. A path that does not exist has an empty canonical form; the isEmpty test
        // keeps a missing source from matching a missing folder and going unreported.
        if (!canonicalFolder.isEmpty() && info.canonicalPath() == canonicalFolder)
            continue;
        QFile file(source);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
            result.failed << QStringLiteral("%1: %2").arg(source, info.isFile() ? file.errorString()
                                                                               : QStringLiteral("not a file"));
            continue;
        }
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            result.failed << QStringLiteral("%1: %2").arg(source, file.errorString());
            continue;
        }
        const QString name = freeCopyName(folder, info.fileName());
        if (const std::optional<QString> failure =
                LibraryFiles::writeFile(library, *relativeToLibrary(folder, name), data)) {
            result.failed << QStringLiteral("%1: %2").arg(source, *failure);
            continue;
        }
        // Skipped and failed sources leave no gap, so indexes here need not match those of
        // `sources`.
        result.stored << name;
    }
    return result;
}

QSize thumbnailSize(const QSize& imageSize)
{
    if (imageSize.isEmpty())
        return imageSize;
    // The smaller ratio makes both sides fit: 400 × 300 gives 0.5 and 200 × 150, while 50 × 25
    // gives 4 and 200 × 100. A 1000 × 2 strip would round down to 200 × 0, so it keeps its own
    // size.
    const double ratio =
        std::min(double(thumbnailBox) / imageSize.width(), double(thumbnailBox) / imageSize.height());
    const QSize size(int(std::floor(imageSize.width() * ratio)), int(std::floor(imageSize.height() * ratio)));
    return size.width() > 0 && size.height() > 0 ? size : imageSize;
}

QImage decodeThumbnail(const QString& path)
{
    return readScaled(path, [](QSize size) { return thumbnailSize(size); });
}

QImage decodeCovering(const QString& path, int side)
{
    return readScaled(path, [side](QSize size) {
        // The larger ratio makes both sides reach the square, and rounding up keeps them from
        // falling short: 300 × 200 for a side of 50 gives 0.25 and 75 × 50. A side of 0 leaves the
        // size unchanged.
        const double ratio = std::max(double(side) / size.width(), double(side) / size.height());
        const QSize scaled(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
        return scaled.width() > 0 && scaled.height() > 0 ? scaled : size;
    });
}

QList<QImage> decodeEach(const QStringList& paths, const std::function<QImage(const QString&)>& decode)
{
    // Sized in full beforehand, so threads write to separate elements and nothing is reallocated
    // under them.
    std::vector<QImage> images(std::size_t(paths.size()));
    std::atomic<qsizetype> next{0};
    const auto drain = [&] {
        // The atomic increment hands each index to exactly one thread; a thread that gets one past
        // the end stops.
        for (qsizetype i = next++; i < paths.size(); i = next++)
            images[std::size_t(i)] = decode(paths[i]);
    };
    QSemaphore helpersDone;
    int helpers = 0;
    QThreadPool* shared = &SharedWorkers::pool();
    // Only workers that start at once help; tryStart never queues.
    while (helpers < paths.size() - 1 && shared->tryStart([&] {
        drain();
        helpersDone.release();
    }))
        ++helpers;
    drain();
    // Returning from drain means that every index is claimed, not that every image is finished.
    // The helpers also hold references to this function's locals, so it must not return before
    // each has released.
    helpersDone.acquire(helpers);
    return QList<QImage>(images.begin(), images.end());
}

bool decodes(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // Decoded small: a whole photo is not needed to know that it reads.
    const QSize size = reader.size();
    // thumbnailSize enlarges small images; the bound prevents that, so 50 × 25 stays 50 × 25
    // instead of becoming 200 × 100.
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(thumbnailSize(size).boundedTo(size));
    return !reader.read().isNull();
}

} // namespace PickerSourceFiles
