/*
 * Checks how thumbnails are ordered, how their keys are built from content type, category path and
 * file name, and how a category tree is flattened into pairs of file and path. The keys build on
 * one another: the thumbnail name goes into the loaded-path key, which gains the type's folder to
 * become the thumbnail key. Expected values are written out in full, so a change to a key's form
 * shows up here.
 */
#include "ThumbnailTestSupport.h"

#include "library/ThumbnailKeys.h"

#include <gtest/gtest.h>

using namespace thumbtest;

namespace {

} // namespace

TEST(ThumbnailOrder, NamesSortByUnicodeScalarsStably)
{
    QList<ThumbnailItem> items;
    for (const char* name : {"b", "B", "a9", "a10", "a9"}) {
        ThumbnailItem item;
        item.contentFile = file(name);
        items.append(item);
    }
    // Taken before the sort, which reorders the list in place. The two a9 items share a name, so
    // only the id tells which came first.
    const QUuid firstA9 = items[2].contentFile.id;
    ThumbnailKeys::sortThumbnails(items);
    // Plain code point order: capitals come before small letters, and a10 before a9 because 1
    // sorts below 9, with no reading of digits as numbers.
    EXPECT_EQ(names(items), QStringList({"B", "a10", "a9", "a9", "b"}));
    EXPECT_EQ(items[2].contentFile.id, firstA9) << "equal names keep their collection order";

    // Canonically equal spellings compare equal; a character beyond the basic
    // plane sorts after every character inside it.
    QList<ThumbnailItem> accents;
    // The literal is split after \xA9 because the a that follows would otherwise be read as
    // another hex digit of the escape.
    for (const QString& name : {QString::fromUtf8("\xF0\x9F\x8E\x88.jpg"), QString::fromUtf8("e\xCC\x81x.jpg"),
                                QString::fromUtf8("\xEF\xAC\x81.jpg"), QString::fromUtf8("\xC3\xA9" "a.jpg")}) {
        ThumbnailItem item;
        item.contentFile = file(name);
        accents.append(item);
    }
    ThumbnailKeys::sortThumbnails(accents);
    // Both spellings of é compare equal, so a against x decides. By UTF-16 units the last two
    // would swap, as the balloon's first surrogate D83C is below FB01.
    EXPECT_EQ(names(accents), QStringList({QString::fromUtf8("\xC3\xA9" "a.jpg"), QString::fromUtf8("e\xCC\x81x.jpg"),
                                           QString::fromUtf8("\xEF\xAC\x81.jpg"),
                                           QString::fromUtf8("\xF0\x9F\x8E\x88.jpg")}));
}

TEST(ThumbnailKeys, AreFormedFromCategoryPathAndName)
{
    struct Case {
        ContentType type;
        const char* categoryPath;
        const char* fileName;
        const char* name;
        const char* loadedPathKey;
        const char* thumbnailKey;
    } cases[] = {
        {ContentType::layouts, "Birthday/Kids", "Balloons.qmrf", "Balloons.jpg", "Birthday/Kids/Balloons.jpg",
         "Layouts/Birthday/Kids/Balloons.jpg"},
        {ContentType::graphics, "Clip Art", "Star.PDF", "Star.PDF", "Clip Art/Star.PDF", "Graphics/Clip Art/Star.PDF"},
        {ContentType::blanks, "Cards", "a.qmrf.qmrf", "a.jpg.jpg", "Cards/a.jpg.jpg", "Blanks/Cards/a.jpg.jpg"},
    };
    for (const auto& c : cases) {
        ThumbnailItem item;
        item.contentFile = file(c.fileName);
        item.relativeCategoryPath = c.categoryPath;
        // Every .qmrf in the name becomes .jpg, so a.qmrf.qmrf gives a.jpg.jpg, while Star.PDF
        // passes unchanged, capitals included.
        EXPECT_EQ(ThumbnailKeys::thumbnailName(c.fileName), c.name);
        EXPECT_EQ(ThumbnailKeys::loadedPathKey(item), c.loadedPathKey);
        EXPECT_EQ(ThumbnailKeys::thumbnailKey(c.type, item), c.thumbnailKey);
    }
    EXPECT_EQ(ThumbnailKeys::categoryKey(ContentType::layouts, "Cards/Birthday"), "Layouts_Cards/Birthday");
    EXPECT_EQ(ThumbnailKeys::designID("Card.v2.qmrf"), "Card.v2");
    EXPECT_EQ(ThumbnailKeys::designID("README"), "README");

    // A key that climbs out of the library folder has no disk-cache file.
    EXPECT_TRUE(ThumbnailKeys::diskCacheFile("/lib", "Layouts/A/b.jpg"));
    // From /lib this path resolves to /etc/passwd, so no file is returned.
    EXPECT_FALSE(ThumbnailKeys::diskCacheFile("/lib", "Layouts/../../etc/passwd"));
}

TEST(ThumbnailCollect, OwnFilesFirstThenSubcategoriesWithTheirOwnPaths)
{
    // Deep sits under Cards/Kids but has the path Deep, which shows that a subcategory's own path
    // is used and not one joined from its parents.
    const ContentCategory root = category("Cards", {"c1.qmrf", "c2.qmrf", "c3.qmrf"},
                                          {category("Cards/Kids", {"k1.qmrf"}, {category("Deep", {"d1.qmrf"})}),
                                           category("Cards/Adults", {"a1.qmrf"})});
    const auto pairs = ThumbnailKeys::collectItems(root, root.path);
    QStringList seen;
    for (const auto& [f, path] : pairs)
        seen << path + ":" + f.name;
    // Depth first: d1 from inside Kids comes before a1 from its sibling Adults.
    EXPECT_EQ(seen, QStringList({"Cards:c1.qmrf", "Cards:c2.qmrf", "Cards:c3.qmrf", "Cards/Kids:k1.qmrf",
                                 "Deep:d1.qmrf", "Cards/Adults:a1.qmrf"}));
    EXPECT_TRUE(ThumbnailKeys::collectItems(category("Empty", {}), "Empty").isEmpty());
}
