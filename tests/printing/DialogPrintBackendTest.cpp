// Printing from a document window: the layout window, then the print dialog,
// then the sheets painted onto the printer off the main thread.
#include "PrintingTestSupport.h"
#include "PrintDialogDriver.h"
#include "SilentPrintServer.h"

#include "printing/DialogPrintBackend.h"
#include "printing/PrintLayoutView.h"
#include "printing/PrintLayoutWindowController.h"
#include "printing/PrintManager.h"
#include "printing/PrintPageSupply.h"
#include "printing/ProgressWindow.h"
#include "printing/SheetComposer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMutex>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <memory>

using namespace testprint;

namespace {

template <typename T>
T* waitForChild(QWidget& parent)
{
    for (int i = 0; i < 500; ++i) {
        for (T* child : parent.findChildren<T*>())
            if (child->isVisible())
                return child;
        QTest::qWait(10);
    }
    return nullptr;
}

} // namespace

TEST(DialogPrintBackend, APrintServerThatDoesNotAnswerHoldsUpNeitherTheWindowNorCancel)
{
    SilentPrintServer server;
    QWidget window;
    window.show();
    PrintManager manager;
    DialogPrintBackend backend(&window, nullptr, server.lookup());
    int turns = 0;
    QTimer loop;
    QObject::connect(&loop, &QTimer::timeout, [&] { ++turns; });
    loop.start(5);

    // A calendar goes straight to the print dialog, which needs the printer first.
    manager.printPages(pages(3, {612, 792}), ProjectType::calendar, std::nullopt, backend);
    auto* looking = waitForChild<ProgressWindow>(window);
    ASSERT_TRUE(looking) << "the wait for the print server shows";
    EXPECT_EQ(looking->windowTitle(), QStringLiteral("Looking for Printers..."));
    EXPECT_EQ(looking->windowModality(), Qt::WindowModal);
    const int before = turns;
    QTest::qWait(200);
    EXPECT_GT(turns, before + 5) << "the main loop goes on while the question is out";
    EXPECT_FALSE(backend.printDialog());
    EXPECT_TRUE(manager.isPrinting());

    looking->cancelButton()->click();
    EXPECT_FALSE(manager.isPrinting()) << "Cancel ends the job";
    EXPECT_TRUE(manager.currentPages().isEmpty());

    // Printing again while the server still has not answered: the same
    // question is waited for, not a second one put.
    manager.printPages(pages(3, {612, 792}), ProjectType::calendar, std::nullopt, backend);
    ASSERT_TRUE(waitForChild<ProgressWindow>(window));
    EXPECT_EQ(server.questions(), 1);

    // The answer comes, late: no printer, so the printer built is a PDF file,
    // and the dialog offers it.
    server.answer(QString());
    auto* dialog = waitForChild<QPrintDialog>(window);
    ASSERT_TRUE(dialog) << "the printer is built and the dialog opens once the answer is in";
    EXPECT_FALSE(backend.lookingWindow());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->maxPage(), 3);
    EXPECT_EQ(dialog->printer()->outputFormat(), QPrinter::PdfFormat);
    EXPECT_TRUE(dialog->printer()->fullPage());
    bool offersFile = false;
    for (QComboBox* box : dialog->findChildren<QComboBox*>())
        offersFile |= box->findText(QStringLiteral("Print to File (PDF)")) >= 0;
    EXPECT_TRUE(offersFile) << "a user without a printer can still print to a PDF file";
    dialog->reject();
    EXPECT_FALSE(manager.isPrinting());
}

TEST(DialogPrintBackend, AWindowClosedWhileThePrinterIsLookedForEndsItsJob)
{
    SilentPrintServer server;
    PrintManager manager;
    {
        QWidget window;
        window.show();
        auto* backend = new DialogPrintBackend(&window, &window, server.lookup());
        manager.printPages(pages(3, {612, 792}), ProjectType::calendar, std::nullopt, *backend);
        ASSERT_TRUE(waitForChild<ProgressWindow>(window));
    }
    EXPECT_FALSE(manager.isPrinting()) << "the shared print manager is free for the other windows";
    server.answer(QStringLiteral("Office"));
    PrinterLookup::pool().waitForDone(10000);
    QTest::qWait(20); // the late answer finds nobody waiting for it
    EXPECT_FALSE(manager.isPrinting());
}

