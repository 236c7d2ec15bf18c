#pragma once

#include "canvas/PageNotes.h"
#include "export/PdfGeneration.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

class EditorWindowLink;
class QMRFFileHandler;

// PDF export and sending by e-mail of one document window. Until the editor
// window is built, this is the window's side of both: the editor makes one
// over its window link, and from then on the window answers the File menu's
// "Export as PDF" and "Send by E-mail" requests while it is the key window.
//
// Both draw a copy of the document taken when the request came, on a pool of
// their own, so the window stays responsive and later edits do not reach
// pages being drawn. Alerts and the file dialog come through the
// environment, so the flows run without a display in tests.
class PdfExporter : public QObject {
    Q_OBJECT
public:
    // A sheet belongs to the document window; a modal alert to the application.
    enum class AlertPresentation { sheet, modal };

    struct Environment {
        // The pages of `document`, the copy of the controller's document
        // being exported. Asked on the main thread when a request starts;
        // what it returns is called from the exporter's pool. The window's
        // document object draws them as the window shows them, telling
        // `note` of each piece a page is drawn without or fails for. Required.
        std::function<PageSource(std::shared_ptr<const QMRFFile> document,
                                 std::function<void(int pageIndex, const QString& piece)> note)>
            pagesOf;
        // Asks where to save, starting from `suggestedPath`; none when cancelled.
        std::function<std::optional<QString>(const QString& suggestedPath)> chooseSaveFile;
        // A warning alert with a single "OK" button.
        std::function<void(const ExportAlert& alert, AlertPresentation presentation)> showAlert;
        // Where the save dialog starts; the user's Documents folder when empty.
        QString documentsFolder;
        // Where attachments are written; ExportTemporaryFiles::defaultFolder() when empty.
        QString attachmentFolder;
        // The desktop's mail composer, found on PATH unless a path is given.
        QString mailProgram = QStringLiteral("xdg-email");
        // Asked first by every request: false when the document's pages
        // cannot be drawn (the window has said why), and nothing is done.
        std::function<bool()> mayDraw;
    };

    // `link` must outlive the exporter; `designName` gives the open design's name.
    PdfExporter(EditorWindowLink& link, std::function<QString()> designName, Environment environment,
                QObject* parent = nullptr);
    // Waits for a request still drawing or writing; its alerts are not shown.
    ~PdfExporter() override;

    // Asks for a file name, then draws every panel at 300 dpi into a PDF
    // written atomically there. Only while the window is the key window.
    void exportAsPDF();
    // Draws the PDF into a new attachment file and hands it to the mail
    // composer with the subject "Design: NAME". Only while the window is key.
    void sendByEmail();

    // A piece of artwork an exported page was drawn without, as a diagnostic line.
    static void noteMissingPiece(int panelIndex, const QString& piece);

    // A request is drawing or writing; requests meanwhile are ignored.
    bool isBusy() const { return m_busy; }

signals:
    // A request has ended, after its alerts. `kept` is the exported file or
    // the attachment handed to the mail composer; empty when there is none.
    void finished(const QString& kept);

private:
    void writePDF(const QString& path);
    void finishEmail(const QString& path, const QString& designName, const PdfFileOutcome& outcome);
    // Writes the PDF of the document as it is now to `path` on the pool,
    // then calls `done` on the main thread.
    void writeInBackground(const QMRFFileHandler& handler, const QString& path,
                           std::function<void(const PdfFileOutcome&)> done);
    // The generation's own alert (modal), then the caller's sheet.
    void showGenerationFailure(const PdfGenerationFailure& failure, const QString& title);
    void alert(const QString& title, const QString& text, AlertPresentation presentation);
    void end(const QString& kept = QString());

    EditorWindowLink& m_link;
    std::function<QString()> m_designName;
    Environment m_environment;
    bool m_busy = false;
    // What the request under way draws; released on the main thread.
    std::shared_ptr<const QMRFFile> m_document;
    PageSource m_pages;
    // What its pages were drawn without, named by the alert of a failure.
    std::shared_ptr<PageNotes> m_notes = std::make_shared<PageNotes>();
    // One request at a time, and the page drawn ahead of it.
    QThreadPool m_pool;
};
