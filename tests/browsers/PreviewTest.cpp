#include "BrowsersTestSupport.h"

#include "browsers/BrowserWindowController.h"
#include "browsers/PanelPreviewLoader.h"
#include "browsers/ThumbnailGridModel.h"
#include "browsers/ThumbnailGridView.h"
#include "browsers/ThumbnailPreviewHost.h"
#include "browsers/ThumbnailPreviewManager.h"
#include "browsers/ThumbnailPreviewOverlay.h"
#include "editing/EditingServices.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "library/ThumbnailManager.h"

#include <QApplication>
#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPromise>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>

using namespace browsertest;
using thumbtest::spinUntil;

namespace {

using Panel = QMRFFile::GreetingCard::Panel;
using Source = PanelPreviewLoader::Source;
using PreviewFace = ThumbnailPreviewOverlay::Face;

// A 24 × 32 PNG in Base64, the form in which a design keeps its stored pictures. The shape is
// close to that of a panel from design(), as 32 / 24 and 2731 / 2048 are both about 1.33.
Base64Text pngText(int seed)
{
    return Base64Text::fromBytes(thumbtest::pngBytes(seed, QSize(24, 32)));
}

// A design of `panels` panels, 2048 × 2731 layout units each.
QMRFFile design(int panels)
{
    // The count and the list are filled from the same number, so they agree, and design(0) gives a
    // document with no panels at all.
    QMRFFile file;
    auto& doc = file.zedocument;
    doc.modelType = ModelType::greetingCard;
    doc.greetingCard.projectType = ProjectType::greetingCard;
    doc.greetingCard.cardType = CardType::tallTopCard;
    doc.greetingCard.panelCount = panels;
    for (int p = 0; p < panels; ++p) {
        Panel panel;
        panel.layoutWidth = 2048;
        panel.layoutHeight = 2731;
        doc.greetingCard.panels.append(panel);
    }
    return file;
}

// Stored previews for the first `count` panels, by position.
QMRFFile withStored(QMRFFile file, int count)
{
    // Position p gets id p and the picture with seed p + 1. A count below the number of panels
    // leaves the later ones without a preview, so withStored(design(4), 2) has pictures for panels
    // 0 and 1 and none for 2 and 3. The file comes in by value, so the caller's design is
    // unchanged and the helpers can be nested.
    for (int p = 0; p < count; ++p)
        file.zedocument.resource.thumbnails.append({{p, pngText(p + 1)}, p});
    return file;
}

// A graphic site whose picture comes from the server's "Graphics" folder.
QMRFFile withPicture(QMRFFile file, const QString& path)
{
    // The design needs at least one panel, because the site goes into panels[0]. The site count is
    // set to 1 rather than raised, which matches the list only for a panel that had no sites
    // before, as design() makes it.
    Panel::Site site;
    site.siteUUID = QStringLiteral("PICTURE");
    site.type = 512;
    site.miscGraphicFile = path;
    site.placement.length = 400;
    site.placement.breadth = 400;
    // The middle of a 2048 × 2731 panel, with 1365.5 rounded down.
    site.placement.pivot = {1024, 1365};
    file.zedocument.greetingCard.panels[0].sites.append(site);
    file.zedocument.greetingCard.panels[0].siteCount = 1;
    return file;
}

// The result of serialize() is dereferenced at once, so this is for designs that are sure to
// serialize.
QByteArray bytesOf(const QMRFFile& file)
{
    return *file.serialize();
}

// Builds overlays and loaders directly, without a manager or a browser. The service, the library
// and the notification center come from the base fixture, whose SetUp() therefore runs first.
class PreviewTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        category = thumbtest::category("Birthday", {"Card.qmrf"}, {});
    }

    // Each call makes a new id, so two items of the same name are still different files. A test
    // that compares ids has to keep the one item it made.
    ThumbnailItem itemNamed(const QString& name, const QString& path = QStringLiteral("Birthday"))
    {
        ContentFile file;
        file.id = QUuid::createUuid();
        file.name = name;
        return ThumbnailItem{file, path, {}, false, false};
    }

    // The usual loading environment: the test's library folder, server and workers, with a stub in
    // place of the renderer. A test changes single functions or times in its own copy. The
    // functions hold pointers into the fixture, so nothing that uses them may outlive it.
    PanelPreviewLoader::Environment loading()
    {
        PanelPreviewLoader::Environment env;
        env.libraryFolder = [] { return LibraryLocation::backupFolder(); };
        SOAPService* client = &soap();
        env.download = [client](const QString& path, SOAPService::ProgressHandler progress) {
            return client->downloadImageData(0, QLatin1String(SOAPService::standardProductLine), path,
                                             std::move(progress));
        };
        env.workers = &root->library().workers();
        // The stub ignores the design and returns a green square whose side is the resolution, 96
        // × 96 pixels at 96 dpi. It counts its calls, so a test can tell how many panels were
        // drawn instead of being taken from stored pictures.
        env.render = [this](const QMRFFile&, int, double dpi) {
            ++renders;
            const int side = int(dpi);
            QImage page(side, side, QImage::Format_RGB32);
            page.fill(Qt::green);
            return page;
        };
        return env;
    }

    // The overlay begins to load without a further call, so callers only have to wait. It gets the
    // fixture's Birthday category whatever the item's own path says. The environment is taken by
    // value, so one environment can serve several overlays in a test.
    std::unique_ptr<ThumbnailPreviewOverlay> overlayFor(const ThumbnailItem& item,
                                                        PanelPreviewLoader::Environment env,
                                                        ContentType type = ContentType::layouts)
    {
        auto overlay = std::make_unique<ThumbnailPreviewOverlay>(
            ThumbnailPreviewOverlay::Item{type, item.contentFile, category, item}, root->editing(), center,
            std::move(env), [this] { ++overlayCloses; });
        overlay->resize(830, 600);
        overlay->show();
        return overlay;
    }

    // Says that no load is running, not that one succeeded. Tests therefore look at the error
    // message or the panels as well.
    static bool loaded(const PanelPreviewLoader& loader) { return !loader.isLoading(); }

    static QList<Source> sources(const PanelPreviewLoader& loader)
    {
        QList<Source> list;
        for (const auto& panel : loader.panelPreviews())
            list << panel.source;
        return list;
    }

    ContentCategory category;
    // Atomic, so that the render stub may count on a worker thread while the test reads the
    // number.
    std::atomic<int> renders{0};
    int overlayCloses = 0;
};

// ---------------------------------------------------------------------------
// The loader

