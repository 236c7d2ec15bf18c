/*
 * Keeps the application's print settings, turns a list of pages into sheets and hands them to a
 * PrintBackend as a job. A request enters at printPages() and either prints at once through
 * printPlain() or waits for the layout options, whose completion calls printFromLayout(). Both
 * ways end in start(), which marks the manager busy until the backend reports back and
 * printOperationDidRun() clears the job, its pages and its supply. Sheets are composed from the
 * settings in force at that moment, so choices made in the layout window count.
 */
#include "printing/PrintManager.h"

#include "platform/SettingsStore.h"
#include "printing/PrintBackend.h"
#include "printing/PrintRouting.h"

#include <QPageLayout>
#include <QThread>

#include <cmath>

PrintManager::PrintManager(QObject* parent) : QObject(parent) {}

PrintManager::~PrintManager()
{
    // The QPointer is null when the window has already been destroyed elsewhere, so it is not
    // deleted twice.
    if (m_layoutController)
        m_layoutController->deleteLater();
}

namespace {

// A published setting announces only real changes: its own signal, then the
// manager's, which the options form and the layout window follow.
template <typename T, typename Announce>
void publish(T& member, const T& value, Announce announce)
{
    // This also ends feedback: a slot that writes back the value it was just told of stops here.
    // On a new manager setCopies(1) emits nothing, as m_copies is already 1, while setCopies(2)
    // emits both signals.
    if (member == value)
        return;
    // Stored before the announcement, since slots read the new value through the getters.
    member = value;
    announce();
}

} // namespace

void PrintManager::setCopies(qint64 value)
{
    publish(m_copies, value, [this] {
        emit copiesChanged();
        emit settingsChanged();
    });
}

void PrintManager::setPrintBackground(bool value)
{
    publish(m_printBackground, value, [this] {
        emit printBackgroundChanged();
        emit settingsChanged();
    });
}

void PrintManager::setQuality(double value)
{
    // Doubles are compared exactly, so even a tiny difference counts as a change and is announced.
    publish(m_quality, value, [this] {
        emit qualityChanged();
        emit settingsChanged();
    });
}

void PrintManager::setPaperSize(PaperSizeOption value)
{
    publish(m_paperSize, value, [this] {
        emit paperSizeChanged();
        emit settingsChanged();
    });
}

void PrintManager::setPaperOrientation(PaperOrientation value)
{
    publish(m_paperOrientation, value, [this] {
        emit paperOrientationChanged();
        emit settingsChanged();
    });
}

void PrintManager::setPrintFormat(PrintFormat value)
{
    publish(m_printFormat, value, [this] {
        emit printFormatChanged();
        emit settingsChanged();
    });
}

void PrintManager::setFoldType(FoldType value)
{
    publish(m_foldType, value, [this] {
        emit foldTypeChanged();
        emit settingsChanged();
    });
}

void PrintManager::setPageRange(QPair<qint64, qint64> value)
{
    publish(m_pageRange, value, [this] {
        emit pageRangeChanged();
        emit settingsChanged();
    });
}

void PrintManager::setFillToEndOfPage(bool value)
{
    publish(m_fillToEndOfPage, value, [this] {
        emit fillToEndOfPageChanged();
        emit settingsChanged();
    });
}

void PrintManager::setFoldScale(FoldScale value)
{
    publish(m_foldScale, value, [this] {
        emit foldScaleChanged();
        emit settingsChanged();
    });
}

void PrintManager::setLabelRows(qint64 value)
{
    publish(m_labelRows, value, [this] {
        emit labelRowsChanged();
        emit settingsChanged();
    });
}

void PrintManager::setLabelColumns(qint64 value)
{
    publish(m_labelColumns, value, [this] {
        emit labelColumnsChanged();
        emit settingsChanged();
    });
}


