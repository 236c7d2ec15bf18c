// The application as a user meets it, in-process: the real shell and windows
// against the content server on an ephemeral port, in a fresh home. Each
// journey goes from the welcome screen to files on disk, and at every step
// checks what the user would see: window titles, the page list, the edited
// mark, the files written, and that no alert came up.
#include "../calendar/CalendarTestSupport.h"

#include "ContentServer.h"
#include "FileDialogAnswer.h"
#include "SampleCatalogue.h"
#include "app/AppDelegate.h"
#include "app/AppMenus.h"
#include "app/AppShell.h"
#include "app/ContentView.h"
#include "app/EditorWindowManager.h"
#include "app/WelcomeWindow.h"
#include "app/WindowManager.h"
#include "browsers/BrowserWindowController.h"
#include "browsers/DesignBrowserView.h"
#include "browsers/ThumbnailGridModel.h"
#include "browsers/ThumbnailGridView.h"
#include "canvas/CanvasScene.h"
#include "editor/EditorCanvasView.h"
#include "canvas/SiteItem.h"
#include "canvas/TextEditing.h"
#include "canvas/TextEditorItem.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/RecentDocuments.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/CalendarSetupWindowController.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "export/JpegExport.h"
#include "editor/ThumbnailView.h"
#include "export/PdfExporter.h"
#include "library/SOAPService.h"
#include "printing/PdfPrintBackend.h"
#include "printing/PrintFlow.h"
#include "printing/PrintTipWindowController.h"
#include "WaitFor.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsTextItem>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using testwait::waitFor;

// "title: text" of every alert on screen: none is expected on a journey.
QStringList visibleAlerts()
{
    QStringList shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible())
            shown << box->windowTitle() + QStringLiteral(": ") + box->text();
    }
    return shown;
}

QByteArray pngBytes(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int pdfPageCount(const QString& path)
{
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None)
        return -1;
    return pdf.pageCount();
}

// Answers the next file dialog the way a user does: types the path and
// presses Save. Records the dialog's title; the real dialog of the window's
// flow, whichever provider shows it.
class FileDialogAnswer : public QObject {
public:
    explicit FileDialogAnswer(QString path) : m_path(std::move(path))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                m_timer.stop();
                title = dialog->windowTitle();
                offered = dialog->selectedFiles().value(0);
                // Its Save button.
                answerFileDialog(*dialog, m_path);
                answered = true;
                return;
            }
        });
        m_timer.start();
    }

    bool answered = false;
    QString title;
    QString offered;

private:
    QString m_path;
    QTimer m_timer;
};

