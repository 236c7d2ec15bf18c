/*
 * Runs the tool's edit mode on a card saved in a temporary home and compares what its stats
 * command prints with exact expected lines. A script goes in on standard input, and the exit code
 * and standard output come back in the run's result. Both runs use the same home directory, so the
 * second one finds the card of the first together with the settings file written in between.
 */
#include "EditorTestSupport.h"

#include "QmrfToolRun.h"
#include "platform/PlatformPaths.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QTemporaryDir>

using namespace testeditor;

// qmrf-tool edit's stats reads the selection as the bottom bar shows it.
TEST(SiteStatsCommandTest, ReadsTheSelectionAsTheBottomBarShowsIt)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The worked example: layoutInch 100, 850 × 1100 at 36 dpi makes a canvas of 306 × 396.
    QMRFFile card = makeCard(1, 36, 100, 850, 1100);
    Site text;
    text.siteUUID = QStringLiteral("text");
    text.type = 8;
    text.placement.pivot = {400, 500};
    text.placement.length = 300;
    text.placement.breadth = 150;
    Site other = text;
    other.siteUUID = QStringLiteral("other");
    other.type = 512;
    other.placement.pivot = {100, 100};
    card.zedocument.greetingCard.panels[0].sites = {text, other};
    const QString document = home.filePath("card.qmrf");
    writeDocument(document, card);

    // Each stats prints one line while select and deselect print none, so four lines come back.
    // With both sites selected the box runs from -50 to 550 across and from 25 to 575 down, which
    // is 600 × 550 around (250, 300).
    const char* script = "stats\nselect text\nstats\nselect text other\nstats\ndeselect\nstats\n";
    ToolRun run = runQmrfTool(home, {"edit", document}, {.input = script});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.split('\n', Qt::SkipEmptyParts),
              (QStringList{
                  "{}",
                  R"x({"name": "Text", "texts": ["Pivot: X 400.0, Y 500.0 (QMRF)", "X 4.00in, Y 5.00in (Doc)", "X 144.0, Y 180.0 (Screen)", "Size: W 300.0, H 150.0 (QMRF)", "W 3.00in, H 1.50in (Doc)", "W 108.0, H 54.0 (Screen)"]})x",
                  R"x({"name": "Selection (2 items)", "texts": ["Pivot: X 250.0, Y 300.0 (QMRF)", "X 2.50in, Y 3.00in (Doc)", "X 90.0, Y 108.0 (Screen)", "Size: W 600.0, H 550.0 (QMRF)", "W 6.00in, H 5.50in (Doc)", "W 216.0, H 198.0 (Screen)"]})x",
                  "{}",
              }));

    // The unit of the user's "measurements" setting.
    const QString config = home.filePath("config");
    QDir().mkpath(config);
    {
        // The block ends the store's life before the tool starts. A setting that did not reach the
        // file fails at sync() and not later as a wrong unit.
        SettingsStore settings(config + '/' + QLatin1String(PlatformPaths::bundleIdentifier) + ".conf");
        settings.setString("measurements", "Centimiters");
        ASSERT_TRUE(settings.sync());
    }
    // The extra argument ends the run with exit code 2, yet the read-out of the line before it is
    // still printed.
    run = runQmrfTool(home, {"edit", document}, {.input = "select text\nstats\nstats extra\n"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out.trimmed(),
              R"x({"name": "Text", "texts": ["Pivot: X 400.0, Y 500.0 (QMRF)", "X 10.16cm, Y 12.70cm (Doc)", "X 144.0, Y 180.0 (Screen)", "Size: W 300.0, H 150.0 (QMRF)", "W 7.62cm, H 3.81cm (Doc)", "W 108.0, H 54.0 (Screen)"]})x");
}
