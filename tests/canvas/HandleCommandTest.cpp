// qmrf-tool edit … handle and group-handle: drags on the selection handles
// through the canvas's gesture code, in screen pixels at a zoom.
#include "QmrfToolRun.h"
#include "CanvasTestSupport.h"

#include "text/CurvedText.h"
#include "text/DesignFonts.h"
#include "text/TextFormatting.h"
#include "text/TextSitePainter.h"

#include <QFile>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace testcanvas;

namespace {

// What one run of the tool left behind. The exit code starts at -1 so that an unfilled result
// cannot pass for success, and `lines` holds one JSON object for each non-empty line of output.
struct Edited {
    int exitCode = -1;
    QString err;
    QList<QJsonObject> lines;
};

// Writes a fresh document into `home`, runs the script on it and returns the result without
// judging the exit code, because some tests expect a failure. With 72 layout units an inch, a unit
// is a point, so lengths in the answers are points too.
Edited runEdit(const QTemporaryDir& home, const QByteArray& script)
{
    // A Letter page at 72 dpi: a 100 × 50 site at the centre, two 100 × 100 side by side.
    DocumentBuilder doc(72, 72);
    // The id is set at once through the returned reference: it points into the panel's list, and
    // the next add may move that list's storage. This box is centred on (306, 396), the page's
    // centre, so its pivot is (0, 0).
    doc.add(512, QRectF(256, 371, 100, 50)).siteUUID = "s";
    doc.add(512, QRectF(100, 100, 100, 100)).siteUUID = "a";
    doc.add(512, QRectF(200, 100, 100, 100)).siteUUID = "b";
    const QString path = home.filePath("handles.qmrf");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*doc.file.serialize());
    // Closing flushes the buffered bytes, so the tool, which is another reader of the path, finds
    // the whole document.
    file.close();
    const ToolRun run = runQmrfTool(home, {"edit", path}, {.input = script, .timeoutMs = 60000});
    Edited edited{run.exitCode, run.err, {}};
    // A line that is not JSON becomes an empty object, which keeps the positions in `lines` in
    // step with the output.
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts))
        edited.lines << QJsonDocument::fromJson(line.toUtf8()).object();
    return edited;
}

// Finds a site by id in a state answer. An unknown id gives an empty object whose numbers read as
// 0, so checks for a real size fail instead of crashing.
QJsonObject site(const QJsonObject& state, const QString& id)
{
    for (const QJsonValue s : state["sites"].toArray()) {
        if (s["id"].toString() == id)
            return s.toObject();
    }
    return {};
}

} // namespace