TEST_F(PreviewTest, PanelsComeFromStoredPreviewsBeforeAnyDrawing)
{
    // A design with nothing in its thumbnails list and three entries in layoutThumbnail. The entry
    // count is a field of its own and has to be set to match the list.
    QMRFFile layoutOnly = design(3);
    QMRFFile::Resource::LayoutThumbnail layout;
    for (int p = 0; p < 3; ++p)
        layout.data.append({p, 100, pngText(10 + p)});
    layout.thumbnailCount = 3;
    layoutOnly.zedocument.resource.layoutThumbnail = layout;

    // The stored preview at position 0 has a line break, so it is no strict
    // Base64: panel 0 falls through to the preview whose id names it.
    QMRFFile broken = design(2);
    // The unreadable text sits at position 0 under id 1, the good one at position 1 under id 0.
    // Panel 0 fails at its position and takes the entry with id 0, reported as layout; panel 1
    // takes position 1, reported as stored. Both end with the same picture and nothing is drawn.
    broken.zedocument.resource.thumbnails.append({{1, Base64Text(pngText(1).toString().insert(8, QLatin1Char('\n')))}, 1});
    broken.zedocument.resource.thumbnails.append({{0, pngText(2)}, 0});

    // One design and what its load must give. The number of renders equals the number of sources
    // marked rendered in each row, which shows that no panel is drawn and then thrown away.
    struct Case {
        const char* what;
        QMRFFile file;
        QList<Source> sources;
        int renders;
        bool insideOffered;
    };
    // The inside button is expected from two panels on, since a design of one panel or none has no
    // further page to turn to.
    const Case cases[] = {
        {"four panels, two stored", withStored(design(4), 2),
         {Source::stored, Source::stored, Source::rendered, Source::rendered}, 2, true},
        {"one panel", withStored(design(1), 1), {Source::stored}, 0, false},
        // The reader gives such a document one stored preview, made of its
        // first layout entry; the panels after it are drawn.
        {"previews only in layoutThumbnail", layoutOnly, {Source::stored, Source::rendered, Source::rendered}, 2,
         true},
        {"a line break in the stored Base64", broken, {Source::layout, Source::stored}, 0, true},
        {"no panels", design(0), {}, 0, false},
    };
    // Each case gets a file name of its own, from Card 1.qmrf to Card 5.qmrf, so no load can meet
    // a file that an earlier case left.
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("Card %1.qmrf").arg(++n);
        writeFile(libraryFile("Layouts/Birthday/" + name), bytesOf(c.file));
        // Set back before the overlay exists, because making the overlay starts the load and with
        // it the counting.
        renders = 0;
        auto overlay = overlayFor(itemNamed(name), loading());
        ASSERT_TRUE(spinUntil([&] { return loaded(overlay->loader()); })) << c.what;
        const PanelPreviewLoader& loader = overlay->loader();
        EXPECT_FALSE(loader.errorMessage()) << c.what << qPrintable(loader.errorMessage().value_or(""));
        EXPECT_EQ(sources(loader), c.sources) << c.what;
        EXPECT_EQ(renders.load(), c.renders) << c.what;
        // The progress timer stops short of 1.0, so this value shows that the load itself ended.
        // It holds for the design without panels too.
        EXPECT_EQ(loader.loadingProgress(), 1.0) << c.what;
        // A design without panels is no failure: it gives the empty face and no error message.
        EXPECT_EQ(overlay->face(), c.sources.isEmpty() ? PreviewFace::empty : PreviewFace::panels) << c.what;
        // isVisibleTo() asks whether the button is shown within the overlay, whatever the state of
        // the windows around it.
        EXPECT_EQ(overlay->insideButton()->isVisibleTo(overlay.get()), c.insideOffered) << c.what;
        // The private controller holds the design, one image per panel.
        ASSERT_TRUE(loader.fileHandler().qmrfFile()) << c.what;
        EXPECT_EQ(loader.fileHandler().thumbnails().size(), c.file.zedocument.greetingCard.panels.size()) << c.what;
    }
    EXPECT_TRUE(downloads().isEmpty()) << "stored designs are read from the library";
}

// Every panel is a page: a preview stored with transparent pixels and a page
// drawn transparent both come out white wherever their pictures are clear.
TEST_F(PreviewTest, EveryPanelIsDrawnOnItsPage)
{
    // Transparent but for one red pixel at (12, 16), the middle of 24 × 32. The check below finds
    // it again at half the width and half the height.
    QImage clear(24, 32, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    clear.setPixelColor(12, 16, Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer must be open for writing before the image is saved to it, and the format is named
    // because a buffer has no file extension to take it from.
    buffer.open(QIODevice::WriteOnly);
    clear.save(&buffer, "PNG");
    // One stored picture for three panels, so a single load takes both ways: panel 0 from the
    // file, panels 1 and 2 from the renderer below.
    QMRFFile file = design(3);
    file.zedocument.resource.thumbnails.append({{0, Base64Text::fromBytes(png)}, 0});
    writeFile(libraryFile("Layouts/Birthday/Clear.qmrf"), bytesOf(file));

    PanelPreviewLoader::Environment env = loading();
    // Like the stored picture, this page is clear with a red middle, so the same checks fit both
    // sources.
    env.render = [](const QMRFFile&, int, double dotsPerInch) {
        const int side = int(dotsPerInch);
        QImage page(side, side, QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::transparent);
        page.setPixelColor(side / 2, side / 2, Qt::red);
        return page;
    };
    auto overlay = overlayFor(itemNamed("Clear.qmrf"), std::move(env));
    ASSERT_TRUE(spinUntil([&] { return loaded(overlay->loader()); }));
    const PanelPreviewLoader& loader = overlay->loader();
    EXPECT_EQ(sources(loader), (QList<Source>{Source::stored, Source::rendered, Source::rendered}));
    // A white corner shows that the page lies under the picture, and the red middle shows that the
    // picture was kept. An image without an alpha channel can't let a dark background through
    // later.
    for (const auto& panel : loader.panelPreviews()) {
        const QImage& image = panel.image;
        ASSERT_FALSE(image.isNull());
        EXPECT_FALSE(image.hasAlphaChannel()) << int(panel.source);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white)) << int(panel.source);
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::red)) << int(panel.source);
    }
}

// Both designs have stored previews for both of their panels, so no drawing can hold the load
// back, only the wait for site images. The three parts end that wait in turn by an announcement
// with nothing to fetch, by one after a slow fetch, and by the time limit.
TEST_F(PreviewTest, TheSiteImageWaitEndsWithThisControllersAnnouncementOrItsLimit)
{
    writeFile(libraryFile("Layouts/Birthday/Plain.qmrf"), bytesOf(withStored(design(2), 2)));
    writeFile(libraryFile("Layouts/Birthday/Picture.qmrf"),
              bytesOf(withStored(withPicture(design(2), "Party/slow.png"), 2)));
    serve("Graphics/Party/slow.png", thumbtest::pngBytes(9, QSize(10, 10)));

    // Nothing to fetch: the controller announces at once, long before the limit.
    PanelPreviewLoader::Environment patient = loading();
    // Ten minutes is far beyond the ten seconds the next wait allows, so a load that ends in time
    // was ended by the announcement and not by the limit.
    patient.siteImageWait = std::chrono::minutes(10);
    {
        auto overlay = overlayFor(itemNamed("Plain.qmrf"), patient);
        ASSERT_TRUE(spinUntil([&] { return loaded(overlay->loader()); }, 10000));
        EXPECT_EQ(overlay->loader().panelPreviews().size(), 2);
    }

    // A slow picture: another controller's announcement does not end the
    // wait; this controller's does, once its fetch is over.
    setFaults([](ContentServer::Faults& f) { f.delay = std::chrono::milliseconds(1500); });
    {
        auto overlay = overlayFor(itemNamed("Picture.qmrf"), patient);
        QMRFFileHandler& handler = overlay->loader().fileHandler();
        // The stranger may speak only once the design is parsed and its picture is being fetched.
        // Posted earlier, the announcement could arrive before the wait had begun and would prove
        // nothing.
        ASSERT_TRUE(spinUntil([&] { return handler.qmrfFile().has_value() && handler.hasBackgroundWork(); }));
        // Stands for another controller: the announcement has the same name but a different
        // sender, and the loader has to tell them apart by that.
        QObject stranger;
        center.post(NotificationNames::SiteImagesDidDownload, {}, &stranger);
        // A condition that stays false makes spinUntil run the event loop for its whole time. The
        // 100 ms here give a wrong reaction time to show, yet end well before the server's 1500 ms
        // delay is over.
        spinUntil([] { return false; }, 100);
        EXPECT_TRUE(overlay->loader().isLoading()) << "another controller's announcement ended the wait";
        ASSERT_TRUE(spinUntil([&] { return loaded(overlay->loader()); }));
        // The load ended after the fetch did, so it was this controller's own announcement that
        // ended the wait.
        EXPECT_FALSE(handler.hasBackgroundWork());
    }

    // The limit: the previews come while the picture is still on its way.
    QDir(libraryFile("Graphics")).removeRecursively();
    // The server now takes 4000 ms, while the load below is given 3000 ms and a limit of 200 ms.
    // It can end in time only through the limit, with the fetch still running. The library's
    // Graphics folder is removed first so that a copy from the part above can't answer instead.
    setFaults([](ContentServer::Faults& f) { f.delay = std::chrono::milliseconds(4000); });
    PanelPreviewLoader::Environment hasty = loading();
    hasty.siteImageWait = std::chrono::milliseconds(200);
    auto overlay = overlayFor(itemNamed("Picture.qmrf"), hasty);
    ASSERT_TRUE(spinUntil([&] { return loaded(overlay->loader()); }, 3000));
    EXPECT_EQ(overlay->loader().panelPreviews().size(), 2);
    EXPECT_TRUE(overlay->loader().fileHandler().hasBackgroundWork()) << "the wait did not end at its limit";
}

