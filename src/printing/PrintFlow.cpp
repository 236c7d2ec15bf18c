/*
 * Takes a print request from the editor, through a tip for two-sided prints, to the print manager
 * by one of two ways. A direct print whose page sizes are all known goes to the manager at once,
 * with a supply that draws its pages as they are needed. Any other print has its pages drawn first
 * by a render job behind a progress window, and the job's finished signal carries it on to the
 * manager. The document is asked for again at each stage, since it may change or go away while a
 * tip or progress window is open.
 */
#include "printing/PrintFlow.h"

#include "editing/EditorWindowLink.h"
#include "editing/NotificationNames.h"
#include "platform/DiagnosticLog.h"
#include "editing/QMRFFileHandler.h"
#include "platform/SharedWorkers.h"
#include "printing/PrintBackend.h"
#include "printing/PrintManager.h"
#include "printing/PrintPageSupply.h"
#include "printing/PrintRouting.h"
#include "printing/PrintTipWindowController.h"
#include "printing/SheetComposer.h"
#include "printing/ProgressWindow.h"

#include <QLocale>
#include <QMessageBox>
#include <QThreadPool>

#include <cmath>

// One print request from the progress window to the print manager.
class PrintFlow::Preparation : public QObject {
public:
    Preparation(PageRenderJob* job, ProgressWindow* window, QObject* parent)
        : QObject(parent), job(job), window(window)
    {
        // The job is owned here, so deleting a preparation also destroys its job, whose destructor
        // cancels and waits for running tasks.
        job->setParent(this);
    }

    PageRenderJob* job;
    // The window deletes itself on closing, which may come before the job ends, so this must be
    // checked before each use.
    QPointer<ProgressWindow> window;
    std::shared_ptr<PageNotes> notes = std::make_shared<PageNotes>();
};

std::function<std::optional<PrintFlow::Document>()> PrintFlow::documentOf(const QMRFFileHandler& handler)
{
    // The handler is held by reference and read at each call, so it must outlive the returned
    // function.
    return [&handler]() -> std::optional<Document> {
        const std::optional<QMRFFile>& file = handler.qmrfFile();
        if (!file)
            return std::nullopt;
        const QMRFFile::GreetingCard& card = file->zedocument.greetingCard;
        Document document{static_cast<int>(card.panels.size()), PrintPages::printDotsPerInch(card.dpi),
                          card.projectType, card.cardType, {}};
        // layoutInch is the number of layout units in an inch, and pages are measured in points,
        // 72 to the inch. With 100 units to the inch, a panel 500 units wide becomes 500 / 100 *
        // 72 = 360 points.
        if (card.layoutInch > 0 && std::isfinite(card.layoutInch)) {
            for (const QMRFFile::GreetingCard::Panel& panel : card.panels) {
                const QSizeF size(panel.layoutWidth / card.layoutInch * 72.0,
                                  panel.layoutHeight / card.layoutInch * 72.0);
                if (!(size.width() > 0 && size.height() > 0 && std::isfinite(size.width())
                      && std::isfinite(size.height()))) {
                    // Sizes are given for all panels or for none. A partial list would no longer
                    // match panels by index, and preparePrintPages compares the counts to choose
                    // its way.
                    document.pageSizes.clear();
                    break;
                }
                document.pageSizes << size;
            }
        }
        return document;
    };
}

void PrintFlow::noteMissingPiece(int pageIndex, const QString& piece)
{
    DiagnosticLog::warning(QStringLiteral("PRINT: page %1 printed without %2").arg(pageIndex + 1).arg(piece));
}

PrintFlow::PrintFlow(Environment environment, QObject* parent) : QObject(parent), m_env(std::move(environment))
{
    if (m_env.link) {
        // The link keeps this callback, perhaps for longer than the flow lives, so it checks the
        // guarded pointer instead of using a bare this.
        const QPointer<PrintFlow> self(this);
        m_env.link->observeKeyRequest(NotificationNames::requestPrintDocument, [self](const Notification&) {
            if (self)
                self->startPrint();
        });
    }
}

PrintFlow::~PrintFlow()
{
    // Pages still being drawn are waited for by their jobs; none of them prints.
    for (Preparation* preparation : std::as_const(m_preparations)) {
        if (preparation->window)
            preparation->window->finish();
    }
    if (m_printTip)
        m_printTip->close();
}

