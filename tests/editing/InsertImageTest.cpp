// Inserting image files as sites: the kind of site, its size, the embedded
// picture, the undo step; and the resolution image files state.
#include "ImageTestSupport.h"

#include "editing/EditorWrapper.h"
#include "editing/DroppedPicture.h"
#include "editing/ImageFile.h"
#include "document/SiteLookup.h"
#include "editing/SiteSelectionManager.h"
#include "library/DataHelper.h"
#include "library/SiteArtwork.h"

#include <QBuffer>
#include <QUndoStack>

using namespace testimages;

namespace {

using SiteType = Site::SiteType;

// The paths are made up and need not exist, because the tests hand the picture over separately and
// the path serves to decide kind, name and reference. The library path is built from home, so it
// has to be defined after it.
const QString home = QStringLiteral("/home/ann");
const QString library = home + QStringLiteral("/.local/share/Tallowby Quillory v23/Backup");

// The text site takes index 0, so an inserted picture lands at index 1. The layout units per inch,
// the dpi and the panel size are the inputs the placement is worked out from.
QMRFFile documentOf(double layoutInch, double dpi, QSizeF panelSize)
{
    QMRFFile document = makeDocument({{makeSite(8, "T")}});
    document.zedocument.greetingCard.layoutInch = layoutInch;
    document.zedocument.greetingCard.dpi = dpi;
    document.zedocument.greetingCard.panels[0].layoutWidth = panelSize.width();
    document.zedocument.greetingCard.panels[0].layoutHeight = panelSize.height();
    return document;
}

class InsertImage : public OpenDocumentTest {
protected:
    InsertImage() : OpenDocumentTest(makeOptions()) {}

    static EditingServices::Options makeOptions()
    {
        EditingServices::Options options;
        options.notificationDelay = std::chrono::milliseconds(20);
        // Home and temporary folder are fixed here, so the kind decided for a path does not depend
        // on the machine or account the tests run under.
        options.homeFolder = home;
        options.temporaryFolder = QStringLiteral("/tmp");
        return options;
    }
};

} // namespace