// Three ways to fail, each seen through the overlay: no library folder, a stored file that can't
// be parsed, and a design found neither in the library nor on the server.
TEST_F(PreviewTest, FailuresShowTheErrorFaceAndTryAgainLoadsAgain)
{
    // No library folder.
    PanelPreviewLoader::Environment homeless = loading();
    // An empty optional means there is no library folder, so the load fails before it can look for
    // a file.
    homeless.libraryFolder = [] { return std::optional<QString>(); };
    auto overlay = overlayFor(itemNamed("Card.qmrf"), homeless);
    EXPECT_EQ(overlay->face(), PreviewFace::loading);
    ASSERT_TRUE(spinUntil([&] { return overlay->face() == PreviewFace::error; }));
    EXPECT_EQ(overlay->errorLabel()->text(), "Could not determine file path");
    QTest::mouseClick(overlay->tryAgainButton(), Qt::LeftButton);
    // The click itself puts the overlay back to its starting state: loading face, start progress,
    // no error. The test checks this before it spins again, since the second load fails just like
    // the first and would soon bring the error face back.
    EXPECT_EQ(overlay->face(), PreviewFace::loading);
    EXPECT_EQ(overlay->loader().loadingProgress(), PanelPreviewLoader::startProgress);
    EXPECT_FALSE(overlay->loader().errorMessage());
    ASSERT_TRUE(spinUntil([&] { return overlay->face() == PreviewFace::error; }));

    // A stored file that is no design: the parse error, and the file goes.
    const QString junk = libraryFile("Layouts/Birthday/Junk.qmrf");
    writeFile(junk, "no design at all");
    overlay = overlayFor(itemNamed("Junk.qmrf"), loading());
    // The text comes from the parser, so the test asks only that there is some. The file must be
    // gone afterwards, or every later load would meet the same junk in the library.
    ASSERT_TRUE(spinUntil([&] { return overlay->face() == PreviewFace::error; }));
    EXPECT_FALSE(overlay->errorLabel()->text().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(junk)) << "an unparsable library file was kept";

    // A design the server does not have.
    overlay = overlayFor(itemNamed("Missing.qmrf"), loading());
    ASSERT_TRUE(spinUntil([&] { return overlay->face() == PreviewFace::error; }));
    EXPECT_FALSE(overlay->errorLabel()->text().isEmpty());
}

TEST_F(PreviewTest, ABlankIsFetchedFromBlanksAndStoredThere)
{
    // The design is served under Blanks with the item's path, Cards, while the overlay's category
    // is still Birthday. The one expected download shows that the folder follows the content type
    // and the item's path, not the category.
    serve("Blanks/Cards/Half Fold.qmrf", bytesOf(withStored(design(2), 2)));
    auto overlay = overlayFor(itemNamed("Half Fold.qmrf", "Cards"), loading(), ContentType::blanks);
    ASSERT_TRUE(spinUntil([&] { return loaded(overlay->loader()); }));
    EXPECT_FALSE(overlay->loader().errorMessage()) << qPrintable(overlay->loader().errorMessage().value_or(""));
    EXPECT_EQ(downloads(), QStringList{"Blanks/Cards/Half Fold.qmrf"});
    EXPECT_TRUE(QFileInfo::exists(libraryFile("Blanks/Cards/Half Fold.qmrf")));
    // The copy in the library must lie where a later load of the same blank looks for it, and not
    // among the layouts.
    EXPECT_FALSE(QFileInfo::exists(libraryFile("Layouts/Cards/Half Fold.qmrf")));
    EXPECT_EQ(overlay->loader().panelPreviews().size(), 2);
}

// Two loads run at the same time and are answered in the opposite order. Whatever the older one
// brings afterwards, here a failure, must not touch the newer one's result.
TEST_F(PreviewTest, OnlyTheLatestLoadWritesAndOnlyTheLoadEndsLoading)
{
    // Downloads that answer when the test says so.
    std::vector<std::shared_ptr<QPromise<QByteArray>>> answers;
    // A timer of 1 ms brings the progress to its highest value within the 200 ms spent below.
    PanelPreviewLoader::Environment env = loading();
    env.timerInterval = std::chrono::milliseconds(1);
    env.download = [&answers](const QString&, SOAPService::ProgressHandler) {
        // The list keeps each promise alive through the shared pointer. A QPromise destroyed
        // before it is finished cancels its future, which would end the load too early. The
        // answers stand in the order of the calls: 0 is the first load, 1 the retry.
        auto promise = std::make_shared<QPromise<QByteArray>>();
        promise->start();
        answers.push_back(promise);
        return promise->future();
    };
    // There is no overlay here, so the test itself sets the item and then starts the load, in that
    // order.
    PanelPreviewLoader loader(root->editing(), env);
    loader.setItem(ContentType::layouts, itemNamed("Late.qmrf"));
    loader.startLoading();
    ASSERT_TRUE(spinUntil([&] { return answers.size() == 1; }));

    // The timer runs out short of 1.0 and leaves the load loading.
    spinUntil([] { return false; }, 200);
    // Progress is only a display: it rests at 0.97 while the download is unanswered, and reaching
    // that value ends nothing.
    EXPECT_TRUE(loader.isLoading());
    EXPECT_NEAR(loader.loadingProgress(), 0.97, 1e-9);

    // A retry beside the first load; the retry succeeds, then the first fails.
    loader.startLoading();
    // The retry asks for a download of its own although the first is still open, so the test can
    // answer the two separately.
    ASSERT_TRUE(spinUntil([&] { return answers.size() == 2; }));
    answers[1]->addResult(bytesOf(withStored(design(3), 3)));
    answers[1]->finish();
    ASSERT_TRUE(spinUntil([&] { return !loader.isLoading(); }));
    EXPECT_EQ(loader.panelPreviews().size(), 3);
    // The first load now fails after the retry has already succeeded. The short spin gives this
    // late failure time to arrive before the checks.
    answers[0]->setException(std::make_exception_ptr(std::runtime_error("too late")));
    answers[0]->finish();
    spinUntil([] { return false; }, 100);
    EXPECT_FALSE(loader.errorMessage());
    EXPECT_EQ(loader.panelPreviews().size(), 3);
    // Two loads were started but one counts as finished, because the overtaken one isn't counted.
    EXPECT_EQ(loader.finishedLoads(), 1);
}

