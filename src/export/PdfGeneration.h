#pragma once

#include "canvas/PageSource.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;
struct QMRFFile;
class QThreadPool;


// The two texts of a warning alert.
struct ExportAlert {
    QString messageText;
    QString informativeText;

    // "TITLE: TEXT" on one line (line breaks become spaces), for a command line.
    QString line() const;
    bool operator==(const ExportAlert&) const = default;
};

// Why no PDF came out of a document.
struct PdfGenerationFailure {
    enum class Code {
        noDocument,      // there is no document
        noPages,         // the document has no panels
        pagesNotDrawn,   // one or more panels gave no image
        deviceRefused,   // the PDF could not be started on the output
    };
    Code code = Code::noDocument;
    // With pagesNotDrawn: the panels (0-based, ascending) that gave no image.
    QList<int> failedPages;
    int pageCount = 0;

    // The alert of a failure of the generation itself; deviceRefused is a
    // write failure, whose texts the caller gives.
    ExportAlert alert() const;
};

// The alert of an export whose file could not be written, with the system's reason.
ExportAlert exportWriteFailedAlert(const QString& reason);

// Resolution every exported or mailed page is drawn at, whatever the document's own.
inline constexpr double exportDotsPerInch = 300.0;

// The most pixels a page is drawn with as one image; a larger page whose
// source gives bands (PageSource::bands) is drawn and written a band of at
// most `bandPixels` at a time (a Tabloid page at 300 dpi is 16.8 million).
inline constexpr qint64 wholePagePixels = 16'000'000;
inline constexpr qint64 bandPixels = 8'000'000;

// The checks made before anything is drawn: a document with at least one panel.
std::optional<PdfGenerationFailure> checkExportableDocument(const QMRFFile* document);

// Writes one PDF page per panel of `document`, in panel order,
// into `out` (open for writing). Each page is the panel's image at 300 dpi,
// placed on a page of the image's physical size (pixels over its resolution),
// so a Letter panel gives a page of 612 x 792 points.
//
// Pages are drawn and written one at a time: while one page is written, the
// next is drawn on `renderAhead` (inline when null), so at most two page
// images are alive and the PDF goes straight to `out`. A page beyond
// wholePagePixels is drawn and written in bands when the source gives them,
// its PDF page the panel's own size; a page that cannot be whole otherwise
// (a piece that cannot be drawn) fails as a page that gives no image. When any panel gives
// no image, nothing more is written, the remaining panels are still drawn to
// find every failure, and the failure names them all; what was written to
// `out` must then be thrown away.
//
// Any thread; `pages` must be callable from `renderAhead`'s threads, and
// neither it nor the document may change while this runs.
std::optional<PdfGenerationFailure> generatePDFData(const QMRFFile* document, const PageSource& pages, QIODevice& out,
                                                    QThreadPool* renderAhead = nullptr);

// What became of a PDF written to a file: a failure of the generation, or of
// the file (with the system's reason), or neither.
struct PdfFileOutcome {
    std::optional<PdfGenerationFailure> failure;
    std::optional<QString> writeError;

    bool succeeded() const { return !failure && !writeError; }
};

// generatePDFData into the file at `path`, through a WholeFile: every write,
// the last flush and the close are checked, and the file appears at `path`
// only when whole; an old file there is left as it was otherwise, and the
// outcome names the system's reason.
PdfFileOutcome writePDFFile(const QMRFFile* document, const PageSource& pages, const QString& path,
                            QThreadPool* renderAhead = nullptr);
