#include "browsers/GraphicsPickerLibrary.h"

#include <gtest/gtest.h>

namespace graphicspickerlibrarytest {

using namespace GraphicsPickerLibrary;

ContentFile file(const QString& name)
{
    ContentFile made;
    made.id = QUuid::createUuid();
    made.name = name;
    made.path = name;
    return made;
}

ContentCategory category(const QString& name, QList<ContentCategory> children = {}, QList<ContentFile> files = {})
{
    ContentCategory made;
    made.id = QUuid::createUuid();
    made.name = name;
    made.path = name;
    made.children = std::move(children);
    made.contentFiles = std::move(files);
    return made;
}

// Names with children in brackets and, after a colon, the count of own files.
QString shape(const QList<ContentCategory>& categories)
{
    QStringList out;
    for (const ContentCategory& c : categories) {
        QString entry = c.name + QStringLiteral(":") + QString::number(c.contentFiles.size());
        if (!c.children.isEmpty())
            entry += QStringLiteral("[") + shape(c.children) + QStringLiteral("]");
        out << entry;
    }
    return out.join(QLatin1Char(' '));
}

TEST(GraphicsPickerLibrary, TheLibraryIsTheRootsChildrenWithoutHiddenAndBasicShapes)
{
    const ContentCategory animals = category("Animals", {category("_Inner")});
    const QList<ContentCategory> tree{category(
        "Graphics", {animals, category("_Photo Frames"), category("Basic Shapes"), category("_Hidden"),
                     category("Basic Shapes 2")})};
    const QList<ContentCategory> library = filterLibraryCategories(tree);
    // Only the top level is tested: Animals keeps its "_" child.
    EXPECT_EQ(shape(library), "Animals:0[_Inner:0] Basic Shapes 2:0");
    EXPECT_TRUE(filterLibraryCategories({}).isEmpty());
    EXPECT_TRUE(filterLibraryCategories({category("Graphics")}).isEmpty());
}

// Pets (Cat.pdf, Dog.pdf); Nature: Wildcats (Lion.pdf), Birds (Robin.pdf), own Tree.pdf;
// Animals (Cow.pdf); Party Time: Balloons (Red Balloon.pdf); Birthday: Deep: Deeper (Candle.pdf), Other (Gift.pdf).
struct Catalogue {
    ContentCategory pets = category("Pets", {}, {file("Cat.pdf"), file("Dog.pdf")});
    ContentCategory wildcats = category("Wildcats", {}, {file("Lion.pdf")});
    ContentCategory birds = category("Birds", {}, {file("Robin.pdf")});
    ContentCategory nature = category("Nature", {wildcats, birds}, {file("Tree.pdf")});
    ContentCategory animals = category("Animals", {}, {file("Cow.pdf")});
    ContentCategory party = category("Party Time", {category("Balloons", {}, {file("Red Balloon.pdf")})});
    ContentCategory birthday = category(
        "Birthday", {category("Deep", {category("Deeper", {}, {file("Candle.pdf")})}), category("Other", {}, {file("Gift.pdf")})});
    QList<ContentCategory> library{pets, nature, animals, party, birthday};
};

TEST(GraphicsPickerLibrary, SearchKeepsMatchingBranchesWithAllTheirFiles)
{
    const Catalogue c;
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        // Upper case is lowered.
        {"ANIM", "Animals:1"},
        // A file name alone keeps Pets; Nature stays through Wildcats, Birds goes.
        {"cat", "Pets:2 Nature:1[Wildcats:1]"},
        // Blanks alone narrow nothing.
        {" ", "Pets:2 Nature:1[Wildcats:1 Birds:1] Animals:1 Party Time:0[Balloons:1] "
              "Birthday:0[Deep:0[Deeper:1] Other:1]"},
        // A deep file keeps only the branch down to it.
        {"candle", "Birthday:0[Deep:0[Deeper:1]]"},
        // A name match keeps the category with all its files, and the
        // children below it, whose names the match covers.
        {"nature", "Nature:1[Wildcats:1 Birds:1]"},
        {"birth", "Birthday:0[Deep:0[Deeper:1] Other:1]"},
        // Several words: what holds all of them, a category's name and its file's together.
        {"nature tree", "Nature:1"},
        {"lion nature", "Nature:1[Wildcats:1]"},
        {"robin cat", ""},
        // Accents aside.
        {"B\u00e1ll\u00f3ons", "Party Time:0[Balloons:1]"},
        {"p\u00e4rty", "Party Time:0[Balloons:1]"},
        {"zz", ""},
    };
    for (const auto& row : cases)
        EXPECT_EQ(shape(filteredLibrary(c.library, QString::fromUtf8(row.text))), row.shown) << row.text;
    // An empty text leaves the library as it is.
    EXPECT_EQ(shape(filteredLibrary(c.library, QString())), shape(c.library));
    EXPECT_EQ(shape(searchLibrary(c.library, QStringLiteral("Birth"))), "Birthday:0[Deep:0[Deeper:1] Other:1]");
    EXPECT_TRUE(searchLibrary({}, QStringLiteral("a")).isEmpty());
    // A kept copy is still the same category (equal by id).
    EXPECT_EQ(searchLibrary(c.library, QStringLiteral("cat")).value(1), c.nature);
}