// ---------------------------------------------------------------------------
// The overlay

TEST_F(PreviewTest, TilesZoomAndPagesFollowTheirGeometry)
{
    // What the static geometry functions must give for one zoom. Tiles grow with the zoom from 300
    // × 280 at 100 %, while the gaps shrink: 30, 24 and 12 all fit 36 − 12 × zoom.
    struct Case {
        double zoom;
        QSize tile;
        double spacing;
        const char* label;
    };
    for (const Case& c : {Case{0.5, {150, 140}, 30, "50%"}, Case{1.0, {300, 280}, 24, "100%"},
                          Case{2.0, {600, 560}, 12, "200%"}}) {
        EXPECT_EQ(ThumbnailPreviewOverlay::tileSize(c.zoom), c.tile) << c.zoom;
        EXPECT_EQ(ThumbnailPreviewOverlay::tileSpacing(c.zoom), c.spacing) << c.zoom;
        EXPECT_EQ(ThumbnailPreviewOverlay::zoomText(c.zoom), c.label) << c.zoom;
    }
    // At the same zoom, going from 0 to 1 in the second argument widens the card from 600 to 820
    // and leaves its height at 500. At 200 % the width comes out as the 1200 passed in.
    EXPECT_EQ(ThumbnailPreviewOverlay::idealCardSize(1.0, 0, 1200), QSize(600, 500));
    EXPECT_EQ(ThumbnailPreviewOverlay::idealCardSize(1.0, 1, 1200), QSize(820, 500));
    EXPECT_EQ(ThumbnailPreviewOverlay::idealCardSize(2.0, 1, 1200), QSize(1200, 760));

    writeFile(libraryFile("Layouts/Birthday/Four.qmrf"), bytesOf(withStored(design(4), 4)));
    auto overlay = overlayFor(itemNamed("Four.qmrf"), loading());
    overlay->show();
    ASSERT_TRUE(spinUntil([&] { return overlay->face() == PreviewFace::panels; }));
    // Four panels make three pages: the front cover alone, the two inside panels together, and the
    // back alone. The steps below walk through them and back again.
    EXPECT_EQ(overlay->shownCaptions(), QStringList{"Front Cover"});
    // One name for the front page, on its tile and above it.
    EXPECT_EQ(overlay->pageLabel()->text(), "Front Cover");
    EXPECT_FALSE(overlay->coverButton()->isVisible());
    QTest::mouseClick(overlay->insideButton(), Qt::LeftButton);
    // The same button leads on from page to page and changes its label to the page that follows,
    // so its text has to be read anew after each click.
    EXPECT_EQ(overlay->page(), 1);
    EXPECT_EQ(overlay->shownCaptions(), (QStringList{"Inside Left", "Inside Right"}));
    EXPECT_EQ(overlay->pageLabel()->text(), "Inside Pages");
    EXPECT_TRUE(overlay->coverButton()->isVisible());
    EXPECT_EQ(overlay->coverButton()->text(), "Cover");
    // On to the card's back, which the preview shows as well.
    ASSERT_TRUE(overlay->insideButton()->isVisible());
    EXPECT_EQ(overlay->insideButton()->text(), "Back");
    QTest::mouseClick(overlay->insideButton(), Qt::LeftButton);
    EXPECT_EQ(overlay->shownCaptions(), QStringList{"Back"});
    EXPECT_FALSE(overlay->insideButton()->isVisible());
    EXPECT_EQ(overlay->coverButton()->text(), "Inside");
    QTest::mouseClick(overlay->coverButton(), Qt::LeftButton);
    EXPECT_EQ(overlay->page(), 1);

    // The slider counts in percent, so 200 stands for a zoom of 2.0.
    overlay->zoomSlider()->setValue(200);
    EXPECT_EQ(overlay->zoom(), 2.0);
    EXPECT_EQ(overlay->zoomLabel()->text(), "200%");
    QList<QWidget*> tiles;
    // A layout can also hold spacers, whose widget() is null. Only real widgets are collected, so
    // two tiles are left for the two inside panels.
    for (int i = 0; i < overlay->panelRow()->layout()->count(); ++i) {
        if (QWidget* tile = overlay->panelRow()->layout()->itemAt(i)->widget())
            tiles << tile;
    }
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0]->size(), QSize(600, 560));
    EXPECT_EQ(tiles[0]->accessibleName(), "Inside Left");
    EXPECT_EQ(overlay->panelRow()->layout()->spacing(), 12);
    // The tiles are now 600 wide each and the overlay is 830 × 600, so they can't all fit. The
    // card must still keep a usable size of at least 500 × 450.
    const QRect card = overlay->cardGeometry();
    EXPECT_GE(card.width(), 500);
    EXPECT_GE(card.height(), 450);
    QTest::mouseClick(overlay->coverButton(), Qt::LeftButton);
    EXPECT_EQ(overlay->shownCaptions(), QStringList{"Front Cover"});
    // The page change gets a moment to settle before the picture is taken. The saved image is for
    // looking at, and nothing is compared with it.
    spinUntil([] { return false; }, 50);
    overlay->grab().save(QStringLiteral(QUILLORY_BINARY_DIR "/preview-overlay.png"));
}

// A design of many pages: every page can be seen, one at a time, named by
// its number (a planner's fourth page is no card's "Back"), as is a card
// that is not folded.
TEST_F(PreviewTest, EveryPageOfADesignOfManyPagesCanBeSeenByItsNumber)
{
    // Three of the twelve pages have stored previews and the renderer stub draws the other nine,
    // so the page count comes from the panels and not from the stored pictures.
    QMRFFile planner = withStored(design(12), 3);
    planner.zedocument.greetingCard.projectType = ProjectType::calendar;
    writeFile(libraryFile("Layouts/Birthday/Planner.qmrf"), bytesOf(planner));
    writeFile(libraryFile("Layouts/Birthday/Flat.qmrf"), bytesOf(withStored(design(2), 2)));
    const struct {
        const char* name;
        int pages;
    } designs[] = {{"Planner.qmrf", 12}, {"Flat.qmrf", 2}};
    for (const auto& d : designs) {
        auto overlay = overlayFor(itemNamed(d.name), loading());
        overlay->show();
        ASSERT_TRUE(spinUntil([&] { return loaded(overlay->loader()); })) << d.name;
        EXPECT_EQ(overlay->loader().panelPreviews().size(), d.pages) << d.name;
        QStringList seen;
        for (int step = 0; step < d.pages; ++step) {
            // Each page adds one caption, so the list ends with as many entries as there are
            // pages, and a page shown twice or left out would spoil the comparison below.
            seen << overlay->shownCaptions();
            EXPECT_EQ(overlay->pageLabel()->text(), QStringLiteral("Page %1").arg(step + 1)) << d.name;
            EXPECT_EQ(overlay->coverButton()->isVisible(), step > 0) << d.name;
            // Leaves before the click on the last page, where there is no next button. Twelve
            // pages therefore take eleven clicks.
            if (step + 1 == d.pages)
                break;
            ASSERT_TRUE(overlay->insideButton()->isVisible()) << d.name << " at page " << step + 1;
            EXPECT_EQ(overlay->insideButton()->text(), "Next");
            QTest::mouseClick(overlay->insideButton(), Qt::LeftButton);
        }
        EXPECT_FALSE(overlay->insideButton()->isVisible()) << d.name << ": the last page";
        QStringList expected;
        for (int i = 1; i <= d.pages; ++i)
            expected << QStringLiteral("Page %1").arg(i);
        EXPECT_EQ(seen, expected) << d.name;
        EXPECT_EQ(overlay->coverButton()->text(), "Previous");
        QTest::mouseClick(overlay->coverButton(), Qt::LeftButton);
        // One step back from the end shows the page before the last: page 11 for the planner, page
        // 1 for the flat card.
        EXPECT_EQ(overlay->shownCaptions(), QStringList{QStringLiteral("Page %1").arg(d.pages - 1)}) << d.name;
    }
}