namespace {

// Page Setup's choice as the settings store keeps it: names of our own, so
// that a menu's text can change without losing anybody's choice. Earlier
// versions kept the menus' texts; those are still read.
const QString pageSetupPaperKey = QStringLiteral("pageSetupPaperSize");
const QString pageSetupOrientationKey = QStringLiteral("pageSetupOrientation");

QString storedName(PaperSizeOption paper)
{
    // Every paper but US Letter is stored as "a4". A further paper needs a name of its own here,
    // or it would be read back as the first paper in the list that shares the name.
    return paper == PaperSizeOption::usLetterBorderless ? QStringLiteral("letter") : QStringLiteral("a4");
}

QString storedName(PaperOrientation orientation)
{
    return orientation == PaperOrientation::portrait ? QStringLiteral("portrait") : QStringLiteral("landscape");
}

template <typename Enum, std::size_t N>
std::optional<Enum> fromStored(const QString& stored, const std::array<Enum, N>& cases,
                               std::optional<Enum> (*fromMenuText)(const QString&))
{
    // Names are matched by running each case through storedName(), so writing and reading cannot
    // drift apart: "landscape" is compared with "portrait", then with "landscape", and gives the
    // second case. Text that matches no name goes to the menu-text reader, which may return
    // nothing.
    for (Enum value : cases) {
        if (storedName(value) == stored)
            return value;
    }
    return fromMenuText(stored);
}

} // namespace

void PrintManager::setPageSetup(PageSetup setup)
{
    setPaperSize(setup.paper);
    // The layout options open on Page Setup's choice whenever it was made
    // since the last print; a choice of theirs holds until Page Setup's next.
    setPaperOrientation(setup.orientation);
    // Kept apart from m_paperOrientation, which the layout options may change: plainOrientation()
    // reads this one, so turning the paper for a folded card does not turn a later certificate.
    m_pageSetupOrientation = setup.orientation;
}

void PrintManager::applyPageSetup(PageSetup chosen)
{
    setPageSetup(chosen);
    // Without a store, before keepPageSetupIn() has been called, the choice holds for this run
    // alone.
    if (m_pageSetupStore) {
        m_pageSetupStore->setString(pageSetupPaperKey, storedName(chosen.paper));
        m_pageSetupStore->setString(pageSetupOrientationKey, storedName(chosen.orientation));
    }
}

void PrintManager::applyPageSetup(const QPageLayout& layout)
{
    // Starting from the present setup is what leaves the paper unchanged when no size below
    // matches.
    PageSetup chosen = pageSetup();
    const QSizeF size = layout.pageSize().size(QPageSize::Point);
    for (PaperSizeOption paper : PrintOptions::paperSizes()) {
        const QSizeF portrait = PrintOptions::portraitSize(paper);
        // Less than one point of difference in both directions counts as the same paper, which
        // absorbs rounding: against a portrait width of 612, a width of 612.4 matches and 613 does
        // not.
        if (std::abs(size.width() - portrait.width()) < 1 && std::abs(size.height() - portrait.height()) < 1)
            chosen.paper = paper;
    }
    chosen.orientation =
        layout.orientation() == QPageLayout::Landscape ? PaperOrientation::landscape : PaperOrientation::portrait;
    applyPageSetup(chosen);
}

void PrintManager::keepPageSetupIn(SettingsStore& store)
{
    m_pageSetupStore = &store;
    // A value this run cannot read (another version's, a hand edit) leaves
    // the default in its place.
    PageSetup stored;
    // Paper and orientation fall back separately, so an unreadable paper does not cost the user a
    // readable orientation.
    stored.paper =
        fromStored(store.stringValue(pageSetupPaperKey), PrintOptions::paperSizes(), &PrintOptions::paperSizeFromRawValue)
            .value_or(stored.paper);
    stored.orientation = fromStored(store.stringValue(pageSetupOrientationKey), PrintOptions::orientations(),
                                    &PrintOptions::orientationFromRawValue)
                             .value_or(stored.orientation);
    // Uses setPageSetup(), not applyPageSetup(), so that loading writes nothing back to the store.
    // It replaces the current paper and orientation, so it belongs before the user has changed
    // them.
    setPageSetup(stored);
}

PaperOrientation PrintManager::plainOrientation(const QList<PrintPage>& pages) const
{
    // An orientation set by setPlainOrientation() wins over the fit; Page Setup's is handed on for
    // pages that fit either way.
    if (m_plainOrientation)
        return *m_plainOrientation;
    return SheetComposer::fittingOrientation(PrintPages::sizesOf(pages), m_paperSize, m_pageSetupOrientation);
}

PrintSettings PrintManager::settings() const
{
    // A snapshot by value, which later changes do not reach. Copies, background, page range and
    // the label grid are not copied into it.
    PrintSettings s;
    s.paperSize = m_paperSize;
    s.paperOrientation = m_paperOrientation;
    s.printFormat = m_printFormat;
    s.foldType = m_foldType;
    s.fillToEndOfPage = m_fillToEndOfPage;
    s.foldScale = m_foldScale;
    s.paperMargins = m_paperMargins;
    s.quality = m_quality;
    return s;
}

