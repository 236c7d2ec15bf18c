/*
 * Drives a real editor window through the ways a picture can enter a card: a posted notification,
 * a direct call, a drop on the scene and drag events sent to the view. The fixture writes a small
 * PDF and opens a card. A test then notes how many sites there are, inserts something, waits for
 * the count to grow and examines the sites past the old count. Insertions are waited for rather
 * than expected at once, so a count has to be taken before the action it measures. Refusals are
 * observed through signals and message boxes.
 */
#include "EditorWindowFixture.h"

#include "browsers/ThumbnailDragOut.h"
#include "canvas/CanvasScene.h"
#include "artwork/PdfArtwork.h"
#include "canvas/InsertedPicture.h"
#include "canvas/PageImageRenderer.h"
#include "canvas/SiteItem.h"
#include "editor/EditorCanvasView.h"
#include "library/SiteArtwork.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "library/ContentType.h"
#include "library/NotificationNames.h"
#include "TestFiles.h"
#include "WaitFor.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QPainter>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

using namespace testeditor;
using Site = QMRFFile::GreetingCard::Panel::Site;

namespace {

using testwait::waitFor;

// A one-page PDF of `points`, a black star-like mark on white.
QByteArray shapePdf(QSizeF points)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Page size and margins are set before the painter starts. With zero margins `writer.width()`
    // and `writer.height()` span the whole sheet, so the black rectangle covers exactly its top
    // left quarter.
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, writer.width() / 2, writer.height() / 2), Qt::black);
    // Ending the painter finishes the PDF. Until then `bytes` lacks the closing parts of the file,
    // so it must happen before the return.
    painter.end();
    return bytes;
}

} // namespace

// Gives each test its own card and its own one-page PDF. `window` is set last in SetUp, so a null
// there stops the test before its body runs.
class ShapeInsertionTest : public EditorWindowFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the lines below already use the folder and the
        // window helpers.
        EditorWindowFixture::SetUp();
        // Where the library keeps its basic shapes.
        shape = folder.filePath("Backup/Graphics/Basic Shapes/Stars/Star.pdf");
        QDir().mkpath(QFileInfo(shape).absolutePath());
        QFile file(shape);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(shapePdf(QSizeF(144, 72)));
        // Closing flushes the bytes to disk, so that a test opening the path by name finds the
        // complete PDF.
        file.close();
        window = openKey(write("card.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1)));
        ASSERT_TRUE(window);
    }

    // Asks the window afresh at each call, so a polling loop sees new sites as they come. The list
    // returned is a snapshot and does not follow later changes.
    QList<Site> sites() const { return sitesOf(window); }
    CanvasScene& scene() const { return window->editorView()->mainContent().scene(); }

    // The sites added since `before`, once `count` of them have come.
    QList<Site> added(qsizetype before, qsizetype count)
    {
        // Relies on new sites being appended: with 3 sites before and 1 expected, it waits for 4
        // and returns those from index 3 on. A timeout is recorded but does not stop the caller,
        // which gets a short list and must check its size before indexing.
        EXPECT_TRUE(waitFor([&] { return sites().size() >= before + count; }));
        // A short pause lets a surplus site turn up as well. As everything after `before` is
        // returned, one insertion that made two sites fails the caller's size check.
        QTest::qWait(20);
        return sites().mid(before);
    }

    // Absolute path of the 144 × 72 point PDF. Its place under the basic shapes folder matters:
    // the same drawing dropped from Downloads becomes a graphic site, not a shape.
    QString shape;
    EditorWindowController* window = nullptr;
};

