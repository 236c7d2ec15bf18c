#include "export/PdfExporter.h"

#include "editing/EditorWindowLink.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "export/ExportTemporaryFiles.h"
#include "platform/DiagnosticLog.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString exportFailedTitle = QStringLiteral("PDF Export Failed");
const QString emailPDFFailedTitle = QStringLiteral("Email PDF Failed");
const QString attachmentNotWrittenText = QStringLiteral("Could not create temporary PDF file for email attachment.");
const QString notGeneratedText = QStringLiteral("Could not generate PDF document from the current design.");

const QMRFFile* documentOf(const QMRFFileHandler* handler)
{
    return handler && handler->qmrfFile() ? &*handler->qmrfFile() : nullptr;
}

} // namespace

void PdfExporter::noteMissingPiece(int panelIndex, const QString& piece)
{
    DiagnosticLog::warning(QStringLiteral("PDF EXPORT: page %1 drawn without %2").arg(panelIndex + 1).arg(piece));
}

PdfExporter::PdfExporter(EditorWindowLink& link, std::function<QString()> designName, Environment environment,
                         QObject* parent)
    : QObject(parent), m_link(link), m_designName(std::move(designName)), m_environment(std::move(environment))
{
    m_pool.setMaxThreadCount(2);
    if (m_environment.documentsFolder.isEmpty())
        m_environment.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (m_environment.attachmentFolder.isEmpty())
        m_environment.attachmentFolder = ExportTemporaryFiles::defaultFolder();

    // Every window hears the File menu's requests; the link lets only the key
    // one act. The guard drops requests that arrive after the exporter is gone.
    const QPointer<PdfExporter> self(this);
    m_link.observeKeyRequest(NotificationNames::requestExportAsPDF, [self](const Notification&) {
        if (self)
            self->exportAsPDF();
    });
    m_link.observeKeyRequest(NotificationNames::requestSendByEmail, [self](const Notification&) {
        if (self)
            self->sendByEmail();
    });
}

PdfExporter::~PdfExporter()
{
    m_pool.waitForDone();
}

void PdfExporter::exportAsPDF()
{
    if (!m_link.isKeyEditor() || m_busy)
        return;
    if (m_environment.mayDraw && !m_environment.mayDraw())
        return;
    // Busy from here on, the file dialog included: a request that arrives
    // while it waits for the user is ignored.
    m_link.finishEditInProgress();
    m_busy = true;
    const QMRFFileHandler* handler = m_link.wrapper().fileHandler();
    if (auto failure = checkExportableDocument(documentOf(handler))) {
        showGenerationFailure(*failure, exportFailedTitle);
        return;
    }
    // The file name is asked for before anything is drawn: the pages go
    // straight into the file, one at a time, instead of into memory first.
    const QString suggested = QDir(m_environment.documentsFolder)
                                  .filePath(ExportTemporaryFiles::exportFileName(m_designName()));
    const std::optional<QString> chosen =
        m_environment.chooseSaveFile ? m_environment.chooseSaveFile(suggested) : std::nullopt;
    if (!chosen || chosen->isEmpty()) {
        end();
        return;
    }
    writePDF(*chosen);
}

void PdfExporter::writePDF(const QString& path)
{
    const QMRFFileHandler* handler = m_link.wrapper().fileHandler();
    // The window may have lost its document while the dialog was open.
    if (auto failure = checkExportableDocument(documentOf(handler))) {
        showGenerationFailure(*failure, exportFailedTitle);
        return;
    }
    writeInBackground(*handler, path, [this, path](const PdfFileOutcome& outcome) {
        if (outcome.failure) {
            showGenerationFailure(*outcome.failure, exportFailedTitle);
        } else if (outcome.writeError) {
            const ExportAlert failed = exportWriteFailedAlert(*outcome.writeError);
            alert(failed.messageText, failed.informativeText, AlertPresentation::sheet);
            end();
        } else {
            end(path);
        }
    });
}

