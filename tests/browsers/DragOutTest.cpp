/*
 * Tests dragging a thumbnail out of the catalogue as a PNG image, a file URL and an id, where the
 * file may still have to be fetched. Path building is checked first without any drag. A fixture
 * then drives the drag-out directly: begin() starts a fetch if the local file is missing, urls()
 * on the returned data waits for it or gives up at the limit, and end() closes the drag before the
 * next one. The last test sends mouse events to a real grid, with a substitute runner in place of
 * the platform's drag loop.
 */
#include "BrowsersTestSupport.h"

#include "browsers/ThumbnailCell.h"
#include "browsers/ThumbnailDragOut.h"
#include "browsers/ThumbnailGridModel.h"
#include "browsers/ThumbnailGridView.h"

#include <QDrag>
#include <QElapsedTimer>
#include <QPromise>
#include <QTest>

using namespace browsertest;
using thumbtest::spinUntil;
using SiteType = ThumbnailDragOut::SiteType;

namespace {

// Builds an item with a 12x10 blue image, or with a null image when withImage is false, which the
// tests use for cells that must refuse to drag or to encode.
ThumbnailItem itemOf(const QString& categoryPath, const QString& name, bool withImage = true)
{
    ThumbnailItem item;
    item.contentFile = thumbtest::file(name);
    item.relativeCategoryPath = categoryPath;
    if (withImage) {
        item.image = QImage(12, 10, QImage::Format_ARGB32);
        item.image.fill(Qt::blue);
    }
    return item;
}

TEST(DragOutFile, TheLibraryFileTakesItsExtensionFromTheSiteType)
{
    QTemporaryDir home;
    // A dotted folder on the way: only the file name's suffix is replaced.
    const QString library = home.filePath(".local/share/Backup");
    CatalogueOpener::Environment opening;
    opening.libraryFolder = [library]() -> std::optional<QString> { return library; };
    const ThumbnailDragOut::Environment env = ThumbnailDragOut::environmentFrom(opening);
    struct Case {
        const char* category;
        const char* name;
        SiteType siteType;
        const char* expected;
    };
    // A shape becomes .pdf and a frame .png, while a graphic keeps its name. "Heart" has no
    // suffix, so as a shape it gains .pdf; cutting at the last dot of the whole path would instead
    // hit ".local" and lose the folders after it.
    const Case cases[] = {
        {"Basic Shapes/Stars", "Star.jpg", SiteType::shape, "Graphics/Basic Shapes/Stars/Star.pdf"},
        {"_Photo Frames", "Gold.jpg", SiteType::frame, "Graphics/_Photo Frames/Gold.png"},
        {"Clip Art", "Sun.jpg", SiteType::graphic, "Graphics/Clip Art/Sun.jpg"},
        {"Shapes", "Heart", SiteType::shape, "Graphics/Shapes/Heart.pdf"},
        {"Shapes", "Heart", SiteType::graphic, "Graphics/Shapes/Heart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(env.localFile(itemOf(c.category, c.name), c.siteType),
                  library + QLatin1Char('/') + QLatin1String(c.expected));
    }
    // Names that would leave the library folder give no file.
    EXPECT_FALSE(env.localFile(itemOf("../..", "x.jpg"), SiteType::graphic));
}

// A drag-out whose fetch the test answers by hand.
class DragOutRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        present = folder.filePath("present.pdf");
        writeFile(present, "%PDF-1.4");
        ThumbnailDragOut::Environment env;
        // Only "Present.jpg" maps to a file that exists. Any other name maps to missing.pdf, which
        // is never written, so begin() has to fetch.
        env.localFile = [this](const ThumbnailItem& item, SiteType) -> std::optional<QString> {
            return folder.filePath(item.contentFile.name == "Present.jpg" ? "present.pdf" : "missing.pdf");
        };
        env.fetch = [this](const ThumbnailItem&, SiteType) {
            ++fetches;
            // Started but not finished, so the future stays pending until a test answers it. Each
            // fetch replaces the previous promise, so a test can answer only the latest one.
            promise = std::make_shared<QPromise<std::optional<QString>>>();
            promise->start();
            return promise->future();
        };
        env.timeout = limit;
        dragOut = std::make_unique<ThumbnailDragOut>(ContentType::graphics, SiteType::shape, std::move(env));
    }

    // Answers the fetch after `after` with a file it has written.
    void answerAfter(std::chrono::milliseconds after)
    {
        // The timer fires only while an event loop runs, which here is the wait inside urls(). The
        // promise is dereferenced at that moment, so begin() must already have started a fetch.
        // The file is fetched.pdf and not missing.pdf, which proves that urls() returns the path
        // the fetch delivered.
        QTimer::singleShot(after, [this] {
            const QString path = folder.filePath("fetched.pdf");
            writeFile(path, "%PDF-1.4");
            promise->addResult(std::optional<QString>(path));
            promise->finish();
        });
    }

    // Used both as the drag-out's timeout and in the timing checks, so the delays chosen in the
    // tests, such as 240 ms, must stay well below it.
    static constexpr std::chrono::milliseconds limit{600};
    QTemporaryDir folder;
    QString present;
    int fetches = 0;
    std::shared_ptr<QPromise<std::optional<QString>>> promise;
    // Declared last and so destroyed first, while the folder and promise its callbacks reach
    // through the fixture still exist.
    std::unique_ptr<ThumbnailDragOut> dragOut;
};