TEST(DialogPrintBackend, ACardGoesThroughTheLayoutWindowAndThePrintDialogToThePrinter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.pdf"));
    QWidget window;
    window.show();
    PrintManager manager;
    DialogPrintBackend backend(&window);
    manager.printPages(pages(4, {396, 612}), ProjectType::greetingCard, CardType::tallTopCard, backend);

    auto* layout = waitForChild<PrintLayoutWindowController>(window);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->windowModality(), Qt::WindowModal);
    QSignalSpy previewed(layout->view(), &PrintLayoutView::previewStateChanged);
    while (layout->view()->isGeneratingPreview())
        ASSERT_TRUE(previewed.wait(10000));
    layout->view()->printButton()->click();

    auto* dialog = waitForChild<QPrintDialog>(window);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(manager.isPrinting());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->maxPage(), 2) << "two single-fold sheets";
    EXPECT_TRUE(dialog->printer()->fullPage());
    EXPECT_EQ(dialog->printer()->docName(), PrintJob::defaultTitle());
    // What choosing a PDF file in the dialog and pressing Print would leave.
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(path);
    dialog->printer()->setCopyCount(2);
    dialog->done(QDialog::Accepted);

    for (int i = 0; i < 1000 && manager.isPrinting(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(manager.isPrinting()) << "the operation ended";
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
    EXPECT_EQ(pdf.pageCount(), 4) << "two copies of the two sheets, as a PDF file cannot make copies itself";
    EXPECT_NEAR(pdf.pagePointSize(0).width(), 612, 0.5);
}

// "Print to File (PDF)" over an older PDF on a disk that fills up (a
// file-size limit stands in for it): the old file stays whole, an alert says
// why, and the next print works.
TEST(DialogPrintBackend, PrintToFileOnAFullDiskKeepsTheOldFileSaysWhyAndTheNextPrintWorks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("calendar.pdf"));
    QWidget window;
    window.show();
    PrintManager manager;
    DialogPrintBackend backend(&window);
    const auto printToFile = [&] {
        manager.printPages(pages(3, {612, 792}), ProjectType::calendar, std::nullopt, backend);
        auto* dialog = waitForChild<QPrintDialog>(window);
        if (!dialog)
            return false;
        // What choosing a PDF file in the dialog and pressing Print would leave.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(path);
        dialog->done(QDialog::Accepted);
        for (int i = 0; i < 3000 && manager.isPrinting(); ++i)
            QTest::qWait(10);
        return !manager.isPrinting();
    };
    ASSERT_TRUE(printToFile());
    QFile first(path);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray old = first.readAll();
    first.close();
    ASSERT_GT(old.size(), 4096);

    {
        // While it lives, no file of this process grows past half the old one;
        // a write beyond fails with EFBIG, as one on a full disk with ENOSPC.
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(old.size() / 2), before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool ended = printToFile();
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, handler);
        ASSERT_TRUE(ended);
    }
    QMessageBox* alert = waitForChild<QMessageBox>(window);
    ASSERT_TRUE(alert) << "the failure is told";
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Print Error"));
    EXPECT_TRUE(alert->text().contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << alert->text().toStdString();
    alert->close();
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old) << "the old file stays as it was";
    kept.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("calendar.pdf")});

    QFile::remove(path);
    ASSERT_TRUE(printToFile()) << "the next print goes through the dialog again";
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
    EXPECT_EQ(pdf.pageCount(), 3);
}

