/*
 * Runs qmrf-tool's edit command with a script as its input and checks the JSON objects it prints,
 * one to a line. Each test writes a card into a temporary folder, passes that folder to its runs
 * and reads the answers by position, so a script and the indexes checked after it must change
 * together. The undo list printed by the state command is the evidence that a command did, or did
 * not, make an edit.
 */
#include "EditorTestSupport.h"

#include "QmrfToolRun.h"
#include "platform/PlatformPaths.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace testeditor;

namespace {

// Blank lines are skipped, but a line that is not a JSON object becomes an empty object, so it
// still counts and the checks on its keys fail.
QList<QJsonObject> jsonLines(const QString& out)
{
    QList<QJsonObject> lines;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        lines << QJsonDocument::fromJson(line.toUtf8()).object();
    return lines;
}

} // namespace

// qmrf-tool edit's insert-text and revert run the editor window's own code.
TEST(WindowCommandsToolTest, InsertTextAndRevert)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString document = home.filePath("card.qmrf");
    writeDocument(document, makeCard(2, 300, 1000, 5000, 7000, 1));

    // Five commands give three lines, since panel and revert print none: the insertion, the state
    // before the revert and the state after it.
    ToolRun run = runQmrfTool(home, {"edit", document},
                              {.input = "panel 1\ninsert-text\nstate\nrevert\nstate\n"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QList<QJsonObject> lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    const QString inserted = lines[0]["inserted"].toString();
    // An empty id is contained in any text, which would let the check for it in the output pass
    // without meaning.
    EXPECT_FALSE(inserted.isEmpty());
    const QJsonObject before = lines[1];
    EXPECT_EQ(before["undo"].toArray(), QJsonArray{"Add Object"});
    EXPECT_TRUE(run.out.contains(inserted));
    const QJsonObject after = lines[2];
    EXPECT_TRUE(after["undo"].toArray().isEmpty());
    EXPECT_FALSE(after["edited"].toBool());
    EXPECT_EQ(after["sites"].toArray().size(), before["sites"].toArray().size() - 1);
    EXPECT_FALSE(QJsonDocument(after).toJson().contains(inserted.toUtf8())) << run.out.toStdString();

    // A family that no font draws adds nothing.
    const QString config = home.filePath("config");
    QDir().mkpath(config);
    {
        // The inner scope ends the store after its sync, so the file is complete before the next
        // run starts.
        SettingsStore settings(config + '/' + QLatin1String(PlatformPaths::bundleIdentifier) + ".conf");
        settings.setString("defaultFont", "Qzxwv Nonesuch Display");
        ASSERT_TRUE(settings.sync());
    }
    run = runQmrfTool(home, {"edit", document}, {.input = "insert-text\nstate\n"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    // A refusal is an answer, not an error: the exit code stays 0, the script goes on to state,
    // and the empty undo list shows that no step was pushed.
    EXPECT_EQ(lines[0]["refused"].toString(), QStringLiteral("insert-text"));
    EXPECT_TRUE(lines[1]["undo"].toArray().isEmpty());
}

// qmrf-tool edit's frame-button posts what the frame toolbar's button posts,
// and the page answers it with one step per press.
TEST(WindowCommandsToolTest, FrameButtonsPostWhatTheToolbarPosts)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QMRFFile card = makeCard(1, 300, 1000, 5000, 7000, 1);
    card.zedocument.greetingCard.panels[0].sites[0].type = 2560;
    // The fixed id is the name by which the script addresses the site.
    card.zedocument.greetingCard.panels[0].sites[0].siteUUID = QStringLiteral("frame");
    const QString document = home.filePath("card.qmrf");
    writeDocument(document, card);
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(home.filePath("photo.png")));

    struct Case {
        const char* button;
        const char* request;
        // Holds only what differs between buttons; the loop below adds posted and siteID. The zoom
        // factors are not exact inverses: 1.1 times 0.909 is 0.9999.
        QJsonObject values;
    } cases[] = {
        {"zoom-in", "requestFrameZoom", {{"factor", 1.1}}},
        {"zoom-out", "requestFrameZoom", {{"factor", 0.909}}},
        {"rotate-left-10", "requestFrameRotation", {{"degrees", -10}}},
        {"rotate-left-1", "requestFrameRotation", {{"degrees", -1}}},
        {"rotate-right-1", "requestFrameRotation", {{"degrees", 1}}},
        {"rotate-right-10", "requestFrameRotation", {{"degrees", 10}}},
        {"nudge-up", "requestFrameNudge", {{"dx", 0}, {"dy", -5}}},
        {"nudge-down", "requestFrameNudge", {{"dx", 0}, {"dy", 5}}},
        {"nudge-left", "requestFrameNudge", {{"dx", -5}, {"dy", 0}}},
        {"nudge-right", "requestFrameNudge", {{"dx", 5}, {"dy", 0}}},
    };
    QByteArray script = "frame-image frame " + home.filePath("photo.png").toUtf8() + "\nwait\n";
    for (const Case& c : cases)
        script += QByteArray("frame-button frame ") + c.button + '\n';
    script += "state\n";
    ToolRun run = runQmrfTool(home, {"edit", document}, {.input = script});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QJsonObject> lines = jsonLines(run.out);
    // Ten presses and one state give eleven lines; frame-image and wait print none.
    ASSERT_EQ(lines.size(), int(std::size(cases)) + 1) << run.out.toStdString();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].button);
        QJsonObject expected = cases[i].values;
        expected.insert("posted", QStringLiteral("com.tallowby.TQYMac2025v23.") + cases[i].request);
        expected.insert("siteID", "frame");
        // Whole objects are compared, so an unexpected extra key fails as well as a wrong value.
        EXPECT_EQ(lines[i], expected);
    }
    QJsonArray undo = lines.last()["undo"].toArray();
    // One step for the picture and ten for the presses make eleven; two presses merged into one
    // step would give fewer.
    ASSERT_EQ(undo.size(), int(std::size(cases)) + 1) << run.out.toStdString();
    EXPECT_EQ(undo.first(), "Change Frame Image");
    EXPECT_EQ(undo.last(), "Transform Frame Image");

    // The replace button asks the user for a file: the tool has no such button.
    for (const char* line : {"frame-button frame replace\n", "frame-button frame\n", "frame-button frame spin\n"}) {
        run = runQmrfTool(home, {"edit", document}, {.input = line});
        EXPECT_EQ(run.exitCode, 2) << line;
    }
    // A well-formed command naming a site that is not there is refused in the output and exits
    // with 0, unlike the malformed ones above, which exit with 2.
    run = runQmrfTool(home, {"edit", document}, {.input = "frame-button nowhere zoom-in\n"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("refused")) << run.out.toStdString();
}