TEST_F(ShapeInsertionTest, APdfIsReadAsItsFirstPageSizedInPoints)
{
    QString error;
    const auto picture = InsertedPicture::read(shape, &error);
    ASSERT_TRUE(picture) << qPrintable(error);
    EXPECT_NEAR(picture->pointSize().width(), 144.0, 0.5);
    EXPECT_NEAR(picture->pointSize().height(), 72.0, 0.5);
    // The header alone looks like a PDF, so the refusal has to come from failing to load a page
    // and not from the name or the first bytes.
    const QString broken = folder.filePath("broken.pdf");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 but nothing more");
    file.close();
    EXPECT_FALSE(InsertedPicture::read(broken, &error));
    EXPECT_FALSE(error.isEmpty());
}

namespace {

// A postcard-sized PDF (148 × 105 mm) with `pages` pages, the first holding
// fine stripes one printer's dot (1/300 in) wide and apart: what a print
// shows only when the page is kept at the printer's resolution.
QByteArray stripedPostcardPdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(148, 105), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF());
    // Must be set before the painter begins: it makes one painter unit one dot of 1/300 in. The
    // page is then about 148 / 25.4 × 300 = 1748 units wide, and the loop below draws 437 stripes
    // across its left half.
    writer.setResolution(300);
    QPainter painter(&writer);
    for (int x = 0; x < writer.width() / 2; x += 2)
        painter.fillRect(QRect(x, 0, 1, writer.height()), Qt::black);
    // Counts from 1 because the striped page already exists; `pages` of 2 adds one blue page, and
    // 1 adds none. The plain blue has no stripes, so taking the wrong page would also show as lost
    // contrast.
    for (int page = 1; page < pages; ++page) {
        writer.newPage();
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::blue);
    }
    painter.end();
    return bytes;
}

// The mean step between neighbouring pixels along the middle row of the
// striped half: 255 for stripes drawn sharp, near 0 for a grey blur.
double stripeContrast(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int y = grey.height() / 2;
    // From one eighth to three eighths of the width stays well inside the striped left half, clear
    // of its borders. For 1748 pixels that is 218 to 655, or 437 steps. The image must be at least
    // 3 pixels wide, or the range is empty and the division has no meaning.
    const int from = grey.width() / 8;
    const int to = grey.width() * 3 / 8;
    double sum = 0;
    // The pixels are cast to int before subtracting, as the unsigned difference of a dark and a
    // light one would wrap round. Reading `x + 1` stays in the image because `to` is below its
    // width.
    for (int x = from; x < to; ++x)
        sum += std::abs(int(grey.pixel(x, y) & 0xff) - int(grey.pixel(x + 1, y) & 0xff));
    return sum / (to - from);
}

// The picture drawn at 300 dpi at its own size on white, as a print draws it.
QImage printedAt300(const QImage& picture, QSizeF points)
{
    // One point is 1/72 in, so a width of 419.5 points gives 419.5 / 72 × 300, rounded to 1748
    // pixels.
    QImage page(QSize(int(std::lround(points.width() / 72 * 300)), int(std::lround(points.height() / 72 * 300))),
                QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // Smooth scaling turns a picture of too few pixels into grey where the stripes were, which is
    // what stripeContrast measures.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(), QSizeF(page.size())), picture);
    return page;
}

} // namespace