class Journey : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(served.isValid());
        ASSERT_TRUE(out.isValid());
        SampleCatalogue::Options options;
        options.designs = 0;
        SampleCatalogue::write(served.path(), options);
        // The catalogue a user browses: "Birthday" with the sample card
        // "Balloons"; the blanks: "Calendars" with a monthly Letter calendar.
        serve("Layouts/ContentTree.xml",
              R"(<ContentTree><category name="Layouts" path="" hascontent="yes">)"
              R"(<category name="Birthday" path="Birthday" hascontent="yes"><contentfile name="Balloons.qmrf"/>)"
              R"(</category></category></ContentTree>)");
        serve("Layouts/Birthday/Balloons.qmrf", readFile(QStringLiteral(QUILLORY_FIXTURES "/documents/four-panel-card.qmrf")));
        serve("Layouts/Birthday/Balloons.jpg", pngBytes(QSize(40, 30), Qt::red));
        serve("Blanks/ContentTree.xml",
              R"(<ContentTree><category name="Blanks" path="" hascontent="yes">)"
              R"(<category name="Calendars" path="Calendars" hascontent="yes"><contentfile name="Monthly Letter.qmrf"/>)"
              R"(</category></category></ContentTree>)");
        serve("Blanks/Calendars/Monthly Letter.qmrf", *calendartest::letterDocument(72).serialize());
        serve("Blanks/Calendars/Monthly Letter.jpg", pngBytes(QSize(34, 44), Qt::blue));

        server = std::make_unique<ContentServer>(served.path());
        ASSERT_TRUE(server->listen(0));
        qputenv(SOAPService::endpointEnvironmentVariable, server->endpoint().toUtf8());
    }

    void TearDown() override
    {
        qunsetenv(SOAPService::endpointEnvironmentVariable);
        server.reset();
    }

    void serve(const QString& path, const QByteArray& bytes)
    {
        const QString file = served.filePath(path);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }

    // The shell launched and its welcome screen ready: buttons enabled once
    // the library has been downloaded and prepared.
    static ContentView* welcomeScreen(AppShell& shell)
    {
        shell.launch({});
        ContentView* view = nullptr;
        EXPECT_TRUE(waitFor([&] {
            QWindow* window = shell.windows().findWindowByName(WindowManager::welcomeName);
            if (!window || !window->isVisible())
                return false;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* welcome = qobject_cast<WelcomeWindow*>(widget))
                    view = qobject_cast<ContentView*>(welcome->content());
            }
            return view != nullptr;
        }));
        if (!view)
            return nullptr;
        EXPECT_TRUE(waitFor(
            [&] {
                return view->chooseButton()->isEnabled() && view->scratchButton()->isEnabled()
                    && view->overlay() == ContentView::Overlay::none;
            },
            60000))
            << "the start-up against the server ends";
        return view;
    }

    // The browser's window, its catalogue loaded and the one category's one
    // design chosen with "Finish"; the editor window it opens.
    EditorWindowController* chooseFromBrowser(AppShell& shell, WindowController* controller, const QString& category,
                                              const QString& design, const QString& windowTitle)
    {
        auto* browser = dynamic_cast<BrowserWindowController*>(controller);
        EXPECT_TRUE(browser);
        if (!browser)
            return nullptr;
        EXPECT_EQ(browser->windowWidget()->windowTitle(), windowTitle);
        EXPECT_TRUE(browser->windowWidget()->isVisible());
        auto* view = qobject_cast<DesignBrowserView*>(browser->view());
        EXPECT_TRUE(view);
        if (!view)
            return nullptr;
        EXPECT_TRUE(waitFor([&] {
            return view->selectedCategory() && view->face() == DesignBrowserView::Face::grid
                && view->grid()->gridModel().rowCount() == 1;
        })) << "the catalogue shows its category: face " << int(view->face()) << ", category "
             << qPrintable(view->selectedCategory() ? view->selectedCategory()->name : QStringLiteral("none"))
             << ", designs " << view->grid()->gridModel().rowCount() << ", categories " << view->categories().size();
        if (!view->selectedCategory())
            return nullptr;
        EXPECT_EQ(view->selectedCategory()->name, category);
        ThumbnailGridModel& grid = view->grid()->gridModel();
        EXPECT_EQ(grid.data(grid.index(0), Qt::DisplayRole).toString(), design);
        EXPECT_FALSE(view->finishButton()->isEnabled()) << "nothing chosen yet";
        grid.select(0);
        EXPECT_TRUE(view->finishButton()->isEnabled());
        QList<QPointer<EditorWindowController>> opened;
        QObject context;
        QObject::connect(&shell.editors(), &EditorWindowManager::editorOpened, &context,
                         [&](EditorWindowController* window) { opened << window; });
        QTest::mouseClick(view->finishButton(), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return opened.size() == 1; })) << "the design opens in an editor window";
        if (opened.size() != 1)
            return nullptr;
        return opened.first();
    }

    static QStringList pageList(EditorWindowController* window)
    {
        QStringList titles;
        for (ThumbnailView* tile : window->editorView()->pageTiles())
            titles << tile->accessibleName();
        return titles;
    }

    // Brings `window` to the front as a click on it does: the desktop
    // makes it the focus window, and with it the key window of the menus.
    static void activate(EditorWindowController* window)
    {
        window->raise();
        window->activateWindow();
        EXPECT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 3000))
            << "focus: " << (QGuiApplication::focusWindow() ? qPrintable(QGuiApplication::focusWindow()->title()) : "none");
    }

    // Quits through the application menu, as a user does; true when the
    // quit went through (nothing was left to review).
    static bool quitFromTheMenu(AppShell& shell)
    {
        QAction* quit = shell.editors().menus().action(QStringLiteral("Quit Tallowby Quillory"));
        if (!quit)
            return false;
        // The application's own loop, as `main` runs it: a quit ends it only
        // once the review let it through.
        QTimer::singleShot(0, quit, &QAction::trigger);
        QObject context;
        QTimer::singleShot(20000, &context, [] { QCoreApplication::exit(99); });
        return QApplication::exec() == 0;
    }

    QTemporaryDir served;
    QTemporaryDir out;
    std::unique_ptr<ContentServer> server;
};

