// Every design of the sample content, page by page, drawn and handled in the
// ways that must agree: the editor's canvas beside the tool's render, its PDF
// and JPEG exports and its print; saved, closed and opened again; a session of
// edits undone and redone; everything copied into an empty blank; every print
// layout cut out of its sheet and folded. Each disagreement is reported with
// the design, the page, the pair compared and the share of pixels that differ.
#include "EquivalenceSupport.h"
#include "PrivateAppRoot.h"
#include "QmrfToolRun.h"

#include "app/AppServices.h"
#include "canvas/CanvasScene.h"
#include "canvas/DocumentPageSource.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorDocument.h"
#include "library/BackupService.h"
#include "platform/NotificationCenter.h"
#include "platform/RichText.h"
#include "KeptPrintJobs.h"
#include "printing/PrintBackend.h"
#include "printing/PrintManager.h"
#include "printing/PrintPage.h"
#include "printing/PrintSheet.h"

#include <QDate>
#include <QLocale>
#include <QPdfDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTransform>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

using namespace equivalence;


namespace {

// Every comparison draws at this resolution: enough for a letter's strokes.
constexpr double dpi = 72;
// The resolution the exports and print are made at: the first page of each
// design is compared there too, where text a pixel away shows.
constexpr double outputDpi = 300;
// The share of pixels two drawings of one page may differ by: the edges
// two rasterisers place a pixel apart.
constexpr double drawingTolerance = 0.01;

using Site = QMRFFile::GreetingCard::Panel::Site;

class Equivalence : public PrivateAppRoot<::testing::TestWithParam<QString>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(sampleRoot() + "/.sample-content")) << "build the sample-content target";
        ASSERT_TRUE(home.isValid());
        const std::optional<QString> library = BackupService::backupFolderURL();
        ASSERT_TRUE(library && !library->isEmpty());
        ASSERT_TRUE(copySampleContent(*library));
        makeRoot();
        design = GetParam();
        // A copy where the library keeps it (a calendar is told by its
        // folder); saves write beside it.
        path = *library + "/" + design;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(sampleRoot() + "/" + design, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    void TearDown() override
    {
        documents.clear();
        root.reset();
    }

    EditorDocument& open(const QString& file)
    {
        documents.push_back(root->makeDocument(&window));
        EditorDocument& document = *documents.back();
        EXPECT_TRUE(document.open(file)) << qPrintable(file);
        if (isCalendar(design)) {
            document.pageSource().setCalendarStartDate(QDate(2027, 1, 1));
            document.pageSource().setCalendarLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        }
        root->editing().panelState().updateKeyWindow(&window);
        document.settle(true);
        return document;
    }

    static int pageCount(const EditorDocument& document)
    {
        const auto& file = document.handler().qmrfFile();
        return file ? int(file->zedocument.greetingCard.panels.size()) : 0;
    }

    // The page as the editor's canvas shows it at zoom atDpi / 72, on white.
    QImage canvas(EditorDocument& document, int page, double atDpi = dpi)
    {
        // The page, without the frames of a selection.
        root->editing().selectionManager().deselectAll();
        CanvasScene scene(document.wrapper(), center, document.pageSource());
        scene.setZoom(atDpi / 72.0);
        scene.setSelectedPage(page);
        // PDF artwork is rendered, and a raster picture decoded at the size
        // drawn, off the main thread once a paint asks for it.
        const auto pending = [&] {
            return scene.isBuilding() || scene.hasPendingArtwork() || document.handler().hasBackgroundWork();
        };
        const bool drawn = QTest::qWaitFor(
            [&] {
                if (pending())
                    return false;
                // A picture's drawing is asked for as it is first painted.
                paint(scene);
                return !pending();
            },
            30000);
        EXPECT_TRUE(drawn) << "the canvas of page " << page << " is drawn";
        return paint(scene);
    }

    static QImage paint(CanvasScene& scene)
    {
        // At the page's own scale, as the window shows it.
        QImage image(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
        return image;
    }

    // The page as the window's thumbnails, print and exports draw it.
    static QImage drawn(EditorDocument& document, int page)
    {
        return onPaper(document.pages(SiteArtwork::Download::never)(page, dpi));
    }

    // The tool run in this process's own folders, so it finds the same library.
    ToolRun tool(QStringList args)
    {
        if (isCalendar(design)) {
            args << QStringLiteral("--calendar-start") << QStringLiteral("2027-01");
            if (args.first() == u"render" || args.first() == u"print")
                args << QStringLiteral("--locale") << QStringLiteral("en_US");
        }
        ToolRunOptions options;
        options.environment = [](QProcessEnvironment& env) {
            for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
                env.insert(QLatin1String(name), qEnvironmentVariable(name));
            // The exports draw a calendar's names in the process's locale.
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        };
        return runQmrfTool(home, args, options);
    }

    // Two drawings of a page compared: a disagreement is a failure, or a line
    // of its own when it is known. With QUILLORY_EQUIVALENCE_SHOTS naming a
    // folder, both drawings of each disagreement are kept there to be looked at.
    void compare(int page, const std::string& pair, const QImage& a, const QImage& b,
                 double tolerance = drawingTolerance)
    {
        const double share = differingShare(a, b);
        std::ostringstream line;
        line << qPrintable(design) << ", page " << page + 1 << ", " << pair << ": " << share * 100
             << " % of the pixels differ";
        if (share <= tolerance)
            return;
        if (const QString shots = qEnvironmentVariable("QUILLORY_EQUIVALENCE_SHOTS"); !shots.isEmpty()) {
            const QString stem = shots + QLatin1Char('/') + QString::fromStdString(testName(design) + "-" + std::to_string(page + 1) + "-" + pair)
                                             .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]+")), QStringLiteral("_"));
            a.save(stem + QStringLiteral("-a.png"));
            b.save(stem + QStringLiteral("-b.png"));
        }
        if (const KnownDisagreement* known = knownFor(design, pair)) {
            std::printf("known disagreement (%s): %s\n", known->fault, line.str().c_str());
            return;
        }
        ADD_FAILURE() << line.str();
    }

    // Two drawings of a page at an output's own resolution: they differ by
    // no more than their anti-aliased edges, and nothing of one is moved
    // against the other.
    void compareFine(int page, const std::string& pair, const QImage& a, const QImage& b)
    {
        compare(page, pair, a, b);
        if (const std::optional<Misplacement> moved = misplaced(a, b)) {
            if (const QString shots = qEnvironmentVariable("QUILLORY_EQUIVALENCE_SHOTS"); !shots.isEmpty()) {
                const QString stem = shots + QLatin1Char('/') + QString::fromStdString(testName(design) + "-" + pair)
                                                 .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]+")), QStringLiteral("_"));
                a.save(stem + QStringLiteral("-a.png"));
                b.save(stem + QStringLiteral("-b.png"));
            }
            disagree(page, pair,
                     moved->shift.isNull()
                         ? std::string("the drawings differ in size")
                         : "what lies at " + std::to_string(moved->tile.x()) + ", " + std::to_string(moved->tile.y())
                               + " is moved " + std::to_string(moved->shift.x()) + ", " + std::to_string(moved->shift.y())
                               + " pixels");
        }
    }

    // One disagreement that is not a share of pixels.
    void disagree(int page, const std::string& pair, const std::string& what)
    {
        std::ostringstream line;
        line << qPrintable(design) << (page >= 0 ? ", page " + std::to_string(page + 1) : std::string()) << ", "
             << pair << ": " << what;
        if (const KnownDisagreement* known = knownFor(design, pair)) {
            std::printf("known disagreement (%s): %s\n", known->fault, line.str().c_str());
            return;
        }
        ADD_FAILURE() << line.str();
    }

    QByteArray dumpOf(const EditorDocument& document) const
    {
        const auto& file = document.handler().qmrfFile();
        return file ? dump(*file) : QByteArray();
    }

    std::vector<std::unique_ptr<EditorDocument>> documents;
    QString design;
    QString path;
};