// The magnifiers beside the slider step the zoom, and a zoomed preview is
// drawn from the design at the zoom shown, never a small picture scaled up.
TEST_F(PreviewTest, TheZoomButtonsStepTheZoomAndTheDesignIsDrawnAtIt)
{
    // Pages of 4 × 5.33 inches.
    QMRFFile card = withStored(design(2), 2);
    // Layout units per inch: 2048 / 512 = 4 and 2731 / 512 is about 5.33.
    card.zedocument.greetingCard.layoutInch = 512;
    writeFile(libraryFile("Layouts/Birthday/Zoom.qmrf"), bytesOf(card));
    std::atomic<double> lastDpi{0.0};
    PanelPreviewLoader::Environment env = loading();
    // Unlike the fixture's stub, this one draws the page at its true size, 400 × 533 pixels at 100
    // dpi, so the size of the picture shows the resolution that was asked for.
    env.render = [&lastDpi](const QMRFFile&, int, double dpi) {
        lastDpi = dpi;
        QImage page(int(dpi * 4), int(dpi * 2731 / 512), QImage::Format_RGB32);
        page.fill(Qt::green);
        return page;
    };
    auto overlay = overlayFor(itemNamed("Zoom.qmrf"), std::move(env));
    ASSERT_TRUE(spinUntil([&] { return overlay->face() == PreviewFace::panels; }));
    const PanelPreviewLoader& loader = overlay->loader();
    EXPECT_EQ(sources(loader), (QList<Source>{Source::stored, Source::stored}));
    // Taken before any zooming, for comparison with the drawn picture at the end.
    const int storedWidth = loader.panelPreviews()[0].image.width();

    QToolButton* out = overlay->zoomOutButton();
    QToolButton* in = overlay->zoomInButton();
    ASSERT_TRUE(out && in);
    EXPECT_EQ(out->accessibleName(), "Zoom Out");
    EXPECT_EQ(in->accessibleName(), "Zoom In");
    // A click changes the zoom by 0.25 between 0.5 and 2.0, and each row goes on from the one
    // before. From 1.5, four clicks out reach 0.5 and the other five of the nine do nothing; six
    // clicks in then lead back to 2.0. Quarters are exact in a double, so the values can be
    // compared for equality.
    const struct {
        QToolButton* button;
        int clicks;
        double zoom;
        const char* label;
    } steps[] = {{in, 1, 1.25, "125%"}, {in, 3, 2.0, "200%"}, {in, 1, 2.0, "200%"}, {out, 2, 1.5, "150%"},
                 {out, 9, 0.5, "50%"}, {in, 6, 2.0, "200%"}};
    for (const auto& step : steps) {
        for (int i = 0; i < step.clicks; ++i)
            QTest::mouseClick(step.button, Qt::LeftButton);
        EXPECT_EQ(overlay->zoom(), step.zoom) << step.label;
        EXPECT_EQ(overlay->zoomLabel()->text(), step.label);
        EXPECT_EQ(overlay->zoomSlider()->value(), int(step.zoom * 100));
    }
    EXPECT_FALSE(in->isEnabled());

    // At 200 % every panel is the design drawn to fill its 600 × 560 tile
    // (its caption aside).
    ASSERT_TRUE(spinUntil([&] { return sources(loader) == QList<Source>{Source::rendered, Source::rendered}; }));
    // The source may already say rendered for one of the smaller zooms passed on the way, so the
    // test waits for the size as well. A height of 500 pixels needs about 94 dpi, from 500 × 512 /
    // 2731.
    ASSERT_TRUE(spinUntil([&] { return loader.panelPreviews()[0].image.height() >= 500; }));
    EXPECT_LE(loader.panelPreviews()[0].image.height(), 560);
    EXPECT_GT(loader.panelPreviews()[0].image.width(), storedWidth);
    EXPECT_GT(lastDpi.load(), PanelPreviewLoader::renderDotsPerInch);
}

// ---------------------------------------------------------------------------
// The manager and the windows

class PreviewManagerTest : public PreviewTest {
protected:
    // Card.qmrf has a stored preview for each of its three panels, so showing it needs no download
    // and no drawing. The manager is made here because every view built later hands a pointer to
    // it to its host.
    void SetUp() override
    {
        PreviewTest::SetUp();
        writeFile(libraryFile("Layouts/Birthday/Card.qmrf"), bytesOf(withStored(design(3), 3)));
        manager = std::make_unique<ThumbnailPreviewManager>(center);
    }

    // A browser with the preview laid over it; `stalled`: downloads never answer.
    std::unique_ptr<QWidget> browser(bool stalled = false)
    {
        // A bare view with a host, without window or menus. The host is a child of the view, so
        // destroying the view takes the host with it.
        auto view = std::make_unique<QWidget>();
        view->resize(1000, 800);
        ThumbnailPreviewHost::Environment env;
        env.manager = manager.get();
        env.center = &center;
        env.editing = &root->editing();
        env.loading = loading();
            if (stalled) {
            // The promises are started but not finished, which keeps the overlay on its loading
            // face. They are stored because a destroyed promise would cancel its future and end
            // the load.
            env.loading.download = [this](const QString&, SOAPService::ProgressHandler) {
                stalledAnswers.push_back(std::make_shared<QPromise<QByteArray>>());
                stalledAnswers.back()->start();
                return stalledAnswers.back()->future();
            };
        }
        new ThumbnailPreviewHost(env, view.get());
        view->show();
        return view;
    }
    // A browser's window as the application makes it: the view, with the
    // host made inside it, placed in the window; then the window's menus. The
    // view's right-hand half is a white pane of thumbnails.
    std::unique_ptr<BrowserWindowController> browserWindow()
    {
        BrowserWindowController::Environment env;
        env.settings = settings.get();
        // The controller calls this to get its view. The host is already inside when the view is
        // placed in the window, so it has to find the window it should cover afterwards.
        env.makeView = [this](std::function<void()>) {
            auto* view = new QWidget;
            auto* row = new QHBoxLayout(view);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(new QLabel(QStringLiteral("Categories")), 1);
            auto* thumbnails = new QWidget;
            thumbnails->setObjectName(QStringLiteral("thumbnails"));
            // A plain child widget doesn't paint its palette's background unless this is set.
            // Without it the white below wouldn't appear, and the brightness checks need a bright
            // surface.
            thumbnails->setAutoFillBackground(true);
            QPalette white = thumbnails->palette();
            white.setColor(QPalette::Window, Qt::white);
            thumbnails->setPalette(white);
            row->addWidget(thumbnails, 1);
            ThumbnailPreviewHost::Environment preview;
            preview.manager = manager.get();
            preview.center = &center;
            preview.editing = &root->editing();
            preview.loading = loading();
            new ThumbnailPreviewHost(preview, view);
            return view;
        };
        auto controller = std::make_unique<BrowserWindowController>(WindowController::Kind::designBrowser,
                                                                    std::move(env));
        QWidget* window = controller->windowWidget();
        auto* bar = new QMenuBar(window);
        bar->addMenu(QStringLiteral("File"));
        bar->addMenu(QStringLiteral("Help"));
        // The bar belongs to the window's layout and so lies outside the view. A backdrop that
        // covered just the view would leave it bright and clickable.
        window->layout()->setMenuBar(bar);
        return controller;
    }

