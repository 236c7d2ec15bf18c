// The page canvas: its items, its redraws, and that it draws what the renderer draws.
#include "CanvasTestSupport.h"
#include "OpenedDocumentTest.h"

#include "artwork/ArtworkPass.h"
#include "artwork/ImageDrawing.h"
#include "artwork/ShapeAttributes.h"
#include "canvas/CanvasArtworkSource.h"
#include "canvas/CanvasScene.h"
#include "canvas/CanvasView.h"
#include "canvas/HandleItems.h"
#include "canvas/PictureRasters.h"
#include "canvas/SiteItem.h"
#include "canvas/SitePainters.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/FramePhoto.h"
#include "editing/NotificationNames.h"
#include "library/FutureSupport.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessMemory.h"
#include "platform/SharedWorkers.h"
#include "text/TextSitePainter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTest>
#include <QDeadlineTimer>
#include <QPointer>
#include <QPromise>
#include <QScreen>
#include <QWidget>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QUndoStack>

#include <atomic>

using namespace testcanvas;

namespace {

// `copies` copies of the box shape filled with `fill` standing over `box`,
// the i-th with the id "copy-i"; answers their ids.
QSet<QString> addBoxCopies(DocumentBuilder& doc, int copies, const QRectF& box, const Site::FillColor& fill)
{
    QSet<QString> ids;
    for (int i = 0; i < copies; ++i) {
        Site& copy = doc.add(1024, box);
        copy.miscGraphicFile = "Basic Shapes/box.pdf";
        copy.fillColor = fill;
        copy.siteUUID = QStringLiteral("copy-%1").arg(i);
        ids.insert(*copy.siteUUID);
    }
    return ids;
}

// The box shape "shape" filled red over (100, 100)-(300, 300), with no outline.
void addRedShape(DocumentBuilder& doc)
{
    Site& shape = doc.add(1024, QRectF(100, 100, 200, 200));
    shape.miscGraphicFile = "Basic Shapes/box.pdf";
    shape.fillColor = Site::FillColor{1, 0, 0, 1};
    shape.outlineThickness = 0;
    shape.siteUUID = "shape";
}

class CanvasTest : public OpenedDocumentTest {
protected:
    void open(QMRFFile document, Library* library = nullptr,
              std::function<QFuture<QByteArray>(const QString&)> download = {})
    {
        EditingServices::Options options;
        if (library) {
            const QString root = library->folder.path();
            options.artwork.libraryFolder = [root] { return std::optional<QString>(root); };
        }
        options.artwork.download = std::move(download);
        openDocument(document, options);
        settle();
    }

    void settle() { settleUntil({}); }

    // A page of `copies` whole-page boxes, larger than one retirement step,
    // built on a scene of its own; `library` holds the box's artwork.
    std::unique_ptr<CanvasScene> builtPageOfBoxes(Library& library, int copies)
    {
        library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
        DocumentBuilder doc;
        addBoxCopies(doc, copies, QRectF(0, 0, 612, 792), Site::FillColor{0, 0, 1, 1});
        open(doc.file, &library);
        auto scene = std::make_unique<CanvasScene>(wrapper, center, pages());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !scene->isBuilding(); }, 30000));
        EXPECT_EQ(scene->siteItems().size(), copies);
        return scene;
    }

    // Two texts, "a" above "b".
    void openTexts()
    {
        DocumentBuilder doc;
        for (const auto& [id, top] : {std::pair{"a", 100}, std::pair{"b", 400}}) {
            Site& text = doc.add(8, QRectF(100, top, 300, 100));
            text.siteUUID = QString::fromLatin1(id);
            text.keyedData = RichText("Happy birthday to you, and many more", RichText::defaultAttributes());
        }
        open(doc.file);
    }

    const Site& stored(const QString& id) const
    {
        for (const Site& site : handler->qmrfFile()->zedocument.greetingCard.panels[0].sites) {
            if (site.siteUUID == id)
                return site;
        }
        throw std::runtime_error("no such site");
    }

    // Every item drawn once, as a view draws them.
    static void paintAll(CanvasScene& scene)
    {
        QImage image(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
    }

    // The canvas at its own size on a transparent image.
    static QImage drawnOnTransparent(CanvasScene& scene)
    {
        QImage drawn(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
        return drawn;
    }

    // The page as the renderer draws it, in the canvas's stacking order.
    RenderedPage renderInSceneOrder(int panel, double resolution) const
    {
        PageRenderOptions options;
        options.stackingOrder = services->selectionManager().orderedSiteIDs();
        return renderPageImage(&*handler->qmrfFile(), panel, resolution, options);
    }

    static quint64 layoutSerial(const CanvasScene& scene, const QString& id)
    {
        const SiteItem* item = scene.siteItem(id);
        return item && item->textLayout() ? item->textLayout()->serial() : 0;
    }

    // Boxes enough for a build of more than three steps, in a row along the
    // page's top; answers how many.
    static int addBoxesOverSeveralBuildSteps(DocumentBuilder& doc, Library& library)
    {
        library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
        const int copies = 3 * int(CanvasScene::itemsPerBuildStep) + 7;
        for (int i = 0; i < copies; ++i) {
            Site& copy = doc.add(1024, QRectF(i % 500, 0, 100, 100));
            copy.miscGraphicFile = "Basic Shapes/box.pdf";
            copy.siteUUID = QStringLiteral("copy-%1").arg(i);
        }
        return copies;
    }

    QStringList itemIDs(const CanvasScene& scene) const
    {
        QStringList ids;
        for (const SiteItem* item : scene.siteItems())
            ids << item->siteID();
        return ids;
    }

};

} // namespace

TEST_F(CanvasTest, ShowsOneItemPerDrawnSiteInTheStackingOrder)
{
    DocumentBuilder doc;
    doc.add(8, QRectF(10, 10, 100, 20)).siteUUID = "text";
    doc.add(512, QRectF(10, 50, 100, 100)).siteUUID = "graphic";
    doc.add(2048, QRectF(0, 0, 10, 10)).siteUUID = "group";
    doc.add(1024, QRectF(200, 50, 100, 100)).siteUUID = "shape";
    open(doc.file);

    CanvasScene scene(wrapper, center, pages());
    // At open the pictures go beneath the text.
    EXPECT_EQ(itemIDs(scene), (QStringList{"graphic", "shape", "text"}));
    EXPECT_EQ(scene.canvasSize(), QSizeF(612, 792));

    services->selectionManager().setOrderedSiteIDs({"text", "shape", "graphic", "group"});
    settle();
    EXPECT_EQ(itemIDs(scene), (QStringList{"text", "shape", "graphic"}));
    ASSERT_EQ(scene.siteItems().size(), 3);
    EXPECT_LT(scene.siteItems()[0]->zValue(), scene.siteItems()[2]->zValue());

    scene.setZoom(2);
    EXPECT_EQ(scene.canvasSize(), QSizeF(1224, 1584));
    EXPECT_EQ(scene.siteItems()[2]->geometry().effectiveCentre(), QPointF(120, 200));
}

TEST_F(CanvasTest, DrawsAgainWhenTheDocumentChangesOrARefreshIsAsked)
{
    DocumentBuilder doc;
    doc.add(512, QRectF(100, 100, 100, 100)).siteUUID = "graphic";
    open(doc.file);
    CanvasScene scene(wrapper, center, pages());
    QSignalSpy rebuilt(&scene, &CanvasScene::rebuilt);

    ASSERT_TRUE(handler->moveSite("graphic", doc.units(50), 0, nullptr));
    settle();
    ASSERT_GE(rebuilt.count(), 1);
    ASSERT_EQ(scene.siteItems().size(), 1);
    EXPECT_DOUBLE_EQ(scene.siteItems()[0]->geometry().effectiveX(), 200);

    for (const QLatin1String name : {NotificationNames::SiteImagesDidDownload, NotificationNames::requestCanvasRefresh}) {
        const int before = rebuilt.count();
        center.post(name);
        settle();
        EXPECT_GT(rebuilt.count(), before) << name.data();
    }
}

TEST_F(CanvasTest, ShowsTheBackPageUnderItsOwnSitesOrThePageNumber)
{
    DocumentPageSource nothing(nullptr);
    CanvasScene empty(nullptr, center, nothing);
    EXPECT_EQ(empty.content().kind, PanelContent::Kind::noDocument);
    EXPECT_EQ(empty.content().message, "Page 1");

    DocumentBuilder card(300, 1000, 4, ProjectType::greetingCard);
    card.add(512, QRectF(0, 0, 100, 100), 3).siteUUID = "on the back";
    open(card.file);
    CanvasScene scene(wrapper, center, pages());
    scene.setSelectedPage(3);
    EXPECT_EQ(scene.content().kind, PanelContent::Kind::backPage);
    // The back page's own site is an item over the logos, and can be selected.
    ASSERT_EQ(scene.siteItems().size(), 1);
    EXPECT_EQ(scene.siteItems()[0]->siteID(), QStringLiteral("on the back"));
    EXPECT_GE(scene.siteItems()[0]->zValue(), 0);
    EXPECT_TRUE(scene.siteItem(QStringLiteral("on the back")));
    scene.setSelectedPage(2);
    EXPECT_EQ(scene.content().kind, PanelContent::Kind::sites);
}

TEST_F(CanvasTest, DrawsWhatTheOffScreenRendererDraws)
{
    // One paint path: the scene drawn onto an image equals the page image.
    Library library;
    library.put("Basic Shapes/box.pdf", solidPdf(QColor(30, 144, 255)));
    DocumentBuilder doc;
    doc.embed("G1", pngBytes(quadrants(QSize(2, 2), Qt::red, Qt::green, Qt::blue, Qt::yellow)));
    Site& graphic = doc.add(512, QRectF(50, 50, 300, 200));
    graphic.miscGraphicFile = "g.png?ResID=G1";
    graphic.siteUUID = "graphic";
    graphic.placement.baselineAngle = 0.3;
    Site& shape = doc.add(1024, QRectF(300, 400, 150, 100));
    shape.miscGraphicFile = "Basic Shapes/box.pdf";
    shape.placement.skew = 0.4;
    shape.siteUUID = "shape";
    open(doc.file, &library);

    CanvasScene scene(wrapper, center, pages());
    scene.setZoom(150 / 72.0);
    QImage drawn(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
    auto draw = [&] {
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
    };
    // The first drawing asks for the PDF artwork, which arrives from a worker,
    // as the graphic's picture does from the controller's.
    draw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.hasPendingArtwork() && !handler->hasBackgroundWork(); }, 30000));
    draw();
    const SiteArtwork artwork = library.artwork();
    PageRenderOptions options;
    options.artwork = &artwork;
    options.stackingOrder = services->selectionManager().orderedSiteIDs();
    const RenderedPage page = renderPageImage(&*handler->qmrfFile(), 0, 150, options);
    ASSERT_EQ(page.image.size(), drawn.size());
    int differing = 0;
    for (int y = 0; y < drawn.height(); y += 3)
        for (int x = 0; x < drawn.width(); x += 3)
            differing += !near(drawn.pixelColor(x, y), page.image.pixelColor(x, y), 40);
    EXPECT_LT(differing, 20);
    // The shape in its fill colour (cyan, as the site has none).
    EXPECT_TRUE(near(colourAt(drawn, {375, 450}, 150), Qt::cyan));
}

