/*
 * Drives DataHelper::insertContentFile through the server, library folder and notification centre
 * of a fixture, then checks its checksum and path functions on fixed values. An insert answers
 * with a future path and may post a notification, which the fixture collects in posted. A test
 * therefore awaits the future, lets the event loop run through settle, and then looks at posted.
 * The server's request count tells whether the copy in the library was enough.
 */
#include "LibraryTestSupport.h"

#include "library/DataHelper.h"
#include "library/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>

namespace {

// The UUID is new on each call, so two entries for the same name do not share an identity.
ContentFile catalogueFile(const QString& name)
{
    return ContentFile(QUuid::createUuid(), name, name, contentFileTypeForName(name), {}, 0);
}

} // namespace

class DataHelperTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        center.addObserver(QLatin1String(NotificationNames::InsertGraphic), &context,
                           [this](const Notification& n) { posted << n.userInfo; });
    }
    // Needed before a check that nothing was posted, too: without it an empty list could just mean
    // that a queued notification had not been delivered yet.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    NotificationCenter center;
    QObject context;
    QList<QVariantMap> posted;
    BackupService backup{&soap};
    // Declared after the backup service and the centre because it is built from them.
    DataHelper helper{&soap, &backup, center};
};

TEST_F(DataHelperTest, EmptyCategoryPathDoesNothing)
{
    EXPECT_FALSE(awaitFuture(helper.insertContentFile("", ContentType::graphics, catalogueFile("a.jpg"), DataHelper::SiteType::graphic, false)));
    settle();
    EXPECT_EQ(server->requestCount(), 0);
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(DataHelperTest, PresentFileIsAnnouncedWithoutDownload)
{
    writeFile(libraryFile("Graphics/Clip Art/Sun.jpg"), "sun");
    const auto path = awaitFuture(
        helper.insertContentFile("Clip Art", ContentType::graphics, catalogueFile("Sun.jpg"), DataHelper::SiteType::graphic, false));
    EXPECT_EQ(path, libraryFile("Graphics/Clip Art/Sun.jpg"));
    settle();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].value("filePath").toString(), libraryFile("Graphics/Clip Art/Sun.jpg"));
    EXPECT_EQ(posted[0].value("contentType").value<ContentType>(), ContentType::graphics);
    EXPECT_EQ(posted[0].value("siteType").value<DataHelper::SiteType>(), DataHelper::SiteType::graphic);
    EXPECT_EQ(posted[0].size(), 3);

    // The same insert with true as its last argument still gives the path but announces nothing.
    // The first announcement is cleared so that it does not count.
    posted.clear();
    EXPECT_TRUE(awaitFuture(
        helper.insertContentFile("Clip Art", ContentType::graphics, catalogueFile("Sun.jpg"), DataHelper::SiteType::graphic, true)));
    settle();
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_EQ(server->requestCount(), 0);
}

// The catalogue says Gold.jpg and plain Heart while the server holds Gold.png and Heart.pdf, so
// the extension must be settled from the site type before the request goes out.
TEST_F(DataHelperTest, MissingFramesAndShapesAreFetchedWithTheirOwnExtension)
{
    serve("Graphics/Frames/Gold.png", "png bytes");
    serve("Graphics/Shapes/Heart.pdf", "pdf bytes");
    const auto frame = awaitFuture(
        helper.insertContentFile("Frames", ContentType::graphics, catalogueFile("Gold.jpg"), DataHelper::SiteType::frame, false));
    EXPECT_EQ(frame, libraryFile("Graphics/Frames/Gold.png"));
    EXPECT_EQ(readAll(libraryFile("Graphics/Frames/Gold.png")), "png bytes");
    const auto shape = awaitFuture(
        helper.insertContentFile("Shapes", ContentType::graphics, catalogueFile("Heart"), DataHelper::SiteType::shape, true));
    EXPECT_EQ(shape, libraryFile("Graphics/Shapes/Heart.pdf"));
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].paths, QStringList{"Graphics/Frames/Gold.png"});
    EXPECT_EQ(requests[0].productID, "0");
    EXPECT_EQ(requests[1].paths, QStringList{"Graphics/Shapes/Heart.pdf"});
    settle();
    // One, not two: the shape was inserted with true as its last argument.
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].value("siteType").value<DataHelper::SiteType>(), DataHelper::SiteType::frame);
    // Not recorded among the required downloads.
    EXPECT_FALSE(QFileInfo::exists(libraryFile("backup_info.plist")));
}

