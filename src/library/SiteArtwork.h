#pragma once

#include "document/DesignLimits.h"
#include "document/QMRFFile.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class LibraryServices;
class QImageReader;

// Where the picture of a graphic, shape or frame site comes from, resolved
// synchronously: image data embedded in the document (a path with "?ResID="),
// a file in the library's "Graphics" folder, or the content web service, whose
// answer is written into that folder first.
//
// Paths come from documents and catalogues, so they are untrusted: a path that
// would lead outside the "Graphics" folder is refused, never read or written.
// Thread-safe; callable from any thread but the one the download runs on (it
// waits for the download).
class SiteArtwork {
public:
    struct Environment {
        // The library folder; none when the system gives no place for it.
        std::function<std::optional<QString>()> libraryFolder;
        // The bytes of the file at a path of the web service
        // ("Graphics/" + relative path); a failed future when it cannot.
        // Without it nothing is downloaded.
        std::function<QFuture<QByteArray>(const QString& servicePath)> download;
    };

    // What a site's path gives: a decoded raster image, or a PDF artwork file
    // (drawn by the artwork painters), or a failure with its reason.
    struct Result {
        QImage image;
        QString pdfFile;   // absolute path inside the library's "Graphics" folder
        QString failure;   // empty when image or pdfFile is set
        // The raster picture's own size in pixels, its turn applied, however
        // small `image` was decoded (or whether it was decoded at all).
        QSize size;
        bool ok() const { return failure.isEmpty(); }
    };

    enum class Download { allowed, never };

    SiteArtwork() = default;
    explicit SiteArtwork(Environment environment);

    // The library folder of this user and the web service of `library`
    // (product 0 of the standard product line).
    static Environment libraryEnvironment(LibraryServices& library);

    // A path is PDF artwork when, lower-cased, it ends with ".pdf" or contains
    // ".pdf?resid=".
    static bool isPdfPath(const QString& path);
    // The path up to its first "?" (all of it without one).
    static QString relativePath(const QString& path);
    // relativePath() without its leading slashes: the place of the file below
    // the library's "Graphics" folder and on the web service.
    static QString libraryRelative(const QString& path);
    // The id after the first "?ResID=" (case-sensitive), if the path has one.
    static std::optional<QString> embeddedID(const QString& path);
    // The bytes of the first graphic data entry whose resID equals `resID`.
    static std::optional<QByteArray> embeddedBytes(const QMRFFile& document, const QString& resID);
    // Pictures of up to this many pixels are decoded however large the
    // decoder's allocation limit finds them (a photo of today's cameras and
    // phones, up to about 108 megapixels, drawn at its full size); larger
    // ones only within that limit.
    static constexpr qint64 maxPixels = DesignLimits::maximumPicturePixels;
    // A drawing (SVG) is made at any size: it counts as a picture of this
    // many pixels, its stated proportions kept, and is drawn afresh at each
    // size asked for up to that, never enlarged from a smaller raster.
    static constexpr qint64 scalablePixels = 16'000'000;
    // Tells `reader`, whose device is open, the format of its picture when
    // its first bytes name it (PNG, JPEG), so that only that format's decoder
    // reads it. Left to find the format itself, a reader asks every image
    // format plugin first, loading each of them for the rest of the run.
    static void nameFormatByContent(QImageReader& reader);
    // Whether an image reader's format is such a drawing ("svg", "svgz").
    static bool isScalable(const QByteArray& format);
    // The size a drawing stating `stated` counts as: scalablePixels.
    static QSize scalableSize(QSize stated);
    // A raster image from bytes, within maxPixels; null when the bytes are no
    // image.
    // With `within` (pixels, both sides above 0), a larger picture is
    // decoded down to the least size that still covers it, its proportions
    // kept, so that a photo drawn small never takes its full size in memory.
    static QImage decodeImage(const QByteArray& bytes, QSize within = {});
    // The size of the picture in `bytes`, its turn applied, read from its
    // header without decoding it; empty when the bytes are no image.
    static QSize imageSize(const QByteArray& bytes);
    // The size a picture of `natural` pixels (empty: not known yet) is
    // decoded at, for a place that redraws it at changing sizes, to cover
    // `within`: its size halved as often as it still covers `within` (not
    // below 64 pixels a side), or empty for the whole picture. A zoom then
    // decodes it again only past a step, and never beyond its own size.
    static QSize decodeStep(QSize natural, QSize within);

    // The picture of a site's `miscGraphicFile` path: embedded data for a
    // "?ResID=" path that is not PDF artwork, otherwise the library file,
    // downloaded first when it is missing or unreadable (unless `download` is
    // never). A PDF path gives its file, never an image.
    // `within`: the size in pixels the picture is drawn at, as decodeImage takes it.
    Result load(const QMRFFile& document, const QString& path, Download download = Download::allowed,
                QSize within = {}) const;
    // What load() finds, its picture's size read but its pixels not decoded
    // (`image` stays null): a raster picture is known to be there, and how
    // large it is, at the cost of its header. A library file is downloaded
    // as load() would.
    Result inspect(const QMRFFile& document, const QString& path, Download download = Download::allowed) const;

    // The library file of a path (embedded data is not consulted), downloaded
    // when missing or not an image: what a background fetch does.
    Result fetch(const QString& path, Download download = Download::allowed) const;

    // The absolute path of a relative path inside the "Graphics" folder; none
    // when there is no library folder or the path would leave the folder.
    std::optional<QString> libraryFile(const QString& path) const;

    // Failure texts.
    static QString noLibraryFolderText() { return QStringLiteral("Backup folder URL not available"); }
    static QString notAnImageText() { return QStringLiteral("Failed to create image from downloaded data"); }
    static QString outsideLibraryText() { return QStringLiteral("Path leads outside the library"); }
    // Begins the failure of a file the library lacks when nothing was downloaded.
    static QString missingText() { return QStringLiteral("Missing from the library"); }

private:
    // What to read of a raster picture: its pixels (within a size), or its size only.
    struct Reading {
        QSize within;
        bool sizeOnly = false;
    };
    // Asks `reader`, whose picture counts as `stored` pixels, for
    // decodeImage's size within `within`.
    static void readAtMost(QImageReader& reader, QSize stored, QSize within, bool scalable);
    // Raises `reader`'s allocation limit to what its picture needs, up to maxPixels.
    static void allowDecode(QImageReader& reader);
    // Reads `reader`'s picture into `result` as `reading` asks; false when it is no image.
    static bool read(QImageReader& reader, Reading reading, Result& result);
    static bool readBytes(const QByteArray& bytes, Reading reading, Result& result);
    Result find(const QMRFFile& document, const QString& path, Download download, Reading reading) const;
    Result fromLibrary(const QString& relative, Download download, Reading reading) const;

    Environment m_environment;
};
