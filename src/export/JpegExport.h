#pragma once

#include "canvas/PageSource.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>

struct QMRFFile;

// Export of a document as one JPEG file per page: every page drawn at 300 dpi
// as the window shows it (its calendar setup, its stacking order), laid on
// white and encoded at quality 80 into FOLDER/BASE_PageN.jpg, N counted from 1.
// The pages are a set: each is written whole beside its place, and they
// replace the old files together once every one is written; when any page
// cannot be drawn or written no file is replaced.
//
// The texts the window's dialogs show live here too, so the window, the
// command-line tool and the tests say the same.
namespace JpegExport {

// Resolution and quality of every exported page.
inline constexpr double dotsPerInch = 300.0;
inline constexpr int quality = 80;

// The save dialog of the export: its title and the message inside it.
QString dialogTitle();
QString dialogMessage();
// The name first offered in the dialog: the design's name with every "/",
// which cannot be part of a file name, shown as ":".
QString offeredName(const QString& designName);
// The base path of the files from the file the user chose: its extension
// dropped ("/out/Card.jpg" -> "/out/Card").
QString basePathOfChosenFile(const QString& chosenFile);
// "BASE_PageN.jpg" beside the base path: pageFilePath("/out/Card", 2) is
// "/out/Card_Page2.jpg".
QString pageFilePath(const QString& basePath, int pageNumber);
// The page files of an export of `pageCount` pages to `basePath` that are
// there already (a link counts, even one leading nowhere), in page order.
QStringList existingPageFiles(const QString& basePath, int pageCount);
// The one question asked before they are replaced, naming how many, and the
// text beside it naming them.
QString replaceQuestion(const QStringList& existing);
QString replaceInformativeText(const QStringList& existing);

// A set of pages is put in place under a record beside them (a hidden
// ".NAME.jpeg-set" listing each page's finished file and its name), written
// and synced once every page is finished and removed once all are renamed.
// An export killed between two renames leaves the record: this puts the rest
// of that set in place, so the folder never keeps new pages beside old ones.
// Each export runs it on its folder before writing; the program and the tool
// run it on the folders they write to as they start. Returns the sets completed.
int completeInterruptedSets(const QString& folder);

} // namespace JpegExport

// The two texts of an alert with one "OK" button: a warning, or news that
// the export went well.
struct JpegExportAlert {
    QString messageText;
    QString informativeText;
    bool isSuccess = false;

    // "TITLE: TEXT" on one line, for a command line.
    QString line() const;
    bool operator==(const JpegExportAlert&) const = default;
};

// What became of one export.
struct JpegExportOutcome {
    enum class Status {
        noDocument,      // there was no document to export
        nothingRendered, // not one page could be drawn; no file was touched
        exported,        // pages were drawn; see written and failedPages
    };
    Status status = Status::noDocument;
    int pageCount = 0;
    // The folder the files went to (absolute).
    QString folder;
    // The files written, in page order: none when any page failed before
    // the pages were put in place.
    QStringList written;
    // Page numbers (from 1, ascending) without a file: not drawn, not
    // encoded or not written. A page that could not be drawn is a failure
    // like any other, never skipped in silence.
    QList<int> failedPages;
    // Why each of failedPages has no file: the system's reason, or that the
    // page could not be drawn.
    QMap<int, QString> failureReasons;

    bool isComplete() const { return status == Status::exported && failedPages.isEmpty(); }
    // The alert that reports this outcome to the user.
    JpegExportAlert alert() const;
    // The reasons of failedPages as the alert gives them: once when all
    // pages failed for the same reason, page by page otherwise.
    QString failureReasonText() const;
};

// Runs one export after another on a worker of its own and reports each on
// the main thread, so the window never waits for a page. While one page is
// encoded and written the next is drawn on a second worker: at most two pages
// of pixels are alive at once.
class JpegExporter : public QObject {
    Q_OBJECT
public:
    // Without `renderAhead` each page is drawn only once the one before is
    // written: one page of pixels at a time, at the cost of time.
    explicit JpegExporter(QObject* parent = nullptr, bool renderAhead = true);
    // Waits for an export under way; its outcome is not reported.
    ~JpegExporter() override;

    // Exports `document`, a copy of a document as it is now, drawn by
    // `pages` (called on the workers; it must outlive the export), to files
    // beside `basePath` (see JpegExport::pageFilePath). A window's document
    // object starts it with its own pages (EditorDocument::startJpegExport).
    // Without a document the outcome is noDocument. False (and nothing
    // reported) while an export is under way.
    bool start(std::shared_ptr<const QMRFFile> document, PageSource pages, const QString& basePath);

    bool isBusy() const { return m_busy; }

    // The export itself, on the calling thread: `pageCount` pages from
    // `pages`, the next drawn on `renderAhead` (inline when null).
    static JpegExportOutcome exportPages(int pageCount, const PageSource& pages, const QString& basePath,
                                         QThreadPool* renderAhead = nullptr);

signals:
    void finished(const JpegExportOutcome& outcome);

private:
    void report(const JpegExportOutcome& outcome);

    bool m_busy = false;
    bool m_renderAheadEnabled = true;
    QThreadPool m_writer;
    QThreadPool m_renderAhead;
};

Q_DECLARE_METATYPE(JpegExportOutcome)
