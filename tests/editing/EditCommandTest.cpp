// qmrf-tool edit: a script in, JSON lines out.
#include "QmrfToolRun.h"
#include "EditingTestSupport.h"
#include "SharpEdge.h"

#include "editing/FramePhoto.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QProcessEnvironment>
#include <QtEndian>

using namespace testedit;

namespace {

// The result of one run of the tool, with standard output already cut into lines so that a test
// can count the answers and address each by index.
struct EditRun {
    int exitCode = -1; // -1 when it crashed or timed out
    QStringList lines; // standard output, one entry a line
    QString err;
};

// Runs "qmrf-tool edit DOC [SCRIPT]" in a private home, the script on
// standard input unless a script file is named. With `fileSizeBlocks`, files
// the tool writes are limited to that many blocks, as on a nearly full disk.
EditRun runEdit(const QTemporaryDir& home, const QStringList& args, const QByteArray& input = {},
                int fileSizeBlocks = 0)
{
    // With a block limit the tool is started through a shell. The first word after the shell's
    // script becomes $0 and the rest become its arguments, so the tool's path has to follow the
    // launcher directly. An ignored signal stays ignored across exec, and exec puts the tool in
    // the shell's place, so the exit code is the tool's own.
    ToolRunOptions options;
    options.input = input;
    options.timeoutMs = 60000;
    // A write past the limit fails (EFBIG) instead of ending the tool.
    if (fileSizeBlocks > 0)
        options.launcher = {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                            QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(fileSizeBlocks)};
    const ToolRun tool = runQmrfTool(home, QStringList{QStringLiteral("edit")} + args, options);
    // Empty parts are skipped, so the line break at the end of the output adds no entry and the
    // number of lines equals the number of answers.
    return {tool.exitCode, tool.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), tool.err};
}

// A line that is not JSON is recorded as a failure but does not end the test. The caller then gets
// an empty object, and its lookups fail with messages of their own.
QJsonObject json(const QString& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    return document.object();
}

// Collects the ids in the order the state lists them and also checks that each site's z equals its
// place in the list. Each test that calls it therefore checks the numbering as well.
QStringList siteIDs(const QJsonObject& state)
{
    QStringList ids;
    const QJsonArray sites = state[QStringLiteral("sites")].toArray();
    for (qsizetype z = 0; z < sites.size(); ++z) {
        const QJsonObject site = sites[z].toObject();
        EXPECT_EQ(site[QStringLiteral("z")].toInt(), z);
        ids << site[QStringLiteral("id")].toString();
    }
    return ids;
}

// The standard error lines that are not the platform's own warnings.
QStringList errorLines(const EditRun& run)
{
    QStringList lines;
    for (const QString& line : run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("QStandardPaths:")))
            lines << line;
    }
    return lines;
}

// The test framework builds a new object for each test, so each starts with an empty home and no
// clipboard, settings or files from another. The card is a shared fixture: a script run on it must
// not use save before a save-as has moved the document elsewhere.
class EditCommand : public ::testing::Test {
protected:
    QTemporaryDir home;
    const QString card = fixturePath(QStringLiteral("four-panel-card.qmrf"));
};

} // namespace

TEST_F(EditCommand, StateShowsTheOpenDocumentInItsStackingOrder)
{
    const EditRun run = runEdit(home, {card}, "state\npanel 1\nstate\npanel 3\nstate\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Switching panels prints nothing when it works, so five commands give three lines, one for
    // each state.
    ASSERT_EQ(run.lines.size(), 3);
    // The form of the line itself, keys in this order.
    EXPECT_TRUE(run.lines[0].startsWith(
        QStringLiteral(R"({"edited": false, "panel": 0, "panels": 4, "undo": [], "redo": [], "selection": [], )"
                       R"("guides": {"h": [], "v": []}, "sites": [{"id": "CARD-GRAPHIC-1", "type": 512, )"
                       R"("pivot": [400, 500], "length": 300, "breadth": 200, "z": 0}, )")))
        << run.lines[0].toStdString();

    const QJsonObject front = json(run.lines[0]);
    EXPECT_EQ(siteIDs(front), QStringList({"CARD-GRAPHIC-1", "CARD-GROUP-1", "CARD-TEXT-1"}));
    const QJsonObject inside = json(run.lines[1]);
    EXPECT_EQ(inside[QStringLiteral("panel")].toInt(), 1);
    EXPECT_EQ(siteIDs(inside), QStringList({"CARD-SHAPE-1", "CARD-ODD-1", "CARD-TEXT-2"}));
    const QJsonObject shape = inside[QStringLiteral("sites")].toArray()[0].toObject();
    EXPECT_EQ(shape[QStringLiteral("type")].toInt(), 1024);
    EXPECT_EQ(shape[QStringLiteral("pivot")].toArray(), QJsonArray({800, 900}));
    EXPECT_EQ(siteIDs(json(run.lines[2])), QStringList({"CARD-TEXT-3"}));
}

TEST_F(EditCommand, GuidesAreAddedInOrderAndRemovedByExactPosition)
{
    // The horizontal guides are added as 12.5, 7 and 12.5, and one remove takes only one of the
    // two equal ones, which leaves 7 and 12.5. The next two removes name a position that exists
    // only in the other direction and one that is off by 0.0001; both are refused.
    const QByteArray script = "guide add h 12.5\n"
                              "guide add v 3\n"
                              "guide add h 7\n"
                              "guide add h 12.5\n"
                              "guide remove h 12.5\n"
                              "guide remove v 12.5\n"
                              "guide remove h 7.0001\n"
                              "state\n";
    const EditRun run = runEdit(home, {card}, script);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 3);
    EXPECT_EQ(run.lines[0], QStringLiteral(R"({"refused": "guide", "reason": "no vertical guide at 12.5"})"));
    EXPECT_EQ(json(run.lines[1])[QStringLiteral("reason")].toString(), QStringLiteral("no horizontal guide at 7.0001"));
    const QJsonObject guides = json(run.lines[2])[QStringLiteral("guides")].toObject();
    EXPECT_EQ(guides[QStringLiteral("h")].toArray(), QJsonArray({7, 12.5}));
    EXPECT_EQ(guides[QStringLiteral("v")].toArray(), QJsonArray({3}));
}

