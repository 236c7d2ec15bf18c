// The searches of Choose a Design and Design from Scratch over the generated
// sample library, as the browsers hold it: each design's own search words and
// kind read from it as the library reads them, and what bends its text held
// back. The help's example searches each find something.
#include "browsers/CategorySearch.h"
#include "library/ContentTreeParser.h"
#include "library/DesignClassifier.h"
#include "library/ThumbnailKeys.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

const QString sampleLibrary = QStringLiteral(QUILLORY_BINARY_DIR "/sample-content");

// A file that cannot be opened reads as empty bytes, the same as an empty file. Nothing is
// reported here, so callers have to check what they build from the result, as the tests do with
// the catalogues and the help paragraphs.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills in each file's texts in place, which is why the loops take references: a copy would lose
// them. The id of each design with arc text goes into the one set shared by the whole recursion. A
// category's path already holds its parents' part, so the folder stays the same at every depth.
void readDesigns(QList<ContentCategory>& categories, const QString& folder, QSet<QString>& bent)
{
    for (ContentCategory& category : categories) {
        for (ContentFile& file : category.contentFiles) {
            const DesignClassification said =
                DesignClassifier::classify(contentsOf(folder + '/' + category.path + '/' + file.name));
            file.searchText = said.searchText;
            file.kindText = said.kindText;
            if (said.hasArcText)
                bent << ThumbnailKeys::designID(file.name);
        }
        readDesigns(category.children, folder, bent);
    }
}

// Returns the categories below the first root. The designs are all read before anything is left
// out, because the predicate looks ids up in the set that the reading fills.
QList<ContentCategory> shownCatalogue(ContentType type)
{
    const QString folder = sampleLibrary + '/' + contentTypeRawValue(type);
    QList<ContentCategory> tree = ContentTreeParser::parse(contentsOf(folder + "/ContentTree.xml"), type);
    // An empty list has no first element to take, so it is returned early and the test's own
    // assertion reports it.
    if (tree.isEmpty())
        return {};
    QSet<QString> bent;
    readDesigns(tree, folder, bent);
    return CategorySearch::withoutHeldBack(tree.first().children,
                                           [&](const QString& id) { return bent.contains(id); });
}

// The names of the designs a search keeps, sorted.
QStringList found(const QList<ContentCategory>& catalogue, const QString& text)
{
    QStringList names;
    // A std::function, since the lambda calls itself by name, which an auto variable does not
    // allow in its own initializer.
    const std::function<void(const QList<ContentCategory>&)> walk = [&](const QList<ContentCategory>& categories) {
        for (const ContentCategory& category : categories) {
            for (const ContentFile& file : category.contentFiles)
                names << ThumbnailKeys::designID(file.name);
            walk(category.children);
        }
    };
    walk(CategorySearch::filteredCategories(catalogue, text).categories);
    names.sort();
    // A design listed in several categories counts once. The expected lists must therefore be
    // sorted and free of repeats too.
    names.removeDuplicates();
    return names;
}

// The searches a paragraph of the help gives as examples.
QStringList examplesIn(const QString& paragraphStart)
{
    const QString page = QString::fromUtf8(contentsOf(QStringLiteral(QUILLORY_SOURCE_DIR "/resources/help/designs.html")));
    const qsizetype start = page.indexOf(paragraphStart);
    // An ASSERT needs a function returning void, so this check only records the failure and the
    // function goes on.
    EXPECT_GE(start, 0) << paragraphStart.toStdString();
    const QString paragraph = page.mid(start, page.indexOf("</p>", start) - start);
    QStringList examples;
    for (const QRegularExpressionMatch& m : QRegularExpression("<kbd>([^<]*)</kbd>").globalMatch(paragraph))
        examples << m.captured(1);
    return examples;
}

} // namespace

TEST(SearchExamples, FoldsAndKindsFindTheirDesignsAndEveryHelpExampleFindsSomething)
{
    ASSERT_TRUE(QFileInfo::exists(sampleLibrary + "/.sample-content")) << "build the sample-content target";
    const QList<ContentCategory> designs = shownCatalogue(ContentType::layouts);
    const QList<ContentCategory> blanks = shownCatalogue(ContentType::blanks);
    ASSERT_FALSE(designs.isEmpty());
    ASSERT_FALSE(blanks.isEmpty());

    const QStringList cards{"Balloons", "Garden Party", "Golden Hearts", "Mother's Day", "Thank You Flowers",
                            "Winter Wishes"};
    // The catalogue is held by reference: both lists must outlive the cases.
    struct Case {
        const char* search;
        const QList<ContentCategory>& catalogue;
        QStringList designs;
    };
    // The same words may give different results by catalogue: "single fold" finds six cards among
    // the designs and two among the blanks.
    const Case cases[] = {
        // Every folded card, whatever its words; Birthday Stars is held back.
        {"quarter fold", designs, cards},
        {"single fold", designs, cards},
        {"Half-Fold", designs, cards},
        {"folded cards", designs, cards},
        {"top fold", designs, cards},
        {"side fold", designs, {}},
        {"invitation", designs, {"Garden Party"}},
        {"single fold", blanks, {"Invitation", "Quarter-Fold Card"}},
        {"folded card", blanks, {"Invitation", "Quarter-Fold Card"}},
        {"certificate", blanks, {"Certificate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(found(c.catalogue, c.search), c.designs);
    }

    // Both openings are looked up literally in the help page, so rewording those sentences there
    // means changing them here. The two assertions below matter because a loop over an empty list
    // of examples would pass without checking anything.
    const QStringList chooseADesign = examplesIn("<p>Type words in the search field to find designs");
    const QStringList fromScratch = examplesIn("Its search works as in");
    ASSERT_TRUE(chooseADesign.contains("quarter fold"));
    ASSERT_FALSE(fromScratch.isEmpty());
    for (const QString& example : chooseADesign)
        EXPECT_FALSE(found(designs, example).isEmpty()) << "Choose a Design: " << example.toStdString();
    for (const QString& example : fromScratch)
        EXPECT_FALSE(found(blanks, example).isEmpty()) << "Design from Scratch: " << example.toStdString();
}
