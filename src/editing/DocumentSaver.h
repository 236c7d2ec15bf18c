#pragma once

#include "document/QMRFFile.h"
#include "editing/DocumentUnits.h"
#include "editing/PageRenderer.h"

#include <QList>
#include <QString>

#include <optional>

// Why a document was not saved.
struct DocumentSaveError {
    enum class Code { noFile, noDocument, notWritten };
    Code code = Code::notWritten;
    QString detail; // the path and the system's words, for a failed write
    QString message() const;
};

// Writes documents to their files: Save As's conversion to the current units,
// a fresh thumbnail of every page, the serialising and the atomic write. It
// works only on the copies a job holds, never on a controller's state.
class DocumentSaver {
public:
    // One save as it starts: the document as it was then, and each page ready
    // to be drawn.
    struct Job {
        QString path;
        QMRFFile document;
        // Save As: a copy converted to the current units and header is written.
        bool convert = false;
        // One per page; a page without one keeps the thumbnail it has.
        QList<PageDrawing> pages;
    };

    struct Outcome {
        // Why the file was not written; none when it was.
        std::optional<QString> error;
        // For a converting job: the document converted (without the fresh
        // thumbnails), and how.
        QMRFFile converted;
        DocumentUnits::Conversion conversion;
    };

    // Converts, draws the thumbnails, serialises and writes atomically: a
    // failure leaves the old file as it was. Any thread.
    static Outcome write(Job job);
};
