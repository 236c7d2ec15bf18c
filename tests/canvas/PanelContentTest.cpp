// What a page shows: the sites drawn and their order, the back page, the messages.
#include "CanvasTestSupport.h"

#include "canvas/BackPage.h"
#include "canvas/PanelContent.h"

using namespace testcanvas;

// A number in drawOrder is a site's index on the panel, which follows the order of the add calls.
// Moving a call shifts later indices, so the expected lists must move with it.
TEST(PanelContent, DrawsTheDrawableSitesInTheStackingOrder)
{
    DocumentBuilder doc;
    const QRectF box(0, 0, 10, 10);
    doc.add(8, box).siteUUID = "text";                                    // 0
    doc.add(512, box).siteUUID = "graphic";                               // 1
    doc.add(2048, box).siteUUID = "group";                                // 2: groups have no item
    doc.add(7, box).siteUUID = "odd";                                     // 3: unknown codes neither
    Site& eps = doc.add(512, box);                                        // 4: ".eps" artwork is left out
    eps.siteUUID = "eps";
    eps.miscGraphicFile = "Clip Art/old.eps";
    Site& upperEps = doc.add(1024, box);                                  // 5: ".EPS" is not left out
    upperEps.siteUUID = "EPS";
    upperEps.miscGraphicFile = "Basic Shapes/OLD.EPS";
    doc.add(2560, box).siteUUID = "frame";                                // 6
    doc.add(1024, box).siteUUID = "unordered";                            // 7: not in the order: beneath

    // The list runs from the bottom up: "frame" has place 0 and is painted first, "EPS" has place
    // 3 and is painted last. Being unlisted is not what keeps "group", "odd" and "eps" off the
    // page, since "unordered" is drawn all the same.
    const QStringList order{"frame", "graphic", "text", "EPS"};
    const PanelContent content = PanelContent::build(&doc.file, 0, 0, order);
    ASSERT_EQ(content.kind, PanelContent::Kind::sites);
    // "frame" and the unordered site share the bottom place; panel order breaks the tie.
    EXPECT_EQ(content.drawOrder, (QList<int>{6, 7, 1, 0, 5}));
    // The first site is text: the page keeps a clear ground.
    EXPECT_FALSE(content.whiteGround);

    EXPECT_EQ(PanelContent::build(&doc.file, 0, 0, order, true).drawOrder, (QList<int>{6, 7, 1, 5}))
        << "calendar grid templates leave their text out";
}