// A poster drawn while its sheet is painted, whose border cannot be drawn:
// the print to a file fails, and the alert keeps its text and names, in its
// informative text, the page, the object and why, as qmrf-tool print does.
TEST(DialogPrintBackend, APageThatCannotDrawAnObjectNamesItInThePrintAlert)
{
    const QString border = QStringLiteral("panel 0, site 0: shape \"Basic Shapes/Border.pdf\": Failed to render PDF");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("poster.pdf"));
    QWidget window;
    window.show();
    PrintManager manager;
    DialogPrintBackend backend(&window);
    auto notes = std::make_shared<PageNotes>();
    const auto note = PageNotes::recorder(notes);
    // As the document's pages fail a page for a piece they cannot draw.
    PageSource source = [note, border](int index, double) {
        note(index, border);
        return QImage();
    };
    auto supply = std::make_shared<PrintPageSupply>(PageNotes::watched(source, notes), 72);
    supply->setNotes(notes);
    manager.printPages({PrintPage{QImage(), {612, 792}}}, ProjectType::posterSign, std::nullopt, backend, supply);
    auto* dialog = waitForChild<QPrintDialog>(window);
    ASSERT_TRUE(dialog);
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(path);
    dialog->done(QDialog::Accepted);
    for (int i = 0; i < 3000 && manager.isPrinting(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(manager.isPrinting());
    QMessageBox* alert = waitForChild<QMessageBox>(window);
    ASSERT_TRUE(alert) << "the failure is told";
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Print Error"));
    EXPECT_EQ(alert->text(), QStringLiteral("The pages could not be printed: Page 1 could not be prepared for printing."));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Page 1 could not be drawn: ") + border);
    alert->close();
    EXPECT_FALSE(QFile::exists(path)) << "nothing is printed without it";
}

TEST(DialogPrintBackend, CancellingThePrintDialogEndsTheJobWithoutPrinting)
{
    QWidget window;
    window.show();
    PrintManager manager;
    DialogPrintBackend backend(&window);
    manager.printPages(pages(3, {612, 792}), ProjectType::calendar, std::nullopt, backend);
    auto* dialog = waitForChild<QPrintDialog>(window);
    ASSERT_TRUE(dialog) << "a calendar goes straight to the print dialog";
    EXPECT_EQ(dialog->maxPage(), 3);
    dialog->reject();
    EXPECT_FALSE(manager.isPrinting());
    EXPECT_TRUE(manager.currentPages().isEmpty());
}

// A calendar of 11 x 8.5 inch pages: the print dialog starts on landscape
// paper of Page Setup's size. Turned back to portrait there, each page is
// shrunk onto the paper whole, not cut at its sides.
TEST(DialogPrintBackend, ThePrintDialogStartsTurnedAsThePagesAreAndNothingIsCutIfTurnedBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("calendar.pdf"));
    QWidget window;
    window.show();
    PrintManager manager;
    manager.applyPageSetup(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    DialogPrintBackend backend(&window);
    manager.printPages(pages(3, {792, 612}), ProjectType::calendar, std::nullopt, backend);
    auto* dialog = waitForChild<QPrintDialog>(window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->printer()->pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(dialog->printer()->pageLayout().pageSize().id(), QPageSize::A4);

    // What choosing portrait and a PDF file in the dialog would leave.
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(path);
    dialog->printer()->setPageOrientation(QPageLayout::Portrait);
    dialog->done(QDialog::Accepted);
    for (int i = 0; i < 1000 && manager.isPrinting(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(manager.isPrinting());
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 3);
    EXPECT_NEAR(pdf.pagePointSize(0).width(), 595, 0.5);
    // The page is laid again on the paper the dialog left: shrunk once, to
    // 595 x 459.8, from y = 191.1, not the A4 landscape sheet shrunk whole.
    const QImage drawn = pdf.render(0, QSize(595, 842));
    const double height = 612 * 595 / 792.0;
    const double top = (842 - height) / 2;
    EXPECT_TRUE(near(colourAt(drawn, {5, top + 10}, 1), marker)) << "the page's left edge is on the paper's";
    EXPECT_TRUE(near(colourAt(drawn, {590, top + 10}, 1), pageColour(1))) << "and its right edge on the paper's";
    EXPECT_TRUE(near(colourAt(drawn, {297, top - 10}, 1), Qt::white));
    EXPECT_TRUE(near(colourAt(drawn, {297, top + height + 10}, 1), Qt::white));
}

namespace {

// The box of what is not white on `image`, one pixel a point.
QRectF printedPageBox(const QImage& image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixelColor(x, y), Qt::white, 30))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRectF() : QRectF(left, top, right - left + 1, bottom - top + 1);
}

} // namespace

// A page printed as it is (a certificate of 11 x 8.5 inches) goes straight
// to the print dialog, on the paper of Page Setup turned as the page is.
// The paper and orientation chosen there under Properties, as a user chooses
// them, are what is printed, the page laid again on that paper: whole at its
// own size where it fits, else shrunk once to fit and centred.
TEST(DialogPrintBackend, ThePaperChosenInThePrintDialogIsThePaperOfAPagePrintedAsItIs)
{
    const QSizeF certificate(792, 612);
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    const struct Case {
        const char* what;
        std::optional<QPageLayout> pageSetup;
        std::optional<QString> paper; // as the properties list it
        QPageLayout::Orientation orientation;
        QSizeF printed;
        QRectF page; // on the printed paper
    } cases[] = {
        {"Letter turned to portrait", {}, {}, QPageLayout::Portrait, {612, 792},
         {0, (792 - 612 * 612 / 792.0) / 2, 612, 612 * 612 / 792.0}},
        {"A4 portrait chosen over Letter", {}, QStringLiteral("A4"), QPageLayout::Portrait, {595, 842},
         {0, (842 - 612 * 595 / 792.0) / 2, 595, 612 * 595 / 792.0}},
        {"Page Setup A4, turned to portrait", a4, {}, QPageLayout::Portrait, {595, 842},
         {0, (842 - 612 * 595 / 792.0) / 2, 595, 612 * 595 / 792.0}},
        {"Page Setup A4, Letter landscape chosen", a4, QStringLiteral("Letter / ANSI A"), QPageLayout::Landscape,
         {792, 612}, {0, 0, 792, 612}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("certificate.pdf"));
        QWidget window;
        window.show();
        PrintManager manager;
        if (c.pageSetup)
            manager.applyPageSetup(*c.pageSetup);
        DialogPrintBackend backend(&window);
        manager.printPages(pages(1, certificate), ProjectType::certificate, std::nullopt, backend);
        auto* dialog = waitForChild<QPrintDialog>(window);
        ASSERT_TRUE(dialog) << c.what;
        EXPECT_EQ(dialog->printer()->pageLayout().orientation(), QPageLayout::Landscape) << c.what;
        EXPECT_EQ(printdialog::printToFile(*dialog, path), QString()) << c.what;
        EXPECT_EQ(printdialog::chooseInProperties(*dialog, c.paper, c.orientation), QString()) << c.what;
        EXPECT_EQ(printdialog::pressPrint(*dialog), QString()) << c.what;
        for (int i = 0; i < 1000 && manager.isPrinting(); ++i)
            QTest::qWait(10);
        ASSERT_FALSE(manager.isPrinting()) << c.what;

        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None) << c.what;
        const QSizeF printed = pdf.pagePointSize(0);
        EXPECT_NEAR(printed.width(), c.printed.width(), 0.5) << c.what;
        EXPECT_NEAR(printed.height(), c.printed.height(), 0.5) << c.what;
        const QRectF box = printedPageBox(pdf.render(0, c.printed.toSize()));
        EXPECT_NEAR(box.left(), c.page.left(), 1.5) << c.what;
        EXPECT_NEAR(box.top(), c.page.top(), 1.5) << c.what;
        EXPECT_NEAR(box.right(), c.page.right(), 1.5) << c.what;
        EXPECT_NEAR(box.bottom(), c.page.bottom(), 1.5) << c.what;
    }
}

