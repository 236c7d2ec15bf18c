/*
 * Runs the tool's library commands as a separate program and checks exit status, printed text, the
 * files left on disk and how many requests the server got. One test walks through a working
 * session, in which later commands rely on what earlier ones stored in the same home. The other
 * makes commands fail and checks that no file is left under the data folder.
 */
#include "LibraryTestSupport.h"

#include "platform/SettingsStore.h"

// qmrf-tool's library commands run in a home of their own against the
// in-process server.
class LibraryCommandsTest : public LibraryTest {
protected:
    ToolRun tool(const QStringList& args) { return runQmrfTool(home, QStringList{"library"} + args, {.timeoutMs = 30000}); }
    QString toolLibrary() const { return home.filePath("data/Tallowby Quillory v23/Backup"); }

    QTemporaryDir home;
};

TEST_F(LibraryCommandsTest, FetchTreeAndDownload)
{
    for (const auto& row : BackupService::requiredFiles())
        serve(row.appPath, "x");
    // Served after the loop because this path is itself one of the required files: the loop put
    // "x" there, and a real tree has to replace it.
    serve("Layouts/ContentTree.xml",
          R"(<ContentTree><category name="Birthday" path="Cards/Birthday" hascontent="yes"><contentfile name="Balloons.qmrf"/></category></ContentTree>)");
    serve("Layouts/Cards/Birthday/Balloons.qmrf", "<ZEDocument/>");
    const QString endpoint = server->endpoint();

    auto run = tool({"fetch-required", "--endpoint", endpoint});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.out.contains("fetched Layouts/ContentTree.xml"));
    EXPECT_EQ(server->requestCount(), 8);
    EXPECT_TRUE(QFileInfo(toolLibrary() + "/Graphics/Basic Shapes/Line, Thin 1.pdf").isFile());

    // The endpoint from the settings store.
    SettingsStore(home.filePath("config/com.tallowby.tqy2025mac.conf")).setString("contentServiceURL", endpoint);
    run = tool({"tree", "Layouts"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.out.contains("Birthday (Cards/Birthday) [1 file]")) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains("- Balloons.qmrf"));
    // Still the 8 requests of the fetch: tree answered from the copy in the library, without
    // asking the server.
    EXPECT_EQ(server->requestCount(), 8);

    run = tool({"download", "Layouts/Cards/Birthday/Balloons.qmrf"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(readAll(toolLibrary() + "/Layouts/Cards/Birthday/Balloons.qmrf"), "<ZEDocument/>");
}

TEST_F(LibraryCommandsTest, FailuresExitNonZero)
{
    const QString endpoint = server->endpoint();
    auto run = tool({"fetch-required", "--endpoint", endpoint});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("Network error: ")) << qPrintable(run.err);

    run = tool({"download", "Layouts/../../../etc/passwd", "--endpoint", endpoint});
    EXPECT_NE(run.exitCode, 0);
    run = tool({"tree", "layouts", "--endpoint", endpoint});
    EXPECT_NE(run.exitCode, 0);
    run = tool({"fetch-required", "--endpoint", "http://127.0.0.1:1/ESDWebservice.asmx"});
    EXPECT_NE(run.exitCode, 0);
    // Checked once after all four failures, so a file left by an earlier one would show up here
    // too.
    EXPECT_EQ(filesBelow(home.filePath("data")), QStringList{});
}
