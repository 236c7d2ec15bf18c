// qmrf-tool as a newcomer meets it: help, usage errors and their exit
// statuses, the server's own words on failure, counts in words that agree.
#include "LibraryTestSupport.h"

#include "library/DesignSyncManager.h"
#include "platform/SettingsStore.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

namespace {

// The names as the help prints them, used by two tests. Those starting with "library " are also
// expected in the help of the library command, so a new command has to be added here to be
// covered.
const QStringList everyCommand{"dump",           "roundtrip",    "richtext",         "edit",
                               "help",           "library fetch-required",
                               "library tree",   "library download",
                               "library sample", "library sync", "library thumbnails"};

// Encodes a small real picture in memory, because the thumbnail cases count a picture as loaded,
// which arbitrary bytes would not achieve. The buffer has to be open for writing before the image
// is saved to it.
QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(QmrfToolCommandLine, HelpListsEveryCommand)
{
    QTemporaryDir home;
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"help"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const ToolRun run = runQmrfTool(home, args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        for (const QString& command : everyCommand) {
            // Each command on a line of its own, followed by a line saying what it does.
            const qsizetype at = run.out.indexOf("\n  " + command);
            // Fatal, because the position is used to cut the text below and would be -1 for a
            // command that is not listed.
            ASSERT_GE(at, 0) << qPrintable(command) << "\n" << qPrintable(run.out);
            // Starting one past the match skips its leading newline, so element 0 is the command's
            // line and element 1 the line after it.
            const QStringList following = run.out.mid(at + 1).split('\n');
            ASSERT_GE(following.size(), 2);
            // Six spaces set a description apart from a command line, which has two. More than ten
            // characters after trimming rules out an empty or token text.
            EXPECT_TRUE(following[1].startsWith("      ") && following[1].trimmed().size() > 10)
                << qPrintable(command) << " has no description";
        }
        EXPECT_TRUE(run.out.contains("--verbose"));
    }
}

// Every command line the tool cannot act on says what is wrong on standard
// error, prints nothing on standard output, touches nothing and exits 2.
TEST(QmrfToolCommandLine, UsageErrorsSayWhatIsWrongAndExitTwo)
{
    struct Case {
        QStringList args;
        // A fragment that has to occur in standard error, not the whole message.
        QString says;
    };
    // Each row breaks one rule of the command line, so its message can be tied to that rule.
    // "--verbose" alone still lacks a command, and after dump it is not taken for the missing IN.
    // Types are case-sensitive, so "layouts" is refused, and a negative payload is turned down
    // like a word that is no number.
    const Case cases[] = {
        {{}, "usage: qmrf-tool [--verbose] COMMAND"},
        {{"--verbose"}, "usage: qmrf-tool [--verbose] COMMAND"},
        {{"bogus"}, "unknown command \"bogus\""},
        {{"--bogus"}, "unknown command \"--bogus\""},
        {{"library"}, "library: missing the sub-command"},
        {{"library", "bogus"}, "unknown sub-command \"bogus\""},
        {{"dump"}, "dump: missing IN"},
        {{"dump", "--verbose"}, "dump: missing IN"},
        {{"dump", "a.qmrf", "b.qmrf"}, "dump: unexpected argument \"b.qmrf\""},
        {{"roundtrip"}, "roundtrip: missing IN"},
        {{"roundtrip", "in.qmrf"}, "roundtrip: missing OUT"},
        {{"edit"}, "edit: missing DOC"},
        {{"edit", "a.qmrf", "script", "more"}, "edit: unexpected argument \"more\""},
        {{"richtext"}, "richtext: missing FILE"},
        {{"richtext", "a.plist", "--rewrite"}, "--rewrite needs OUT"},
        {{"richtext", "a.plist", "b.plist"}, "unexpected argument \"b.plist\""},
        {{"richtext", "a.plist", "--bogus"}, "unknown option --bogus"},
        {{"library", "fetch-required", "extra"}, "fetch-required: unexpected argument \"extra\""},
        {{"library", "fetch-required", "--timeout"}, "--timeout needs a value"},
        {{"library", "fetch-required", "--timeout", "soon"}, "--timeout needs a number"},
        {{"library", "tree"}, "tree: missing TYPE"},
        {{"library", "tree", "layouts"}, "TYPE must be Layouts, Graphics or Blanks, not \"layouts\""},
        {{"library", "tree", "Layouts", "Graphics"}, "unexpected argument \"Graphics\""},
        {{"library", "tree", "Layouts", "--endpoint"}, "--endpoint needs a value"},
        {{"library", "download"}, "download: missing PATH"},
        {{"library", "download", "a.jpg", "b.jpg"}, "several paths need --batch"},
        {{"library", "download", "a.jpg", "--bogus"}, "unknown option --bogus"},
        {{"library", "download", "a.jpg", "--product-id", "x"}, "--product-id needs a number"},
        {{"library", "sample"}, "sample: missing DIR"},
        {{"library", "sample", "out", "--designs"}, "--designs needs a number"},
        {{"library", "sample", "out", "--payload", "-1"}, "--payload needs a number"},
        {{"library", "sample", "out", "--bogus"}, "unknown option --bogus"},
        {{"library", "sample", "out", "other"}, "unexpected argument \"other\""},
        {{"library", "sync", "--bogus"}, "sync: unknown argument --bogus"},
        {{"library", "sync", "--endpoint"}, "--endpoint needs a value"},
        {{"library", "sync", "--retry-pause", "later"}, "--retry-pause needs milliseconds"},
        {{"library", "thumbnails"}, "thumbnails: missing TYPE"},
        {{"library", "thumbnails", "Layouts"}, "missing CATEGORY-PATH"},
        {{"library", "thumbnails", "Layouts", "Cards", "More"}, "unexpected argument \"More\""},
        {{"library", "thumbnails", "Cards", "Birthday"}, "TYPE is one of Layouts, Graphics, Blanks"},
        {{"library", "thumbnails", "--endpoint"}, "--endpoint needs a value"},
        {{"library", "thumbnails", "--bogus", "Layouts", "Cards"}, "unknown option --bogus"},
    };
    // One home serves all the cases, so the listing after the loop covers each of them.
    QTemporaryDir home;
    for (const Case& c : cases) {
        SCOPED_TRACE(("qmrf-tool " + c.args.join(' ')).toStdString());
        const ToolRun run = runQmrfTool(home, c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(c.says)) << qPrintable(run.err);
        // Keeps errors out of output that a caller may be piping into another program.
        EXPECT_EQ(run.out, "");
        // A sub-command's error ends with that sub-command's usage.
        if (c.args.size() >= 2 && c.args[0] == "library" && c.args[1] != "bogus") {
            // The trailing space makes the name match as a whole word. The condition above leaves
            // out a bare "library" and the unknown "bogus", neither of which has a sub-command
            // usage to show.
            EXPECT_TRUE(run.err.contains("usage: qmrf-tool library " + c.args[1] + " ")) << qPrintable(run.err);
        }
    }
    EXPECT_EQ(filesBelow(home.path()), QStringList{});
}

TEST(QmrfToolCommandLine, CommandHelpPrintsItsUsage)
{
    QTemporaryDir home;
    // Help has to win over running the command: exit status 0, the usage on standard output, and
    // no file made in the home, as the end of the test checks.
    ToolRun run = runQmrfTool(home, {"library", "sync", "--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("usage: qmrf-tool library sync [--endpoint URL]")) << qPrintable(run.out);
    run = runQmrfTool(home, {"library", "-h"});
    EXPECT_EQ(run.exitCode, 0);
    for (const QString& command : everyCommand) {
        if (command.startsWith("library ")) {
            // Here the full "qmrf-tool library ..." form is expected, with a space after it so
            // that a longer name cannot match.
            EXPECT_TRUE(run.out.contains("qmrf-tool " + command + " ")) << qPrintable(command);
        }
    }
    EXPECT_EQ(filesBelow(home.path()), QStringList{});
}

// A shell without a session (no XDG_RUNTIME_DIR) gets the JSON and not a word
// on standard error; the private runtime folder the tool makes is gone after.
TEST(QmrfToolCommandLine, BareShellGetsNoRuntimeFolderWarning)
{
    QTemporaryDir home;
    QTemporaryDir temp;
    // Changes the environment handed to the tool. TMPDIR points to an empty folder of the test's
    // own, so anything the tool leaves behind can be found there.
    const auto bareShell = [&](QProcessEnvironment& env) {
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", temp.path());
    };
    // Given a longer limit than the other runs, as is the help run below.
    ToolRun run = runQmrfTool(home, {"dump", QStringLiteral(QUILLORY_FIXTURES "/documents/greeting-card.qmrf")},
                              {.environment = bareShell, .timeoutMs = 60000});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.startsWith("{\n  \"zedocument\"")) << qPrintable(run.out.left(200));
    // Repeated with a command that opens no document, since the warning must not appear there
    // either.
    run = runQmrfTool(home, {"--help"}, {.environment = bareShell, .timeoutMs = 60000});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // Lists folders and hidden entries too: an empty runtime folder left behind would escape a
    // listing of files.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
}

class QmrfToolLibraryTest : public LibraryTest {
protected:
    // Unlike the helper in the other test of these commands, this one does not put "library" in
    // front, so callers pass the full command.
    ToolRun tool(const QStringList& args) { return runQmrfTool(home, args, {.timeoutMs = 30000}); }
    QString toolLibrary() const { return home.filePath("data/Tallowby Quillory v23/Backup"); }

    // The required files, and a Layouts catalogue with the given categories.
    void serveLibrary(const QString& categories)
    {
        for (const auto& row : BackupService::requiredFiles())
            serve(row.appPath, "x");
        // Has to follow the loop, which also serves this path as "x"; the catalogue replaces it.
        serve("Layouts/ContentTree.xml", ("<ContentTree>" + categories + "</ContentTree>").toUtf8());
    }

    // The tool's data and settings live under here, apart from the library that the base class
    // prepares, and every test starts with a new one.
    QTemporaryDir home;
};

// The server says why it failed; the user reads that, not a generic text.
TEST_F(QmrfToolLibraryTest, TheServersMessageReachesTheUser)
{
    // Nothing has been served, so the server answers with an error of its own.
    ToolRun run = tool({"library", "download", "Layouts/Cards/Gone.qmrf", "--endpoint", server->endpoint()});
    // 1 stands for a command that was understood but failed; 2 is kept for usage errors, as the
    // table above expects.
    EXPECT_EQ(run.exitCode, 1);
    // Compared in full, so an extra line or a generic prefix would fail the test.
    EXPECT_EQ(run.err, "qmrf-tool: File not found: Layouts/Cards/Gone.qmrf\n");

    // Fetching into an empty library names the first file the server lacks.
    run = tool({"library", "fetch-required", "--endpoint", server->endpoint()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Network error: File not found: ")) << qPrintable(run.err);
    EXPECT_FALSE(run.err.contains("bad response")) << qPrintable(run.err);
}

TEST_F(QmrfToolLibraryTest, CountsAgreeWithTheirNouns)
{
    // The numbers expected below come from here: 1 + 4 + 2 = 7 files in 3 categories. Thumbs.db
    // counts as a file in the tree, yet it gets no thumbnail: of Mixed's four files two are left
    // out as arc text and one cell remains, for Plain.
    serveLibrary(R"(<category name="Solo" path="Cards/Solo" hascontent="yes"><contentfile name="Solo.qmrf"/></category>)"
                 R"(<category name="Mixed" path="Cards/Mixed" hascontent="yes"><contentfile name="Plain.qmrf"/>)"
                 R"(<contentfile name="Bent.qmrf"/><contentfile name="Curled.qmrf"/><contentfile name="Thumbs.db"/></category>)"
                 R"(<category name="Pair" path="Cards/Pair" hascontent="yes"><contentfile name="Left.qmrf"/>)"
                 R"(<contentfile name="Right.qmrf"/></category>)");
    // The name says jpg while the bytes are PNG, and it is still expected to load. Bent and Curled
    // get no picture, as they are to be left out as arc text before loading.
    serve("Layouts/Cards/Solo/Solo.jpg", pngBytes());
    serve("Layouts/Cards/Mixed/Plain.jpg", pngBytes());
    serve("Layouts/Cards/Pair/Left.jpg", pngBytes());
    serve("Layouts/Cards/Pair/Right.jpg", pngBytes());
    // A file of exactly one byte, for the singular in "Saved 1 byte".
    serve("Graphics/One byte.pdf", "1");
    // Two designs already known to bend text along an arc, one in Pair.
    SettingsStore(home.filePath("config/com.tallowby.tqy2025mac.conf"))
        .setStringList(DesignSyncManager::arcTextDesignIDsKey, {"Bent", "Curled", "Right"});
    const QString endpoint = server->endpoint();

    struct Case {
        QStringList args;
        // Fragments that all have to occur in standard output.
        QStringList says;
    };
    // The order matters because the rows share one home. The first fetch fills the empty library,
    // tree then reads the fetched catalogue, and the same fetch command run again finds all 8
    // files present and words its answer differently. Nothing.pdf is not served, which gives "1 of
    // 2 paths": the noun follows the total, not the number answered.
    const Case cases[] = {
        {{"library", "fetch-required"}, {"Fetching 8 required files from "}},
        {{"library", "tree", "Layouts"},
         {"Solo (Cards/Solo) [1 file]\n", "Mixed (Cards/Mixed) [4 files]\n", "Pair (Cards/Pair) [2 files]\n",
          "Layouts: 3 top-level categories, 7 files\n"}},
        {{"library", "fetch-required"}, {"All 8 required files are present in "}},
        {{"library", "download", "Graphics/One byte.pdf"}, {"Saved 1 byte to "}},
        {{"library", "download", "--batch", "Graphics/One byte.pdf"}, {"Saved 1 byte to Graphics/One byte.pdf\n", "1 of 1 path answered\n"}},
        {{"library", "download", "--batch", "Graphics/One byte.pdf", "Graphics/Nothing.pdf"}, {"1 of 2 paths answered\n"}},
        {{"library", "thumbnails", "Layouts", "Cards/Solo"},
         {"Left out as arc text: 0 designs\n", "Result: 1 cell, 1 loaded, 0 failed; 1 batch request for 1 path;"}},
        {{"library", "thumbnails", "Layouts", "Cards/Pair"},
         {"Left out as arc text: 1 design\n", "Result: 1 cell, 1 loaded, 0 failed;"}},
        {{"library", "thumbnails", "Layouts", "Cards/Mixed"},
         {"Left out as arc text: 2 designs\n", "Result: 1 cell, 1 loaded, 0 failed;"}},
        {{"library", "sample", served.filePath("one"), "--designs", "1", "--payload", "0", "--arc-every", "0"},
         {"1 design (0 with arc text, "}},
        {{"library", "sample", served.filePath("two"), "--designs", "2", "--payload", "0", "--arc-every", "0"},
         {"2 designs (0 with arc text, "}},
    };
    for (const Case& c : cases) {
        // A copy, because the endpoint is added for the commands that talk to the server. The
        // sample command gets none.
        QStringList args = c.args;
        if (args[1] != "sample")
            args << "--endpoint" << endpoint;
        SCOPED_TRACE(("qmrf-tool " + args.join(' ')).toStdString());
        const ToolRun run = tool(args);
        // Exit status 1 is accepted for the batch with the unserved path alone; any other row has
        // to end with 0.
        EXPECT_TRUE(run.exitCode == 0 || (args.contains("Graphics/Nothing.pdf") && run.exitCode == 1)) << qPrintable(run.err);
        for (const QString& text : c.says)
            EXPECT_TRUE(run.out.contains(text)) << qPrintable(text) << "\n" << qPrintable(run.out);
        // No count of one with a plural noun anywhere.
        static const QRegularExpression oneWithPlural(QStringLiteral("(^|[^0-9/])1 (files|designs|paths|cells|bytes|"
                                                                     "batch requests|required files|top-level categories)\\b"));
        // The pattern wants a 1 that does not follow a digit or a slash, so "11 files" and "1/1
        // files" pass while "1 files" is caught. It runs over the whole output, which also covers
        // lines that the expected fragments do not mention.
        EXPECT_FALSE(run.out.contains(oneWithPlural)) << qPrintable(run.out);
    }
}