namespace {

// The boxes of the separate patches of `colour` on `image`, one pixel a
// point, top to bottom and left to right by their top left corners.
QList<QRect> patchesOf(const QImage& image, const QColor& colour)
{
    QList<QRect> patches;
    std::vector<bool> seen(size_t(image.width()) * image.height(), false);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (seen[size_t(y) * image.width() + x] || !near(image.pixelColor(x, y), colour, 30))
                continue;
            QRect box(x, y, 1, 1);
            QList<QPoint> todo{{x, y}};
            seen[size_t(y) * image.width() + x] = true;
            while (!todo.isEmpty()) {
                const QPoint at = todo.takeLast();
                box |= QRect(at, QSize(1, 1));
                for (const QPoint next : {at + QPoint(1, 0), at - QPoint(1, 0), at + QPoint(0, 1), at - QPoint(0, 1)}) {
                    if (!image.rect().contains(next) || seen[size_t(next.y()) * image.width() + next.x()]
                        || !near(image.pixelColor(next), colour, 30))
                        continue;
                    seen[size_t(next.y()) * image.width() + next.x()] = true;
                    todo << next;
                }
            }
            patches << box;
        }
    }
    return patches;
}

} // namespace

// Business cards and address labels laid out on landscape Letter in the
// layout window, then A4 portrait chosen under the print dialog's
// Properties: the file is A4 portrait, and the labels are laid out again on
// it at their own size, as many as fit, never shrunk.
TEST(DialogPrintBackend, LabelsGoOnThePaperChosenInThePrintDialogAtTheirOwnSize)
{
    const struct Case {
        const char* what;
        ProjectType type;
        QSizeF label;
        int count; // on A4 portrait inside the 18-point margins
    } cases[] = {
        {"business cards, 3.5 x 2 in", ProjectType::businessCard, {252, 144}, 2 * 5},
        {"address labels, 3 x 2 in", ProjectType::label, {216, 144}, 2 * 5},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("labels.pdf"));
        QWidget window;
        window.show();
        PrintManager manager;
        manager.setPaperOrientation(PaperOrientation::landscape);
        DialogPrintBackend backend(&window);
        // Pages drawn at 72 dpi: a point a pixel, so the patches are measured in points.
        manager.printPages({page(1, c.label, 72)}, c.type, std::nullopt, backend);
        auto* layout = waitForChild<PrintLayoutWindowController>(window);
        ASSERT_TRUE(layout) << c.what;
        QSignalSpy previewed(layout->view(), &PrintLayoutView::previewStateChanged);
        while (layout->view()->isGeneratingPreview())
            ASSERT_TRUE(previewed.wait(10000)) << c.what;
        layout->view()->printButton()->click();

        auto* dialog = waitForChild<QPrintDialog>(window);
        ASSERT_TRUE(dialog) << c.what;
        EXPECT_EQ(printdialog::printToFile(*dialog, path), QString()) << c.what;
        EXPECT_EQ(printdialog::chooseInProperties(*dialog, QStringLiteral("A4"), QPageLayout::Portrait), QString())
            << c.what;
        EXPECT_EQ(printdialog::pressPrint(*dialog), QString()) << c.what;
        for (int i = 0; i < 1000 && manager.isPrinting(); ++i)
            QTest::qWait(10);
        ASSERT_FALSE(manager.isPrinting()) << c.what;

        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None) << c.what;
        const QSizeF printed = pdf.pagePointSize(0);
        EXPECT_NEAR(printed.width(), 595, 0.5) << c.what;
        EXPECT_NEAR(printed.height(), 842, 0.5) << c.what;
        const QImage drawn = pdf.render(0, QSize(595, 842));
        const QList<QRect> labels = patchesOf(drawn, pageColour(1));
        EXPECT_EQ(labels.size(), c.count) << c.what;
        for (const QRect& label : labels) {
            // The coloured part: the label less the black corner of its top left fifth.
            EXPECT_NEAR(label.width(), c.label.width(), 1.5) << c.what;
            EXPECT_NEAR(label.height(), c.label.height(), 1.5) << c.what;
        }
        if (!labels.isEmpty()) {
            EXPECT_NEAR(labels.first().left(), 18, 1.5) << c.what;
            EXPECT_NEAR(labels.first().top(), 18, 1.5) << c.what;
        }
    }
}

