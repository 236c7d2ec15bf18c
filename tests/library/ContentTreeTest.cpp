/*
 * Follows a catalogue from its XML to the trees that the service publishes. The parser tests wrap
 * a body in a root element, parse it and compare a one-line picture of the result, so a mismatch
 * shows the whole tree at once. The service tests write the same kind of document into the
 * library, wait for the load, and then look at the tree, the signals, the design files and the
 * search texts. The last two cover what surrounds a load: stored texts that must be there before
 * it, and a service destroyed in the middle of it.
 */
#include "LibraryTestSupport.h"

#include <QElapsedTimer>
#include <QSemaphore>

#include "library/ContentTreeParser.h"
#include "library/ContentTreeService.h"
#include "library/LibraryServices.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

namespace {

// A compact picture of a tree: name#order[file>image#order@sortKey:type ...]{children}
QString describe(const QList<ContentCategory>& categories)
{
    // Ids are left out of the picture because each parse makes new ones, which no expected text
    // could hold. Children are described by the same function, so nesting shows as braces within
    // braces.
    QStringList parts;
    for (const ContentCategory& c : categories) {
        QStringList files;
        for (const ContentFile& f : c.contentFiles) {
            // Name and path are filled in together, then each later arg() takes the lowest marker
            // left. File names in the cases must therefore not contain markers such as %1.
            files << QStringLiteral("%1>%2#%3@%4%5")
                         .arg(f.name, f.path)
                         .arg(f.xmlOrderIndex)
                         .arg(f.sortKey.value_or("-"))
                         .arg(f.type == ContentFileType::image ? ":image" : "");
        }
        QString text = QStringLiteral("%1#%2").arg(c.name).arg(c.xmlOrderIndex);
        if (!files.isEmpty())
            text += "[" + files.join(' ') + "]";
        if (!c.children.isEmpty())
            text += "{" + describe(c.children) + "}";
        parts << text;
    }
    return parts.join(", ");
}

// The body goes in as it stands, without escaping or checking, so a caller can also make a broken
// document with it. The bytes are UTF-8 to match the declaration.
QByteArray catalogue(const QString& body)
{
    return ("<?xml version=\"1.0\" encoding=\"utf-8\"?><ContentTree>" + body + "</ContentTree>").toUtf8();
}

} // namespace

