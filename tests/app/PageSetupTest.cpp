// Page Setup from the File menu: what it opens on, what OK and Cancel do,
// that its choice outlives the run, and the paper every print then starts
// on: a card through "Print Layout Options", pages printed as they are
// straight to the print dialog, which is driven as a user drives it, down to
// the PDF file written.
#include "MenuBarFixture.h"
#include "PrintDialogDriver.h"

#include "printing/PageSetupWindow.h"
#include "printing/PrintLayoutView.h"
#include "printing/PrintLayoutWindowController.h"
#include "printing/PrintManager.h"
#include "printing/PrintTipWindowController.h"
#include "printing/ProgressWindow.h"

#include <QPdfDocument>
#include <QRadioButton>
#include <QSignalSpy>

namespace {

// The one visible widget of type T anywhere, waited for a while.
template <typename T>
T* visibleWidget()
{
    T* found = nullptr;
    testwait::waitFor(
        [&] {
            found = nullptr;
            for (QWidget* widget : QApplication::allWidgets()) {
                if (auto* candidate = qobject_cast<T*>(widget); candidate && candidate->isVisible())
                    found = candidate;
            }
            return found != nullptr;
        },
        20000);
    return found;
}

// The size of the first page of the PDF at `path`, in points; empty when
// there is no such PDF.
QSizeF pdfPaper(const QString& path)
{
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None || pdf.pageCount() < 1)
        return {};
    return pdf.pagePointSize(0);
}

QString checkedRadio(QWidget& within)
{
    QStringList checked;
    for (QRadioButton* radio : within.findChildren<QRadioButton*>()) {
        if (radio->isChecked())
            checked << radio->text();
    }
    return checked.join(QStringLiteral(", "));
}

} // namespace

class PageSetupTest : public MenuBarTest {
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        settings->setBool(QLatin1String(PrintTip::settingKey), false);
    }

    // A document of `panels` pages of `inches`, of the project type given.
    QString writeDesign(const QString& name, ProjectType type, int panels, QSizeF inches)
    {
        QMRFFile file = makeCard(panels, 300, 1000, inches.width() * 1000, inches.height() * 1000, 1);
        file.zedocument.greetingCard.projectType = type;
        file.zedocument.greetingCard.cardType =
            type == ProjectType::greetingCard ? CardType::tallSideCard : CardType::invalidCard;
        const QString path = folder.filePath(name);
        testeditor::writeDocument(path, file);
        return path;
    }

    PageSetupWindow* openPageSetup()
    {
        item("Page Setup...")->trigger();
        // Nothing is asked of a printer first: the sheet is there at once.
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* window = qobject_cast<PageSetupWindow*>(widget); window && window->isVisible())
                return window;
        }
        return nullptr;
    }

    // Page Setup chosen by the user: the paper from its list, the
    // orientation's button, then OK or Cancel.
    void choosePageSetup(PaperSizeOption paper, PaperOrientation orientation, bool ok)
    {
        PageSetupWindow* window = openPageSetup();
        ASSERT_TRUE(window);
        window->paperSizeBox()->setCurrentIndex(window->paperSizeBox()->findText(PrintOptions::rawValue(paper)));
        QRadioButton* button =
            orientation == PaperOrientation::portrait ? window->portraitButton() : window->landscapeButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        EXPECT_TRUE(button->isChecked());
        QTest::mouseClick(ok ? window->okButton() : window->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
    }

    // Print... of the key window, through the layout window when one comes
    // (`inLayout` is called with it first), then the print dialog, in which
    // `inDialog` chooses, printed to a PDF file at `path`.
    void print(const QString& path, const std::function<void(PrintLayoutWindowController&)>& inLayout,
               const std::function<void(QPrintDialog&)>& inDialog)
    {
        item("Print...")->trigger();
        if (inLayout) {
            auto* layout = visibleWidget<PrintLayoutWindowController>();
            ASSERT_TRUE(layout) << "the layout options come first";
            inLayout(*layout);
            QSignalSpy previewed(layout->view(), &PrintLayoutView::previewStateChanged);
            while (layout->view()->isGeneratingPreview())
                ASSERT_TRUE(previewed.wait(10000));
            QTest::mouseClick(layout->view()->printButton(), Qt::LeftButton);
        }
        auto* dialog = visibleWidget<QPrintDialog>();
        ASSERT_TRUE(dialog) << "the print dialog";
        EXPECT_EQ(printdialog::printToFile(*dialog, path), QString());
        if (inDialog)
            inDialog(*dialog);
        EXPECT_EQ(printdialog::pressPrint(*dialog), QString());
        PrintManager& manager = root->printing().printManager();
        ASSERT_TRUE(waitFor([&] { return !manager.isPrinting(); }, 60000));
        ASSERT_TRUE(QFileInfo::exists(path)) << qPrintable(path);
    }
};