    // Finds the host wherever it lies below the given widget. The two helpers after it use the
    // result unchecked, so they are for views that have a host.
    static ThumbnailPreviewHost* host(QWidget& view) { return view.findChild<ThumbnailPreviewHost*>(); }
    static ThumbnailPreviewOverlay* overlay(QWidget& view) { return host(view)->overlay(); }
    static bool showing(QWidget& view) { return host(view)->isVisible() && overlay(view); }

    // Posts the request as a browser would, then runs the event loop for 20 ms so that the hosts
    // can react before the caller checks.
    void request(const QVariantMap& userInfo)
    {
        center.post(NotificationNames::showThumbnailPreview, userInfo);
        spinUntil([] { return false; }, 20);
    }

    // Shared by all browsers of a test. Their views are locals of the test body and so are gone
    // before the manager they point to.
    std::unique_ptr<ThumbnailPreviewManager> manager;
    std::vector<std::shared_ptr<QPromise<QByteArray>>> stalledAnswers;
};

// Two browsers share the one manager, so each request and each way of closing has to show in both.
// The bad requests come first, while nothing has been accepted yet; closing keeps the last item,
// so later the check for no content file would fail.
TEST_F(PreviewManagerTest, OnlyACompleteRequestShowsInEveryBrowser)
{
    auto design = browser();
    auto creator = browser();
    const ThumbnailItem item = itemNamed("Card.qmrf");
    // A complete request has four entries: content file, category, thumbnail item and content
    // type. The bad ones below are made from it by leaving out or changing one, so each fails for
    // a single reason.
    const QVariantMap whole = ThumbnailPreviewManager::showRequest(item.contentFile, category, item, ContentType::layouts);
    struct Case {
        const char* what;
        QVariantMap userInfo;
    };
    QVariantMap wrongType = whole;
    // The key is there but holds a value of another type, so a test for the key alone would let it
    // through.
    wrongType["category"] = QVariant::fromValue(item);
    QVariantMap graphic = whole;
    // Complete and well typed, but graphics have no preview.
    graphic["contentType"] = QVariant::fromValue(ContentType::graphics);
    QVariantMap text = whole;
    text["contentFile"] = QStringLiteral("Card.qmrf");
    const Case ignored[] = {{"no userInfo", {}},
                            {"no category", QVariantMap{{"contentFile", whole["contentFile"]},
                                                        {"thumbnailItem", whole["thumbnailItem"]},
                                                        {"contentType", whole["contentType"]}}},
                            {"no content type", QVariantMap{{"contentFile", whole["contentFile"]},
                                                            {"category", whole["category"]},
                                                            {"thumbnailItem", whole["thumbnailItem"]}}},
                            {"a category of another type", wrongType},
                            {"a file as text", text},
                            {"a graphic", graphic}};
    for (const Case& c : ignored) {
        request(c.userInfo);
        EXPECT_FALSE(manager->isActive()) << c.what;
        EXPECT_FALSE(manager->contentFile()) << c.what;
        EXPECT_FALSE(showing(*design) || showing(*creator)) << c.what;
    }

    request(whole);
    ASSERT_TRUE(manager->isShowing());
    EXPECT_TRUE(showing(*design));
    EXPECT_TRUE(showing(*creator));
    // The preview's own backdrop lies over the host's, the card in the middle.
    EXPECT_EQ(host(*design)->geometry(), design->rect());
    EXPECT_EQ(overlay(*design)->geometry(), host(*design)->rect());
    EXPECT_EQ(overlay(*design)->cardGeometry().center(), host(*design)->rect().center());
    host(*design)->grab().save(QStringLiteral(QUILLORY_BINARY_DIR "/preview-host.png"));

    // A broken request while shown changes nothing either.
    request(wrongType);
    EXPECT_EQ(manager->contentFile()->id, item.contentFile.id);

    // A click inside the card closes nothing; one on the backdrop closes both.
    ThumbnailPreviewOverlay* shown = overlay(*design);
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->cardGeometry().center());
    EXPECT_TRUE(showing(*design) && showing(*creator));
    // The card is centred, so a point 5 pixels from the corner is on the backdrop.
    QTest::mouseClick(host(*design), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(manager->isActive());
    EXPECT_FALSE(host(*design)->isVisible());
    EXPECT_FALSE(host(*creator)->isVisible());
    EXPECT_TRUE(manager->contentFile()) << "closing keeps the item";

    // The overlay's own backdrop and "Close preview" close too.
    request(whole);
    ASSERT_TRUE(showing(*creator));
    // The click is made in the second browser, and the manager's state changes for both.
    QTest::mouseClick(overlay(*creator), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(manager->isActive());
    request(whole);
    ASSERT_TRUE(showing(*creator));
    QTest::mouseClick(overlay(*creator)->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(manager->isActive());
    EXPECT_FALSE(showing(*design));
}

// The backdrop darkens the whole window alike: the thumbnails at its
// right-hand edge as much as the middle, and the menu bar too, in a wide
// window, after a resize while the preview shows, and in a window opened
// while it shows. Nothing under it takes a click; a click on it closes.
TEST_F(PreviewManagerTest, TheBackdropDarkensTheWholeWindowAlike)
{
    // The backdrop, wherever it lies in the window.
    const auto backdrop = [](QWidget& window) { return window.findChild<ThumbnailPreviewHost*>(); };
    // A whole window this time, since the menu bar and the edges of the window can't be tested
    // with a bare view.
    auto controller = browserWindow();
    QWidget* window = controller->windowWidget();
    window->resize(1600, 900);
    controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* bar = window->findChild<QMenuBar*>();
    auto* thumbnails = window->findChild<QWidget*>(QStringLiteral("thumbnails"));
    ASSERT_TRUE(bar && thumbnails);

    // Where a user looks: the menu bar, the right-hand thumbnails at the
    // top, middle and bottom, the categories at the left, and beside the
    // card; each compared with itself before the preview.
    const auto places = [&](const ThumbnailPreviewOverlay* shown) {
        // geometry() is relative to the parent, so the rectangle is moved by the parent's place in
        // the window. It is worked out at each call, so the points follow the window when its size
        // changes.
        const QRect right = thumbnails->geometry().translated(thumbnails->parentWidget()->mapTo(window, QPoint()));
        QList<std::pair<QString, QPoint>> list{
            {"the menu bar", bar->geometry().center()},
            {"the top right thumbnail", QPoint(right.right() - 10, right.top() + 10)},
            {"the right-hand thumbnails", QPoint(right.right() - 10, right.center().y())},
            {"the bottom right thumbnail", QPoint(right.right() - 10, right.bottom() - 10)},
            {"the categories", QPoint(10, right.center().y())}};
        if (shown)
            list.append({"beside the card", QPoint(shown->cardGeometry().right() + 30, right.center().y())});
        return list;
    };
    const auto brightness = [](const QImage& image, QPoint at) { return qGray(image.pixel(at)); };
    // Takes a picture of the window as it was before the preview and compares the same points now.
    // Both pictures must have the same size, or a point would fall on different things in them.
    const auto expectDarkenedAlike = [&](const QImage& before, const char* when) {
        ASSERT_TRUE(backdrop(*window)->isVisible()) << when;
        ThumbnailPreviewOverlay* shown = backdrop(*window)->overlay();
        ASSERT_TRUE(shown);
        const QImage after = window->grab().toImage();
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [what, at] : places(shown)) {
            const int was = brightness(before, at);
            // Darkening can be measured only on something bright. White at 255 has to come out
            // near 38, with 6 to spare on either side.
            ASSERT_GT(was, 200) << qPrintable(what) << " is bright without the preview";
            // 50 % black under the preview's own 70 %: 15 % of the light is left.
            EXPECT_NEAR(brightness(after, at), was * 0.15, 6.0) << qPrintable(what) << ", " << when;
            // Nothing under the backdrop is reached by a click.
            QWidget* under = window->childAt(at);
            EXPECT_TRUE(under == backdrop(*window) || backdrop(*window)->isAncestorOf(under))
                << qPrintable(what) << " takes clicks, " << when;
        }
    };

    // Taken before the request, while the window is still bright.
    const QImage wide = window->grab().toImage();
    const ThumbnailItem item = itemNamed("Card.qmrf");
    request(ThumbnailPreviewManager::showRequest(item.contentFile, category, item, ContentType::layouts));
    ASSERT_TRUE(manager->isShowing());
    expectDarkenedAlike(wide, "wide");
    window->grab().save(QStringLiteral(QUILLORY_BINARY_DIR "/preview-backdrop-wide.png"));

    // Wider and taller while the preview shows.
    manager->closePreview();
    spinUntil([] { return false; }, 20);
    // The preview is closed for this, because the picture for comparison has to show the bright
    // window at its new size of 1900 × 1000.
    window->resize(1900, 1000);
    spinUntil([] { return false; }, 20);
    const QImage wider = window->grab().toImage();
    request(ThumbnailPreviewManager::showRequest(item.contentFile, category, item, ContentType::layouts));
    // Smaller and then back again while the preview shows, so the backdrop has to follow two
    // changes. The last size equals that of the comparison picture.
    window->resize(1600, 900);
    spinUntil([] { return false; }, 20);
    window->resize(1900, 1000);
    spinUntil([] { return false; }, 20);
    expectDarkenedAlike(wider, "after a resize while shown");
    window->grab().save(QStringLiteral(QUILLORY_BINARY_DIR "/preview-backdrop-resized.png"));

    // A window opened while the preview shows gets its menus after the
    // view: the backdrop still lies over them.
    auto later = browserWindow();
    // No new request is posted for this window. The manager is still showing, and the new host has
    // to take that up by itself.
    QWidget* second = later->windowWidget();
    second->resize(1200, 800);
    later->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    spinUntil([] { return false; }, 20);
    ASSERT_TRUE(backdrop(*second)->isVisible());
    const QPoint menus = second->findChild<QMenuBar*>()->geometry().center();
    QWidget* onMenus = second->childAt(menus);
    EXPECT_TRUE(onMenus == backdrop(*second) || backdrop(*second)->isAncestorOf(onMenus));

    // A click where the menu bar is closes the preview in both windows.
    QTest::mouseClick(second->childAt(menus), Qt::LeftButton, {}, menus);
    // The click was made in the second window, yet both backdrops must go, since they share one
    // manager.
    EXPECT_FALSE(manager->isActive());
    EXPECT_FALSE(backdrop(*window)->isVisible());
    EXPECT_FALSE(backdrop(*second)->isVisible());
}

TEST_F(PreviewManagerTest, TheKeyboardStaysInThePreviewAndEscapeClosesOnlyIt)
{
    auto controller = browserWindow();
    QWidget* window = controller->windowWidget();
    controller->show();
    // A widget can have the keyboard focus only in the active window, so the test waits for that
    // before it sets the focus.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* thumbnails = window->findChild<QWidget*>(QStringLiteral("thumbnails"));
    ASSERT_TRUE(thumbnails);
    // The starting point for the last check: once the preview is closed, the focus must be here
    // again.
    thumbnails->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), thumbnails);

    const ThumbnailItem item = itemNamed("Card.qmrf");
    request(ThumbnailPreviewManager::showRequest(item.contentFile, category, item, ContentType::layouts));
    ASSERT_TRUE(manager->isShowing());
    auto* host = window->findChild<ThumbnailPreviewHost*>();
    ASSERT_TRUE(host && host->isVisible());

    // The keys go to the preview, not to the controls it darkens: Tab
    // goes round the preview's own controls.
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_TRUE(host->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == host);
    // Each key goes to the widget that has the focus at that moment, so the presses walk along the
    // tab order. One step outside the host fails the test and says which press it was.
    for (int press = 0; press < 12; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && (focus == host || host->isAncestorOf(focus))) << "Tab " << press + 1 << " left the preview";
    }

    // Escape closes the preview; the window stays, its keyboard back where it was.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape must be used up by the preview. If it went on to the window, that could close as
    // well.
    EXPECT_FALSE(manager->isActive());
    EXPECT_FALSE(host->isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), thumbnails);
}