TEST(PanelContent, AMemoAnswersAsABuildWithoutOneWhateverChanged)
{
    DocumentBuilder doc;
    const QRectF box(0, 0, 10, 10);
    for (const char* id : {"a", "b", "c"})
        doc.add(512, box).siteUUID = QString::fromLatin1(id);
    QStringList order{"c", "b", "a"};
    // One memo serves all the rows, so a stale answer from an earlier row would show as a wrong
    // order in a later one.
    PanelContent::Memo memo;
    auto& sites = doc.file.zedocument.greetingCard.panels[0].sites;
    // The rows build on each other, since each change stays in place for the next. Once site 1 is
    // a group, the order b, a, c leaves {0, 2}. The added "d" is unlisted and takes place 0,
    // beneath "a" at 1 and "c" at 2, giving {3, 0, 2}; appended to the order, it has place 3 and
    // goes on top.
    const struct {
        const char* change;
        std::function<void()> apply;
        QList<int> drawOrder;
        QStringList missing;
    } cases[] = {
        {"nothing yet", [] {}, {2, 1, 0}, {}},
        {"nothing", [] {}, {2, 1, 0}, {}},
        {"the order, in place", [&] { order.swapItemsAt(0, 2); }, {0, 1, 2}, {}},
        {"the order, anew", [&] { order = QStringList{"b", "a", "c"}; }, {1, 0, 2}, {}},
        {"a site, in place", [&] { sites[1].type = 2048; }, {0, 2}, {}},
        {"a site added", [&] { doc.add(1024, box).siteUUID = QStringLiteral("d"); }, {3, 0, 2}, {"d"}},
        {"its id put in the order", [&] { order.append(QStringLiteral("d")); }, {0, 2, 3}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        EXPECT_EQ(memo.missingFromOrder(sites, order), c.missing);
        const PanelContent remembered = PanelContent::build(&doc.file, 0, 0, order, false, &memo);
        EXPECT_EQ(remembered.drawOrder, c.drawOrder);
        // The build without a memo tells a stale memo apart from a general change in the ordering,
        // which would fail only the check against the table.
        EXPECT_EQ(remembered.drawOrder, PanelContent::build(&doc.file, 0, 0, order).drawOrder);
    }
}

TEST(PanelContent, APictureFirstMakesTheGroundWhite)
{
    DocumentBuilder doc;
    doc.add(512, QRectF(0, 0, 10, 10));
    doc.add(8, QRectF(0, 0, 10, 10));
    // With an empty order both sites share the bottom place, so the 512 site is first on the panel
    // and first drawn.
    EXPECT_TRUE(PanelContent::build(&doc.file, 0, 0, {}).whiteGround);
}

TEST(PanelContent, ShowsMessagesWhereNothingCanBeDrawn)
{
    DocumentBuilder doc(0, 0);
    struct Case {
        const QMRFFile* document;
        qint64 page;
        int panel;
        PanelContent::Kind kind;
        QString message;
    };
    // Page 0 is announced as "Page 1", so pages count from zero and the message from one. The
    // second row has a bad panel and a zero layout at once, and the panel is what gets reported.
    const Case cases[] = {
        {nullptr, 0, 0, PanelContent::Kind::noDocument, "Page 1"},
        {&doc.file, 4, 4, PanelContent::Kind::invalidPanel, "Invalid Panel Index: 4"},
        {&doc.file, 0, 0, PanelContent::Kind::invalidLayout, "Invalid layoutInch (0.000000) or DPI (0.000000)"},
    };
    for (const Case& c : cases) {
        const PanelContent content = PanelContent::build(c.document, c.page, c.panel, {});
        EXPECT_EQ(content.kind, c.kind) << c.message.toStdString();
        EXPECT_EQ(content.message, c.message);
    }
}

TEST(BackPage, LogosAreAFifthOfThePageWideAndTheNoticeSitsAtTheFoot)
{
    for (double width : {612.0, 1224.0}) {
        const QRectF page(0, 0, width, 792);
        const QSizeF logo(0.22 * width, 0.22 * width / 2);
        const BackPage::Layout where = BackPage::layout(page, 1, logo, logo, 12, 16);
        EXPECT_DOUBLE_EQ(where.centreLogo.width(), 0.22 * width);
        EXPECT_DOUBLE_EQ(where.bottomLogo.width(), 0.22 * width);
        EXPECT_DOUBLE_EQ(where.centreLogo.center().x(), width / 2);
        EXPECT_DOUBLE_EQ(where.notice.bottom(), 792 - 45);
        EXPECT_DOUBLE_EQ(where.bottomLogo.bottom(), where.notice.top() - 15);
        // The space above the centre logo equals the space below it.
        EXPECT_DOUBLE_EQ(where.centreLogo.top(), where.bottomLogo.top() - where.centreLogo.bottom());
    }
    EXPECT_DOUBLE_EQ(BackPage::layout(QRectF(0, 0, 612, 792), 1, QSizeF(134.64, 50), QSizeF(134.64, 20), 12, 16)
                         .centreLogo.width(),
                     134.64);

    // Without logos their messages stand in, the bottom one right above the
    // notice; at 300 dpi the fixed gaps grow with the page.
    const BackPage::Layout missing = BackPage::layout(QRectF(0, 0, 2550, 3300), 300 / 72.0, {}, {}, 50, 66);
    EXPECT_DOUBLE_EQ(missing.bottomLogo.bottom(), missing.notice.top());
    // At this scale the 45 becomes 187.5, so the notice ends at 3112.5. The gap of 15 between a
    // logo and the notice is not kept for a message.
    EXPECT_DOUBLE_EQ(missing.notice.bottom(), 3300 - 45 * 300 / 72.0);
}

TEST(BackPage, ShipsBothLogosAndDatesTheNotice)
{
    for (const char* name : {"last_page_logo", "quillory_logo"}) {
        const auto logo = BackPage::logo(QString::fromLatin1(name));
        ASSERT_TRUE(logo) << name;
        EXPECT_FALSE(logo->pdfPageSize.isEmpty()) << name;
    }
    // A fixed date keeps the expected year independent of the clock. The © takes two bytes in
    // UTF-8, which fromLatin1 would turn into two characters.
    EXPECT_EQ(BackPage::rightsNotice(QDate(2031, 5, 1)), QString::fromUtf8("© 2031 Tallowby Works. All rights reserved."));
}
