/*
 * Checks how a picture path in a document is turned into an image or a PDF file. A path can name
 * an entry embedded in the document, a file in the library's Graphics folder, or something to be
 * fetched and then kept in that folder. The tests build a temporary library with a table standing
 * in for the server, call load, and look at the result, the files on disk and the list of
 * requests. That list is how they prove which source answered.
 */
#include "library/SiteArtwork.h"

#include "EditingTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace {

using namespace testedit;

// PNG loses nothing, so a test can compare pixels exactly, and encoding the same colour again
// gives the bytes a stored file is compared with. The default size has unequal sides, so an image
// turned on its side would not pass for the original.
QByteArray pngBytes(QColor colour, QSize size = {3, 2})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A library folder with a "Graphics" folder, and a fake web service that
// records what it was asked for and answers from a table.
struct Library {
    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it. The folder sits one level below the
    // temporary directory, which leaves room for files that are outside the library but still
    // removed with it.
    QString folder = dir.path() + QStringLiteral("/Backup");
    QHash<QString, QByteArray> server;
    // Paths in the order they were requested, including those the server table could not answer.
    mutable QStringList asked;

    Library() { QDir().mkpath(folder + QStringLiteral("/Graphics/Clipart")); }

    // Both callbacks hold a pointer to this Library, so it must outlive the returned object and
    // stay where it is. The table is read at the time of each download, not when the object is
    // made.
    SiteArtwork artwork()
    {
        SiteArtwork::Environment environment;
        environment.libraryFolder = [this] { return std::optional<QString>(folder); };
        environment.download = [this](const QString& path) {
            asked << path;
            // An unknown path gives a future that holds an exception, not empty bytes, so load
            // meets a failed request and not an empty answer.
            if (!server.contains(path))
                return QtFuture::makeExceptionalFuture<QByteArray>(
                    std::make_exception_ptr(std::runtime_error("not on the server")));
            return QtFuture::makeReadyFuture(server.value(path));
        };
        return SiteArtwork(environment);
    }
    QString graphics(const QString& relative) const { return folder + QStringLiteral("/Graphics/") + relative; }
};

QMRFFile documentWithEntry(const QString& resID, const QByteArray& bytes)
{
    QMRFFile document = makeDocument({{}});
    QMRFFile::Resource::GraphicData::DataEntry entry;
    entry.resID = resID;
    entry.category = 2;
    entry.dataBase64 = Base64Text::fromBytes(bytes);
    document.zedocument.resource.graphicData.entries.append(entry);
    return document;
}

