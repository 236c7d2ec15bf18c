// The selection handles as values: the frames a selection gets, and where
// the handles of a frame lie.
#include "CanvasTestSupport.h"

#include "canvas/SiteHandles.h"

using namespace testcanvas;

namespace {

// The second argument is the box's centre, not its corner: centre (100, 100) with a width of 100
// spans x from 50 to 150. The group test's sums depend on this.
SiteTransformData transform(const QString& id, QPointF centre, QSizeF size)
{
    return {id, centre, size, 0.0, 0.0};
}

// Three sites on two panels of 5000 × 7000 layout units; A and B on the first, C on the second.
QMRFFile threePanels()
{
    DocumentBuilder doc(300, 1000, 3);
    // Every panel gets the same size here, after the builder ran, so the canvas size expected
    // below is these very numbers and not something derived from the dpi.
    for (auto& panel : doc.file.zedocument.greetingCard.panels) {
        panel.layoutWidth = 5000;
        panel.layoutHeight = 7000;
    }
    doc.add(512, QRectF(0, 0, 10, 10)).siteUUID = "A";
    doc.add(512, QRectF(0, 0, 10, 10)).siteUUID = "B";
    // The last argument is the panel's index. C is the first site of panel 2 and panel 1 stays
    // empty, so the tests expect panelIndex 2 with siteIndex 0.
    doc.add(512, QRectF(0, 0, 10, 10), 2).siteUUID = "C";
    doc.add(512, QRectF(0, 0, 10, 10), 2); // no id: never matched
    return doc.file;
}

} // namespace

TEST(HandleRenderList, OneFramePerSelectedSiteInTheSetsOrder)
{
    const QMRFFile document = threePanels();
    const QList<SiteTransformData> reported{transform("A", {1, 1}, {1, 1}), transform("B", {2, 2}, {2, 2}),
                                            transform("C", {3, 3}, {3, 3})};
    // The selection's order differs from both the document's and the report's, so only a result
    // that follows the selection can pass.
    const auto records = SiteHandles::prepareRenderInfo(&document, {"C", "A", "B"}, false, reported);
    ASSERT_EQ(records.size(), 3);
    const QStringList ids{records[0].id, records[1].id, records[2].id};
    EXPECT_EQ(ids, (QStringList{"C", "A", "B"}));
    for (int k = 0; k < 3; ++k) {
        // The z index is 1000 plus the id's place in the selection.
        EXPECT_EQ(records[k].zIndex, 1000 + k);
        EXPECT_FALSE(records[k].isGroup);
        // Maps the selection's order back to the report's: k = 0 gives index 2 (C), k = 1 gives 0
        // (A), k = 2 gives 1 (B).
        EXPECT_EQ(records[k].transform, reported[(k + 2) % 3]);
    }
    // The site's panel in layout units, whatever the zoom and dpi.
    EXPECT_EQ(records[0].panelIndex, 2);
    EXPECT_EQ(records[0].siteIndex, 0);
    EXPECT_EQ(records[0].canvasSize, QSizeF(5000, 7000));
    ASSERT_TRUE(records[0].site && records[0].greetingCard);
    EXPECT_EQ(records[0].site->siteUUID, QStringLiteral("C"));
    // Site indices count within a panel: A is 0 and B is 1 on the first panel, while C starts
    // again at 0 on its own.
    EXPECT_EQ(records[1].siteIndex, 0);
    EXPECT_EQ(records[2].siteIndex, 1);
}

