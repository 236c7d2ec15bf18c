// The document object of a window and the application root: every output of a
// window draws the same page, each document keeps its own stacking order, and
// the root's editing has its real options.
#include "../calendar/CalendarTestSupport.h"
#include "../canvas/CanvasTestSupport.h"
#include "AppRootFixture.h"
#include "QmrfToolRun.h"

#include "app/AppServices.h"
#include "canvas/DocumentPageSource.h"
#include "editing/EditingServices.h"
#include "editing/EditorWindowLink.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/RecentDocuments.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorDocument.h"
#include "export/PdfExporter.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"
#include "printing/PdfPrintBackend.h"
#include "KeptPrintJobs.h"
#include "printing/PrintBackend.h"
#include "printing/PrintFlow.h"
#include "printing/PrintJob.h"
#include "printing/PrintPageSupply.h"
#include "printing/PrintTipWindowController.h"
#include "printing/PrintingServices.h"
#include "text/DesignFonts.h"

#include <QFontMetricsF>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>

using namespace testcanvas;
using calendartest::differingShare;
using calendartest::onWhite;
using calendartest::writeDocument;

namespace {

const QString calendarsFolder = QStringLiteral("Backup/Layouts/Other Projects/Calendars/");
const QColor white(255, 255, 255);

double inkShare(const QImage& page)
{
    qint64 ink = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x)
            ink += qGray(page.pixel(x, y)) < 160;
    }
    return double(ink) / (qint64(page.width()) * page.height());
}

class Root : public AppRootTest {
protected:
    void open(const QString& path)
    {
        document = root->makeDocument(&window);
        ASSERT_TRUE(document->open(path));
        root->editing().panelState().updateKeyWindow(&window);
        document->settle();
    }
};