TEST(SiteArtworkTest, PathForms)
{
    struct Case {
        const char* path;
        bool pdf;
        const char* relative;
        std::optional<QString> embedded;
    };
    // The query is cut off before the extension is judged, and the extension's letter case does
    // not matter. The key "ResID" must match exactly: "x?resid=7" loses its query but yields no
    // id. The first marker wins, so "x?ResID=ab?ResID=c" splits into "x" and the id "ab?ResID=c".
    const Case cases[] = {
        {"Clipart/a.png", false, "Clipart/a.png", std::nullopt},
        {"Clipart/a.PDF", true, "Clipart/a.PDF", std::nullopt},
        {"Clipart/a.pdf?ResID=7", true, "Clipart/a.pdf", QStringLiteral("7")},
        {"x?resid=7", false, "x", std::nullopt},
        {"x?ResID=ab?ResID=c", false, "x", QStringLiteral("ab?ResID=c")},
        {"Clipart/a.pdf.png", false, "Clipart/a.pdf.png", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(SiteArtwork::isPdfPath(path), c.pdf) << c.path;
        EXPECT_EQ(SiteArtwork::relativePath(path), QString::fromUtf8(c.relative)) << c.path;
        EXPECT_EQ(SiteArtwork::embeddedID(path), c.embedded) << c.path;
    }
}

TEST(SiteArtworkTest, EmbeddedImagesAreDecodedWithoutTouchingTheLibrary)
{
    Library library;
    const SiteArtwork artwork = library.artwork();
    const QMRFFile document = documentWithEntry(QStringLiteral("abc"), pngBytes(Qt::red));

    // No Pictures/p.png exists in the library; the id alone finds the image.
    const SiteArtwork::Result found = artwork.load(document, QStringLiteral("Pictures/p.png?ResID=abc"));
    ASSERT_TRUE(found.ok()) << found.failure.toStdString();
    EXPECT_EQ(found.image.size(), QSize(3, 2));
    EXPECT_EQ(found.image.pixelColor(0, 0), QColor(Qt::red));

    // The id is matched exactly: another letter case is another picture.
    EXPECT_FALSE(artwork.load(document, QStringLiteral("p.png?ResID=ABC")).ok());
    // Covers both loads: an id with no entry fails without falling back to a download.
    EXPECT_TRUE(library.asked.isEmpty());
}

TEST(SiteArtworkTest, APictureDrawnSmallIsDecodedAtTheSizeItIsDrawn)
{
    // A photo of 1600 x 1200 as JPEG and as PNG, embedded and in the library.
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 200));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(photo.save(&buffer, "JPEG"));
    }
    const QByteArray png = pngBytes(QColor(40, 120, 200), {1600, 1200});
    Library library;
    QFile file(library.graphics(QStringLiteral("Clipart/photo.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
    // Closing writes out what is still buffered, so that load finds the complete file.
    file.close();
    const SiteArtwork artwork = library.artwork();

    struct Case {
        const char* name;
        QSize within;
        QSize decoded; // at least, its proportions kept
        QSize atMost;
    };
    // The box is to be covered, so the larger of the two scales counts. For 40 x 300 the width
    // needs 1/40 and the height 1/4, and 1/4 gives 400 x 300. A decoder may stop at a coarser
    // step, up to twice that size, but not beyond the photo's own size.
    const Case cases[] = {
        {"a small box", {100, 75}, {100, 75}, {200, 150}},
        {"a box of other proportions: covered", {40, 300}, {400, 300}, {800, 600}},
        {"a box larger than the photo: never enlarged", {4000, 3000}, {1600, 1200}, {1600, 1200}},
        {"no size given: the whole photo", {}, {1600, 1200}, {1600, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QByteArray& bytes : {jpeg, png}) {
            const QImage decoded = SiteArtwork::decodeImage(bytes, c.within);
            EXPECT_GE(decoded.width(), c.decoded.width());
            EXPECT_GE(decoded.height(), c.decoded.height());
            EXPECT_LE(decoded.width(), c.atMost.width());
            EXPECT_LE(decoded.height(), c.atMost.height());
            // The tolerance leaves room for one pixel of rounding at the smallest size: 100 / 76
            // is about 1.316 against 1.333.
            EXPECT_NEAR(double(decoded.width()) / decoded.height(), 4.0 / 3.0, 0.02);
        }
        const QMRFFile document = documentWithEntry(QStringLiteral("p"), jpeg);
        // The same photo by both routes: the embedded entry "p" and the library file. With
        // downloads ruled out, a file that was not found would fail here.
        for (const QString& path : {QStringLiteral("photo.jpg?ResID=p"), QStringLiteral("Clipart/photo.jpg")}) {
            const SiteArtwork::Result loaded =
                artwork.load(document, path, SiteArtwork::Download::never, c.within);
            ASSERT_TRUE(loaded.ok()) << loaded.failure.toStdString();
            EXPECT_GE(loaded.image.width(), c.decoded.width()) << path.toStdString();
            EXPECT_LE(loaded.image.width(), c.atMost.width()) << path.toStdString();
        }
    }
}

TEST(SiteArtworkTest, LibraryFilesAndDownloads)
{
    Library library;
    writeFile(library.graphics(QStringLiteral("Clipart/here.png")), pngBytes(Qt::blue));
    // A PDF is handed back as a file path and not decoded, so these bytes need not form a real
    // document.
    writeFile(library.graphics(QStringLiteral("Clipart/SHAPE.PDF")), "%PDF-1.4 not looked at");
    library.server.insert(QStringLiteral("Graphics/Clipart/there.png"), pngBytes(Qt::green));
    library.server.insert(QStringLiteral("Graphics/Shapes/star.pdf"), "%PDF-1.4 star");
    // An answer that arrives without an error but holds a web page, to separate a bad answer from
    // a failed request.
    library.server.insert(QStringLiteral("Graphics/Clipart/junk.png"), "<html>not found</html>");
    const SiteArtwork artwork = library.artwork();
    const QMRFFile document = makeDocument({{}});

    // Present: read there, the query ignored, nothing asked of the server.
    SiteArtwork::Result result = artwork.load(document, QStringLiteral("Clipart/here.png?v=2"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.image.pixelColor(1, 1), QColor(Qt::blue));
    // Documents name files from the library's root.
    result = artwork.load(document, QStringLiteral("/Clipart/here.png"));
    ASSERT_TRUE(result.ok()) << result.failure.toStdString();
    result = artwork.load(document, QStringLiteral("Clipart/SHAPE.PDF"));
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.image.isNull());
    // The result is a canonical path, so the expected one is resolved too; the temporary directory
    // may itself be reached through a link.
    EXPECT_EQ(result.pdfFile, QFileInfo(library.graphics(QStringLiteral("Clipart/SHAPE.PDF"))).canonicalFilePath());
    EXPECT_TRUE(library.asked.isEmpty());

    // Missing: downloaded under "Graphics/", then kept in the library.
    result = artwork.load(document, QStringLiteral("Clipart/there.png?x=1"));
    ASSERT_TRUE(result.ok()) << result.failure.toStdString();
    EXPECT_EQ(result.image.pixelColor(0, 0), QColor(Qt::green));
    // The query "?x=1" is in neither the requested path nor the stored file's name, and the stored
    // bytes are those the server sent.
    EXPECT_EQ(readFile(library.graphics(QStringLiteral("Clipart/there.png"))), pngBytes(Qt::green));
    result = artwork.load(document, QStringLiteral("/Shapes/star.pdf"));
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(QFile::exists(result.pdfFile));
    // The exact list shows one request for each missing file, with the leading slash of
    // "/Shapes/star.pdf" gone.
    EXPECT_EQ(library.asked, (QStringList{"Graphics/Clipart/there.png", "Graphics/Shapes/star.pdf"}));

    // A downloaded answer that is no picture is reported and not kept.
    result = artwork.load(document, QStringLiteral("Clipart/junk.png"));
    EXPECT_EQ(result.failure, SiteArtwork::notAnImageText());
    EXPECT_FALSE(QFile::exists(library.graphics(QStringLiteral("Clipart/junk.png"))));

    // A server failure is a failure, and "never" asks nobody.
    EXPECT_FALSE(artwork.load(document, QStringLiteral("Clipart/nowhere.png")).ok());
    // The failed request for nowhere.png was recorded as well and must not count below.
    library.asked.clear();
    EXPECT_FALSE(artwork.load(document, QStringLiteral("Clipart/else.png"), SiteArtwork::Download::never).ok());
    EXPECT_TRUE(library.asked.isEmpty());
}

TEST(SiteArtworkTest, PathsOutsideTheLibraryAreNeitherReadNorWritten)
{
    Library library;
    // From Backup/Graphics, "../../secret.png" leads exactly here. The file exists and is a valid
    // image, so a refusal cannot come from its being absent.
    writeFile(library.dir.path() + QStringLiteral("/secret.png"), pngBytes(Qt::red));
    // The key that "../../evil.png" would have after the "Graphics/" prefix, so a request for it
    // would succeed if one were made.
    library.server.insert(QStringLiteral("Graphics/../../evil.png"), pngBytes(Qt::red));
    const SiteArtwork artwork = library.artwork();
    const QMRFFile document = makeDocument({{}});

    // The last path goes down one folder before climbing three, so its net climb is two levels,
    // although it does not begin with "..".
    for (const char* path : {"../../secret.png", "../../evil.png", "/../../secret.png", "a/../../../x.png"}) {
        const SiteArtwork::Result result = artwork.load(document, QString::fromUtf8(path));
        EXPECT_FALSE(result.ok()) << path;
        EXPECT_TRUE(result.image.isNull()) << path;
    }
    EXPECT_TRUE(library.asked.isEmpty());
    EXPECT_FALSE(QFile::exists(library.dir.path() + QStringLiteral("/evil.png")));
}

TEST(SiteArtworkTest, NoLibraryFolder)
{
    SiteArtwork::Environment environment;
    // No download callback is set either, so load has to report the missing folder without needing
    // one.
    environment.libraryFolder = [] { return std::optional<QString>(); };
    const SiteArtwork artwork(environment);
    EXPECT_EQ(artwork.load(makeDocument({{}}), QStringLiteral("a.png")).failure, SiteArtwork::noLibraryFolderText());
}

} // namespace
