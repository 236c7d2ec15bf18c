// Export of a document's pages as JPEG files: from the document object of a
// window (the application root's path) and from qmrf-tool export-jpeg; the
// files' names and sizes, pages that cannot be drawn or written named in the
// report, and the texts the window's dialogs show.
#include "../export/ExportTestSupport.h"

#include "app/AppServices.h"
#include "editor/EditorDocument.h"
#include "export/JpegExport.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <QMutex>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>

#include <atomic>

#include <sys/inotify.h>
#include <unistd.h>

using namespace testexport;

namespace {

// A folded card's four 5 x 7 inch pages, each with the square of its panel's
// colour one inch from its top left corner, 3 inches wide, on nothing.
QMRFFile fourPageCard()
{
    // Lengths are in thousandths of an inch: 5000 x 7000 at 300 dpi gives 1500 x 2100 pixels, the
    // size expectCardPage asks for. A change of size or dpi here must be carried over to that
    // check and to the two sample points below.
    QMRFFile card = colouredDocument(4);
    auto& greetingCard = card.zedocument.greetingCard;
    greetingCard.dpi = 300;
    for (auto& panel : greetingCard.panels) {
        panel.layoutWidth = 5000;
        panel.layoutHeight = 7000;
        // The square keeps its place from the top left corner of the smaller page.
        for (auto& site : panel.sites) {
            // The sums hold for a pivot measured from the page's middle. Narrowing the page from
            // 8500 to 5000 moves its left edge 1750 nearer the middle, and shortening it from
            // 11000 to 7000 moves the top edge 2000 nearer, so the pivot moves by as much.
            site.placement.pivot.x += (8500 - 5000) / 2.0;
            site.placement.pivot.y += (11000 - 7000) / 2.0;
        }
    }
    return card;
}

// At 300 dpi: the square's middle, and a point of bare paper below it.
constexpr QPoint squareMiddle(600, 600);
// With the square one inch in and three inches wide, it covers pixels 300 to 1200 both ways. 600
// lies inside that, while 1800 is two inches below its lower edge and still within the page's 2100
// rows.
constexpr QPoint barePaper(750, 1800);

// JPEG is lossy, so colours are compared channel by channel with some play: against 255, a value
// of 239 passes and 238 does not. Alpha is left out.
bool near(const QColor& a, const QColor& b, int tolerance = 16)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The ASSERT on a null image leaves only this function, so no pixel of an unread page is asked
// for, and the caller goes on to its next page. The trace puts the file's path on each failure
// reported from here.
void expectCardPage(const QString& path, int panel)
{
    SCOPED_TRACE(path.toStdString());
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage page = reader.read();
    ASSERT_FALSE(page.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(page.size(), QSize(1500, 2100));
    EXPECT_TRUE(near(page.pixelColor(squareMiddle), panelColour(panel))) << page.pixelColor(squareMiddle).name().toStdString();
    // Laid on white: no black where nothing was drawn.
    EXPECT_TRUE(near(page.pixelColor(barePaper), Qt::white)) << page.pixelColor(barePaper).name().toStdString();
}

// Fixture giving each test its own temporary home and work folders, an application root built on
// them, and a saved four-page card. Tests of the window's export go through open() and exportTo();
// tests of the tool use only the folders and the saved card.
class JpegExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on
        // both folders being there.
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(work.isValid());
        settings = std::make_unique<SettingsStore>(home.filePath(QStringLiteral("settings.conf")));
        AppServices::Options options;
        // The options carry plain pointers to the settings and the notification center, so both
        // belong to the fixture and outlive the root.
        options.settings = settings.get();
        options.center = &center;
        root = std::make_unique<AppServices>(std::move(options));
        saveDocument(fourPageCard(), cardPath);
    }
    void TearDown() override
    {
        // The document was made by the root, so it goes first.
        document.reset();
        root.reset();
    }

    // May be called again within a test: the new document takes the place of the one before. A
    // failed ASSERT here ends only open(), not the test that called it.
    void open(const QString& path)
    {
        document = root->makeDocument();
        ASSERT_TRUE(document->open(path));
        document->settle();
    }

