#pragma once

#include "document/CardType.h"
#include "document/ProjectType.h"
#include "printing/PrintJob.h"
#include "printing/PrintSettings.h"
#include "printing/SheetComposer.h"

#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <memory>
#include <optional>

class PrintBackend;
class PrintPageSupply;
class QPageLayout;
class SettingsStore;

// What Page Setup chooses: the paper every print starts on, and the way
// pages printed as they are lie on it when they fit either way.
struct PageSetup {
    PaperSizeOption paper = PaperSizeOption::usLetterBorderless;
    PaperOrientation orientation = PaperOrientation::portrait;

    bool operator==(const PageSetup&) const = default;
};

// The print settings of the whole application and the state of the print job
// under way. The layout window and the options form show and change the
// settings; every print request starts from what the last one left. Only
// Page Setup's choice is kept from one run to the next (keepPageSetupIn); the
// other settings start from their defaults.
//
// Main thread. A print request from another thread is carried over to it.
class PrintManager : public QObject {
    Q_OBJECT
public:
    explicit PrintManager(QObject* parent = nullptr);
    ~PrintManager() override;

    // --- Published settings: each change is announced by its own signal and
    // by settingsChanged.

    qint64 copies() const { return m_copies; }
    void setCopies(qint64 value);
    bool printBackground() const { return m_printBackground; }
    void setPrintBackground(bool value);
    double quality() const { return m_quality; }
    void setQuality(double value);
    PaperSizeOption paperSize() const { return m_paperSize; }
    void setPaperSize(PaperSizeOption value);
    PaperOrientation paperOrientation() const { return m_paperOrientation; }
    void setPaperOrientation(PaperOrientation value);
    PrintFormat printFormat() const { return m_printFormat; }
    void setPrintFormat(PrintFormat value);
    FoldType foldType() const { return m_foldType; }
    void setFoldType(FoldType value);
    QPair<qint64, qint64> pageRange() const { return m_pageRange; }
    void setPageRange(QPair<qint64, qint64> value);
    bool fillToEndOfPage() const { return m_fillToEndOfPage; }
    void setFillToEndOfPage(bool value);
    FoldScale foldScale() const { return m_foldScale; }
    void setFoldScale(FoldScale value);
    qint64 labelRows() const { return m_labelRows; }
    void setLabelRows(qint64 value);
    qint64 labelColumns() const { return m_labelColumns; }
    void setLabelColumns(qint64 value);

    // Of label sheets only; 18 points each.
    QMarginsF paperMargins() const { return m_paperMargins; }

    // What Page Setup shows: the paper setting, which the layout options
    // may have changed since, and the orientation pages printed as they are
    // take when they fit either way.
    PageSetup pageSetup() const { return {m_paperSize, m_pageSetupOrientation}; }
    // In force from now on for this run: the paper and orientation settings
    // (what the layout options open on) become its own, until the layout
    // options change them.
    void setPageSetup(PageSetup setup);
    // Page Setup's OK: setPageSetup, and kept in the store given to
    // keepPageSetupIn for the runs to come.
    void applyPageSetup(PageSetup chosen);
    // A page layout's paper when it is one the sheets are laid out for (US
    // Letter or A4), else the paper setting as it is; and its orientation.
    void applyPageSetup(const QPageLayout& layout);
    // Starts from the Page Setup last chosen in `store` (none stored: US
    // Letter, portrait) and keeps what applyPageSetup is given there, under
    // names of its own ("letter", "a4"; "portrait", "landscape"); the menus'
    // texts that earlier versions kept are read as well. The
    // store must outlive the manager.
    void keepPageSetupIn(SettingsStore& store);
    // Pages printed as they are (a calendar, a certificate) go on paper
    // turned as given; with none, the default, turned the way they fit best
    // (SheetComposer::fittingOrientation).
    void setPlainOrientation(std::optional<PaperOrientation> orientation) { m_plainOrientation = orientation; }
    // The orientation of the paper `pages`, printed as they are, go on.
    PaperOrientation plainOrientation(const QList<PrintPage>& pages) const;

    // The settings the compositions read, as one value.
    PrintSettings settings() const;
    // The sheet as the settings lay it: paper size, turned in landscape.
    QSizeF sheetSize() const { return settings().sheetSize(); }

    // --- The print job's working state.

    // The pages of the request under way; let go when its print operation ends.
    const QList<PrintPage>& currentPages() const { return m_currentPages; }
    // What draws the pages of the request under way that it does not hold.
    const std::shared_ptr<PrintPageSupply>& currentSupply() const { return m_currentSupply; }
    bool isPrinting() const { return m_isPrinting; }
    // The job of the print operation that runs.
    const std::optional<PrintJob>& currentPrintJob() const { return m_currentPrintJob; }
    QObject* layoutController() const { return m_layoutController; }
    std::optional<ProjectType> currentProjectType() const { return m_currentProjectType; }
    std::optional<CardType> currentCardType() const { return m_currentCardType; }