QImage pdfPage(QPdfDocument& pdf, int page, QSize size)
{
    return onPaper(pdf.render(page, size));
}

// The canvas, the tool's render, its PDF and JPEG exports and the window's
// own drawing of each page agree.
TEST_P(Equivalence, EveryWayOfDrawingAPageAgrees)
{
    EditorDocument& document = open(path);
    const int pages = pageCount(document);
    ASSERT_GT(pages, 0);
    const QString pdfPath = home.filePath(QStringLiteral("export.pdf"));
    const ToolRun exportedPdf = tool({"export-pdf", path, pdfPath});
    EXPECT_EQ(exportedPdf.exitCode, 0) << qPrintable(exportedPdf.err);
    QPdfDocument pdf;
    const bool pdfRead = pdf.load(pdfPath) == QPdfDocument::Error::None;
    EXPECT_TRUE(pdfRead) << "export-pdf wrote no PDF";
    const QString jpegBase = home.filePath(QStringLiteral("export"));
    const ToolRun exportedJpeg = tool({"export-jpeg", path, jpegBase});
    EXPECT_EQ(exportedJpeg.exitCode, 0) << qPrintable(exportedJpeg.err);
    if (pdfRead) {
        EXPECT_EQ(pdf.pageCount(), pages) << "the PDF export has a page per page";
    }

    for (int page = 0; page < pages; ++page) {
        const QImage shown = canvas(document, page);
        compare(page, "canvas vs window's drawing", shown, drawn(document, page));

        const QString png = home.filePath(QStringLiteral("render-%1.png").arg(page));
        const ToolRun rendered =
            tool({"render", path, png, "--page", QString::number(page), "--dpi", QString::number(dpi)});
        EXPECT_EQ(rendered.exitCode, 0) << qPrintable(rendered.err);
        compare(page, "canvas vs render", shown, QImage(png));

        if (pdfRead && page < pdf.pageCount())
            compare(page, "canvas vs PDF export", shown, pdfPage(pdf, page, shown.size()));

        const QImage jpeg(jpegBase + QStringLiteral("_Page%1.jpg").arg(page + 1));
        EXPECT_FALSE(jpeg.isNull()) << "export-jpeg wrote page " << page + 1;
        if (!jpeg.isNull())
            compare(page, "canvas vs JPEG export", shown,
                    jpeg.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

        // The first page at the resolution the exports are made at.
        if (page == 0) {
            const QImage fine = canvas(document, page, outputDpi);
            if (!jpeg.isNull())
                compareFine(page, "canvas vs JPEG export at 300 dpi", fine, jpeg);
            if (pdfRead && page < pdf.pageCount())
                compareFine(page, "canvas vs PDF export at 300 dpi", fine, pdfPage(pdf, page, fine.size()));
        }
    }
}

// Saved, closed and opened again: the same document and the same pages;
// saved twice, the same bytes.
TEST_P(Equivalence, SavedAndOpenedAgainIsTheSameDesign)
{
    EditorDocument& first = open(path);
    const int pages = pageCount(first);
    // What was opened is what the file holds, read apart from the reader.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        if (const auto wrong = savedDisagreement(file.readAll(), *first.handler().qmrfFile()))
            disagree(-1, "opened vs the file read plainly", *wrong);
    }
    const QString once = home.filePath(QStringLiteral("once.qmrf"));
    const QString twice = home.filePath(QStringLiteral("twice.qmrf"));
    ASSERT_FALSE(first.handler().saveAs(once, first.wrapper().get()));
    const QByteArray saved = dumpOf(first);
    ASSERT_FALSE(first.handler().saveAs(twice, first.wrapper().get()));
    QFile a(once);
    QFile b(twice);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    if (a.readAll() != b.readAll())
        disagree(-1, "saved twice", "the two files differ");
    QList<QImage> before;
    for (int page = 0; page < pages; ++page)
        before << canvas(first, page);
    first.close();
    first.settle(true);

    EditorDocument& again = open(once);
    ASSERT_EQ(pageCount(again), pages);
    {
        QFile file(once);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        if (const auto wrong = savedDisagreement(file.readAll(), *again.handler().qmrfFile()))
            disagree(-1, "opened again vs the saved file read plainly", *wrong);
    }
    if (dumpOf(again) != saved)
        disagree(-1, "saved and opened again", "the document differs, " + firstDifference(saved, dumpOf(again)));
    for (int page = 0; page < pages; ++page)
        compare(page, "canvas before save vs after reopening", before[page], canvas(again, page), 0);
}