    // One export through the exporter the window uses, waited for.
    JpegExportOutcome exportTo(JpegExporter& exporter, const QString& basePath)
    {
        // The spy has to be there before the export starts, or the signal could be missed. Its
        // wait() runs an event loop and counts only signals arriving during the wait, so this
        // relies on finished not being emitted from within the start itself.
        QSignalSpy finished(&exporter, &JpegExporter::finished);
        EXPECT_TRUE(document->startJpegExport(exporter, basePath));
        EXPECT_TRUE(finished.wait(60000));
        // After a timeout the spy is empty and first() would be invalid; a default outcome lets
        // the caller's own checks fail instead of crashing.
        return finished.isEmpty() ? JpegExportOutcome() : finished.first().first().value<JpegExportOutcome>();
    }

    // Lists plain files only, sorted by name: a folder called Card_Page2.jpg is left out, and so
    // are hidden files. A folder that does not exist gives an empty list, so tests may call this
    // before anything has been made.
    QStringList jpegFiles() const
    {
        return QDir(out).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    }

    // The order of these members matters: cardPath and out are built from work, so work has to be
    // declared before them. Destruction runs the other way, with the folders going last.
    QTemporaryDir home;
    QTemporaryDir work;
    NotificationCenter center;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppServices> root;
    std::unique_ptr<EditorDocument> document;
    const QString cardPath = work.filePath(QStringLiteral("card.qmrf"));
    const QString out = work.filePath(QStringLiteral("out"));
};

} // namespace

TEST_F(JpegExportTest, AFourPageCardGivesOneFileOfItsSizePerPage)
{
    open(cardPath);
    ASSERT_TRUE(QDir().mkpath(out));
    JpegExporter exporter;
    const JpegExportOutcome outcome = exportTo(exporter, QDir(out).filePath(QStringLiteral("Card")));

    EXPECT_EQ(outcome.status, JpegExportOutcome::Status::exported);
    EXPECT_TRUE(outcome.failedPages.isEmpty());
    EXPECT_EQ(jpegFiles(), (QStringList{"Card_Page1.jpg", "Card_Page2.jpg", "Card_Page3.jpg", "Card_Page4.jpg"}));
    QStringList expected;
    for (int page = 1; page <= 4; ++page)
        expected << QDir(out).filePath(QStringLiteral("Card_Page%1.jpg").arg(page));
    // The report gives full paths in page order, not merely the right set of names.
    EXPECT_EQ(outcome.written, expected);
    for (int panel = 0; panel < 4; ++panel)
        expectCardPage(expected[panel], panel);
    EXPECT_EQ(outcome.alert(), (JpegExportAlert{QStringLiteral("JPEG Export Successful"),
                                                QStringLiteral("The pages have been exported as JPEG files to:\n") + out, true}));
    // By the time finished has been delivered the exporter must be free again, since the tests
    // below start their next export on the same object straight away.
    EXPECT_FALSE(exporter.isBusy());
}

