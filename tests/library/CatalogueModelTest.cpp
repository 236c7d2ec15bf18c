/*
 * Checks the small value types a catalogue is made of: the text form of a content type, the file
 * type judged from a name, the thumbnail location a ContentFile works out when it is built, and
 * equality and hashing that go by id. The location test swaps the process-wide application support
 * provider, which decides whether there is a library folder at all, so it resets it at both ends.
 */
#include "library/BackupService.h"
#include "library/ContentCategory.h"
#include "library/ContentType.h"
#include "library/LibraryLocation.h"
#include "library/ThumbnailItem.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(ContentTypeTest, RawValuesMatchExactly)
{
    EXPECT_EQ(contentTypeFromRawValue("Graphics"), ContentType::graphics);
    EXPECT_EQ(contentTypeFromRawValue("Layouts"), ContentType::layouts);
    EXPECT_EQ(contentTypeFromRawValue("Blanks"), ContentType::blanks);
    // Each of these is one step away from a real value: other case, a missing "s", nothing at all,
    // or a trailing space.
    for (const char* text : {"graphics", "GRAPHICS", "Graphic", "", "Layouts "})
        EXPECT_FALSE(contentTypeFromRawValue(text)) << text;
    for (ContentType type : allContentTypes)
        EXPECT_EQ(contentTypeFromRawValue(contentTypeRawValue(type)), type);
    EXPECT_EQ(contentTypeCaseName(ContentType::blanks), "blanks");
}

TEST(ContentFileTypeTest, JudgedByTheExtensionInAnyCase)
{
    // In "dir.jpg/file" the dot belongs to the folder, so the name has no extension and counts as
    // other.
    const std::pair<const char*, ContentFileType> cases[] = {
        {"Photo.JPG", ContentFileType::image},      {"a.Png", ContentFileType::image},
        {"x.jpeg", ContentFileType::image},         {"anim.gif", ContentFileType::image},
        {"Clip.MOV", ContentFileType::video},       {"v.mp4", ContentFileType::video},
        {"Manual.DOCX", ContentFileType::document}, {"Frame.pdf", ContentFileType::document},
        {"Card.qmrf", ContentFileType::other},      {"README", ContentFileType::other},
        {"archive.tar.gz", ContentFileType::other}, {"dir.jpg/file", ContentFileType::other},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(contentFileTypeForName(name), type) << name;
}

TEST(ContentFileTest, ThumbnailLocationInsideTheLibrary)
{
    LibraryLocation::setApplicationSupportProvider(nullptr);
    const QString library = *BackupService::backupFolderURL();
    // The folder comes from the third argument and the file name from the second:
    // "Birthday/Card1.jpg" gives "Birthday", and "Card1.qmrf" is put after it.
    const ContentFile nested(QUuid::createUuid(), "Card1.qmrf", "Birthday/Card1.jpg", ContentFileType::other, {}, 0);
    EXPECT_EQ(nested.thumbnailURL, library + "/Thumbnails/Birthday/Card1.qmrf");
    const ContentFile bare(QUuid::createUuid(), "Card1.qmrf", "Card1.jpg", ContentFileType::other, {}, 0);
    EXPECT_EQ(bare.thumbnailURL, library + "/Thumbnails/Card1.qmrf");
    // Names that would lead out of the library give no location.
    const ContentFile hostile(QUuid::createUuid(), "../../../x.qmrf", "x.jpg", ContentFileType::other, {}, 0);
    EXPECT_FALSE(hostile.thumbnailURL);

    // An empty path from the provider means there is no library. The location is fixed on
    // construction, so the provider has to be set first; the other fields are filled as usual.
    LibraryLocation::setApplicationSupportProvider([] { return QString(); });
    const ContentFile without(QUuid::createUuid(), "Card1.qmrf", "Card1.jpg", ContentFileType::other, QString("A"), 3);
    EXPECT_FALSE(without.thumbnailURL);
    EXPECT_EQ(without.name, "Card1.qmrf");
    EXPECT_EQ(without.sortKey, "A");
    EXPECT_EQ(without.xmlOrderIndex, 3);
    // The provider outlives this test, so leaving the empty one in place would take the library
    // away from tests that run later.
    LibraryLocation::setApplicationSupportProvider(nullptr);
}

TEST(ContentFileTest, IdentityIsTheId)
{
    const QUuid id = QUuid::createUuid();
    ContentFile a(id, "a.qmrf", "a.jpg", ContentFileType::other, {}, 0);
    ContentFile b = a;
    b.searchText = "balloons";
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    const ContentFile c(QUuid::createUuid(), "a.qmrf", "a.jpg", ContentFileType::other, {}, 0);
    EXPECT_NE(a, c);

    ContentCategory x{QUuid::createUuid(), "X", "X", {}, {a}, 0};
    ContentCategory y = x;
    y.name = "renamed";
    y.contentFiles.clear();
    EXPECT_EQ(x, y);
    EXPECT_EQ(qHash(x), qHash(y));

    // The two items differ in image, flag and the file's search text, yet they are equal and hash
    // alike, so the set below keeps one of them.
    ThumbnailItem loaded{a, "Birthday", QImage(4, 4, QImage::Format_RGB32), false, false};
    ThumbnailItem loading{b, "Birthday", QImage(), true, false};
    EXPECT_EQ(loaded, loading);
    EXPECT_EQ(qHash(loaded), qHash(loading));
    EXPECT_EQ(QSet<ThumbnailItem>({loaded, loading}).size(), 1);
}