// A session of edits on the first page, undone step by step to the start and
// redone to its end: the document and the canvas at each end are what they were.
TEST_P(Equivalence, UndoingAndRedoingASessionGivesBackWhatWasSeen)
{
    EditorDocument& document = open(path);
    QMRFFileHandler& handler = document.handler();
    QUndoStack& stack = document.undoStack();
    SiteSelectionManager& selection = root->editing().selectionManager();
    const QByteArray start = dumpOf(document);
    const QImage startCanvas = canvas(document, 0);
    const auto& sites = [&]() -> const ChunkedList<Site>& { return handler.qmrfFile()->zedocument.greetingCard.panels[0].sites; };
    QStringList ids;
    for (const Site& site : sites()) {
        if (site.siteUUID)
            ids << *site.siteUUID;
    }

    RichText::Attributes attributes = RichText::defaultAttributes();
    attributes.size = 18.5;
    attributes.bold = true;
    const std::optional<QString> text = handler.addSite(RichText(QStringLiteral("Same\nagain"), attributes), 0, &stack);
    ASSERT_TRUE(text);
    selection.setSelectedSiteIDs({*text});
    handler.applyArc(QMRFFileHandler::arcUp, &stack);
    handler.moveSite(*text, 120, -80, &stack);
    handler.rotateSite(*text, 0.2, &stack);
    if (ids.size() >= 2) {
        handler.moveSite(ids.first(), 60, 40, &stack);
        selection.setSelectedSiteIDs({ids.first(), *text});
        center.post(NotificationNames::GroupItemsAction);
        center.post(NotificationNames::BringToFrontAction);
        center.post(NotificationNames::UngroupItemsAction);
        selection.setSelectedSiteIDs({ids.last()});
        center.post(NotificationNames::SendToBackAction);
        selection.setSelectedSiteIDs({ids.at(1)});
        handler.copySelectedSites();
        handler.deleteSelectedSites(&stack);
        handler.pasteSites(0, &stack);
    }
    document.settle(true);
    const QByteArray end = dumpOf(document);
    const QImage endCanvas = canvas(document, 0);
    const int steps = stack.index();
    ASSERT_GT(steps, 0);

    while (stack.canUndo())
        stack.undo();
    document.settle(true);
    if (dumpOf(document) != start)
        disagree(0, "undo all", "the document differs from the one opened, " + firstDifference(start, dumpOf(document)));
    compare(0, "undo all, canvas", startCanvas, canvas(document, 0), 0);
    while (stack.canRedo())
        stack.redo();
    document.settle(true);
    EXPECT_EQ(stack.index(), steps);
    if (dumpOf(document) != end)
        disagree(0, "redo all", "the document differs from the one edited, " + firstDifference(end, dumpOf(document)));
    compare(0, "redo all, canvas", endCanvas, canvas(document, 0), 0);
}