// The first card: chosen from the browser, its front text changed in place,
// saved under a new name, printed single-fold into a PDF in place of the
// printer, exported as PDF, closed and the application quit.
TEST_F(Journey, ASampleCardFromTheWelcomeScreenToPaper)
{
    AppShell shell;
    ContentView* welcome = welcomeScreen(shell);
    ASSERT_TRUE(welcome);
    EXPECT_EQ(visibleAlerts(), QStringList());

    // "Choose a Design" opens the design browser.
    QTest::mouseClick(welcome->chooseButton(), Qt::LeftButton);
    EditorWindowController* window = chooseFromBrowser(shell, shell.windows().designBrowserWindowController(),
                                                       QStringLiteral("Birthday"), QStringLiteral("Balloons"),
                                                       QStringLiteral("Choose a Design"));
    ASSERT_TRUE(window);
    const QPointer<EditorWindowController> guard(window);
    ASSERT_TRUE(waitFor([&] { return window->editorView() && window->isVisible(); }));
    window->document().settle();
    // A design from the catalogue is a new document of the user's.
    EXPECT_EQ(window->accessibleName(), QStringLiteral("Untitled"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*]"));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(window->document().handler().currentFilePath()) << "Save asks where to keep it, never the library";
    // Nor is the catalogue's file one for Open Recent: the user neither
    // opened nor saved it.
    ASSERT_TRUE(shell.root().editing().recentDocuments());
    EXPECT_EQ(shell.root().editing().recentDocuments()->paths(), QStringList());
    const QStringList pages = {QStringLiteral("Front"), QStringLiteral("Inside Left"), QStringLiteral("Inside Right"),
                               QStringLiteral("Back")};
    EXPECT_EQ(pageList(window), pages);
    EXPECT_EQ(window->currentPage(), 0);
    EXPECT_EQ(visibleAlerts(), QStringList());
    activate(window);

    // Its front text selected and a word typed in place.
    const QString frontText = QStringLiteral("CARD-TEXT-1");
    EditorMainContentView& content = window->editorView()->mainContent();
    ASSERT_TRUE(waitFor([&] { return content.scene().siteItem(frontText) != nullptr; }));
    SiteItem* item = content.scene().siteItem(frontText);
    QWidget* viewport = content.canvasView().viewport();
    const QPoint at = content.canvasView().mapFromScene(item->sceneBoundingRect().center());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    EXPECT_EQ(window->document().wrapper()->selectionManager().selectedSiteIDs(), QSet<QString>{frontText});
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitFor([&] { return content.textEditing().editor() != nullptr; }, 3000)) << "a double click edits";
    content.canvasView().setFocus();
    // The caret at the end of the line, where the new word goes.
    TextEditorItem* editor = content.textEditing().editor();
    QTextCursor caret = editor->textCursor();
    caret.movePosition(QTextCursor::End);
    editor->setTextCursor(caret);
    QTest::keyClicks(viewport, QStringLiteral(" Hooray"));
    content.textEditing().commit();
    window->document().settle();
    QTest::qWait(20);
    const auto textOf = [&](const QMRFFile& file) {
        const auto& site = file.zedocument.greetingCard.panels[0].sites[0];
        return site.keyedData ? site.keyedData->plainText() : QString();
    };
    ASSERT_TRUE(window->document().handler().qmrfFile());
    EXPECT_EQ(textOf(*window->document().handler().qmrfFile()), QStringLiteral("Hello Hooray"));
    EXPECT_TRUE(window->isWindowModified()) << "the edited mark";
    EXPECT_EQ(visibleAlerts(), QStringList());

    // Save: the design has no file of the user's yet, so it asks where to
    // keep it, in a folder of the user's choosing.
    const QString saved = out.filePath(QStringLiteral("Party Card.qmrf"));
    {
        QAction* save = shell.editors().menus().action(QStringLiteral("Save"));
        ASSERT_TRUE(waitFor([&] { return save->isEnabled(); })) << "File > Save (Ctrl+S) does nothing";
        FileDialogAnswer dialog(saved);
        save->trigger();
        ASSERT_TRUE(waitFor([&] { return dialog.answered && QFileInfo::exists(saved); }));
        EXPECT_EQ(QFileInfo(dialog.offered).fileName(), QStringLiteral("Untitled.qmrf"));
    }
    ASSERT_TRUE(guard);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Party Card[*]"));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(shell.editors().editorWindows().contains(QStringLiteral("Party Card")));
    EXPECT_EQ(shell.root().editing().recentDocuments()->paths(), QStringList{saved}) << "the file the user saved";
    {
        const QMRFResult<QMRFFile> read = QMRFFile::parse(readFile(saved));
        ASSERT_TRUE(read.hasValue());
        EXPECT_EQ(textOf(*read), QStringLiteral("Hello Hooray"));
        EXPECT_EQ(read->zedocument.greetingCard.panels.size(), 4);
    }
    EXPECT_EQ(visibleAlerts(), QStringList());

    // Printed through the print flow, a PDF file in place of the printer;
    // the card folds once.
    const QString printed = out.filePath(QStringLiteral("printed.pdf"));
    PdfPrintBackend printer(printed);
    ASSERT_TRUE(window->printFlow());
    window->printFlow()->setBackend(&printer);
    activate(window);
    shell.editors().menus().refresh();
    ASSERT_TRUE(shell.editors().menus().action(QStringLiteral("Print..."))->isEnabled());
    {
        QSignalSpy ended(window->printFlow(), &PrintFlow::preparationEnded);
        shell.editors().menus().action(QStringLiteral("Print..."))->trigger();
        // The tip about a test print on plain paper comes first.
        ASSERT_TRUE(waitFor([&] { return window->printFlow()->printTipController() || printer.ran(); }));
        if (PrintTipWindowController* tip = window->printFlow()->printTipController()) {
            QPushButton* go = nullptr;
            for (QPushButton* button : tip->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("Continue"))
                    go = button;
            }
            ASSERT_TRUE(go);
            QTest::mouseClick(go, Qt::LeftButton);
        }
        ASSERT_TRUE(waitFor([&] { return printer.ran() && ended.count() >= 1; }, 60000));
    }
    EXPECT_TRUE(printer.printed()) << qPrintable(printer.error());
    EXPECT_EQ(printer.layoutShown(), PrintLayoutKind::multipage);
    EXPECT_EQ(printer.sheetCount(), 2) << "a single-fold card prints its outside and its inside";
    EXPECT_EQ(pdfPageCount(printed), printer.sheetCount());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(visibleAlerts(), QStringList());

    // Exported as PDF: one page a panel.
    const QString exported = out.filePath(QStringLiteral("Party Card.pdf"));
    {
        FileDialogAnswer dialog(exported);
        activate(window);
        QSignalSpy finished(window->pdfExporter(), &PdfExporter::finished);
        shell.editors().menus().action(QStringLiteral("Export as PDF..."))->trigger();
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 60000));
        EXPECT_TRUE(dialog.answered);
        EXPECT_EQ(finished.first().first().toString(), exported);
    }
    EXPECT_EQ(pdfPageCount(exported), 4);
    EXPECT_EQ(visibleAlerts(), QStringList());

    // Closed with nothing left to save: no question, the window goes.
    activate(window);
    shell.editors().menus().action(QStringLiteral("Close"))->trigger();
    EXPECT_TRUE(waitFor([&] { return !guard || !guard->isVisible(); }));
    EXPECT_FALSE(window && guard && guard->unsavedChangesSheet());
    EXPECT_FALSE(shell.editors().editorWindows().contains(QStringLiteral("Party Card")));
    EXPECT_EQ(visibleAlerts(), QStringList());

    EXPECT_TRUE(quitFromTheMenu(shell)) << "nothing to review: the quit goes through";
    EXPECT_EQ(visibleAlerts(), QStringList());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"Party Card.pdf", "Party Card.qmrf", "printed.pdf"}))
        << "the files written whole, nothing beside them";
}