TEST(HandleRenderList, AnIdWithoutSiteOrTransformIsLoggedAndCountedButGetsNoFrame)
{
    const QMRFFile document = threePanels();
    struct Case {
        QStringList ids;
        QList<SiteTransformData> reported;
        double zIndex; // of the one frame made
        const char* logged;
    };
    for (const Case& c : {
             // A skipped id still uses up its z index. With B second, A keeps 1000; with B first,
             // B's place takes 1000 and A gets 1001.
             Case{{"A", "B"}, {transform("A", {1, 1}, {1, 1})}, 1000, "B"},
             Case{{"B", "A"}, {transform("A", {1, 1}, {1, 1})}, 1001, "B"},
             // An id the document does not hold, though something reports it.
             Case{{"X", "A"}, {transform("X", {1, 1}, {1, 1}), transform("A", {1, 1}, {1, 1})}, 1001, "X"},
         }) {
        testing::internal::CaptureStdout();
        const auto records = SiteHandles::prepareRenderInfo(&document, c.ids, false, c.reported);
        // The capture ends before the assertion below, which can leave the test early; a capture
        // still open would break the next one.
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].id, "A");
        EXPECT_EQ(records[0].zIndex, c.zIndex);
        EXPECT_EQ(out, std::string("[prepareSiteHandlesRenderInfo] Site or Transform not found for siteID: ") + c.logged
                           + "\n");
    }
    // Nothing to show, and nothing to say.
    testing::internal::CaptureStdout();
    // A null document stays quiet even though A is selected and reported, unlike an id that a real
    // document fails to match.
    EXPECT_TRUE(SiteHandles::prepareRenderInfo(nullptr, {"A"}, false, {transform("A", {1, 1}, {1, 1})}).isEmpty());
    EXPECT_TRUE(SiteHandles::prepareRenderInfo(&document, {}, false, {}).isEmpty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Where the canvas shows the ids spares a look through the whole document,
// but only while the document still has each of them there.
TEST(HandleRenderList, FramesAreWhereTheDocumentHoldsTheSitesWhereverTheCallerShowsThem)
{
    const QMRFFile document = threePanels();
    const QList<SiteTransformData> reported{transform("A", {1, 1}, {1, 1}), transform("C", {3, 3}, {3, 3})};
    struct Case {
        const char* what;
        // A hint for each id, as panel index then site index. It may be absent or out of date, and
        // the frames must come out the same.
        QHash<QString, SiteLocation> shownAt;
    };
    for (const Case& c : {
             // The wrong hints fail in different ways: {0, 1} is a real place but holds B, so the
             // id there has to be compared, while {2, 5} and {7, 0} lie outside the lists and must
             // be caught before indexing.
             Case{"where they are", {{"A", {0, 0}}, {"C", {2, 0}}}},
             Case{"one not told", {{"C", {2, 0}}}},
             Case{"one at another site's place", {{"A", {0, 1}}, {"C", {2, 0}}}},
             Case{"one at a place the document lacks", {{"A", {0, 0}}, {"C", {2, 5}}}},
             Case{"one on a panel the document lacks", {{"A", {0, 0}}, {"C", {7, 0}}}},
         }) {
        SCOPED_TRACE(c.what);
        const auto records =
            SiteHandles::prepareRenderInfo(&document, {"A", "C"}, false, reported, SiteHandles::RenderDetail::forDrag,
                                           c.shownAt);
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records[0].panelIndex, 0);
        EXPECT_EQ(records[0].siteIndex, 0);
        ASSERT_TRUE(records[0].site);
        EXPECT_EQ(records[0].site->siteUUID, QStringLiteral("A"));
        EXPECT_EQ(records[1].panelIndex, 2);
        EXPECT_EQ(records[1].siteIndex, 0);
        ASSERT_TRUE(records[1].site);
        EXPECT_EQ(records[1].site->siteUUID, QStringLiteral("C"));
    }
}