// Everything of each page copied and pasted into an empty blank of the same
// size: the page draws the same, each picture is stored once, and the saved
// blank holds no picture that no site uses.
TEST_P(Equivalence, EverythingCopiedIntoAnEmptyBlankDrawsTheSame)
{
    EditorDocument& source = open(path);
    const int pages = pageCount(source);
    QMRFFile blank = *source.handler().qmrfFile();
    for (auto& panel : blank.zedocument.greetingCard.panels)
        panel.sites.clear();
    blank.zedocument.resource.graphicData.entries.clear();
    blank.zedocument.resource.graphicData.dataCount = 0;
    // Beside the design, where the library keeps it, and named after it: a
    // calendar's blank is then the same calendar (a calendar is told by its
    // folder, a template by the design code in its name), and draws the
    // month grids the copied page is drawn with.
    const QString blankPath = QFileInfo(path).absolutePath() + QStringLiteral("/Blank ") + QFileInfo(path).fileName();
    QFile::remove(blankPath);
    {
        QFile file(blankPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*blank.serialize());
    }
    EditorDocument& target = open(blankPath);
    SiteSelectionManager& selection = root->editing().selectionManager();
    for (int page = 0; page < pages; ++page) {
        const auto& sites = source.handler().qmrfFile()->zedocument.greetingCard.panels[page].sites;
        if (sites.isEmpty())
            continue;
        const qsizetype count = sites.size();
        // Every site of the page, in the order the page stacks them.
        QSet<QString> all;
        for (const Site& site : sites) {
            if (site.siteUUID)
                all.insert(*site.siteUUID);
        }
        root->editing().panelState().updateKeyWindow(&window);
        selection.setSelectedSiteIDs(all);
        ASSERT_TRUE(source.handler().copySelectedSites());
        target.handler().pasteSites(page, &target.undoStack());
        target.settle(true);
        const qsizetype pasted = target.handler().qmrfFile()->zedocument.greetingCard.panels[page].sites.size();
        if (pasted != count)
            disagree(page, "copy everything and paste",
                     std::to_string(pasted) + " of " + std::to_string(count) + " objects pasted");
        // A paste lands a little right of and below what was copied, so that
        // it never hides its original, and is kept together inside the page;
        // moved back by how far the objects went together (their middle, as
        // a paste may stack them otherwise), it covers the page copied.
        const auto& landed = target.handler().qmrfFile()->zedocument.greetingCard.panels[page].sites;
        if (landed.size() != sites.size())
            continue;
        const auto middle = [](const ChunkedList<Site>& all) {
            QPointF sum;
            for (const Site& site : all)
                sum += QPointF(site.placement.pivot.x, site.placement.pivot.y);
            return sum / double(all.size());
        };
        const QPointF went = middle(landed) - middle(sites);
        const double dx = went.x();
        const double dy = went.y();
        QStringList pastedIDs;
        for (const Site& site : landed) {
            if (site.siteUUID)
                pastedIDs << *site.siteUUID;
        }
        for (const QString& id : pastedIDs)
            target.handler().moveSite(id, -dx, -dy, &target.undoStack());
        target.settle(true);
        compare(page, "copy everything and paste, drawn", drawn(source, page), drawn(target, page));
    }
    const QString saved = home.filePath(QStringLiteral("pasted.qmrf"));
    ASSERT_FALSE(target.handler().saveAs(saved, target.wrapper().get()));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto read = QMRFFile::parse(file.readAll());
    ASSERT_TRUE(read);
    // Which pictures the sites use: any text of a site naming the entry's id.
    QStringList used;
    for (const auto& panel : read->zedocument.greetingCard.panels) {
        for (const Site& site : panel.sites) {
            for (const SharedOptional<QString>& name :
                 {site.miscGraphicFile, site.photoUUID, site.photoPath, site.originalPath})
                if (name)
                    used << *name;
        }
    }
    if (storedTwice(storedPictures(*read), storedPictures(*source.handler().qmrfFile())))
        disagree(-1, "pictures of the pasted copy", "a picture is stored more often than in the design copied");
    for (const auto& entry : read->zedocument.resource.graphicData.entries) {
        const bool isUsed = std::any_of(used.cbegin(), used.cend(),
                                        [&](const QString& name) { return name.contains(entry.resID); });
        if (!isUsed)
            disagree(-1, "pictures of the pasted copy",
                     "the saved file holds picture " + entry.resID.toStdString() + " that no site uses");
    }
}

