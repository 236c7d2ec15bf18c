// The editor wrapper and the managers it shares between windows.
#include "EditingTestSupport.h"

#include "editing/EditorWrapper.h"
#include "editing/GuideManager.h"
#include "editing/PanelStateManager.h"
#include "editing/SitePositionManager.h"
#include "editing/SiteSelectionManager.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

#include <cmath>
#include <limits>

using namespace testedit;

namespace {

// Adds nothing of its own; it gives these tests their own suite name, and each test its own
// centre, services and counters.
class Wrapper : public EditingTest {};

// NaN compares unequal even to itself, so it shows whether an equality compares the stored numbers
// directly.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

// A document's selection is its own: its change reaches that document's
// wrapper alone; the panel state reaches every live wrapper.
TEST_F(Wrapper, SelectionChangesReachTheirDocumentsWrapperAndPanelStateEveryLiveWrapper)
{
    QMRFFileHandler first(services);
    QMRFFileHandler second(services);
    const auto a = first.openFile(fixturePath(QStringLiteral("greeting-card.qmrf")));
    auto b = second.openFile(fixturePath(QStringLiteral("minimal-sign.qmrf")));
    // Work queued by opening has to finish before the counters are connected, so that it cannot
    // add to the counts below.
    ASSERT_TRUE(settle(first) && settle(second));
    ASSERT_TRUE(a && b);

    int changesA = 0;
    int changesB = 0;
    // Declared after the counters and so destroyed before them, which cuts the connections while
    // the integers the lambdas refer to still exist.
    QObject context;
    QObject::connect(a.get(), &EditorWrapper::changed, &context, [&] { ++changesA; });
    QObject::connect(b.get(), &EditorWrapper::changed, &context, [&] { ++changesB; });

    // Both documents are given the same id, so only the manager it is set on can decide which
    // wrapper hears of it. The counts are read without running the event loop, so the signal has
    // to arrive within the call.
    first.selectionManager().setSelectedSiteIDs({QStringLiteral("X")});
    EXPECT_EQ(changesA, 1);
    EXPECT_EQ(changesB, 0) << "another document's selection";
    second.selectionManager().setSelectedSiteIDs({QStringLiteral("X")});
    EXPECT_EQ(changesA, 1);
    EXPECT_EQ(changesB, 1);
    services.panelState().setShowRulers(true);
    EXPECT_EQ(changesA, 2);
    EXPECT_EQ(changesB, 2);
    services.panelState().setShowRulers(true); // unchanged: nobody is woken
    EXPECT_EQ(changesA, 2);

    // Changes inside the controller, the positions or the guides are not the wrapper's.
    first.setQmrfFile(std::nullopt);
    first.setDocumentEdited(true);
    services.positionManager().setSitePositions({{QStringLiteral("X"), QPointF(1, 2)}});
    services.guideManager().setGuides({Guide{}});
    EXPECT_EQ(changesA, 2);

    // A reverted second window drops its old wrapper: it hears nothing more.
    QPointer<EditorWrapper> old = b.get();
    // The test's own reference has to go first, or it would keep the old wrapper alive and the
    // QPointer would not turn null.
    b.reset();
    ASSERT_TRUE(second.openFile(fixturePath(QStringLiteral("minimal-sign.qmrf"))));
    ASSERT_TRUE(settle(second));
    EXPECT_TRUE(old.isNull());
    // Neither counter is connected to the wrapper that the second opening made; changesB still
    // belongs to the old one. Of the two calls below, only the ruler change may reach the first
    // document, which gives 1 and 0.
    changesA = changesB = 0;
    second.selectionManager().setSelectedSiteIDs({});
    services.panelState().setShowRulers(false);
    EXPECT_EQ(changesA, 1);
    EXPECT_EQ(changesB, 0);

    // The wrapper outlives a controller that goes first.
    std::shared_ptr<EditorWrapper> kept;
    {
        // The handler dies at the end of this block while the shared pointer outside still holds
        // the wrapper, so the wrapper must end up with a null handler and not a dangling one.
        QMRFFileHandler shortLived(services);
        kept = shortLived.openFile(fixturePath(QStringLiteral("minimal-sign.qmrf")));
        ASSERT_TRUE(settle(shortLived));
    }
    EXPECT_EQ(kept->fileHandler(), nullptr);
    // Its selection too: the wrapper keeps it.
    kept->selectionManager().setSelectedSiteIDs({QStringLiteral("Y")});
}

TEST(TransformFeedbackTest, EqualOnlyWhenEveryFieldIsExactlyEqual)
{
    struct Case {
        const char* name;
        TransformFeedback a;
        TransformFeedback b;
        bool equal;
    };
    // The tiny differences are 1e-13, which a double near 1 or 4 can still hold, but which Qt's
    // own fuzzy comparison of QPointF and QSizeF accepts as equal. These rows therefore fail if
    // the operator leans on Qt's. An absent rotation also differs from a rotation of 0.
    const Case cases[] = {
        {"both empty", {}, {}, true},
        {"same values", {QPointF(1, 2), QSizeF(3, 4), 0.5, 0.25}, {QPointF(1, 2), QSizeF(3, 4), 0.5, 0.25}, true},
        {"rotation none against zero", {QPointF(1, 2), QSizeF(3, 4), std::nullopt, {}},
         {QPointF(1, 2), QSizeF(3, 4), 0.0, {}}, false},
        {"a tiny move is a move", {QPointF(1, 2), {}, {}, {}}, {QPointF(1 + 1e-13, 2), {}, {}, {}}, false},
        {"a tiny resize is a resize", {{}, QSizeF(3, 4), {}, {}}, {{}, QSizeF(3, 4 + 1e-13), {}, {}}, false},
        {"NaN skew", {{}, {}, {}, notANumber}, {{}, {}, {}, notANumber}, false},
        {"NaN position", {QPointF(notANumber, 0), {}, {}, {}}, {QPointF(notANumber, 0), {}, {}, {}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // The swapped operands check that the comparison is symmetric, which matters where only
        // one side has a value.
        EXPECT_EQ(c.b == c.a, c.equal) << c.name;
    }
    EXPECT_EQ(GuideFeedback{4.5}, GuideFeedback{4.5});
    EXPECT_FALSE(GuideFeedback{notANumber} == GuideFeedback{notANumber});
}

TEST(GuideManagerTest, UpdateMovesOneGuideAndFlipsTheFlag)
{
    GuideManager guides;
    const Guide h{QUuid::createUuid(), Guide::GuideOrientation::horizontal, 10};
    const Guide v{QUuid::createUuid(), Guide::GuideOrientation::vertical, 20};
    guides.setGuides({h, v});
    // Created after the guides are set, so the setup is not among the recorded signals.
    QSignalSpy changes(&guides, &GuideManager::changed);

    struct Case {
        const char* name;
        QUuid id;
        double position;
        QList<double> positions;
        bool flips;
    };
    // The rows run in order on one manager: the second moves v from 20 to 35, and the third
    // repeats 35 on that result. The flag is a toggle, so setting the same position still flips it
    // back; only an unknown id leaves flag and signal alone.
    const Case cases[] = {
        {"unknown id", QUuid::createUuid(), 99, {10, 20}, false},
        {"second guide", v.id, 35, {10, 35}, true},
        {"same position still flips", v.id, 35, {10, 35}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the update because the flag's value means nothing alone; only a difference
        // from the last reading marks a change.
        const bool flag = guides.guideDidChange();
        changes.clear();
        guides.updateGuide(c.id, c.position);
        QList<double> positions;
        for (const Guide& g : guides.guides())
            positions << g.position;
        EXPECT_EQ(positions, c.positions);
        EXPECT_EQ(guides.guideDidChange() != flag, c.flips);
        EXPECT_EQ(changes.isEmpty(), !c.flips);
    }
    EXPECT_EQ(guides.guides()[0], h);
    EXPECT_EQ(guides.guides()[1].id, v.id);
    EXPECT_EQ(guides.guides()[1].orientation, Guide::GuideOrientation::vertical);
}

TEST(SitePositionManagerTest, ResetPivotsEmptiesOnlyAFullTable)
{
    SitePositionManager positions;
    QSignalSpy changes(&positions, &SitePositionManager::changed);
    positions.resetPivots();
    EXPECT_EQ(changes.count(), 0);

    positions.setSitePivots({{QStringLiteral("A"), {1, 2}}});
    positions.setSitePositions({{QStringLiteral("A"), QPointF(5, 6)}});
    // Drops whatever the two setters signalled, so the count of 1 below belongs to the reset
    // alone.
    changes.clear();
    positions.resetPivots();
    EXPECT_TRUE(positions.sitePivots().isEmpty());
    EXPECT_EQ(positions.sitePositions().size(), 1); // positions are never emptied
    EXPECT_EQ(changes.count(), 1);
}

TEST(SiteSelectionManagerTest, ArrangeMenuStateFollowsTheSelection)
{
    NotificationCenter center;
    SiteSelectionManager selection(center);
    Recorder recorder(center);
    selection.setSiteGroups({{QStringLiteral("G"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}}});
    struct Case {
        QStringList selected;
        bool any;
        bool group;
        bool ungroup;
    };
    // A and B both lie in G, so they can be ungrouped even though C is not selected. D is in no
    // group, so A with D can be grouped instead. A alone allows neither.
    const Case cases[] = {
        {{}, false, false, false},
        {{"A"}, true, false, false},
        {{"A", "B"}, true, false, true},
        {{"A", "D"}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.join(',').toStdString());
        recorder.seen.clear();
        selection.setSelectedSiteIDs(QSet<QString>(c.selected.begin(), c.selected.end()));
        selection.updateMenuState();
        // Exactly one notification for both calls: changing the selection posts nothing on the
        // centre, and the menu update posts once, before it returns.
        ASSERT_EQ(recorder.seen.size(), 1);
        const QVariantMap state = recorder.seen[0].userInfo.value(QStringLiteral("menuState")).toMap();
        ASSERT_EQ(state.size(), 8);
        for (const char* key : {"Bring to Front", "Send to Back", "Bring Forward", "Send Backward",
                                "Move to Horizontal Center", "Move to Vertical Center"})
            EXPECT_EQ(state.value(QString::fromLatin1(key)).toBool(), c.any) << key;
        EXPECT_EQ(state.value(QStringLiteral("Group")).toBool(), c.group);
        EXPECT_EQ(state.value(QStringLiteral("Ungroup")).toBool(), c.ungroup);
    }
}

TEST(EditingServicesTest, TeardownWaitsForBackgroundDecoding)
{
    NotificationCenter center;
    // Lives outside the block, so the job can still write to it while the services are torn down
    // and the test can read it afterwards.
    std::atomic<bool> finished = false;
    {
        EditingServices services(center);
        QSemaphore started;
        services.backgroundPool().start([&] {
            started.release();
            QThread::msleep(100);
            finished = true;
        });
        // Waits until the job is really running, so the teardown meets a started job and not one
        // still in the queue.
        started.acquire();
        // Opened without settling, so the teardown also has to cope with whatever the opening left
        // queued. The handler is declared after the services and so is destroyed before them.
        QMRFFileHandler handler(services);
        ASSERT_TRUE(handler.openFile(fixturePath(QStringLiteral("greeting-card.qmrf"))));
    }
    EXPECT_TRUE(finished);
}