TEST(InsertedImageKind, IsDecidedByWhereTheFileLies)
{
    struct Case {
        QString path;
        SiteType kind;
    };
    // Folder names count only in the right place: "Basic Shapes" gives a shape inside the library
    // but not directly under home. Prefixes are compared by whole folders, so /home/annex is not
    // in /home/ann and /tmpfiles is not in /tmp. Dots are resolved before comparing, which puts
    // /home/ann/../bob outside home. A relative path matches nothing.
    const Case cases[] = {
        {library + "/Graphics/Basic Shapes/Star.png", SiteType::shape},
        {library + "/Graphics/_Photo Frames/Oval.png", SiteType::frame},
        // The catalogue's "_Photo Frames" keeps its files in "Photo Frames".
        {library + "/Graphics/Photo Frames/Wooden.png", SiteType::frame},
        {library + "/Graphics/Clipart/Cat.png", SiteType::graphic},
        {library + "/Computer/pic.jpg", SiteType::graphic},
        {"/tmp/captured-1.png", SiteType::graphic},
        {"/opt/elsewhere/Backup/Graphics/Party/hat.png", SiteType::graphic},
        {"/media/usb/pic.png", SiteType::unknown},
        {"/home/ann/Basic Shapes/Star.png", SiteType::unknown},
        {"/home/annex/pic.png", SiteType::unknown},
        {"/home/ann/../bob/pic.png", SiteType::unknown},
        {"/tmpfiles/pic.png", SiteType::unknown},
        {"relative/pic.png", SiteType::unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QMRFFileHandler::insertedImageKind(c.path, home, QStringLiteral("/tmp")), c.kind)
            << c.path.toStdString();
}

TEST_F(InsertImage, TheSiteIsThePictureAtItsPrintedSizeFittedIntoThePanel)
{
    struct Case {
        const char* name;
        double layoutInch, dpi;
        QSizeF panel;
        QSize pixels;
        double pictureDpi;
        QSizeF expected;
    };
    // The size is pixels / picture dpi × layoutInch, then fitted into 95% of the panel with
    // proportions kept. A 400 by 100 picture at 72 dpi is 400 units wide, the limit is 200 × 0.95
    // = 190, so the height becomes 47.5. With 1000 units to the inch, 360 by 144 pixels are 5 by 2
    // inches, hence 5000 by 2000. Without layoutInch or dpi a 200 by 200 box is used, and it is
    // fitted too. Smaller pictures are not enlarged to fill the panel.
    const Case cases[] = {
        {"wider than the panel", 72, 72, {200, 200}, {400, 100}, 72, {190, 47.5}},
        {"smaller: kept", 72, 72, {200, 200}, {50, 80}, 72, {50, 80}},
        {"144 dpi: half the pixels in points", 72, 72, {200, 200}, {100, 160}, 144, {50, 80}},
        {"taller than the panel", 72, 72, {200, 100}, {40, 400}, 72, {9.5, 95}},
        {"an inch is layoutInch units, whatever the dpi", 1000, 300, {8500, 11000}, {360, 144}, 72, {5000, 2000}},
        {"no layoutInch: a fixed size", 0, 72, {300, 300}, {400, 100}, 72, {200, 200}},
        {"no dpi: a fixed size, fitted", 72, 0, {200, 200}, {400, 100}, 72, {190, 190}},
        // A point-sized picture would be a dot whose handles fall on one
        // point: it gets half an inch on its shorter side, proportions kept.
        {"one pixel: the least box a user can grab", 1000, 300, {8500, 11000}, {1, 1}, 72, {500, 500}},
        {"a sliver: its shorter side grown", 1000, 300, {8500, 11000}, {4, 1}, 72, {2000, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(documentOf(c.layoutInch, c.dpi, c.panel));
        ImageFile picture{solid(c.pixels, Qt::red), c.pictureDpi};
        const auto id = handler.insertImage(picture, QStringLiteral("/tmp/pic.png"), 0, &stack);
        ASSERT_TRUE(id);
        const Site& inserted = site(*id);
        // Length is the width and breadth the height. The wide and tall cases would show the two
        // swapped.
        EXPECT_DOUBLE_EQ(inserted.placement.length, c.expected.width());
        EXPECT_DOUBLE_EQ(inserted.placement.breadth, c.expected.height());
        EXPECT_EQ(inserted.placement.pivot, (Site::Placement::Pivot{0, 0}));
    }

    // Nothing to place on: no change, no step.
    open(documentOf(72, 72, {0, 200}));
    // The first call meets a panel of zero width, the second a page index past the document's
    // single panel. Both must return no id and leave document and stack alone.
    EXPECT_FALSE(handler.insertImage(ImageFile{solid({4, 4}, Qt::red)}, QStringLiteral("/tmp/p.png"), 0, &stack));
    EXPECT_FALSE(handler.insertImage(ImageFile{solid({4, 4}, Qt::red)}, QStringLiteral("/tmp/p.png"), 1, &stack));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_FALSE(handler.isDocumentEdited());
}

TEST_F(InsertImage, EachKindReferencesOrEmbedsItsPicture)
{
    struct Case {
        QString path;
        SiteType kind;
        QString reference; // "{id}" stands for the new site's id
        bool embedded;
        std::optional<SiteType> requested = std::nullopt; // the kind the picker asked for
    };
    // Shapes and unknown files are only referenced, while frames and graphics are embedded and
    // carry the site's id after "?ResID=". For library files the reference starts below the
    // Graphics folder; for a graphic from elsewhere it is the bare file name. Gold.png lies in a
    // folder that does not mark frames, so the requested kind is what makes it one.
    const Case cases[] = {
        {library + "/Graphics/Basic Shapes/Star.png", SiteType::shape, "/Basic Shapes/Star.png", false},
        {library + "/Graphics/_Photo Frames/Oval.png", SiteType::frame, "/_Photo Frames/Oval.png?ResID={id}", true},
        {library + "/Graphics/Photo Frames/Wooden.png", SiteType::frame, "/Photo Frames/Wooden.png?ResID={id}", true},
        // The frames picker's request: a frame wherever its file lies.
        {library + "/Graphics/Frames/Gold.png", SiteType::frame, "/Frames/Gold.png?ResID={id}", true,
         SiteType::frame},
        {home + "/Pictures/pic.png", SiteType::graphic, "pic.png?ResID={id}", true},
        {"/media/usb/pic.png", SiteType::unknown, "/", false},
    };
    // Wider than high and with four different quarters, so a picture that was turned, mirrored or
    // swapped along the way would not compare equal.
    const QImage picture = quadrants({6, 4});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        open(documentOf(72, 72, {200, 200}));
        const auto id = handler.insertImage(ImageFile{picture}, c.path, 0, &stack, c.requested);
        ASSERT_TRUE(id);
        EXPECT_EQ(QUuid::fromString(*id).isNull(), false) << "a bare UUID";
        const Site& s = site(*id);
        EXPECT_EQ(s.type, qint64(c.kind));
        EXPECT_EQ(s.status, qint64(c.kind));
        // replace() changes the string it is called on, so it works on a copy of the expected
        // reference. The id is known only after the insertion, which is why the table holds a
        // placeholder.
        EXPECT_EQ(s.miscGraphicFile, QString(c.reference).replace(QLatin1String("{id}"), *id));
        EXPECT_EQ(s.miscGraphicName, c.path.section(QLatin1Char('/'), -1));
        // Only the last folder and the file name are kept, as in "[**REL**]/Basic
        // Shapes/Star.png".
        EXPECT_EQ(s.originalPath, QStringLiteral("[**REL**]/") + c.path.section(QLatin1Char('/'), -2));
        // A graphic has no photo slot, so both photo fields must be unset for it; the other three
        // kinds get them.
        EXPECT_EQ(s.photoOriginalPath.has_value(), c.kind != SiteType::graphic);
        EXPECT_EQ(s.photoPlacement.has_value(), c.kind != SiteType::graphic);
        // The picture must be there straight after the insertion, with no waiting, and the new
        // site becomes the whole selection.
        EXPECT_EQ(handler.siteImages().value(*id), picture);
        EXPECT_EQ(handler.selectionManager().selectedSiteIDs(), QSet<QString>{*id});
        const auto& data = handler.qmrfFile()->zedocument.resource.graphicData;
        EXPECT_EQ(data.dataCount, data.entries.size());
        if (!c.embedded) {
            EXPECT_TRUE(data.entries.isEmpty());
            EXPECT_EQ(s.graphicCrc, 0);
            continue;
        }
        // The picture travels in the document as PNG under the site's id.
        ASSERT_EQ(data.entries.size(), 1);
        const auto& entry = data.entries[0];
        EXPECT_EQ(entry.resID, *id);
        EXPECT_EQ(entry.category, 2);
        EXPECT_EQ(entry.path, *s.miscGraphicFile);
        const QByteArray png = *entry.dataBase64.bytes();
        EXPECT_TRUE(png.startsWith("\x89PNG"));
        EXPECT_EQ(s.graphicCrc, qint64(DataHelper::crc32(png)));
        // QImage compares formats as well as pixels, and decoding the PNG may give another format
        // than the source had. Converting both sides leaves just the pixels to compare.
        EXPECT_EQ(QImage::fromData(png).convertToFormat(QImage::Format_RGB32),
                  picture.convertToFormat(QImage::Format_RGB32));
    }
}

TEST_F(InsertImage, AJpegIsEmbeddedAsItsOwnBytesAndAnyOtherPictureAsPng)
{
    // Neighbouring pixels differ all over the picture, so decoding the JPEG and encoding it again
    // would be very unlikely to give the same bytes. A plain colour would be a much weaker test.
    QImage photo(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    }
    struct Case {
        const char* format;
        const char* name;
        bool keptAsIs;
    };
    const Case cases[] = {{"JPEG", "photo.jpg", true}, {"PNG", "photo.png", false}, {"BMP", "photo.bmp", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const QString path = home + QStringLiteral("/Pictures/") + QLatin1String(c.name);
        QByteArray bytes;
        {
            // The inner block ends the buffer's life, and so closes it, before the bytes it wrote
            // are read.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(photo.save(&buffer, c.format));
        }
        const auto picture = ImageFile::fromData(bytes);
        ASSERT_TRUE(picture);
        open(documentOf(72, 72, {2000, 2000}));
        const auto id = handler.insertImage(*picture, path, 0, &stack);
        ASSERT_TRUE(id);
        const auto& entries = handler.qmrfFile()->zedocument.resource.graphicData.entries;
        ASSERT_EQ(entries.size(), 1);
        const QByteArray stored = *entries[0].dataBase64.bytes();
        // For the PNG file the test asks only that the result is a PNG, not that it matches the
        // file byte for byte. The BMP has to change format.
        if (c.keptAsIs)
            EXPECT_EQ(stored, bytes) << "the file's own bytes, not decoded and encoded again";
        else
            EXPECT_TRUE(stored.startsWith("\x89PNG"));
        EXPECT_EQ(site(*id).graphicCrc, qint64(DataHelper::crc32(stored)));
        // Read back as the page draws it.
        EXPECT_EQ(SiteArtwork::decodeImage(stored).size(), photo.size());
    }
}

TEST_F(InsertImage, UndoTakesTheSiteOutAndKeepsItsPicture)
{
    open(documentOf(72, 72, {200, 200}));
    const auto id = handler.insertImage(ImageFile{solid({8, 8}, Qt::blue)}, home + QStringLiteral("/a.png"), 0, &stack);
    ASSERT_TRUE(id);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Add Object"));
    EXPECT_TRUE(handler.isDocumentEdited());
    // A copy, because the undo removes the site that site() refers to.
    const Site inserted = site(*id);

    stack.undo();
    EXPECT_FALSE(locateSite(*id, *handler.qmrfFile()));
    // Unlike the replacement of a frame's photo, this undo does not restore the list of entries.
    // The redone site names the same id and so finds its picture again. The leftover entry does
    // not make the document count as edited.
    EXPECT_EQ(entries().size(), 1) << "the picture stays among the graphic data";
    EXPECT_FALSE(handler.isDocumentEdited());
    stack.redo();
    const auto at = locateSite(*id, *handler.qmrfFile());
    ASSERT_TRUE(at);
    EXPECT_EQ(at->siteIndex, 1);
    EXPECT_TRUE(site(*id).hasSameFields(inserted));
    EXPECT_TRUE(near(centreColour(handler.loadImage(*id)), Qt::blue));
}

TEST(ImageFileResolution, IsWhatTheFileStatesOr72)
{
    QImage at144 = solid({144, 72}, Qt::red);
    // Qt keeps the resolution as whole dots per metre, so 144 dpi is rounded: 5669 × 0.0254 is
    // about 143.99. That is why the sizes below are compared with a tolerance of 0.01 points.
    at144.setDotsPerMeterX(5669); // 144 dpi
    at144.setDotsPerMeterY(5669);
    QImage at300 = solid({600, 300}, Qt::red);
    at300.setDotsPerMeterX(11811);
    at300.setDotsPerMeterY(11811);
    // The length of 5 takes in the zero byte that ends the JFIF identifier. Two version bytes
    // follow, so the units byte lies 7 bytes after the start of the match.
    QByteArray jpegWithoutUnits = encoded(at300, "JPEG");
    // JFIF units 0: an aspect ratio, not a resolution.
    const qsizetype jfif = jpegWithoutUnits.indexOf(QByteArray("JFIF", 5));
    ASSERT_GT(jfif, 0);
    jpegWithoutUnits[jfif + 7] = 0;

    struct Case {
        const char* name;
        QByteArray bytes;
        QSizeF points;
    };
    // Points are pixels × 72 / dpi: 144 pixels at 144 dpi give 72 points, 600 at 300 dpi give 144.
    // Where no resolution is stated, 72 dpi is assumed and the size in points equals the pixels.
    // The last JPEG still holds the numbers for 300 dpi, but with units 0 they must not be used.
    const Case cases[] = {
        {"PNG at 144 dpi", encoded(at144), {72, 36}},
        {"PNG without a resolution", pngWithoutResolution(at144), {144, 72}},
        {"JPEG at 300 dpi", encoded(at300, "JPEG"), {144, 72}},
        {"JPEG without units", jpegWithoutUnits, {600, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = ImageFile::fromData(c.bytes);
        ASSERT_TRUE(file);
        EXPECT_NEAR(file->pointSize().width(), c.points.width(), 0.01);
        EXPECT_NEAR(file->pointSize().height(), c.points.height(), 0.01);
    }
    QString error;
    EXPECT_FALSE(ImageFile::fromData("not a picture", &error));
    EXPECT_FALSE(error.isEmpty());
}

// A bitmap stored top-down declares a negative height; sixty bytes that claim
// 11,000 by 10,000 pixels are no picture to decode into 440 MB.
TEST(DroppedPictures, ATopDownBitmapBeyondThePixelBudgetIsRefused)
{
    QByteArray bmp("BM");
    // Writes the value little-endian, as the bitmap format wants it. A negative value comes out in
    // two's complement: -10000 is written as F0 D8 FF FF.
    auto put = [&bmp](qint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp.append(char((value >> (8 * i)) & 0xff));
    };
    put(62, 4), put(0, 4), put(54, 4);                 // file header: size, reserved, pixel offset
    put(40, 4), put(11000, 4), put(-10000, 4);         // info header: width, height (top-down)
    put(1, 2), put(24, 2), put(0, 4), put(0, 4);       // planes, bits, no compression, image size
    put(0, 4), put(0, 4), put(0, 4), put(0, 4);
    // Eight bytes of pixel data after 14 + 40 bytes of headers make 62, the size stated in the
    // file header. The refusal therefore does not come from a wrong file size field.
    bmp.append(8, '\0');
    // The budget has to be checked against the height without its sign: 11000 × -10000 is a
    // negative number and would pass under an upper limit.
    EXPECT_TRUE(DroppedPicture::decodeBytes(bmp).isNull());
}

namespace {

// The colour at the middle of each quarter: top left, top right, bottom left, bottom right.
QList<QColor> quarterColours(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    return {image.pixelColor(w / 4, h / 4), image.pixelColor(3 * w / 4, h / 4), image.pixelColor(w / 4, 3 * h / 4),
            image.pixelColor(3 * w / 4, 3 * h / 4)};
}

bool showsBigPhoto(const QImage& image)
{
    const QList<QColor> expected = {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220),
                                    QColor(230, 220, 20)};
    // A null image has no pixels to sample, so it gives an empty list. The size test comes first
    // because std::equal would otherwise accept that empty list as a match.
    const QList<QColor> found = image.isNull() ? QList<QColor>() : quarterColours(image);
    return found.size() == 4 && std::equal(found.cbegin(), found.cend(), expected.cbegin(),
                                            [](const QColor& a, const QColor& b) { return near(a, b, 24); });
}

// `bytes` with the PNG chunk at `at` given new `data`, its checksum made again.
QByteArray withPngChunkData(QByteArray bytes, qsizetype at, const QByteArray& data)
{
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum. The length field
    // is left as it is, so the new data must be exactly as long as the old, or the checksum would
    // land in the wrong place. The checksum covers type and data but not the length, and is stored
    // with its highest byte first.
    bytes.replace(at + 8, data.size(), data);
    const quint32 crc = DataHelper::crc32(bytes.mid(at + 4, 4 + data.size()));
    for (int i = 0; i < 4; ++i)
        bytes[at + 8 + data.size() + i] = char((crc >> (24 - 8 * i)) & 0xff);
    return bytes;
}

} // namespace

// Photos of today's cameras and phones pass the decoder's memory limit at
// their own size: they are decoded reduced, kept as they came, placed at
// their own size and drawn again from their bytes at any size.
TEST_F(InsertImage, CameraPhotosAreKeptAsTheyCameAndDrawnFromTheirBytes)
{
    for (const QSize size : {QSize(8000, 6000), QSize(12000, 8000)}) {
        SCOPED_TRACE(size.width());
        const QString path = bigPhoto(size);
        ASSERT_FALSE(path.isEmpty());
        QString error;
        const auto picture = ImageFile::read(path, &error);
        ASSERT_TRUE(picture) << error.toStdString();
        // pixelSize reports what the file holds, while image may be a reduced decoding of it.
        // Anything that places the picture has to go by the former.
        EXPECT_EQ(picture->pixelSize, size);
        EXPECT_LE(qint64(picture->image.width()) * picture->image.height(), ImageFile::decodedPixels);
        EXPECT_TRUE(showsBigPhoto(picture->image));

        open(documentOf(72, 72, {20000, 20000}));
        const auto id = handler.insertImage(*picture, home + QStringLiteral("/Pictures/photo.jpg"), 0, &stack);
        ASSERT_TRUE(id);
        // 72 dots per inch: a point a pixel, whatever size it was decoded at.
        EXPECT_DOUBLE_EQ(picture->dotsPerInch, 72);
        // The panel is 20000 units square, so the fitting limit of 19000 lies above both photos
        // and the size seen is the picture's own.
        EXPECT_NEAR(site(*id).placement.length, size.width(), 0.01);
        EXPECT_NEAR(site(*id).placement.breadth, size.height(), 0.01);
        ASSERT_EQ(entries().size(), 1);
        const QByteArray stored = *entries()[0].dataBase64.bytes();
        EXPECT_EQ(stored, readFile(path));
        EXPECT_EQ(handler.sitePictureSize(*site(*id).miscGraphicFile), size);
        // Drawn small: decoded again from its bytes, at that size.
        QImage drawn;
        // loadImage() may answer with a picture of another size while the one asked for is still
        // being made, so it is asked again until the width fits. The upper limit of 1000 rules out
        // the large decoding made at insertion; the lower one asks for at least the requested
        // width.
        EXPECT_TRUE(waitFor([&] {
            drawn = handler.loadImage(*id, QSize(400, 300));
            return drawn.width() < 1000 && drawn.width() >= 400;
        }));
        EXPECT_TRUE(showsBigPhoto(drawn));
    }
    // Drawn past half its size (a zoom): decoded whole.
    const QImage whole = SiteArtwork::decodeImage(readFile(bigPhoto({8000, 6000})));
    EXPECT_EQ(whole.size(), QSize(8000, 6000));
}

TEST(ImageFileReading, WhatCannotBeReadIsRefusedInWordsThatSayWhy)
{
    const QByteArray png = encoded(quadrants({40, 30}));
    const QByteArray jpeg = encoded(quadrants({40, 30}), "JPEG");
    // IHDR follows the signature: its width and height, 20,000 pixels each.
    ASSERT_EQ(png.mid(12, 4), "IHDR");
    QByteArray huge = png;
    // The chunk starts at byte 8, so its data starts at 16: width, height, then the five remaining
    // bytes, copied from the original. 0x4E20 is 20000. The explicit length of 8 is needed because
    // the literal contains zero bytes. With a matching checksum, the header is sound and the
    // refusal must come from the size.
    huge = withPngChunkData(huge, 8, QByteArray("\x00\x00\x4e\x20\x00\x00\x4e\x20", 8) + png.mid(24, 5));
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    // Cutting 40 bytes takes the end marker off the JPEG; from the PNG it takes the 12-byte
    // closing chunk and part of what precedes it. The headers stay intact, so both files still
    // announce a proper size and only the missing end can give them away.
    const Case cases[] = {
        {"an empty file", {}, "The file is empty."},
        {"text named as a picture", "just some words\n", "It is not a picture"},
        {"a JPEG cut short", jpeg.left(jpeg.size() - 40), "The file is cut short"},
        {"a PNG cut short", png.left(png.size() - 40), "The file is cut short"},
        {"a picture of 400 megapixels", huge, "It is too large to open: 20000 × 20000 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(ImageFile::fromData(c.bytes, &error));
        // Only the start is compared, so a message may go on with details. The reasons are read as
        // UTF-8 because one contains a multiplication sign.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.reason))) << error.toStdString();
    }
    // What is whole is read.
    EXPECT_TRUE(ImageFile::fromData(png));
    EXPECT_TRUE(ImageFile::fromData(jpeg));
}

// A drawing stays one: kept as it came, placed at the size it states in
// inches, and drawn afresh at each size rather than enlarged from pixels.
TEST_F(InsertImage, AnSvgIsKeptAsADrawingAndDrawnSharpAtAnySize)
{
    // Red left half, blue right half, 2 × 1 inches.
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in" viewBox="0 0 200 100">)"
                           R"(<rect width="100" height="100" fill="#ff0000"/>)"
                           R"(<rect x="100" width="100" height="100" fill="#0000ff"/></svg>)";
    QString error;
    const auto picture = ImageFile::fromData(svg, &error);
    ASSERT_TRUE(picture) << error.toStdString();
    // Two inches by one at 72 points to the inch. The panel below is 2000 units square, so the
    // site keeps that size without being fitted.
    EXPECT_NEAR(picture->pointSize().width(), 144, 0.5);
    EXPECT_NEAR(picture->pointSize().height(), 72, 0.5);
    // What a frame keeps of it is made for inches printed, not the 180 pixels it states.
    EXPECT_EQ(picture->image.size(), QSize(2048, 1024));

    open(documentOf(72, 72, {2000, 2000}));
    const auto id = handler.insertImage(*picture, home + QStringLiteral("/Pictures/halves.svg"), 0, &stack);
    ASSERT_TRUE(id);
    EXPECT_NEAR(site(*id).placement.length, 144, 0.5);
    EXPECT_NEAR(site(*id).placement.breadth, 72, 0.5);
    ASSERT_EQ(entries().size(), 1);
    EXPECT_EQ(*entries()[0].dataBase64.bytes(), svg) << "the drawing as it came";
    EXPECT_TRUE(site(*id).miscGraphicFile->startsWith(QStringLiteral("halves.svg?ResID=")));

    // Ten times the size it states, and a tenth of it: each made at that size,
    // the halves meeting within a pixel.
    for (const QSize within : {QSize(1600, 800), QSize(32, 16)}) {
        SCOPED_TRACE(within.width());
        QImage drawn;
        ASSERT_TRUE(waitFor([&] {
            drawn = handler.loadImage(*id, within);
            return drawn.width() >= within.width() && drawn.width() < 4 * within.width();
        })) << drawn.width() << " x " << drawn.height();
        const int y = drawn.height() / 2;
        const int middle = drawn.width() / 2;
        // The halves meet between middle - 1 and middle. Those two pixels may be blended and are
        // left out; the next one on either side must be pure red or blue, with no tolerance. A
        // small picture stretched to 1600 pixels would smear the edge over more pixels than that.
        EXPECT_EQ(drawn.pixelColor(middle - 2, y), QColor(Qt::red));
        EXPECT_EQ(drawn.pixelColor(middle + 1, y), QColor(Qt::blue));
    }
}