// The pages are one set: when any page cannot be drawn or written, none
// replaces its old file, and the alert names the pages and the reasons.
TEST_F(JpegExportTest, APageNotWrittenOrNotDrawnKeepsEveryOldPageAndIsNamed)
{
    open(cardPath);
    ASSERT_TRUE(QDir().mkpath(out));
    const QString page2 = QDir(out).filePath(QStringLiteral("Card_Page2.jpg"));
    // Page 2 is missing here because its place holds either a folder or nothing, so it has no old
    // file to keep.
    const QStringList oldPages = {"Card_Page1.jpg", "Card_Page3.jpg", "Card_Page4.jpg"};
    JpegExporter exporter;

    struct Case {
        const char* name;
        bool folderInTheWay;   // a folder where the second page's file would go
        QList<int> undrawable; // panels from 0
        QList<int> failed;     // pages from 1
        JpegExportAlert alert;
    };
    // Panels count from 0 and pages from 1, so undrawable panel 3 is reported as page 4. When the
    // pages failed for different reasons, each reason carries its page number; a single reason
    // stands alone. When no page at all could be drawn, the text is a different one and lists no
    // numbers.
    const QList<Case> cases = {
        {"a folder in the way", true, {}, {2},
         {"JPEG Export Failed", "Failed to export page(s): 2. No page file was written or replaced.\nError: Is a directory"}},
        {"a page not drawn as well", true, {3}, {2, 4},
         {"JPEG Export Failed", "Failed to export page(s): 2, 4. No page file was written or replaced.\nError: page 2: "
                                "Is a directory; page 4: the page could not be drawn"}},
        {"a page not drawn alone", false, {0}, {1},
         {"JPEG Export Failed", "Failed to export page(s): 1. No page file was written or replaced.\nError: the page "
                                "could not be drawn"}},
        {"no page drawn", false, {0, 1, 2, 3}, {1, 2, 3, 4},
         {"JPEG Export Failed", "Could not render any pages for export. Please check the file integrity or console logs."}},
    };
    const std::shared_ptr<const QMRFFile> snapshot = document->snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : oldPages)
            writeFile(QDir(out).filePath(name), "old");
        // The folder from one case is still there in the next, so cases without it must remove it.
        // Where there is none, rmdir just returns false, which is ignored.
        if (c.folderInTheWay)
            ASSERT_TRUE(QDir().mkpath(page2));
        else
            QDir().rmdir(page2);
        const PageSource drawn = document->pages(SiteArtwork::Download::never);
        // A null image is how a page source says that a page could not be drawn. The list and the
        // real source are captured by value, so the function does not depend on the loop's
        // variables while the export uses it.
        const PageSource pages = [drawn, undrawable = c.undrawable](int panel, double dpi) {
            return undrawable.contains(panel) ? QImage() : drawn(panel, dpi);
        };
        // One exporter serves all the cases, so each gets a new spy; with a shared one, first()
        // would keep returning the first case's outcome.
        QSignalSpy finished(&exporter, &JpegExporter::finished);
        ASSERT_TRUE(exporter.start(snapshot, pages, QDir(out).filePath(QStringLiteral("Card"))));
        ASSERT_TRUE(finished.wait(60000));
        const auto outcome = finished.first().first().value<JpegExportOutcome>();
        EXPECT_EQ(outcome.failedPages, c.failed);
        EXPECT_EQ(outcome.written, QStringList());
        EXPECT_EQ(outcome.alert(), c.alert);
        EXPECT_FALSE(outcome.isComplete());
        for (const QString& name : oldPages)
            EXPECT_EQ(readFile(QDir(out).filePath(name)), QByteArray("old")) << name.toStdString();
        // Hidden files are listed too, so a temporary file left behind would show. In the cases
        // without the folder, this also proves that page 2, though drawn, was not put in place.
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), oldPages);
    }
}