TEST(GraphicsPickerLibrary, CategoryMatchesByNameFileOrDescendant)
{
    const Catalogue c;
    EXPECT_TRUE(categoryMatches(c.nature, QStringLiteral("lion")));
    EXPECT_TRUE(categoryMatches(c.nature, QStringLiteral("tree")));
    EXPECT_TRUE(categoryMatches(c.birthday, QStringLiteral("deeper")));
    EXPECT_FALSE(categoryMatches(c.pets, QStringLiteral("lion")));
    EXPECT_TRUE(categoryMatches(c.pets, QStringLiteral("Cat")));
    EXPECT_TRUE(categoryMatches(c.nature, QStringLiteral("birds robin")));
    EXPECT_FALSE(categoryMatches(c.nature, QStringLiteral("birds lion")));
}

TEST(GraphicsPickerLibrary, ThumbnailsMatchByFileNameOrCategoryPathIgnoringCase)
{
    ThumbnailItem item;
    item.contentFile = file("Red Balloon.pdf");
    item.relativeCategoryPath = QStringLiteral("Party Time/Balloons");
    const struct {
        const char* text;
        bool kept;
    } cases[] = {{"", true},           {"RED", true},         {"time/ball", true},   {" ", true},
                 {"zz", false},        {"pdfx", false},       {"balloon party", true}, {"r\u00e9d", true},
                 {"red party zz", false}};
    for (const auto& row : cases)
        EXPECT_EQ(thumbnailMatchesSearch(item, QString::fromUtf8(row.text)), row.kept) << row.text;
}

// The picker's search compares words as the browsers' does: "stars" and
// "hearts" find Star and Heart, a slip in a longer word finds it still.
TEST(GraphicsPickerLibrary, PluralsAndTyposFindTheGraphicMeant)
{
    const QList<ContentCategory> library{category("Shapes", {}, {file("Star.pdf"), file("Heart.pdf")}),
                                         category("Party", {}, {file("Balloon.pdf")})};
    EXPECT_EQ(shape(searchLibrary(library, QStringLiteral("stars"))), "Shapes:2");
    EXPECT_EQ(shape(searchLibrary(library, QStringLiteral("hearts"))), "Shapes:2");
    EXPECT_EQ(shape(searchLibrary(library, QStringLiteral("ballon"))), "Party:1");
    ThumbnailItem star;
    star.contentFile = file("Star.pdf");
    star.relativeCategoryPath = QStringLiteral("Shapes");
    ThumbnailItem heart = star;
    heart.contentFile = file("Heart.pdf");
    EXPECT_TRUE(thumbnailMatchesSearch(star, QStringLiteral("stars")));
    EXPECT_FALSE(thumbnailMatchesSearch(heart, QStringLiteral("stars")));
    EXPECT_TRUE(thumbnailMatchesSearch(heart, QStringLiteral("Hearts")));
}

TEST(GraphicsPickerLibrary, FindCategoryPathStartsAtTheSelectedCategory)
{
    const ContentFile puppy = file("Puppy.pdf");
    const ContentFile stray = file("Stray.pdf");
    const ContentCategory animals = category(
        "Animals", {category("Cats", {}, {file("Kitten.pdf")}), category("Dogs", {category("Puppies", {}, {puppy})})},
        {file("Cow.pdf")});
    EXPECT_EQ(findCategoryPath(animals, QStringLiteral("Animals"), puppy), QStringLiteral("Animals/Dogs/Puppies"));
    EXPECT_EQ(findCategoryPath(animals, QStringLiteral("Animals"), animals.contentFiles.first()),
              QStringLiteral("Animals"));
    EXPECT_EQ(findCategoryPath(animals, QString(), puppy), QStringLiteral("Dogs/Puppies"));
    EXPECT_EQ(findCategoryPath(animals, QStringLiteral("Animals"), stray), std::nullopt);
    // Files are matched by id only: the same name elsewhere is not the file.
    ContentFile sameName = puppy;
    sameName.id = QUuid::createUuid();
    EXPECT_EQ(findCategoryPath(animals, QStringLiteral("Animals"), sameName), std::nullopt);
}

} // namespace graphicspickerlibrarytest
