#include "EditorTestSupport.h"

#include "QmrfToolRun.h"
#include "platform/PlatformPaths.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QTemporaryDir>

using namespace testeditor;

// qmrf-tool edit's page-status reads the page as the editor window shows it:
// a design of five pages is no folded card, so its pages go by their numbers.
TEST(PageStatusCommandTest, ReadsTheCurrentPanelAsTheWindowShowsIt)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString document = home.filePath("card.qmrf");
    writeDocument(document, makeCard(5, 300, 1000, 5000, 7000, 1));

    ToolRun run = runQmrfTool(home, {"edit", document}, {.input = "page-status\npanel 4\npage-status\n"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.split('\n', Qt::SkipEmptyParts),
              (QStringList{
                  R"({"panel": 0, "title": "Page 1", "canvas": [1500, 2100], "status": "W: 5.0 \" × H: 7.0 \" (1500×2100px) @ 300 DPI"})",
                  R"({"panel": 4, "title": "Page 5", "canvas": [1500, 2100], "status": "W: 5.0 \" × H: 7.0 \" (1500×2100px) @ 300 DPI"})",
              }));

    // The unit of the user's "measurements" setting.
    const QString config = home.filePath("config");
    QDir().mkpath(config);
    {
        SettingsStore settings(config + '/' + QLatin1String(PlatformPaths::bundleIdentifier) + ".conf");
        settings.setString("measurements", "Centimiters");
        ASSERT_TRUE(settings.sync());
    }
    run = runQmrfTool(home, {"edit", document}, {.input = "page-status\n"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(),
              R"({"panel": 0, "title": "Page 1", "canvas": [1500, 2100], "status": "W: 12.7 cm × H: 17.8 cm (1500×2100px) @ 300 DPI"})");
}