// A page whose size is no whole number of pixels (Document Setup's
// dimensions, or a page resized with its objects): the page image holds a
// pixel per canvas unit from the page's top-left corner, as the canvas shows
// it, so every text lands on the same rows in both, down to the page's foot,
// on each page of a folded card (front, inside, back) and either way turned.
TEST_F(CanvasTest, TextsOnAPageOfNoWholeNumberOfPixelsLandOnTheRowsTheRendererDrawsThem)
{
    struct Case {
        const char* name;
        QSizeF inches;
    };
    const Case cases[] = {
        {"A4", QSizeF(210, 297) / 25.4},
        {"A4 landscape", QSizeF(297, 210) / 25.4},
        {"Letter", QSizeF(8.5, 11)},
        {"Letter landscape", QSizeF(11, 8.5)},
        {"resized to 7.72 x 8.57 in", QSizeF(7.72, 8.57)},
        {"resized to 4.46 x 3.15 in", QSizeF(4.46, 3.15)},
    };
    const double resolution = 36;
    RichText::Attributes attributes = RichText::defaultAttributes();
    attributes.fontName = QStringLiteral("Helvetica");
    attributes.family = QStringLiteral("Helvetica");
    attributes.size = 18;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentBuilder doc(300, 1000, 4, ProjectType::greetingCard);
        const QSizeF points = c.inches * 72;
        for (int panel = 0; panel < 4; ++panel) {
            auto& page = doc.file.zedocument.greetingCard.panels[panel];
            page.layoutWidth = doc.units(points.width());
            page.layoutHeight = doc.units(points.height());
            // Texts from the top of the page to its foot, each a little
            // further off a whole point than the last.
            const int rows = 8;
            for (int row = 0; row < rows; ++row) {
                const QRectF box(20 + row * 0.13, 4 + row * (points.height() - 30) / rows + row * 0.29, 160, 24);
                Site text;
                text.type = 8;
                text.siteUUID = QStringLiteral("text %1 %2").arg(panel).arg(row);
                text.keyedData = RichText(QStringLiteral("Happy Birthday"), attributes);
                text.placement.length = doc.units(box.width());
                text.placement.breadth = doc.units(box.height());
                text.placement.pivot = {doc.units(box.center().x() - points.width() / 2),
                                        doc.units(box.center().y() - points.height() / 2)};
                page.sites.append(text);
            }
        }
        open(doc.file);
        CanvasScene scene(wrapper, center, pages());
        scene.setZoom(resolution / 72.0);
        for (const int panel : {0, 1, 2, 3}) {
            SCOPED_TRACE(panel == 0 ? "front" : panel == 3 ? "back" : "inside");
            scene.setSelectedPage(panel);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding(); }, 30000));
            const QImage drawn = drawnOnTransparent(scene);
            const RenderedPage page = renderInSceneOrder(panel, resolution);
            ASSERT_EQ(page.image.size(), drawn.size());
            int printed = 0;
            int differing = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor a = page.image.pixelColor(x, y);
                    const QColor b = drawn.pixelColor(x, y);
                    printed += a.alpha() > 128;
                    differing += std::abs(a.alpha() - b.alpha()) > 96;
                }
            }
            EXPECT_GT(printed, 400);
            EXPECT_LE(differing, 5) << "of " << printed << " printed pixels";
        }
    }
}

TEST_F(CanvasTest, AnArcTextIsDrawnWholeAsTheRendererDrawsIt)
{
    // The greeting of the sample anniversary card bent upwards: the arc is
    // centred on the text's box and no wider than it.
    DocumentBuilder doc;
    RichText::Attributes times;
    times.fontName = QStringLiteral("Times-Roman");
    times.family = QStringLiteral("Times");
    times.size = 22;
    times.foreground = QColor(120, 20, 60);
    RichText::Attributes chancery = times;
    chancery.fontName = QStringLiteral("ZapfChancery-MediumItalic");
    chancery.family = QStringLiteral("Zapf Chancery");
    chancery.italic = true;
    chancery.size = 30;
    const QRectF box(170, 300, 3.65 * 72, 1.4 * 72);
    Site& text = doc.add(8, box);
    text.siteUUID = "greeting";
    text.keyedData = RichText(QStringLiteral("Happy Anniversary"), {{0, 6, times}, {6, 11, chancery}});
    text.placement.type = qint64(Site::Placement::ArcType::arcUp);
    open(doc.file);

    const double resolution = 150;
    CanvasScene scene(wrapper, center, pages());
    scene.setZoom(resolution / 72.0);
    const QImage drawn = drawnOnTransparent(scene);
    const RenderedPage page = renderInSceneOrder(0, resolution);
    ASSERT_EQ(page.image.size(), drawn.size());

    // Ink is where the renderer put it, inside the box and out of it.
    const QRect pixelBox = QTransform::fromScale(resolution / 72, resolution / 72).mapRect(box).toRect();
    int inkInside = 0;
    int inkBeside = 0;
    int missing = 0;
    int extra = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const bool printed = page.image.pixelColor(x, y).alpha() > 128;
            const bool shown = drawn.pixelColor(x, y).alpha() > 128;
            inkInside += printed && pixelBox.contains(x, y);
            inkBeside += printed && (x < pixelBox.left() - 1 || x > pixelBox.right() + 1);
            missing += printed && !shown;
            extra += shown && !printed;
        }
    }
    EXPECT_GT(inkInside, 1000);
    EXPECT_EQ(inkBeside, 0);
    EXPECT_LT(missing, 20);
    EXPECT_LT(extra, 20);
    // The drawn letters take clicks, wherever they are; the empty space the
    // arc spans, in its box or out of it, does not.
    const SiteItem* item = scene.siteItem(QStringLiteral("greeting"));
    ASSERT_NE(item, nullptr);
    int inkTaken = 0;
    int inkMissed = 0;
    int empty = 0;
    int emptyTaken = 0;
    for (int y = 0; y < drawn.height(); y += 2) {
        for (int x = 0; x < drawn.width(); x += 2) {
            const bool ink = page.image.pixelColor(x, y).alpha() > 200;
            bool clear = true;
            // Farther from any ink than a letter's cell reaches.
            for (int dy = -48; dy <= 48 && clear; dy += 4)
                for (int dx = -48; dx <= 48 && clear; dx += 4)
                    clear = page.image.pixelColor(std::clamp(x + dx, 0, drawn.width() - 1),
                                                  std::clamp(y + dy, 0, drawn.height() - 1))
                                .alpha()
                            == 0;
            const bool taken = item->contains(item->mapFromScene(QPointF(x + 0.5, y + 0.5)));
            inkTaken += ink && taken;
            inkMissed += ink && !taken;
            empty += clear && pixelBox.contains(x, y);
            emptyTaken += clear && taken;
        }
    }
    EXPECT_GT(inkTaken, 100);
    EXPECT_LT(inkMissed, inkTaken / 50) << "a letter outside the box takes clicks too";
    EXPECT_GT(empty, 100) << "the arc leaves part of its box empty";
    EXPECT_EQ(emptyTaken, 0);
}

// A straight text whose lines are wider than its box (a box too narrow for
// its lines to wrap in, a letter wider than the box), turned or not: the
// canvas draws what the renderer does, cut at the box, so that no ink runs
// out of the box across the page where no click reaches it.
TEST_F(CanvasTest, AStraightTextWiderThanItsBoxIsCutAtItsBoxAsTheRendererDrawsIt)
{
    struct Case {
        const char* name;
        QRectF box;
        QString text;
        double size;
        double angle;
    };
    const Case cases[] = {
        {"too narrow to wrap in", QRectF(300, 200, 8, 80), QStringLiteral("Hello there"), 24, 0.0},
        {"a letter wider than its box", QRectF(300, 400, 30, 120), QStringLiteral("W"), 96, 0.0},
        {"turned, too narrow to wrap in", QRectF(300, 300, 9, 90), QStringLiteral("Happy Birthday"), 30, 0.93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentBuilder doc;
        RichText::Attributes attributes = RichText::defaultAttributes();
        attributes.fontName = QStringLiteral("Helvetica-Bold");
        attributes.family = QStringLiteral("Helvetica");
        attributes.bold = true;
        attributes.size = c.size;
        Site& text = doc.add(8, c.box);
        text.siteUUID = "text";
        text.keyedData = RichText(c.text, attributes);
        text.placement.baselineAngle = c.angle;
        open(doc.file);

        const double resolution = 72;
        CanvasScene scene(wrapper, center, pages());
        scene.setZoom(resolution / 72.0);
        QImage drawn(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
        }
        PageRenderOptions options;
        options.stackingOrder = services->selectionManager().orderedSiteIDs();
        const RenderedPage page = renderPageImage(&*handler->qmrfFile(), 0, resolution, options);
        ASSERT_EQ(page.image.size(), drawn.size());
        int printed = 0;
        int missing = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const bool ink = page.image.pixelColor(x, y).alpha() > 128;
                printed += ink;
                missing += ink && drawn.pixelColor(x, y).alpha() <= 128;
            }
        }
        EXPECT_GT(printed, 40);
        EXPECT_LE(missing, printed / 100) << "of " << printed << " printed pixels";
        // Within the box, as turned on the page.
        QTransform turn;
        turn.translate(c.box.center().x(), c.box.center().y());
        turn.rotateRadians(c.angle);
        turn.translate(-c.box.center().x(), -c.box.center().y());
        const QRect within = turn.mapRect(c.box).toAlignedRect().adjusted(-2, -2, 2, 2);
        int outside = 0;
        for (int y = 0; y < page.image.height(); ++y) {
            for (int x = 0; x < page.image.width(); ++x)
                outside += page.image.pixelColor(x, y).alpha() > 128 && !within.contains(x, y);
        }
        EXPECT_EQ(outside, 0) << "printed pixels outside the box";
    }
}