void PrintManager::printPages(const QList<PrintPage>& pages, std::optional<ProjectType> projectType,
                              std::optional<CardType> cardType, PrintBackend& backend,
                              std::shared_ptr<PrintPageSupply> supply)
{
    if (pages.isEmpty())
        return;
    // The whole request, its records included, is carried out on the main
    // thread; the caller waits for it.
    if (QThread::currentThread() != thread()) {
        // Capturing by reference holds because the caller is blocked until the call has finished.
        // The manager's thread must be running its event loop and must not itself be waiting for
        // the caller, or both would hang.
        QMetaObject::invokeMethod(
            this, [&] { printPages(pages, projectType, cardType, backend, supply); }, Qt::BlockingQueuedConnection);
        return;
    }
    // Recorded ahead of the busy check, so a request turned away still leaves its types behind.
    m_currentProjectType = projectType;
    m_currentCardType = cardType;
    if (m_isPrinting)
        return;
    // m_isPrinting is set in start(), so a request made while the layout options are still open
    // gets this far and replaces these pages.
    m_currentPages = pages;
    m_currentSupply = std::move(supply);
    printOnMainThread(pages, backend);
}

void PrintManager::printOnMainThread(const QList<PrintPage>& pages, PrintBackend& backend)
{
    const int count = static_cast<int>(pages.size());
    if (PrintRouting::route(count, m_currentProjectType) == PrintRoute::direct) {
        printPlain(pages, backend);
        return;
    }
    const PrintLayoutKind kind = PrintRouting::layoutKind(count);
    // Fills in the grid before the window is made, so it opens on rows and columns that suit this
    // label. The list is not empty here, as printPages() has returned for an empty one.
    if (kind == PrintLayoutKind::labels)
        calculateLabelLayout(pages.first().size);
    // The completion runs after this function has returned, so it holds the pages by value and
    // checks that manager and backend still exist.
    QPointer<PrintManager> self(this);
    QPointer<PrintBackend> target(&backend);
    setLayoutController(backend.showLayoutOptions(pages, kind, *this, [self, target, pages] {
        if (self && target)
            self->printFromLayout(pages, *target);
    }));
}

void PrintManager::printPlain(const QList<PrintPage>& pages, PrintBackend& backend)
{
    // The print dialog starts on paper turned as the pages are, so a
    // certificate of 11 x 8.5 inches is not shrunk onto portrait paper.
    const PaperOrientation orientation = plainOrientation(pages);
    PrintJob job = jobOf(pages, SheetComposer::plainSheets(PrintPages::sizesOf(pages),
                                                           PrintOptions::orientedSize(m_paperSize, orientation),
                                                           m_quality));
    // jobOf() has put in the layout options' orientation; the job must carry the one its sheets
    // were laid out for.
    job.orientation = orientation;
    job.pagesAsTheyAre = true;
    job.quality = m_quality;
    start(job, backend);
}

void PrintManager::setLayoutController(QObject* controller)
{
    // Deletion is deferred because the old window may still be handling an event. Setting the same
    // controller again keeps it; nullptr lets the current one go.
    if (m_layoutController && m_layoutController != controller)
        m_layoutController->deleteLater();
    m_layoutController = controller;
}

void PrintManager::printFromLayout(const QList<PrintPage>& pages, PrintBackend& backend)
{
    // The page counts must agree with PrintRouting::layoutKind(), which chose the options the user
    // has just seen.
    if (pages.size() == 2) {
        printPlain(pages, backend);
    } else if (pages.size() == 4) {
        PrintJob job = jobOf(pages, composeFoldedSheets(pages));
        job.folds = PrintJob::Folds{m_printFormat, m_foldScale};
        start(job, backend);
    } else {
        PrintJob job = jobOf(pages, composeLabelSheet(pages));
        if (!pages.isEmpty())
            job.labels = PrintJob::Labels{pages.first().size, m_paperMargins, m_fillToEndOfPage};
        start(job, backend);
    }
    setLayoutController(nullptr);
}

