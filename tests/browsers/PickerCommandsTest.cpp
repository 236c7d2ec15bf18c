/*
 * Drives the tool's library search and its edit command as separate processes and checks what the
 * graphics picker would show and insert. Searches are answered from a served catalogue tree. Edits
 * feed a script on standard input to a copy of a fixture document and are judged by the JSON line
 * each command prints, with the site list before and after showing what was added. The server's
 * request log shows whether a file was fetched again.
 */
#include "LibraryTestSupport.h"
#include "ThumbnailTestSupport.h"

#include "library/SOAPService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// qmrf-tool's graphics picker commands, each in a home of its own against the
// in-process server: `library search Graphics TEXT --picker` and `edit`'s
// insert-graphic.
class PickerCommandsTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        ASSERT_TRUE(home.isValid());
        for (const auto& row : BackupService::requiredFiles())
            serve(row.appPath, "x");
        // "Cat Frame.png" and "Cat.pdf" match the search text but lie in categories the picker
        // leaves out. Wildcats matches by its category name alone, since its one file is Lion.png.
        serve("Graphics/ContentTree.xml",
              R"(<ContentTree><category name="Graphics" path="" hascontent="yes">)"
              R"(<category name="Animals" path="Animals" hascontent="yes"><contentfile name="Cow.png"/>)"
              R"(<category name="Pets" path="Animals/Pets" hascontent="yes"><contentfile name="Cat.png"/></category>)"
              R"(</category>)"
              R"(<category name="_Photo Frames" path="_Photo Frames" hascontent="yes"><contentfile name="Cat Frame.png"/>)"
              R"(</category>)"
              R"(<category name="Basic Shapes" path="Basic Shapes" hascontent="yes"><contentfile name="Cat.pdf"/>)"
              R"(</category>)"
              R"(<category name="Nature" path="Nature" hascontent="yes">)"
              R"(<category name="Wildcats" path="Nature/Wildcats" hascontent="yes"><contentfile name="Lion.png"/>)"
              R"(</category><category name="Birds" path="Nature/Birds" hascontent="yes"><contentfile name="Robin.png"/>)"
              R"(</category></category></category></ContentTree>)");
    }

    ToolRun run(const QStringList& args, const QByteArray& input = {})
    {
        ToolRunOptions options;
        options.input = input;
        options.timeoutMs = 60000;
        // The endpoint travels in the environment, so the arguments hold just the command under
        // test, for library and edit alike.
        options.environment = [this](QProcessEnvironment& env) {
            env.insert(QLatin1String(SOAPService::endpointEnvironmentVariable), server->endpoint());
        };
        return runQmrfTool(home, args, options);
    }

    int requestsFor(const QString& path) const
    {
        int count = 0;
        // Counts requests for exactly this one path; a request naming several paths is not
        // counted.
        for (const auto& request : server->requests())
            count += request.operation == QLatin1String("DownloadImageDataMAC") && request.paths == QStringList{path};
        return count;
    }

    QTemporaryDir home;
};

TEST_F(PickerCommandsTest, SearchWithPickerListsThePickersLibrary)
{
    struct Case {
        const char* text;
        const char* json;
    };
    // Pets stays for its Cat.png and Wildcats for its name, each under its parent; Birds drops
    // out. "files" counts a category's own files, matching or not: Animals has 1 for Cow.png,
    // without the one in Pets, and Nature has 0.
    const Case cases[] = {
        // No "_" names and no "Basic Shapes", however they match.
        {"cat",
         R"([{"children":[{"children":[],"expanded":false,"files":1,"name":"Pets","path":"Animals/Pets"}],)"
         R"("expanded":false,"files":1,"name":"Animals","path":"Animals"},)"
         R"({"children":[{"children":[],"expanded":false,"files":1,"name":"Wildcats","path":"Nature/Wildcats"}],)"
         R"("expanded":false,"files":0,"name":"Nature","path":"Nature"}])"},
        {"zz", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ToolRun result = run({"library", "search", "Graphics", QString::fromUtf8(c.text), "--picker"});
        ASSERT_EQ(result.exitCode, 0) << qPrintable(result.err);
        EXPECT_EQ(QJsonDocument::fromJson(result.out.toUtf8()), QJsonDocument::fromJson(QByteArray(c.json)))
            << qPrintable(result.out);
    }
    // Empty text filters nothing by name, yet the two excluded categories stay out, leaving
    // Animals and Nature. Nature now has both children, where "cat" left one.
    const ToolRun all = run({"library", "search", "Graphics", "", "--picker"});
    ASSERT_EQ(all.exitCode, 0) << qPrintable(all.err);
    const QJsonArray top = QJsonDocument::fromJson(all.out.toUtf8()).array();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[1].toObject()["children"].toArray().size(), 2);
    // The picker option does not go with Layouts, which is a usage error.
    EXPECT_EQ(run({"library", "search", "Layouts", "x", "--picker"}).exitCode, 2);
}