// Folded cards, labels and business cards laid out in the layout window on
// landscape Letter, then the paper or orientation changed in the print
// dialog: each sheet is laid out again for the paper the dialog left,
// exactly as the layout window lays it on that paper, never the old layout
// shrunk onto it. Labels fill that paper: 4 x 2 inch labels go two across A4.
TEST(DialogPrintBackend, EveryDesignIsLaidOutAgainForThePaperThePrintDialogLeaves)
{
    const QList<QSizeF> card(4, QSizeF(360, 504));
    const QSizeF a4(595, 842);
    const struct Case {
        const char* what;
        ProjectType type;
        QList<QSizeF> pages;
        PrintFormat format;
        std::optional<QString> paper; // as the properties list it
        QSizeF printed;               // portrait, as the dialog leaves it
    } cases[] = {
        {"single fold, turned to portrait", ProjectType::greetingCard, card, PrintFormat::singleFold, {}, letter},
        {"single fold, A4", ProjectType::greetingCard, card, PrintFormat::singleFold, QStringLiteral("A4"), a4},
        {"quarter fold, A4", ProjectType::greetingCard, card, PrintFormat::quarterFold, QStringLiteral("A4"), a4},
        {"address labels, A4", ProjectType::label, {{288, 144}}, PrintFormat::singleFold, QStringLiteral("A4"), a4},
        {"business cards, A4", ProjectType::businessCard, {{252, 144}}, PrintFormat::singleFold,
         QStringLiteral("A4"), a4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("printed.pdf"));
        QWidget window;
        window.show();
        PrintManager manager;
        manager.setPaperOrientation(PaperOrientation::landscape);
        manager.setPrintFormat(c.format);
        DialogPrintBackend backend(&window);
        QList<PrintPage> printed;
        for (int i = 0; i < c.pages.size(); ++i)
            printed << page(i + 1, c.pages[i], 72);
        manager.printPages(printed, c.type, CardType::tallSideCard, backend);
        auto* layout = waitForChild<PrintLayoutWindowController>(window);
        ASSERT_TRUE(layout);
        QSignalSpy previewed(layout->view(), &PrintLayoutView::previewStateChanged);
        while (layout->view()->isGeneratingPreview())
            ASSERT_TRUE(previewed.wait(10000));
        layout->view()->printButton()->click();
        auto* dialog = waitForChild<QPrintDialog>(window);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(printdialog::printToFile(*dialog, path), QString());
        EXPECT_EQ(printdialog::chooseInProperties(*dialog, c.paper, QPageLayout::Portrait), QString());
        EXPECT_EQ(printdialog::pressPrint(*dialog), QString());
        for (int i = 0; i < 1000 && manager.isPrinting(); ++i)
            QTest::qWait(10);
        ASSERT_FALSE(manager.isPrinting());

        // What the layout window lays on that paper.
        QList<PrintSheet> expected;
        if (c.pages.size() == 4 && c.format == PrintFormat::singleFold)
            expected = SheetComposer::singleFoldSheets(c.printed, c.pages);
        else if (c.pages.size() == 4)
            expected = {SheetComposer::quarterFoldSheet(c.printed, c.pages)};
        else
            expected = {SheetComposer::labelSheet(c.pages[0], c.printed, manager.paperMargins(),
                                                  SheetComposer::labelGrid(c.pages[0], c.printed,
                                                                           manager.paperMargins()),
                                                  true)};
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
        ASSERT_EQ(pdf.pageCount(), expected.size());
        for (int sheet = 0; sheet < expected.size(); ++sheet) {
            EXPECT_NEAR(pdf.pagePointSize(sheet).width(), c.printed.width(), 0.5);
            EXPECT_NEAR(pdf.pagePointSize(sheet).height(), c.printed.height(), 0.5);
            const QImage drawn = pdf.render(sheet, c.printed.toSize());
            if (c.pages.size() == 1) {
                // Labels may touch: each is looked for by its colour below its marker corner.
                for (const SheetPlacement& placed : expected[sheet].placements) {
                    const QRectF r = placed.rect;
                    EXPECT_TRUE(near(colourAt(drawn, r.center() + QPointF(r.width() / 4, r.height() / 4), 1),
                                     pageColour(1)))
                        << "label at " << r.left() << ", " << r.top();
                }
                continue;
            }
            QList<QRectF> found;
            QList<QRectF> wanted;
            for (const SheetPlacement& placed : expected[sheet].placements) {
                wanted << placed.rect;
                for (const QRect& patch : patchesOf(drawn, pageColour(placed.page + 1)))
                    found << QRectF(patch);
            }
            ASSERT_EQ(found.size(), wanted.size()) << "sheet " << sheet;
            std::sort(found.begin(), found.end(), [](const QRectF& a, const QRectF& b) {
                return std::pair(a.top(), a.left()) < std::pair(b.top(), b.left());
            });
            std::sort(wanted.begin(), wanted.end(), [](const QRectF& a, const QRectF& b) {
                return std::pair(a.top(), a.left()) < std::pair(b.top(), b.left());
            });
            for (int i = 0; i < found.size(); ++i) {
                EXPECT_NEAR(found[i].left(), wanted[i].left(), 1.5) << "sheet " << sheet << " part " << i;
                EXPECT_NEAR(found[i].top(), wanted[i].top(), 1.5) << "sheet " << sheet << " part " << i;
                EXPECT_NEAR(found[i].right(), wanted[i].right(), 1.5) << "sheet " << sheet << " part " << i;
                EXPECT_NEAR(found[i].bottom(), wanted[i].bottom(), 1.5) << "sheet " << sheet << " part " << i;
            }
        }
        if (c.type == ProjectType::label) {
            EXPECT_EQ(expected[0].placements.size(), 2 * 5) << "two across A4";
        }
    }
}