    // --- Operations.

    // The print entry: the pages of a document in panel order. An empty list
    // does nothing; a request while a job runs only records its project and
    // card types. The rest (PrintRouting::route) prints the pages as they
    // are or first offers the layout options through `backend`, which must
    // outlive the request. Pages without an image are drawn by `supply` as
    // the sheets are painted (a route that shows the layout options needs
    // every page drawn).
    void printPages(const QList<PrintPage>& pages, std::optional<ProjectType> projectType,
                    std::optional<CardType> cardType, PrintBackend& backend,
                    std::shared_ptr<PrintPageSupply> supply = {});

    // After the layout options: four pages become fold sheets, two print as
    // they are, any other number becomes a label sheet; then the print
    // operation starts.
    void printFromLayout(const QList<PrintPage>& pages, PrintBackend& backend);

    // Starts the print operation of `sheets` over `pages` on the paper of the
    // settings, turned by `orientation` when one is given.
    void runPrintOperation(const QList<PrintPage>& pages, const QList<PrintSheet>& sheets, PrintBackend& backend,
                           std::optional<PaperOrientation> orientation = std::nullopt);

    // The operation's end, printed or not.
    void printOperationDidRun(bool printed);

    // Carries the paper size setting into the print operation that runs.
    void applyPaperSizeChange();

    // The label grid of a label of `size` points on the current sheet, stored
    // in labelColumns and labelRows.
    void calculateLabelLayout(QSizeF size);

    // Four pages: two single-fold sheets or one quarter-fold sheet, each page
    // as large as fits its part of the sheet with its proportions kept. A
    // card folded once takes its fold type from the card type of the
    // request. Any other number of pages: each on its own sheet.
    QList<PrintSheet> composeFoldedSheets(const QList<PrintPage>& pages);
    // The first page tiled (or once) on one sheet; none for no pages. The
    // grid is worked out again from the page, not read from the settings.
    QList<PrintSheet> composeLabelSheet(const QList<PrintPage>& pages) const;

signals:
    void settingsChanged();
    void copiesChanged();
    void printBackgroundChanged();
    void qualityChanged();
    void paperSizeChanged();
    void paperOrientationChanged();
    void printFormatChanged();
    void foldTypeChanged();
    void pageRangeChanged();
    void fillToEndOfPageChanged();
    void foldScaleChanged();
    void labelRowsChanged();
    void labelColumnsChanged();

private:
    void printOnMainThread(const QList<PrintPage>& pages, PrintBackend& backend);
    // Each page on a sheet of its own, on paper turned as plainOrientation says.
    void printPlain(const QList<PrintPage>& pages, PrintBackend& backend);
    void setLayoutController(QObject* controller);
    // A job of `sheets` over `pages` on the paper of the settings.
    PrintJob jobOf(const QList<PrintPage>& pages, const QList<PrintSheet>& sheets) const;
    // The print operation of `job`.
    void start(const PrintJob& job, PrintBackend& backend);

    qint64 m_copies = 1;
    bool m_printBackground = true;
    double m_quality = 1.0;
    PaperSizeOption m_paperSize = PaperSizeOption::usLetterBorderless;
    PaperOrientation m_paperOrientation = PaperOrientation::portrait;
    PrintFormat m_printFormat = PrintFormat::singleFold;
    FoldType m_foldType = FoldType::topFold;
    QPair<qint64, qint64> m_pageRange{1, 1};
    bool m_fillToEndOfPage = true;
    FoldScale m_foldScale = FoldScale::fitToFold;
    qint64 m_labelRows = 4;
    qint64 m_labelColumns = 2;
    QMarginsF m_paperMargins{18, 18, 18, 18};
    std::optional<PaperOrientation> m_plainOrientation;
    PaperOrientation m_pageSetupOrientation = PaperOrientation::portrait;
    SettingsStore* m_pageSetupStore = nullptr;

    QList<PrintPage> m_currentPages;
    std::shared_ptr<PrintPageSupply> m_currentSupply;
    bool m_isPrinting = false;
    std::optional<PrintJob> m_currentPrintJob;
    QPointer<PrintBackend> m_currentBackend;
    QPointer<QObject> m_layoutController;
    std::optional<ProjectType> m_currentProjectType;
    std::optional<CardType> m_currentCardType;
    bool m_isProcessingPaperSizeChange = false;
};