// A nearly full disk takes the small pages and refuses the large ones; the
// old set stays whole either way.
// The window's export of a design with a shape that cannot be drawn: its
// page is not exported, and the alert keeps its texts and names the page,
// the shape and why, as qmrf-tool export-jpeg does.
TEST_F(JpegExportTest, AnObjectThatCannotBeDrawnIsNamedInTheAlert)
{
    ASSERT_TRUE(installBrokenShape());
    ASSERT_TRUE(QDir().mkpath(out));
    // The reason counts panels and sites from 0, as the document does, while the alert around it
    // counts pages from 1: panel 0 is page 1.
    const QString named =
        QStringLiteral("the page could not be drawn whole: panel 0, site 1: shape \"Basic Shapes/Broken.pdf\": Failed to render PDF");
    struct Case {
        const char* what;
        int pages;
        JpegExportAlert alert;
    } cases[] = {
        {"the first of four pages", 4,
         {QStringLiteral("JPEG Export Failed"),
          QStringLiteral("Failed to export page(s): 1. No page file was written or replaced.\nError: ") + named}},
        {"the only page", 1,
         {QStringLiteral("JPEG Export Failed"),
          QStringLiteral("Could not render any pages for export. Please check the file integrity or console logs.\n"
                         "Error: page 1: ") + named}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMRFFile card = fourPageCard();
        // The panel list and the stated count are changed together so that the saved file agrees
        // with itself. Panel 0 survives the cut to one page, and that is where the broken shape
        // goes.
        card.zedocument.greetingCard.panels.resize(c.pages);
        card.zedocument.greetingCard.panelCount = c.pages;
        addBrokenShape(card, 0);
        const QString path = work.filePath(QStringLiteral("broken.qmrf"));
        saveDocument(card, path);
        open(path);
        JpegExporter exporter;
        const JpegExportOutcome outcome = exportTo(exporter, QDir(out).filePath(QStringLiteral("Card")));
        // Only the first page fails in both cases. With four pages the others could have been
        // drawn, yet the empty file list below shows that they were held back too.
        EXPECT_EQ(outcome.failedPages, QList<int>{1});
        EXPECT_EQ(outcome.alert().messageText, c.alert.messageText);
        EXPECT_EQ(outcome.alert().informativeText, c.alert.informativeText);
        EXPECT_EQ(jpegFiles(), QStringList());
    }
}

TEST_F(JpegExportTest, AFullDiskKeepsEveryOldPageAndTheAlertSaysWhy)
{
    open(cardPath);
    ASSERT_TRUE(QDir().mkpath(out));
    // Pages 1 and 3 are noise, whose JPEG is far larger than a plain page's.
    const PageSource drawn = document->pages(SiteArtwork::Download::never);
    // Panels 0 and 2, which are pages 1 and 3, are overwritten with random pixels. The generator
    // is seeded with the panel number, so the noise is the same on each run. Filling a row with
    // one quint32 per pixel needs a 32-bit image format; scanLine() detaches, so other copies of
    // the drawn image keep their pixels.
    const PageSource pages = [drawn](int panel, double dpi) {
        QImage page = drawn(panel, dpi);
        if (panel % 2 == 0 && !page.isNull()) {
            QRandomGenerator noise(panel);
            for (int y = 0; y < page.height(); ++y)
                noise.fillRange(reinterpret_cast<quint32*>(page.scanLine(y)), page.width());
        }
        return page;
    };
    struct Case {
        const char* name;
        rlim_t room;
        QList<int> failed;
    };
    // 4096 bytes is too little even for a plain page, so all four fail. 400 KiB holds pages 2 and
    // 4 but not the noise, and those two must still be held back because pages 1 and 3 failed.
    const Case cases[] = {
        {"room for no page", 4096, {1, 2, 3, 4}},
        {"room for the plain pages", 400 * 1024, {1, 3}},
    };
    const std::shared_ptr<const QMRFFile> snapshot = document->snapshot();
    JpegExporter exporter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int page = 1; page <= 4; ++page)
            writeFile(QDir(out).filePath(QStringLiteral("Card_Page%1.jpg").arg(page)), "old");
        QSignalSpy finished(&exporter, &JpegExporter::finished);
        {
            // The block keeps the limit in force through the wait, as the files are written while
            // the test waits, and ends it before the results are read and the next case writes its
            // old pages.
            FileSizeLimit limit(c.room);
            ASSERT_TRUE(exporter.start(snapshot, pages, QDir(out).filePath(QStringLiteral("Card"))));
            ASSERT_TRUE(finished.wait(60000));
        }
        const auto outcome = finished.first().first().value<JpegExportOutcome>();
        EXPECT_EQ(outcome.failedPages, c.failed);
        EXPECT_EQ(outcome.written, QStringList());
        QStringList numbers;
        for (int page : c.failed)
            numbers << QString::number(page);
        EXPECT_EQ(outcome.alert(),
                  (JpegExportAlert{QStringLiteral("JPEG Export Failed"),
                                   QStringLiteral("Failed to export page(s): %1. No page file was written or "
                                                  "replaced.\nError: File too large")
                                       .arg(numbers.join(QStringLiteral(", ")))}));
        // Four files, hidden ones included: no partly written page is left beside the old ones.
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 4);
        for (int page = 1; page <= 4; ++page)
            EXPECT_EQ(readFile(QDir(out).filePath(QStringLiteral("Card_Page%1.jpg").arg(page))), QByteArray("old"))
                << page;
    }
}