TEST_F(DataHelperTest, FailuresWriteAndAnnounceNothing)
{
    serve("Graphics/Clip Art/Sun.jpg", "sun");
    struct Case {
        const char* name;
        QString category;
        QString file;
        std::function<void(ContentServer::Faults&)> faults;
    };
    const Case cases[] = {
        {"missing on the server", "Clip Art", "Moon.jpg", [](auto&) {}},
        {"status 500", "Clip Art", "Sun.jpg", [](auto& f) { f.httpStatus = 500; }},
        {"invalid Base64", "Clip Art", "Sun.jpg", [](auto& f) { f.invalidBase64 = true; }},
        {"truncated", "Clip Art", "Sun.jpg", [](auto& f) { f.truncate = true; }},
        {"category leading out", "../../..", "Sun.jpg", [](auto&) {}},
        {"name leading out", "Clip Art", "../../../../Sun.jpg", [](auto&) {}},
    };
    for (const Case& c : cases) {
        setFaults(c.faults);
        EXPECT_ANY_THROW(awaitFuture(
            helper.insertContentFile(c.category, ContentType::graphics, catalogueFile(c.file), DataHelper::SiteType::graphic, false)))
            << c.name;
    }
    settle();
    EXPECT_TRUE(posted.isEmpty());
    // Looked for from the folder above the product folder, so that a file one level too high would
    // show as well.
    EXPECT_EQ(filesBelow(QFileInfo(productFolder).absolutePath()), QStringList{});
    EXPECT_EQ(server->requestCount(), 4); // the two hostile names were never requested
}

// The second value is the well-known check value of CRC-32 for these nine digits. The last input
// is built by length, since a literal holding one zero byte would read as empty and give 0.
TEST(DataHelperFunctions, Crc32)
{
    EXPECT_EQ(DataHelper::crc32({}), 0u);
    EXPECT_EQ(DataHelper::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(DataHelper::crc32(QByteArray(1, '\0')), 0xD202EF8Du);
}

// A leading slash is followed by the last components, as many as the count says. A count of 5 is
// more than /a/b.jpg has, so the whole path is taken, its root slash standing as a component of
// its own: hence three slashes in a row.
TEST(DataHelperFunctions, ResIDPath)
{
    struct Case {
        QString path;
        int count;
        QString expected;
    };
    const Case cases[] = {
        {"/home/u/Backup/Photos/photo-1.jpg", 2, "/Photos/photo-1.jpg?ResID=12"},
        {"/home/u/photo.jpg", 0, "/?ResID=12"},
        {"/a/b.jpg", 5, "///a/b.jpg?ResID=12"},
        {"/a/b.jpg", 1, "/b.jpg?ResID=12"},
        {"a/b/c.png", 2, "/b/c.png?ResID=12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataHelper::resIDPath(c.path, "12", c.count), c.expected) << qPrintable(c.path);
}

// The new extension may come with or without its dot. A dot in a folder name or at the start of
// .hidden begins no extension, so there the new one is added, not swapped in.
TEST(DataHelperFunctions, ReplacingPathExtensionTouchesOnlyTheLastComponent)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/lib/Graphics/Frames/name.jpg", ".png", "/lib/Graphics/Frames/name.png"},
        {"Graphics/Shapes/Heart", "pdf", "Graphics/Shapes/Heart.pdf"},
        {"Graphics/Ver.2/Heart", "pdf", "Graphics/Ver.2/Heart.pdf"},
        {"/lib/My.Folder/a.b.jpg", "png", "/lib/My.Folder/a.b.png"},
        {"Graphics/Frames/.hidden", "png", "Graphics/Frames/.hidden.png"},
    };
    for (const auto& [path, ext, expected] : cases)
        EXPECT_EQ(DataHelper::replacingPathExtension(path, ext), expected) << path;
}
