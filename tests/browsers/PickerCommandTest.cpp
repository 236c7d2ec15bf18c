/*
 * Runs the tool's picker command in a process of its own and checks both its listing and its
 * insertion of one item. The fixture serves a Graphics tree but the body of just one listed
 * picture, so the same setup gives a successful insertion and a failing one. Results are compared
 * as parsed JSON, which ignores spacing and key order but not the order of items.
 */
#include "LibraryTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// qmrf-tool library picker, in a home of its own against the in-process server.
class PickerCommandTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        for (const auto& row : BackupService::requiredFiles())
            serve(row.appPath, "x");
        // Star.jpg sits one level below Basic Shapes, and the files are listed out of alphabetical
        // order, so the tests can see both the gathering of subcategories and the sorting.
        serve("Graphics/ContentTree.xml",
              R"(<ContentTree><category name="Graphics" path="" hascontent="yes">)"
              R"(<category name="Basic Shapes" path="Basic Shapes" hascontent="yes">)"
              R"(<contentfile name="Triangle.jpg"/><contentfile name="Circle.jpg"/><contentfile name="Heart.jpg"/>)"
              R"(<category name="Stars" path="Basic Shapes/Stars" hascontent="yes"><contentfile name="Star.jpg"/></category>)"
              R"(</category>)"
              R"(<category name="Clip Art" path="Clip Art" hascontent="yes">)"
              R"(<category name="_Photo Frames" path="Clip Art/_Photo Frames" hascontent="yes"><contentfile name="Gold.jpg"/>)"
              R"(</category></category></category></ContentTree>)");
        // The tree says Star.jpg while the body is served as Star.pdf, the name an inserted shape
        // is stored under.
        serve("Graphics/Basic Shapes/Stars/Star.pdf", "%PDF-1.4 star");
    }

    ToolRun picker(const QStringList& args)
    {
        return runQmrfTool(home, QStringList{"library", "picker"} + args + QStringList{"--endpoint", server->endpoint()},
                           {.timeoutMs = 60000});
    }
    QString toolLibrary() const { return home.filePath("data/Tallowby Quillory v23/Backup"); }

    QTemporaryDir home;
};

TEST_F(PickerCommandTest, ListsTheCategoryAsTheGridShowsItNarrowedBySearch)
{
    struct Case {
        QStringList args;
        const char* json;
    };
    // Triangle, Circle, Heart and the nested Star come back sorted by name. The search ignores
    // case and matches part of a name: "TRI" keeps Triangle.jpg. No match is an empty list with
    // exit code 0, not an error.
    const Case cases[] = {
        {{"shapes"}, R"({"category":"Basic Shapes","items":["Circle.jpg","Heart.jpg","Star.jpg","Triangle.jpg"]})"},
        {{"shapes", "--search", "TRI"}, R"({"category":"Basic Shapes","items":["Triangle.jpg"]})"},
        {{"shapes", "--search", "sTaR"}, R"({"category":"Basic Shapes","items":["Star.jpg"]})"},
        {{"shapes", "--search", "hexagon"}, R"({"category":"Basic Shapes","items":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.args.join(' ')));
        const ToolRun run = picker(c.args);
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        EXPECT_EQ(QJsonDocument::fromJson(run.out.toUtf8()), QJsonDocument::fromJson(QByteArray(c.json)))
            << qPrintable(run.out);
    }
    // "_Photo Frames" stands one level deeper: not the frames picker's.
    const ToolRun frames = picker({"frames"});
    EXPECT_EQ(frames.exitCode, 1);
    EXPECT_TRUE(frames.err.contains("Category '_Photo Frames' not found")) << qPrintable(frames.err);
    // An unknown picker name and a missing one are usage errors, unlike the absent category above,
    // which gives 1.
    EXPECT_EQ(picker({"circles"}).exitCode, 2);
    EXPECT_EQ(picker({}).exitCode, 2);
}

TEST_F(PickerCommandTest, InsertBringsTheItemFromItsOwnCategory)
{
    const ToolRun run = picker({"shapes", "--insert", "Star.jpg"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    // The path follows the subcategory that holds the item, not the category the picker shows.
    const QString expected = toolLibrary() + "/Graphics/Basic Shapes/Stars/Star.pdf";
    EXPECT_EQ(QJsonDocument::fromJson(run.out.toUtf8()).object(), (QJsonObject{{"filePath", expected}}))
        << qPrintable(run.out);
    EXPECT_EQ(readAll(expected), "%PDF-1.4 star");
    // Hexagon.jpg is not in the tree at all, whereas Heart.jpg below is listed but has no body on
    // the server.
    const ToolRun missing = picker({"shapes", "--insert", "Hexagon.jpg"});
    EXPECT_EQ(missing.exitCode, 1);
    // A file the server cannot give is a failure, not a path.
    const ToolRun failed = picker({"shapes", "--insert", "Heart.jpg"});
    EXPECT_EQ(failed.exitCode, 1) << qPrintable(failed.out);
    EXPECT_TRUE(failed.out.isEmpty());
}