TEST_F(ShapeInsertionTest, APdfOfSeveralPagesSaysItsFirstWasTakenAndPrintsSharp)
{
    const QString postcard = folder.filePath("Downloads/postcard.pdf");
    QDir().mkpath(QFileInfo(postcard).absolutePath());
    {
        // The inner scope destroys the file object, which closes and flushes it before the path is
        // read.
        QFile file(postcard);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(stripedPostcardPdf(2));
    }
    QString error;
    QString note = QStringLiteral("stale");
    const auto picture = InsertedPicture::read(postcard, &error, &note);
    ASSERT_TRUE(picture) << qPrintable(error);
    EXPECT_TRUE(note.contains(QStringLiteral("2 pages"))) << qPrintable(note);
    EXPECT_TRUE(note.contains(QStringLiteral("page 1"))) << qPrintable(note);
    // Reuses the note still holding the two-page message, so it passes only if reading a
    // single-page file clears the old text.
    InsertedPicture::read(shape, &error, &note);
    EXPECT_TRUE(note.isEmpty()) << "a single page needs no word: " << qPrintable(note);

    // Printed at 300 dpi its stripes are as sharp as the page drawn there directly.
    const QSizeF points = picture->pointSize();
    EXPECT_NEAR(points.width(), 148 / 25.4 * 72, 1.0);
    const QImage printed = printedAt300(picture->image, points);
    // The yardstick is the same page rendered straight to the printed size. Both pictures then go
    // through the same drawing and measuring, so any loss those steps cause affects them alike.
    const ArtworkRaster direct = PdfArtwork::rasterise(postcard, printed.size());
    ASSERT_FALSE(direct.image.isNull());
    const double sharp = stripeContrast(printedAt300(direct.image, points));
    // Guards the comparison below: were the yardstick itself blurred, 80 per cent of it would
    // prove nothing. At a full 255 the picture would need more than 204.
    ASSERT_GT(sharp, 150.0);
    EXPECT_GT(stripeContrast(printed), 0.8 * sharp);

    // The window says which page it took.
    const qsizetype before = sites().size();
    window->editorView()->handleImageInsertion(postcard, std::nullopt, std::nullopt);
    added(before, 1);
    // Both texts have to match, so a box about another file or without the page number does not
    // count.
    EXPECT_TRUE(waitFor([] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box && box->text().contains("postcard.pdf") && box->informativeText().contains("page 1"))
                return true;
        }
        return false;
    }));
}

TEST_F(ShapeInsertionTest, AnInsertedShapeAndADroppedPdfBecomeShapeSites)
{
    // One way of inserting the same file, run by the loop below under the same expectations;
    // `what` labels its failures.
    struct Case {
        const char* what;
        std::function<void()> insert;
    };
    const Case cases[] = {
        {"InsertGraphic",
         [&] {
             center.post(QLatin1String(NotificationNames::InsertGraphic),
                         {{QStringLiteral("filePath"), shape},
                          {QStringLiteral("contentType"), QVariant::fromValue(ContentType::graphics)},
                          {QStringLiteral("siteType"), QVariant::fromValue(Site::SiteType::shape)}});
         }},
        {"file dropped on the canvas",
         [&] {
             // The drop carries a file URL and no site type, unlike the notification above, yet a
             // shape site is still expected.
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(shape)});
             EXPECT_TRUE(scene().dropOnCanvas(data));
         }},
        {"the picker's drag dropped on the canvas",
         [&] {
             ThumbnailDragOut::Environment env;
             // Answers with the test's PDF for whatever item is asked about, so no library lookup
             // is involved.
             env.localFile = [this](const ThumbnailItem&, ThumbnailDragOut::SiteType) -> std::optional<QString> {
                 return shape;
             };
             ThumbnailDragOut dragOut(ContentType::graphics, ThumbnailDragOut::SiteType::shape, env);
             // The thumbnail deliberately disagrees with the file: it is called Star.jpg and is a
             // 10 × 10 square. The site must still be named Star.pdf and be twice as long as
             // broad, which shows that the PDF is used and not the thumbnail.
             ThumbnailItem item;
             item.contentFile.id = QUuid::createUuid();
             item.contentFile.name = "Star.jpg";
             item.relativeCategoryPath = "Basic Shapes/Stars";
             item.image = QImage(10, 10, QImage::Format_ARGB32);
             item.image.fill(Qt::yellow);
             std::unique_ptr<QMimeData> data(dragOut.begin(item));
             // A fatal assertion in a lambda leaves only the lambda. The test carries on and then
             // stops at the size check, as no site was added.
             ASSERT_TRUE(data);
             EXPECT_TRUE(scene().dropOnCanvas(*data));
             dragOut.end();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew in each round, because the sites of earlier rounds stay on the card.
        const qsizetype before = sites().size();
        c.insert();
        const QList<Site> now = added(before, 1);
        ASSERT_EQ(now.size(), 1);
        EXPECT_EQ(now[0].siteType(), Site::SiteType::shape);
        EXPECT_EQ(now[0].miscGraphicName.value_or(QString()), "Star.pdf");
        EXPECT_EQ(now[0].photoOriginalPath.value_or(QString()), shape);
        // Sized from the page's 144 × 72 points.
        EXPECT_NEAR(now[0].placement.length / now[0].placement.breadth, 2.0, 0.05);
    }
}

