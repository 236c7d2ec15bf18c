/*
 * Turns the path of a site's graphic into a decoded picture, a picture size or a PDF file. load
 * and inspect share find, which takes image data embedded in the document where the path names it
 * and otherwise goes to fromLibrary; that tries the file on disk, then waits for a download and
 * stores its bytes. Raster bytes from all three sources end in read, where the Reading says
 * whether pixels or only the header are wanted. An object keeps nothing between calls but its
 * environment, whose two functions may be unset.
 */
#include "library/SiteArtwork.h"

#include "library/LibraryError.h"
#include "library/LibraryFiles.h"
#include "library/LibraryLocation.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"
#include "library/LibraryPath.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Names the folder on disk and also the first part of the service path, so a file has the same
// relative path in both places.
const QString graphicsFolder = QStringLiteral("Graphics");

// ok() looks only at the failure text, so an empty `why` would pass for success.
SiteArtwork::Result failed(QString why)
{
    SiteArtwork::Result result;
    result.failure = std::move(why);
    return result;
}

} // namespace

SiteArtwork::SiteArtwork(Environment environment) : m_environment(std::move(environment)) {}

// The download function keeps a plain pointer to the service, which must outlive every SiteArtwork
// built from this environment. The folder is asked for afresh at each lookup, not stored here.
SiteArtwork::Environment SiteArtwork::libraryEnvironment(LibraryServices& library)
{
    Environment environment;
    environment.libraryFolder = [] { return LibraryLocation::backupFolder(); };
    SOAPService* soap = &library.soap();
    environment.download = [soap](const QString& servicePath) {
        return soap->downloadImageData(0, QLatin1String(SOAPService::standardProductLine), servicePath, [](double) {});
    };
    return environment;
}

// The second test is needed because a query hides the ending: "a.PDF?ResID=7" counts as PDF, while
// "a.png?ResID=7" does not and is looked up in the document.
bool SiteArtwork::isPdfPath(const QString& path)
{
    // Asked at every paint of every site: no lowered copy of the path is made.
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
           || path.contains(QLatin1String(".pdf?resid="), Qt::CaseInsensitive);
}

QString SiteArtwork::relativePath(const QString& path)
{
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    return query < 0 ? path : path.left(query);
}

// Everything after the marker is the id, so "x?ResID=12" gives "12". A path that ends at the
// marker gives an empty id, not none.
std::optional<QString> SiteArtwork::embeddedID(const QString& path)
{
    static const QString marker = QStringLiteral("?ResID=");
    const qsizetype at = path.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    return path.mid(at + marker.size());
}

// None means that no entry has the id. An entry without data gives its empty bytes, which
// readBytes turns down, so find can report the two cases with different texts.
std::optional<QByteArray> SiteArtwork::embeddedBytes(const QMRFFile& document, const QString& resID)
{
    for (const auto& entry : document.zedocument.resource.graphicData.entries) {
        if (entry.resID == resID)
            return entry.dataBase64.bytes();
    }
    return std::nullopt;
}

QImage SiteArtwork::decodeImage(const QByteArray& bytes, QSize within)
{
    Result result;
    readBytes(bytes, Reading{within, false}, result);
    return result.image;
}

QSize SiteArtwork::imageSize(const QByteArray& bytes)
{
    Result result;
    return readBytes(bytes, Reading{{}, true}, result) ? result.size : QSize();
}

bool SiteArtwork::readBytes(const QByteArray& bytes, Reading reading, Result& result)
{
    if (bytes.isEmpty())
        return false;
    // The reader only points at the buffer, so the buffer is declared first and destroyed last.
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer);
    return read(reader, reading, result);
}

bool SiteArtwork::isScalable(const QByteArray& format)
{
    return format == "svg" || format == "svgz";
}

QSize SiteArtwork::scalableSize(QSize stated)
{
    if (stated.isEmpty())
        return {};
    // Scaling both sides by the root of the area ratio keeps the proportions: 100 by 400 is 40,000
    // pixels, the ratio is 400, the scale 20, and the drawing counts as 2000 by 8000.
    const double scale = std::sqrt(double(scalablePixels) / (double(stated.width()) * stated.height()));
    return QSize(std::max(1, int(stated.width() * scale)), std::max(1, int(stated.height() * scale)));
}

// Must run before the reader is asked for its format or size, as either makes it choose a decoder.
// Bytes with neither signature leave the detection to the reader.
void SiteArtwork::nameFormatByContent(QImageReader& reader)
{
    QIODevice* device = reader.device();
    if (!device || !device->isReadable())
        return;
    // Peeking leaves the device where it stood, so the decoder still starts at the first byte.
    // Eight bytes hold the whole PNG signature.
    const QByteArray head = device->peek(8);
    const char* format = head.startsWith("\x89PNG\r\n\x1a\n") ? "png"
                         : head.startsWith("\xFF\xD8\xFF")      ? "jpeg"
                                                                  : nullptr;
    if (!format)
        return;
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
}