// The same resize is made twice, the second time at zoom 2 with twice the pixels: 80 / 2 = 40 and
// 40 / 2 = 20 points. The undo in between puts the site back to 100 x 50, so both states must be
// identical. Drags that succeed print nothing, which leaves two states, one refusal and a last
// state.
TEST(HandleCommand, DragsAHandleOfASiteAtAZoom)
{
    QTemporaryDir home;
    const Edited run = runEdit(home, "handle s bottomRight 40 20\nstate\nundo\n"
                                     "handle s bottomRight 80 40 --zoom 2\nstate\n"
                                     "handle s topLeft 9 0\nstate\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 4);
    for (const QJsonObject& state : {run.lines[0], run.lines[1]}) {
        // The top-left corner stays put while the opposite one moves by (40, 20): the size becomes
        // 140 x 70, and the centre moves by half the drag, to (20, 10).
        const QJsonObject s = site(state, "s");
        EXPECT_EQ(s["length"].toDouble(), 140);
        EXPECT_EQ(s["breadth"].toDouble(), 70);
        EXPECT_EQ(s["pivot"].toArray(), (QJsonArray{20, 10}));
        EXPECT_EQ(state["undo"].toArray(), QJsonArray{"Resize Object"});
    }
    // Shorter than the drag threshold: refused, nothing changes.
    EXPECT_EQ(run.lines[2]["refused"].toString(), "handle");
    // The refused drag adds no step, so the list still holds the one resize made at zoom 2.
    EXPECT_EQ(run.lines[3]["undo"].toArray(), QJsonArray{"Resize Object"});
}

// With nothing selected, the first drag is refused. Sites a and b then form a group 200 points
// wide; pulling its right side by 100 makes it 300, a factor of 1.5, so each of the two becomes
// 150 wide. Site s is outside the group and keeps its 100.
TEST(HandleCommand, DragsAHandleOfTheSelectedGroup)
{
    QTemporaryDir home;
    const Edited run = runEdit(home, "group-handle middleRight 100 0\n"
                                     "select a b\ngroup\ngroup-handle middleRight 100 0\nstate\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 2);
    EXPECT_EQ(run.lines[0]["refused"].toString(), "group-handle");
    EXPECT_EQ(site(run.lines[1], "a")["length"].toDouble(), 150);
    EXPECT_EQ(site(run.lines[1], "b")["length"].toDouble(), 150);
    EXPECT_EQ(site(run.lines[1], "s")["length"].toDouble(), 100);
    // Resizing both members counts as a single step, after the step for the grouping.
    EXPECT_EQ(run.lines[1]["undo"].toArray(), (QJsonArray{"Group", "Resize Object"}));
}

// The lines cover an unknown handle, a missing coordinate, a zoom of 0, a handle name in the wrong
// case and a misspelt option. In each run a valid state command follows the bad line, and it must
// not be answered.
TEST(HandleCommand, AnUnknownHandleOrAMalformedLineIsAUsageError)
{
    QTemporaryDir home;
    for (const QByteArray& line : {QByteArray("handle s corner 1 1"), QByteArray("handle s bottomRight 1"),
                                  QByteArray("handle s bottomRight 1 1 --zoom 0"),
                                  QByteArray("group-handle TopLeft 1 1"), QByteArray("handle s skew 1 1 --zom 2")}) {
        SCOPED_TRACE(line.toStdString());
        const Edited run = runEdit(home, line + "\nstate\n");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.lines.isEmpty());
        EXPECT_TRUE(run.err.contains("line 1")) << run.err.toStdString();
    }
}

// A straight text narrowed by its side handle wraps into more lines: its box
// grows to hold them all, on the page, even beside the page's top edge.
TEST(HandleCommand, ANarrowedTextsBoxGrowsToItsLinesOnThePage)
{
    // The line counts are lower bounds, so the test does not depend on the exact metrics of the
    // font. A drag of -260 leaves 300 - 260 = 40 points, narrow enough to expect the five words on
    // lines of their own.
    const struct {
        const char* what;
        double top;   // of the box, points on the page
        double drag;  // of the right side, pixels at zoom 1
        int lines;    // at least
    } cases[] = {
        {"narrowed to three lines", 300, -200, 3},
        {"narrowed to a word a line", 300, -260, 5},
        {"beside the top edge", 2, -260, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        DocumentBuilder doc(72, 72);
        Site& text = doc.add(8, QRectF(150, c.top, 300, 35));
        text.siteUUID = "t";
        RichText::Attributes attributes = RichText::defaultAttributes();
        attributes.fontName = QStringLiteral("Helvetica");
        attributes.size = 24;
        text.keyedData = RichText(QStringLiteral("Happy birthday to you all"), attributes);
        const QString path = home.filePath("text.qmrf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*doc.file.serialize());
        file.close();
        // A successful drag prints nothing, so the state is the sole answer and the output can be
        // parsed below as one JSON document.
        const QByteArray script = "handle t middleRight " + QByteArray::number(c.drag) + " 0\nstate\n";
        const ToolRun run = runQmrfTool(home, {"edit", path}, {.input = script, .timeoutMs = 60000});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject state = QJsonDocument::fromJson(run.out.trimmed().toUtf8()).object();
        const QJsonObject s = site(state, "t");
        const double breadth = s["breadth"].toDouble();
        // The pivot's y counts from the page's centre, 396 points down, so the top is the pivot
        // plus 396 less half the height. In the case beside the edge the box starts at 2 and is 35
        // high, with its centre at 19.5; five lines need at least 120 points, and growing evenly
        // about that centre would put the top at -40.5. The box must therefore move down as it
        // grows.
        const double top = s["pivot"].toArray()[1].toDouble() + 396 - breadth / 2;
        // The width follows the drag exactly, and just the height is adapted to the text: -200
        // gives 100 points.
        EXPECT_EQ(s["length"].toDouble(), 300 + c.drag);
        // Takes the font size, 24 points, as the least height of a line: three lines need at least
        // 72 points.
        EXPECT_GE(breadth, c.lines * 24.0) << "the box holds its lines";
        // The small allowance absorbs floating-point error from halving the height and adding the
        // page's centre back.
        EXPECT_GE(top, -1e-6) << "the box stays on the page";
        EXPECT_LE(top + breadth, 792 + 1e-6);
        EXPECT_EQ(state["undo"].toArray(), QJsonArray{"Resize Object"}) << "one step";
    }
}

// An arc text narrowed as far as its handle goes keeps a box in which its
// letters are drawn at the size they say, never shrunk to a smudge.
TEST(HandleCommand, ANarrowedArcTextKeepsABoxInWhichItReads)
{
    for (const int type : {2, 4}) { // arc up, arc down
        SCOPED_TRACE(type);
        QTemporaryDir home;
        DocumentBuilder doc(72, 72);
        Site& text = doc.add(8, QRectF(150, 300, 300, 60));
        text.siteUUID = "t";
        // The document already holds the arc when it is opened, so the drag alone decides the box;
        // no arc command is involved.
        text.placement.type = type;
        RichText::Attributes attributes = RichText::defaultAttributes();
        attributes.fontName = QStringLiteral("Helvetica");
        attributes.size = 24;
        text.keyedData = RichText(QStringLiteral("Celebrate"), attributes);
        const QString path = home.filePath("arc.qmrf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*doc.file.serialize());
        file.close();
        // Asks for a width of 300 - 295 = 5 points. The test does not fix the width that results,
        // but requires that the arc is readable in it.
        const ToolRun run =
            runQmrfTool(home, {"edit", path}, {.input = "handle t middleRight -295 0\nstate\n", .timeoutMs = 60000});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject s = site(QJsonDocument::fromJson(run.out.trimmed().toUtf8()).object(), "t");
        const QSizeF box(s["length"].toDouble(), s["breadth"].toDouble()); // points: 72 units an inch
        TextSiteLayout layout;
        // Lays the text out again in the box the tool reported, at 1 unit a point and with the
        // radius that follows from the box's width. This shows the scale at which the letters
        // would be drawn, which the state answer is not asked for.
        arcTextBounds(*text.keyedData, QRectF(QPointF(0, 0), box), type == 4,
                      CurvedText::siteRadius(box.width(), 1.0), 0, 1.0, &layout);
        // The scale can be read only when the layout made an arc plan, so the test stops here
        // without one.
        ASSERT_TRUE(layout.arcPlan());
        EXPECT_GT(layout.arcPlan()->scale, 0.99) << run.err.toStdString() << "drawn at " << layout.arcPlan()->scale << " of its size in "
                                                 << box.width() << " x " << box.height();
    }
}

// Arc Up and Arc Down give each text's box the room its arc needs, so the
// arc is drawn at the size its text says (not shrunk into a box of one
// straight line), in the one step of the arc, which gives the box back.
TEST(HandleCommand, ArcUpAndDownGiveTheBoxTheRoomTheArcNeeds)
{
    // The sizes run from 6 to 96 points and the words from two letters to a long sentence, since
    // the room an arc needs depends on both. The position in this table is also the index of the
    // site on the panel.
    const struct {
        const char* id;
        const char* words;
        double size;
        double top; // points from the page's top
    } texts[] = {
        {"six", "Arc six point text sample", 6, 20},
        {"twelve", "Arc six point text sample", 12, 60},
        {"sample", "Arc six point text sample", 24, 120},
        {"longer", "A much longer line of text to arch across", 24, 230},
        {"hi", "Hi", 24, 340},
        {"celebrate", "Celebrate", 48, 420},
        {"big", "Hi", 96, 560},
    };
    // Pairs the word given to the arc command with the placement type used to lay the result out
    // again.
    for (const auto& [command, type] : {std::pair{"up", 2}, std::pair{"down", 4}}) {
        SCOPED_TRACE(command);
        QTemporaryDir home;
        DocumentBuilder doc(72, 72);
        QStringList ids;
        for (const auto& t : texts) {
            RichText::Attributes attributes = RichText::defaultAttributes();
            attributes.fontName = QStringLiteral("Helvetica");
            attributes.size = t.size;
            const RichText text(QString::fromLatin1(t.words), attributes);
            // The starting box is the size required by the straight text, so any extra room for
            // the arc has to come from the command.
            const QSizeF box = TextFormatting::requiredSize(text);
            // Centres the box across the page: 306 is half of its 612 points.
            Site& added = doc.add(8, QRectF(QPointF(306 - box.width() / 2, t.top), box));
            added.siteUUID = QString::fromLatin1(t.id);
            added.keyedData = text;
            // Collected in the order of the table, so that ids[i], texts[i] and the panel's
            // sites[i] all speak of the same text below.
            ids << added.siteUUID.value();
        }
        const QString path = home.filePath("arcs.qmrf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*doc.file.serialize());
        file.close();
        // All the texts are selected together and arced by one command. The states then show the
        // arcs, the undone boxes and the redone arcs, in that order.
        const QByteArray script = "select " + ids.join(' ').toUtf8() + "\narc " + command
                                  + "\nstate\nundo\nstate\nredo\nstate\n";
        const ToolRun run = runQmrfTool(home, {"edit", path}, {.input = script, .timeoutMs = 60000});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QList<QJsonObject> states;
        for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
            const QJsonObject answer = QJsonDocument::fromJson(line.toUtf8()).object();
            // Keeps the state answers, which are recognised by their sites, so that another kind
            // of answer would not shift the three positions.
            if (answer.contains("sites"))
                states << answer;
        }
        ASSERT_EQ(states.size(), 3) << run.out.toStdString();
        EXPECT_EQ(states[0]["undo"].toArray().size(), 1) << "one step for the arcs and their boxes";
        for (qsizetype i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(texts[i].id);
            // The tool works on the written file, so the document in memory still holds the
            // straight boxes and serves as the reference for the undo.
            const Site& before = doc.file.zedocument.greetingCard.panels[0].sites[i];
            // States 0 and 2 are after the arc and after its redo. Both must pass the same checks,
            // so a redo that brought back the arcs but not their boxes would fail.
            for (const int at : {0, 2}) {
                const QJsonObject s = site(states[at], ids[i]);
                const QSizeF box(s["length"].toDouble(), s["breadth"].toDouble()); // points
                TextSiteLayout layout;
                arcTextBounds(*before.keyedData, QRectF(QPointF(0, 0), box), type == 4,
                              CurvedText::siteRadius(box.width(), 1.0), 0, 1.0, &layout);
                ASSERT_TRUE(layout.arcPlan());
                EXPECT_GT(layout.arcPlan()->scale, 0.99)
                    << "drawn at " << layout.arcPlan()->scale << " of its size in " << box.width() << " x "
                    << box.height();
                const QJsonArray pivot = s["pivot"].toArray();
                EXPECT_GE(pivot[1].toDouble() + 396 - box.height() / 2, -1e-6) << "on the page";
                EXPECT_LE(pivot[1].toDouble() + 396 + box.height() / 2, 792 + 1e-6) << "on the page";
            }
            const QJsonObject undone = site(states[1], ids[i]);
            // Compared exactly: undo has to return the stored size itself, not one worked out
            // again from the text. The layout has 72 units an inch, so no conversion comes between
            // the two.
            EXPECT_EQ(undone["length"].toDouble(), before.placement.length) << "undo gives the box back";
            EXPECT_EQ(undone["breadth"].toDouble(), before.placement.breadth);
        }
    }
}

// A straight text narrowed as far as its handle goes keeps a box its widest
// letter fits in, where its lines wrap, rather than a strip narrower than a
// letter from which one unwrapped line runs across the page.
TEST(HandleCommand, ANarrowedTextKeepsTheWidthOfItsWidestLetter)
{
    // Several font sizes are tried because the least width has to grow with the letters; one fixed
    // minimum could suit 12 points and still be too narrow for 48.
    for (const double size : {12.0, 24.0, 48.0}) {
        SCOPED_TRACE(size);
        QTemporaryDir home;
        DocumentBuilder doc(72, 72);
        RichText::Attributes attributes = RichText::defaultAttributes();
        attributes.fontName = QStringLiteral("Helvetica");
        attributes.size = size;
        const RichText text(QStringLiteral("Wide words"), attributes);
        Site& added = doc.add(8, QRectF(QPointF(100, 100), TextFormatting::requiredSize(text)));
        added.siteUUID = "t";
        added.keyedData = text;
        const QString path = home.filePath("narrow.qmrf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*doc.file.serialize());
        file.close();
        // The drag of -2000 goes far past the box's left side, so the width left over is the
        // handle's own limit.
        const ToolRun run = runQmrfTool(home, {"edit", path},
                                        {.input = "handle t middleRight -2000 0\nstate\n", .timeoutMs = 60000});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject s = site(QJsonDocument::fromJson(run.out.trimmed().toUtf8()).object(), "t");
        // Measures the W, taken as the widest letter of the text, with the text's own font on the
        // point-space device. That puts the advance in points, the unit of the length it is
        // compared with.
        const double widest = QFontMetricsF(DesignFonts::font(attributes), DesignFonts::pointSpaceDevice())
                                  .horizontalAdvance(QStringLiteral("W"));
        EXPECT_GE(s["length"].toDouble(), widest) << "points: 72 units an inch";
        // However many lines the narrow box wraps into, its height must not exceed the page's 792
        // points.
        EXPECT_LE(s["breadth"].toDouble(), 792 + 1e-6);
    }
}