// The preview opened from a grid's magnifier, which shows only while the
// grid or it has the keyboard: closed by Escape or by Return on its close
// button, the keyboard is back on the magnifier's grid, not on the hidden
// backdrop. Tab in the preview stops only where something is drawn focused.
TEST_F(PreviewManagerTest, ClosedThePreviewGivesTheKeyboardBackToTheGridItCameFrom)
{
    auto controller = browserWindow();
    QWidget* window = controller->windowWidget();
    controller->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* grid = window->findChild<QWidget*>(QStringLiteral("thumbnails"));
    ASSERT_TRUE(grid);
    // Lets the pane take part in the tab order, as a real grid does.
    grid->setFocusPolicy(Qt::StrongFocus);
    auto* magnifier = new QPushButton(QStringLiteral("Preview Item"), grid->parentWidget());
    QWidget::setTabOrder(grid, magnifier);
    // The magnifier hides as soon as the focus goes elsewhere, so it vanishes when the preview
    // opens. On closing, the widget that had the focus is hidden and can't simply be given it
    // back.
    const auto follow = [grid, magnifier](QWidget*, QWidget* now) {
        magnifier->setVisible(now == grid || now == magnifier);
    };
    // The magnifier is the context object of the connection, so the connection ends when the
    // magnifier is destroyed.
    QObject::connect(qApp, &QApplication::focusChanged, magnifier, follow);
    const ThumbnailItem item = itemNamed("Card.qmrf");
    auto* host = window->findChild<ThumbnailPreviewHost*>();
    ASSERT_TRUE(host);

    // Both rounds use the same window and host, so the second also shows that the first left the
    // focus in good order.
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Return on the close button");
        // Shown first, because a hidden widget doesn't get the focus at once.
        magnifier->show();
        magnifier->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), magnifier);
        request(ThumbnailPreviewManager::showRequest(item.contentFile, category, item, ContentType::layouts));
        ThumbnailPreviewOverlay* shown = host->overlay();
        ASSERT_TRUE(shown && host->isVisible());
        // The controls differ from face to face, so the tab order is walked only after the panels
        // have appeared.
        ASSERT_TRUE(spinUntil([&] { return shown->face() == PreviewFace::panels; }));
        EXPECT_FALSE(magnifier->isVisible());

        // Notes each stop by its accessible name, or by its class name if it has none, so a
        // failure can print the whole round.
        QStringList stops;
        for (int press = 0; press < 10; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            stops << (focus->accessibleName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                                        : focus->accessibleName());
        }
        EXPECT_FALSE(stops.contains(QStringLiteral("Preview backdrop"))) << stops.join(", ").toStdString();
        EXPECT_FALSE(stops.contains(QStringLiteral("Panels"))) << stops.join(", ").toStdString();

        if (byEscape) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            shown->closeButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(shown->closeButton(), Qt::Key_Return);
        }
        ASSERT_TRUE(spinUntil([&] { return !manager->isActive(); }, 2000));
        EXPECT_FALSE(host->isVisible());
        QWidget* focus = QApplication::focusWidget();
        // Either widget is right: the magnifier appears again once the grid has the focus.
        EXPECT_TRUE(focus == grid || focus == magnifier)
            << "the keyboard is on " << (focus ? focus->metaObject()->className() : "nothing") << " \""
            << (focus ? focus->accessibleName().toStdString() : std::string()) << "\"";
    }
}