TEST_F(DragOutRequests, TheFileArrivesWithinTheLimitOrTheRequestTimesOut)
{
    struct Case {
        const char* what;
        const char* name;
        std::optional<std::chrono::milliseconds> answer; // none: held
        const char* file;                                // none: timed out
    };
    const Case cases[] = {
        {"present", "Present.jpg", std::nullopt, "present.pdf"},
        {"fetched well within the limit", "Missing.jpg", std::chrono::milliseconds(240), "fetched.pdf"},
        {"held past the limit", "Missing.jpg", std::nullopt, nullptr},
    };
    // All cases share one drag-out, so each pass must end its drag and settle its promise before
    // the next begins.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fetches = 0;
        const ThumbnailItem item = itemOf("Shapes", c.name);
        std::unique_ptr<QMimeData> data(dragOut->begin(item));
        ASSERT_TRUE(data);
        EXPECT_EQ(dragOut->draggedFile(), item.contentFile.id);
        // The fetch starts in begin(), before any target has asked for the file; a file already
        // present needs none.
        EXPECT_EQ(fetches, QLatin1String(c.name) == "Present.jpg" ? 0 : 1);
        EXPECT_TRUE(data->hasUrls());
        if (c.answer)
            answerAfter(*c.answer);
        // The interface keeps running while the request waits.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        QElapsedTimer clock;
        clock.start();
        // This call blocks until the file arrives or the limit passes, so the answer and the
        // ticker have to be set up before it.
        const QList<QUrl> urls = data->urls();
        const qint64 waited = clock.elapsed();
        auto* mime = static_cast<ThumbnailMimeData*>(data.get());
        if (c.file) {
            ASSERT_EQ(urls.size(), 1);
            EXPECT_EQ(urls[0], QUrl::fromLocalFile(folder.filePath(c.file)));
            EXPECT_TRUE(mime->lastError().isEmpty());
            EXPECT_LT(waited, limit.count());
        } else {
            EXPECT_TRUE(urls.isEmpty());
            EXPECT_EQ(mime->lastError(), "Download timed out");
            // The 5 ms of slack allows for a timer firing slightly early. A 10 ms ticker could
            // fire about 60 times in 600 ms, so more than 5 ticks shows a live event loop even on
            // a slow machine.
            EXPECT_GE(waited, limit.count() - 5);
            EXPECT_GT(ticks, 5);
        }
        // Delivered or given up: the cell is drawn opaque again.
        EXPECT_FALSE(dragOut->draggedFile());
        dragOut->end();
        // The promise is null when the file was present and finished when it was answered; only
        // the held case is still open, and it is closed here with an empty result.
        if (promise && !promise->future().isFinished()) {
            promise->addResult(std::optional<QString>());
            promise->finish();
        }
        promise.reset();
    }
}

TEST_F(DragOutRequests, TheLimitCountsFromEachRequest)
{
    const ThumbnailItem item = itemOf("Shapes", "Missing.jpg");
    std::unique_ptr<QMimeData> data(dragOut->begin(item));
    // Long after the drag began, a request still waits its whole limit.
    QTest::qWait(int(limit.count()));
    // Armed after the wait, or it would fire during it. The answer comes about 900 ms after
    // begin() but 300 ms into the request, so a limit counted from the start of the drag would
    // already have expired.
    answerAfter(std::chrono::milliseconds(limit.count() / 2));
    ASSERT_EQ(data->urls().size(), 1);
    dragOut->end();
}

TEST_F(DragOutRequests, ThePngIsTheThumbnailOrAnError)
{
    const ThumbnailItem item = itemOf("Shapes", "Present.jpg");
    std::unique_ptr<QMimeData> data(dragOut->begin(item));
    // The list comparison is ordered, so the image must be offered ahead of the file.
    EXPECT_EQ(data->formats(), (QStringList{"image/png", "text/uri-list", "application/x-tallowby-catalogue-file"}));
    EXPECT_EQ(data->data("application/x-tallowby-catalogue-file"),
              item.contentFile.id.toByteArray(QUuid::WithoutBraces));
    const QImage decoded = QImage::fromData(data->data("image/png"), "PNG");
    EXPECT_EQ(decoded.size(), item.image.size());
    EXPECT_EQ(decoded.pixelColor(3, 3), QColor(Qt::blue));

    // A thumbnail that cannot be encoded.
    auto drag = std::make_shared<ThumbnailDragOut::Drag>();
    // A null image cannot be written as PNG. The drag is put together by hand because begin()
    // returns nothing for an item without an image.
    drag->item = itemOf("Shapes", "Broken.jpg", false);
    ThumbnailMimeData broken(*dragOut, drag);
    EXPECT_TRUE(broken.data("image/png").isEmpty());
    EXPECT_EQ(broken.lastError(), "Unable to create PNG data");
    dragOut->end();
}