TEST_F(CanvasTest, ShapeKeepsItsLastColourOnScreenUntilTheNewOneIsRendered)
{
    Library library;
    library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
    DocumentBuilder doc;
    addRedShape(doc);
    open(doc.file, &library);

    CanvasScene scene(wrapper, center, pages());
    QImage drawn(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
    auto centre = [&] {
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
        painter.end();
        return drawn.pixelColor(200, 200);
    };
    EXPECT_TRUE(near(centre(), Qt::white)) << "the page alone before the first picture";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.hasPendingArtwork(); }, 30000));
    EXPECT_TRUE(near(centre(), Qt::red));

    // The edit rebuilds the page with new items: the red stays until the green is ready.
    ASSERT_TRUE(handler->changeShapeStyle(0, 0, Qt::green, Qt::black, 0, nullptr));
    scene.rebuild();
    EXPECT_TRUE(near(centre(), Qt::red));
    EXPECT_TRUE(scene.hasPendingArtwork());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.hasPendingArtwork(); }, 30000));
    EXPECT_TRUE(near(centre(), Qt::green));
}

TEST_F(CanvasTest, TheFirstPaintOfALargePageLooksUpNoArtworkAndDrawsEachShapeInItsColours)
{
    Library library;
    library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
    DocumentBuilder doc;
    // A grid of copies clear of the red shape's centre, each one shown.
    const int copies = 2 * int(CanvasScene::itemsPerBuildStep);
    for (int i = 0; i < copies; ++i) {
        Site& copy = doc.add(1024, QRectF(i % 40 * 14, 400 + i / 40 * 14, 10, 10));
        copy.miscGraphicFile = "Basic Shapes/box.pdf";
        copy.siteUUID = QStringLiteral("copy-%1").arg(i);
    }
    addRedShape(doc);
    open(doc.file, &library);

    CanvasScene scene(wrapper, center, pages());
    scene.rebuild();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding(); }, 30000));
    // The page is whole before anything is drawn: the paint that first
    // shows it has every shape's look at hand.
    const quint64 lookups = scene.artworkSource()->lookups();
    paintAll(scene);
    EXPECT_EQ(scene.artworkSource()->lookups() - lookups, 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.hasPendingArtwork(); }, 30000));
    const QImage drawn = drawnOnTransparent(scene);
    EXPECT_TRUE(near(drawn.pixelColor(200, 200), Qt::red)) << qPrintable(drawn.pixelColor(200, 200).name());
    const QPointF copy = scene.siteItem("copy-41")->sceneBoundingRect().center();
    EXPECT_EQ(drawn.pixelColor(copy.toPoint()).alpha(), 255) << "a copy is not drawn";
}

TEST_F(CanvasTest, AShapePaintedAgainLooksUpNothingAndFollowsEveryChangeOfItsSite)
{
    Library library;
    library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
    DocumentBuilder doc;
    // A page large enough that a rebuild gives its items new sites rather
    // than making new items; the copies stay clear of the shape's centre.
    const int copies = int(CanvasScene::itemsPerBuildStep) + 1;
    for (int i = 0; i < copies; ++i) {
        Site& copy = doc.add(1024, QRectF(i % 500, 700, 10, 10));
        copy.miscGraphicFile = "Basic Shapes/box.pdf";
        copy.siteUUID = QStringLiteral("copy-%1").arg(i);
    }
    addRedShape(doc);
    open(doc.file, &library);

    CanvasScene scene(wrapper, center, pages());
    // The shape's centre as drawn once the page is built and its pictures
    // in: `shows` holds of it within moments.
    const auto drawnSoon = [&](const std::function<bool(const QColor&)>& shows) {
        return QTest::qWaitFor(
            [&] {
                paintAll(scene);
                return !scene.isBuilding() && !scene.hasPendingArtwork()
                       && shows(drawnOnTransparent(scene).pixelColor(200, 200));
            },
            5000);
    };
    const auto is = [](QColor expected) { return [expected](const QColor& c) { return bool(near(c, expected)); }; };
    EXPECT_TRUE(drawnSoon(is(Qt::red)));

    // Painted again (a selection's frames coming and going, a scroll): the
    // shape's artwork is the one it was drawn with.
    const quint64 lookups = scene.artworkSource()->lookups();
    for (int paint = 0; paint < 3; ++paint)
        paintAll(scene);
    EXPECT_EQ(scene.artworkSource()->lookups() - lookups, 0u);

    // What it is drawn with follows its site: a new colour, its undo, other artwork.
    QUndoStack stack;
    ASSERT_TRUE(handler->changeShapeStyle(0, copies, Qt::green, Qt::black, 0, &stack));
    scene.rebuild();
    EXPECT_TRUE(drawnSoon(is(Qt::green)));
    stack.undo();
    scene.rebuild();
    EXPECT_TRUE(drawnSoon(is(Qt::red)));
    Site swapped = stored("shape");
    swapped.miscGraphicFile = "Basic Shapes/star.pdf";
    ASSERT_TRUE(handler->replaceSite("shape", swapped, {}, &stack));
    scene.rebuild();
    EXPECT_TRUE(drawnSoon([&](const QColor& c) { return !near(c, Qt::red); }))
        << "still drawn with the artwork it had";
    stack.undo();
    scene.rebuild();
    EXPECT_TRUE(drawnSoon(is(Qt::red)));
}

TEST_F(CanvasTest, PdfArtworkWhoseFetchFailedIsShownWithTheReason)
{
    Library library;
    library.put("Clip Art/here.pdf", solidPdf(Qt::black));
    DocumentBuilder doc;
    doc.add(512, QRectF(0, 0, 100, 100)).miscGraphicFile = "Clip Art/gone.pdf";
    doc.add(512, QRectF(100, 0, 100, 100)).miscGraphicFile = "Clip Art/here.pdf";
    // The content service answers nothing.
    open(doc.file, &library, [](const QString&) { return QFuture<QByteArray>(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handler->hasBackgroundWork(); }, 30000));

    CanvasArtworkSource source(handler);
    const SiteArtwork::Result gone = source.picture(0, 0, "Clip Art/gone.pdf");
    ASSERT_TRUE(handler->siteImageFailure("Clip Art/gone.pdf"));
    EXPECT_EQ(gone.failure, *handler->siteImageFailure("Clip Art/gone.pdf"));
    EXPECT_FALSE(gone.failure.startsWith(SiteArtwork::missingText())) << gone.failure.toStdString();
    EXPECT_TRUE(source.picture(0, 1, "Clip Art/here.pdf").pdfFile.endsWith("here.pdf"));
}

namespace {

// Where the controller's workers fetch pictures from, watched: the library
// folder is looked up by every read of a picture, and a read on the main
// thread while the canvas paints is a decode there.
struct WatchedLibrary {
    Library library;
    std::shared_ptr<std::atomic<int>> mainThreadReads = std::make_shared<std::atomic<int>>(0);

    EditingServices::Options options() const
    {
        EditingServices::Options options;
        const QString root = library.folder.path();
        options.artwork.libraryFolder = [root, reads = mainThreadReads] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++*reads;
            return std::optional<QString>(root);
        };
        return options;
    }
};

QColor drawnAt(CanvasScene& scene, QPointF point)
{
    QImage drawn(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
    painter.end();
    return drawn.pixelColor(point.toPoint());
}

} // namespace

TEST_F(CanvasTest, PictureIsDrawnAsLoadingUntilTheWorkerDeliversItAndNeverDecodedOnTheMainThread)
{
    WatchedLibrary watched;
    DocumentBuilder doc;
    Site& held = doc.add(512, QRectF(100, 100, 200, 200));
    held.miscGraphicFile = "Clip Art/held.png";
    held.siteUUID = "held";
    // Not in the library: the controller downloads it, and the answer waits.
    auto answer = std::make_shared<QPromise<QByteArray>>();
    answer->start();
    EditingServices::Options options = watched.options();
    options.artwork.download = [answer](const QString&) { return answer->future(); };
    openDocument(doc.file, options);
    settle();

    CanvasScene scene(wrapper, center, pages());
    ASSERT_EQ(scene.siteItems().size(), 1);
    const QColor loading = drawnAt(scene, {200, 200});
    EXPECT_FALSE(near(loading, Qt::red)) << "no picture before it is delivered";
    EXPECT_NE(loading, QColor(Qt::white)) << "its place is shown";
    EXPECT_EQ(*watched.mainThreadReads, 0) << "the canvas read the picture itself";

    answer->addResult(pngBytes(quadrants(QSize(8, 8), Qt::red, Qt::red, Qt::red, Qt::red)));
    answer->finish();
    // Each paint asks for it; once it is in, one is decoded for the size drawn.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            drawnAt(scene, {200, 200});
            return handler->siteImages().contains("held");
        },
        30000));
    EXPECT_TRUE(near(drawnAt(scene, {200, 200}), Qt::red));
    EXPECT_EQ(*watched.mainThreadReads, 0);
}

// Copies of a delivered picture (pasted, say) borrow it as they are first
// drawn; that they have it is told once, after the paint: told from inside
// it, every picture on the page would be drawn again for every copy.
TEST_F(CanvasTest, CopiesOfAPictureDrawnInOnePaintAreAnnouncedOnceAfterIt)
{
    DocumentBuilder doc;
    Site& original = doc.add(512, QRectF(20, 20, 100, 100));
    original.miscGraphicFile = "Clip Art/copied.png";
    original.siteUUID = "copy-0";
    const Site first = original;
    WatchedLibrary watched;
    EditingServices::Options options = watched.options();
    options.artwork.download = [](const QString&) {
        return readyFuture(pngBytes(quadrants(QSize(8, 8), Qt::red, Qt::red, Qt::red, Qt::red)));
    };
    openDocument(doc.file, options);
    CanvasScene scene(wrapper, center, pages());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            drawnAt(scene, {70, 70});
            return handler->siteImages().contains("copy-0");
        },
        30000));
    constexpr int copies = 6;
    for (int i = 1; i <= copies; ++i) {
        Site copy = first;
        copy.siteUUID = QStringLiteral("copy-%1").arg(i);
        copy.placement.pivot.x += 30 * i;
        ASSERT_TRUE(handler->insertSite(copy, 0, i, nullptr));
    }
    settle();
    ASSERT_EQ(scene.siteItems().size(), copies + 1);
    ASSERT_FALSE(handler->siteImages().contains("copy-1"));

    QSignalSpy announced(handler, &QMRFFileHandler::siteImagesChanged);
    EXPECT_TRUE(near(drawnAt(scene, scene.siteItem("copy-3")->sceneBoundingRect().center()), Qt::red));
    EXPECT_EQ(announced.count(), 0) << "announced from inside the paint";
    QCoreApplication::processEvents();
    EXPECT_EQ(announced.count(), 1);
    for (int i = 1; i <= copies; ++i)
        EXPECT_TRUE(handler->siteImages().contains(QStringLiteral("copy-%1").arg(i))) << i;
}