// A PDF of the user's dropped on the page is kept in the design as a picture
// of its own, drawn and saved; a file the program cannot use is refused at
// the drop with a message.
TEST_F(ShapeInsertionTest, APdfDroppedFromOutsideIsKeptInTheDesignAndAnUnusableFileIsRefused)
{
    const QString pdf = folder.filePath("Downloads/circle.pdf");
    QDir().mkpath(QFileInfo(pdf).absolutePath());
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(shapePdf(QSizeF(144, 72)));
    }
    // Serves twice: as the old count and, since indices start at 0, as the index of the site about
    // to be added.
    const qsizetype before = sites().size();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(pdf)});
    ASSERT_TRUE(scene().dropOnCanvas(data));
    const QList<Site> now = added(before, 1);
    ASSERT_EQ(now.size(), 1);
    const Site& dropped = now[0];
    EXPECT_EQ(dropped.siteType(), Site::SiteType::graphic);
    ASSERT_TRUE(dropped.miscGraphicFile);
    EXPECT_FALSE(SiteArtwork::isPdfPath(*dropped.miscGraphicFile))
        << "its picture is the design's own, never a library PDF: " << dropped.miscGraphicFile->toStdString();

    // Saved and read again, it draws from the design alone.
    QMRFFileHandler& handler = window->document().handler();
    // A result that tests false means the save succeeded. The design is then parsed from the
    // written file, so what follows examines the disk and not the open document.
    ASSERT_FALSE(handler.save(window->document().wrapper().get()));
    QFile written(*handler.currentFilePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const auto saved = QMRFFile::parse(written.readAll());
    ASSERT_TRUE(saved);
    const SiteArtwork embeddedOnly;
    PageRenderOptions options;
    // Only the address is stored, so `embeddedOnly` has to live until the page is rendered.
    options.artwork = &embeddedOnly;
    const RenderedPage page = renderPageImage(&*saved, 0, 72, options);
    ASSERT_FALSE(page.image.isNull());
    // Gaps reported for other sites are ignored. The colon keeps the numbers apart: "site 1:" is
    // not found in "site 10:".
    for (const QString& missing : page.missing)
        EXPECT_FALSE(missing.contains(QStringLiteral("site %1:").arg(before))) << missing.toStdString();

    // Not a picture: refused with a message, nothing added.
    const QString notes = folder.filePath("Downloads/notes.pdf");
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 and nothing that makes a page");
    }
    // The spy must exist before the drop, as it records only signals emitted after it is
    // connected.
    QSignalSpy refused(&scene(), &CanvasScene::frameImageFailed);
    QMimeData bad;
    bad.setUrls({QUrl::fromLocalFile(notes)});
    // The drop is accepted even for this file; the refusal comes separately, through the signal
    // and the message box.
    ASSERT_TRUE(scene().dropOnCanvas(bad));
    ASSERT_TRUE(waitFor([&] { return !refused.isEmpty(); }));
    EXPECT_EQ(refused[0][0].toString(), notes);
    EXPECT_TRUE(waitFor([] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->text().contains("notes.pdf"))
                return true;
        }
        return false;
    }));
    EXPECT_EQ(sites().size(), before + 1);
}