TEST_F(DragOutRequests, DesignsBlanksAndCellsWithoutImageStartNoDrag)
{
    for (ContentType type : {ContentType::layouts, ContentType::blanks}) {
        // Takes over the fixture's environment, so the item's file is present and the content type
        // alone is the reason for the refusal.
        ThumbnailDragOut other(type, SiteType::unknown, dragOut->environment());
        EXPECT_EQ(other.begin(itemOf("Cards", "Present.jpg")), nullptr);
        EXPECT_FALSE(other.draggedFile());
    }
    EXPECT_EQ(dragOut->begin(itemOf("Shapes", "Present.jpg", false)), nullptr);
    EXPECT_FALSE(dragOut->draggedFile());
    EXPECT_EQ(fetches, 0);
}

// The grid's cell as the drag source, against the in-process server.
class GridDragOut : public BrowserTest {};

TEST_F(GridDragOut, AnImageOnlyDropLeavesTheCellOpaqueAndTheFileIsFetched)
{
    ContentCategory shapes = thumbtest::category("Shapes", {"Heart"});
    serve("Graphics/Shapes/Heart", thumbtest::pngBytes(5, QSize(20, 20)));
    serve("Graphics/Shapes/Heart.pdf", pdfBytes(Qt::red));
    // The grid refers to this manager, so it is declared first and outlives the grid.
    ThumbnailManager manager(managerEnvironment());
    ThumbnailGridView grid(manager, ContentType::graphics, SiteType::shape, center, openingEnvironment());
    grid.resize(400, 300);
    grid.setCategory(shapes);
    grid.show();
    // The press below needs a laid-out cell whose image has loaded, since a cell without one
    // starts no drag.
    ASSERT_TRUE(spinUntil([&] { return grid.gridModel().rowCount() == 1 && grid.gridModel().item(0).hasImage(); }));

    ThumbnailDragOut* dragOut = grid.cell().dragOut();
    ASSERT_TRUE(dragOut);
    bool halfOpaque = false;
    QStringList offered;
    int runs = 0;
    // The drop target takes the image only and never asks for the file.
    grid.cell().setDragRunner([&](QDrag& drag) {
        ++runs;
        // Recorded inside the runner because the dragged file is set only while the drag runs and
        // is cleared by the time the event returns.
        halfOpaque = dragOut->draggedFile() == grid.gridModel().item(0).contentFile.id;
        offered = drag.mimeData()->formats();
        EXPECT_FALSE(drag.mimeData()->data("image/png").isEmpty());
        return Qt::CopyAction;
    });
    const QPoint from = grid.visualRect(grid.gridModel().index(0)).center();
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, from);
    // Made by hand to carry the held left button, as a real move does. The 30 pixels are well past
    // Qt's usual drag start distance of 10, and sendEvent delivers it synchronously, so the runner
    // has finished by the next check.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 0)), grid.viewport()->mapToGlobal(QPointF(from + QPoint(30, 0))),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid.viewport(), &move);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(halfOpaque);
    EXPECT_EQ(offered, (QStringList{"image/png", "text/uri-list", "application/x-tallowby-catalogue-file"}));
    // No URL was requested, so it is the end of the drag, and not the delivery of a file, that
    // clears this.
    EXPECT_FALSE(dragOut->draggedFile());
    // Fetched from the start of the drag, as the shape's PDF.
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(libraryFile("Graphics/Shapes/Heart.pdf")).isFile(); }));

    // A second drag finds the file present and hands it over at once.
    grid.cell().setDragRunner([&](QDrag& drag) {
        const QList<QUrl> urls = drag.mimeData()->urls();
        EXPECT_EQ(urls, QList<QUrl>{QUrl::fromLocalFile(libraryFile("Graphics/Shapes/Heart.pdf"))});
        return Qt::CopyAction;
    });
    // Calls the cell directly, without mouse events; the URL check sits in the runner because the
    // mime data belongs to the running drag.
    EXPECT_TRUE(grid.cell().drag(grid.gridModel().item(0), grid.viewport()));
    EXPECT_FALSE(dragOut->draggedFile());
}

} // namespace