// A calendar from scratch: the blank chosen in the design creator, the
// calendar setup sheet with a month chosen, its pages exported as JPEG.
TEST_F(Journey, ACalendarFromScratchExportedAsJpeg)
{
    AppShell shell;
    ContentView* welcome = welcomeScreen(shell);
    ASSERT_TRUE(welcome);

    QTest::mouseClick(welcome->scratchButton(), Qt::LeftButton);
    EditorWindowController* window = chooseFromBrowser(shell, shell.windows().designCreatorWindowController(),
                                                       QStringLiteral("Calendars"), QStringLiteral("Monthly Letter"),
                                                       QStringLiteral("Design from Scratch"));
    ASSERT_TRUE(window);
    const QPointer<EditorWindowController> guard(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*]"));

    // The calendar setup sheet asks for the first month.
    ASSERT_TRUE(waitFor([&] { return window->calendarSetupController() && window->calendarSetupController()->isVisible(); }));
    CalendarSetupWindowController* sheet = window->calendarSetupController();
    sheet->yearBox()->setValue(2031);
    sheet->monthBox()->setCurrentIndex(2); // March
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return window->calendarStartDate().has_value(); }));
    EXPECT_EQ(window->calendarStartDate()->year(), 2031);
    EXPECT_EQ(window->calendarStartDate()->month(), 3);
    EXPECT_FALSE(window->calendarSetupController() && window->calendarSetupController()->isVisible());
    EXPECT_EQ(visibleAlerts(), QStringList());

    // Its pages as JPEG files: one a page, at the page's shape.
    activate(window);
    const QString base = out.filePath(QStringLiteral("March.jpg"));
    FileDialogAnswer dialog(base);
    QSignalSpy finished(window, &EditorWindowController::jpegExportFinished);
    shell.editors().menus().action(QStringLiteral("Save as JPEG..."))->trigger();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 60000));
    const auto outcome = finished.first().first().value<JpegExportOutcome>();
    EXPECT_EQ(outcome.status, JpegExportOutcome::Status::exported);
    EXPECT_EQ(outcome.pageCount, 1);
    EXPECT_TRUE(outcome.failedPages.isEmpty());
    ASSERT_EQ(outcome.written.size(), 1);
    const QImage page(outcome.written[0]);
    ASSERT_FALSE(page.isNull());
    EXPECT_NEAR(double(page.width()) / page.height(), 8.5 / 11.0, 0.01);
    EXPECT_GT(calendartest::differingShare(page, calendartest::filledImage(page.size(), Qt::white)), 0.002)
        << "the month grid is drawn";
    EXPECT_EQ(QFileInfo(outcome.written[0]).absolutePath(), QFileInfo(base).absolutePath());
    // The one alert is the export's own, telling where the files went;
    // dismissed as a user does.
    EXPECT_EQ(visibleAlerts(), QStringList{QStringLiteral("JPEG Export Successful: JPEG Export Successful")});
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            box->accept();
    }

    activate(window);
    shell.editors().menus().action(QStringLiteral("Close"))->trigger();
    EXPECT_TRUE(waitFor([&] { return !guard || !guard->isVisible(); }));
    EXPECT_TRUE(quitFromTheMenu(shell));
}

} // namespace