// A large photo is decoded when the canvas first draws it, at the size it
// draws it at, again larger once a zoom draws it larger, and let go when the
// document closes.
TEST_F(CanvasTest, APhotoIsDecodedAtTheSizeTheCanvasDrawsIt)
{
    const QSize full(1600, 1200);
    DocumentBuilder doc;
    doc.embed("P", [&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage picture(full, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(&buffer, "JPEG");
        return bytes;
    }());
    Site& photo = doc.add(512, QRectF(100, 100, 80, 60));
    photo.miscGraphicFile = "photo.jpg?ResID=P";
    photo.siteUUID = "photo";
    open(doc.file);
    EXPECT_TRUE(handler->siteImages().isEmpty()) << "decoded as the document opened";
    CanvasScene scene(wrapper, center, pages());
    ASSERT_EQ(scene.siteItems().size(), 1);
    const QRectF box = scene.siteItems()[0]->sceneBoundingRect();

    // The canvas drawn at a zoom: the picture it holds covers the pixels the
    // photo takes there, and is far from its whole size.
    const auto drawnAtZoom = [&](double zoom) {
        QImage drawn((scene.canvasSize() * zoom).toSize(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        scene.render(&painter, QRectF(QPointF(0, 0), drawn.size()), scene.sceneRect());
        painter.end();
        return drawn.pixelColor((box.center() * zoom).toPoint());
    };
    for (const double zoom : {1.0, 4.0}) {
        SCOPED_TRACE(zoom);
        const QSizeF pixels = box.size() * zoom;
        const auto held = [&] { return handler->siteImages().value("photo"); };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                drawnAtZoom(zoom);
                return held().width() + 1 >= pixels.width() && held().height() + 1 >= pixels.height();
            },
            30000));
        EXPECT_LE(held().width(), std::max(2 * pixels.width(), 64.0) + 1);
        EXPECT_LT(held().width(), full.width());
        EXPECT_TRUE(near(drawnAtZoom(zoom), Qt::red));
    }
    handler->closeFile();
    settle();
    EXPECT_TRUE(handler->siteImages().isEmpty()) << "held after the document closed";
}

// A frame's photo, stored as a picture file or as a one-page PDF, is made on
// the workers at the size the canvas draws it: the paint that asks for it
// shows its place, and once it is in the canvas draws what a page draws.
// Two frames showing it at one size share what is made, a third drawing it
// smaller has its own; a closed document lets them go.
TEST_F(CanvasTest, AFramesPhotoIsMadeOnTheWorkersThenDrawnAsAPageDrawsIt)
{
    const QImage photo = quadrants(QSize(1600, 1200), Qt::red, Qt::green, Qt::blue, Qt::yellow);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 95);
    }
    // A black ring, clear inside: the frame's own artwork.
    QImage ring(100, 100, QImage::Format_ARGB32);
    ring.fill(Qt::transparent);
    {
        QPainter p(&ring);
        p.setPen(QPen(Qt::black, 6));
        p.drawRect(QRectF(3, 3, 94, 94));
    }
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {{"picture file", jpeg}, {"one-page PDF", FramePhoto::encode(photo)}};
    constexpr double resolution = 150;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.isEmpty());
        DocumentBuilder doc;
        doc.embed("P", c.bytes);
        doc.embed("FA", pngBytes(ring));
        for (int i = 0; i < 3; ++i) {
            Site& frame = doc.add(2560, i < 2 ? QRectF(60 + 260 * i, 100, 200, 150) : QRectF(60, 400, 100, 75));
            frame.siteUUID = QStringLiteral("frame-%1").arg(i);
            frame.miscGraphicFile = "Frames/ring.png?ResID=FA";
            frame.photoUUID = "P";
        }
        open(doc.file);
        CanvasScene scene(wrapper, center, pages());
        scene.setZoom(resolution / 72.0);
        ASSERT_EQ(scene.siteItems().size(), 3);
        ASSERT_TRUE(scene.artworkSource());
        const PictureRasters& rasters = scene.artworkSource()->pictureRasters();
        QImage drawn(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
        const auto paint = [&] {
            drawn.fill(Qt::transparent);
            QPainter painter(&drawn);
            scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
        };
        // In the red quarter of the first frame's photo.
        const QPointF red(110, 137);

        paint();
        EXPECT_FALSE(near(colourAt(drawn, red, resolution), Qt::red)) << "decoded while the canvas painted";
        EXPECT_EQ(rasters.count(), 0) << "made while the canvas painted";
        EXPECT_TRUE(scene.hasPendingArtwork());

        const auto pending = [&] { return scene.isBuilding() || scene.hasPendingArtwork() || handler->hasBackgroundWork(); };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (pending())
                    return false;
                paint();
                return !pending();
            },
            30000));
        paint();
        const SiteArtwork embeddedOnly;
        PageRenderOptions options;
        options.artwork = &embeddedOnly;
        options.stackingOrder = services->selectionManager().orderedSiteIDs();
        const RenderedPage page = renderPageImage(&*handler->qmrfFile(), 0, resolution, options);
        ASSERT_EQ(page.image.size(), drawn.size());
        EXPECT_TRUE(near(colourAt(drawn, red, resolution), Qt::red));
        qsizetype differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differing += drawn.pixel(x, y) != page.image.pixel(x, y);
        EXPECT_EQ(differing, 0) << "pixels the canvas draws otherwise than the page";
        EXPECT_EQ(rasters.count(), 2) << "one for each size drawn";

        handler->closeFile();
        settle();
        EXPECT_EQ(rasters.count(), 0) << "held after the document closed";
        EXPECT_EQ(rasters.heldBytes(), 0);
    }
}

TEST_F(CanvasTest, ADeliveredPictureDrawsItsSiteAgainWithoutANewBuild)
{
    DocumentBuilder doc;
    Site& graphic = doc.add(512, QRectF(100, 100, 200, 200));
    graphic.miscGraphicFile = "Clip Art/g.png";
    graphic.siteUUID = "graphic";
    doc.add(8, QRectF(400, 400, 100, 20)).siteUUID = "text";
    open(doc.file);
    CanvasScene scene(wrapper, center, pages());
    // The controller has given up on the picture (there is no library).
    settleUntil([&] { return handler->hasBackgroundWork(); });
    QSignalSpy rebuilt(&scene, &CanvasScene::rebuilt);
    QSignalSpy changed(&scene, &QGraphicsScene::changed);
    ASSERT_EQ(scene.siteItems().size(), 2);
    const SiteItem* pictureItem = scene.siteItems()[0]->siteID() == "graphic" ? scene.siteItems()[0] : scene.siteItems()[1];

    emit handler->siteImagesChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 5000));
    settle();
    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_TRUE(scene.siteItems().contains(pictureItem));
    bool repainted = false;
    for (const QList<QVariant>& emitted : std::as_const(changed)) {
        for (const QRectF& region : emitted.at(0).value<QList<QRectF>>())
            repainted |= region.intersects(pictureItem->sceneBoundingRect());
    }
    EXPECT_TRUE(repainted);
}

TEST_F(CanvasTest, ResolvedArtworkIsKeptAcrossRebuilds)
{
    WatchedLibrary watched;
    watched.library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
    DocumentBuilder doc;
    Site& shape = doc.add(1024, QRectF(100, 100, 200, 200));
    shape.miscGraphicFile = "Basic Shapes/box.pdf";
    shape.siteUUID = "shape";
    openDocument(doc.file, watched.options());
    settle();

    CanvasScene scene(wrapper, center, pages());
    const std::shared_ptr<CanvasArtworkSource> source = scene.artworkSource();
    ASSERT_TRUE(source);
    drawnAt(scene, {200, 200});
    EXPECT_EQ(source->resolvedCount(), 1);
    const int reads = *watched.mainThreadReads;

    for (int i = 0; i < 3; ++i) {
        scene.rebuild();
        drawnAt(scene, {200, 200});
    }
    EXPECT_EQ(scene.artworkSource(), source);
    EXPECT_EQ(source->resolvedCount(), 1);
    EXPECT_EQ(*watched.mainThreadReads, reads) << "the artwork was looked up again after a rebuild";
}

TEST_F(CanvasTest, ADocumentOpenedInTheBackgroundGoesInOnceTheFontsAreRegistered)
{
    // Its texts are never drawn with a stand-in first: the fonts the launch
    // reads on its workers are registered before it goes in.
    std::function<void()> fontsRegistered;
    EditingServices::Options options;
    options.notificationDelay = std::chrono::milliseconds(0);
    options.whenFontsRegistered = [&](QObject*, std::function<void()> then) { fontsRegistered = std::move(then); };
    makeEditorDocument(options);
    DocumentBuilder doc;
    doc.add(8, QRectF(10, 10, 100, 20)).siteUUID = "text";
    const QString path = written(doc.file);

    std::optional<bool> opened;
    ASSERT_TRUE(editorDocument->openInBackground(path, [&](bool ok) { opened = ok; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(fontsRegistered); }, 30000)) << "parsed, and waiting for the fonts";
    QTest::qWait(20);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(handler->qmrfFile());
    EXPECT_TRUE(handler->hasDeferredWork());

    fontsRegistered();
    EXPECT_EQ(opened, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler->qmrfFile().has_value(); }, 5000));
    EXPECT_EQ(handler->qmrfFile()->zedocument.greetingCard.panels[0].sites.size(), 1);
}

TEST_F(CanvasTest, ATextKeepsItsLayoutUntilItsTextStyleOrSizeChanges)
{
    openTexts();
    CanvasScene scene(wrapper, center, pages());
    paintAll(scene);
    ASSERT_NE(layoutSerial(scene, "a"), 0u);
    auto retyped = [&](const std::function<RichText(const RichText&)>& change) {
        return [this, change] { ASSERT_TRUE(handler->changeText(0, 0, change(*stored("a").keyedData), nullptr)); };
    };
    const struct {
        const char* change;
        std::function<void()> apply;
        bool itemKept;
        bool laidOutAgain;
    } cases[] = {
        {"selection", [&] { services->selectionManager().setSelectedSiteIDs({"a", "b"}); }, true, false},
        {"the other text moved", [&] { ASSERT_TRUE(handler->moveSite("b", 500, 0, nullptr)); }, true, false},
        {"moved", [&] { ASSERT_TRUE(handler->moveSite("a", 500, 0, nullptr)); }, false, false},
        {"turned", [&] { ASSERT_TRUE(handler->rotateSite("a", 0.5, nullptr)); }, false, false},
        {"text", retyped([](const RichText& t) { return t.replacing(0, 5, "Merry"); }), false, true},
        {"style", retyped([](const RichText& t) {
             return t.withAttributes(0, 5, [](RichText::Attributes& a) { a.bold = true; });
         }), false, true},
        {"size",
         [&] {
             Site::Placement placement = stored("a").placement;
             placement.length *= 0.5;
             ASSERT_TRUE(handler->resizeSite("a", placement, nullptr));
         },
         false, true},
    };
    for (const auto& c : cases) {
        const SiteItem* before = scene.siteItem("a");
        const quint64 serial = layoutSerial(scene, "a");
        c.apply();
        settle();
        paintAll(scene);
        EXPECT_EQ(scene.siteItem("a") == before, c.itemKept) << c.change;
        EXPECT_EQ(layoutSerial(scene, "a") != serial, c.laidOutAgain) << c.change;
    }
}

