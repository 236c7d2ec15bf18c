#include "browsers/CategorySearch.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace CategorySearch;

ContentFile file(const QString& name, std::optional<QString> searchText = std::nullopt)
{
    ContentFile made;
    made.id = QUuid::createUuid();
    made.name = name;
    made.path = name + QStringLiteral(".jpg");
    made.searchText = std::move(searchText);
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

// Occasions
//   Birthday: Kids (Dinosaur, Pirate), Adults (Cake)
//   Holidays: Winter: Snow Day (Sled)
// Seasons (Tulip "spring flower garden", Leaf)
// Empty
struct Catalogue {
    ContentCategory kids = category("Kids", {}, {file("Dinosaur"), file("Pirate")});
    ContentCategory adults = category("Adults", {}, {file("Cake")});
    ContentCategory birthday = category("Birthday", {kids, adults});
    ContentCategory snowDay = category("Snow Day", {}, {file("Sled")});
    ContentCategory winter = category("Winter", {snowDay});
    ContentCategory holidays = category("Holidays", {winter});
    ContentCategory occasions = category("Occasions", {birthday, holidays});
    ContentCategory seasons = category("Seasons", {category("Rain")},
                                       {file("Tulip", QStringLiteral("spring flower garden")), file("Leaf")});
    ContentCategory empty = category("Empty");
    QList<ContentCategory> tree{occasions, seasons, empty};
};

QStringList names(const QList<ContentCategory>& categories)
{
    QStringList out;
    for (const ContentCategory& c : categories) {
        out << c.name;
        if (!c.children.isEmpty())
            out << QStringLiteral("[") + names(c.children).join(QLatin1Char(' ')) + QStringLiteral("]");
    }
    return out;
}

TEST(CategorySearch, FindAndPathReachEveryDepth)
{
    const Catalogue c;
    EXPECT_FALSE(findCategory(c.kids.id, {}));
    EXPECT_FALSE(findCategory(QUuid::createUuid(), c.tree));
    const auto found = findCategory(c.snowDay.id, c.tree);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Snow Day");
    EXPECT_EQ(found->contentFiles.size(), 1);
    const auto parent = findCategory(c.birthday.id, c.tree);
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->children.size(), 2);  // the value comes whole

    EXPECT_EQ(pathToCategory(c.occasions.id, c.tree), QList<QUuid>{c.occasions.id});
    EXPECT_EQ(pathToCategory(c.kids.id, c.tree), (QList<QUuid>{c.occasions.id, c.birthday.id, c.kids.id}));
    EXPECT_EQ(pathToCategory(c.snowDay.id, c.tree),
              (QList<QUuid>{c.occasions.id, c.holidays.id, c.winter.id, c.snowDay.id}));
    EXPECT_FALSE(pathToCategory(QUuid::createUuid(), c.tree));
    EXPECT_FALSE(pathToCategory(c.kids.id, {}));
}