bool SiteArtwork::read(QImageReader& reader, Reading reading, Result& result)
{
    nameFormatByContent(reader);
    reader.setAutoTransform(true);
    const bool scalable = isScalable(reader.format());
    QSize stored = scalable ? scalableSize(reader.size()) : reader.size();
    // Quarter turns to either side carry this flag, a half turn does not. The reader's size is the
    // one before the turn, so a 4000 by 3000 photo stored turned is reported as 3000 by 4000.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (reading.sizeOnly) {
        // A header that gives no size, or bytes no reader takes, are no picture to count on.
        if (!reader.canRead() || stored.isEmpty())
            return false;
        result.size = turned ? stored.transposed() : stored;
        return true;
    }
    // Both calls only set up the reader, so they must come before read().
    readAtMost(reader, stored, reading.within, scalable);
    allowDecode(reader);
    result.image = reader.read();
    if (result.image.isNull())
        return false;
    // A format that states no size takes it from the decoded image, which has its turn applied
    // already.
    result.size = stored.isEmpty() ? result.image.size() : turned ? stored.transposed() : stored;
    return true;
}

QSize SiteArtwork::decodeStep(QSize natural, QSize within)
{
    if (within.width() <= 0 || within.height() <= 0)
        return {};
    // Pictures drawn tinier than this are still decoded at it: the saving
    // below is nothing, and a zoom out and back would decode them again.
    constexpr int leastSide = 64;
    // Rounds up to 64 times a power of two, so 900 gives 1024. The bound of 1 << 24 ends the
    // doubling long before an int could overflow.
    const auto stepUp = [](int side) {
        int step = leastSide;
        while (step < side && step < (1 << 24))
            step *= 2;
        return step;
    };
    if (natural.isEmpty())
        return QSize(stepUp(within.width()), stepUp(within.height()));
    // The larger ratio decides, so that the result covers the place in both directions.
    const double needed =
        std::max(double(within.width()) / natural.width(), double(within.height()) / natural.height());
    double scale = 1.0;
    // For 4000 by 3000 pixels in a place of 900 by 600, needed is 0.225: halving stops at 0.25, as
    // 0.125 would be too small, and gives 1000 by 750. The floor of 64 is tested on the longer
    // side.
    while (scale / 2 >= needed && std::max(natural.width(), natural.height()) * (scale / 2) >= leastSide)
        scale /= 2;
    if (scale >= 1.0)
        return {};
    return QSize(std::max(1, int(std::ceil(natural.width() * scale))),
                 std::max(1, int(std::ceil(natural.height() * scale))));
}

void SiteArtwork::allowDecode(QImageReader& reader)
{
    // An unknown size is -1 by -1, which becomes 1 by 1 here and asks for just 1 MB.
    const QSize stored(std::abs(reader.size().width()), std::abs(reader.size().height()));
    if (qint64(stored.width()) * stored.height() > maxPixels)
        return;
    // A reduced picture may still be decoded whole first, by a format that
    // cannot reduce as it decodes.
    constexpr qint64 bytesPerPixel = 4;
    // The added 1 makes up for the division rounding down: 8000 by 6000 pixels take 192,000,000
    // bytes, which is 183 whole megabytes and a rest, so 184 are asked for.
    const qint64 neededMB = qint64(stored.width()) * stored.height() * bytesPerPixel / (1024 * 1024) + 1;
    if (neededMB > reader.allocationLimit())
        reader.setAllocationLimit(int(neededMB));
}

void SiteArtwork::readAtMost(QImageReader& reader, QSize stored, QSize within, bool scalable)
{
    if (stored.isEmpty())
        return;
    // A drawing is made at the size it counts as, not the one it states.
    if (within.width() <= 0 || within.height() <= 0) {
        if (scalable)
            reader.setScaledSize(stored);
        return;
    }
    // The scaled size is the stored picture's, before its turn is applied.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        within.transpose();
    // A 4000 by 3000 picture that is turned, for a place of 300 by 600, is measured against 600 by
    // 300: the scale is 0.15, the decoded size 600 by 450, and after the turn 450 by 600.
    const double scale = std::max(double(within.width()) / stored.width(), double(within.height()) / stored.height());
    // A raster picture is never enlarged while decoding; it is read whole.
    if (scale >= 1.0) {
        if (scalable)
            reader.setScaledSize(stored);
        return;
    }
    reader.setScaledSize(QSize(std::max(1, int(std::ceil(stored.width() * scale))),
                               std::max(1, int(std::ceil(stored.height() * scale)))));
}