TEST_F(PickerCommandsTest, InsertGraphicFetchesOnceAndAddsOneGraphicSite)
{
    serve("Graphics/Animals/Pets/Cat.jpg", thumbtest::pngBytes(4, QSize(40, 30)));
    const QString document = home.filePath("card.qmrf");
    // The edit works on a copy in the temporary home, so the fixture document is left alone.
    writeFile(document, readAll(QStringLiteral(QUILLORY_FIXTURES "/documents/greeting-card.qmrf")));

    // Six script lines give five lines of output: state, path, state, path and a refusal. The
    // malformed last line adds none.
    const ToolRun result = run({"edit", document}, "state\ninsert-graphic Animals/Pets Cat.jpg\nstate\n"
                                                   "insert-graphic Animals/Pets Cat.jpg\n"
                                                   "insert-graphic Animals Missing.jpg\n"
                                                   "insert-graphic Animals\n");
    // The last line is malformed: the run stops there with 2.
    EXPECT_EQ(result.exitCode, 2) << qPrintable(result.err);
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << qPrintable(result.out);
    const QJsonArray before = QJsonDocument::fromJson(lines[0].toUtf8()).object()["sites"].toArray();
    const QString local = QJsonDocument::fromJson(lines[1].toUtf8()).object()["path"].toString();
    EXPECT_TRUE(local.endsWith("/Graphics/Animals/Pets/Cat.jpg")) << qPrintable(local);
    const QJsonArray after = QJsonDocument::fromJson(lines[2].toUtf8()).object()["sites"].toArray();
    // The first insertion adds one site, at the end of the list. The second comes after this state
    // line, so it does not show here.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.last().toObject()["type"].toInt(), 512);
    // The second insertion finds the file on disk: still one request.
    EXPECT_EQ(QJsonDocument::fromJson(lines[3].toUtf8()).object()["path"].toString(), local);
    EXPECT_EQ(requestsFor("Graphics/Animals/Pets/Cat.jpg"), 1);
    // A file the server does not have is refused with the error.
    const QJsonObject refused = QJsonDocument::fromJson(lines[4].toUtf8()).object();
    // A refusal does not end the run: the malformed line after it is still reached, as the exit
    // code 2 shows.
    EXPECT_TRUE(refused.contains("refused")) << qPrintable(lines[4]);
    EXPECT_FALSE(refused["reason"].toString().isEmpty());
}

// The shapes and frames pickers' insertion: the shape's PDF and the frame's
// PNG are fetched into the catalogue's folder ("Photo Frames" holds the
// "_Photo Frames" files) and become a shape and a photo frame.
TEST_F(PickerCommandsTest, InsertShapeAndFrameAddAShapeAndAPhotoFrame)
{
    // The script asks for both items under .jpg names, while the server holds a PNG for the frame
    // and a PDF for the shape.
    serve("Graphics/Photo Frames/Wooden.png", thumbtest::pngBytes(4, QSize(40, 30)));
    serve("Graphics/Basic Shapes/Circle.pdf",
          readAll(QStringLiteral(QUILLORY_SOURCE_DIR "/resources/back-page/quillory_logo.pdf")));
    const QString document = home.filePath("card.qmrf");
    writeFile(document, readAll(QStringLiteral(QUILLORY_FIXTURES "/documents/greeting-card.qmrf")));

    // The quotes keep a folder name with a space together as one argument.
    const ToolRun result = run({"edit", document}, "insert-frame \"Photo Frames\" Wooden.jpg\n"
                                                   "insert-shape \"Basic Shapes\" Circle.jpg\nstate\n");
    ASSERT_EQ(result.exitCode, 0) << qPrintable(result.err) << qPrintable(result.out);
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << qPrintable(result.out);
    EXPECT_TRUE(QJsonDocument::fromJson(lines[0].toUtf8()).object()["path"].toString().endsWith(
        "/Graphics/Photo Frames/Wooden.png"))
        << qPrintable(lines[0]);
    const QJsonArray sites = QJsonDocument::fromJson(lines[2].toUtf8()).object()["sites"].toArray();
    // The index size() - 2 below needs at least two sites.
    ASSERT_GE(sites.size(), 2);
    // Sites are appended in script order, so the frame is last but one and the shape last.
    EXPECT_EQ(sites[sites.size() - 2].toObject()["type"].toInt(), 2560);
    EXPECT_EQ(sites.last().toObject()["type"].toInt(), 1024);
}