TEST_F(EditCommand, RefusedCommandsSayWhyAndTheRunGoesOn)
{
    // The card has panels 0 to 3, so 4 is a well-formed number that is out of range. It is refused
    // like an undo with nothing to undo, and the state after it still shows panel 0.
    const EditRun run = runEdit(home, {card}, "undo\nredo\npanel 4\nstate\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 4);
    EXPECT_EQ(run.lines[0], QStringLiteral(R"({"refused": "undo", "reason": "nothing to undo"})"));
    EXPECT_EQ(run.lines[1], QStringLiteral(R"({"refused": "redo", "reason": "nothing to redo"})"));
    EXPECT_EQ(json(run.lines[2])[QStringLiteral("refused")].toString(), QStringLiteral("panel"));
    EXPECT_EQ(json(run.lines[3])[QStringLiteral("panel")].toInt(), 0);
    // Refusals are answers and go to standard output with exit code 0. Standard error is kept for
    // errors that end the run.
    EXPECT_TRUE(errorLines(run).isEmpty());
}

TEST_F(EditCommand, AnUnknownCommandOrAMalformedLineStopsTheRun)
{
    struct Case {
        const char* line;
        const char* message;
    };
    // Each entry breaks the form of a command, not its meaning. "panel -1" belongs here and stops
    // the run, while "panel 4" on this card is only refused. "State" shows that command names are
    // case-sensitive, and "guide add h nan" that a position must be a finite number.
    const Case cases[] = {
        {"bogus", "unknown command \"bogus\""},
        {"State", "unknown command \"State\""},
        {"panel", "usage: panel"},
        {"panel -1", "usage: panel"},
        {"panel one", "usage: panel"},
        {"panel 1 2", "usage: panel"},
        {"state now", "usage: state"},
        {"undo 2", "usage: undo"},
        {"save-as", "usage: save-as"},
        {"guide add", "usage: guide"},
        {"guide move h 5", "usage: guide"},
        {"guide add x 5", "usage: guide"},
        {"guide add h five", "usage: guide"},
        {"guide add h nan", "usage: guide"},
        {"select", "usage: select"},
        {"select-all 0", "usage: select-all"},
        {"select-next B", "usage: select-next"},
        {"select-previous B", "usage: select-previous"},
        {"deselect all", "usage: deselect"},
        {"arrange", "usage: arrange"},
        {"arrange up", "usage: arrange"},
        {"arrange front back", "usage: arrange"},
        {"group A B", "usage: group"},
        {"ungroup now", "usage: ungroup"},
        {"insert-image", "usage: insert-image"},
        {"frame-image CARD-FRAME-1", "usage: frame-image"},
        {"frame-transform CARD-FRAME-1 1 2 3", "usage: frame-transform"},
        {"frame-transform CARD-FRAME-1 1 2 3 x", "usage: frame-transform"},
        {"wait now", "usage: wait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Line 4 is the bad one: the blank line and the comment count.
        const QByteArray script = "state\n\n# a comment\n" + QByteArray(c.line) + "\nstate\n";
        const EditRun run = runEdit(home, {card}, script);
        EXPECT_EQ(run.exitCode, 2);
        // The script has a second state after the bad line. One line of output shows both that the
        // commands before the error ran and that nothing after it did.
        EXPECT_EQ(run.lines.size(), 1); // the first state only
        const QStringList errors = errorLines(run);
        ASSERT_EQ(errors.size(), 1) << run.err.toStdString();
        // Only the start of the message is compared, so the usage text after the command's name
        // can change without touching this table.
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("line 4: ") + QString::fromLatin1(c.message)))
            << errors[0].toStdString();
    }
}

TEST_F(EditCommand, ADocumentThatDoesNotOpenSaysWhy)
{
    QTemporaryDir dir;
    const QString xml = dir.filePath(QStringLiteral("card.xml"));
    // The content is a good document under another extension, so the refusal can only come from
    // the file's name. The copy with the name in capitals, opened at the end, shows that the case
    // of the extension does not matter.
    writeFile(xml, readFile(card));
    const QString corrupt = dir.filePath(QStringLiteral("card.qmrf"));
    writeFile(corrupt, "<ZEDocument><Resource>");
    const QString capitals = dir.filePath(QStringLiteral("CARD.QMRF"));
    writeFile(capitals, readFile(card));
    struct Case {
        QString path;
        const char* reason;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("absent.qmrf")), "no such file"},
        {xml, "\".qmrf\""},
        {corrupt, "not a document: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const EditRun run = runEdit(home, {c.path}, "state\n");
        // A document that cannot be opened gives exit code 1, while a bad script line gives 2, so
        // a caller can tell the two apart.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.lines.isEmpty());
        const QStringList errors = errorLines(run);
        ASSERT_EQ(errors.size(), 1) << run.err.toStdString();
        EXPECT_TRUE(errors[0].contains(c.path));
        EXPECT_TRUE(errors[0].contains(QString::fromLatin1(c.reason))) << errors[0].toStdString();
    }
    const EditRun opened = runEdit(home, {capitals}, "state\n");
    EXPECT_EQ(opened.exitCode, 0);
    EXPECT_EQ(opened.lines.size(), 1);
}

TEST_F(EditCommand, SaveWritesTheDocumentModelWhereTheLastSaveAsPointed)
{
    QTemporaryDir dir;
    // The spaces in the name are deliberate: paths in a script are not quoted, so a command has to
    // take the rest of its line as one path.
    const QString copy = dir.filePath(QStringLiteral("copy of card.qmrf"));
    const QString script = QStringLiteral("save-as %1\nsave-as %2\nstate\n")
                               .arg(copy, dir.filePath(QStringLiteral("missing folder/card.qmrf")));
    const EditRun run = runEdit(home, {card}, script.toUtf8());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 2);
    const QJsonObject refusal = json(run.lines[0]);
    EXPECT_EQ(refusal[QStringLiteral("refused")].toString(), QStringLiteral("save-as"));
    EXPECT_TRUE(refusal[QStringLiteral("reason")].toString().contains(QStringLiteral("missing folder")));
    // The failed second save-as comes after a good one. The document must still count as saved,
    // because nothing has changed since the first.
    EXPECT_EQ(json(run.lines[1])[QStringLiteral("edited")].toBool(), false);

    // The card is in the current units already: Save As changes nothing but
    // the page thumbnails, one per page now.
    const auto original = QMRFFile::parse(readFile(card));
    const auto parsed = QMRFFile::parse(readFile(copy));
    ASSERT_TRUE(parsed);
    // A copy is taken so that the parts a save is meant to change can be put back to the
    // original's values. After that everything else must be equal, and an unexpected change
    // anywhere fails the comparison.
    QMRFFile written = *parsed;
    EXPECT_EQ(written.zedocument.resource.thumbnails.size(), 4);
    written.zedocument.resource.thumbnails = original->zedocument.resource.thumbnails;
    // And how the card is arranged, which the card from elsewhere did not say.
    EXPECT_TRUE(written.zedocument.arrangement);
    written.zedocument.arrangement.reset();
    EXPECT_TRUE(written.hasSameContent(*original));

    // A script file instead of standard input; save goes to the file opened.
    const QString scriptFile = dir.filePath(QStringLiteral("script.txt"));
    writeFile(scriptFile, "save\nstate\n");
    const EditRun again = runEdit(home, {copy, scriptFile});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(again.lines.size(), 1);
    QMRFFile rewritten = *QMRFFile::parse(readFile(copy));
    // The same two parts are evened out as for the first copy, so this also shows that opening and
    // saving a second time changes nothing further.
    rewritten.zedocument.resource.thumbnails = original->zedocument.resource.thumbnails;
    rewritten.zedocument.arrangement.reset();
    EXPECT_TRUE(rewritten.hasSameContent(*original));

    // A script file that does not exist ends the run with 1, the same code as a document that does
    // not open.
    EXPECT_EQ(runEdit(home, {card, dir.filePath(QStringLiteral("no-script.txt"))}).exitCode, 1);
}