void PrintManager::runPrintOperation(const QList<PrintPage>& pages, const QList<PrintSheet>& sheets,
                                     PrintBackend& backend, std::optional<PaperOrientation> orientation)
{
    PrintJob job = jobOf(pages, sheets);
    // Turns the paper of this job alone; the setting stays as it is.
    if (orientation)
        job.orientation = *orientation;
    start(job, backend);
}

PrintJob PrintManager::jobOf(const QList<PrintPage>& pages, const QList<PrintSheet>& sheets) const
{
    PrintJob job;
    job.pages = pages;
    job.supply = m_currentSupply;
    job.sheets = sheets;
    job.paperSize = m_paperSize;
    job.orientation = m_paperOrientation;
    return job;
}

void PrintManager::start(const PrintJob& job, PrintBackend& backend)
{
    // All state is in place before the backend is called, as it may report the end before its call
    // returns; set afterwards, m_isPrinting would then stay true and block later requests.
    m_isPrinting = true;
    m_currentPrintJob = job;
    m_currentBackend = &backend;
    QPointer<PrintManager> self(this);
    backend.runPrintOperation(job, [self](bool printed) {
        if (self)
            self->printOperationDidRun(printed);
    });
}

void PrintManager::printOperationDidRun(bool printed)
{
    Q_UNUSED(printed); // a failed or cancelled job ends like one that printed
    // The project and card types are not cleared and stay readable until the next request.
    m_isPrinting = false;
    m_currentPrintJob.reset();
    m_currentBackend.clear();
    // Nothing reads the pages once their job has ended, and a twelve-page
    // calendar at 300 dpi is hundreds of megabytes.
    m_currentPages.clear();
    m_currentSupply.reset();
}

void PrintManager::applyPaperSizeChange()
{
    // A call that arrives while updatePaper() is still running, say from a slot it triggers,
    // returns here and does not recurse.
    if (m_isProcessingPaperSizeChange)
        return;
    m_isProcessingPaperSizeChange = true;
    if (m_isPrinting && m_currentPrintJob && m_currentBackend) {
        m_currentPrintJob->paperSize = m_paperSize;
        m_currentPrintJob->orientation = m_paperOrientation;
        m_currentBackend->updatePaper(m_paperSize, m_paperOrientation);
    }
    m_isProcessingPaperSizeChange = false;
}

void PrintManager::calculateLabelLayout(QSizeF size)
{
    // The sheet size follows paper and orientation, so the stored grid is out of date after either
    // changes until this is called again.
    const LabelGrid grid = SheetComposer::labelGrid(size, sheetSize(), m_paperMargins);
    setLabelColumns(grid.columns);
    setLabelRows(grid.rows);
}

QList<PrintSheet> PrintManager::composeFoldedSheets(const QList<PrintPage>& pages)
{
    if (pages.size() != 4)
        return SheetComposer::plainSheets(PrintPages::sizesOf(pages), sheetSize(), m_quality);
    // Writes the setting and announces it, which is why this method is not const. A tallSideCard
    // printed while top fold is set changes the setting to side fold; a quarter fold, or a request
    // without a card type, leaves it alone.
    if (m_currentCardType && m_printFormat == PrintFormat::singleFold) {
        switch (*m_currentCardType) {
        case CardType::tallSideCard:
        case CardType::wideSideCard:
            setFoldType(FoldType::sideFold);
            break;
        case CardType::tallTopCard:
        case CardType::wideTopCard:
            setFoldType(FoldType::topFold);
            break;
        default:
            break;
        }
    }
    const QList<QSizeF> sizes = PrintPages::sizesOf(pages);
    const bool actualSize = m_foldScale == FoldScale::actualSize;
    if (m_printFormat == PrintFormat::singleFold)
        return SheetComposer::singleFoldSheets(sheetSize(), sizes, actualSize);
    return {SheetComposer::quarterFoldSheet(sheetSize(), sizes, actualSize)};
}

QList<PrintSheet> PrintManager::composeLabelSheet(const QList<PrintPage>& pages) const
{
    if (pages.isEmpty())
        return {};
    // The first page's size stands for the whole sheet. Grid and sheet are given the same label,
    // sheet and margins, so that they agree.
    const QSizeF label = pages.first().size;
    const QSizeF sheet = sheetSize();
    return {SheetComposer::labelSheet(label, sheet, m_paperMargins,
                                      SheetComposer::labelGrid(label, sheet, m_paperMargins), m_fillToEndOfPage)};
}

#include "moc_PrintManager.cpp"