void PdfExporter::sendByEmail()
{
    if (!m_link.isKeyEditor() || m_busy)
        return;
    if (m_environment.mayDraw && !m_environment.mayDraw())
        return;
    m_link.finishEditInProgress();
    m_busy = true;
    const QMRFFileHandler* handler = m_link.wrapper().fileHandler();
    if (auto failure = checkExportableDocument(documentOf(handler))) {
        showGenerationFailure(*failure, emailPDFFailedTitle);
        return;
    }
    const std::optional<QString> folder = ExportTemporaryFiles::prepareFolder(m_environment.attachmentFolder);
    if (!folder) {
        alert(emailPDFFailedTitle, attachmentNotWrittenText, AlertPresentation::sheet);
        end();
        return;
    }
    const QString designName = m_designName();
    const QString path = QDir(*folder).filePath(ExportTemporaryFiles::attachmentName(designName));
    writeInBackground(*handler, path, [this, path, designName](const PdfFileOutcome& outcome) {
        finishEmail(path, designName, outcome);
    });
}

void PdfExporter::finishEmail(const QString& path, const QString& designName, const PdfFileOutcome& outcome)
{
    if (outcome.failure) {
        showGenerationFailure(*outcome.failure, emailPDFFailedTitle);
        return;
    }
    if (outcome.writeError) {
        alert(emailPDFFailedTitle, attachmentNotWrittenText + QStringLiteral("\nError: ") + *outcome.writeError,
              AlertPresentation::sheet);
        end();
        return;
    }
    // The composer is started on its own: it may run as long as the mail is
    // being written, and must not end with this window. The subject keeps the
    // design name as it is; the attachment stays for the mail to use.
    const QStringList arguments{QStringLiteral("--subject"), QStringLiteral("Design: ") + designName,
                                QStringLiteral("--attach"), path};
    if (!QProcess::startDetached(m_environment.mailProgram, arguments)) {
        QFile::remove(path);
        alert(QStringLiteral("Email Not Available"), QStringLiteral("Could not access the email sharing service."),
              AlertPresentation::sheet);
        end();
        return;
    }
    end(path);
}

void PdfExporter::writeInBackground(const QMRFFileHandler& handler, const QString& path,
                                    std::function<void(const PdfFileOutcome&)> done)
{
    m_document = std::make_shared<const QMRFFile>(*handler.qmrfFile());
    m_notes = std::make_shared<PageNotes>();
    m_pages = m_environment.pagesOf
                  ? m_environment.pagesOf(m_document, PageNotes::recorder(m_notes, &PdfExporter::noteMissingPiece))
                  : PageSource();
    const QMRFFile* document = m_document.get();
    const PageSource* pages = &m_pages;
    QThreadPool* pool = &m_pool;
    m_pool.start([this, document, pages, path, pool, done = std::move(done)] {
        const PdfFileOutcome outcome = writePDFFile(document, *pages, path, pool);
        QMetaObject::invokeMethod(
            this,
            [this, outcome, done] {
                // What the pages were drawn from may hold objects of the main
                // thread: it is let go here.
                m_pages = {};
                m_document.reset();
                done(outcome);
            },
            Qt::QueuedConnection);
    });
}

void PdfExporter::showGenerationFailure(const PdfGenerationFailure& failure, const QString& title)
{
    if (failure.code == PdfGenerationFailure::Code::deviceRefused) {
        alert(title, notGeneratedText, AlertPresentation::sheet);
    } else {
        ExportAlert own = failure.alert();
        // The pages that failed name what they could not be drawn with.
        if (const QString named = m_notes->about(failure.failedPages); !named.isEmpty())
            own.informativeText += QLatin1Char('\n') + named;
        alert(own.messageText, own.informativeText, AlertPresentation::modal);
        alert(title, notGeneratedText, AlertPresentation::sheet);
    }
    end();
}

void PdfExporter::alert(const QString& title, const QString& text, AlertPresentation presentation)
{
    if (m_environment.showAlert)
        m_environment.showAlert({title, text}, presentation);
}

void PdfExporter::end(const QString& kept)
{
    m_busy = false;
    emit finished(kept);
}

#include "moc_PdfExporter.cpp"