namespace {

// One panel of four graphic sites, A to D, stacked in that order, and a
// second panel with a text site over a shape.
QString writeArrangeDocument(const QTemporaryDir& dir)
{
    const QMRFFile document =
        makeDocument({{makeSite(512, "A"), makeSite(512, "B"), makeSite(512, "C"), makeSite(512, "D")},
                      {makeSite(8, "T"), makeSite(1024, "S")}});
    const auto bytes = document.serialize();
    EXPECT_TRUE(bytes);
    const QString path = dir.filePath(QStringLiteral("arrange.qmrf"));
    // The check above records a failed write but does not stop, so an empty file is written in
    // that case and the tool then fails to open it. Dereferencing without the test would be
    // undefined.
    writeFile(path, bytes ? *bytes : QByteArray());
    return path;
}

// Turns a JSON array of strings into a list that can be compared and printed. A value that is not
// an array gives an empty list, and an item that is not a string gives an empty text.
QStringList strings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list << item.toString();
    return list;
}

} // namespace

TEST_F(EditCommand, ArrangeCommandsChangeTheStackingOrderWithUndo)
{
    const QString document = writeArrangeDocument(home);
    struct Case {
        const char* command;
        QStringList order;
        const char* undoText;
    };
    // Lists run from the bottom of the stack to the top. B and C move as one block and keep their
    // own order, although they were selected as C, B. Only D lies above them and only A below, so
    // one step forward ends where bringing to the front does, and one step backward where sending
    // to the back does.
    const Case cases[] = {
        {"arrange front", {"A", "D", "B", "C"}, "Bring to Front"},
        {"arrange back", {"B", "C", "A", "D"}, "Send to Back"},
        {"arrange forward", {"A", "D", "B", "C"}, "Bring Forward"},
        {"arrange backward", {"B", "C", "A", "D"}, "Send Backward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // No case saves, so the file stays as written and each turn of the loop starts from the
        // order A, B, C, D.
        const QByteArray script = "select C B\n" + QByteArray(c.command) + "\nstate\nundo\nstate\n";
        const EditRun run = runEdit(home, {document}, script);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        ASSERT_EQ(run.lines.size(), 2);
        const QJsonObject done = json(run.lines[0]);
        EXPECT_EQ(siteIDs(done), c.order);
        EXPECT_EQ(strings(done[QStringLiteral("undo")]), QStringList{QString::fromLatin1(c.undoText)});
        // The state reports the selection in stacking order, not in the order the ids were given
        // in.
        EXPECT_EQ(strings(done[QStringLiteral("selection")]), QStringList({"B", "C"}));
        const QJsonObject undone = json(run.lines[1]);
        EXPECT_EQ(siteIDs(undone), QStringList({"A", "B", "C", "D"}));
        EXPECT_EQ(strings(undone[QStringLiteral("redo")]), QStringList{QString::fromLatin1(c.undoText)});
        // A save writes the stacking order: the step is an edit, and its
        // undo brings the document back to the state it was opened in.
        EXPECT_TRUE(done[QStringLiteral("edited")].toBool());
        EXPECT_FALSE(undone[QStringLiteral("edited")].toBool());
    }
}

TEST_F(EditCommand, SelectionAndGroupCommandsShowInState)
{
    const QString document = writeArrangeDocument(home);
    const QByteArray script = "select-next\nstate\n"       // A
                              "select-previous\nstate\n"   // D, wrapping
                              "select A C\nselect-next\nstate\n" // after C: D
                              "select-all\ngroup\nstate\n"
                              "deselect\nungroup\nstate\n" // nothing selected: the group stays
                              "select B\nungroup\nstate\n"
                              "select B X\n"
                              "panel 1\nselect-all\nstate\n";
    const EditRun run = runEdit(home, {document}, script);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 8);
    EXPECT_EQ(strings(json(run.lines[0])[QStringLiteral("selection")]), QStringList{"A"});
    EXPECT_EQ(strings(json(run.lines[1])[QStringLiteral("selection")]), QStringList{"D"});
    EXPECT_EQ(strings(json(run.lines[2])[QStringLiteral("selection")]), QStringList{"D"});

    // The menu state as the key editor, this document, sees it: all 21 flags.
    const QJsonObject one = json(run.lines[0])[QStringLiteral("menuState")].toObject();
    // The count is exact, so a flag added to or removed from the menu state has to be changed here
    // too.
    EXPECT_EQ(one.size(), 21);
    EXPECT_TRUE(one[QStringLiteral("isEditorWindowKey")].toBool());
    EXPECT_TRUE(one[QStringLiteral("bringToFrontEnabled")].toBool());
    EXPECT_TRUE(one[QStringLiteral("canCopyCut")].toBool());
    // With a single ungrouped site selected, neither grouping command applies. Once all four sites
    // are selected and grouped, as checked next, Group is off and Ungroup is on.
    EXPECT_FALSE(one[QStringLiteral("groupEnabled")].toBool());
    EXPECT_FALSE(one[QStringLiteral("ungroupEnabled")].toBool());
    const QJsonObject grouped = json(run.lines[3])[QStringLiteral("menuState")].toObject();
    EXPECT_FALSE(grouped[QStringLiteral("groupEnabled")].toBool());
    EXPECT_TRUE(grouped[QStringLiteral("ungroupEnabled")].toBool());

    // The exact form of the two state additions, keys in menu order.
    EXPECT_TRUE(run.lines[3].endsWith(
        QStringLiteral(R"("groups": [["A", "B", "C", "D"]], "menu": {"Bring to Front": true, "Send to Back": true, )"
                       R"("Bring Forward": true, "Send Backward": true, "Group": false, "Ungroup": true, )"
                       R"("Move to Horizontal Center": true, "Move to Vertical Center": true}})")))
        << run.lines[3].toStdString();
    const QJsonObject deselected = json(run.lines[4]);
    EXPECT_TRUE(strings(deselected[QStringLiteral("selection")]).isEmpty());
    // Ungroup with nothing selected is accepted without a refusal and leaves the group as it was.
    // One member is enough later on: after B alone is selected, the same command dissolves the
    // whole group.
    EXPECT_EQ(deselected[QStringLiteral("groups")].toArray().size(), 1);
    for (const QJsonValue& enabled : deselected[QStringLiteral("menu")].toObject())
        EXPECT_FALSE(enabled.toBool());
    const QJsonObject ungrouped = json(run.lines[5]);
    EXPECT_TRUE(ungrouped[QStringLiteral("groups")].toArray().isEmpty());
    EXPECT_EQ(ungrouped[QStringLiteral("menu")].toObject()[QStringLiteral("Bring to Front")].toBool(), true);
    EXPECT_EQ(ungrouped[QStringLiteral("menu")].toObject()[QStringLiteral("Group")].toBool(), false);

    // An unknown id is refused and the selection stays.
    EXPECT_EQ(run.lines[6], QStringLiteral(R"({"refused": "select", "reason": "no site \"X\""})"));
    const QJsonObject second = json(run.lines[7]);
    // The document was built with the text T before the shape S, yet the shape is listed first, at
    // the bottom. The order of sites in a file without a stored arrangement is therefore not
    // simply their stacking order.
    EXPECT_EQ(strings(second[QStringLiteral("selection")]), QStringList({"S", "T"}));
    EXPECT_EQ(siteIDs(second), QStringList({"S", "T"}));
    // The selection commands register no undo step; Group and Ungroup one
    // each, the Ungroup with nothing selected none.
    EXPECT_EQ(strings(second[QStringLiteral("undo")]), QStringList({"Group", "Ungroup"}));
}