TEST_F(PageSetupTest, ItsChoiceIsKeptAndEveryPrintStartsOnItsPaper)
{
    const QString card = writeDesign(QStringLiteral("card.qmrf"), ProjectType::greetingCard, 4, {4.25, 5.5});
    const QString calendar = writeDesign(QStringLiteral("calendar.qmrf"), ProjectType::calendar, 2, {11, 8.5});
    EditorWindowController* cardWindow = open(card);
    ASSERT_TRUE(cardWindow);

    // A fresh start: US Letter, portrait.
    {
        PageSetupWindow* window = openPageSetup();
        ASSERT_TRUE(window) << "Page Setup opens at once";
        EXPECT_EQ(window->windowModality(), Qt::WindowModal);
        EXPECT_EQ(window->parentWidget(), cardWindow);
        EXPECT_EQ(window->accessibleName(), QStringLiteral("Page Setup"));
        EXPECT_EQ(window->paperSizeBox()->accessibleName(), QStringLiteral("Paper Size"));
        EXPECT_EQ(window->paperSizeBox()->currentText(), QStringLiteral("US Letter Borderless"));
        EXPECT_TRUE(window->portraitButton()->isChecked());
        screenshot(*window, QStringLiteral("page-setup"));
        QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    }

    // Cancel changes nothing, now or after a restart.
    choosePageSetup(PaperSizeOption::a4Borderless, PaperOrientation::landscape, false);
    PrintManager& manager = root->printing().printManager();
    EXPECT_EQ(manager.pageSetup(), (PageSetup{PaperSizeOption::usLetterBorderless, PaperOrientation::portrait}));
    EXPECT_FALSE(settings->contains(QStringLiteral("pageSetupPaperSize")));

    // OK: A4 from now on, and Page Setup opens on it again.
    choosePageSetup(PaperSizeOption::a4Borderless, PaperOrientation::portrait, true);
    {
        PageSetupWindow* window = openPageSetup();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->paperSizeBox()->currentText(), QStringLiteral("A4 Borderless"));
        EXPECT_TRUE(window->portraitButton()->isChecked());
        QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    }

    // The card: the layout options start on A4, and so does the print
    // dialog; the PDF is A4.
    const QString cardPdf = folder.filePath(QStringLiteral("card.pdf"));
    print(
        cardPdf,
        [](PrintLayoutWindowController& layout) {
            EXPECT_EQ(checkedRadio(*layout.view()), QStringLiteral("A4 Borderless, Portrait, Fit to the fold"));
        },
        [](QPrintDialog& dialog) { EXPECT_EQ(dialog.printer()->pageLayout().pageSize().id(), QPageSize::A4); });
    EXPECT_EQ(pdfPaper(cardPdf), QSizeF(595, 842));

    // The calendar, printed as it is: on A4 turned as its pages are.
    EditorWindowController* calendarWindow = open(calendar);
    ASSERT_TRUE(calendarWindow);
    const QString calendarPdf = folder.filePath(QStringLiteral("calendar.pdf"));
    print(calendarPdf, {}, [](QPrintDialog& dialog) {
        EXPECT_EQ(dialog.printer()->pageLayout().pageSize().id(), QPageSize::A4);
    });
    EXPECT_EQ(pdfPaper(calendarPdf), QSizeF(842, 595));

    // Landscape chosen: still A4 for the card's layout options; Page Setup
    // opens on it.
    makeKey(cardWindow);
    choosePageSetup(PaperSizeOption::a4Borderless, PaperOrientation::landscape, true);
    PageSetupWindow* window = openPageSetup();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->paperSizeBox()->currentText(), QStringLiteral("A4 Borderless"));
    EXPECT_TRUE(window->landscapeButton()->isChecked());
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);

    // A restart starts on the Page Setup last chosen.
    settings->sync();
    SettingsStore restartedSettings(settings->filePath());
    PrintingServices restarted(&restartedSettings);
    EXPECT_EQ(restarted.printManager().pageSetup(),
              (PageSetup{PaperSizeOption::a4Borderless, PaperOrientation::landscape}));
    EXPECT_EQ(restarted.printManager().paperSize(), PaperSizeOption::a4Borderless);
    PageSetupWindow afterRestart(restarted.printManager());
    EXPECT_EQ(afterRestart.paperSizeBox()->currentText(), QStringLiteral("A4 Borderless"));
    EXPECT_TRUE(afterRestart.landscapeButton()->isChecked());
}

