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

    ToolRun run = runQmrfTool(home, {"edit", document},
                              {.input = "panel 1\ninsert-text\nstate\nrevert\nstate\n"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QList<QJsonObject> lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    const QString inserted = lines[0]["inserted"].toString();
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
        SettingsStore settings(config + '/' + QLatin1String(PlatformPaths::bundleIdentifier) + ".conf");
        settings.setString("defaultFont", "Qzxwv Nonesuch Display");
        ASSERT_TRUE(settings.sync());
    }
    run = runQmrfTool(home, {"edit", document}, {.input = "insert-text\nstate\n"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_EQ(lines[0]["refused"].toString(), QStringLiteral("insert-text"));
    EXPECT_TRUE(lines[1]["undo"].toArray().isEmpty());
}
