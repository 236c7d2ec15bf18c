// qmrf-tool edit … center h|v: the selection's sites, built as the canvas
// builds them, move onto the panel's centre line, one step each.
#include "QmrfToolRun.h"
#include "CanvasTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

using namespace testcanvas;

namespace {

// Feeds the script to the tool's edit command and returns its answers, with blank lines dropped.
// Commands that succeed silently leave no entry, so a script with three state commands gives three
// lines, which the test then indexes by position.
QStringList runEdit(const QTemporaryDir& home, const QString& document, const QByteArray& script)
{
    const ToolRun run = runQmrfTool(home, {"edit", document}, {.input = script, .timeoutMs = 60000});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return run.out.split('\n', Qt::SkipEmptyParts);
}

// Site id to pivot, from a state line.
QMap<QString, QPointF> pivots(const QString& line)
{
    // The pivot is measured from the page's centre, so a coordinate of 0 means the site lies on
    // that centre line. A line that is not JSON gives an empty map.
    QMap<QString, QPointF> result;
    for (const QJsonValue site : QJsonDocument::fromJson(line.toUtf8()).object()["sites"].toArray()) {
        const QJsonArray pivot = site["pivot"].toArray();
        result.insert(site["id"].toString(), QPointF(pivot[0].toDouble(), pivot[1].toDouble()));
    }
    return result;
}

} // namespace

TEST(CenterCommand, MovesEachSelectedSiteOntoTheCentreLineWithItsOwnStep)
{
    QTemporaryDir home;
    const QString card = QStringLiteral(QUILLORY_FIXTURES "/documents/four-panel-card.qmrf");
    struct Case {
        const char* axis;
        bool horizontal;
    };
    for (const Case c : {Case{"h", true}, Case{"v", false}}) {
        SCOPED_TRACE(c.axis);
        // The three states show the card before centring, after it, and after the same command
        // again. Both sites stay selected throughout.
        const QStringList lines = runEdit(home, card,
                                          QByteArray("state\nselect CARD-GRAPHIC-1 CARD-TEXT-1\ncenter ") + c.axis
                                              + "\nstate\ncenter " + c.axis + "\nstate\n");
        ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
        const auto before = pivots(lines[0]);
        const auto after = pivots(lines[1]);
        // A site already on the line (the text, horizontally) takes no step.
        QJsonArray steps;
        for (const QString id : {"CARD-GRAPHIC-1", "CARD-TEXT-1"}) {
            // The expected steps are worked out from the fixture's own pivots: a site with a
            // non-zero coordinate on this axis must move, and so adds one step.
            if ((c.horizontal ? before[id].x() : before[id].y()) != 0)
                steps.append("Move Object");
        }
        // Pins down the fixture: horizontally one of the two sites is already centred, vertically
        // neither is. If the card changed, the case of a site that takes no step could otherwise
        // drop out unnoticed.
        EXPECT_EQ(steps.size(), c.horizontal ? 1 : 2);
        for (const QString id : {"CARD-GRAPHIC-1", "CARD-TEXT-1"}) {
            SCOPED_TRACE(id.toStdString());
            // Looking up a missing id gives the point (0, 0), which would pass below as a centred
            // site.
            ASSERT_TRUE(after.contains(id));
            EXPECT_EQ(c.horizontal ? after[id].x() : after[id].y(), 0);
            EXPECT_EQ(c.horizontal ? after[id].y() : after[id].x(),
                      c.horizontal ? before[id].y() : before[id].x());
        }
        EXPECT_EQ(QJsonDocument::fromJson(lines[1].toUtf8()).object()["undo"].toArray(), steps);
        // Already centred: nothing more to do.
        EXPECT_EQ(QJsonDocument::fromJson(lines[2].toUtf8()).object()["undo"].toArray(), steps);
    }
}
