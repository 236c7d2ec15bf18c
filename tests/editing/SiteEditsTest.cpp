// The edits of the document controller: what each changes, its undo step,
// the edited flag, the clipboard of sites and what it refuses.
#include "EditingTestSupport.h"

#include "editing/EditorWindowLink.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "document/SiteClipboard.h"
#include "document/SiteLookup.h"
#include "editing/SiteSelectionManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QUndoStack>
#include <QWindow>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

using namespace testedit;

namespace {

using Placement = Site::Placement;
// NaN compares unequal to everything, itself included, so the cases that feed it in judge the
// returned bool and the untouched document, and never look for the value itself.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The site ids of every panel, in panel order.
QList<QStringList> idsByPanel(const QMRFFile& document)
{
    // Panels and sites are walked in stored order, so comparing two results checks both which
    // sites are there and where each one stands. A site without an id shows as "?" and keeps its
    // slot, so it still counts in the comparison.
    QList<QStringList> result;
    for (const auto& panel : document.zedocument.greetingCard.panels) {
        QStringList ids;
        for (const Site& site : panel.sites)
            ids << site.siteUUID.value_or(QStringLiteral("?"));
        result << ids;
    }
    return result;
}

// Gives the same shape as idsByPanel: entry [p][i] here belongs to the id at [p][i] there. A test
// that compares both before and after an undo checks that each site came back in its place and
// with its geometry.
QList<QList<Placement>> placementsByPanel(const QMRFFile& document)
{
    QList<QList<Placement>> result;
    for (const auto& panel : document.zedocument.greetingCard.panels) {
        QList<Placement> placements;
        for (const Site& site : panel.sites)
            placements << site.placement;
        result << placements;
    }
    return result;
}

// Length and breadth are left as makeSite sets them. The page-edge checks below count on 100 by 50
// units, that is 50 and 25 from the pivot to the edges, so another default size there would upset
// their numbers. Type 1 is the unbent placement, the one that a request to remove an arc leads
// back to.
Site placedSite(qint64 type, const QString& id, double x, double y)
{
    Site site = makeSite(type, id);
    site.placement.pivot = {x, y};
    site.placement.type = 1;
    return site;
}

void putOnClipboard(const QByteArray& bytes)
{
    // The clipboard takes ownership of the mime data in setMimeData, so it is not deleted here.
    // The call replaces the whole content, which leaves nothing of an earlier copy for the next
    // paste to find.
    auto* data = new QMimeData;
    data->setData(QMRFFileHandler::siteClipboardType, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

// A handler over an open document, its window's undo stack, a link that
// makes it the key editor, a beep counter and a fixed text measure.
class SiteEdits : public ::testing::Test {
protected:
    // makeOptions runs while the members are still being constructed. Its lambdas capture this and
    // read beeps, textSize and window, which are declared before services and so exist by then and
    // outlive it.
    SiteEdits() : services(center, makeOptions()) {}
    // Moves of `workerSites` sites or more are worked out on the worker.
    explicit SiteEdits(qsizetype workerSites) : services(center, makeOptions(workerSites)) {}

    // Without an argument the threshold keeps the default of EditingServices::Options. Passing 0
    // has to differ from passing nothing, as it sends every group move to the worker, hence the
    // optional instead of a plain number.
    EditingServices::Options makeOptions(std::optional<qsizetype> workerSites = std::nullopt)
    {
        EditingServices::Options options;
        if (workerSites)
            options.groupMoveWorkerSites = *workerSites;
        options.notificationDelay = std::chrono::milliseconds(20);
        options.beep = [this] { ++beeps; };
        // The text is ignored and textSize is read at the time of the call. A test can therefore
        // change the measured size after the services are built, as the one that sets {144, 36}
        // before changing a text does.
        options.measureText = [this](const RichText&) { return textSize; };
        // Names this fixture's window as the key one for as long as the test runs. An editor
        // linked to another window is thus not the key editor, whatever order the links were made
        // in.
        options.panelEnvironment.keyWindow = [this] { return &window; };
        return options;
    }

    void open(const QMRFFile& document)
    {
        // Goes through a real file, always under the same name, so a test can read doc.qmrf back
        // after a save. A failed ASSERT leaves this helper but not the test that called it.
        wrapper = openWritten(handler, dir.filePath(QStringLiteral("doc.qmrf")), document);
        ASSERT_TRUE(wrapper);
        // When a link is still held, the new one is constructed before the old one is destroyed.
        // Loops that call link.reset() at the end of a round avoid that overlap. The key window is
        // updated afterwards, once the link is there to be found.
        link = std::make_unique<EditorWindowLink>(services, wrapper, &stack, &window);
        services.panelState().updateKeyWindow(&window);
    }

    // Five sites on panel 0, one each on panels 1 and 2.
    void openFiveSites()
    {
        // S0 to S4 stand at x = 0, 100, 200, 300 and 400, with y = 50 throughout. Later
        // expectations are built on these numbers: S1 at (100, 50) moved by (10, -5) has to end at
        // (110, 45). Because the x values differ, a site can also be recognised by its place
        // alone.
        QList<Site> first;
        for (int i = 0; i < 5; ++i)
            first << placedSite(512, QStringLiteral("S%1").arg(i), 100.0 * i, 50);
        open(makeDocument({first, {placedSite(8, "T1", 0, 0)}, {placedSite(1024, "H2", 10, 20)}}));
    }

    // Needs an open document. Tests that compare with an earlier state take a copy of the result,
    // since the handler's document changes under them.
    const QMRFFile& doc() const { return *handler.qmrfFile(); }
    // For ids that the document holds: the expectation records a missing id by name but does not
    // stop, and the lines after it use the position found.
    const Site& site(const QString& id) const
    {
        const auto at = locateSite(id, doc());
        EXPECT_TRUE(at) << id.toStdString();
        return doc().zedocument.greetingCard.panels[at->panelIndex].sites[at->siteIndex];
    }
    // No undo stack is passed, so selecting adds no step. That lets the tests select first and
    // then count exactly the steps of the edit itself.
    void select(const QStringList& ids) { handler.selectionManager().restoreSelection({ids.begin(), ids.end()}); }

    // The order of these members matters. The services are built on the notification center and
    // the handler on the services, so each is declared after what it uses. Destruction runs
    // backwards: the link goes first, then the wrapper, the stack and the handler, while the
    // center goes last.
    NotificationCenter center;
    QWindow window;
    int beeps = 0;
    QSizeF textSize{72, 36};
    EditingServices services;
    QTemporaryDir dir;
    QMRFFileHandler handler{services};
    QUndoStack stack;
    std::shared_ptr<EditorWrapper> wrapper;
    std::unique_ptr<EditorWindowLink> link;
};

} // namespace

TEST_F(SiteEdits, DeletingTheSelectionIsOneStepThatUndoRestoresInOrder)
{
    struct Case {
        const char* name;
        QStringList selection;
        QList<QStringList> after;
    };
    // S1 and S3 stand at 1 and 3, and once they are gone the remaining S2 and S4 have moved down
    // to 1 and 2. Undo must therefore work with the places from before the deletion to give S0 to
    // S4 again. The second case takes sites from two panels and still expects one step.
    const Case cases[] = {
        {"sites 1 and 3 of five", {"S1", "S3"}, {{"S0", "S2", "S4"}, {"T1"}, {"H2"}}},
        {"across panels", {"S0", "H2"}, {{"S1", "S2", "S3", "S4"}, {"T1"}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openFiveSites();
        // The same stack serves each case, so the steps of the previous document are dropped
        // before the texts of this one are compared.
        stack.clear();
        const auto before = idsByPanel(doc());
        select(c.selection);
        ASSERT_TRUE(handler.deleteSelectedSites(&stack));
        EXPECT_EQ(idsByPanel(doc()), c.after);
        EXPECT_EQ(stepTexts(stack), QStringList({QStringLiteral("Delete Object(s)")}));
        EXPECT_TRUE(handler.selectionManager().selectedSiteIDs().isEmpty());
        EXPECT_TRUE(handler.isDocumentEdited());
        stack.undo();
        EXPECT_EQ(idsByPanel(doc()), before);
        EXPECT_FALSE(handler.isDocumentEdited()) << "undone back to the state it was opened in";
        stack.redo();
        EXPECT_EQ(idsByPanel(doc()), c.after);
        EXPECT_TRUE(handler.isDocumentEdited());
        link.reset();
    }
    // Nothing selected: one beep, nothing else.
    stack.clear();
    handler.selectionManager().deselectAll();
    // The counter runs through the whole test, so the refusal is measured as a difference and not
    // as a total.
    const int beepsBefore = beeps;
    EXPECT_FALSE(handler.deleteSelectedSites(&stack));
    EXPECT_EQ(beeps, beepsBefore + 1);
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(SiteEdits, ADeletionOfManySitesIsOneChangeThatUndoAndRedoReplayWhole)
{
    // Twelve sites on the first page, three on the second; what each case
    // selects, by index on the first page and then on the second.
    struct Case {
        const char* name;
        QList<int> first;
        QList<int> second;
    };
    const Case cases[] = {
        {"every site of both pages", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 1, 2}},
        {"every other site", {0, 2, 4, 6, 8, 10}, {1}},
        {"both ends and a run in the middle", {0, 5, 6, 7, 11}, {2}},
        {"the first page only", {3, 4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Site> first;
        QList<Site> second;
        for (int i = 0; i < 12; ++i)
            first << placedSite(512, QStringLiteral("A%1").arg(i), 10.0 * i, 5.0 * i);
        for (int i = 0; i < 3; ++i)
            second << placedSite(1024, QStringLiteral("B%1").arg(i), -3.0 * i, 7);
        open(makeDocument({first, second}));
        stack.clear();
        const QMRFFile before = doc();
        // The expected result is derived, not listed: the selected ids are struck out of the
        // original order. This also demands that the remaining sites keep their order among
        // themselves, whichever pattern of gaps the deletion leaves.
        QList<QStringList> after = idsByPanel(before);
        QStringList selection;
        for (int i : c.first)
            selection << QStringLiteral("A%1").arg(i);
        for (int i : c.second)
            selection << QStringLiteral("B%1").arg(i);
        for (QStringList& ids : after) {
            for (const QString& id : std::as_const(selection))
                ids.removeAll(id);
        }
        select(selection);
        // Opening and selecting may still have announcements on the way. They are let through
        // before the recorder is set up, so that the counts below belong to the deletion alone.
        ASSERT_TRUE(settle(handler));

        Recorder recorder(center);
        ASSERT_TRUE(handler.deleteSelectedSites(&stack));
        EXPECT_EQ(idsByPanel(doc()), after);
        EXPECT_EQ(stack.count(), 1);
        // One announcement of the change, however many sites it took.
        EXPECT_EQ(recorder.named(NotificationNames::SiteContentDidChange).size(), 1);
        EXPECT_EQ(recorder.named(NotificationNames::sitePlacementDidChange).size(), 1);

        // The second round undoes a deletion that was itself replayed by a redo. This shows that a
        // redo leaves the step as able to restore the sites as the first run did.
        for (int round = 0; round < 2; ++round) {
            // Cleared before the undo and counted before the redo, so the single announcement
            // expected below is the undo's own.
            recorder.seen.clear();
            stack.undo();
            EXPECT_EQ(idsByPanel(doc()), idsByPanel(before));
            EXPECT_EQ(placementsByPanel(doc()), placementsByPanel(before)) << "every site back whole";
            EXPECT_EQ(recorder.named(NotificationNames::SiteContentDidChange).size(), 1);
            EXPECT_FALSE(handler.isDocumentEdited());
            stack.redo();
            EXPECT_EQ(idsByPanel(doc()), after);
            EXPECT_TRUE(handler.isDocumentEdited());
        }
        ASSERT_TRUE(settle(handler));
        link.reset();
    }
}

// A step replayed on a document that was changed beside the stack must not take or add the wrong
// sites. The redo takes a site where it finds it at the place the undo gave it, and the following
// undo returns just the sites that this redo removed.
TEST_F(SiteEdits, UndoingADeletionPutsBackOnlyWhatItsRedoTook)
{
    openFiveSites();
    stack.clear();
    select({"S1", "S3"});
    ASSERT_TRUE(handler.deleteSelectedSites(&stack));
    stack.undo();
    // The document changed beside the stack: S3 is no longer where it was.
    QMRFFile changed = doc();
    auto& sites = changed.zedocument.greetingCard.panels[0].sites;
    // Moves S3 from index 3 to index 4, which brings S4 down to 3. S1 still stands at 1, so one of
    // the two recorded places fits and the other does not.
    sites.move(3, 4);
    // Replaces the document without pushing a step and without clearing the stack, so the deletion
    // can still be redone on the changed content.
    handler.setQmrfFile(changed);
    const QList<QStringList> moved = idsByPanel(doc());
    ASSERT_EQ(moved[0], QStringList({"S0", "S1", "S2", "S4", "S3"}));

    stack.redo();
    // S1 stood at its place and went; the site now at S3's old place is left alone.
    EXPECT_EQ(idsByPanel(doc())[0], QStringList({"S0", "S2", "S4", "S3"}));
    stack.undo();
    EXPECT_EQ(idsByPanel(doc()), moved) << "S1 back, and no second S3";
    ASSERT_TRUE(settle(handler));
}

// The counterpart of the test before: here the undo itself cannot use the recorded places. What
// counts for the redo is where the undo really put the sites, not where they stood at first;
// otherwise it would look at 3 and 4 and find nothing to delete.
TEST_F(SiteEdits, RedoingADeletionTakesWhatItsUndoPutBackWhereverItWent)
{
    openFiveSites();
    stack.clear();
    select({"S3", "S4"});
    ASSERT_TRUE(handler.deleteSelectedSites(&stack));
    // The page lost a site beside the stack: S3's and S4's places now lie
    // beyond its end, so the undo puts them on top, at 2 and 3.
    QMRFFile changed = doc();
    // After the deletion the page holds S0, S1 and S2, so index 2 is S2. Two sites remain, and the
    // recorded places 3 and 4 are past the end.
    changed.zedocument.greetingCard.panels[0].sites.removeAt(2);
    handler.setQmrfFile(changed);
    stack.undo();
    ASSERT_EQ(idsByPanel(doc())[0], QStringList({"S0", "S1", "S3", "S4"}));

    stack.redo();
    EXPECT_EQ(idsByPanel(doc())[0], QStringList({"S0", "S1"})) << "the redo deletes what the undo brought back";
    stack.undo();
    EXPECT_EQ(idsByPanel(doc())[0], QStringList({"S0", "S1", "S3", "S4"}));
    ASSERT_TRUE(settle(handler));
}

// Each paste of one copy lands offset from the one before it, never on it,
// also where the page's edge stops the offset.
TEST_F(SiteEdits, EachFurtherPasteLandsOffsetFromTheLast)
{
    struct Case {
        const char* name;
        double x, y;
    };
    // The pages are 2048 by 2731 units about their centre.
    for (const Case& c : {Case{"inside the page", 500, 500}, Case{"in the page's corner", 974, 1340}}) {
        SCOPED_TRACE(c.name);
        QList<Site> first{placedSite(1024, "SHAPE", c.x, c.y)};
        first[0].fillColor = Site::FillColor{0.1, 0.2, 0.3, 1.0};
        open(makeDocument({first, {}}));
        stack.clear();
        select({"SHAPE"});
        ASSERT_TRUE(handler.copySelectedSites());
        EXPECT_TRUE(handler.decodePastedSites().has_value());
        // The target is the empty second panel, so its list holds nothing but the pasted sites, in
        // the order they were pasted.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(handler.pasteSites(1, &stack));
        const auto& pasted = doc().zedocument.greetingCard.panels[1].sites;
        ASSERT_EQ(pasted.size(), 3);
        EXPECT_NE(*pasted[0].siteUUID, *pasted[1].siteUUID);
        if (c.x == 500) {
            EXPECT_EQ(pasted[0].placement.pivot, (Placement::Pivot{600, 600})) << "offset from the copy";
        }
        for (int i = 0; i < 3; ++i) {
            const Site& s = pasted[i];
            EXPECT_TRUE(s.siteUUID->startsWith(QLatin1String("site_"))) << s.siteUUID->toStdString();
            EXPECT_LE(std::abs(s.placement.pivot.x) + 50, 1024) << i;
            EXPECT_LE(std::abs(s.placement.pivot.y) + 25, 1365.5) << i;
            EXPECT_EQ(s.fillColor, first[0].fillColor);
            // Measured from the paste before it, not from the copy. A paste that is merely pushed
            // back inside at the edge would land on the last one again and give a distance of 0.
            if (i > 0) {
                const auto& last = pasted[i - 1].placement.pivot;
                EXPECT_GE(std::hypot(s.placement.pivot.x - last.x, s.placement.pivot.y - last.y), 50) << i;
            }
        }
        // Three pastes of one copy stay three steps, so the undo below removes the last paste and
        // leaves the other two.
        EXPECT_EQ(stepTexts(stack), QStringList(3, QStringLiteral("Paste Object")));
        stack.undo();
        EXPECT_EQ(doc().zedocument.greetingCard.panels[1].sites.size(), 2);
        stack.redo();
        EXPECT_EQ(doc().zedocument.greetingCard.panels[1].sites.size(), 3);
        EXPECT_EQ(beeps, 0);
    }
}

// A paste from a larger page lands on the page, kept together: moved inside
// where it would hang off, scaled down about its middle only where it is
// larger than the page.
TEST_F(SiteEdits, APasteFromALargerPageLandsOnThePageKeptTogether)
{
    struct Case {
        const char* name;
        Placement::Pivot a, b;
        bool scaled;
    };
    // With the sites' own size the first selection covers 400 by 250 units and the second 400 by
    // 414, so both fit on the page and are just moved. The third is 6000 + 100 = 6100 units wide
    // against 2048, so its scale can be at most 2048 / 6100, about 0.336.
    const Case cases[] = {
        {"hanging off two edges", {1500, 1400}, {1800, 1600}, false},
        {"far above the page", {0, -11164}, {300, -10800}, false},
        {"wider than the page", {-3000, 0}, {3000, 500}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied from a page of 8000 by 24000 units, pasted on one of 2048 by 2731.
        QList<Site> big{placedSite(512, "A", c.a.x, c.a.y), placedSite(8, "B", c.b.x, c.b.y)};
        // The text gets an explicit size of 40, so the check below can tell whether the paste
        // scaled the letters as well as the box. At a scale of 0.336 they would be about 13.4.
        RichText::Attributes attributes = RichText::defaultAttributes();
        attributes.size = 40;
        big[1].keyedData = RichText(QStringLiteral("words"), attributes);
        QMRFFile document = makeDocument({big, {}});
        // Only the first panel is enlarged. The second keeps the size that makeDocument gives it
        // and is the smaller page of the paste.
        document.zedocument.greetingCard.panels[0].layoutWidth = 8000;
        document.zedocument.greetingCard.panels[0].layoutHeight = 24000;
        open(document);
        select({"A", "B"});
        ASSERT_TRUE(handler.copySelectedSites());
        ASSERT_TRUE(handler.pasteSites(1, &stack));
        const auto& pasted = doc().zedocument.greetingCard.panels[1].sites;
        ASSERT_EQ(pasted.size(), 2);
        // The pasted sites carry new ids and their order depends on the stacking, so the type
        // tells which copy belongs to which original.
        const Site& a = pasted[0].type == 512 ? pasted[0] : pasted[1];
        const Site& b = pasted[0].type == 512 ? pasted[1] : pasted[0];
        // Taken from the first site and then demanded of the second site, the text and the
        // distance between the two. One common factor is what keeps the pasted sites looking like
        // the copied ones.
        const double scale = a.placement.length / 100;
        EXPECT_EQ(scale < 1, c.scaled) << scale;
        EXPECT_DOUBLE_EQ(b.placement.length / 100, scale);
        EXPECT_DOUBLE_EQ(b.keyedData->runs().value(0).attributes.size, 40 * scale) << "the text scaled along";
        for (const Site& s : pasted) {
            // The half sizes shrink along with the sites, so they are scaled too. The small margin
            // allows for rounding where the scaled selection just fills the page.
            EXPECT_LE(std::abs(s.placement.pivot.x) + 50 * scale, 1024 + 1e-6);
            EXPECT_LE(std::abs(s.placement.pivot.y) + 25 * scale, 1365.5 + 1e-6);
        }
        EXPECT_NEAR(b.placement.pivot.x - a.placement.pivot.x, (c.b.x - c.a.x) * scale, 1e-6) << "kept together";
        EXPECT_NEAR(b.placement.pivot.y - a.placement.pivot.y, (c.b.y - c.a.y) * scale, 1e-6);
    }
}

TEST_F(SiteEdits, PasteMarksTheDocumentEditedAndTheFlagFollowsTheUndoStack)
{
    open(makeDocument({{placedSite(512, "G", 0, 0)}}));
    select({"G"});
    ASSERT_TRUE(handler.copySelectedSites());
    EXPECT_FALSE(handler.isDocumentEdited());
    ASSERT_TRUE(handler.pasteSites(0, &stack));
    EXPECT_TRUE(handler.isDocumentEdited());
    // Makes the present state the clean one. The undo after it then leads away from what was
    // saved, although it leads back to what was opened, and the redo reaches the saved state
    // again.
    handler.markSaved();
    EXPECT_FALSE(handler.isDocumentEdited());
    stack.undo();
    EXPECT_TRUE(handler.isDocumentEdited()) << "undo after a save is an unsaved change";
    stack.redo();
    EXPECT_FALSE(handler.isDocumentEdited()) << "back at the saved state";
    // An edit made without any stack marks it edited too.
    ASSERT_TRUE(handler.moveSite(QStringLiteral("G"), 1, 1, nullptr));
    EXPECT_TRUE(handler.isDocumentEdited());
}

// A save writes the stacking order and the groups: their steps are unsaved
// changes, undone back to the saved state; a step of the selection alone is
// none.
TEST_F(SiteEdits, StackingAndGroupingStepsAreUnsavedChangesAndSelectionStepsAreNot)
{
    open(makeDocument({{placedSite(512, "A", 0, 0), placedSite(512, "B", 10, 0), placedSite(512, "C", 20, 0)}}));
    SiteSelectionManager& selection = handler.selectionManager();
    struct Case {
        const char* name;
        std::function<void()> step;
        bool edits;
    };
    // The cases build on one another, because each ends with its step redone. "Ungroup" works on
    // the group of A and B that the case before it left behind, so the order of the list matters.
    const Case cases[] = {
        {"Select All", [&] { selection.selectAll(0, *handler.qmrfFile(), &stack); }, false},
        {"Select Next", [&] { selection.selectNext(0, *handler.qmrfFile(), &stack); }, false},
        {"Bring to Front", [&] { select({"A"}); selection.bringToFront(&stack); }, true},
        {"Send Backward", [&] { select({"C"}); selection.sendBackward(&stack); }, true},
        {"Group", [&] { select({"A", "B"}); selection.groupSelection(&stack); }, true},
        {"Ungroup", [&] { select({"A", "B"}); selection.ungroupSelection(&stack); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves the saved state to the start of each case. Changes left by the earlier steps would
        // otherwise hide whether this step alone marks the document.
        handler.markSaved();
        const int steps = stack.count();
        c.step();
        // Each command has to push exactly one step, including those that change just the
        // selection. This is what shows that a step as such does not mean an unsaved change.
        ASSERT_EQ(stack.count(), steps + 1);
        EXPECT_EQ(handler.isDocumentEdited(), c.edits);
        stack.undo();
        EXPECT_FALSE(handler.isDocumentEdited()) << "back at the saved state";
        stack.redo();
        EXPECT_EQ(handler.isDocumentEdited(), c.edits);
    }
}

TEST_F(SiteEdits, GarbageOnTheClipboardPastesNothing)
{
    open(makeDocument({{placedSite(512, "G", 0, 0)}}));
    // Each of these sites is ordinary except for one field, so a refusal can be put down to that
    // field: a pivot that is not finite, a type with no meaning here, a finite but huge length, a
    // breadth of zero, and a red component of 2 where 1 is the most.
    Site nanSite = placedSite(512, "X", notANumber, 0);
    Site unknownType = placedSite(4242, "X", 0, 0);
    Site hugeSite = placedSite(512, "X", 0, 0);
    hugeSite.placement.length = 1e300;
    Site zeroSize = placedSite(1024, "X", 0, 0);
    zeroSize.placement.breadth = 0;
    Site badColour = placedSite(1024, "X", 0, 0);
    badColour.fillColor = Site::FillColor{2, 0, 0, 1};
    // The buffer starts without defined content and is filled completely below. The fixed seed
    // gives the same bytes in each run, so a failure can be repeated.
    QByteArray random(512, Qt::Uninitialized);
    QRandomGenerator generator(13);
    for (char& c : random)
        c = char(generator.bounded(256));
    // A binary property list ends with a 32-byte trailer that tells where its objects are. Cutting
    // off the last 20 bytes breaks the trailer while the beginning still looks right.
    QByteArray truncated = *placedSite(512, "X", 0, 0).encode();
    truncated.chop(20);
    // The same record as XML: not what we put there, so not parsed.
    const QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>type</key><integer>512</integer>"
                           "</dict></plist>";

    const std::pair<const char*, QByteArray> cases[] = {
        {"random bytes", random},
        {"random bytes behind the binary magic", "bplist00" + random},
        {"a truncated site", truncated},
        {"a NaN pivot", *nanSite.encode()},
        {"an unknown type code", *unknownType.encode()},
        {"an absurd size", *hugeSite.encode()},
        {"a zero size", *zeroSize.encode()},
        {"a colour out of range", *badColour.encode()},
        {"an XML property list", xml},
        {"nothing", QByteArray()},
    };
    const auto before = idsByPanel(doc());
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        putOnClipboard(bytes);
        // The decoding and the paste are both tried on the same bytes, and together they beep
        // exactly once. Asking what the clipboard holds and then pasting must not tell the user
        // twice.
        const int beepsBefore = beeps;
        EXPECT_FALSE(handler.decodePastedSites().has_value());
        EXPECT_FALSE(handler.pasteSites(0, &stack));
        EXPECT_EQ(beeps, beepsBefore + 1);
        EXPECT_EQ(idsByPanel(doc()), before);
        EXPECT_EQ(stack.count(), 0);
        EXPECT_FALSE(handler.isDocumentEdited());
    }
}

// A pasted frame draws the picture its copy draws, stored once; undoing the
// paste leaves the picture to the frame it came from.
TEST_F(SiteEdits, APastedFrameDrawsTheStoredPictureOnce)
{
    Site frame = placedSite(2560, "FRAME", 0, 0);
    frame.photoUUID = QStringLiteral("PHOTO-1");
    QMRFFile document = makeDocument({{frame}});
    auto& graphics = document.zedocument.resource.graphicData;
    // The entry is appended by hand, so dataCount has to be set by hand to match. The paste is
    // later expected to leave both at 1.
    graphics.entries.append(QMRFFile::Resource::GraphicData::DataEntry{QStringLiteral("PHOTO-1"), 2, Base64Text(QString::fromLatin1(QByteArray("pdfbytes").toBase64())), QStringLiteral("p.pdf")});
    graphics.dataCount = 1;
    open(document);
    select({"FRAME"});
    ASSERT_TRUE(handler.copySelectedSites());
    ASSERT_TRUE(handler.pasteSites(0, &stack));

    const Site& pasted = doc().zedocument.greetingCard.panels[0].sites.last();
    EXPECT_NE(*pasted.siteUUID, QStringLiteral("FRAME"));
    // The design already holds this picture under this id with the same bytes, so the copy refers
    // to it and no second entry is made. Another test covers the case where the bytes differ.
    EXPECT_EQ(pasted.photoUUID, QStringLiteral("PHOTO-1"));
    EXPECT_EQ(doc().zedocument.resource.graphicData.entries.size(), 1);
    EXPECT_EQ(doc().zedocument.resource.graphicData.dataCount, 1);
    EXPECT_EQ(site("FRAME").photoUUID, QStringLiteral("PHOTO-1"));

    // The undo takes the pasted frame but not the entry: the first frame still draws it and would
    // lose its picture if the entry went along.
    stack.undo();
    EXPECT_EQ(doc().zedocument.resource.graphicData.entries.size(), 1);
    EXPECT_EQ(doc().zedocument.greetingCard.panels[0].sites.size(), 1);
}

TEST_F(SiteEdits, CutRemovesOneSiteAndUndoPutsItBackInPlace)
{
    openFiveSites();
    select({"S2"});
    ASSERT_TRUE(handler.cutSelectedSites(&stack));
    EXPECT_EQ(idsByPanel(doc())[0], QStringList({"S0", "S1", "S3", "S4"}));
    EXPECT_EQ(stepTexts(stack), QStringList({QStringLiteral("Cut Object")}));
    EXPECT_TRUE(handler.isDocumentEdited());
    stack.undo();
    EXPECT_EQ(idsByPanel(doc())[0], QStringList({"S0", "S1", "S2", "S3", "S4"}));
    // What was cut is still on the clipboard.
    ASSERT_TRUE(handler.pasteSites(2, &stack));
    // S2 stood at (200, 50) and lands 100 units further in both directions. The offset is the same
    // as for a copy, and the undo of the cut did not empty the clipboard.
    EXPECT_EQ(doc().zedocument.greetingCard.panels[2].sites.last().placement.pivot, (Placement::Pivot{300, 150}));
}

TEST_F(SiteEdits, AddedTextSitesAreSizedToTheirText)
{
    struct Case {
        double layoutInch;
        double length;
        double breadth;
    };
    // With layoutInch at 100 the box fits the measured size at 72 units to the inch plus 20: 72 /
    // 72 * 100 + 20 = 120 long and 36 / 72 * 100 + 20 = 70 broad. A layoutInch of 0 must not give
    // an empty box, so it has expectations of its own.
    const Case cases[] = {{0, 2020, 520}, {100, 120, 70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layoutInch);
        QMRFFile document = makeDocument({{}, {}});
        document.zedocument.greetingCard.layoutInch = c.layoutInch;
        open(document);
        stack.clear();
        const auto id = handler.addSite(RichText(QStringLiteral("New Text"), RichText::defaultAttributes()), 1, &stack);
        ASSERT_TRUE(id);
        EXPECT_TRUE(id->startsWith(QLatin1String("site_")));
        const Site& added = site(*id);
        EXPECT_EQ(added.type, 8);
        EXPECT_EQ(added.status, 4104);
        EXPECT_EQ(added.placement.length, c.length);
        EXPECT_EQ(added.placement.breadth, c.breadth);
        EXPECT_EQ(added.placement.pivot, (Placement::Pivot{0, 0}));
        // The new site becomes the whole selection and the last in the stacking order, which is
        // the top, so the user can go on working with it at once.
        EXPECT_EQ(handler.selectionManager().selectedSiteIDs(), QSet<QString>({*id}));
        EXPECT_EQ(handler.selectionManager().orderedSiteIDs().last(), *id);
        EXPECT_EQ(stepTexts(stack), QStringList({QStringLiteral("Add Object")}));
        stack.undo();
        EXPECT_TRUE(doc().zedocument.greetingCard.panels[1].sites.isEmpty());
        stack.redo();
        // The redo must bring the site back under the same id, since the id returned by the
        // addition is used to find it here.
        EXPECT_EQ(site(*id).placement.length, c.length);
        link.reset();
    }
    // A size that is not finite never enters the document (layoutInch 100 here).
    textSize = {infinity, 10};
    EXPECT_FALSE(handler.addSite(RichText(QStringLiteral("x"), RichText::defaultAttributes()), 0, &stack));
}

TEST_F(SiteEdits, GeometryEditsPushTheirStepAndUndoRestoresTheExactPlacement)
{
    struct Case {
        const char* action;
        std::function<bool(QMRFFileHandler&, QUndoStack*)> edit;
        std::function<void(Placement&)> expected;
    };
    // Nearly every field is set, so a resize that copies only the size and the pivot would fail
    // the comparison. Type 2 also differs from the 1 that the site starts with.
    Placement resized;
    resized.length = 333;
    resized.breadth = 222;
    resized.pivot = {-5, 7};
    resized.baselineAngle = 0.25;
    resized.skew = 0.5;
    resized.angleRange = 3;
    resized.type = 2;
    resized.stretch = 1;
    // Each expectation changes a copy of the placement from before, so fields it does not name
    // have to stay as they were. The values show two kinds of argument: the move adds its
    // distances to the pivot, while the angle and the skew replace the old value.
    const Case cases[] = {
        {"Move Object", [](QMRFFileHandler& h, QUndoStack* s) { return h.moveSite("S1", 10, -5, s); },
         [](Placement& p) { p.pivot = {110, 45}; }},
        {"Rotate Object", [](QMRFFileHandler& h, QUndoStack* s) { return h.rotateSite("S1", 0.5, s); },
         [](Placement& p) { p.baselineAngle = 0.5; }},
        {"Resize Object", [resized](QMRFFileHandler& h, QUndoStack* s) { return h.resizeSite("S1", resized, s); },
         [resized](Placement& p) { p = resized; }},
        {"Skew Object", [](QMRFFileHandler& h, QUndoStack* s) { return h.skewSite("S1", -0.3, s); },
         [](Placement& p) { p.skew = -0.3; }},
    };
    openFiveSites();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        stack.clear();
        const Placement before = site("S1").placement;
        Placement after = before;
        c.expected(after);
        ASSERT_TRUE(c.edit(handler, &stack));
        EXPECT_EQ(site("S1").placement, after);
        EXPECT_EQ(stepTexts(stack), QStringList({QString::fromLatin1(c.action)}));
        stack.undo();
        EXPECT_EQ(site("S1").placement, before);
        stack.redo();
        EXPECT_EQ(site("S1").placement, after);
        // Puts S1 back to (100, 50), as the document is opened once for all cases and the next one
        // starts from here. An undone step still counts on the stack until something is pushed
        // over it, so the count stays 1.
        stack.undo();
        EXPECT_EQ(stack.count(), 1) << "replaying registers nothing";
    }
}

// An edit that asks for the present state succeeds: true says that the site is as asked, not that
// something changed. Refused edits, such as those with values that are not finite, return false.
// Callers can thus tell the two apart without looking at the stack.
TEST_F(SiteEdits, GeometryEditsThatChangeNothingRecordNoStepAndLeaveTheMark)
{
    const std::pair<const char*, std::function<bool(QMRFFileHandler&, QUndoStack*)>> cases[] = {
        {"move by nothing", [](QMRFFileHandler& h, QUndoStack* s) { return h.moveSite("S1", 0, 0, s); }},
        {"resize to the same box",
         [this](QMRFFileHandler& h, QUndoStack* s) { return h.resizeSite("S1", site("S1").placement, s); }},
        {"rotate to the same angle",
         [this](QMRFFileHandler& h, QUndoStack* s) { return h.rotateSite("S1", site("S1").placement.baselineAngle, s); }},
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        openFiveSites();
        stack.clear();
        ASSERT_FALSE(handler.isDocumentEdited());
        const QMRFFile before = doc();
        EXPECT_TRUE(edit(handler, &stack)) << "the site is where it was asked to be";
        EXPECT_EQ(stack.count(), 0);
        EXPECT_FALSE(handler.isDocumentEdited());
        EXPECT_TRUE(doc().hasSameContent(before));
    }
}

TEST_F(SiteEdits, MovingAGroupIsOneStep)
{
    openFiveSites();
    // However many sites move, the document is stored once, and once at each undo and redo.
    QSignalSpy stored(&handler, &QMRFFileHandler::qmrfFileChanged);
    // The members lie on two panels and one of them does not exist. The unknown id is passed over
    // and the others move in one step, so a group may hold an id whose site has since been
    // deleted.
    ASSERT_TRUE(handler.moveGroup({"S0", "S2", "S4", "T1", "NOT-THERE"}, 5, 6, &stack));
    EXPECT_EQ(stored.count(), 1);
    EXPECT_EQ(site("S0").placement.pivot, (Placement::Pivot{5, 56}));
    EXPECT_EQ(site("S4").placement.pivot, (Placement::Pivot{405, 56}));
    EXPECT_EQ(site("S1").placement.pivot, (Placement::Pivot{100, 50})) << "not in the group";
    EXPECT_EQ(site("T1").placement.pivot, (Placement::Pivot{5, 6}));
    EXPECT_EQ(stepTexts(stack), QStringList({QStringLiteral("Move Group")}));
    stack.undo();
    EXPECT_EQ(stored.count(), 2);
    EXPECT_EQ(site("S0").placement.pivot, (Placement::Pivot{0, 50}));
    EXPECT_EQ(site("S4").placement.pivot, (Placement::Pivot{400, 50}));
    EXPECT_EQ(site("T1").placement.pivot, (Placement::Pivot{0, 0}));
    stack.redo();
    EXPECT_EQ(stored.count(), 3);
    EXPECT_EQ(site("S2").placement.pivot, (Placement::Pivot{205, 56}));
    EXPECT_EQ(site("T1").placement.pivot, (Placement::Pivot{5, 6}));
    // No step at all when no member is in the document.
    EXPECT_FALSE(handler.moveGroup({"NOT-THERE"}, 1, 1, &stack));
    EXPECT_EQ(stack.count(), 1);
}

// A page of more sites than a move stores at once, the id of each, and a
// copy of the document held as an open window's page holds it.
class ManySitesMoved : public SiteEdits {
protected:
    void SetUp() override
    {
        QList<Site> sites;
        // Built on the default threshold, so the page stays above it if the default changes. Most
        // of these coordinates, such as 0.1 * i and 1 / (i + 3), have no exact binary form. Adding
        // an offset and taking it away again could miss the last bits, so an exact undo has to
        // give back the stored values.
        for (qsizetype i = 0; i < EditingServices::Options{}.groupMoveWorkerSites + 100; ++i) {
            sites << placedSite(1024, QStringLiteral("M%1").arg(i), 0.1 * double(i), 1.0 / double(i + 3));
            all.insert(sites.last().id());
        }
        open(makeDocument({sites, {placedSite(8, "T1", 0, 0)}}));
        // Work started by the opening is finished here, so background work seen later in a test
        // comes from its move.
        ASSERT_TRUE(settle(handler));
        shown = doc();
    }
    // Runs the event loop until what was asked is stored.
    void finish() { ASSERT_TRUE(settle(handler)); }

    QSet<QString> all;
    QMRFFile shown;
};

TEST_F(ManySitesMoved, TheMoveIsWorkedOutOffTheEventLoopAndStoredAsOneExactStep)
{
    Recorder recorder(center);
    QSignalSpy stored(&handler, &QMRFFileHandler::qmrfFileChanged);
    // A true result says that the move was accepted, not that it is stored. Until the event loop
    // has run, the document still shows the old places, as the checks below demand.
    ASSERT_TRUE(handler.moveGroup(all, 0.3, -0.7, &stack));
    // The event loop is free while the worker copies the pages it writes.
    EXPECT_TRUE(handler.hasBackgroundWork());
    EXPECT_EQ(stored.count(), 0);
    EXPECT_TRUE(doc().hasSameContent(shown));
    EXPECT_TRUE(handler.isDocumentEdited()) << "a close meanwhile would not ask, and the move would be lost";
    finish();
    const QMRFFile moved = doc();
    EXPECT_EQ(stored.count(), 1);
    EXPECT_EQ(recorder.named(NotificationNames::SiteContentDidChange).size(), 1);
    EXPECT_EQ(stepTexts(stack), QStringList({QStringLiteral("Move Group")}));
    EXPECT_TRUE(handler.isDocumentEdited());
    const auto& before = shown.zedocument.greetingCard.panels[0].sites;
    const auto& after = moved.zedocument.greetingCard.panels[0].sites;
    // Looks at every 97th site across the page. The expected pivot is computed by the same single
    // addition, so it is rounded in the same way and the fields can be compared exactly.
    for (qsizetype i = 0; i < before.size(); i += 97) {
        SCOPED_TRACE(i);
        Site expected = before[i];
        expected.placement.pivot.x += 0.3;
        expected.placement.pivot.y += -0.7;
        EXPECT_TRUE(after[i].hasSameFields(expected));
    }
    EXPECT_TRUE(site("T1").hasSameFields(shown.zedocument.greetingCard.panels[1].sites[0])) << "not moved";

    // Undo and redo give back exactly each state, each with one announcement.
    stack.undo();
    finish();
    EXPECT_TRUE(doc().hasSameContent(shown));
    stack.redo();
    finish();
    EXPECT_TRUE(doc().hasSameContent(moved));
    // One for the move, one for the undo and one for the redo, although each of them touches every
    // site of the page.
    EXPECT_EQ(stored.count(), 3);
    EXPECT_EQ(recorder.named(NotificationNames::SiteContentDidChange).size(), 3);
    EXPECT_EQ(stack.count(), 1);
}

TEST_F(ManySitesMoved, MovesAndEditsAskedMeanwhileAreStoredInTheirOrder)
{
    // A move waiting for the worker, a one-site move (which has it stored
    // first), and a second move queued.
    ASSERT_TRUE(handler.moveGroup(all, 10, 0, &stack));
    ASSERT_TRUE(handler.moveSite(QStringLiteral("M5"), 0, 1, &stack));
    ASSERT_TRUE(handler.moveGroup(all, 0, 100, &stack));
    EXPECT_TRUE(handler.hasBackgroundWork()) << "the second move waits for the worker";
    finish();
    EXPECT_EQ(stepTexts(stack), QStringList({QStringLiteral("Move Group"), QStringLiteral("Move Object"),
                                             QStringLiteral("Move Group")}));
    const auto pivotOf = [](const QMRFFile& document, const char* id) {
        const auto at = locateSite(QString::fromLatin1(id), document);
        return document.zedocument.greetingCard.panels[at->panelIndex].sites[at->siteIndex].placement.pivot;
    };
    const Placement::Pivot m5 = pivotOf(shown, "M5");
    const Placement::Pivot m7 = pivotOf(shown, "M7");
    // M5 takes part in all three moves and M7 just in the two of the group, so one gains 101 in y
    // and the other 100. The terms are added in the order of the moves, which keeps the rounding
    // the same.
    EXPECT_EQ(pivotOf(doc(), "M5"), (Placement::Pivot{m5.x + 10, m5.y + 1 + 100}));
    EXPECT_EQ(pivotOf(doc(), "M7"), (Placement::Pivot{m7.x + 10, m7.y + 100}));
    // The undos follow each other without waiting, so they too may meet work that is still under
    // way. The result has to be the first state exactly, with the edited flag gone.
    for (int i = 0; i < 3; ++i)
        stack.undo();
    finish();
    EXPECT_TRUE(doc().hasSameContent(shown));
    EXPECT_FALSE(handler.isDocumentEdited());

    // A move asked of a document closed before it was stored is dropped.
    ASSERT_TRUE(handler.moveGroup(all, 5, 5, &stack));
    open(shown);
    finish();
    EXPECT_TRUE(doc().hasSameContent(shown));
    EXPECT_FALSE(handler.isDocumentEdited());
}

// A save asked while a move is still worked out writes the sites moved, in
// the background as at once, and leaves the document saved: a close after it
// has nothing to ask about and loses nothing.
TEST_F(ManySitesMoved, ASaveAskedWhileTheMoveIsWorkedOutWritesItMoved)
{
    // Reads the file and not the handler's document, so it shows what the save really wrote. Site
    // 7 stands for the others, as every site of the page moves alike.
    const auto savedPivot = [&] {
        const auto saved = QMRFFile::parse(readFile(dir.filePath(QStringLiteral("doc.qmrf"))));
        EXPECT_TRUE(saved);
        return saved ? saved->zedocument.greetingCard.panels[0].sites[7].placement.pivot : Placement::Pivot{};
    };
    const Placement::Pivot before = shown.zedocument.greetingCard.panels[0].sites[7].placement.pivot;
    ASSERT_TRUE(handler.moveGroup(all, 10, 0, &stack));
    // The result is an error if there is one, so false means that the save succeeded. The file is
    // read before the event loop runs again: the save itself had to bring the move to its end.
    ASSERT_FALSE(handler.save(wrapper.get()));
    EXPECT_EQ(savedPivot(), (Placement::Pivot{before.x + 10, before.y}));
    finish();
    EXPECT_FALSE(handler.isDocumentEdited());

    ASSERT_TRUE(handler.moveGroup(all, 0, 20, &stack));
    // Set by the callback and checked after finish. Without it, a callback that was never called
    // would leave its own expectation unchecked and the test would pass on nothing.
    bool written = false;
    handler.saveInBackground(wrapper.get(), [&](std::optional<QMRFFileHandler::SaveError> error) {
        EXPECT_FALSE(error);
        written = true;
    });
    finish();
    ASSERT_TRUE(written);
    EXPECT_EQ(savedPivot(), (Placement::Pivot{before.x + 10, before.y + 20}));
    EXPECT_FALSE(handler.isDocumentEdited());
}

// Every move is worked out on the worker (the setting at 0), which each
// test holds at a latch: what is asked meanwhile meets a move not yet stored.
class HeldMoves : public SiteEdits {
protected:
    HeldMoves() : SiteEdits(0)
    {
        // The hook runs on the worker for each group move. It reports its arrival first and then
        // waits, giving up the mutex while it does, so the test's thread can see the arrival and
        // later open the latch. While held is false it passes straight through, so tests that do
        // not hold a move run as usual.
        handler.setGroupMoveHook([this] {
            std::unique_lock lock(mutex);
            ++arrivals;
            changed.notify_all();
            changed.wait(lock, [this] { return !held; });
        });
    }
    // A failed ASSERT can end a test with the latch still closed. This body runs before the base
    // class takes down the handler and the services, so a worker still waiting in the hook is told
    // to go on first.
    ~HeldMoves() override { letGo(); }

    // A page of three shapes and a text, a page with one more shape.
    void openPages()
    {
        QMRFFile document = makeDocument({{placedSite(1024, "A", 0, 0), placedSite(1024, "B", 100, 0),
                                           placedSite(8, "T", 0, 0), placedSite(512, "C", 200, 0)},
                                          {placedSite(1024, "D", 0, 0)}});
        document.zedocument.greetingCard.layoutInch = 100;
        // Gives the first page a stored picture, so the test that updates a page's picture during
        // a move has an earlier one to tell the new one from.
        document.zedocument.resource.thumbnails.append({{1, Base64Text("c3RvcmVk")}, 0});
        open(document);
        ASSERT_TRUE(settle(handler));
        original = doc();
        for (const char* id : {"A", "B", "T", "C", "D"})
            everything.insert(QString::fromLatin1(id));
    }
    // A move of everything by `dx` that waits at the latch until let go.
    void moveHeld(double dx)
    {
        // The latch is closed and the arrivals noted under the mutex before the move is asked, so
        // the worker cannot slip through. The mutex is then given up, because the hook needs it to
        // report. Waiting for a higher count tells this arrival from those of earlier moves.
        std::unique_lock lock(mutex);
        held = true;
        const int before = arrivals;
        lock.unlock();
        ASSERT_TRUE(handler.moveGroup(everything, dx, 0, &stack));
        lock.lock();
        changed.wait(lock, [&] { return arrivals > before; });
        ASSERT_TRUE(handler.hasBackgroundWork());
    }
    void letGo()
    {
        // The flag changes under the mutex, so the worker cannot test it, find it set and miss the
        // notice before it falls asleep. Everyone is notified because the same condition variable
        // also serves the wait in moveHeld.
        const std::lock_guard lock(mutex);
        held = false;
        changed.notify_all();
    }
    static Placement::Pivot pivot(const QMRFFile& document, const char* id)
    {
        const auto at = locateSite(QString::fromLatin1(id), document);
        EXPECT_TRUE(at) << id;
        return at ? document.zedocument.greetingCard.panels[at->panelIndex].sites[at->siteIndex].placement.pivot
                  : Placement::Pivot{};
    }
    // `document` with every site of `ids` moved by dx.
    static QMRFFile moved(QMRFFile document, const QSet<QString>& ids, double dx)
    {
        // The document comes in by value, so the caller's copy keeps its places and can serve as
        // the state before the move. Sites without an id, or with one not in the set, stay where
        // they are.
        for (auto& panel : document.zedocument.greetingCard.panels) {
            for (Site& site : panel.sites) {
                if (site.siteUUID && ids.contains(*site.siteUUID))
                    site.placement.pivot.x += dx;
            }
        }
        return document;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int arrivals = 0;
    QMRFFile original;
    QSet<QString> everything;
};

// A document changed between the copy a move is worked out from and its
// landing: whatever edits a user makes while a move of many sites is worked
// out come after it. Each starts from the moved sites, so its undo puts back
// the moved state and leaves the move done; the move's own undo and the
// redos then give back each state exactly.
TEST_F(HeldMoves, EditsAskedWhileAMoveIsWorkedOutComeAfterItAndUndoInOrder)
{
    struct Case {
        const char* name;
        std::function<bool(QMRFFileHandler&, QUndoStack&)> edit;
    };
    const RichText words(QStringLiteral("New words"), RichText::defaultAttributes());
    // The edits address sites in different ways: by panel and index (0, 2 is T), by a new
    // insertion, through the clipboard and by a whole record. Each has to meet the moved document,
    // whichever way it finds its site.
    const std::vector<Case> cases{
        {"a text changed",
         [&](QMRFFileHandler& h, QUndoStack& s) { return h.changeText(0, 2, words, &s).has_value(); }},
        {"a text added", [&](QMRFFileHandler& h, QUndoStack& s) { return h.addSite(words, 0, &s).has_value(); }},
        {"sites pasted", [&](QMRFFileHandler& h, QUndoStack& s) { return h.pasteSites(1, &s); }},
        {"a site record put back",
         [&](QMRFFileHandler& h, QUndoStack& s) {
             // The record is read when the edit runs, and it carries a placement as well as the
             // outline. The later check that C is at 210 and not at 200 would fail if it still
             // held the place from before the move.
             Site record = *h.selectedSites();
             record.outlineThickness = 7;
             return h.replaceSite(QStringLiteral("C"), record, h.qmrfFile()->zedocument.resource.graphicData.entries,
                                  &s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stack.clear();
        openPages();
        select({"C"});
        ASSERT_TRUE(handler.copySelectedSites());
        // The move is held until it is certain that the worker has it, and let go just before the
        // edit. The edit needs the move stored first, and this same thread would have to open the
        // latch, so it cannot stay closed during the call.
        moveHeld(10);
        letGo();
        ASSERT_TRUE(c.edit(handler, stack));
        ASSERT_TRUE(settle(handler));
        const QMRFFile edited = doc();
        const QMRFFile movedOnly = moved(original, everything, 10);
        for (const char* id : {"A", "T", "C", "D"})
            EXPECT_EQ(pivot(edited, id), pivot(movedOnly, id)) << id << " is moved";
        ASSERT_EQ(stack.count(), 2);
        EXPECT_EQ(stack.text(0), QStringLiteral("Move Group"));

        stack.undo();
        ASSERT_TRUE(settle(handler));
        // The edit's undo must return to the moved state. If the edit had recorded what it found
        // before the move landed, this undo would silently take the move back as well.
        EXPECT_TRUE(doc().hasSameContent(movedOnly)) << "the edit's undo leaves the move done";
        stack.undo();
        ASSERT_TRUE(settle(handler));
        EXPECT_TRUE(doc().hasSameContent(original));
        stack.redo();
        ASSERT_TRUE(settle(handler));
        EXPECT_TRUE(doc().hasSameContent(movedOnly));
        stack.redo();
        ASSERT_TRUE(settle(handler));
        EXPECT_TRUE(doc().hasSameContent(edited)) << "the redo gives back the state before the undo";
    }
}

// A document replaced as a whole while a move is worked out, and a page's
// picture stored meanwhile (no edit: it leaves the document's generation):
// the move lands on what is there then, and neither is lost.
TEST_F(HeldMoves, ADocumentChangedBetweenCopyAndLandingKeepsTheChangeAndGetsTheMove)
{
    openPages();
    moveHeld(10);
    // Made from the state before the move and given one more site, E, which is not among the ids
    // being moved. The result therefore has to show E at its own place and the five others moved
    // by 10.
    QMRFFile replaced = original;
    replaced.zedocument.greetingCard.panels[1].sites.append(placedSite(1024, "E", 5, 5));
    handler.setQmrfFile(replaced);
    letGo();
    ASSERT_TRUE(settle(handler));
    EXPECT_TRUE(doc().hasSameContent(moved(replaced, everything, 10)));

    moveHeld(20);
    handler.updatePageThumbnail(0, pageImage(0));
    const Base64Text picture = doc().zedocument.resource.thumbnails[0].image.text;
    // Makes sure that the picture really changed. If the new one equalled the stored one, the
    // check after the landing could not tell whether it was kept.
    ASSERT_NE(picture, original.zedocument.resource.thumbnails[0].image.text);
    letGo();
    ASSERT_TRUE(settle(handler));
    EXPECT_EQ(doc().zedocument.resource.thumbnails[0].image.text, picture) << "the page's picture is kept";
    // A started at 0 and was moved by 10 and then by 20, so the second move built on the first
    // although the page's picture was stored in between.
    EXPECT_EQ(site("A").placement.pivot.x, 30);
}

// A move on the worker that would change nothing records no step and leaves
// the document unedited, as one stored at once does; quick moves each make
// one step, and as many undos take them all back.
TEST_F(HeldMoves, AMoveOfNoSiteRecordsNoStepAndEachMoveAskedIsOneStep)
{
    openPages();
    // The two results differ on purpose: without a single site to move the call fails, while a
    // distance of 0 for sites that exist succeeds. Neither reaches the worker, as the check for
    // background work shows.
    EXPECT_FALSE(handler.moveGroup({"NOT-THERE", "NOR-THIS"}, 5, 0, &stack));
    EXPECT_TRUE(handler.moveGroup(everything, 0, 0, &stack)) << "its sites are there; nothing moves";
    EXPECT_EQ(stack.count(), 0);
    EXPECT_FALSE(handler.hasBackgroundWork());
    EXPECT_FALSE(handler.isDocumentEdited());

    for (int press = 0; press < 20; ++press)
        ASSERT_TRUE(handler.moveGroup(everything, 1, 0, &stack));
    ASSERT_TRUE(settle(handler));
    EXPECT_EQ(stack.count(), 20);
    // Twenty moves by 1 are compared with one move by 20. This may be done exactly because whole
    // numbers of this size add up in a double without rounding.
    EXPECT_TRUE(doc().hasSameContent(moved(original, everything, 20)));
    for (int press = 0; press < 20; ++press)
        stack.undo();
    ASSERT_TRUE(settle(handler));
    EXPECT_TRUE(doc().hasSameContent(original));
    EXPECT_FALSE(handler.isDocumentEdited());
}

TEST_F(SiteEdits, NonFiniteValuesAreRefusedAndChangeNothing)
{
    // The length is fine and just the breadth is infinite, so the resize has to check the fields
    // one by one. The group move below likewise mixes a bad distance in x with a good one in y.
    Placement bad;
    bad.length = 10;
    bad.breadth = infinity;
    const std::pair<const char*, std::function<bool(QMRFFileHandler&, QUndoStack*)>> cases[] = {
        {"move by NaN", [](QMRFFileHandler& h, QUndoStack* s) { return h.moveSite("S1", notANumber, 0, s); }},
        {"move by inf", [](QMRFFileHandler& h, QUndoStack* s) { return h.moveSite("S1", 0, -infinity, s); }},
        {"move overflowing", [](QMRFFileHandler& h, QUndoStack* s) { return h.moveSite("S1", 1.7e308, 0, s) &&
                                                                            h.moveSite("S1", 1.7e308, 0, s); }},
        {"rotate", [](QMRFFileHandler& h, QUndoStack* s) { return h.rotateSite("S1", notANumber, s); }},
        {"resize", [bad](QMRFFileHandler& h, QUndoStack* s) { return h.resizeSite("S1", bad, s); }},
        {"skew", [](QMRFFileHandler& h, QUndoStack* s) { return h.skewSite("S1", infinity, s); }},
        {"move group", [](QMRFFileHandler& h, QUndoStack* s) { return h.moveGroup({"S1", "S2"}, notANumber, 1, s); }},
        {"shape thickness",
         [](QMRFFileHandler& h, QUndoStack* s) { return h.changeShapeStyle(2, 0, Qt::red, Qt::blue, notANumber, s); }},
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        openFiveSites();
        stack.clear();
        const QMRFFile before = doc();
        const bool changed = edit(handler, &stack);
        if (std::string(name) == "move overflowing") {
            // The first move is fine; the second would store an infinity.
            EXPECT_FALSE(changed);
            // The first move stays as a step of its own, so the checks for an untouched document
            // further down do not fit this case and are skipped.
            EXPECT_EQ(stack.count(), 1);
            continue;
        }
        EXPECT_FALSE(changed);
        EXPECT_TRUE(doc().hasSameContent(before));
        EXPECT_EQ(stack.count(), 0);
        EXPECT_FALSE(handler.isDocumentEdited());
        link.reset();
    }
}

TEST_F(SiteEdits, TextAndShapeStyleUndoPutsBackExactlyWhatWasThere)
{
    QMRFFile document = makeDocument({{placedSite(8, "T", 0, 0), placedSite(1024, "H", 0, 0)}});
    document.zedocument.greetingCard.layoutInch = 100;
    open(document);
    // Read at the next measurement: 144 / 72 * 100 + 20 gives the length of 220 expected below,
    // and 36 / 72 * 100 + 20 the breadth of 70.
    textSize = {144, 36};
    const Site textBefore = site("T");
    // The site starts without any text. The undo has to bring back this absence and not an empty
    // text, which the comparison of all fields at the end would notice.
    ASSERT_FALSE(textBefore.keyedData);
    const RichText text(QStringLiteral("Hello"), RichText::defaultAttributes());
    const auto changed = handler.changeText(0, 0, text, &stack);
    ASSERT_TRUE(changed);
    EXPECT_EQ(site("T").placement.length, 220);
    EXPECT_EQ(site("T").placement.breadth, 70);
    EXPECT_EQ(site("T").keyedData, text);
    EXPECT_FALSE(handler.changeText(0, 1, text, &stack)) << "not a text site";

    const Site shapeBefore = site("H");
    ASSERT_TRUE(handler.changeShapeStyle(0, 1, QColor(255, 0, 0, 128), QColor(0, 0, 255), 2.5, &stack));
    ASSERT_TRUE(site("H").fillColor);
    EXPECT_EQ(site("H").fillColor->redComponent, 1);
    // 128 of 255 is about 0.502 and has no exact binary form, so the alpha gets a small margin.
    // The full red of 255 maps to exactly 1 and is compared directly.
    EXPECT_NEAR(site("H").fillColor->alphaComponent, 128 / 255.0, 1e-6);
    EXPECT_EQ(site("H").outlineThickness, 2.5);
    EXPECT_FALSE(handler.changeShapeStyle(0, 0, Qt::red, Qt::red, 1, &stack)) << "not a shape site";
    EXPECT_EQ(stepTexts(stack), QStringList({QStringLiteral("Change Text"), QStringLiteral("Change Shape Style")}));

    stack.undo();
    stack.undo();
    EXPECT_TRUE(site("H").hasSameFields(shapeBefore));
    EXPECT_TRUE(site("T").hasSameFields(textBefore));
    EXPECT_FALSE(handler.isDocumentEdited());
    stack.redo();
    stack.redo();
    EXPECT_EQ(site("T").keyedData, text);
    EXPECT_EQ(site("H").outlineThickness, 2.5);
}

TEST_F(SiteEdits, OnlyTheKeyEditorsDocumentBendsItsTextOnItsOwnStack)
{
    openFiveSites();
    // A second document in a window that is not key.
    QMRFFileHandler other(services);
    const QString otherPath = dir.filePath(QStringLiteral("other.qmrf"));
    writeFile(otherPath, *makeDocument({{placedSite(8, "T1", 0, 0)}}).serialize());
    auto otherWrapper = other.openFile(otherPath);
    ASSERT_TRUE(otherWrapper);
    ASSERT_TRUE(settle(other));
    QWindow otherWindow;
    QUndoStack otherStack;
    EditorWindowLink otherLink(services, otherWrapper, &otherStack, &otherWindow);

    select({"T1", "S0"}); // a text site (in both documents) and a graphic site
    center.post(NotificationNames::requestArcUp);
    // Types 2 and 4 are the two arcs and 1 is the straight text. The steps below lead T1 from 1 to
    // 2 and 4, back to 2 and 1, forward again to 2 and 4, and finally to 1 by the command that
    // removes the arc.
    EXPECT_EQ(site("T1").placement.type, 2);
    EXPECT_EQ(site("S0").placement.type, 1) << "only text bends";
    EXPECT_EQ(other.qmrfFile()->zedocument.greetingCard.panels[0].sites[0].placement.type, 1);
    EXPECT_EQ(otherStack.count(), 0);
    EXPECT_EQ(stepTexts(stack), QStringList({QStringLiteral("Arc Up")})) << "a step named after its command";
    EXPECT_TRUE(handler.isDocumentEdited());

    center.post(NotificationNames::requestArcUp);
    // A request for the arc that the text already has pushes no step. Otherwise pressing the
    // command twice would need two undos, the first of which changes nothing.
    EXPECT_EQ(stack.count(), 1) << "the arc it already has";
    center.post(NotificationNames::requestArcDown);
    EXPECT_EQ(site("T1").placement.type, 4);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Arc Down"));
    stack.undo();
    EXPECT_EQ(site("T1").placement.type, 2);
    stack.undo();
    EXPECT_EQ(site("T1").placement.type, 1);
    stack.redo();
    EXPECT_EQ(site("T1").placement.type, 2) << "redo after undo";
    stack.redo();
    EXPECT_EQ(site("T1").placement.type, 4);
    center.post(NotificationNames::requestRemoveArc);
    EXPECT_EQ(site("T1").placement.type, 1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Remove Arc"));
}

// A selection pastes whole: every site, in its stacking order, its groups
// (nested too) as groups, selected after the paste, as one step.
TEST_F(SiteEdits, ASelectionPastesWholeWithItsGroupsInStackingOrder)
{
    struct Case {
        const char* name;
        QStringList selection;
        // The originals of the pasted sites, bottom first.
        QStringList copies;
        // The groups among the pasted sites, by their originals.
        QList<QStringList> groups;
    };
    // The copies are listed from the bottom of the stack, which the test turns round against the
    // panel's order, so S4 comes first. A group is expected to come along just when the selection
    // holds all of its members: S1 and S2 alone bring the inner group but not the one with S3.
    const Case cases[] = {
        {"five sites, two of them grouped", {"S0", "S1", "S2", "S3", "S4"}, {"S4", "S3", "S2", "S1", "S0"},
         {{"S1", "S2"}, {"S1", "S2", "S3"}}},
        {"a group of two", {"S1", "S2"}, {"S2", "S1"}, {{"S1", "S2"}}},
        {"a group of that group and a third", {"S1", "S2", "S3"}, {"S3", "S2", "S1"},
         {{"S1", "S2"}, {"S1", "S2", "S3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openFiveSites();
        stack.clear();
        SiteSelectionManager& selection = handler.selectionManager();
        // Stacked in the reverse of the panel's order.
        selection.setOrderedSiteIDs({"S4", "S3", "S2", "S1", "S0", "T1", "H2"});
        select({"S1", "S2"});
        // The inner group stays a group of its own when the outer one is made around it, so two
        // groups exist before the paste. The counts after the undo and the redo build on these 2.
        selection.groupSelection(&stack);
        select({"S1", "S2", "S3"});
        selection.groupSelection(&stack);
        select(c.selection);
        ASSERT_TRUE(handler.copySelectedSites());
        EXPECT_EQ(handler.pastedSiteCount(), c.copies.size());
        // The two groupings have already pushed their steps, so the paste is counted from here.
        const int stepsBefore = stack.count();
        ASSERT_TRUE(handler.pasteSites(1, &stack));

        const auto& panel = doc().zedocument.greetingCard.panels[1].sites;
        ASSERT_EQ(panel.size(), 1 + c.copies.size());
        // Told apart by their places: each copy lies 100 units off its original.
        QHash<QString, QString> copyOf;
        QStringList pasted;
        // Starts at 1 because T1 already stands at index 0 of the target panel. The originals lie
        // 100 units apart in x, so S1 at 100 has its copy at 200, and no other original leads to
        // that place.
        for (qsizetype i = 1; i < panel.size(); ++i) {
            const QString id = *panel[i].siteUUID;
            pasted << id;
            for (const QString& original : c.copies) {
                if (site(original).placement.pivot.x + 100 == panel[i].placement.pivot.x)
                    copyOf.insert(original, id);
            }
        }
        ASSERT_EQ(copyOf.size(), c.copies.size());
        QStringList expectedOrder;
        for (const QString& original : c.copies)
            expectedOrder << copyOf.value(original);
        EXPECT_EQ(pasted, expectedOrder) << "the panel keeps the copied stacking order";
        EXPECT_EQ(selection.orderedSiteIDs().mid(selection.orderedSiteIDs().size() - pasted.size()), expectedOrder)
            << "on top, in their order";
        EXPECT_EQ(selection.selectedSiteIDs(), QSet<QString>(pasted.begin(), pasted.end()));

        QList<QSet<QString>> expectedGroups;
        for (const QStringList& group : c.groups) {
            QSet<QString> members;
            for (const QString& original : group)
                members.insert(copyOf.value(original));
            expectedGroups << members;
        }
        QList<QSet<QString>> pastedGroups;
        for (const QSet<QString>& members : selection.siteGroups()) {
            if (members.intersects(QSet<QString>(pasted.begin(), pasted.end())))
                pastedGroups << members;
        }
        EXPECT_EQ(pastedGroups.size(), expectedGroups.size());
        for (const QSet<QString>& group : expectedGroups)
            EXPECT_TRUE(pastedGroups.contains(group));
        // A click on a pasted member takes its whole (outermost) group.
        if (!expectedGroups.isEmpty()) {
            // Relies on the cases naming their outermost group last. For the nested groups a click
            // on the copy of S1 has to select the copies of S1, S2 and S3, not just those of the
            // inner pair.
            selection.selectWithGroup(copyOf.value(QStringLiteral("S1")));
            EXPECT_EQ(selection.selectedSiteIDs(), expectedGroups.last());
        }

        EXPECT_EQ(stack.count(), stepsBefore + 1);
        EXPECT_EQ(stack.undoText(), QStringLiteral("Paste Object"));
        stack.undo();
        EXPECT_EQ(doc().zedocument.greetingCard.panels[1].sites.size(), 1);
        EXPECT_EQ(selection.siteGroups().size(), 2) << "the pasted groups go with the sites";
        stack.redo();
        EXPECT_EQ(doc().zedocument.greetingCard.panels[1].sites.size(), 1 + c.copies.size());
        EXPECT_EQ(selection.siteGroups().size(), 2 + expectedGroups.size());
        link.reset();
    }
}

// A pasted site draws the pictures its copy carried, even where the design
// it goes into holds other pictures under the same ids, and each is stored
// once, under the id that draws it.
TEST_F(SiteEdits, APastedSiteDrawsThePicturesItsCopyCarriedStoredOnce)
{
    using Entry = QMRFFile::Resource::GraphicData::DataEntry;
    // Builds two designs that agree in every id and path and differ just in the bytes of the
    // pictures. A paste that compared ids alone would find PHOTO-1 in the target and draw the
    // wrong photo.
    auto designWith = [](const QByteArray& photo, const QByteArray& leaf) {
        Site frame = placedSite(2560, "FRAME", 0, 0);
        frame.photoUUID = QStringLiteral("PHOTO-1");
        // The frame names its picture twice, by the id and again inside the path. Both must count
        // as one picture, or the paste would store it twice and the two references could part.
        frame.photoPath = QStringLiteral("PHOTO-1.JPG?ResID=PHOTO-1");
        Site graphic = placedSite(512, "LEAF", 300, 0);
        graphic.miscGraphicFile = QStringLiteral("leaf.png?ResID=LEAF-1");
        QMRFFile document = makeDocument({{frame, graphic}});
        auto& data = document.zedocument.resource.graphicData;
        data.entries = {Entry{QStringLiteral("PHOTO-1"), 2, Base64Text::fromBytes(photo), *frame.photoPath},
                        Entry{QStringLiteral("LEAF-1"), 2, Base64Text::fromBytes(leaf), *graphic.miscGraphicFile}};
        data.dataCount = 2;
        return document;
    };
    // Copied from the design whose photo was replaced...
    open(designWith("new photo", "new leaf"));
    select({"FRAME", "LEAF"});
    ASSERT_TRUE(handler.copySelectedSites());
    // ...and pasted into one made from the same template.
    open(designWith("old photo", "old leaf"));
    ASSERT_TRUE(handler.pasteSites(0, &stack));

    const auto& sites = doc().zedocument.greetingCard.panels[0].sites;
    ASSERT_EQ(sites.size(), 4);
    const auto& entries = doc().zedocument.resource.graphicData.entries;
    // Gives empty bytes when no entry has the id. As the expected contents are not empty, a
    // missing picture fails the comparison instead of passing unnoticed.
    auto bytesOf = [&](const QString& id) -> QByteArray {
        for (const Entry& e : entries) {
            if (e.resID == id)
                return e.dataBase64.bytes().value_or(QByteArray());
        }
        return {};
    };
    const Site& frame = sites[2].siteType() == Site::SiteType::frame ? sites[2] : sites[3];
    const Site& graphic = sites[2].siteType() == Site::SiteType::frame ? sites[3] : sites[2];
    ASSERT_EQ(SiteClipboard::pictureIDs(frame).size(), 1) << "the photo's id and path name one picture";
    EXPECT_EQ(bytesOf(SiteClipboard::pictureIDs(frame)[0]), QByteArray("new photo"));
    ASSERT_EQ(SiteClipboard::pictureIDs(graphic).size(), 1);
    EXPECT_EQ(bytesOf(SiteClipboard::pictureIDs(graphic)[0]), QByteArray("new leaf"));
    EXPECT_EQ(bytesOf(QStringLiteral("PHOTO-1")), QByteArray("old photo")) << "the design's own stay";
    EXPECT_EQ(bytesOf(QStringLiteral("LEAF-1")), QByteArray("old leaf"));
    // Two entries belong to the design and two came with the paste. The ones carried in had to
    // take new ids, since the old ids still lead to other bytes.
    EXPECT_EQ(entries.size(), 4) << "each carried picture stored once";

    // Saved, each picture a site uses is in the file once.
    ASSERT_FALSE(handler.save(wrapper.get()));
    const auto saved = QMRFFile::parse(readFile(dir.filePath(QStringLiteral("doc.qmrf"))));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->zedocument.resource.graphicData.entries.size(), 4);
}

// What is saved holds the pictures its sites draw: the picture of an
// insertion that was undone stays out of the file (and redo still has it).
TEST_F(SiteEdits, ASavedDesignHoldsNoPictureOfAnUndoneInsertion)
{
    open(makeDocument({{placedSite(512, "G", 0, 0)}}));
    QImage picture(64, 64, QImage::Format_RGB32);
    // A newly constructed image has undefined pixels, so it is filled before use.
    picture.fill(Qt::red);
    const auto id = handler.insertImage(ImageFile{picture}, dir.filePath(QStringLiteral("pic.png")), 0, &stack);
    ASSERT_TRUE(id);
    ASSERT_EQ(doc().zedocument.resource.graphicData.entries.size(), 1);
    // The undo removes the site, so no site of the design draws the picture when it is saved. The
    // step on the stack still needs it, and the redo further down has to be able to write it to
    // the next file.
    stack.undo();
    ASSERT_FALSE(handler.save(wrapper.get()));
    const auto saved = QMRFFile::parse(readFile(dir.filePath(QStringLiteral("doc.qmrf"))));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->zedocument.resource.graphicData.entries.isEmpty());
    stack.redo();
    ASSERT_FALSE(handler.save(wrapper.get()));
    const auto again = QMRFFile::parse(readFile(dir.filePath(QStringLiteral("doc.qmrf"))));
    ASSERT_TRUE(again);
    ASSERT_EQ(again->zedocument.resource.graphicData.entries.size(), 1);
    // The picture is stored under the id of the site that the insertion returned, and the redo
    // must bring back both under that same id.
    EXPECT_EQ(again->zedocument.resource.graphicData.entries[0].resID, *id);
}

// A page of many sites keeps them in chunks: one site moved, rotated or
// deleted changes that site and nothing else, a copy of the document held
// elsewhere (the canvas's, a thumbnail's) keeps its own, the two still share
// the sites the change did not touch, and undo gives back the very file.
TEST_F(SiteEdits, OneSiteChangedOnALargePageLeavesEveryOtherSiteAsItWas)
{
    QList<Site> first;
    QList<Site> second;
    for (int i = 0; i < 2000; ++i)
        first << placedSite(1024, QStringLiteral("A%1").arg(i), i, 2.0 * i);
    for (int i = 0; i < 300; ++i)
        second << placedSite(512, QStringLiteral("B%1").arg(i), -i, i);
    open(makeDocument({first, second}));
    stack.clear();

    struct Case {
        const char* name;
        QString id;
        std::function<bool()> change;
        int page;
        int index;
        qsizetype sitesAfter;
    };
    // The changes are placed at the start, in the middle and at the end of the page, and once on
    // another page. Each case ends with an undo back to the opened state, so all of them start
    // from the same content and the indexes hold.
    const Case cases[] = {
        {"the first site moved", "A0", [this] { return handler.moveSite("A0", 3, -4, &stack); }, 0, 0, 2000},
        {"a site mid-page rotated", "A1000", [this] { return handler.rotateSite("A1000", 30, &stack); }, 0, 1000,
         2000},
        {"the last site moved", "A1999", [this] { return handler.moveSite("A1999", -1, 1, &stack); }, 0, 1999, 2000},
        {"a site mid-page deleted", "A777",
         [this] {
             select({"A777"});
             return handler.deleteSelectedSites(&stack);
         },
         0, 777, 1999},
        {"a site of the second page moved", "B50", [this] { return handler.moveSite("B50", 5, 5, &stack); }, 1,
         50, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QMRFFile held = doc();
        // The bytes of the whole file serve as the measure. They show that the held copy did not
        // change along with the document, and that the undo restores everything a save would
        // write.
        const QByteArray heldBytes = *held.serialize();
        ASSERT_TRUE(c.change());
        const auto& card = doc().zedocument.greetingCard;
        const auto& heldCard = held.zedocument.greetingCard;
        ASSERT_EQ(card.panels[c.page].sites.size(), c.sitesAfter);
        // Every other site as it was, in its place, on both pages.
        for (int p = 0; p < 2; ++p) {
            const auto& now = card.panels[p].sites;
            const auto& before = heldCard.panels[p].sites;
            // Runs along the changed page while i runs along the held one. They stay equal until a
            // deleted site is met, after which k is one behind: with A777 gone, the old site 778
            // is compared with the new site 777.
            qsizetype k = 0;
            for (qsizetype i = 0; i < before.size(); ++i) {
                if (p == c.page && i == c.index) {
                    // An equal count means that the site was moved or rotated, so it has to be
                    // there with the same id and different fields. For a deletion there is nothing
                    // to compare, and k stays where it is.
                    if (c.sitesAfter == before.size()) {
                        EXPECT_FALSE(now[k].hasSameFields(before[i]));
                        EXPECT_EQ(now[k].siteUUID, before[i].siteUUID);
                        ++k;
                    }
                    continue;
                }
                ASSERT_TRUE(now[k].hasSameFields(before[i])) << "page " << p << " site " << i;
                ++k;
            }
        }
        // The held copy is untouched and shares the sites away from the change.
        EXPECT_EQ(*held.serialize(), heldBytes);
        const auto& page = card.panels[c.page].sites;
        const auto& heldPage = heldCard.panels[c.page].sites;
        // Picks the end of the page farther from the change: for index 0 or 777 of 2000 it is the
        // last site, for 1000 or 1999 the first. After a deletion the last site has a different
        // index on each side, 1999 in the held copy and 1998 in the document.
        const int far = c.index < heldPage.size() / 2 ? int(heldPage.size()) - 1 : 0;
        const int farNow = far == 0 ? 0 : int(page.size()) - 1;
        // Compares addresses and not values: equal addresses mean that both documents still use
        // the same stored site. Equal fields alone would also be found after copying the whole
        // page, which is what sharing is meant to spare.
        EXPECT_EQ(&page.at(farNow), &heldPage.at(far)) << "the site at " << far << " was copied";

        stack.undo();
        EXPECT_EQ(*doc().serialize(), heldBytes);
        stack.redo();
        EXPECT_EQ(card.panels[c.page].sites.size(), c.sitesAfter);
        EXPECT_NE(*doc().serialize(), heldBytes);
        stack.undo();
        EXPECT_EQ(*doc().serialize(), heldBytes);
    }
}