// Only works out the place; the file need not exist.
std::optional<QString> SiteArtwork::libraryFile(const QString& path) const
{
    if (!m_environment.libraryFolder)
        return std::nullopt;
    const std::optional<QString> folder = m_environment.libraryFolder();
    if (!folder)
        return std::nullopt;
    return LibraryPath::resolve(*folder, QStringList{graphicsFolder, libraryRelative(path)});
}

SiteArtwork::Result SiteArtwork::load(const QMRFFile& document, const QString& path, Download download,
                                      QSize within) const
{
    return find(document, path, download, Reading{within, false});
}

SiteArtwork::Result SiteArtwork::inspect(const QMRFFile& document, const QString& path, Download download) const
{
    return find(document, path, download, Reading{{}, true});
}

// An embedded graphic that is missing or unreadable is a failure, with no second try in the
// library. A PDF path with an id skips the document and is looked up by the part before its query.
SiteArtwork::Result SiteArtwork::find(const QMRFFile& document, const QString& path, Download download,
                                      Reading reading) const
{
    if (path.isEmpty())
        return failed(QStringLiteral("No Graphic Path"));
    if (!isPdfPath(path)) {
        if (const std::optional<QString> id = embeddedID(path)) {
            const std::optional<QByteArray> bytes = embeddedBytes(document, *id);
            if (!bytes)
                return failed(QStringLiteral("No embedded graphic with id ") + *id);
            Result result;
            if (!readBytes(*bytes, reading, result))
                return failed(QStringLiteral("The embedded graphic ") + *id + QStringLiteral(" is not an image"));
            return result;
        }
    }
    return fromLibrary(libraryRelative(path), download, reading);
}

SiteArtwork::Result SiteArtwork::fetch(const QString& path, Download download) const
{
    return fromLibrary(libraryRelative(path), download, Reading{{}, false});
}

QString SiteArtwork::libraryRelative(const QString& path)
{
    // Documents name library files from the library's root ("/Basic
    // Shapes/Square.pdf"): appended to the "Graphics" folder, not absolute.
    QString relative = relativePath(path);
    qsizetype slashes = 0;
    while (slashes < relative.size() && relative.at(slashes) == QLatin1Char('/'))
        ++slashes;
    return relative.mid(slashes);
}

SiteArtwork::Result SiteArtwork::fromLibrary(const QString& relative, Download download, Reading reading) const
{
    const std::optional<QString> folder = m_environment.libraryFolder ? m_environment.libraryFolder() : std::nullopt;
    if (!folder)
        return failed(noLibraryFolderText());
    // Resolved before anything is opened or requested, so a path leading out of the folder reaches
    // neither the disk nor the service.
    const std::optional<QString> file = LibraryPath::resolve(*folder, QStringList{graphicsFolder, relative});
    if (!file)
        return failed(outsideLibraryText() + QStringLiteral(": ") + relative);

    const bool pdf = relative.toLower().endsWith(QLatin1String(".pdf"));
    QFile local(*file);
    if (local.exists()) {
        // An existing PDF is taken as it is; its content is not looked at.
        if (pdf) {
            Result result;
            result.pdfFile = *file;
            return result;
        }
        // A file that does not open or decode falls through to the download, as a missing one
        // does.
        if (local.open(QIODevice::ReadOnly)) {
            Result result;
            QImageReader reader(&local);
            if (read(reader, reading, result))
                return result;
        }
    }

    if (download == Download::never || !m_environment.download)
        return failed(missingText() + QStringLiteral(": ") + relative);

    QFuture<QByteArray> answer = m_environment.download(graphicsFolder + QLatin1Char('/') + relative);
    QByteArray bytes;
    try {
        // Blocks until the answer is in and rethrows what the future failed with. A cancelled or
        // empty future has no result to take, so that is ruled out before result() is called.
        answer.waitForFinished();
        if (answer.isCanceled() || answer.resultCount() == 0)
            return failed(QStringLiteral("Download failed: ") + relative);
        bytes = answer.result();
    } catch (...) {
        return failed(describeException(std::current_exception()));
    }

    // A PDF is kept as a file for the artwork painters; an image only when it
    // decodes, so that a bad answer is never cached as if it were a picture.
    Result result;
    if (!pdf && !readBytes(bytes, reading, result))
        return failed(notAnImageText());
    // The painters need a PDF as a file, so for a PDF a failed write fails the whole lookup.
    if (const std::optional<QString> error =
            LibraryFiles::writeFile(*folder, graphicsFolder + QLatin1Char('/') + relative, bytes))
        return pdf ? failed(*error) : result; // the image is good even when the library copy failed
    if (pdf)
        result.pdfFile = *file;
    return result;
}