TEST(CategorySearch, FilterTable)
{
    const Catalogue c;
    struct Case {
        const char* text;
        QStringList kept;
        QList<QUuid> expanded;
    };
    const Case cases[] = {
        // Both sides lower-cased: capitals find the name.
        // Children that match nothing are left out of the kept copy.
        {"BIRTH", {"Occasions", "[Birthday]"}, {c.occasions.id, c.birthday.id}},
        // Only the grandchild's branch is kept: parent, child on the way and grandchild expanded.
        {"snow", {"Occasions", "[Holidays [Winter [Snow Day]]]"},
         {c.occasions.id, c.holidays.id, c.winter.id, c.snowDay.id}},
        // A file's search text keeps its category; its unmatched child goes.
        {"garden", {"Seasons"}, {c.seasons.id}},
        // A file's name.
        {"pirate", {"Occasions", "[Birthday [Kids]]"}, {c.occasions.id, c.birthday.id, c.kids.id}},
        {"nothing here", {}, {}},
        // Blanks alone are no words: nothing is narrowed.
        {" ", {"Occasions", "[Birthday [Kids Adults] Holidays [Winter [Snow Day]]]", "Seasons", "[Rain]", "Empty"},
         {}},
        // Several words: all of them, in any order, in a file with its category's name and path.
        {"garden flower", {"Seasons"}, {c.seasons.id}},
        {"  Flower   SPRING ", {"Seasons"}, {c.seasons.id}},
        {"kids pirate", {"Occasions", "[Birthday [Kids]]"}, {c.occasions.id, c.birthday.id, c.kids.id}},
        {"pirate cake", {}, {}},
        // In the category's own name and path alone.
        {"snow day", {"Occasions", "[Holidays [Winter [Snow Day]]]"},
         {c.occasions.id, c.holidays.id, c.winter.id, c.snowDay.id}},
        // Hyphens and dashes part words on both sides.
        {"snow-day", {"Occasions", "[Holidays [Winter [Snow Day]]]"},
         {c.occasions.id, c.holidays.id, c.winter.id, c.snowDay.id}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const QList<ContentCategory>& tree = c.tree;
        const Filtered result = filteredCategories(tree, QString::fromUtf8(test.text));
        EXPECT_EQ(names(result.categories), test.kept);
        EXPECT_EQ(result.expanded, QSet<QUuid>(test.expanded.begin(), test.expanded.end()));
        // The same answer from the lower-cased texts made once per load.
        const LoweredTexts texts(tree);
        const Filtered indexed = filteredCategories(tree, QString::fromUtf8(test.text), &texts);
        EXPECT_EQ(names(indexed.categories), test.kept);
        EXPECT_EQ(indexed.expanded, result.expanded);
    }
}

// What the browsers list: a category left with nothing once the designs it
// held are held back (refused, bending their text, a hidden name) is not
// listed empty; one the catalogue gives empty stays.
TEST(CategorySearch, ACategoryWhoseDesignsAreAllHeldBackIsNotListed)
{
    const Catalogue c;
    struct Case {
        const char* what;
        QStringList heldBack;
        QStringList listed;
    };
    const Case cases[] = {
        {"nothing held back", {}, {"Occasions", "[Birthday [Kids Adults] Holidays [Winter [Snow Day]]]", "Seasons",
                                   "[Rain]", "Empty"}},
        {"the only design of a category refused", {"Cake"},
         {"Occasions", "[Birthday [Kids] Holidays [Winter [Snow Day]]]", "Seasons", "[Rain]", "Empty"}},
        {"every design of a branch refused", {"Sled"}, {"Occasions", "[Birthday [Kids Adults]]", "Seasons", "[Rain]", "Empty"}},
        {"one of two refused", {"Pirate"},
         {"Occasions", "[Birthday [Kids Adults] Holidays [Winter [Snow Day]]]", "Seasons", "[Rain]", "Empty"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto refused = [&test](const QString& id) { return test.heldBack.contains(id); };
        EXPECT_EQ(names(withoutHeldBack(c.tree, refused)), test.listed);
    }
    QList<ContentCategory> hidden{category("Secret", {}, {file(".hidden.qmrf")}), c.seasons};
    EXPECT_EQ(names(withoutHeldBack(hidden, {})), (QStringList{"Seasons", "[Rain]"}));
}

TEST(CategorySearch, AGreetingCardIsFoundByItsWordsInAnyOrderCaseAndHyphens)
{
    // Cards: Quarter-Fold (Balloons "Happy Birthday!", Plain), Birthday (Cake)
    const ContentCategory quarterFold =
        category("Quarter-Fold", {}, {file("Balloons", QStringLiteral("Happy Birthday!")), file("Plain")});
    const ContentCategory birthday = category("Birthday", {}, {file("Cake")});
    const ContentCategory cards = category("Cards", {quarterFold, birthday});
    const QList<ContentCategory> tree{cards};
    const LoweredTexts texts(tree);
    const struct {
        const char* text;
        QStringList kept;
    } cases[] = {
        {"quarter fold", {"Cards", "[Quarter-Fold]"}},
        {"Fold QUARTER", {"Cards", "[Quarter-Fold]"}},
        {"quarter-fold", {"Cards", "[Quarter-Fold]"}},
        {"happy birthday", {"Cards", "[Quarter-Fold]"}},
        {"birthday happy", {"Cards", "[Quarter-Fold]"}},
        // "card" from the category's name, "birthday" from a file's text or the category's.
        {"birthday card", {"Cards", "[Quarter-Fold Birthday]"}},
        {"balloons birthday", {"Cards", "[Quarter-Fold]"}},
        {"cake quarter", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(names(filteredCategories(tree, QString::fromUtf8(c.text)).categories), c.kept);
        EXPECT_EQ(names(filteredCategories(tree, QString::fromUtf8(c.text), &texts).categories), c.kept);
    }
    EXPECT_EQ(searchWords(QStringLiteral(" Quarter-fold  CARD ")), (QStringList{"quarter", "fold", "card"}));
}

// What a user types finds what they mean: a plural finds what its singular
// finds, and a longer word with one letter wrong, missing, extra or swapped
// finds the word meant; short words and two slips find nothing more.
TEST(CategorySearch, PluralsAndOneLetterTyposFindWhatTheRightWordFinds)
{
    const struct {
        const char* text;
        const char* word;
        bool held;
    } words[] = {
        {"heart", "hearts", true},         {"golden hearts", "hearts", true}, {"star", "stars", true},
        {"gift box", "boxes", true},       {"puppy", "puppies", true},        {"balloons", "ballons", true},
        {"balloons", "ballon", true},      {"balloons", "baloons", true},     {"birthday", "brithday", true},
        {"birthday", "birthdya", true},    {"birthday", "birtday", true},     {"birthday", "birthdays", true},
        {"birthday", "bxrthdya", false},   {"card", "cart", false},           {"sun", "suns", true},
        {"cake", "cakes", true},           {"flower", "fluwre", false},        {"party", "prty", false},
    };
    for (const auto& w : words)
        EXPECT_EQ(holdsWord(QString::fromUtf8(w.text), QString::fromUtf8(w.word)), w.held) << w.word << " in " << w.text;

    // Holidays: Golden Hearts, Mother's Day ("With all my heart"), Balloons
    const ContentCategory holidays =
        category("Holidays", {},
                 {file("Golden Hearts"), file("Mother's Day", QStringLiteral("With all my heart")), file("Balloons")});
    const QList<ContentCategory> tree{holidays};
    const LoweredTexts texts(tree);
    const struct {
        const char* text;
        int found;
    } searches[] = {{"hearts", 2}, {"heart", 2}, {"ballons", 1}, {"HEARTS mothers", 1}, {"xyzzy", 0}};
    for (const auto& c : searches) {
        SCOPED_TRACE(c.text);
        for (const LoweredTexts* given : {static_cast<const LoweredTexts*>(nullptr), &texts}) {
            const Filtered result = filteredCategories(tree, QString::fromUtf8(c.text), given);
            EXPECT_EQ(result.categories.isEmpty() ? 0 : result.categories.first().contentFiles.size(), c.found);
        }
    }
}

TEST(CategorySearch, ACategoryFoundByItsNameKeepsAllItsFilesOneFoundThroughItsFilesOnlyThoseThatMatch)
{
    const Catalogue c;
    const Filtered byText = filteredCategories(c.tree, QStringLiteral("spring"));
    ASSERT_EQ(byText.categories.size(), 1);
    ASSERT_EQ(byText.categories[0].contentFiles.size(), 1);  // Tulip matched, Leaf not
    EXPECT_EQ(byText.categories[0].contentFiles[0].name, "Tulip");
    EXPECT_TRUE(byText.categories[0].children.isEmpty());
    const Filtered byName = filteredCategories(c.tree, QStringLiteral("seasons"));
    ASSERT_EQ(byName.categories.size(), 1);
    EXPECT_EQ(byName.categories[0].contentFiles.size(), 2);

    const Filtered none = filteredCategories(c.tree, QString());
    EXPECT_EQ(names(none.categories), names(c.tree));
    EXPECT_TRUE(none.expanded.isEmpty());
}

// The sample library's designs as the browser lists them: what a search
// finds, by name, words, accents and apostrophes aside, and how many.
TEST(CategorySearch, TheDesignsThatMatchAreListedAndCounted)
{
    const ContentCategory business =
        category("Business Cards", {},
                 {file("Classic", QStringLiteral("business card classic elegant Morgan Blake, Bookbinder")),
                  file("Modern", QStringLiteral("business card modern bold"))});
    const ContentCategory holidays =
        category("Holidays", {},
                 {file("Mother's Day", QStringLiteral("mother's day mom love heart Thank you for everything.")),
                  file("Winter Wishes", QStringLiteral("holiday winter snow snowflake season"))});
    const ContentCategory party = category("Party", {}, {file("Balloons", QStringLiteral("birthday party"))});
    const QList<ContentCategory> tree{category("Greeting Cards", {holidays, party}), business};
    const LoweredTexts texts(tree);
    const struct {
        const char* text;
        QStringList files;
    } cases[] = {
        {"modern", {"Modern"}},
        {"winter", {"Winter Wishes"}},
        {"mother's", {"Mother's Day"}},
        {"mother\u2019s", {"Mother's Day"}},
        {"mothers", {"Mother's Day"}},
        {"thank you", {"Mother's Day"}},
        {"Ball\u00f3ons", {"Balloons"}},
        {"p\u00e4rty", {"Balloons"}},
        {"business", {"Classic", "Modern"}},
        {"modern winter", {}},
    };
    const auto filesOf = [](const QList<ContentCategory>& categories) {
        QStringList out;
        const std::function<void(const QList<ContentCategory>&)> walk = [&](const QList<ContentCategory>& level) {
            for (const ContentCategory& category : level) {
                for (const ContentFile& file : category.contentFiles)
                    out << file.name;
                walk(category.children);
            }
        };
        walk(categories);
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(filesOf(filteredCategories(tree, QString::fromUtf8(c.text)).categories), c.files);
        EXPECT_EQ(filesOf(filteredCategories(tree, QString::fromUtf8(c.text), &texts).categories), c.files);
    }
}

TEST(CategorySearch, LowerCasingIsFullUnicode)
{
    // Capital sharp s and dotted capital I lower to more than one code point
    // in the full mapping; Greek final sigma and Cyrillic compare too.
    const ContentCategory greek = category(QStringLiteral("ΟΔΟΣ"));
    const ContentCategory cyrillic = category(QStringLiteral("ПРАЗДНИК"));
    const ContentCategory accented = category(QStringLiteral("ÉTÉ"));
    const QList<ContentCategory> tree{greek, cyrillic, accented};
    EXPECT_EQ(names(filteredCategories(tree, QStringLiteral("οδ")).categories), QStringList{"ΟΔΟΣ"});
    EXPECT_EQ(names(filteredCategories(tree, QStringLiteral("праздник")).categories), QStringList{"ПРАЗДНИК"});
    EXPECT_EQ(names(filteredCategories(tree, QStringLiteral("été")).categories), QStringList{"ÉTÉ"});
    EXPECT_EQ(names(filteredCategories(tree, QStringLiteral("ete")).categories), QStringList{"ÉTÉ"});
    EXPECT_EQ(lowered(QStringLiteral("İ")), QString::fromUtf8("i\u0307"));
}

} // namespace