// What the tool's arrange and group commands made is in the saved file:
// its dump shows the order and the groups the tool reported before the save.
TEST_F(EditCommand, ArrangedAndGroupedSitesAreSavedAsTheDumpShows)
{
    const QString document = writeArrangeDocument(home);
    // On the first page A, B, C, D becomes B, C, A, D, then B and C are grouped, and then all
    // four. S lies on the second page and is brought to the front there without a panel command,
    // so selecting by id is not limited to the page shown.
    const EditRun run = runEdit(home, {document}, "select C B\narrange back\ngroup\nselect A D B C\ngroup\n"
                                                  "select S\narrange front\nstate\nsave\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 1) << run.lines.join(QLatin1Char('\n')).toStdString();
    const QJsonObject state = json(run.lines[0]);
    // The state lists the page shown; the file keeps every page's sites,
    // the shape brought over the text of its page.
    EXPECT_EQ(siteIDs(state), QStringList({"B", "C", "A", "D"}));
    // Brings two shapes of data to one: the state gives a group as a plain array of ids, the dump
    // as an object with a members key. Members become sets and groups are sorted by size, so order
    // plays no part. Two groups of equal size would have no fixed order here.
    const auto groupSets = [](const QJsonArray& groups) {
        QList<QSet<QString>> sets;
        for (const QJsonValue& members : groups) {
            const QStringList ids = strings(members.isObject() ? members[QStringLiteral("members")] : members);
            sets << QSet<QString>(ids.cbegin(), ids.cend());
        }
        std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
        return sets;
    };
    EXPECT_EQ(groupSets(state[QStringLiteral("groups")].toArray()),
              (QList<QSet<QString>>{{"B", "C"}, {"A", "B", "C", "D"}}));

    const ToolRun dump = runQmrfTool(home, {QStringLiteral("dump"), document});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    const QJsonObject arrangement = QJsonDocument::fromJson(dump.out.toUtf8())
                                        .object()[QStringLiteral("zedocument")][QStringLiteral("arrangement")]
                                        .toObject();
    // The file keeps one list for the whole design, the first page's sites and then the second's.
    // S after T means that the shape lies on top there.
    EXPECT_EQ(strings(arrangement[QStringLiteral("order")]), QStringList({"B", "C", "A", "D", "T", "S"}));
    EXPECT_EQ(groupSets(arrangement[QStringLiteral("groups")].toArray()), groupSets(state[QStringLiteral("groups")].toArray()));
}

namespace {

// Five graphic sites on panel 0, a text site and a shape site on panel 1.
QString writeEditDocument(const QTemporaryDir& dir)
{
    QList<Site> first;
    for (int i = 0; i < 5; ++i) {
        // All five sites share one pivot, so a pasted or moved site is recognised by its position
        // alone.
        Site site = makeSite(512, QStringLiteral("S%1").arg(i));
        site.placement.pivot = {1000, 500};
        first << site;
    }
    QMRFFile document = makeDocument({first, {makeSite(8, QStringLiteral("T")), makeSite(1024, QStringLiteral("H"))}});
    document.zedocument.greetingCard.panels[1].sites[0].placement.type = 1;
    const QString path = dir.filePath(QStringLiteral("edits.qmrf"));
    writeFile(path, *document.serialize());
    return path;
}

// An id that is not on the page gives an empty array, so a comparison with a position fails with a
// readable message.
QJsonArray pivotOf(const QJsonObject& state, const QString& id)
{
    for (const QJsonValue& site : state[QStringLiteral("sites")].toArray()) {
        if (site[QStringLiteral("id")].toString() == id)
            return site[QStringLiteral("pivot")].toArray();
    }
    return {};
}

} // namespace

TEST_F(EditCommand, EditsWithUndoDeleteAndPasteThroughTheTool)
{
    const QString doc = writeEditDocument(home);
    // The delete is undone and then two pastes follow, which drops it from the redo list. The save
    // comes after the second paste, so the last undo and redo step away from the saved state and
    // back to it.
    const QByteArray script = "select S1 S3\n"
                              "delete\n"
                              "state\n"
                              "undo\n"
                              "state\n"
                              "select S0\n"
                              "copy\n"
                              "paste\n"
                              "paste\n"
                              "state\n"
                              "save\n"
                              "undo\n"
                              "state\n"
                              "redo\n"
                              "state\n";
    const EditRun run = runEdit(home, {doc}, script);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 5) << run.lines.join(QLatin1Char('\n')).toStdString();

    const QJsonObject deleted = json(run.lines[0]);
    EXPECT_EQ(siteIDs(deleted), QStringList({"S0", "S2", "S4"}));
    EXPECT_EQ(deleted[QStringLiteral("undo")].toArray(), QJsonArray({"Delete Object(s)"}));
    EXPECT_TRUE(deleted[QStringLiteral("edited")].toBool());
    const QJsonObject restored = json(run.lines[1]);
    EXPECT_EQ(siteIDs(restored), QStringList({"S0", "S1", "S2", "S3", "S4"}));
    // The edited mark follows the place in the undo history, so undoing the only step brings back
    // the unedited state although no save was made.
    EXPECT_FALSE(restored[QStringLiteral("edited")].toBool());

    const QJsonObject pasted = json(run.lines[2]);
    EXPECT_TRUE(pasted[QStringLiteral("clipboard")].toBool());
    EXPECT_EQ(pasted[QStringLiteral("undo")].toArray(),
              QJsonArray({"Paste Object", "Paste Object"})) << "the undone delete was dropped";
    // Pasted sites are recognised by the prefix of the ids the tool gives them, which none of the
    // document's own ids has. They are collected in stacking order, so the first paste is the
    // lower one.
    QStringList newIDs;
    for (const QString& id : siteIDs(pasted)) {
        if (id.startsWith(QLatin1String("site_")))
            newIDs << id;
    }
    ASSERT_EQ(newIDs.size(), 2);
    EXPECT_NE(newIDs[0], newIDs[1]);
    // S0 (100 x 50 at 1000, 500) sits 26 units inside the right edge of its
    // 2048-wide page: the first paste is held there going right, so it goes
    // left (and down) by the offset; the second goes on from the first in
    // the same direction, never landing on it.
    EXPECT_EQ(pivotOf(pasted, newIDs[0]), QJsonArray({900, 600}));
    EXPECT_EQ(pivotOf(pasted, newIDs[1]), QJsonArray({800, 700}));
    EXPECT_TRUE(json(run.lines[3])[QStringLiteral("edited")].toBool()) << "undo after save";
    EXPECT_FALSE(json(run.lines[4])[QStringLiteral("edited")].toBool()) << "redo back to the saved state";
}