TEST_F(CanvasTest, ASelectionChangeRedrawsItsHandlesAndNoChangeRedrawsNothing)
{
    openTexts();
    CanvasScene scene(wrapper, center, pages());
    paintAll(scene);
    settle();
    QList<QRectF> redrawn;
    QObject::connect(&scene, &QGraphicsScene::changed, &scene, [&](const QList<QRectF>& rects) { redrawn << rects; });
    auto redrawnArea = [&] {
        QRectF area;
        for (const QRectF& rect : std::as_const(redrawn))
            area |= rect;
        redrawn.clear();
        return area;
    };
    SiteSelectionManager& selection = services->selectionManager();

    selection.setSelectedSiteIDs({"a"});
    settle();
    ASSERT_EQ(scene.handleFrames().size(), 1);
    const HandleFrameItem* frame = scene.handleFrames()[0];
    const QRectF handles = frame->sceneBoundingRect() | frame->mapRectToScene(frame->childrenBoundingRect());
    const QRectF area = redrawnArea();
    EXPECT_FALSE(area.isEmpty());
    EXPECT_TRUE(handles.adjusted(-2, -2, 2, 2).contains(area)) << "redrawn beyond the handles";
    EXPECT_FALSE(area.intersects(scene.siteItem("b")->sceneBoundingRect()));

    // The same selection again, by each way a selection is made.
    const quint64 serial = layoutSerial(scene, "a");
    selection.setSelectedSiteIDs({"a"});
    settle();
    EXPECT_TRUE(redrawnArea().isEmpty());
    scene.selectAllSites();
    settle();
    EXPECT_FALSE(redrawnArea().isEmpty());
    scene.selectAllSites();
    settle();
    selection.setSelectedSiteIDs({"b", "a"});
    settle();
    EXPECT_TRUE(redrawnArea().isEmpty());
    paintAll(scene);
    EXPECT_EQ(layoutSerial(scene, "a"), serial);
}

namespace {

// How many of the scene's site items are drawn (not hidden under others).
qsizetype shownItems(const CanvasScene& scene)
{
    return std::count_if(scene.siteItems().cbegin(), scene.siteItems().cend(),
                         [](const SiteItem* item) { return item->isVisible(); });
}

// Every site item in the scene, those of the page shown and those still
// waiting to be deleted, hidden or not.
QList<const SiteItem*> siteItemsInScene(const CanvasScene& scene)
{
    QList<const SiteItem*> found;
    for (const QGraphicsItem* item : scene.items()) {
        if (const auto* site = dynamic_cast<const SiteItem*>(item))
            found.append(site);
    }
    return found;
}

// How many of `items` carry the test's mark `key`.
qsizetype markedItems(const QList<SiteItem*>& items, int key)
{
    return std::count_if(items.cbegin(), items.cend(), [key](const SiteItem* item) { return item->data(key).isValid(); });
}

} // namespace

TEST_F(CanvasTest, SitesWhollyUnderAnOpaqueShapeAreNotDrawnUntilItMovesAway)
{
    Library library;
    library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
    DocumentBuilder doc;
    // Under the red square: two shapes wholly inside it, and one that
    // reaches out of it.
    for (const auto& [id, box] : {std::pair{"under", QRectF(150, 150, 100, 100)},
                                  std::pair{"inside", QRectF(130, 130, 40, 40)},
                                  std::pair{"outside", QRectF(40, 150, 100, 50)}}) {
        Site& shape = doc.add(1024, box);
        shape.miscGraphicFile = "Basic Shapes/box.pdf";
        shape.siteUUID = QString::fromLatin1(id);
    }
    Site& top = doc.add(1024, QRectF(100, 100, 200, 200));
    top.miscGraphicFile = "Basic Shapes/box.pdf";
    top.fillColor = Site::FillColor{1, 0, 0, 1};
    top.outlineThickness = 0;
    top.siteUUID = "top";
    open(doc.file, &library);

    CanvasScene scene(wrapper, center, pages());
    ASSERT_EQ(itemIDs(scene), (QStringList{"under", "inside", "outside", "top"}));
    // Nothing is hidden before the square's picture tells that it is opaque.
    EXPECT_EQ(shownItems(scene), 4);
    paintAll(scene);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.hasPendingArtwork() && shownItems(scene) == 2; }, 30000));
    EXPECT_FALSE(scene.siteItem("under")->isVisible());
    EXPECT_FALSE(scene.siteItem("inside")->isVisible());
    EXPECT_TRUE(scene.siteItem("outside")->isVisible());

    // What shows is what the renderer draws, which leaves the same sites out.
    QImage drawn(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
    painter.end();
    EXPECT_TRUE(near(drawn.pixelColor(200, 200), Qt::red));
    EXPECT_TRUE(near(drawn.pixelColor(130, 130), Qt::red));

    // The square dragged aside uncovers them; back in place it hides them again.
    scene.siteItem("top")->setDragOffset(QPointF(250, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItems(scene) == 4; }, 5000));
    scene.siteItem("top")->setDragOffset(QPointF());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItems(scene) == 2; }, 5000));
    // A new colour with see-through pixels hides nothing.
    ASSERT_TRUE(handler->changeShapeStyle(0, 3, QColor(255, 0, 0, 128), Qt::black, 0, nullptr));
    scene.rebuild();
    paintAll(scene);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.hasPendingArtwork() && shownItems(scene) == 4; }, 30000));
}

// Copies of one shape stacked at a place between whole pixels (as after a
// move of them all by less than a pixel) each smooth their edge over the
// others': none is wholly covered, but beneath an unbroken run of equal
// drawings long enough for every pixel to settle, no copy is drawn.
TEST_F(CanvasTest, AStackOfEqualCopiesBetweenWholePixelsDrawsTheCopiesThatChangeAPixel)
{
    constexpr int settle = SitePainters::CoverStack::sameDrawingsThatSettle;
    Library library;
    library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
    DocumentBuilder doc;
    const int copies = settle + 40;
    addBoxCopies(doc, copies, QRectF(100.3, 200.7, 150.2, 90.6), Site::FillColor{0, 0, 1, 1});
    open(doc.file, &library);

    CanvasScene scene(wrapper, center, pages());
    paintAll(scene);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.hasPendingArtwork(); }, 30000));
    QTest::qWait(20);
    EXPECT_EQ(shownItems(scene), settle);
    EXPECT_TRUE(scene.siteItems().last()->isVisible());
    EXPECT_TRUE(scene.siteItems()[copies - settle]->isVisible());
    EXPECT_FALSE(scene.siteItems()[copies - settle - 1]->isVisible());
}

TEST_F(CanvasTest, CopiesOfAShapeNotYetDownloadedTellOfItOnceAndDrawItOnceItArrives)
{
    Library library;
    DocumentBuilder doc;
    const QRectF box(200, 200, 100, 100);
    addBoxCopies(doc, 5, box, Site::FillColor{0, 0, 1, 1});
    Site& apart = doc.add(1024, QRectF(400, 500, 100, 100));
    apart.miscGraphicFile = "Basic Shapes/box.pdf";
    apart.siteUUID = "apart";
    open(doc.file, &library);

    CanvasScene scene(wrapper, center, pages());
    paintAll(scene);
    // One message where the copies stand, one where the other stands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItems(scene) == 2; }, 5000));
    EXPECT_TRUE(scene.siteItem("copy-4")->isVisible());
    EXPECT_TRUE(scene.siteItem("apart")->isVisible());
    const auto centre = [&] {
        QImage drawn(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
        painter.end();
        return drawn.pixelColor(scene.siteItem("copy-4")->sceneBoundingRect().center().toPoint());
    };
    EXPECT_FALSE(near(centre(), Qt::blue));

    // The shape arrives: what was missing is looked for again.
    library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
    center.post(NotificationNames::SiteImagesDidDownload);
    paintAll(scene);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !scene.hasPendingArtwork() && near(centre(), Qt::blue); }, 30000));
}