TEST(HandleRenderList, AGroupGetsOneFrameAroundItsUnturnedMembers)
{
    const QMRFFile document = threePanels();
    const QList<SiteTransformData> reported{transform("A", {100, 100}, {100, 50}),
                                            transform("B", {300, 200}, {50, 100})};
    const auto records = SiteHandles::prepareRenderInfo(&document, {"B", "A"}, true, reported);
    ASSERT_EQ(records.size(), 1);
    const SiteHandles::RenderInfo& group = records[0];
    EXPECT_EQ(group.id, "GROUP");
    EXPECT_TRUE(group.isGroup);
    EXPECT_EQ(group.zIndex, 2000);
    // A spans x 50 to 150 and y 75 to 125; B spans x 275 to 325 and y 150 to 250. Together they
    // span x 50 to 325 and y 75 to 250, which gives the size 275 × 175 and the centre (187.5,
    // 162.5).
    EXPECT_EQ(group.transform, transform("GROUP", {187.5, 162.5}, {275, 175}));
    // A group stands for no single site, so the fields that describe one stay unset.
    EXPECT_FALSE(group.site || group.greetingCard || group.canvasSize || group.panelIndex || group.siteIndex);

    // A turned member still counts with its unturned box; a NaN never widens it.
    SiteTransformData turned = reported[1];
    // If the turn counted, B's right edge would move from 325 to about 355.6 and the width checked
    // below would no longer be 275.
    turned.rotation = 1.0;
    // Only x is NaN. The axes are taken separately, so C adds nothing across but still reaches
    // down to 5000 + 5.
    SiteTransformData lost = transform("C", {qQNaN(), 5000}, {10, 10});
    const auto withNaN = SiteHandles::prepareRenderInfo(&document, {"A", "B", "C"}, true, {reported[0], turned, lost});
    ASSERT_EQ(withNaN.size(), 1);
    EXPECT_EQ(withNaN[0].transform.position.x(), 187.5);
    EXPECT_EQ(withNaN[0].transform.size.width(), 275);
    // The bottom comes from C at 5005, the top from A at 100 - 25 = 75.
    EXPECT_EQ(withNaN[0].transform.size.height(), 5005 - 75);

    // No member reported (they are on another page): no frame, rather than an infinite one.
    EXPECT_TRUE(SiteHandles::prepareRenderInfo(&document, {"A", "B"}, true, {}).isEmpty());
    // A member with NaN on both axes gives the group no extent at all, so it ends as if nothing
    // had been reported.
    EXPECT_TRUE(
        SiteHandles::prepareRenderInfo(&document, {"A", "B"}, true, {transform("A", {qQNaN(), qQNaN()}, {1, 1})})
            .isEmpty());
}

TEST(HandleGeometry, ElevenHandlesAroundTheFrame)
{
    struct Case {
        HandleType type;
        const char* name;
        QPointF at; // on a 100 × 50 frame
        QPointF atZero; // on a frame of no size
    };
    // Positions are measured from the frame's top left corner. The rotation handle lies 30 to the
    // right of the right edge's middle and the skew handle 30 above the top right corner; the
    // zero-sized frame shows that these distances don't scale with the frame.
    const QList<Case> cases{
        {HandleType::topLeft, "topLeft", {0, 0}, {0, 0}},
        {HandleType::topMiddle, "topMiddle", {50, 0}, {0, 0}},
        {HandleType::topRight, "topRight", {100, 0}, {0, 0}},
        {HandleType::middleLeft, "middleLeft", {0, 25}, {0, 0}},
        {HandleType::middleRight, "middleRight", {100, 25}, {0, 0}},
        {HandleType::bottomLeft, "bottomLeft", {0, 50}, {0, 0}},
        {HandleType::bottomMiddle, "bottomMiddle", {50, 50}, {0, 0}},
        {HandleType::bottomRight, "bottomRight", {100, 50}, {0, 0}},
        {HandleType::rotation, "rotation", {130, 25}, {30, 0}},
        {HandleType::skew, "skew", {100, -30}, {0, -30}},
        {HandleType::center, "center", {50, 25}, {0, 0}},
    };
    // Makes the test fail when a handle joins the list without a row in this table.
    ASSERT_EQ(cases.size(), int(SiteHandles::allHandles.size()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SiteHandles::name(c.type), c.name);
        EXPECT_EQ(SiteHandles::handleNamed(c.name), c.type);
        EXPECT_EQ(SiteHandles::position(c.type, QSizeF(100, 50)), c.at);
        EXPECT_EQ(SiteHandles::position(c.type, QSizeF(0, 0)), c.atZero);
    }
    // Names match by exact case, and an unknown or empty name gives no handle.
    EXPECT_FALSE(SiteHandles::handleNamed("TopLeft"));
    EXPECT_FALSE(SiteHandles::handleNamed(""));
    // The skew handle is drawn last, over the knob, over the centre.
    EXPECT_EQ(SiteHandles::drawingOrder[10], HandleType::skew);
    // Only the last three places of the drawing order are checked; the order among the other eight
    // is left open here.
    EXPECT_EQ(SiteHandles::drawingOrder[9], HandleType::rotation);
    EXPECT_EQ(SiteHandles::drawingOrder[8], HandleType::center);
}
