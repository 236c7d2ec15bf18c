/*
 * Runs the tool's open-item command as a process of its own and checks its exit code, its output
 * and the files it leaves behind. The fixture publishes a small content tree and a few bodies,
 * starts the tool through one helper, and reads the server's request log to tell a fetch from a
 * local hit. The home folder lasts for a whole test, so a later run sees what an earlier one
 * stored, and the order of runs matters.
 */
#include "LibraryTestSupport.h"

#include "document/QMRFFile.h"

#include <QJsonDocument>
#include <QJsonObject>

// qmrf-tool library open-item, in a home of its own against the in-process server.
class OpenItemCommandTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        for (const auto& row : BackupService::requiredFiles())
            serve(row.appPath, "x");
        // Dinosaur and Junk lie in Kids while the tests ask for Birthday, so the lookup has to
        // reach into subcategories. Away is a listed category whose path climbs out of the
        // library.
        serve("Layouts/ContentTree.xml",
              R"(<ContentTree><category name="Birthday" path="Birthday" hascontent="yes">)"
              R"(<contentfile name="Balloons.qmrf"/><contentfile name="Photo.jpg"/>)"
              R"(<category name="Kids" path="Birthday/Kids" hascontent="yes">)"
              R"(<contentfile name="Dinosaur.qmrf"/><contentfile name="Junk.qmrf"/></category></category>)"
              R"(<category name="Away" path="../../Away" hascontent="yes"><contentfile name="Gone.qmrf"/></category>)"
              R"(</ContentTree>)");
        document = readAll(QStringLiteral(QUILLORY_FIXTURES "/documents/greeting-card.qmrf"));
        // The expected count comes from the same bytes that are served, so it follows the fixture
        // document.
        panels = int(QMRFFile::parse(document)->zedocument.greetingCard.panels.size());
        serve("Layouts/Birthday/Kids/Dinosaur.qmrf", document);
        serve("Layouts/Birthday/Kids/Junk.qmrf", "no design at all");
        serve("Layouts/Birthday/Photo.pdf", document);
    }

    ToolRun openItem(const QStringList& args)
    {
        return runQmrfTool(home, QStringList{"library", "open-item"} + args + QStringList{"--endpoint", server->endpoint()},
                           {.timeoutMs = 60000});
    }
    QString toolLibrary() const { return home.filePath("data/Tallowby Quillory v23/Backup"); }
    int downloads() const
    {
        int count = 0;
        // Catalogue requests have no "Birthday" in their path and stay out of the count. value(0)
        // gives an empty string for a request without paths, which fails the same check.
        for (const auto& request : server->requests())
            count += request.operation == QLatin1String("DownloadImageDataMAC") && !request.paths.value(0).endsWith(".plist")
                     && request.paths.value(0).contains("Birthday");
        return count;
    }

    QTemporaryDir home;
    QByteArray document;
    int panels = 0;
};

TEST_F(OpenItemCommandTest, OpensMissingAndPresentDesigns)
{
    // A missing "panels" key reads as 0 through toInt(), so a zero here would let the comparison
    // below pass without an answer.
    ASSERT_GT(panels, 0);
    const QString local = toolLibrary() + "/Layouts/Birthday/Kids/Dinosaur.qmrf";
    struct Case {
        const char* what;
        bool downloaded;
    };
    // Both rounds run the same command; only the disk differs. The first raises the count from 0
    // to 1 and the second must leave it at 1.
    for (const Case& c : {Case{"missing", true}, Case{"present", false}}) {
        const ToolRun run = openItem({"Layouts", "Birthday", "Dinosaur.qmrf"});
        ASSERT_EQ(run.exitCode, 0) << c.what << qPrintable(run.err);
        const QStringList lines = run.out.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 1) << c.what << qPrintable(run.out);
        const QJsonObject answer = QJsonDocument::fromJson(lines[0].toUtf8()).object();
        EXPECT_EQ(answer.value("localPath").toString(), local) << c.what;
        EXPECT_EQ(answer.value("downloaded").toBool(), c.downloaded) << c.what;
        EXPECT_EQ(answer.value("panels").toInt(), panels) << c.what;
        EXPECT_EQ(downloads(), 1) << c.what;
    }
    EXPECT_EQ(readAll(local), document);
}

TEST_F(OpenItemCommandTest, FailuresExitWithTheirReason)
{
    struct Case {
        const char* what;
        QStringList args;
        int exitCode;
        const char* says;
    };
    // Exit code 1 goes with a lookup or opening that fails, 2 with wrong arguments. Birthday and
    // Balloons.qmrf do exist in the Layouts tree, so the Graphics row fails for its library name.
    const Case cases[] = {
        {"junk", {"Layouts", "Birthday", "Junk.qmrf"}, 1, "could not be opened"},
        {"a .jpg name", {"Layouts", "Birthday", "Photo.jpg"}, 1, "could not be opened"},
        {"a path with ..", {"Layouts", "../../Away", "Gone.qmrf"}, 1, "outside the library folder"},
        {"no such name", {"Layouts", "Birthday", "Nothing.qmrf"}, 1, "no file named"},
        {"no such category", {"Layouts", "Elsewhere", "Balloons.qmrf"}, 1, "no category"},
        {"Graphics", {"Graphics", "Birthday", "Balloons.qmrf"}, 2, "Layouts or Blanks"},
        {"too few", {"Layouts", "Birthday"}, 2, "NAME"},
    };
    for (const Case& c : cases) {
        const ToolRun run = openItem(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(c.says)) << c.what << qPrintable(run.err);
        if (c.exitCode == 1) {
            EXPECT_EQ(run.err.trimmed().count('\n'), 0) << c.what << qPrintable(run.err);
        }
        EXPECT_TRUE(run.out.isEmpty()) << c.what << qPrintable(run.out);
    }
    // The junk was fetched, found to be no document and removed.
    EXPECT_FALSE(QFileInfo::exists(toolLibrary() + "/Layouts/Birthday/Kids/Junk.qmrf"));
    // The ".jpg" item was stored under its ".pdf" name and is found there next time.
    EXPECT_TRUE(QFileInfo(toolLibrary() + "/Layouts/Birthday/Photo.pdf").isFile());
    // The table has already caused downloads, so the repeat is measured against the count so far.
    const int before = downloads();
    EXPECT_EQ(openItem({"Layouts", "Birthday", "Photo.jpg"}).exitCode, 1);
    EXPECT_EQ(downloads(), before);
    // From Backup/Layouts, "../../Away" leads to this folder beside Backup; the refused item must
    // not have created it.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("data/Tallowby Quillory v23/Away")));
}