// The layout window's choice and the print dialog's are used for their print.
TEST_F(PageSetupTest, TheLayoutWindowsAndThePrintDialogsChoiceAreWhatIsPrinted)
{
    const QString card = writeDesign(QStringLiteral("card.qmrf"), ProjectType::greetingCard, 4, {4.25, 5.5});
    const QString certificate =
        writeDesign(QStringLiteral("certificate.qmrf"), ProjectType::certificate, 1, {11, 8.5});
    ASSERT_TRUE(open(card));
    choosePageSetup(PaperSizeOption::a4Borderless, PaperOrientation::portrait, true);

    // US Letter chosen in the layout window is the paper of that print.
    const QString cardPdf = folder.filePath(QStringLiteral("card.pdf"));
    print(
        cardPdf,
        [](PrintLayoutWindowController& layout) {
            for (QRadioButton* radio : layout.view()->findChildren<QRadioButton*>()) {
                if (radio->text() == QStringLiteral("US Letter Borderless"))
                    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
            }
        },
        {});
    EXPECT_EQ(pdfPaper(cardPdf), QSizeF(612, 792));

    // A certificate of 11 x 8.5 inches goes straight to the print dialog on
    // landscape paper; A4 portrait chosen there is what is printed.
    ASSERT_TRUE(open(certificate));
    const QString certificatePdf = folder.filePath(QStringLiteral("certificate.pdf"));
    print(certificatePdf, {}, [](QPrintDialog& dialog) {
        EXPECT_EQ(dialog.printer()->pageLayout().orientation(), QPageLayout::Landscape);
        EXPECT_EQ(printdialog::chooseInProperties(dialog, QStringLiteral("A4"), QPageLayout::Portrait), QString());
    });
    EXPECT_EQ(pdfPaper(certificatePdf), QSizeF(595, 842));
}

// A calendar of 11 x 8.5 inches prints landscape, and Page Setup, opened with
// its window in front, says so. Portrait chosen there is honoured: the
// calendar prints on portrait paper, shrunk to fit as the tool's --portrait
// prints it. The card's layout options open on Page Setup's last choice,
// after a print in landscape as well.
TEST_F(PageSetupTest, ItOpensOnTheOrientationADesignPrintsInAndItsChoiceIsHonoured)
{
    const QString card = writeDesign(QStringLiteral("card.qmrf"), ProjectType::greetingCard, 4, {4.25, 5.5});
    const QString calendar = writeDesign(QStringLiteral("calendar.qmrf"), ProjectType::calendar, 2, {11, 8.5});
    EditorWindowController* cardWindow = open(card);
    ASSERT_TRUE(cardWindow);

    // Landscape chosen once in the layout options.
    const QString landscapeCard = folder.filePath(QStringLiteral("landscape card.pdf"));
    print(
        landscapeCard,
        [](PrintLayoutWindowController& layout) {
            for (QRadioButton* radio : layout.view()->findChildren<QRadioButton*>()) {
                if (radio->text() == QStringLiteral("Landscape"))
                    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
            }
        },
        {});
    EXPECT_EQ(pdfPaper(landscapeCard), QSizeF(792, 612));

    EditorWindowController* calendarWindow = open(calendar);
    ASSERT_TRUE(calendarWindow);
    {
        PageSetupWindow* window = openPageSetup();
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->landscapeButton()->isChecked()) << "the calendar prints landscape";
        QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    }
    choosePageSetup(PaperSizeOption::usLetterBorderless, PaperOrientation::portrait, true);
    EXPECT_EQ(settings->stringValue(QStringLiteral("pageSetupOrientation")), QStringLiteral("portrait"));
    {
        PageSetupWindow* window = openPageSetup();
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->portraitButton()->isChecked()) << "the calendar's choice";
        QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    }
    const QString calendarPdf = folder.filePath(QStringLiteral("calendar.pdf"));
    print(calendarPdf, {}, [](QPrintDialog& dialog) {
        EXPECT_EQ(dialog.printer()->pageLayout().orientation(), QPageLayout::Portrait);
    });
    EXPECT_EQ(pdfPaper(calendarPdf), QSizeF(612, 792));

    // The card's layout options open on Page Setup's portrait now.
    makeKey(cardWindow);
    const QString portraitCard = folder.filePath(QStringLiteral("portrait card.pdf"));
    print(
        portraitCard,
        [](PrintLayoutWindowController& layout) {
            EXPECT_EQ(checkedRadio(*layout.view()), QStringLiteral("US Letter Borderless, Portrait, Fit to the fold"));
        },
        {});
    EXPECT_EQ(pdfPaper(portraitCard), QSizeF(612, 792));
}