// The tool copies the whole selection with its group and pastes all of it,
// selected, in its stacking order, into the saved file.
TEST_F(EditCommand, ASelectionAndItsGroupPasteWholeThroughTheTool)
{
    const QString doc = writeEditDocument(home);
    // S1 and S2 are grouped and S4 stays outside, so the paste has to bring a group and a single
    // site together and must not draw the third into the group.
    const QByteArray script = "select S1 S2\n"
                              "group\n"
                              "select S1 S2 S4\n"
                              "copy\n"
                              "paste\n"
                              "state\n"
                              "save\n";
    const EditRun run = runEdit(home, {doc}, script);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 1) << run.lines.join(QLatin1Char('\n')).toStdString();
    const QJsonObject state = json(run.lines[0]);
    EXPECT_EQ(state[QStringLiteral("clipboardSites")].toInt(), 3);
    const QStringList ids = siteIDs(state);
    ASSERT_EQ(ids.size(), 8);
    // Five sites were there and three are added on top, so the copies are the entries from index
    // 5, in the order S1, S2, S4.
    const QStringList pasted = ids.mid(5);
    for (const QString& id : pasted)
        EXPECT_TRUE(id.startsWith(QLatin1String("site_"))) << id.toStdString();
    QStringList selected = strings(state[QStringLiteral("selection")]);
    QStringList expected = pasted;
    selected.sort();
    expected.sort();
    EXPECT_EQ(selected, expected) << "the pasted sites are selected";
    bool pastedGroup = false;
    for (const QJsonValue& group : state[QStringLiteral("groups")].toArray()) {
        const QStringList members = strings(group);
        // The first two copies are those of S1 and S2. Their new ids are not known beforehand, so
        // they are sorted to be compared with the state's list of members, which this check
        // expects in sorted order.
        QStringList copies = pasted.mid(0, 2);
        copies.sort();
        pastedGroup |= members == copies;
    }
    EXPECT_TRUE(pastedGroup) << "the copies of S1 and S2 are grouped";
    const auto saved = QMRFFile::parse(readFile(doc));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->zedocument.greetingCard.panels[0].sites.size(), 8);
}

TEST_F(EditCommand, GeometryStyleAndArcCommandsWithRefusals)
{
    const QString doc = writeEditDocument(home);
    const QString garbage = home.filePath(QStringLiteral("garbage.bin"));
    // The file begins with the signature of a binary property list, so a check of the first bytes
    // alone would let it through; the refusal has to come from reading the rest.
    writeFile(garbage, "bplist00 certainly not a site");
    const QString copied = home.filePath(QStringLiteral("copied.bin"));
    // Good and bad commands are mixed on purpose. Five must be refused: the move by nan, the turn
    // by inf, the second arc up, the shape style on a text, and the paste of garbage. Each of the
    // eight others that edit adds one undo step.
    const QByteArray script = "move S0 10 -5\n"
                              "move S0 nan 0\n"
                              "rotate S0 inf\n"
                              "rotate S0 0.5\n"
                              "resize S0 40 30\n"
                              "skew S0 0.25\n"
                              "select S1 S2\n"
                              "move-group 1 2\n"
                              "select T\n"
                              "arc up\n"
                              "arc up\n"
                              "text T Hello there\n"
                              "shape-style H #FF000080 #0000FFFF 2\n"
                              "shape-style T #FF000080 #0000FFFF 2\n"
                              "state\n"
                              "select H\n"
                              "copy\n"
                              "clipboard-get com.tallowby.tqy.site " + copied.toUtf8() + "\n"
                              "clipboard-set com.tallowby.tqy.site " + garbage.toUtf8() + "\n"
                              "paste\n"
                              "state\n";
    const EditRun run = runEdit(home, {doc}, script);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList refused;
    QList<QJsonObject> states;
    // Refusals and states arrive in one stream and are told apart by their key. Keeping them in
    // two lists leaves the checks below free of line numbers.
    for (const QString& line : run.lines) {
        const QJsonObject object = json(line);
        if (object.contains(QStringLiteral("refused")))
            refused << object[QStringLiteral("refused")].toString();
        else
            states << object;
    }
    EXPECT_EQ(refused, QStringList({"move", "rotate", "arc", "shape-style", "paste"}));
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states[0][QStringLiteral("undo")].toArray(),
              QJsonArray({"Move Object", "Rotate Object", "Resize Object", "Skew Object", "Move Group", "Arc Up",
                          "Change Text", "Change Shape Style"}));
    // The move adds 10 and -5 to 1000, 500. The later turn, resize and skew leave the pivot where
    // it is. S2 moved by 1, 2 with its group command.
    EXPECT_EQ(pivotOf(states[0], QStringLiteral("S0")), QJsonArray({1010, 495}));
    EXPECT_EQ(pivotOf(states[0], QStringLiteral("S2")), QJsonArray({1001, 502}));
    EXPECT_TRUE(states[0][QStringLiteral("clipboard")].toBool() == false);
    // What copy put there is a binary property list of one site.
    EXPECT_TRUE(readFile(copied).startsWith("bplist00"));
    // The garbage was refused and changed nothing.
    EXPECT_FALSE(states[1][QStringLiteral("clipboard")].toBool());
    // Still the eight steps of the first state: a refused paste leaves no entry in the undo list.
    EXPECT_EQ(states[1][QStringLiteral("undo")].toArray().size(), 8);
    EXPECT_EQ(siteIDs(states[1]), siteIDs(states[0]));
}

namespace {

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Without the resolution chunk: 72 dots per inch.
    QByteArray out = bytes.left(8);
    // A PNG is an 8-byte signature followed by chunks of a 4-byte big-endian length, a 4-byte
    // type, the data and a 4-byte checksum. A chunk therefore takes 12 bytes more than its length
    // says; pHYs with 9 bytes of data takes 21. Each chunk is copied whole, so its checksum stays
    // right, and the loop ends when fewer than 12 bytes are left.
    for (qsizetype at = 8; at + 12 <= bytes.size();) {
        const qsizetype whole = 12 + qFromBigEndian<quint32>(bytes.constData() + at);
        if (bytes.mid(at + 4, 4) != "pHYs")
            out += bytes.mid(at, whole);
        at += whole;
    }
    return out;
}

// A PNG file of one colour in `dir`, of 72 dots per inch; its path.
QString pictureIn(const QTemporaryDir& dir, const QString& name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    writeFile(path, pngBytes(image));
    return path;
}

// A 200 by 200 panel in a document of 72 units an inch at 72 dpi, holding an
// empty frame F.
QString writeFrameDocument(const QTemporaryDir& dir)
{
    QMRFFile document = makeDocument({{makeSite(2560, QStringLiteral("F"))}});
    auto& card = document.zedocument.greetingCard;
    // With 72 units an inch and 72 dots an inch, one layout unit is one pixel of a picture at 72
    // dpi, so expected sizes can be read straight from pixel counts.
    card.layoutInch = 72;
    card.dpi = 72;
    card.panels[0].layoutWidth = 200;
    card.panels[0].layoutHeight = 200;
    const QString path = dir.filePath(QStringLiteral("frame.qmrf"));
    writeFile(path, *document.serialize());
    return path;
}

// Gives the whole entry of one site, or an empty object when the page has none of that id, so
// lookups on the result fail by value and do not crash.
QJsonObject siteOf(const QJsonObject& state, const QString& id)
{
    for (const QJsonValue& site : state[QStringLiteral("sites")].toArray()) {
        if (site[QStringLiteral("id")].toString() == id)
            return site.toObject();
    }
    return {};
}

} // namespace