// The orientation chosen under the print dialog's Properties is the one
// printed, however the button was chosen (a click, or a screen reader's
// Toggle, which checks it without one): labels and business cards are laid
// out again on the paper turned that way, as they are for its paper, and a
// page printed as it is goes on the paper turned as chosen. Counted and
// measured in the PDF: its page box, and the labels by their black corners.
TEST(DialogPrintBackend, TheOrientationChosenInThePrintDialogIsTheOrientationPrinted)
{
    const QSizeF certificate(792, 612);
    const struct Case {
        const char* what;
        ProjectType type;
        QSizeF page;
        PaperOrientation layout; // in Print Layout Options
        std::optional<QString> paper;
        QPageLayout::Orientation chosen;
        QSizeF printed;
        int pieces; // labels on the sheet; 1 for a page printed as it is
    } cases[] = {
        {"address labels 4 x 2 in, Letter landscape chosen", ProjectType::label, {288, 144}, PaperOrientation::portrait,
         {}, QPageLayout::Landscape, {792, 612}, 2 * 4},
        {"address labels, A4 landscape chosen", ProjectType::label, {288, 144}, PaperOrientation::portrait,
         QStringLiteral("A4"), QPageLayout::Landscape, {842, 595}, 2 * 4},
        {"address labels laid out landscape, Letter portrait chosen", ProjectType::label, {288, 144},
         PaperOrientation::landscape, {}, QPageLayout::Portrait, {612, 792}, 2 * 5},
        {"business cards laid out landscape, A4 portrait chosen", ProjectType::businessCard, {252, 144},
         PaperOrientation::landscape, QStringLiteral("A4"), QPageLayout::Portrait, {595, 842}, 2 * 5},
        {"certificate printed as it is, Letter portrait chosen", ProjectType::certificate, certificate,
         PaperOrientation::portrait, {}, QPageLayout::Portrait, {612, 792}, 1},
    };
    for (printdialog::Choose how : {printdialog::Choose::click, printdialog::Choose::toggle}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (how == printdialog::Choose::click ? ", clicked" : ", toggled"));
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("printed.pdf"));
            QWidget window;
            window.show();
            PrintManager manager;
            manager.setPaperOrientation(c.layout);
            DialogPrintBackend backend(&window);
            // Pages drawn at 72 dpi: a point a pixel.
            manager.printPages({page(1, c.page, 72)}, c.type, std::nullopt, backend);
            if (c.type != ProjectType::certificate) {
                auto* layout = waitForChild<PrintLayoutWindowController>(window);
                ASSERT_TRUE(layout);
                QSignalSpy previewed(layout->view(), &PrintLayoutView::previewStateChanged);
                while (layout->view()->isGeneratingPreview())
                    ASSERT_TRUE(previewed.wait(10000));
                layout->view()->printButton()->click();
            }
            auto* dialog = waitForChild<QPrintDialog>(window);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(printdialog::printToFile(*dialog, path), QString());
            EXPECT_EQ(printdialog::chooseInProperties(*dialog, c.paper, c.chosen, how), QString());
            EXPECT_EQ(printdialog::pressPrint(*dialog), QString());
            for (int i = 0; i < 1000 && manager.isPrinting(); ++i)
                QTest::qWait(10);
            ASSERT_FALSE(manager.isPrinting());

            QPdfDocument pdf;
            ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
            ASSERT_EQ(pdf.pageCount(), 1);
            const QSizeF printed = pdf.pagePointSize(0);
            EXPECT_NEAR(printed.width(), c.printed.width(), 0.5);
            EXPECT_NEAR(printed.height(), c.printed.height(), 0.5);
            const QImage drawn = pdf.render(0, printed.toSize());
            EXPECT_EQ(colourPatches(drawn, marker).size(), c.pieces);
        }
    }
}