TEST_F(CanvasTest, APageOfThousandsOfStackedCopiesIsBuiltOverTurnsAndDrawsTheTopOne)
{
    Library library;
    library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
    DocumentBuilder doc;
    const int copies = 3 * int(CanvasScene::itemsPerBuildStep) + 7;
    // The whole page, as a background is.
    addBoxCopies(doc, copies, QRectF(0, 0, 612, 792), Site::FillColor{0, 0, 1, 1});
    open(doc.file, &library);

    CanvasScene scene(wrapper, center, pages());
    QList<qsizetype> steps;
    int rebuilt = 0;
    qsizetype sitesOnPage = copies;
    QObject::connect(&scene, &CanvasScene::buildProgressed, [&](qsizetype done, qsizetype total) {
        EXPECT_EQ(total, sitesOnPage);
        steps << done;
    });
    QObject::connect(&scene, &CanvasScene::rebuilt, [&] { ++rebuilt; });
    scene.rebuild();
    // The sites are put in order, then their items made, on later turns.
    EXPECT_TRUE(scene.isBuilding());
    EXPECT_TRUE(scene.siteItems().isEmpty());
    EXPECT_EQ(rebuilt, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding(); }, 30000));
    // A trigger of the open arriving meanwhile may begin it again: it ends as one does.
    ASSERT_GE(steps.size(), 3);
    EXPECT_EQ(steps.mid(steps.size() - 3), (QList<qsizetype>{400, 800, 1200}));
    EXPECT_EQ(rebuilt, 1);
    ASSERT_EQ(scene.siteItems().size(), copies);
    // Bottom first, each copy once, as a build at once makes them.
    EXPECT_EQ(scene.siteItems().first()->siteID(), "copy-0");
    EXPECT_EQ(scene.siteItems().last()->siteID(), QStringLiteral("copy-%1").arg(copies - 1));
    EXPECT_EQ(scene.siteItem("copy-5")->siteIndex(), 5);
    // Only the top copy is drawn while its picture renders, and once it is known to be opaque.
    EXPECT_EQ(shownItems(scene), 1);
    EXPECT_TRUE(scene.siteItems().last()->isVisible());
    paintAll(scene);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.hasPendingArtwork(); }, 30000));
    QTest::qWait(20);
    EXPECT_EQ(shownItems(scene), 1);

    // A build begun again before the last one is whole keeps nothing twice;
    // each site keeps its item, drawn at the new zoom.
    const auto itemsInScene = [&] {
        QSet<const QGraphicsItem*> found;
        for (QGraphicsItem* item : scene.items()) {
            if (dynamic_cast<SiteItem*>(item))
                found.insert(item);
        }
        return found;
    };
    const QSet<const QGraphicsItem*> atFirst = itemsInScene();
    scene.setZoom(2.0);
    EXPECT_TRUE(scene.isBuilding());
    scene.setZoom(1.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding(); }, 30000));
    EXPECT_EQ(scene.siteItems().size(), copies);
    EXPECT_EQ(itemsInScene(), atFirst);
    const QRectF drawn = scene.siteItems().first()->sceneBoundingRect();
    EXPECT_TRUE(drawn.contains(scene.sceneRect())) << "the page at 1.5 is " << scene.sceneRect().width() << " wide";
    EXPECT_LT(drawn.width(), scene.sceneRect().width() * 1.1);
    EXPECT_EQ(scene.siteItem("copy-5")->siteIndex(), 5);
    EXPECT_EQ(shownItems(scene), 1);

    // Sites removed in their thousands leave the page with the build that
    // follows; their items are gone over the turns after it.
    QStringList removed;
    for (int i = 1; i < copies; i += 3)
        removed << QStringLiteral("copy-%1").arg(i);
    services->selectionManager().restoreSelection(QSet<QString>(removed.cbegin(), removed.cend()));
    QUndoStack stack;
    sitesOnPage = copies - removed.size();
    ASSERT_TRUE(handler->deleteSelectedSites(&stack));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding() && scene.siteItems().size() < copies; }, 30000));
    EXPECT_EQ(scene.siteItems().size(), copies - removed.size());
    EXPECT_EQ(scene.siteItem(removed.first()), nullptr);
    for (const QGraphicsItem* item : itemsInScene()) {
        const auto* site = static_cast<const SiteItem*>(item);
        if (removed.contains(site->siteID())) {
            EXPECT_FALSE(site->isVisible()) << qPrintable(site->siteID());
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return itemsInScene().size() == copies - removed.size(); }, 30000));
    EXPECT_EQ(shownItems(scene), 1);
    EXPECT_TRUE(scene.siteItems().last()->isVisible());

    // Sites the stacking order lacks are put on top of it, in panel order, before the page is built from it.
    pages().setStackingOrder({});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !scene.isBuilding() && pages().stackingOrder().size() == copies - removed.size(); }, 30000));
    EXPECT_EQ(pages().stackingOrder().first(), "copy-0");
    EXPECT_EQ(scene.siteItems().size(), copies - removed.size());
    EXPECT_EQ(scene.siteItems().last()->siteID(), QStringLiteral("copy-%1").arg(copies - 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownItems(scene) == 1; }, 5000));
}

// A picture loader is made for an item once it shows: on a page of
// thousands of stacked copies, those under the top one have none, and the
// one a deletion uncovers gets one and draws its picture.
TEST_F(CanvasTest, ALargePageMakesPictureLoadersOnlyForTheItemsItShows)
{
    Library library;
    const int copies = 3 * int(CanvasScene::itemsPerBuildStep) + 7;
    std::unique_ptr<CanvasScene> scene = builtPageOfBoxes(library, copies);
    const auto withLoaders = [&] {
        return std::count_if(scene->siteItems().cbegin(), scene->siteItems().cend(),
                             [](const SiteItem* item) { return item->liveArtwork() != nullptr; });
    };
    paintAll(*scene);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene->hasPendingArtwork(); }, 30000));
    QTest::qWait(20);
    ASSERT_EQ(shownItems(*scene), 1);
    EXPECT_EQ(withLoaders(), 1);
    const QPoint centre(306, 396);
    const QRgb drawn = drawnOnTransparent(*scene).pixel(centre);
    ASSERT_NE(qAlpha(drawn), 0);

    const QString top = QStringLiteral("copy-%1").arg(copies - 1);
    services->selectionManager().restoreSelection({top});
    QUndoStack stack;
    ASSERT_TRUE(handler->deleteSelectedSites(&stack));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene->isBuilding() && scene->siteItems().size() == copies - 1; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->siteItems().last()->isVisible(); }, 5000));
    const SiteItem* uncovered = scene->siteItems().last();
    EXPECT_EQ(uncovered->siteID(), QStringLiteral("copy-%1").arg(copies - 2));
    EXPECT_NE(uncovered->liveArtwork(), nullptr);
    paintAll(*scene);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene->hasPendingArtwork(); }, 30000));
    EXPECT_EQ(drawnOnTransparent(*scene).pixel(centre), drawn);
    EXPECT_EQ(withLoaders(), 1);
}

// What the page keeps for each of thousands of stacked copies the look at
// the covers hides: its item, nothing made to paint it.
TEST_F(CanvasTest, ALargePageKeepsLittleForEachCopyTheCoversHide)
{
    Library library;
    library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
    DocumentBuilder doc;
    const int copies = 8 * int(CanvasScene::itemsPerBuildStep);
    addBoxCopies(doc, copies, QRectF(0, 0, 612, 792), Site::FillColor{0, 0, 1, 1});
    open(doc.file, &library);
    const auto builtAndShown = [&](CanvasScene& scene) {
        paintAll(scene);
        return QTest::qWaitFor(
            [&] { return !scene.isBuilding() && !scene.hasPendingArtwork() && shownItems(scene) == 1; }, 30000);
    };
    {
        // The picture is rendered once, into the application's cache.
        CanvasScene first(wrapper, center, pages());
        ASSERT_TRUE(builtAndShown(first));
    }
    const std::int64_t before = ProcessMemory::bytesInUse();
    ASSERT_GE(before, 0) << "the allocator tells nothing";
    CanvasScene scene(wrapper, center, pages());
    ASSERT_TRUE(builtAndShown(scene));
    QTest::qWait(20);
    // An item and its entries in the page's tables take about a kilobyte;
    // what painting needs (a few hundred bytes) is not made for hidden ones.
    const std::int64_t perCopy = (ProcessMemory::bytesInUse() - before) / copies;
    EXPECT_LT(perCopy, 1200) << perCopy << " bytes a copy";
}

// A build cancelled (the window closing on a half-made page) stops where it
// is, also when the cancel comes as the page's order is completed, and a
// change that arrived meanwhile begins no build. A later build leaves one item
// per site: none of the cancelled build's page stays drawn or clickable.
TEST_F(CanvasTest, ABuildCancelledAsItsOrderIsCompletedLeavesOneItemPerSiteToTheNextBuild)
{
    Library library;
    DocumentBuilder doc;
    const int copies = addBoxesOverSeveralBuildSteps(doc, library);
    open(doc.file, &library);
    CanvasScene scene(wrapper, center, pages());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding(); }, 30000));
    ASSERT_EQ(scene.siteItems().size(), copies);
    const auto siteItemsInScene = [&] {
        qsizetype count = 0;
        for (QGraphicsItem* item : scene.items())
            count += dynamic_cast<SiteItem*>(item) && item->isVisible() ? 1 : 0;
        return count;
    };

    // The sites the emptied order lacks are put on top of it; the window is
    // closed right then.
    int completed = 0;
    const QMetaObject::Connection cancel =
        QObject::connect(&pages(), &DocumentPageSource::stackingOrderChanged, [&] {
            if (pages().stackingOrder().size() == copies && completed++ == 0)
                scene.abandonBuild();
        });
    pages().setStackingOrder({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed > 0; }, 30000));
    QObject::disconnect(cancel);
    EXPECT_EQ(completed, 1) << "the sites are put on top once";
    EXPECT_FALSE(scene.isBuilding());

    // A change arriving before the cancel builds nothing after it.
    QSignalSpy begun(&scene, &CanvasScene::buildProgressed);
    scene.scheduleRebuild();
    scene.abandonBuild();
    // The rebuild would begin on the next turn of the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(begun.count(), 0);
    EXPECT_FALSE(scene.isBuilding());

    scene.rebuild();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding(); }, 30000));
    EXPECT_EQ(scene.siteItems().size(), copies);
    EXPECT_TRUE(QTest::qWaitFor([&] { return siteItemsInScene() <= copies; }, 30000))
        << siteItemsInScene() << " items for " << copies << " sites";
    const QSet<QString> ids = [&] {
        QSet<QString> found;
        for (QGraphicsItem* item : scene.items()) {
            if (auto* site = dynamic_cast<SiteItem*>(item))
                found.insert(site->siteID());
        }
        return found;
    }();
    EXPECT_EQ(ids.size(), copies);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            qsizetype all = 0;
            for (QGraphicsItem* item : scene.items())
                all += dynamic_cast<SiteItem*>(item) ? 1 : 0;
            return all == copies;
        },
        30000))
        << "the cancelled build's items are deleted";
}

// The page's picture stored in the document after an edit (for the page
// list) changes nothing the page draws: a build of a large page under way
// goes on rather than beginning again.
TEST_F(CanvasTest, APagesPictureStoredMidBuildLetsTheBuildGoOn)
{
    Library library;
    DocumentBuilder doc;
    const int copies = addBoxesOverSeveralBuildSteps(doc, library);
    QMRFFile::Resource::Thumbnail thumbnail;
    thumbnail.id = 0;
    doc.file.zedocument.resource.thumbnails.append(thumbnail);
    open(doc.file, &library);
    CanvasScene scene(wrapper, center, pages());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding(); }, 30000));

    QList<qsizetype> steps;
    int rebuilt = 0;
    bool stored = false;
    QImage picture(40, 50, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QObject::connect(&scene, &CanvasScene::buildProgressed, [&](qsizetype done, qsizetype) {
        steps << done;
        if (done > 0 && !stored) {
            stored = true;
            handler->updatePageThumbnail(0, picture);
        }
    });
    QObject::connect(&scene, &CanvasScene::rebuilt, [&] { ++rebuilt; });
    scene.setZoom(2.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding(); }, 30000));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(handler->qmrfFile()->zedocument.resource.thumbnails[0].image.text.isEmpty());
    EXPECT_EQ(steps.count(0), 1) << "the build began again";
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(scene.siteItems().size(), copies);
}