TEST_F(EditCommand, ImagesAndFramePicturesThroughTheTool)
{
    const QString doc = writeFrameDocument(home);
    const QString wide = pictureIn(home, QStringLiteral("wide picture.png"), {400, 100}, Qt::red);
    const QString small = pictureIn(home, QStringLiteral("small.png"), {50, 80}, Qt::green);
    const QString photo = pictureIn(home, QStringLiteral("photo.png"), {300, 200}, Qt::blue);
    // The frame's picture is prepared in the background, so the wait has to stand before the
    // transform, which is meant for the picture once it is in place. The undo and redo after it
    // must end with the transform applied, as the saved file is checked for it.
    const QString script = QStringLiteral("insert-image %1\n"
                                          "insert-image %2\n"
                                          "frame-image F %3\n"
                                          "wait\n"
                                          "frame-transform F 10 -4 1.5 1.5707963267948966\n"
                                          "undo\n"
                                          "redo\n"
                                          "state\n"
                                          "save\n")
                               .arg(wide, small, photo);
    const EditRun good = runEdit(home, {doc}, script.toUtf8());
    ASSERT_EQ(good.exitCode, 0) << good.err.toStdString();
    ASSERT_EQ(good.lines.size(), 1) << good.lines.join(QLatin1Char('\n')).toStdString();
    const QJsonObject state = json(good.lines[0]);
    EXPECT_EQ(strings(state[QStringLiteral("undo")]),
              QStringList({"Add Object", "Add Object", "Change Frame Image", "Transform Frame Image"}));
    // The inserted sites, in the order they came.
    QList<QJsonObject> inserted;
    for (const QJsonValue& site : state[QStringLiteral("sites")].toArray()) {
        if (site[QStringLiteral("id")].toString() != QLatin1String("F"))
            inserted << site.toObject();
    }
    ASSERT_EQ(inserted.size(), 2);
    struct Expected {
        double length, breadth;
        QJsonArray image;
    };
    // The wide picture is shrunk to 190 of the panel's 200 units and keeps its shape: 190 times
    // 100 / 400 is 47.5. The small one fits and keeps one unit a pixel. The image field still
    // gives the pixel size of the picture itself.
    const Expected expected[] = {{190, 47.5, {400, 100}}, {50, 80, {50, 80}}};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject& site = inserted[i];
        EXPECT_EQ(site[QStringLiteral("type")].toInt(), 512);
        EXPECT_DOUBLE_EQ(site[QStringLiteral("length")].toDouble(), expected[i].length);
        EXPECT_DOUBLE_EQ(site[QStringLiteral("breadth")].toDouble(), expected[i].breadth);
        EXPECT_EQ(site[QStringLiteral("image")].toArray(), expected[i].image);
    }
    EXPECT_EQ(state[QStringLiteral("thumbnails")].toInt(), 0);

    // The saved frame holds the picture as a PDF and the transform in layout
    // units (the canvas is the panel's own size here).
    const auto saved = QMRFFile::parse(readFile(doc));
    ASSERT_TRUE(saved);
    const Site& frame = saved->zedocument.greetingCard.panels[0].sites[0];
    ASSERT_TRUE(frame.photoPlacement);
    EXPECT_DOUBLE_EQ(frame.photoPlacement->delta.x, 10);
    EXPECT_DOUBLE_EQ(frame.photoPlacement->delta.y, -4);
    EXPECT_EQ(frame.photoPlacement->scale, 1.5);
    // The script gives the turn in radians and the file stores degrees: 1.5707963267948966 is half
    // of pi and becomes 90.
    EXPECT_DOUBLE_EQ(frame.photoPlacement->rotate, 90);
    bool pdf = false;
    for (const auto& entry : saved->zedocument.resource.graphicData.entries) {
        // A frame names its picture by the id of a resource entry, so the entry is looked up by
        // that id and not by its place in the list.
        if (entry.resID == frame.photoUUID)
            pdf = entry.dataBase64.bytes()->startsWith("%PDF");
    }
    EXPECT_TRUE(pdf);
    EXPECT_EQ(saved->zedocument.resource.graphicData.entries.size(), 3) << "two PNGs and the frame's PDF";
}

// Camera and phone photos pass the decoder's memory limit at their own size:
// the tool inserts them and frames them, the saved design keeps the photo as
// it came, and the page draws it.
TEST_F(EditCommand, CameraPhotosAreInsertedFramedSavedAndDrawn)
{
    const QString doc = writeFrameDocument(home);
    // In the user's home: a picture of the user's own, embedded in the design.
    const QString photo = home.filePath(QStringLiteral("Pictures/phone photo.jpg"));
    const QString framed = home.filePath(QStringLiteral("Pictures/camera photo.jpg"));
    writeFile(photo, readFile(bigPhoto({12000, 8000})));
    writeFile(framed, readFile(bigPhoto({8000, 6000})));
    const EditRun run = runEdit(
        home, {doc}, QStringLiteral("frame-image F %1\ninsert-image %2\nwait\nstate\nsave\n").arg(framed, photo).toUtf8());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 1) << run.lines.join(QLatin1Char('\n')).toStdString();
    const QJsonObject state = json(run.lines[0]);
    // The frame's picture is converted on a worker: its step comes last.
    EXPECT_EQ(strings(state[QStringLiteral("undo")]), QStringList({"Add Object", "Change Frame Image"}));
    const QJsonArray sites = state[QStringLiteral("sites")].toArray();
    ASSERT_EQ(sites.size(), 2);
    const QJsonObject inserted = sites[1].toObject();
    // The stated size is that of the photo in full, even though it is drawn far smaller. At 190
    // units across, its height on the page is 190 times 8000 / 12000, about 126.7.
    EXPECT_EQ(inserted[QStringLiteral("image")].toArray(), QJsonArray({12000, 8000}));
    EXPECT_DOUBLE_EQ(inserted[QStringLiteral("length")].toDouble(), 190);

    const auto saved = QMRFFile::parse(readFile(doc));
    ASSERT_TRUE(saved);
    const Site& frame = saved->zedocument.greetingCard.panels[0].sites[0];
    // Reduces the stored entries to a list that can be compared: the frame's picture is known only
    // as a PDF and gets a label, and any other entry stands with its full bytes. The comparison
    // then checks count, order and the untouched photo in one step.
    const QList<QByteArray> kinds = [&] {
        QList<QByteArray> found;
        for (const auto& entry : saved->zedocument.resource.graphicData.entries)
            found << (entry.resID == frame.photoUUID ? QByteArray("frame PDF") : *entry.dataBase64.bytes());
        return found;
    }();
    EXPECT_EQ(kinds, QList<QByteArray>({readFile(photo), "frame PDF"})) << "the photo as it came";

    // Drawn at 72 dpi: the photo fills 190 of the 200 points across, its quarters in place.
    const QString png = home.filePath(QStringLiteral("page.png"));
    const ToolRun render = runQmrfTool(home, {QStringLiteral("render"), doc, png, QStringLiteral("--dpi"),
                                              QStringLiteral("72")});
    ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
    const QImage page(png);
    ASSERT_EQ(page.size(), QSize(200, 200));
    const QColor expected[] = {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220), QColor(230, 220, 20)};
    // The photo is centred on the page and covers x from 5 to 195 and y from about 37 to 163.
    // These points are the middles of its four quarters, far from the edges where colours mix.
    const QPoint at[] = {{52, 68}, {147, 68}, {52, 131}, {147, 131}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(closeColour(page.pixelColor(at[i]), expected[i], 24)) << i;
}

