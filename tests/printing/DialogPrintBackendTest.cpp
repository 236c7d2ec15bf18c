// Printing from a document window: the layout window, then the print dialog,
// then the sheets painted onto the printer off the main thread.
#include "PrintingTestSupport.h"

#include "printing/DialogPrintBackend.h"
#include "printing/PrintLayoutView.h"
#include "printing/PrintLayoutWindowController.h"
#include "printing/PrintManager.h"

#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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