// Where a page's part of a sheet is: its half of a single fold, its quarter
// of a quarter fold, else the sheet.
QRectF partAround(QPointF at, QSizeF sheet, std::optional<PrintFormat> fold, int pagesOnSheet)
{
    const double w = sheet.width();
    const double h = sheet.height();
    if (fold == PrintFormat::singleFold || (!fold && pagesOnSheet == 2)) {
        // The fold runs across the sheet's longer side.
        if (h >= w)
            return at.y() < h / 2 ? QRectF(0, 0, w, h / 2) : QRectF(0, h / 2, w, h / 2);
        return at.x() < w / 2 ? QRectF(0, 0, w / 2, h) : QRectF(w / 2, 0, w / 2, h);
    }
    if (fold == PrintFormat::quarterFold)
        return QRectF(at.x() < w / 2 ? 0 : w / 2, at.y() < h / 2 ? 0 : h / 2, w / 2, h / 2);
    return QRectF(QPointF(0, 0), sheet);
}

// The direction (in sheet coordinates, y down) a page's left edge faces
// after `quarterTurns` clockwise turns.
QPointF leftOf(int quarterTurns)
{
    QPointF left(-1, 0);
    for (int i = 0; i < ((quarterTurns % 4) + 4) % 4; ++i)
        left = QPointF(-left.y(), left.x());
    return left;
}