// A drawing inserted through the tool is kept as it came and drawn sharp at
// any resolution once saved and opened again; a PDF's first page fills a frame.
TEST_F(EditCommand, ADrawingAndAPdfAreInsertedFramedSavedAndDrawn)
{
    const QString doc = writeFrameDocument(home);
    const QString drawing = home.filePath(QStringLiteral("Pictures/halves.svg"));
    // The drawing states 2 by 1 inches for a view box of 200 by 100, half red and half blue. The
    // single upright border in the middle is what the sharpness check measures later.
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in" viewBox="0 0 200 100">)"
                           R"(<rect width="100" height="100" fill="#ff0000"/>)"
                           R"(<rect x="100" width="100" height="100" fill="#0000ff"/></svg>)";
    writeFile(drawing, svg);
    const QString pdf = home.filePath(QStringLiteral("Pictures/page.pdf"));
    {
        // The block's end matters: the objects go in reverse order, painter first, then writer,
        // then file, so the PDF is finished and closed before the tool reads it.
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QSizeF(1, 1), QPageSize::Inch));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::green);
    }
    const EditRun run = runEdit(
        home, {doc}, QStringLiteral("frame-image F %1\ninsert-image %2\nwait\nstate\nsave\n").arg(pdf, drawing).toUtf8());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 1) << run.lines.join(QLatin1Char('\n')).toStdString();
    const QJsonArray sites = json(run.lines[0])[QStringLiteral("sites")].toArray();
    ASSERT_EQ(sites.size(), 2);
    EXPECT_NEAR(sites[1][QStringLiteral("length")].toDouble(), 144, 0.5) << "2 inches at 72 units an inch";

    const auto saved = QMRFFile::parse(readFile(doc));
    ASSERT_TRUE(saved);
    const Site& frame = saved->zedocument.greetingCard.panels[0].sites[0];
    QList<QByteArray> kinds;
    QImage framed;
    for (const auto& entry : saved->zedocument.resource.graphicData.entries) {
        const QByteArray bytes = *entry.dataBase64.bytes();
        kinds << (entry.resID == frame.photoUUID ? QByteArray("frame PDF") : bytes);
        // The frame's entry is also decoded, because a label in the list only shows that the entry
        // exists and not that it holds the right page.
        if (entry.resID == frame.photoUUID)
            framed = FramePhoto::decode(bytes);
    }
    EXPECT_EQ(kinds, QList<QByteArray>({svg, "frame PDF"})) << "the drawing as it came";
    // The frame holds the PDF's page, green.
    ASSERT_FALSE(framed.isNull());
    EXPECT_TRUE(closeColour(framed.pixelColor(framed.width() / 2, framed.height() / 2), QColor(0, 255, 0), 16));

    // At ten times its stated resolution and at 72 dpi, the halves meet sharply.
    for (const char* dpi : {"900", "72"}) {
        SCOPED_TRACE(dpi);
        const QString png = home.filePath(QStringLiteral("page.png"));
        const ToolRun render = runQmrfTool(home, {QStringLiteral("render"), doc, png, QStringLiteral("--dpi"),
                                                  QString::fromLatin1(dpi)});
        ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
        const QImage page(png);
        const std::optional<int> edge = redBlueEdgeWidth(page);
        ASSERT_TRUE(edge);
        // At most one column of pixels may be neither red nor blue, which allows for a border that
        // falls inside a pixel.
        EXPECT_LE(*edge, 1);
    }
}

// A PDF of several pages inserted through the tool says which page it took,
// and that page prints sharp at a printer's resolution once saved.
TEST_F(EditCommand, APdfOfSeveralPagesSaysWhichPageItTookAndPrintsSharp)
{
    const QString doc = writeFrameDocument(home);
    const QString pdf = home.filePath(QStringLiteral("two pages.pdf"));
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QSizeF(2, 1), QPageSize::Inch));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width() / 2, writer.height()), Qt::red);
        // The blue half takes what is left of the width, so an odd width leaves no unpainted
        // column between the halves that would spoil the edge measured below.
        painter.fillRect(QRect(writer.width() / 2, 0, writer.width() - writer.width() / 2, writer.height()), Qt::blue);
        writer.newPage();
        // The second page is plain green. If the tool took it in place of the first, no red and
        // blue edge would be found.
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::green);
    }
    const EditRun run = runEdit(home, {doc}, QStringLiteral("insert-image %1\nwait\nsave\n").arg(pdf).toUtf8());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The script never asks for the state, so the single line is the note. It is an answer that
    // goes with a successful insert, unlike a refusal.
    ASSERT_EQ(run.lines.size(), 1) << run.lines.join(QLatin1Char('\n')).toStdString();
    const QJsonObject noted = json(run.lines[0]);
    EXPECT_EQ(noted[QStringLiteral("noted")].toString(), QStringLiteral("insert-image"));
    EXPECT_TRUE(noted[QStringLiteral("note")].toString().contains(QStringLiteral("page 1")))
        << run.lines[0].toStdString();
    EXPECT_TRUE(noted[QStringLiteral("note")].toString().contains(QStringLiteral("2 pages")))
        << run.lines[0].toStdString();

    const QString png = home.filePath(QStringLiteral("page.png"));
    const ToolRun render =
        runQmrfTool(home, {QStringLiteral("render"), doc, png, QStringLiteral("--dpi"), QStringLiteral("300")});
    ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
    // Measured at 300 dpi, well above the 72 dots an inch of the design, so a page kept only at
    // the design's own resolution would show a soft border.
    const std::optional<int> edge = redBlueEdgeWidth(QImage(png));
    ASSERT_TRUE(edge) << "page 1, red beside blue, is drawn";
    EXPECT_LE(*edge, 1);
}

TEST_F(EditCommand, AFrameDeletedBeforeItsPictureIsReadyGetsNoChange)
{
    const QString doc = writeFrameDocument(home);
    const QString photo = pictureIn(home, QStringLiteral("photo.png"), {3000, 2000}, Qt::blue);
    // The delete stands between the frame command and the wait, so the picture may become ready
    // only after its frame is gone. It must then add no undo step and must not bring the frame
    // back: the delete is the only step and the page is empty.
    const EditRun run =
        runEdit(home, {doc}, QStringLiteral("select F\nframe-image F %1\ndelete\nwait\nstate\n").arg(photo).toUtf8());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 1);
    const QJsonObject state = json(run.lines[0]);
    EXPECT_EQ(strings(state[QStringLiteral("undo")]), QStringList({"Delete Object(s)"}));
    EXPECT_TRUE(siteIDs(state).isEmpty());
}