PaperOrientation PrintFlow::printedOrientation() const
{
    if (!m_env.printManager)
        return m_chosenOrientation.value_or(PaperOrientation::portrait);
    const PrintManager& manager = *m_env.printManager;
    const std::optional<Document> document = m_env.document ? m_env.document() : std::nullopt;
    if (!document || document->panelCount == 0)
        return manager.pageSetup().orientation;
    // An orientation chosen for the design counts only for pages printed directly; every other
    // route takes the manager's.
    if (PrintRouting::route(document->panelCount, document->projectType) != PrintRoute::direct)
        return manager.paperOrientation();
    if (m_chosenOrientation)
        return *m_chosenOrientation;
    return SheetComposer::fittingOrientation(document->pageSizes, manager.paperSize(), manager.pageSetup().orientation);
}

PrintTipWindowController* PrintFlow::printTipController() const
{
    return m_printTip;
}

ProgressWindow* PrintFlow::progressWindow() const
{
    // Several requests can be in preparation at once, so the search runs from the newest back,
    // passing over those whose window has closed.
    for (auto it = m_preparations.crbegin(); it != m_preparations.crend(); ++it) {
        if ((*it)->window)
            return (*it)->window;
    }
    return nullptr;
}

void PrintFlow::handlePrintRequest()
{
    // With no link to say which editor is key, the window being active decides.
    const bool key = m_env.link ? m_env.link->isKeyEditor() : m_env.window && m_env.window->isActiveWindow();
    if (!key)
        return;
    startPrint();
}

void PrintFlow::startPrint()
{
    if (m_env.mayDraw && !m_env.mayDraw())
        return;
    // Must come before the document is read below, so that the edit is finished by the time its
    // panels are looked at.
    if (m_env.link)
        m_env.link->finishEditInProgress();
    // The print system is asked for its printer while the tip is read and
    // the pages are drawn.
    if (m_env.backend)
        m_env.backend->prepare();
    // The tip is about turning card paper over for its second side: only a
    // print on both sides of the sheet needs it.
    const std::optional<Document> document = m_env.document ? m_env.document() : std::nullopt;
    const bool twoSided = document && PrintRouting::twoSided(document->panelCount, document->projectType);
    if (!twoSided || !m_env.settings || !PrintTip::showPrintTipDialog(*m_env.settings)) {
        preparePrintPages();
        return;
    }
    if (!m_env.window)
        return;
    if (m_printTip)
        m_printTip->deleteLater();
    // The tip is created for the editor's window, not for the flow, so its callback may come after
    // the flow is gone.
    QPointer<PrintFlow> self(this);
    m_printTip = new PrintTipWindowController(
        *m_env.settings,
        [self] {
            if (self)
                self->preparePrintPages();
        },
        m_env.window);
    m_printTip->open();
}