// Every site of a large page deleted, and the deletion undone before the
// deleted sites' items are all gone: the sites come back on the items still
// waiting, and once the loop settles each site has one item, none left over.
TEST_F(CanvasTest, ADeletionUndoneSoonTakesBackItsItemsAndLeavesNoneBehind)
{
    Library library;
    library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
    DocumentBuilder doc;
    const int copies = 3 * int(CanvasScene::itemsPerRetireStep) + 7;
    const QSet<QString> ids = addBoxCopies(doc, copies, QRectF(0, 0, 612, 792), Site::FillColor{0, 0, 1, 1});
    open(doc.file, &library);
    CanvasScene scene(wrapper, center, pages());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding(); }, 30000));
    ASSERT_EQ(scene.siteItems().size(), copies);
    // The items of the page as first built, known by a mark of the test's
    // own (a new item may come where a deleted one was in memory).
    constexpr int firstBuilt = 0x7e57;
    for (SiteItem* item : scene.siteItems())
        item->setData(firstBuilt, true);

    QUndoStack stack;
    services->selectionManager().restoreSelection(ids);
    ASSERT_TRUE(handler->deleteSelectedSites(&stack));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding() && scene.siteItems().isEmpty(); }, 30000));
    ASSERT_TRUE(scene.isRetiring()) << "the items of a page this large go over several turns";
    stack.undo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding() && scene.siteItems().size() == copies; }, 30000));
    EXPECT_GT(markedItems(scene.siteItems(), firstBuilt), 0) << "every item made anew";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isRetiring(); }, 30000));
    const QList<const SiteItem*> left = siteItemsInScene(scene);
    EXPECT_EQ(left.size(), copies);
    QSet<QString> leftIDs;
    for (const SiteItem* item : left)
        leftIDs.insert(item->siteID());
    EXPECT_EQ(leftIDs, ids);
    EXPECT_EQ(scene.siteItem("copy-7")->siteIndex(), 7);
    // The top copy is drawn, as on a page built afresh.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownItems(scene) == 1; }, 5000));
    EXPECT_TRUE(scene.siteItems().last()->isVisible());
}

// A large page's scene closed: the turn of the close has its own work (the
// window and the document going), so not one of the page's items is deleted
// in it; they all go over later turns, and the scene after them.
TEST_F(CanvasTest, AClosedLargePageDeletesNoneOfItsItemsInTheTurnOfTheClose)
{
    Library library;
    const int copies = 3 * int(CanvasScene::itemsPerRetireStep) + 7;
    auto scene = builtPageOfBoxes(library, copies);
    ASSERT_FALSE(HasFailure());

    const QPointer<CanvasScene> closing(scene.get());
    CanvasScene::retire(std::move(scene));
    ASSERT_FALSE(closing.isNull());
    EXPECT_EQ(siteItemsInScene(*closing).size(), copies);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 30000));
}

// A large page's scene closed: once the scene is gone, what it and its items
// held has gone back to the system, the scene's own tables and index of the
// items among it. They go with the scene's deletion, a while after its
// items: a give-back that came before it left them to the allocator's own
// thread, which may sleep through them for good in a process idle after the
// close. Here the allocator keeps whatever is freed until told to give it
// back, so only the close's own give-back brings it down.
TEST_F(CanvasTest, AClosedLargePagesMemoryGoesBackOnceItsSceneIsGone)
{
    if (ProcessMemory::bytesFreedAndKept() < 0)
        GTEST_SKIP() << "the allocator does not tell what it keeps";
    Library library;
    const int copies = 3 * int(CanvasScene::itemsPerRetireStep) + 7;
    auto scene = builtPageOfBoxes(library, copies);
    ASSERT_FALSE(HasFailure());

    const ProcessMemory::KeepFreedMemory keep;
    const QPointer<CanvasScene> closing(scene.get());
    CanvasScene::retire(std::move(scene));
    // The order of a busy window's thread: what the close hands its workers
    // is done before the scene's deletion comes round.
    const QDeadlineTimer deadline(30000);
    while (!closing.isNull() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        SharedWorkers::pool().waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(closing.isNull());
    constexpr std::int64_t leftOver = 256 * 1024;
    EXPECT_TRUE(QTest::qWaitFor([] { return ProcessMemory::bytesFreedAndKept() < leftOver; }, 5000))
        << ProcessMemory::bytesFreedAndKept() / 1024 << " kB freed and kept";
}

// A page of more sites than a turn deletes, left for another page: its items
// wait to be deleted over turns, but none of them stays among the scene's
// top-level items, which the scene sorts before each drawing and each search
// at a point; a click finds the new page's site alone. Shown again before
// they are gone, the page takes them back.
TEST_F(CanvasTest, APageLeftTakesItsItemsOutOfTheScenesTopLevelAtOnce)
{
    Library library;
    library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
    DocumentBuilder doc(72, 72, 2);
    const int copies = 4 * int(CanvasScene::itemsPerRetireStep) + 7;
    addBoxCopies(doc, copies, QRectF(0, 0, 612, 792), Site::FillColor{0, 0, 1, 1});
    Site& second = doc.add(1024, QRectF(100, 100, 100, 100), 1);
    second.miscGraphicFile = "Basic Shapes/box.pdf";
    second.siteUUID = QStringLiteral("second");
    open(doc.file, &library);
    CanvasScene scene(wrapper, center, pages());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding(); }, 30000));
    ASSERT_EQ(scene.siteItems().size(), copies);
    constexpr int firstPage = 0x7e57;
    for (SiteItem* item : scene.siteItems())
        item->setData(firstPage, true);
    const auto firstPageItems = [&](bool topLevelOnly) {
        qsizetype found = 0;
        for (const QGraphicsItem* item : scene.items())
            found += item->data(firstPage).isValid() && (!topLevelOnly || !item->parentItem()) ? 1 : 0;
        return found;
    };

    scene.setSelectedPage(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding(); }, 30000));
    ASSERT_TRUE(scene.isRetiring()) << "the items of a page this large go over several turns";
    EXPECT_GT(firstPageItems(false), 0);
    EXPECT_EQ(firstPageItems(true), 0);
    ASSERT_NE(scene.siteItemAt(QPointF(150, 150)), nullptr);
    EXPECT_EQ(scene.siteItemAt(QPointF(150, 150))->siteID(), QStringLiteral("second"));
    EXPECT_EQ(scene.siteItemAt(QPointF(400, 600)), nullptr);

    ASSERT_TRUE(scene.isRetiring());
    scene.setSelectedPage(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding() && scene.siteItems().size() == copies; }, 30000));
    EXPECT_GT(markedItems(scene.siteItems(), firstPage), 0) << "every item made anew";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isRetiring(); }, 30000));
    EXPECT_EQ(siteItemsInScene(scene).size(), copies);
    EXPECT_EQ(scene.siteItemAt(QPointF(150, 150))->siteID(), QStringLiteral("copy-%1").arg(copies - 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownItems(scene) == 1; }, 5000));
    EXPECT_TRUE(scene.siteItems().last()->isVisible());
}

// The whole of a page of more sites than the frames' own stacking begins at
// deleted and the deletion undone: a site then selected shows its frame and
// every handle over the sites, as on a small page, and so does the whole page
// selected again.
TEST_F(CanvasTest, AfterADeletionOfALargePageIsUndoneTheSelectedSitesFrameIsDrawnOverTheSites)
{
    Library library;
    library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
    // At 72 units an inch, a canvas point a scene unit: the handles at their size.
    DocumentBuilder doc(72, 72);
    const QRectF box(200, 300, 200, 200);
    const int copies = int(SiteHandles::zIndexOfSites) + 207;
    const QSet<QString> ids = addBoxCopies(doc, copies, box, Site::FillColor{1, 0, 0, 1});
    open(doc.file, &library);
    CanvasScene scene(wrapper, center, pages());
    const auto ready = [&] { return !scene.isBuilding() && !scene.hasPendingArtwork(); };
    ASSERT_TRUE(QTest::qWaitFor(ready, 30000));

    QUndoStack stack;
    services->selectionManager().restoreSelection(ids);
    ASSERT_TRUE(handler->deleteSelectedSites(&stack));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready() && scene.siteItems().isEmpty(); }, 30000));
    stack.undo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready() && scene.siteItems().size() == copies; }, 30000));

    const QString top = QStringLiteral("copy-%1").arg(copies - 1);
    for (const QSet<QString>& selection : {QSet<QString>{top}, ids}) {
        SCOPED_TRACE(selection.size());
        services->selectionManager().restoreSelection(selection);
        settleUntil([&] { return !ready(); });
        // The page painted until the top copy's picture is in.
        paintAll(scene);
        ASSERT_TRUE(QTest::qWaitFor(ready, 30000));
        QTest::qWait(20);
        QImage image(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
        }
        // The top copy is drawn, red, around its frame.
        EXPECT_TRUE(near(image.pixelColor(QPoint(250, 350)), Qt::red));
        // The discs of the corners and of the centre, each inside the box.
        const QPointF inside(2.5, 2.5);
        for (const auto& [at, type] :
             {std::pair{box.bottomRight() - inside, HandleType::bottomRight},
              std::pair{box.bottomLeft() + QPointF(inside.x(), -inside.y()), HandleType::bottomLeft},
              std::pair{box.center() + QPointF(1, 1), HandleType::center}}) {
            EXPECT_TRUE(near(image.pixelColor(at.toPoint()), SiteHandles::colour(type), 40))
                << "handle at " << at.x() << ", " << at.y();
        }
        // The outline along the left edge between its handles.
        const QColor edge = image.pixelColor(QPoint(int(box.left()), int(box.center().y() - 40)));
        EXPECT_FALSE(near(edge, Qt::red, 60)) << "the frame's outline is covered";
    }
}