TEST_F(EditCommand, SaveAsConvertsAndAFailedSaveKeepsTheOldFile)
{
    const QString old = home.filePath(QStringLiteral("old units.qmrf"));
    // The fixture is copied into the home first, so no command of the script can reach the shared
    // file.
    writeFile(old, readFile(fixturePath(QStringLiteral("old-units-card.qmrf"))));
    const QString converted = home.filePath(QStringLiteral("converted.qmrf"));
    const QString nowhere = home.filePath(QStringLiteral("missing/x.qmrf"));
    // After the good save-as to the converted file and the failed one to a missing folder, the
    // plain save has to go to the converted file. It prints nothing, so the two lines are the
    // refusal and the state.
    const EditRun run = runEdit(home, {old}, QStringLiteral("wait\nsave-as %1\nsave-as %2\nsave\nstate\n")
                                                 .arg(converted, nowhere)
                                                 .toUtf8());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 2);
    const QJsonObject refusal = json(run.lines[0]);
    EXPECT_EQ(refusal[QStringLiteral("refused")].toString(), QStringLiteral("save-as"));
    EXPECT_TRUE(refusal[QStringLiteral("reason")].toString().startsWith(QStringLiteral("Save file error: ")));
    // Sizes in the new units, in the state and the file the last good Save As named.
    const QJsonObject text = siteOf(json(run.lines[1]), QStringLiteral("OLD-TEXT-1"));
    // The old card has 1000 units an inch and the new form 4096, a factor of 4.096: a length of
    // 3000 becomes 12288 and a panel width of 5000 becomes 20480.
    EXPECT_DOUBLE_EQ(text[QStringLiteral("length")].toDouble(), 3000 * 4.096);
    // The embedded picture of the graphic site is decoded.
    EXPECT_EQ(siteOf(json(run.lines[1]), QStringLiteral("OLD-GRAPHIC-1"))[QStringLiteral("image")].toArray(),
              QJsonArray({3, 2}));
    const auto saved = QMRFFile::parse(readFile(converted));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->zedocument.greetingCard.layoutInch, 4096.0);
    EXPECT_EQ(saved->zedocument.greetingCard.panels[0].layoutWidth, 5000 * 4.096);
    EXPECT_EQ(saved->zedocument.greetingCard.projectType, ProjectType::greetingCard);
    EXPECT_FALSE(QFile::exists(nowhere));

    // On a nearly full disk the save fails, says so, and the file stays.
    QMRFFile big = *QMRFFile::parse(readFile(old));
    QMRFFile::Resource::GraphicData::DataEntry noise;
    noise.resID = QStringLiteral("NOISE");
    // 300 KiB of data become 400 KiB as Base64. The limit of 128 blocks used below is 64 or 128
    // KiB, depending on the shell's block size, so the save cannot fit in either case.
    QByteArray bytes(300 * 1024, 0);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) % 251);
    noise.dataBase64 = Base64Text::fromBytes(bytes);
    big.zedocument.resource.graphicData.entries.append(noise);
    // Drawn by a site: a file keeps only the pictures its sites draw.
    Site noisy = makeSite(512, QStringLiteral("NOISY"));
    // The part after ResID= names the resource entry, and this is the link that makes the site
    // draw the noise.
    noisy.miscGraphicFile = QStringLiteral("noise.png?ResID=NOISE");
    big.zedocument.greetingCard.panels[0].sites.append(noisy);
    const QString full = home.filePath(QStringLiteral("full.qmrf"));
    writeFile(full, *big.serialize());
    const QByteArray before = readFile(full);
    const EditRun failed = runEdit(home, {full}, "move OLD-TEXT-1 1 1\nsave\nstate\n", 128);
    // A save that fails is refused like any other command: the run goes on and ends with 0, so a
    // caller has to read the answers to notice it.
    ASSERT_EQ(failed.exitCode, 0) << failed.err.toStdString();
    ASSERT_EQ(failed.lines.size(), 2);
    EXPECT_EQ(json(failed.lines[0])[QStringLiteral("refused")].toString(), QStringLiteral("save"));
    EXPECT_TRUE(json(failed.lines[0])[QStringLiteral("reason")].toString().startsWith(QStringLiteral("Save file error: ")));
    // The move is still unsaved, so the document has to stay marked as edited, and the file must
    // hold the same bytes as before the attempt.
    EXPECT_TRUE(json(failed.lines[1])[QStringLiteral("edited")].toBool());
    EXPECT_EQ(readFile(full), before);
}

// A graphic copied in one run of the tool and pasted into another design in
// another run arrives with its picture: drawn, and saved in that design.
// Pasted into its own design it shares the picture that design holds.
TEST_F(EditCommand, AGraphicPastedIntoAnotherDesignBringsItsPicture)
{
    QImage leaf(5, 4, QImage::Format_RGB32);
    leaf.fill(Qt::green);
    Site graphic = makeSite(512, QStringLiteral("LEAF"));
    // The site refers to its picture by the resource id in this name and holds no picture data
    // itself, so a paste that copied only the site would arrive without one.
    graphic.miscGraphicFile = QStringLiteral("Leaf.png?ResID=LEAF-PICTURE");
    QMRFFile source = makeDocument({{graphic}});
    QMRFFile::Resource::GraphicData::DataEntry picture;
    picture.resID = QStringLiteral("LEAF-PICTURE");
    picture.category = 2;
    picture.dataBase64 = Base64Text::fromBytes(pngBytes(leaf));
    source.zedocument.resource.graphicData.entries = {picture};
    source.zedocument.resource.graphicData.dataCount = 1;
    const QString sourcePath = home.filePath(QStringLiteral("card.qmrf"));
    writeFile(sourcePath, *source.serialize());
    const QString targetPath = home.filePath(QStringLiteral("certificate.qmrf"));
    // The receiving design has one page and neither sites nor pictures, so what is found in it
    // afterwards came with the paste.
    writeFile(targetPath, *makeDocument({{}}).serialize());
    const QString copied = home.filePath(QStringLiteral("copied.bin"));

    const QString ownPath = home.filePath(QStringLiteral("card-pasted.qmrf"));
    // The copied bytes are written to a file and read back in the second run, since each run is a
    // process of its own. The paste that follows goes into the same design and is saved under a
    // new name, which leaves the source file as it was.
    const EditRun copy = runEdit(home, {sourcePath},
                                 "select LEAF\ncopy\nclipboard-get com.tallowby.tqy.site " + copied.toUtf8()
                                     + "\npaste\nsave-as " + ownPath.toUtf8() + "\n");
    ASSERT_EQ(copy.exitCode, 0) << copy.err.toStdString();
    // Into its own design: shared, not added again.
    const auto own = QMRFFile::parse(readFile(ownPath));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->zedocument.greetingCard.panels[0].sites.size(), 2);
    // Two sites and one entry: both graphics refer to the same stored picture.
    EXPECT_EQ(own->zedocument.resource.graphicData.entries.size(), 1);

    const EditRun paste = runEdit(home, {targetPath},
                                  "clipboard-set com.tallowby.tqy.site " + copied.toUtf8() + "\npaste\nsave\nstate\n");
    ASSERT_EQ(paste.exitCode, 0) << paste.err.toStdString();
    ASSERT_FALSE(paste.lines.isEmpty());
    const auto saved = QMRFFile::parse(readFile(targetPath));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->zedocument.resource.graphicData.entries.size(), 1);
    EXPECT_EQ(saved->zedocument.resource.graphicData.entries[0].resID, QStringLiteral("LEAF-PICTURE"));
    // Compared byte for byte, so the picture must not be decoded and encoded again on its way
    // through the clipboard.
    EXPECT_EQ(saved->zedocument.resource.graphicData.entries[0].dataBase64.bytes(), pngBytes(leaf));
    // Drawn from the design alone, nothing missing.
    const QString png = home.filePath(QStringLiteral("certificate.png"));
    const ToolRun render = runQmrfTool(home, {QStringLiteral("render"), targetPath, png});
    EXPECT_EQ(render.exitCode, 0) << render.err.toStdString();
    // The drawing may succeed with a picture left out and only mention it in the error output, so
    // the exit code alone would not show the loss.
    EXPECT_FALSE(render.err.contains(QStringLiteral("missing"))) << render.err.toStdString();
    const QImage page(png);
    ASSERT_FALSE(page.isNull());
    // Counts the clearly green pixels over the whole page, so the check does not depend on where
    // the paste put the leaf or how large it is drawn.
    int green = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x)
            green += page.pixelColor(x, y).green() > 200 && page.pixelColor(x, y).red() < 50 ? 1 : 0;
    }
    EXPECT_GT(green, 0) << "the leaf is drawn";
}