// The pages replace the old ones one rename right after another: a folder
// sync waits on the disk, and an export killed during such a wait between
// two renames would leave new pages beside old ones. The folder is synced
// once, after the last page (seen here as the folder being opened).
TEST(JpegExportSet, ThePagesArePutInPlaceWithNoWaitOnTheDiskBetweenThem)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString base = work.filePath(QStringLiteral("Card"));
    for (int page = 1; page <= 4; ++page)
        writeFile(JpegExport::pageFilePath(base, page), "old");
    // The watch is non-blocking so that the reading loop below ends when no events remain, instead
    // of hanging.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    // Added only after the old pages were written, so making them leaves no events. Anything that
    // opens this folder between here and the reading loop, even a listing of it, would be counted
    // as a sync.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(work.path()).constData(), IN_MOVED_TO | IN_OPEN), 0);

    const PageSource pages = [](int, double) {
        QImage page(40, 40, QImage::Format_RGB32);
        page.fill(Qt::blue);
        return page;
    };
    // This call does the whole export before it returns, so its events are already queued when
    // reading begins.
    const JpegExportOutcome outcome = JpegExporter::exportPages(4, pages, base);
    ASSERT_TRUE(outcome.isComplete());

    // What happened to the folder, in order: "page" for a page put in
    // place, "sync" for the folder itself opened.
    QStringList happened;
    // One read can return several events, each a header followed by len bytes of name, so the
    // buffer is aligned for the header and the loop steps by both lengths.
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t length; (length = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // An event on the watched folder itself has no name, which is what tells opening the
            // folder from opening a file in it.
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            if ((event->mask & IN_MOVED_TO) && name.startsWith(QLatin1String("Card_Page")))
                happened << QStringLiteral("page");
            else if ((event->mask & IN_OPEN) && (event->mask & IN_ISDIR) && name.isEmpty())
                happened << QStringLiteral("sync");
            at += sizeof(inotify_event) + event->len;
        }
    }
    // What came before the first rename does not matter and is cut off. From there on the order
    // must match exactly, so a sync between two pages fails, and so does a second one at the end.
    const qsizetype first = happened.indexOf(QStringLiteral("page"));
    ASSERT_GE(first, 0);
    EXPECT_EQ(happened.mid(first), (QStringList{"page", "page", "page", "page", "sync"})) << happened.join(' ').toStdString();
}

TEST_F(JpegExportTest, AtMostTwoPagesAreAliveAndTheWorkIsOffTheCallingThread)
{
    // Twelve pages, each drawn on a worker while the one before is written.
    QMRFFile twelve = letterDocument(12);
    auto snapshot = std::make_shared<const QMRFFile>(twelve);
    std::atomic<int> alive = 0;
    std::atomic<int> mostAlive = 0;
    QList<Qt::HANDLE> drawingThreads;
    QMutex lock;
    const PageSource pages = [&](int, double) {
        {
            // Pages may be drawn on different worker threads, so the list needs the lock; the
            // counters are atomic instead.
            QMutexLocker locker(&lock);
            drawingThreads << QThread::currentThreadId();
        }
        const int now = ++alive;
        int most = mostAlive.load();
        // Raises the maximum without a lock. If another thread changed it meanwhile, the exchange
        // fails and loads the new value into most, and the loop ends once that is at least now.
        // With now 2 and most 1, it stores 2.
        while (now > most && !mostAlive.compare_exchange_weak(most, now)) {
        }
        // The page's pixels are its own; when the last copy goes, so does its count.
        auto* pixels = new uchar[30 * 40 * 4]();
        // QImage does not own a buffer passed in like this; it calls the cleanup function when the
        // last image sharing the buffer goes. That function frees the pixels and lowers the count,
        // so alive follows the buffer's real lifetime and not that of one QImage object.
        return QImage(
            pixels, 30, 40, 30 * 4, QImage::Format_ARGB32_Premultiplied,
            [](void* info) {
                auto* data = static_cast<std::pair<uchar*, std::atomic<int>*>*>(info);
                delete[] data->first;
                --*data->second;
                delete data;
            },
            new std::pair<uchar*, std::atomic<int>*>(pixels, &alive));
    };
    JpegExporter exporter;
    QSignalSpy finished(&exporter, &JpegExporter::finished);
    ASSERT_TRUE(exporter.start(snapshot, pages, work.filePath(QStringLiteral("Letter"))));
    EXPECT_TRUE(exporter.isBusy());
    // Called while the first export is still busy: it must return false and leave that export
    // alone, which the twelve written pages below confirm.
    EXPECT_FALSE(exporter.start(snapshot, pages, work.filePath(QStringLiteral("Again")))) << "one export at a time";
    ASSERT_TRUE(finished.wait(60000));
    const auto outcome = finished.first().first().value<JpegExportOutcome>();
    EXPECT_EQ(outcome.written.size(), 12);
    EXPECT_LE(mostAlive.load(), 2);
    // Each page's pixels must already be freed when the outcome arrives, not at some later time.
    EXPECT_EQ(alive.load(), 0);
    EXPECT_FALSE(drawingThreads.contains(QThread::currentThreadId()));
}