// A change builds the page again on a later turn of the loop, a large page
// over many: whoever waits for the scene to stop building (a window's
// readiness, a test, a benchmark) must not read the page as it was before the
// change. Each step below is waited for by that alone, and the selected site's
// frame and handles are then drawn over the whole page come back.
TEST_F(CanvasTest, ASceneWithABuildStillToBeginSaysItIsBuilding)
{
    DocumentBuilder doc(72, 72);
    const QRectF box(200, 300, 200, 200);
    const int copies = int(CanvasScene::itemsPerBuildStep) + 7;
    QSet<QString> ids;
    for (int i = 0; i < copies; ++i) {
        Site& copy = doc.add(1024, box);
        copy.siteUUID = QStringLiteral("copy-%1").arg(i);
        ids.insert(*copy.siteUUID);
    }
    open(doc.file);
    CanvasScene scene(wrapper, center, pages());
    const auto built = [&] { return !scene.isBuilding(); };
    ASSERT_TRUE(QTest::qWaitFor(built, 30000));

    QUndoStack stack;
    services->selectionManager().restoreSelection(ids);
    EXPECT_TRUE(scene.isBuilding()) << "a selection's frames are made by the build it asks for";
    ASSERT_TRUE(QTest::qWaitFor(built, 30000));
    ASSERT_TRUE(handler->deleteSelectedSites(&stack));
    ASSERT_TRUE(QTest::qWaitFor(built, 30000));
    EXPECT_TRUE(scene.siteItems().isEmpty());
    stack.undo();
    ASSERT_TRUE(QTest::qWaitFor(built, 30000));
    ASSERT_EQ(scene.siteItems().size(), copies);

    const QString top = QStringLiteral("copy-%1").arg(copies - 1);
    services->selectionManager().restoreSelection({top});
    ASSERT_TRUE(QTest::qWaitFor(built, 30000));
    QImage image(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
    }
    // The discs of two corners and of the centre, and the rotation knob above the box.
    const QPointF inside(2.5, 2.5);
    for (const auto& [at, type] :
         {std::pair{box.bottomRight() - inside, HandleType::bottomRight},
          std::pair{box.bottomLeft() + QPointF(inside.x(), -inside.y()), HandleType::bottomLeft},
          std::pair{box.center() + QPointF(1, 1), HandleType::center},
          std::pair{SiteHandles::pagePosition(*SiteHandles::documentTransform(*handler->qmrfFile(), top),
                                              HandleType::rotation),
                    HandleType::rotation}}) {
        EXPECT_TRUE(near(image.pixelColor(at.toPoint()), SiteHandles::colour(type), 40))
            << "handle at " << at.x() << ", " << at.y();
    }
}

TEST_F(CanvasTest, PaintsLookEachArtworkFileUpOnDiskOnceNotOncePerSite)
{
    Library library;
    library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
    library.put("Basic Shapes/dot.pdf", solidPdf(Qt::black, 50));
    DocumentBuilder doc;
    // Copies of two shapes side by side, none over another: every one is drawn.
    const int copies = 60;
    for (int i = 0; i < copies; ++i) {
        Site& copy = doc.add(1024, QRectF(10 + (i % 10) * 50, 10 + (i / 10) * 50, 40, 40));
        copy.miscGraphicFile = i % 2 ? "Basic Shapes/dot.pdf" : "Basic Shapes/box.pdf";
        copy.siteUUID = QStringLiteral("copy-%1").arg(i);
    }
    open(doc.file, &library);
    CanvasScene scene(wrapper, center, pages());
    const auto ready = [&] { return !scene.isBuilding() && !scene.hasPendingArtwork(); };
    paintAll(scene);
    ASSERT_TRUE(QTest::qWaitFor(ready, 30000));
    paintAll(scene);
    ASSERT_TRUE(QTest::qWaitFor(ready, 30000));
    ASSERT_EQ(shownItems(scene), copies);

    // Painted again and again (a selection's frames coming and going, a
    // scroll): the files' stamps are known, whatever the number of copies.
    const quint64 before = ArtworkPass::diskLookups();
    for (int paint = 0; paint < 3; ++paint)
        paintAll(scene);
    EXPECT_EQ(ArtworkPass::diskLookups() - before, 0u);

    // A picture that arrives may be a file that was missing: each file is looked for once more.
    const quint64 beforeArrival = ArtworkPass::diskLookups();
    emit handler->siteImagesChanged();
    paintAll(scene);
    paintAll(scene);
    EXPECT_EQ(ArtworkPass::diskLookups() - beforeArrival, 2u);
}

namespace {

// Draws copies of one picture at one place, as a page of thousands of equal
// shapes has them; each on its own when `stacked` is false (anything drawn
// between copies makes each a drawing of its own).
class StackOfCopiesWidget : public QWidget {
public:
    using QWidget::QWidget;
    bool stacked = true;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Opaque within, fading out over a wide edge: the pixels each copy
        // blends again.
        QImage picture(97, 131, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const int inward = std::min({x, y, picture.width() - 1 - x, picture.height() - 1 - y});
                picture.setPixel(x, y, qPremultiply(qRgba((x * 5) % 256, (y * 11) % 256, 200,
                                                          std::min(255, inward * 255 / 14))));
            }
        }
        QImage clearPixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        clearPixel.fill(Qt::transparent);
        const ImageDrawing::PaintScope scope;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(20, 200, 90));
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.scale(1.37, 1.29);
        const QRectF target(10.3, 7.6, 120.45, 93.2);
        for (int copy = 0; copy < 40; ++copy) {
            ImageDrawing::draw(painter, target, picture);
            if (!stacked)
                ImageDrawing::draw(painter, target, clearPixel);
        }
    }
};

} // namespace

TEST(CanvasWindowPixels, AStackOfCopiesInAWidgetAwayFromTheWindowsCornerLandsWhereEachCopyWould)
{
    // The window's pixels as the screen gets them: a stack writes into the
    // window's own image, where the widget lies away from the corner.
    QWidget window;
    window.resize(420, 330);
    auto* widget = new StackOfCopiesWidget(&window);
    widget->setGeometry(37, 23, 300, 240);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto shown = [&](bool stacked) {
        widget->stacked = stacked;
        widget->repaint();
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage expected = shown(false);
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(expected.pixel(37 + 250, 23 + 200), qRgb(20, 200, 90)) << "the widget is not where it was put";
    EXPECT_NE(expected.pixel(37 + 60, 23 + 50), qRgb(20, 200, 90)) << "no picture drawn";
    EXPECT_EQ(shown(true), expected);
}

// A page of a few thousand sites side by side, built in a window: the paint
// that first shows it makes nothing for each of its sites that a repaint
// would not, or that paint is a pause several times a repaint's.
// Arrow presses while a large page is built again, its items not all there
// (the frames of a new selection, a move just stored): each press moves the
// selection, one step each, and as many undos take them back.
TEST_F(CanvasTest, EveryArrowPressMovesTheSelectionWhileThePageIsBuiltAgain)
{
    DocumentBuilder doc(72, 72);
    const int copies = int(CanvasScene::itemsPerBuildStep) + 7;
    QSet<QString> ids;
    for (int i = 0; i < copies; ++i) {
        Site& copy = doc.add(1024, QRectF(200, 300, 200, 200));
        copy.siteUUID = QStringLiteral("copy-%1").arg(i);
        ids.insert(*copy.siteUUID);
    }
    open(doc.file);
    QUndoStack stack;
    CanvasScene scene(wrapper, center, pages());
    scene.setUndoStackLookup([&] { return &stack; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding(); }, 30000));
    const double before = stored(QStringLiteral("copy-0")).placement.pivot.x;

    services->selectionManager().restoreSelection(ids);
    // The build the selection asks for begins: the page's items are made anew.
    scene.rebuild();
    ASSERT_TRUE(scene.isBuilding());
    for (int press = 0; press < 5; ++press) {
        center.post(NotificationNames::requestMoveSelection,
                    {{QStringLiteral("deltaX"), 10.0}, {QStringLiteral("deltaY"), 0.0}}, handler);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding() && !handler->hasBackgroundWork(); }, 30000));
    EXPECT_EQ(stack.count(), 5);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("copy-0")).placement.pivot.x, before + 5 * 10.0);
    for (int press = 0; press < 5; ++press)
        stack.undo();
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("copy-0")).placement.pivot.x, before);
}

TEST_F(CanvasTest, ThePaintThatFirstShowsALargePageKeepsNoMoreMemoryThanARepaint)
{
    Library library;
    library.put("Basic Shapes/box.pdf", solidPdf(Qt::black));
    DocumentBuilder doc;
    const int copies = 5 * int(CanvasScene::itemsPerBuildStep);
    for (int i = 0; i < copies; ++i) {
        Site& copy = doc.add(1024, QRectF((i % 40) * 15, (i / 40) * 15, 8, 8));
        copy.miscGraphicFile = "Basic Shapes/box.pdf";
        copy.siteUUID = QStringLiteral("copy-%1").arg(i);
    }
    open(doc.file, &library);
    CanvasScene scene(wrapper, center, pages());
    CanvasView view(&scene);
    view.resize(700, 900);
    view.show();
    // As the window keeps the page drawn before until the new one is whole.
    view.viewport()->setUpdatesEnabled(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The pictures are rendered first, away from the view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.isBuilding(); }, 30000));
    paintAll(scene);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !scene.hasPendingArtwork() && !scene.isBuilding() && shownItems(scene) == copies; }, 30000));
    QTest::qWait(20);
    view.viewport()->setUpdatesEnabled(true);
    const auto keptByAPaint = [&] {
        const std::int64_t before = ProcessMemory::bytesInUse();
        view.viewport()->repaint();
        return ProcessMemory::bytesInUse() - before;
    };
    const std::int64_t first = keptByAPaint();
    const std::int64_t again = keptByAPaint();
    ASSERT_GE(ProcessMemory::bytesInUse(), 0) << "the allocator tells nothing";
    EXPECT_LT(first - again, copies * 100) << first << " bytes kept by the first paint, " << again << " by the next";
}

TEST_F(CanvasTest, AnItemDrawsItsPagesOwnSiteRecordAndCopiesItOnlyForColoursShownAhead)
{
    DocumentBuilder doc;
    Site& shape = doc.add(1024, QRectF(100, 100, 200, 200));
    shape.fillColor = Site::FillColor{1, 0, 0, 1};
    shape.outlineThickness = 0;
    shape.siteUUID = "shape";
    doc.add(512, QRectF(10, 50, 100, 100)).siteUUID = "graphic";
    open(doc.file);

    CanvasScene scene(wrapper, center, pages());
    ASSERT_EQ(scene.siteItems().size(), 2);
    ASSERT_TRUE(handler->qmrfFile());
    const auto& stored = handler->qmrfFile()->zedocument.greetingCard.panels[0].sites;
    // The page shares the document's records: an item holds no copy of its own.
    for (SiteItem* item : scene.siteItems()) {
        SCOPED_TRACE(item->siteID().toStdString());
        EXPECT_EQ(&item->site(), &stored[item->siteIndex()]);
    }

    SiteItem* shapeItem = scene.siteItems()[0]->siteID() == "shape" ? scene.siteItems()[0] : scene.siteItems()[1];
    ShapeAttributes green = ShapeAttributes::fromSite(shapeItem->site());
    green.fillColor = Qt::green;
    shapeItem->setShownShapeAttributes(green);
    ASSERT_TRUE(shapeItem->site().fillColor);
    EXPECT_EQ(shapeItem->site().fillColor->greenComponent, 1.0);
    EXPECT_EQ(shapeItem->site().fillColor->redComponent, 0.0);
    // The document's record stays as it is.
    const Site& record = stored[shapeItem->siteIndex()];
    ASSERT_TRUE(record.fillColor);
    EXPECT_EQ(record.fillColor->redComponent, 1.0);
    EXPECT_NE(&shapeItem->site(), &record);
}