TEST_F(Root, ACalendarExportedPrintedAndRenderedByTheToolIsOnePage)
{
    const QString path =
        writeDocument(home.filePath(calendarsFolder + "Monthly Letter.qmrf"), calendartest::letterDocument(72));
    open(path);
    document->pageSource().setCalendarStartDate(QDate(2015, 2, 1));
    document->pageSource().setCalendarLocale(QLocale(QLocale::English, QLocale::UnitedStates));

    // The tool, at the document's own 72 dpi.
    const QString png = home.filePath(QStringLiteral("tool.png"));
    const ToolRun run = runQmrfTool(home, {"render", path, png, "--dpi", "72", "--calendar-start", "2015-02",
                                           "--locale", "en_US"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const QImage tool = onWhite(QImage(png));
    ASSERT_EQ(tool.size(), QSize(612, 792));
    EXPECT_GT(inkShare(tool), 0.005) << "the month grid is drawn";

    // The window's print: pages drawn at 300 dpi, whatever the document's
    // own, as the sheets are painted; read back at 72.
    KeptPrintJobs backend;
    print(*document, backend);
    ASSERT_EQ(backend.jobs.size(), 1);
    ASSERT_TRUE(backend.jobs[0].supply);
    const PrintPage page = backend.jobs[0].supply->page(0);
    EXPECT_EQ(page.image.size(), QSize(2550, 3300));
    EXPECT_EQ(page.size, QSizeF(612, 792));
    const QImage printed =
        onWhite(page.image.scaled(tool.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    EXPECT_LT(differingShare(printed, tool), 0.01);

    // The window's PDF export, drawn at 300 dpi and read back at 72.
    PdfExporter::Environment exporting;
    exporting.pagesOf = [this](std::shared_ptr<const QMRFFile> snapshot, std::function<void(int, const QString&)>) {
        return document->pageSource().pages(std::move(snapshot), SiteArtwork::Download::allowed);
    };
    const QString pdfPath = home.filePath(QStringLiteral("export.pdf"));
    exporting.chooseSaveFile = [&](const QString&) { return std::optional<QString>(pdfPath); };
    exporting.showAlert = [](const ExportAlert& alert, PdfExporter::AlertPresentation) {
        ADD_FAILURE() << qPrintable(alert.line());
    };
    // The progress window took the focus while printing; it is back in the document's window.
    root->editing().panelState().updateKeyWindow(&window);
    ASSERT_TRUE(document->isKeyEditor());
    PdfExporter exporter(*document->link(), [] { return QStringLiteral("Monthly"); }, exporting);
    QSignalSpy finished(&exporter, &PdfExporter::finished);
    exporter.exportAsPDF();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(pdfPath), QPdfDocument::Error::None);
    const QImage exported = onWhite(pdf.render(0, QSize(612, 792)));
    EXPECT_LT(differingShare(exported, tool), 0.01);
}

TEST_F(Root, SavingRecordsARecentDocument)
{
    const QString path = writeDocument(home.filePath(QStringLiteral("Card.qmrf")), calendartest::letterDocument(72));
    open(path);
    EXPECT_FALSE(document->handler().save(document->wrapper().get()));
    EXPECT_EQ(RecentDocuments(*settings).paths().value(0), path);
}

// The old default laid text out on the screen's paint device, so a new text
// box came out 4/3 too high on a 96-dpi screen. CTest runs this at 96 and at
// 192 dpi (QT_FONT_DPI).
TEST_F(Root, ANewTextBoxIsAsHighAsItsLineInPointsOnAnyScreen)
{
    const QString path = writeDocument(home.filePath(QStringLiteral("Text.qmrf")), calendartest::letterDocument(72));
    open(path);
    RichText::Attributes attributes = RichText::defaultAttributes();
    attributes.fontName = QStringLiteral("Helvetica");
    attributes.family = QStringLiteral("Helvetica");
    attributes.size = 72;
    const RichText text(QStringLiteral("Hg"), attributes);
    const std::optional<QString> id = document->handler().addSite(text, 0, &document->undoStack());
    ASSERT_TRUE(id);
    const auto& site = document->handler().qmrfFile()->zedocument.greetingCard.panels[0].sites.last();
    const double layoutInch = document->handler().qmrfFile()->zedocument.greetingCard.layoutInch;
    const double drawnLine = QFontMetricsF(DesignFonts::font(attributes), DesignFonts::pointSpaceDevice()).height();
    const double margin = site.placement.breadth / layoutInch * 72.0 - drawnLine;
    const double widthMargin = site.placement.length / layoutInch * 72.0
                             - QFontMetricsF(DesignFonts::font(attributes), DesignFonts::pointSpaceDevice())
                                   .horizontalAdvance(QStringLiteral("Hg"));
    // Whatever margin the box has, it is the same on both axes and a few points at most.
    EXPECT_NEAR(margin, widthMargin, 2.0);
    EXPECT_GE(margin, 0.0);
    EXPECT_LT(margin, 0.1 * drawnLine);
}

// The whole life of two documents under the application root: opened,
// edited, printed to PDF, closed; then the root goes. Under the sanitizer run
// nothing may be left running or touched after it is gone.
TEST_F(Root, TwoDocumentsOpenedEditedPrintedAndClosedLeaveNothingBehind)
{
    std::vector<std::unique_ptr<EditorDocument>> documents;
    QList<QString> outputs;
    for (const QString& name : {QStringLiteral("One"), QStringLiteral("Two")}) {
        const QString path = writeDocument(home.filePath(name + ".qmrf"), calendartest::letterDocument(72));
        std::unique_ptr<EditorDocument> opened = root->makeDocument(&window);
        ASSERT_TRUE(opened->open(path));
        opened->settle();
        RichText::Attributes attributes = RichText::defaultAttributes();
        attributes.size = 36;
        ASSERT_TRUE(opened->handler().addSite(RichText(name, attributes), 0, &opened->undoStack()));

        outputs << home.filePath(name + ".pdf");
        PdfPrintBackend backend(outputs.last());
        print(*opened, backend);
        EXPECT_TRUE(backend.printed()) << qPrintable(backend.error());
        documents.push_back(std::move(opened));
    }
    for (const auto& opened : documents) {
        opened->close();
        opened->settle(true);
    }
    documents.clear();
    root.reset();
    for (const QString& output : outputs) {
        QPdfDocument pdf;
        EXPECT_EQ(pdf.load(output), QPdfDocument::Error::None) << qPrintable(output);
        EXPECT_EQ(pdf.pageCount(), 1);
    }
}

// Two documents side by side: each prints in its own stacking order, even
// when both carry the same site ids (a design opened twice).
TEST(EditorDocuments, EachDocumentPrintsInItsOwnStackingOrder)
{
    QTemporaryDir folder;
    NotificationCenter center;
    QWindow first;
    QWindow second;
    QWindow* key = &first;
    EditingServices::Options options;
    options.notificationDelay = std::chrono::milliseconds(0);
    options.panelEnvironment.keyWindow = [&] { return key; };
    EditingServices services(center, options);

    DocumentBuilder design(72, 1000, 1);
    design.embed("red", pngBytes(quadrants(QSize(4, 4), Qt::red, Qt::red, Qt::red, Qt::red)));
    design.embed("green", pngBytes(quadrants(QSize(4, 4), Qt::green, Qt::green, Qt::green, Qt::green)));
    for (const char* colour : {"red", "green"}) {
        Site& site = design.add(512, QRectF(100, 100, 200, 200));
        site.siteUUID = QString::fromLatin1(colour);
        site.miscGraphicFile = QStringLiteral("%1.png?ResID=%1").arg(QLatin1String(colour));
    }
    const QString path = writeDocument(folder.filePath(QStringLiteral("design.qmrf")), design.file);

    EditorDocument a(services, nullptr, &first);
    ASSERT_TRUE(a.open(path));
    services.panelState().updateKeyWindow(&first);
    a.settle();
    // In the first window the red picture is brought to the front.
    services.selectionManager().setSelectedSiteIDs({QStringLiteral("red")});
    center.post(NotificationNames::BringToFrontAction);

    // The same design opened in a second window, which then becomes key.
    EditorDocument b(services, nullptr, &second);
    ASSERT_TRUE(b.open(path));
    b.settle();
    key = &second;
    services.panelState().updateKeyWindow(&second);

    auto centre = [](const EditorDocument& document) {
        return document.pages(SiteArtwork::Download::never)(0, 72).pixelColor(200, 200);
    };
    EXPECT_TRUE(near(centre(a), Qt::red));
    EXPECT_TRUE(near(centre(b), Qt::green));
    EXPECT_EQ(services.selectionManager().orderedSiteIDs(), b.pageSource().stackingOrder());

    // Back in the first window, its own order is the one the Arrange menu edits.
    key = &first;
    services.panelState().updateKeyWindow(&first);
    EXPECT_EQ(services.selectionManager().orderedSiteIDs(), (QStringList{"green", "red"}));
    EXPECT_TRUE(near(centre(b), Qt::green));
}

// Each document keeps its own groups: Undo and Redo of Group in one window
// change that window's group alone, whichever window is key.
TEST(EditorDocuments, UndoingAGroupInOneDocumentLeavesTheOthersGroups)
{
    QTemporaryDir folder;
    NotificationCenter center;
    QWindow first;
    QWindow second;
    QWindow* key = &first;
    EditingServices::Options options;
    options.notificationDelay = std::chrono::milliseconds(0);
    options.panelEnvironment.keyWindow = [&] { return key; };
    EditingServices services(center, options);

    DocumentBuilder design(72, 1000, 1);
    for (const char* id : {"a", "b", "c"}) {
        Site& site = design.add(1024, QRectF(100, 100, 200, 200));
        site.siteUUID = QString::fromLatin1(id);
    }
    const QString path = writeDocument(folder.filePath(QStringLiteral("design.qmrf")), design.file);
    // The key editor's own selection().
    const auto selection = [&]() -> SiteSelectionManager& { return services.selectionManager(); };
    auto groupsOf = [&](const EditorDocument& document) { return document.handler().groupTable()->groups.values(); };

    EditorDocument a(services, nullptr, &first);
    ASSERT_TRUE(a.open(path));
    services.panelState().updateKeyWindow(&first);
    a.settle();
    selection().setSelectedSiteIDs({QStringLiteral("a"), QStringLiteral("b")});
    center.post(NotificationNames::GroupItemsAction);
    ASSERT_EQ(groupsOf(a), (QList<QSet<QString>>{{"a", "b"}}));

    EditorDocument b(services, nullptr, &second);
    ASSERT_TRUE(b.open(path));
    b.settle();
    key = &second;
    services.panelState().updateKeyWindow(&second);
    EXPECT_TRUE(selection().siteGroups().isEmpty()) << "the second window shows its own groups";
    selection().setSelectedSiteIDs({QStringLiteral("b"), QStringLiteral("c")});
    center.post(NotificationNames::GroupItemsAction);
    ASSERT_EQ(groupsOf(b), (QList<QSet<QString>>{{"b", "c"}}));

    // Undo in the first window, the second one key or not.
    a.undoStack().undo();
    EXPECT_TRUE(groupsOf(a).isEmpty());
    EXPECT_EQ(groupsOf(b), (QList<QSet<QString>>{{"b", "c"}}));
    EXPECT_EQ(selection().siteGroups().values(), (QList<QSet<QString>>{{"b", "c"}}));
    key = &first;
    services.panelState().updateKeyWindow(&first);
    EXPECT_TRUE(selection().siteGroups().isEmpty());
    a.undoStack().redo();
    EXPECT_EQ(selection().siteGroups().values(), (QList<QSet<QString>>{{"a", "b"}}));
    // Redo in the second brings back its own group, never a stale table.
    b.undoStack().undo();
    b.undoStack().redo();
    EXPECT_EQ(groupsOf(a), (QList<QSet<QString>>{{"a", "b"}}));
    EXPECT_EQ(groupsOf(b), (QList<QSet<QString>>{{"b", "c"}}));
}

TEST(EditorDocuments, PageThumbnailsAreDrawnByTheDocumentsPageSource)
{
    // A folded card that stores only its front: the controller draws the
    // other three pages at open, through the page source of its document.
    DocumentBuilder card(300, 1000, 4, ProjectType::greetingCard);
    QMRFFile::Resource::Thumbnail stored;
    stored.image.text = QString::fromLatin1(pngBytes(quadrants(QSize(4, 4), white, white, white, white)).toBase64());
    card.file.zedocument.resource.thumbnails.append(stored);
    QTemporaryDir folder;
    const QString path = writeDocument(folder.filePath("card.qmrf"), card.file);
    NotificationCenter center;
    EditingServices services(center);
    EditorDocument document(services, nullptr);
    ASSERT_TRUE(document.open(path));
    QMRFFileHandler& handler = document.handler();
    const QDeadlineTimer deadline(10000);
    while ((handler.hasDeferredWork() || handler.hasBackgroundWork() || handler.thumbnails().size() < 4)
           && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(handler.thumbnails().size(), 4);
    const QImage back = handler.thumbnails()[3];
    EXPECT_EQ(back.size(), QSize(612, 792));
    EXPECT_NEAR(RenderedPage::sizeInPoints(back).width(), 612, 0.1);
    EXPECT_TRUE(near(back.pixelColor(5, 5), white)) << "the back page";
}

} // namespace