// Return presses the preview's focused button as Space does, and the focus
// stays on a button the user can see when the one pressed goes away with its page.
TEST_F(PreviewManagerTest, ReturnPressesTheFocusedButtonAndTheFocusStaysOnAShownButton)
{
    auto controller = browserWindow();
    QWidget* window = controller->windowWidget();
    controller->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const ThumbnailItem item = itemNamed("Card.qmrf");
    request(ThumbnailPreviewManager::showRequest(item.contentFile, category, item, ContentType::layouts));
    auto* host = window->findChild<ThumbnailPreviewHost*>();
    ASSERT_TRUE(host && host->overlay());
    ThumbnailPreviewOverlay* shown = host->overlay();
    // A button that isn't visible yet wouldn't take the focus, so the test waits for the button as
    // well as for the panels.
    ASSERT_TRUE(spinUntil([&] { return shown->face() == PreviewFace::panels && shown->insideButton()->isVisible(); }));

    // Sets the focus first and then sends the key straight to the button, as if the user had
    // reached it with Tab.
    const auto press = [](QWidget* button, Qt::Key key) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, key);
    };
    // Each round starts and ends on page 0, so the three keys are tested under the same
    // conditions.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        press(shown->insideButton(), key);
        EXPECT_TRUE(spinUntil([&] { return shown->page() == 1; }, 2000));
        // The inside leads on to the back: the button pressed stays, and so does the focus.
        EXPECT_TRUE(shown->insideButton()->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), shown->insideButton());
        // Going back to the first page hides the very button that was pressed. The focus must be
        // moved to the inside button, or the next key would have no visible target.
        press(shown->coverButton(), key);
        EXPECT_TRUE(spinUntil([&] { return shown->page() == 0; }, 2000));
        EXPECT_FALSE(shown->coverButton()->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), shown->insideButton()) << "the focus is on the button still shown";
    }
    // One step in and one step out, so the zoom is back at 1.0 before the preview is closed.
    press(shown->zoomInButton(), Qt::Key_Return);
    EXPECT_TRUE(spinUntil([&] { return shown->zoom() == 1.25; }, 2000));
    press(shown->zoomOutButton(), Qt::Key_Return);
    EXPECT_TRUE(spinUntil([&] { return shown->zoom() == 1.0; }, 2000));
    press(shown->closeButton(), Qt::Key_Return);
    EXPECT_TRUE(spinUntil([&] { return !manager->isActive(); }, 2000));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(PreviewManagerTest, OpenDesignWhileLoadingOpensAndCloses)
{
    auto view = browser(true);
    // Not in the library, so the load has to ask for a download, and in this browser that download
    // doesn't answer.
    const ThumbnailItem item = itemNamed("Elsewhere.qmrf");
    QList<QVariant> opened;
    QObject observer;
    center.addObserver(NotificationNames::requestOpenSelectedFileNotification_DesignBrowser, &observer,
                       [&](const Notification& note) { opened << note.userInfo.value("selectedFileID"); });
    request(ThumbnailPreviewManager::showRequest(item.contentFile, category, item, ContentType::layouts));
    ASSERT_TRUE(showing(*view));
    // Once the download has been asked for, the load is surely under way, and the open button is
    // pressed in the middle of it.
    ASSERT_TRUE(spinUntil([&] { return !stalledAnswers.empty(); }));
    EXPECT_EQ(overlay(*view)->face(), PreviewFace::loading);
    QTest::mouseClick(overlay(*view)->openButton(), Qt::LeftButton);
    // Exactly one notification, carrying the id of the file shown. Opening also closes the
    // preview, without waiting for the load.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].value<QUuid>(), item.contentFile.id);
    EXPECT_FALSE(manager->isActive());
    EXPECT_FALSE(host(*view)->isVisible());

    // A request made while no browser is open shows over the next one.
    view.reset();
    // With the view its host is gone, so the manager alone keeps this request until a new host is
    // made.
    request(ThumbnailPreviewManager::showRequest(item.contentFile, category, item, ContentType::layouts));
    auto next = browser();
    EXPECT_TRUE(showing(*next));
}

TEST_F(PreviewManagerTest, ABlankCellsPreviewIsFetchedFromBlanks)
{
    // Blanks and Graphics both hold a picture of this name, but the design is served under Blanks
    // alone. A lookup in the wrong folder would find no design.
    serve("Blanks/Birthday/Balloons.jpg", thumbtest::pngBytes(1));
    serve("Graphics/Birthday/Balloons.jpg", thumbtest::pngBytes(2));
    serve("Blanks/Birthday/Balloons.qmrf", bytesOf(withStored(design(2), 2)));
    auto view = browser();
    // The order matters: the blank opens the preview, and the graphic's round then checks that the
    // preview still belongs to the blank.
    for (ContentType type : {ContentType::blanks, ContentType::graphics}) {
        ThumbnailManager thumbnails(managerEnvironment());
        ThumbnailGridView grid(thumbnails, type, ThumbnailGridView::SiteType::unknown, center, openingEnvironment());
        grid.resize(600, 420);
        grid.show();
        grid.setCategory(birthday);
        ASSERT_TRUE(thumbtest::waitIdle(thumbnails));
        // Balloons first; the others, without thumbnails, say so.
        ASSERT_EQ(grid.gridModel().rowCount(), 4) << contentTypeRawValue(type).toStdString();
        ASSERT_TRUE(grid.gridModel().item(0).hasImage());
        // The caller owns the menu, which is freed at the end of each round. The preview action is
        // expected first in it.
        std::unique_ptr<QMenu> menu(grid.makeContextMenu(0));
        QAction* preview = menu->actions().value(0);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->text(), "Preview Item...");
        EXPECT_EQ(preview->isEnabled(), type != ContentType::graphics);
        // For the graphic the action is disabled, and triggering a disabled QAction does nothing,
        // so no request is posted.
        preview->trigger();
        spinUntil([] { return false; }, 20);
        if (type == ContentType::graphics) {
            EXPECT_EQ(manager->contentType(), ContentType::blanks) << "a graphic replaced the preview";
            continue;
        }
        ASSERT_TRUE(showing(*view));
        EXPECT_EQ(manager->contentType(), ContentType::blanks);
        // With the panels there the design has been fetched, and the list of downloads must hold
        // that one file from Blanks.
        ASSERT_TRUE(spinUntil([&] { return overlay(*view)->face() == PreviewFace::panels; }));
        EXPECT_EQ(downloads(), QStringList{"Blanks/Birthday/Balloons.qmrf"});
    }
}

} // namespace