TEST_F(JpegExportTest, WithoutADocumentNothingIsWritten)
{
    JpegExporter exporter;
    QSignalSpy finished(&exporter, &JpegExporter::finished);
    // A missing document is not refused by start(): it returns true and the outcome comes through
    // finished, so a caller has one path for all results.
    ASSERT_TRUE(exporter.start(nullptr, {}, QDir(out).filePath(QStringLiteral("Card"))));
    ASSERT_TRUE(finished.wait(5000));
    const auto outcome = finished.first().first().value<JpegExportOutcome>();
    EXPECT_EQ(outcome.status, JpegExportOutcome::Status::noDocument);
    EXPECT_EQ(outcome.alert(), (JpegExportAlert{QStringLiteral("Cannot Export JPEG"),
                                                QStringLiteral("Required components (window or file data) are missing.")}));
    // Nothing in this test makes the folder, so if it existed the export would have made it.
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST(JpegExportNames, TheDialogOffersTheDesignsNameAndFilesFollowTheBase)
{
    // A slash would split the offered name into a folder and a file, so it becomes a colon.
    EXPECT_EQ(JpegExport::offeredName(QStringLiteral("a/b")), QStringLiteral("a:b"));
    EXPECT_EQ(JpegExport::offeredName(QStringLiteral("Birthday")), QStringLiteral("Birthday"));
    EXPECT_EQ(JpegExport::dialogTitle(), QStringLiteral("Save as JPEG"));
    EXPECT_EQ(JpegExport::dialogMessage(), QStringLiteral("Choose a location and base name for the JPEG files. Page "
                                                          "numbers (e.g., _Page1) will be appended."));
    struct Case {
        const char* chosen;
        const char* base;
    };
    // Only the last ending is dropped, so my.card.jpeg keeps its inner dot. A file called just
    // .jpg stays as it is, since dropping the ending would leave no name.
    for (const Case c : {Case{"/out/Card.jpg", "/out/Card"}, Case{"/out/Card", "/out/Card"},
                         Case{"/out/my.card.jpeg", "/out/my.card"}, Case{"/out/.jpg", "/out/.jpg"}}) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(JpegExport::basePathOfChosenFile(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.base));
    }
    EXPECT_EQ(JpegExport::pageFilePath(QStringLiteral("/out/Card"), 12), QStringLiteral("/out/Card_Page12.jpg"));
}

// --- qmrf-tool export-jpeg ------------------------------------------------------------