// Every print layout the design's kind offers, on Letter and A4, portrait
// and landscape: each page cut out of its sheet is the page (the right one,
// the right way up, in proportion), within its part and filling it; folded,
// the spine of a card is the fold between its front and back and between its
// inside pages.
TEST_P(Equivalence, EveryPrintLayoutCutsAndFoldsIntoThePages)
{
    EditorDocument& document = open(path);
    const int pages = pageCount(document);
    const auto& card = document.handler().qmrfFile()->zedocument.greetingCard;
    const ProjectType projectType = card.projectType;
    const CardType cardType = card.cardType;
    QList<PrintPage> printPages;
    QList<QImage> shown;
    for (int page = 0; page < pages; ++page) {
        printPages << PrintPage::fromRenderedImage(document.pages(SiteArtwork::Download::never)(page, dpi), dpi);
        shown << canvas(document, page);
    }
    const bool folded = pages == 4 && (projectType == ProjectType::greetingCard || projectType == ProjectType::invitation);
    QList<std::optional<PrintFormat>> formats{std::nullopt};
    if (folded)
        formats = {PrintFormat::singleFold, PrintFormat::quarterFold};
    for (PaperSizeOption paper : PrintOptions::paperSizes()) {
        for (PaperOrientation orientation : {PaperOrientation::portrait, PaperOrientation::landscape}) {
            for (const std::optional<PrintFormat>& format : formats) {
                PrintManager manager;
                manager.setPaperSize(paper);
                manager.setPaperOrientation(orientation);
                manager.setPlainOrientation(orientation);
                if (format)
                    manager.setPrintFormat(*format);
                KeptPrintJobs backend;
                manager.printPages(printPages, projectType, cardType, backend);
                const std::string layout = PrintOptions::rawValue(paper).toStdString() + " "
                                         + PrintOptions::rawValue(orientation).toStdString()
                                         + (format ? ", " + PrintOptions::rawValue(*format).toStdString() : "");
                if (backend.jobs.size() != 1) {
                    disagree(-1, "print " + layout, "no print job");
                    continue;
                }
                const PrintJob& job = backend.jobs[0];
                QList<PrintPage> jobPages = job.pages;
                for (int s = 0; s < job.sheets.size(); ++s) {
                    const PrintSheet& sheet = job.sheets[s];
                    const QImage printed = PrintSheets::render(sheet, jobPages, 1);
                    std::map<int, SheetPlacement> placed;
                    for (const SheetPlacement& p : sheet.placements)
                        placed[p.page] = p;
                    for (const SheetPlacement& p : sheet.placements) {
                        if (p.page < 0 || p.page >= pages) {
                            disagree(-1, "print " + layout, "a sheet places a page the design lacks");
                            continue;
                        }
                        const QSizeF page = printPages[p.page].size;
                        const QSizeF turned = p.quarterTurns % 2 ? page.transposed() : page;
                        const double across = p.rect.width() / turned.width();
                        const double down = p.rect.height() / turned.height();
                        if (std::abs(across - down) > 0.01 * std::max(across, down))
                            disagree(p.page, "print " + layout, "the page is out of proportion");
                        const QRectF part = partAround(p.rect.center(), sheet.size, format,
                                                       int(sheet.placements.size()));
                        if (!part.adjusted(-0.5, -0.5, 0.5, 0.5).contains(p.rect) && folded)
                            disagree(p.page, "print " + layout, "the page runs out of its part of the fold");
                        const double fill = (p.rect & part).width() * (p.rect & part).height()
                                          / (part.width() * part.height());
                        if (folded && fill < 0.6)
                            disagree(p.page, "print " + layout,
                                     "the page fills " + std::to_string(int(fill * 100)) + " % of its part");
                        // Cut out, turned back upright and brought to the page's size.
                        const QImage cut = printed.copy(p.rect.toAlignedRect().intersected(printed.rect()));
                        QTransform back;
                        back.rotate(-90.0 * p.quarterTurns);
                        const QImage upright = cut.transformed(back).scaled(
                            shown[p.page].size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                        compare(p.page, "print " + layout + ", page cut out vs canvas", shown[p.page], upright, 0.03);
                    }
                    // The spine: the front's left edge and the inside right's face the
                    // fold to their partner, the back's and inside left's right edges do.
                    if (folded) {
                        const std::pair<int, int> partners[] = {{0, 3}, {2, 1}};
                        for (const auto& [leftToSpine, rightToSpine] : partners) {
                            if (!placed.count(leftToSpine) || !placed.count(rightToSpine))
                                continue;
                            const SheetPlacement& a = placed[leftToSpine];
                            const SheetPlacement& b = placed[rightToSpine];
                            const QPointF towards = b.rect.center() - a.rect.center();
                            const QPointF aLeft = leftOf(a.quarterTurns);
                            const QPointF bRight = -leftOf(b.quarterTurns);
                            if (QPointF::dotProduct(aLeft, towards) <= 0 || QPointF::dotProduct(bRight, -towards) <= 0)
                                disagree(leftToSpine, "print " + layout,
                                         "folded, the pages do not open at the spine the right way");
                        }
                    }
                }
            }
        }
    }

    // The window's print of `printed` on Letter portrait, its sheets kept.
    const auto printOnLetterPortrait = [&](const QList<PrintPage>& printed, KeptPrintJobs& backend) {
        PrintManager manager;
        manager.setPaperSize(PaperSizeOption::usLetterBorderless);
        manager.setPaperOrientation(PaperOrientation::portrait);
        manager.setPlainOrientation(PaperOrientation::portrait);
        manager.printPages(printed, projectType, cardType, backend);
    };

    // The first page printed at the resolution print is made at, on Letter
    // portrait, where it lies on its sheet at its own size: the canvas at
    // that resolution.
    {
        QList<PrintPage> finePages;
        for (int page = 0; page < pages; ++page)
            finePages << PrintPage::fromRenderedImage(document.pages(SiteArtwork::Download::never)(page, outputDpi), outputDpi);
        KeptPrintJobs backend;
        printOnLetterPortrait(finePages, backend);
        const double scale = outputDpi / 72.0;
        const QImage fine = canvas(document, 0, outputDpi);
        bool compared = false;
        for (const PrintSheet& sheet : backend.jobs.isEmpty() ? QList<PrintSheet>() : backend.jobs[0].sheets) {
            for (const SheetPlacement& p : sheet.placements) {
                if (p.page != 0 || compared)
                    continue;
                const QSizeF page = finePages.value(p.page).size;
                const QSizeF turned = p.quarterTurns % 2 ? page.transposed() : page;
                const double across = p.rect.width() / turned.width();
                const double down = p.rect.height() / turned.height();
                compared = true;
                if (std::abs(across / down - 1) > 0.002) {
                    disagree(0, "print at 300 dpi, page cut out vs canvas",
                             "the page is stretched on its sheet: " + std::to_string(across) + " across, "
                                 + std::to_string(down) + " down");
                    continue;
                }
                const QImage printed = PrintSheets::render(sheet, backend.jobs[0].pages, scale);
                const QRect cut(QPointF(p.rect.topLeft() * scale).toPoint(), QPointF(p.rect.bottomRight() * scale).toPoint());
                QTransform back;
                back.rotate(-90.0 * p.quarterTurns);
                const QImage cutOut = printed.copy(cut.adjusted(0, 0, -1, -1)).transformed(back);
                if (std::abs(across - 1) <= 0.002) {
                    compareFine(0, "print at 300 dpi, page cut out vs canvas", fine, cutOut);
                } else {
                    // Scaled to its sheet: held against the canvas at a
                    // resolution both come to by scaling down.
                    const QImage coarse = canvas(document, 0, 36);
                    compare(0, "print at 300 dpi, page cut out vs canvas", coarse,
                            cutOut.scaled(coarse.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                }
            }
        }
        // A check that compared nothing holds nothing: the first page is on
        // a sheet of the print, or the print lost it.
        if (!compared)
            disagree(0, "print at 300 dpi, page cut out vs canvas", "the first page lies on no sheet of the print");
    }

    // The tool's print to a file, on Letter portrait, is the window's.
    const QString printedPath = home.filePath(QStringLiteral("print.pdf"));
    const ToolRun printed = tool({"print", path, "--pdf", printedPath, "--paper", "letter", "--portrait"});
    EXPECT_EQ(printed.exitCode, 0) << qPrintable(printed.err);
    KeptPrintJobs backend;
    printOnLetterPortrait(printPages, backend);
    QPdfDocument pdf;
    if (printed.exitCode == 0 && backend.jobs.size() == 1 && pdf.load(printedPath) == QPdfDocument::Error::None) {
        const PrintJob& job = backend.jobs[0];
        if (pdf.pageCount() != job.sheets.size())
            disagree(-1, "print to file vs window's print",
                     std::to_string(pdf.pageCount()) + " sheets, not " + std::to_string(job.sheets.size()));
        for (int s = 0; s < std::min<int>(pdf.pageCount(), job.sheets.size()); ++s) {
            const QImage window = onPaper(PrintSheets::render(job.sheets[s], job.pages, 1));
            compare(s, "print to file vs window's print", window, pdfPage(pdf, s, window.size()), 0.03);
        }
    }
}

std::string designName(const ::testing::TestParamInfo<QString>& info) { return testName(info.param); }

INSTANTIATE_TEST_SUITE_P(SampleDesigns, Equivalence, ::testing::ValuesIn(sampleDesigns()), designName);

} // namespace