// The process quitting while a printer question is out (File > Print, then
// Quit at once). Run only by the test below, in a process of its own: the
// question holds a lock, as the print plugin's loading holds Qt's, and either
// answers a little later or never.
TEST(PrinterLookupAtExit, DISABLED_QuitsWhileAQuestionIsOut)
{
    const bool answers = qgetenv("QUILLORY_QUESTION") == "answers";
    const QString answered = qEnvironmentVariable("QUILLORY_QUESTION_ANSWERED");
    static QMutex heldByTheQuestion;
    auto question = [answers, answered] {
        QMutexLocker lock(&heldByTheQuestion);
        if (!answers) {
            for (;;)
                QThread::msleep(1000);
        }
        QThread::msleep(400);
        QFile file(answered);
        file.open(QIODevice::WriteOnly);
        return QStringLiteral("Office");
    };
    QThreadPool& pool = PrinterLookup::pool();
    pool.start([question] { question(); });
    QTest::qWait(50);
}

TEST(PrinterLookupAtExit, AQuitWaitsAMomentForTheQuestionAndNeverCrashes)
{
    struct Case {
        const char* question;
        bool answeredBeforeTheEnd;
    };
    for (const Case& c : {Case{"answers", true}, Case{"never", false}}) {
        SCOPED_TRACE(c.question);
        QTemporaryDir dir;
        const QString answered = dir.filePath(QStringLiteral("answered"));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLORY_QUESTION"), QString::fromLatin1(c.question));
        environment.insert(QStringLiteral("QUILLORY_QUESTION_ANSWERED"), answered);
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=PrinterLookupAtExit.DISABLED_QuitsWhileAQuestionIsOut"),
                       QStringLiteral("--gtest_also_run_disabled_tests")});
        // A question never answered holds the quit a moment, not for ever.
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("destroying locked mutex"))) << errors.toStdString();
        EXPECT_EQ(QFile::exists(answered), c.answeredBeforeTheEnd);
    }
}