TEST(ContentTreeParserTest, EdgeCases)
{
    struct Case {
        const char* name;
        // Decides how file names are mapped: under graphics "Frame.pdf" becomes "Frame.jpg" in
        // both name and path, while under layouts "a.qmrf" keeps its name and only the path
        // becomes "a.jpg".
        ContentType type;
        QString body;
        // In the form describe() gives. Order numbers start at 0 under each parent, and files and
        // subcategories are counted apart, so a category can hold both a file #0 and a subcategory
        // #0.
        QString expected;
    };
    // Files are taken only where hascontent is "yes" in any case, and their sort key is the
    // category's path. The graphics endings are matched by case: ".PNG" is replaced but ".Png" is
    // not. A category without a path is dropped with its own file, while its subcategory D moves
    // up to A and takes number 0, leaving 1 for E. Repeats are merged into the first one and use
    // up no number: the second "Business Cards" adds only b.qmrf, as file #1, and "Labels" keeps
    // #1.
    const Case cases[] = {
        {"one category with two files", ContentType::layouts,
         R"(<category name="Birthday" path="Cards/Birthday" hascontent="Yes"><contentfile name="Card1.qmrf"/><contentfile name="Card2.qmrf"/></category>)",
         "Birthday#0[Card1.qmrf>Card1.jpg#0@Cards/Birthday Card2.qmrf>Card2.jpg#1@Cards/Birthday]"},
        {"content flag other than yes", ContentType::layouts,
         R"(<category name="A" path="A" hascontent="true"><contentfile name="a.qmrf"/></category><category name="B" path="B" hascontent="1"><contentfile name="b.qmrf"/></category><category name="C" path="C" hascontent=""><contentfile name="c.qmrf"/></category>)",
         "A#0, B#1, C#2"},
        {"file before any category", ContentType::layouts,
         R"(<contentfile name="lost.qmrf"/><category name="A" path="A" hascontent="YES"><contentfile name="a.qmrf"/></category>)",
         "A#0[a.qmrf>a.jpg#0@A]"},
        {"graphics names", ContentType::graphics,
         R"(<category name="G" path="Clip Art" hascontent="yes"><contentfile name="Star.PNG"/><contentfile name="Frame.pdf"/><contentfile name="Flower.Png"/><contentfile name="Logo.pdf.zip"/><contentfile name="Sun.jpg"/></category>)",
         "G#0[Star.jpg>Star.jpg#0@Clip Art:image Frame.jpg>Frame.jpg#1@Clip Art:image Flower.Png>Flower.Png#2@Clip Art:image "
         "Logo.pdf.zip>Logo.pdf.zip#3@Clip Art Sun.jpg>Sun.jpg#4@Clip Art:image]"},
        {"layouts names", ContentType::layouts,
         R"(<category name="L" path="L" hascontent="yes"><contentfile name="Card1.png"/><contentfile name="a.qmrf.qmrf"/></category>)",
         "L#0[Card1.png>Card1.png#0@L:image a.qmrf.qmrf>a.jpg.jpg#1@L]"},
        {"files on both sides of a nested category stay with their parent", ContentType::layouts,
         R"(<category name="A" path="A" hascontent="yes"><contentfile name="a1.qmrf"/><category name="B" path="A/B" hascontent="yes"><contentfile name="b1.qmrf"/></category><contentfile name="a2.qmrf"/></category>)",
         "A#0[a1.qmrf>a1.jpg#0@A a2.qmrf>a2.jpg#1@A]{B#0[b1.qmrf>b1.jpg#0@A/B]}"},
        {"a nested category without content takes no files", ContentType::layouts,
         R"(<category name="A" path="A" hascontent="yes"><contentfile name="a1.qmrf"/><category name="C" path="A/C"><contentfile name="c1.qmrf"/></category><contentfile name="a2.qmrf"/></category>)",
         "A#0[a1.qmrf>a1.jpg#0@A a2.qmrf>a2.jpg#1@A]{C#0}"},
        {"a category without path keeps its parent open", ContentType::layouts,
         R"(<category name="A" path="A" hascontent="yes"><contentfile name="a1.qmrf"/><category name="NoPath"><category name="D" path="A/D"/><contentfile name="x.qmrf"/></category><category name="E" path="A/E"/><contentfile name="a2.qmrf"/></category><category name="F" path="F"/>)",
         "A#0[a1.qmrf>a1.jpg#0@A a2.qmrf>a2.jpg#1@A]{D#0, E#1}, F#1"},
        {"sibling order", ContentType::blanks,
         R"(<category name="P" path="P"><category name="Q" path="P/Q"/><category name="R" path="P/R"><category name="S" path="P/R/S"/></category></category><category name="T" path="T"/>)",
         "P#0{Q#0, R#1{S#0}}, T#1"},
        {"a category named twice among its siblings is listed once, with the files and subcategories of both",
         ContentType::layouts,
         R"(<category name="Business Cards" path="Business Cards" hascontent="yes"><contentfile name="a.qmrf"/>)"
         R"(<category name="Modern" path="Business Cards/Modern" hascontent="yes"><contentfile name="m1.qmrf"/></category>)"
         R"(<category name="Modern" path="Business Cards/Modern" hascontent="yes"><contentfile name="m1.qmrf"/><contentfile name="m2.qmrf"/></category></category>)"
         R"(<category name="Labels" path="Labels"/>)"
         R"(<category name="Business Cards" path="Business Cards" hascontent="yes"><contentfile name="b.qmrf"/><contentfile name="a.qmrf"/></category>)",
         "Business Cards#0[a.qmrf>a.jpg#0@Business Cards b.qmrf>b.jpg#1@Business Cards]"
         "{Modern#0[m1.qmrf>m1.jpg#0@Business Cards/Modern m2.qmrf>m2.jpg#1@Business Cards/Modern]}, Labels#1"},
        {"a file named twice in one category is one file", ContentType::layouts,
         R"(<category name="A" path="A" hascontent="yes"><contentfile name="a.qmrf"/><contentfile name="a.qmrf"/><contentfile name="b.qmrf"/></category>)",
         "A#0[a.qmrf>a.jpg#0@A b.qmrf>b.jpg#1@A]"},
        {"other elements and attributes pass", ContentType::layouts,
         R"(<group><category name="A" path="A" hascontent="yes" extra="1"><note>text</note><item><contentfile name="a.qmrf" size="3"/></item><contentfile/></category></group>)",
         "A#0[a.qmrf>a.jpg#0@A]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(ContentTreeParser::parse(catalogue(c.body), c.type)), c.expected) << c.name;
}

TEST(ContentTreeParserTest, MalformedDocumentsFail)
{
    // A wrong closing tag, an empty document and plain text all have to end in the same error, so
    // callers need to handle only one.
    for (const QByteArray& data : {QByteArray("<ContentTree><category name=\"A\" path=\"A\"></ContentTree>"), QByteArray(""),
                                   QByteArray("not xml")}) {
        try {
            ContentTreeParser::parse(data, ContentType::layouts);
            // Reached only when the parse returns normally; without it, a document wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << data.constData();
        } catch (const DomainError& e) {
            EXPECT_EQ(e.domain(), "ContentTreeParser");
            EXPECT_EQ(e.code(), -1);
            EXPECT_EQ(e.localizedDescription(), "Failed to parse XML");
        }
    }
}

TEST(ContentTreeParserTest, VeryDeepNestingIsCutOff)
{
    QString body;
    // Going 20 levels past the limit makes sure the cut happens, since a tree of just the
    // permitted depth would pass without one.
    const int depth = ContentTreeParser::maximumDepth + 20;
    for (int i = 0; i < depth; ++i)
        body += QStringLiteral("<category name=\"c%1\" path=\"p%1\">").arg(i);
    for (int i = 0; i < depth; ++i)
        body += "</category>";
    auto tree = ContentTreeParser::parse(catalogue(body), ContentType::layouts);
    int levels = 0;
    // There is one category per level, so following the first child counts the depth. The walk
    // ends at the empty child list of the deepest category kept; the levels beyond it are dropped
    // without an error.
    for (const QList<ContentCategory>* level = &tree; !level->isEmpty(); level = &level->first().children)
        ++levels;
    EXPECT_EQ(levels, ContentTreeParser::maximumDepth);
}

TEST(ContentTreeParserTest, EveryReadingMakesNewIds)
{
    const QByteArray data = catalogue(R"(<category name="A" path="A" hascontent="yes"><contentfile name="a.qmrf"/></category>)");
    const auto first = ContentTreeParser::parse(data, ContentType::layouts);
    const auto second = ContentTreeParser::parse(data, ContentType::layouts);
    // Categories and files compare by id alone, so being unequal here means new ids although both
    // trees come from the same bytes. An item kept from an earlier reading will not be found in a
    // later one by equality.
    EXPECT_NE(first[0], second[0]);
    EXPECT_NE(first[0].contentFiles[0], second[0].contentFiles[0]);
}

// GoogleTest builds a new fixture for each test, so every test starts with a service that has
// loaded nothing. This matters because a loaded tree stays for the life of its service.
class ContentTreeServiceTest : public LibraryTest {
protected:
    // Writes to the folder named by the type's raw value, for example "Graphics/ContentTree.xml".
    // A second call for the same type replaces the catalogue on disk but not a tree already
    // loaded.
    void writeCatalogue(ContentType type, const QString& body)
    {
        writeFile(libraryFile(contentTypeRawValue(type) + "/ContentTree.xml"), catalogue(body));
    }
    ContentTreeService service;
};

TEST_F(ContentTreeServiceTest, LoadsEachTreeOnce)
{
    writeCatalogue(ContentType::graphics,
                   R"(<category name="Shapes" path="Basic Shapes" hascontent="yes"><contentfile name="Circle.pdf"/></category>)");
    int published = 0;
    QObject::connect(&service, &ContentTreeService::libraryChanged, [&] { ++published; });
    // No value means not loaded yet, which is different from a loaded tree that is empty.
    EXPECT_FALSE(service.library());
    awaitFuture(service.loadContentTree(ContentType::graphics));
    ASSERT_TRUE(service.library());
    EXPECT_EQ(describe(*service.library()), "Shapes#0[Circle.jpg>Circle.jpg#0@Basic Shapes:image]");
    EXPECT_EQ(published, 1);
    // The trees are held separately: loading graphics fills library() and leaves the layouts,
    // which categories() returns, without a value.
    EXPECT_FALSE(service.categories());

    // Loaded once per run: a changed (even broken) file is not read again.
    writeCatalogue(ContentType::graphics, "<broken");
    awaitFuture(service.loadContentTree(ContentType::graphics));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(service.library()->size(), 1);
}

TEST_F(ContentTreeServiceTest, FailuresLeaveTheTreeUnloaded)
{
    // Hands back the error of a load as a pointer, so that each check below can rethrow it and
    // catch it by its type; null means the load succeeded.
    auto errorOf = [&](ContentType type) -> std::exception_ptr {
        try {
            awaitFuture(service.loadContentTree(type));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    };
    // No catalogue for blanks has been written yet, so the error comes from reading the file.
    // After the next line the file exists but its tag is never closed, and the parser's own error
    // comes through with its domain unchanged.
    EXPECT_THROW(std::rethrow_exception(errorOf(ContentType::blanks)), FileError);
    writeCatalogue(ContentType::blanks, "<category name=\"A\"");
    try {
        std::rethrow_exception(errorOf(ContentType::blanks));
    } catch (const DomainError& e) {
        EXPECT_EQ(e.domain(), "ContentTreeParser");
    }
    EXPECT_FALSE(service.blanks());
    // The same service now succeeds after two failures: only a success is remembered, so a failed
    // load can be tried again once the file is right.
    writeCatalogue(ContentType::blanks, R"(<category name="A" path="A"/>)");
    awaitFuture(service.loadContentTree(ContentType::blanks));
    EXPECT_TRUE(service.blanks());

    // This part uses layouts because blanks are loaded by now, and a loaded tree is not read
    // again, so no error would come from them.
    LibraryLocation::setApplicationSupportProvider([] { return QString(); });
    try {
        std::rethrow_exception(errorOf(ContentType::layouts));
    } catch (const DomainError& e) {
        EXPECT_EQ(e.domain(), "ContentTreeService");
        EXPECT_EQ(e.localizedDescription(), "Backup folder not found");
    }
}

TEST_F(ContentTreeServiceTest, DesignFilesAndSearchTexts)
{
    EXPECT_TRUE(service.allDesignFiles().isEmpty());
    writeCatalogue(ContentType::layouts,
                   R"(<category name="Birthday" path="Birthday" hascontent="yes"><contentfile name="Card1.qmrf"/>)"
                   R"(<category name="Kids" path="Birthday/Kids" hascontent="yes"><contentfile name="Kid.v2.qmrf"/></category></category>)"
                   R"(<category name="Plain" path="Plain" hascontent="yes"><contentfile name="Bare"/>)"
                   R"(<contentfile name=".hidden.qmrf"/></category>)");
    // Set before the load because the texts are put on the files as the tree is loaded. The key is
    // the category's path, a slash and the file name as the catalogue has it.
    service.setStoredSearchTextsProvider([] { return QHash<QString, QString>{{"Plain/Bare", "stored words"}}; });
    awaitFuture(service.loadContentTree(ContentType::layouts));
    // A hidden name, which the browsers never list, is not fetched either.
    const QList<DesignReference> expected{
        {"Card1", "Birthday/Card1.qmrf"}, {"Kid.v2", "Birthday/Kids/Kid.v2.qmrf"}, {"Bare", "Plain/Bare"}};
    // The first part is the name without a ".qmrf" ending, so "Kid.v2.qmrf" keeps its inner dot
    // and gives "Kid.v2", and "Bare" stays whole. A category's own files come before those of its
    // subcategories.
    EXPECT_EQ(service.allDesignFiles(), expected);
    EXPECT_EQ(service.categories()->at(1).contentFiles[0].searchText, "stored words");

    int published = 0;
    // Connected after the load, so the count covers only the calls to applySearchTexts() below.
    QObject::connect(&service, &ContentTreeService::categoriesChanged, [&] { ++published; });
    // Even an empty set of texts is announced.
    service.applySearchTexts({});
    EXPECT_EQ(published, 1);
    // One signal covers the whole set, however many files it touches. The key that matches no file
    // is passed over, and Card1, which has no entry, stays without a text.
    service.applySearchTexts({{"Birthday/Kids/Kid.v2.qmrf", "balloons"}, {"Nowhere/x.qmrf", "nothing"}});
    EXPECT_EQ(published, 2);
    EXPECT_EQ(service.categories()->at(0).children[0].contentFiles[0].searchText, "balloons");
    EXPECT_FALSE(service.categories()->at(0).contentFiles[0].searchText);
}

TEST_F(ContentTreeServiceTest, SharedServiceAppliesTheStoredSearchTextsBeforeAnySync)
{
    // At start-up the catalogues load before the synchronisation is touched;
    // the texts stored by an earlier run must reach them all the same.
    writeFile(libraryFile("DesignSearchTexts.json"), R"({"Plain/Bare.qmrf":"stored words"})");
    writeCatalogue(ContentType::layouts,
                   R"(<category name="Plain" path="Plain" hascontent="yes"><contentfile name="Bare.qmrf"/></category>)");
    // Declared before the services that are given it, so it is destroyed after them.
    NotificationCenter center;
    // After the stored texts: its synchroniser reads them when made.
    LibraryServices services(SettingsStore::standard(), center);
    // The content tree is the first thing asked of the services; asking for the synchronisation
    // first could bring in the stored texts by another way and hide a failure.
    ContentTreeService& shared = services.contentTree();
    awaitFuture(shared.loadContentTree(ContentType::layouts));
    ASSERT_TRUE(shared.categories());
    EXPECT_EQ(shared.categories()->at(0).contentFiles[0].searchText, "stored words");
}

TEST_F(ContentTreeServiceTest, LoadFinishesWhenTheServiceGoesAway)
{
    // A browser's own service can be destroyed while its catalogue is parsed
    // on a worker; whoever waits on the load must not wait for ever. The
    // parse is held until the service is gone.
    writeCatalogue(ContentType::layouts,
                   R"(<category name="C" path="C" hascontent="yes"><contentfile name="D.qmrf"/></category>)");
    // Both start at zero, so the hook first reports that it was reached and then blocks until the
    // test lets it go on. They are declared before the service and are used by the hook even after
    // it is destroyed.
    QSemaphore parsing, release;
    auto doomed = std::make_unique<ContentTreeService>();
    doomed->setBeforeParseHook([&] {
        parsing.release();
        release.acquire();
    });
    QFuture<void> load = doomed->loadContentTree(ContentType::layouts);
    // Without this wait the service could be destroyed before the worker got to the parse, which
    // would be a different case. The time limit turns a load that never starts into a failure
    // instead of a hang.
    ASSERT_TRUE(parsing.tryAcquire(1, 10000)) << "the load never reached its parse";
    // The service must go before the hook is released; the other way round, the load could finish
    // while the service still exists and nothing would be tested.
    doomed.reset();
    release.release();
    QElapsedTimer clock;
    clock.start();
    // Events are processed while waiting, because a load may need this thread's event loop to
    // finish, and a blocking wait would stop that loop. After ten seconds the check below fails
    // instead.
    while (!load.isFinished() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(load.isFinished());
    // Qt also marks a future as cancelled when it holds an exception, so this shows that the load
    // ended normally, with neither.
    EXPECT_FALSE(load.isCanceled());
}
