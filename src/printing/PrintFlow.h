#pragma once

#include "document/CardType.h"
#include "document/ProjectType.h"
#include "canvas/PageNotes.h"
#include "printing/PageRenderJob.h"
#include "printing/PrintSettings.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class EditorWindowLink;
class PrintBackend;
class PrintManager;
class PrintTipWindowController;
class ProgressWindow;
class QMRFFileHandler;
class QThreadPool;
class SettingsStore;

// How a document window prints its document: the tip about test printing
// (while the setting asks for it, and only for a print on both sides of the
// sheet: a four-page card), then the print manager. A print that
// offers the layout options first (a folded card, labels) has every page
// rendered on worker threads behind a progress window, as the options show
// them; Cancel in the progress window stops the rendering and prints nothing.
// A print that goes straight to the printer (a calendar, a poster) draws its
// pages while its sheets are painted, a few at a time. A page that cannot be
// rendered stops the print and the alert names it.
//
// The document window owns one; everything it shows is window-modal on that
// window.
class PrintFlow : public QObject {
    Q_OBJECT
public:
    // What printing reads of the document.
    struct Document {
        int panelCount = 0;
        double dpi = 0; // the resolution pages are rendered at
        ProjectType projectType = ProjectType::posterSign;
        CardType cardType = CardType::invalidCard;
        // Each page's size in points, known before it is drawn; empty when
        // only drawing tells, and then every page is drawn before printing.
        QList<QSizeF> pageSizes{};
    };

    struct Environment {
        QPointer<QWidget> window; // the document window
        // The window's link: the menu's print request is carried out while
        // its window is the key editor. Without one, while the window is active.
        EditorWindowLink* link = nullptr;
        // The document as it is now; none when there is none.
        std::function<std::optional<Document>()> document;
        // Asked on the main thread when a preparation starts: the pages of
        // the document as it is then, for the worker threads (the window's
        // document object draws them as the window shows them), telling
        // `note` of each piece a page is drawn without or fails for.
        std::function<PageSource(std::function<void(int pageIndex, const QString& piece)> note)> pages;
        SettingsStore* settings = nullptr;
        PrintManager* printManager = nullptr;
        PrintBackend* backend = nullptr;
        QThreadPool* renderPool = nullptr;
        // A warning with a title, a text and an informative text (what the
        // pages could not be drawn with, or empty); a window-modal message
        // box on the window when not set.
        std::function<void(const QString& title, const QString& text, const QString& informative)> alert;
        // Asked first by every print: false when the document's pages cannot
        // be drawn (the window has said why), and nothing is printed.
        std::function<bool()> mayDraw;
    };

    // The document of a document controller, which must outlive the flow,
    // with the resolution it prints at (PrintPages::printDotsPerInch).
    static std::function<std::optional<Document>()> documentOf(const QMRFFileHandler& handler);
    // A piece of artwork a printed page was drawn without, as a diagnostic line.
    static void noteMissingPiece(int pageIndex, const QString& piece);

    explicit PrintFlow(Environment environment, QObject* parent = nullptr);
    ~PrintFlow() override;

    // The print request of the menu: acts only when the window is the active one.
    void handlePrintRequest();
    // The toolbar's Print: the tip or straight to preparing the pages.
    void startPrint();
    // Shows the progress window and renders every page.
    void preparePrintPages();
    // Where the next prints go: the window's own dialogs and printer unless
    // something else (a PDF file in place of the printer) is put here. Must
    // outlive the prints it is given.
    void setBackend(PrintBackend* backend) { m_env.backend = backend; }

    // The orientation of the paper this window's design prints on: for a
    // design printed as it is, the one chosen for it in Page Setup, else the
    // one its pages fit best; for a card or labels, the layout options'.
    PaperOrientation printedOrientation() const;
    // Page Setup's OK with this window in front: its orientation is the one
    // the design's pages printed as they are go on from now on.
    void pageSetupChosen(PaperOrientation orientation) { m_chosenOrientation = orientation; }

    PrintTipWindowController* printTipController() const;
    // The progress window of the preparation under way, if any.
    ProgressWindow* progressWindow() const;

    // "Page 3 could not be prepared for printing." and its plural forms.
    static QString failedPagesMessage(const QList<int>& pageNumbers);

signals:
    // A preparation ended: printed, cancelled or stopped by a failure.
    void preparationEnded();

private:
    class Preparation;
    void finishPrintPreparation(Preparation* preparation);
    void printWhileDrawing(const Document& document);
    void alert(const QString& title, const QString& text, const QString& informative = {});
    // The window's pages, their pieces told to `notes` and the log.
    PageSource pagesNoting(const std::shared_ptr<PageNotes>& notes) const;

    Environment m_env;
    QPointer<PrintTipWindowController> m_printTip;
    QList<Preparation*> m_preparations;
    std::optional<PaperOrientation> m_chosenOrientation;
};