// A picture dropped on a photo frame, one showing a photo too, fills the
// frame as Replace Image does, as one step; dropped beside the page it
// lands on the page, at its nearest place.
TEST_F(ShapeInsertionTest, APictureDroppedOnAFrameFillsItAndOneBesideThePageLandsOnIt)
{
    QImage ring(100, 80, QImage::Format_ARGB32);
    ring.fill(Qt::transparent);
    {
        // The 10 pixel pen straddles the rectangle's edge, so the band fills the image to its
        // border and leaves an 80 × 60 transparent opening. The scope ends the painter before the
        // image is saved.
        QPainter p(&ring);
        p.setPen(QPen(Qt::darkYellow, 10));
        p.drawRect(QRect(5, 5, 90, 70));
    }
    const QString frameFile = folder.filePath("Backup/Graphics/Photo Frames/Gold.png");
    QDir().mkpath(QFileInfo(frameFile).absolutePath());
    ASSERT_TRUE(ring.save(frameFile));
    // Each file is one flat colour, so the embedded bytes tell which picture the frame holds.
    auto picture = [&](const char* name, QColor colour) {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path));
        return path;
    };
    const QString red = picture("red.png", Qt::red);
    const QString blue = picture("blue.png", Qt::blue);

    QMRFFileHandler& handler = window->document().handler();
    QUndoStack& stack = window->document().undoStack();
    const auto frameID = handler.insertImage(ImageFile{ring}, frameFile, 0, &stack, Site::SiteType::frame);
    ASSERT_TRUE(frameID);
    // The site has to have its item in the scene before a drop can be aimed at it. The counts are
    // taken after that, so the frame's own insertion is not among them.
    ASSERT_TRUE(waitFor([&] { return scene().siteItem(*frameID) != nullptr; }));
    const qsizetype count = sites().size();
    const int steps = stack.count();
    // Sends the events a real drag would bring, so the view has to find the frame under the
    // pointer itself. The item is looked up at each drop, and no pointer is kept across the
    // changes a drop makes.
    auto dropOnFrame = [&](const QString& file) {
        SiteItem* item = scene().siteItem(*frameID);
        ASSERT_TRUE(item);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        EditorCanvasView& view = window->editorView()->mainContent().canvasView();
        // mapFromScene gives viewport coordinates, which is why both events go to the viewport and
        // not to the view.
        const QPoint at = view.mapFromScene(item->sceneBoundingRect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view.viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view.viewport(), &drop);
        EXPECT_TRUE(drop.isAccepted());
    };
    // Gives an empty string both when the frame has no photo and when its site is not found.
    auto photoOf = [&] {
        for (const Site& site : sites()) {
            if (site.siteUUID == frameID)
                return site.photoUUID.value_or(QString());
        }
        return QString();
    };
    dropOnFrame(red);
    ASSERT_TRUE(waitFor([&] { return !photoOf().isEmpty(); }));
    const QString first = photoOf();
    const QByteArray firstBytes = *SiteArtwork::embeddedBytes(*handler.qmrfFile(), first);
    // Again on the frame that shows a photo now: its photo is replaced.
    dropOnFrame(blue);
    ASSERT_TRUE(waitFor([&] { return SiteArtwork::embeddedBytes(*handler.qmrfFile(), photoOf()) != firstBytes; }));
    // Leaves time for an extra site or undo step to appear before the exact counts are compared.
    QTest::qWait(50);
    EXPECT_EQ(sites().size(), count) << "no picture laid over the frame";
    EXPECT_EQ(stack.count(), steps + 2);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Change Frame Image"));
    // Undoing once must bring the red picture back whole; had the second drop been split over
    // several steps, one undo would not be enough.
    stack.undo();
    EXPECT_EQ(SiteArtwork::embeddedBytes(*handler.qmrfFile(), photoOf()), firstBytes) << "one step per drop";

    // Beside the page, left of it and below it: wholly on the page, at its edge.
    const QSizeF canvas = scene().canvasSize();
    const auto panel = handler.qmrfFile()->zedocument.greetingCard.panels[0];
    // Each point leaves the page on one axis only and is centred on the other, so each round tests
    // a single edge.
    for (const QPointF at : {QPointF(-200, canvas.height() / 2), QPointF(canvas.width() / 2, canvas.height() + 300)}) {
        SCOPED_TRACE(at.x());
        const qsizetype before = sites().size();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(red)});
        ASSERT_TRUE(scene().dropOnCanvas(data, at));
        const QList<Site> now = added(before, 1);
        ASSERT_EQ(now.size(), 1);
        const auto& placement = now[0].placement;
        // The pivot is the picture's centre measured from the panel's centre. On a panel 5000
        // wide, a picture 600 long fits only with its pivot between -2200 and 2200; the small
        // tolerance absorbs rounding.
        EXPECT_LE(std::abs(placement.pivot.x) + placement.length / 2, panel.layoutWidth / 2 + 1e-6);
        EXPECT_LE(std::abs(placement.pivot.y) + placement.breadth / 2, panel.layoutHeight / 2 + 1e-6);
        // The sign of x tells the two rounds apart. Here y grows downwards, so the foot of the
        // page lies at plus half the height.
        if (at.x() < 0)
            EXPECT_NEAR(placement.pivot.x - placement.length / 2, -panel.layoutWidth / 2, 1e-6) << "at the left edge";
        else
            EXPECT_NEAR(placement.pivot.y + placement.breadth / 2, panel.layoutHeight / 2, 1e-6) << "at the foot";
    }
}

