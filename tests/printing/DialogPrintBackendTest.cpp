// Printing from a document window: the layout window, then the print dialog,
// then the sheets painted onto the printer off the main thread.
#include "PrintingTestSupport.h"
#include "SilentPrintServer.h"

#include "printing/DialogPrintBackend.h"
#include "printing/PrintLayoutView.h"
#include "printing/PrintLayoutWindowController.h"
#include "printing/PrintManager.h"
#include "printing/ProgressWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMutex>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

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
// paper of Page Setup's size. Turned back to portrait there, the sheets are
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
    // The 842 x 595 sheet (the page shrunk to 770 x 595 on it) shrunk again
    // to 595 x 420.5, from y = 210.7: the page's black corner square, a fifth
    // of each side, starts at its left edge.
    const QImage drawn = pdf.render(0, QSize(595, 842));
    const double scale = 595.0 / 842;
    const double left = (842 - 792 * 595 / 612.0) / 2 * scale;
    const double top = (842 - 595 * scale) / 2;
    EXPECT_TRUE(near(colourAt(drawn, {left + 5, top + 10}, 1), marker)) << "the page's left edge is on the paper";
    EXPECT_TRUE(near(colourAt(drawn, {595 - left - 5, top + 10}, 1), pageColour(1))) << "and its right edge";
    EXPECT_TRUE(near(colourAt(drawn, {297, top - 10}, 1), Qt::white));
    EXPECT_TRUE(near(colourAt(drawn, {297, top + 595 * scale + 10}, 1), Qt::white));
}