void PrintFlow::preparePrintPages()
{
    const std::optional<Document> document = m_env.document ? m_env.document() : std::nullopt;
    if (!document) {
        alert(QStringLiteral("Print Error"), QStringLiteral("Unable to access document data for printing."));
        return;
    }
    // Printing while drawing needs every page's size beforehand, because the sheets are laid out
    // from pages that have no image yet. If even one size is missing, the pages are drawn first.
    if (document->panelCount > 0 && document->pageSizes.size() == document->panelCount
        && PrintRouting::route(document->panelCount, document->projectType) == PrintRoute::direct) {
        printWhileDrawing(*document);
        return;
    }
    auto* window = new ProgressWindow(QStringLiteral("Preparing Pages..."), m_env.window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto notes = std::make_shared<PageNotes>();
    auto* job = new PageRenderJob(PrintPages::drawnForSheets(pagesNoting(notes), document->pageSizes),
                                  document->panelCount, document->dpi,
                                  m_env.renderPool ? *m_env.renderPool : SharedWorkers::pool());
    auto* preparation = new Preparation(job, window, this);
    preparation->notes = std::move(notes);
    m_preparations << preparation;

    // All connections are made before start(). A cancelled job still emits finished, so cancelling
    // ends in finishPrintPreparation too and the preparation is cleaned up there.
    connect(job, &PageRenderJob::progressed, window, &ProgressWindow::setProgress);
    connect(window, &ProgressWindow::cancelRequested, job, &PageRenderJob::cancel);
    connect(job, &PageRenderJob::finished, this, [this, preparation] { finishPrintPreparation(preparation); });
    window->setProgress(0, document->panelCount);
    window->open();
    // The job reports through queued calls, so finished arrives after this function returns, even
    // for a document with no panels.
    job->start();
}

void PrintFlow::finishPrintPreparation(Preparation* preparation)
{
    m_preparations.removeOne(preparation);
    // Deletion is deferred because this runs inside the job's own finished signal, and the outcome
    // below is a reference into that job.
    preparation->deleteLater();
    if (preparation->window)
        preparation->window->finish();
    const PageRenderJob::Outcome& outcome = preparation->job->outcome();

    // Tested first, since a cancelled job also has no pages and would otherwise raise the alert
    // about preparing none.
    if (outcome.cancelled) {
        emit preparationEnded();
        return;
    }
    if (!outcome.failedPages.isEmpty()) {
        QList<int> failed;
        // The outcome counts pages from 1 and the notes from 0: failed pages 2 and 5 are looked up
        // as 1 and 4.
        for (int number : outcome.failedPages)
            failed << number - 1;
        alert(QStringLiteral("Print Error"),
              failedPagesMessage(outcome.failedPages) + QStringLiteral(" Nothing was printed."),
              preparation->notes->about(failed));
        emit preparationEnded();
        return;
    }
    // Reached when the document had no panels: nothing failed, yet there is nothing to print.
    if (outcome.pages.isEmpty()) {
        alert(QStringLiteral("Print Error"), QStringLiteral("Unable to prepare any pages for printing."));
        emit preparationEnded();
        return;
    }
    if (!m_env.window || !m_env.printManager || !m_env.backend) {
        emit preparationEnded();
        return;
    }
    const std::optional<Document> document = m_env.document ? m_env.document() : std::nullopt;
    m_env.printManager->setPlainOrientation(m_chosenOrientation);
    // If the document has gone by now, the drawn pages are still printed, just without a project
    // or card type.
    m_env.printManager->printPages(outcome.pages, document ? std::optional(document->projectType) : std::nullopt,
                                   document ? std::optional(document->cardType) : std::nullopt, *m_env.backend);
    emit preparationEnded();
}

void PrintFlow::printWhileDrawing(const Document& document)
{
    if (!m_env.window || !m_env.printManager || !m_env.backend) {
        emit preparationEnded();
        return;
    }
    QList<PrintPage> pages;
    pages.reserve(document.panelCount);
    // A null image with a real size marks a page still to be drawn; PrintDocumentView::print
    // fetches such pages from the supply when their sheet comes.
    for (const QSizeF& size : document.pageSizes)
        pages << PrintPage{QImage(), size};
    auto notes = std::make_shared<PageNotes>();
    // The page source and the supply share one set of notes, so what is recorded during drawing
    // can be read through the supply.
    auto supply = std::make_shared<PrintPageSupply>(
        PageNotes::watched(PrintPages::drawnForSheets(pagesNoting(notes), document.pageSizes), notes), document.dpi);
    supply->setNotes(notes);
    m_env.printManager->setPlainOrientation(m_chosenOrientation);
    m_env.printManager->printPages(pages, document.projectType, document.cardType, *m_env.backend,
                                   std::move(supply));
    // Signals that the handover is over, not that the pages are drawn; the supply may draw them
    // later.
    emit preparationEnded();
}

QString PrintFlow::failedPagesMessage(const QList<int>& pageNumbers)
{
    return PrintPages::failedPagesMessage(pageNumbers);
}

PageSource PrintFlow::pagesNoting(const std::shared_ptr<PageNotes>& notes) const
{
    // Each missing piece goes to the notes and, through noteMissingPiece, to the log. Without a
    // page provider the source is empty.
    return m_env.pages ? m_env.pages(PageNotes::recorder(notes, &PrintFlow::noteMissingPiece)) : PageSource();
}

void PrintFlow::alert(const QString& title, const QString& text, const QString& informative)
{
    if (m_env.alert) {
        m_env.alert(title, text, informative);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, m_env.window);
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(m_env.window ? Qt::WindowModal : Qt::ApplicationModal);
    // open() returns at once, so callers carry on and emit preparationEnded while the message is
    // still showing.
    box->open();
}

#include "moc_PrintFlow.cpp"