// What the picker's Computer page and the Insert menu ask the window for: a
// camera photo of 48 megapixels goes in at its own size, and a file that is
// no usable picture is refused in words that say why, nothing added.
TEST_F(ShapeInsertionTest, ACameraPhotoIsInsertedAndAnUnusableFileIsRefusedSayingWhy)
{
    const QString photo = bigPhoto({8000, 6000});
    ASSERT_FALSE(photo.isEmpty());
    QSignalSpy refused(window->editorView(), &EditorView::imageInsertionFailed);
    // Posts no site type, unlike the shape insertion, so the picture goes in without being
    // declared a shape.
    auto insert = [&](const QString& path) {
        center.post(QLatin1String(NotificationNames::InsertGraphic),
                    {{QStringLiteral("filePath"), path},
                     {QStringLiteral("contentType"), QVariant::fromValue(ContentType::graphics)}});
    };
    const qsizetype before = sites().size();
    insert(photo);
    const QList<Site> now = added(before, 1);
    ASSERT_EQ(now.size(), 1);
    EXPECT_TRUE(refused.isEmpty());
    // Asks for the stored picture's pixel size, which would differ had the photo been scaled down
    // on its way in.
    EXPECT_EQ(window->document().handler().sitePictureSize(now[0].miscGraphicFile.value_or(QString())),
              QSize(8000, 6000));
    EXPECT_NEAR(now[0].placement.length / now[0].placement.breadth, 8000.0 / 6000.0, 0.01);

    // Both names end in .png, so the differing reasons can come only from what the files contain.
    const QString empty = folder.filePath("Downloads/empty.png");
    const QString text = folder.filePath("Downloads/notes.png");
    writeFile(empty, {});
    writeFile(text, "shopping: eggs, flour\n");
    const struct {
        QString path;
        const char* reason;
    } unusable[] = {{empty, "The file is empty."}, {text, "It is not a picture"}};
    for (const auto& c : unusable) {
        // Emptied for each file, so that entry 0 belongs to this insertion and the wait cannot end
        // on the previous refusal.
        refused.clear();
        insert(c.path);
        ASSERT_TRUE(waitFor([&] { return !refused.isEmpty(); })) << c.path.toStdString();
        EXPECT_EQ(refused[0][0].toString(), c.path);
        // Only the start is compared, so the message may go on with further detail.
        EXPECT_TRUE(refused[0][1].toString().startsWith(QLatin1String(c.reason))) << refused[0][1].toString().toStdString();
    }
    EXPECT_EQ(sites().size(), before + 1);
}