TEST_F(JpegExportTest, TheToolWritesThePagesAndPrintsWhatItWroteAndWhatFailed)
{
    ASSERT_TRUE(QDir().mkpath(out));
    const QString base = QDir(out).filePath(QStringLiteral("Card"));
    ToolRun run = runQmrfTool(home, {QStringLiteral("export-jpeg"), cardPath, base});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QString());
    const QJsonObject printed = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QJsonArray expected;
    for (int page = 1; page <= 4; ++page)
        expected.append(QDir(out).filePath(QStringLiteral("Card_Page%1.jpg").arg(page)));
    EXPECT_EQ(printed.value("written").toArray(), expected) << run.out.toStdString();
    EXPECT_EQ(printed.value("failed").toArray(), QJsonArray());
    for (int panel = 0; panel < 4; ++panel)
        expectCardPage(expected[panel].toString(), panel);

    // The second page cannot be written: no page is replaced, and the tool
    // fails. (Every page a design may hold can be drawn: one too small to be
    // a page is refused when the design is read.)
    QMap<QString, QByteArray> before;
    // Keeps the bytes of each good page. The map is sorted by name, as jpegFiles() is, so their
    // lists of names can be compared directly further down.
    for (const QString& name : jpegFiles())
        before.insert(name, readFile(QDir(out).filePath(name)));
    QFile::remove(QDir(out).filePath(QStringLiteral("Card_Page2.jpg")));
    ASSERT_TRUE(QDir().mkpath(QDir(out).filePath(QStringLiteral("Card_Page2.jpg"))));
    QMRFFile flawed = fourPageCard();
    // Emptying panel 0 makes the first page differ from the one already exported, so a page
    // replaced by mistake would show in its bytes. A page with no sites still counts as drawn:
    // only page 2 is reported as failed.
    flawed.zedocument.greetingCard.panels[0].sites.clear();
    const QString flawedPath = work.filePath(QStringLiteral("flawed.qmrf"));
    saveDocument(flawed, flawedPath);
    run = runQmrfTool(home, {QStringLiteral("export-jpeg"), flawedPath, base});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QStringLiteral("{\"written\": [], \"failed\": [2]}\n"));
    // The tool prints the alert's title and text on one line, with a space where the alert has a
    // line break before the error.
    EXPECT_EQ(run.err, QStringLiteral("JPEG Export Failed: Failed to export page(s): 2. No page file was written or "
                                      "replaced. Error: Is a directory\n"));
    // The folder has to go before the old pages are restored, or page 2 could not be written back
    // as a file.
    ASSERT_TRUE(QDir(out).rmdir(QStringLiteral("Card_Page2.jpg")));

    // Room for no page: every old page stays.
    for (const QString& name : before.keys())
        writeFile(QDir(out).filePath(name), before.value(name));
    run = runExportToolWithFileLimit(home, {QStringLiteral("export-jpeg"), flawedPath, base}, 4096);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QStringLiteral("{\"written\": [], \"failed\": [1,2,3,4]}\n"));
    // Every page failed for one reason, said once.
    EXPECT_EQ(run.err, QStringLiteral("JPEG Export Failed: Failed to export page(s): 1, 2, 3, 4. No page file was written "
                                      "or replaced. Error: File too large\n"));
    EXPECT_EQ(jpegFiles(), before.keys());
    for (const QString& name : before.keys())
        EXPECT_EQ(readFile(QDir(out).filePath(name)), before.value(name)) << name.toStdString();
}

TEST_F(JpegExportTest, TheToolFailsInOneLineWhenNothingIsWritten)
{
    const QString notADocument = work.filePath(QStringLiteral("text.qmrf"));
    writeFile(notADocument, "not a document");
    // Every page of this card is drawn, but its folder cannot be made.
    writeFile(work.filePath(QStringLiteral("file")), "a file, not a folder");
    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    };
    // Mistakes in the arguments give exit code 2; a document that cannot be read or pages that
    // cannot be written give 1.
    const QList<Case> cases = {
        {{cardPath}, 2, "missing BASE"},
        {{cardPath, out, QStringLiteral("--calendar-start"), QStringLiteral("2015-13")}, 2, "is not a month"},
        {{cardPath, out, QStringLiteral("--page")}, 2, "unknown option \"--page\""},
        {{notADocument, out}, 1, ""},
        {{cardPath, work.filePath(QStringLiteral("file/Card"))}, 1,
         "JPEG Export Failed: Failed to export page(s): 1, 2, 3, 4. No page file was written or replaced."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ToolRun run = runQmrfTool(home, QStringList{QStringLiteral("export-jpeg")} + c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
        // The one-line rule is checked only for failed exports, not for mistakes in the arguments.
        if (c.exitCode == 1) {
            EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
        }
    }
    EXPECT_TRUE(jpegFiles().isEmpty());
}
