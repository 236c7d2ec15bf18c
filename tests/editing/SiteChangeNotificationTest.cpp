// The edited flag, the immediate and the coalesced change announcements, the
// thumbnail that follows them, and the two site lookups they share.
#include "EditingTestSupport.h"

#include "editing/NotificationNames.h"
#include "document/SiteLookup.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

using namespace testedit;
namespace Names = NotificationNames;

namespace {

// Starts each test from a settled, open document, so that what is recorded afterwards comes from
// the test's own calls.
class SiteChanges : public EditingTest {
protected:
    // A handler with the three-page fixture open and its thumbnails published.
    void SetUp() override
    {
        ASSERT_TRUE(handler.openFile(fixturePath(QStringLiteral("broken-thumbnail.qmrf"))));
        ASSERT_TRUE(settle(handler));
        // Anything drawn while the file was opened must not be counted as the test's doing.
        renders.clear();
    }

    // The (panelIndex, siteIndex) pairs announced as changed, in order.
    static QList<QPair<int, int>> contentChanges(const Recorder& recorder)
    {
        // Content announcements name a site by its two indexes; the check in the loop holds them
        // to carrying no siteID, which belongs to the placement announcement.
        QList<QPair<int, int>> result;
        for (const Seen& s : recorder.named(Names::SiteContentDidChange)) {
            EXPECT_FALSE(s.userInfo.contains(QStringLiteral("siteID")));
            result.append({s.userInfo.value(QStringLiteral("panelIndex")).toInt(),
                           s.userInfo.value(QStringLiteral("siteIndex")).toInt()});
        }
        return result;
    }

    // As a member of the derived class it is destroyed before the services in the base class that
    // it was built with.
    QMRFFileHandler handler{services};
};

// A page's colour follows where its sites stand.
QColor colourOfPage(const QMRFFile& document, int panelIndex)
{
    double x = 0;
    for (const Site& site : document.zedocument.greetingCard.panels.value(panelIndex).sites)
        x += site.placement.pivot.x;
    // The sum of the pivots' x values, times 7, is the hue. Moving one site by 10 thus turns the
    // hue by 70 degrees, enough to tell the drawing before a move from the one after it.
    return QColor::fromHsv(int(std::abs(x) * 7) % 360, 200, 220);
}

// Reads the thumbnail kept inside the document, as opposed to handler.thumbnails(), which holds
// the images on show. Text that does not decode gives an invalid colour. The page must have a
// thumbnail entry, since the index is used as it is.
QColor storedColour(const QMRFFile& document, int panelIndex)
{
    const auto bytes = document.zedocument.resource.thumbnails[panelIndex].image.text.bytes();
    return bytes ? centreColour(QImage::fromData(*bytes)) : QColor();
}

// Pages drawn in the colour of their document: the handler's renderer counts
// the drawings it hands out per page, the drawings say where they ran, and
// the next one can be held on its thread until the test lets it go.
class ThumbnailRefresh : public SiteChanges {
protected:
    void SetUp() override
    {
        // The file is opened and settled before the renderer is replaced, so the counts in asked
        // start from zero.
        SiteChanges::SetUp();
        handler.setPageRenderer([this](const QMRFFileHandler& h, int panel, double) -> PageDrawing {
            ++asked[panel];
            // The colour is fixed when the drawing is handed out, not when it runs. A drawing of
            // an older document therefore keeps the older colour, which is how the tests recognise
            // it.
            const QColor colour = colourOfPage(*h.qmrfFile(), panel);
            return [this, colour] {
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    ++drawnOnMainThread;
                // The exchange clears the flag as it reads it, so one drawing takes the hold and
                // later ones pass straight through. Releasing started tells the test that the
                // drawing is running; it then blocks here until held is released.
                if (holdNext.exchange(false)) {
                    started.release();
                    held.acquire();
                }
                QImage image(60, 80, QImage::Format_RGB32);
                image.fill(colour);
                return image;
            };
        });
    }
    // Lets go a drawing that is still waiting, for example when an assertion ended the test before
    // its own release. Otherwise its thread would stay blocked.
    void TearDown() override { held.release(100); }

    QHash<int, int> asked;
    // Atomic, like holdNext, because the drawings use them away from the main thread while the
    // test reads or sets them.
    std::atomic<int> drawnOnMainThread{0};
    std::atomic<bool> holdNext{false};
    QSemaphore started;
    QSemaphore held;
};

} // namespace

TEST_F(SiteChanges, TheEditedFlagIsAnnouncedOnlyWhenItChanges)
{
    Recorder recorder(center);
    // The flag starts out false, so of these five calls the first, third and fifth change it,
    // which gives the three posts below.
    for (bool value : {true, true, false, false, true})
        handler.setDocumentEdited(value);
    const auto posts = recorder.named(Names::DocumentDidChangeEditedState);
    ASSERT_EQ(posts.size(), 3);
    QList<bool> values;
    for (const Seen& s : posts) {
        EXPECT_EQ(s.object, &handler);
        values << s.userInfo.value(QStringLiteral("isEdited")).toBool();
    }
    EXPECT_EQ(values, QList<bool>({true, false, true}));
}

TEST_F(SiteChanges, AnImmediateAnnouncementPostsThreeNotificationsThenRefreshesThePage)
{
    Recorder recorder(center);
    // A copy, so the text kept in "before" and the document passed to the call are not affected
    // when the handler stores a new thumbnail.
    const QMRFFile document = *handler.qmrfFile();
    const QString before = document.zedocument.resource.thumbnails[2].image.text;
    handler.notifySiteChanged(2, 0, QStringLiteral("BROKEN-GRAPHIC-2"), document);
    // The posts come at once, the render later.
    EXPECT_EQ(recorder.names(), QStringList({QString(Names::DocumentDidChangeEditedState),
                                             QString(Names::SiteContentDidChange),
                                             QString(Names::sitePlacementDidChange)}));
    EXPECT_TRUE(renders.isEmpty());
    const Seen edited = recorder.seen[0];
    EXPECT_EQ(edited.object, &handler);
    // The flag as it is: this call does not mark the document edited.
    EXPECT_EQ(edited.userInfo, QVariantMap({{QStringLiteral("isEdited"), false}}));
    EXPECT_EQ(contentChanges(recorder), (QList<QPair<int, int>>{{2, 0}}));
    EXPECT_EQ(recorder.seen[1].object, &handler);
    EXPECT_EQ(recorder.seen[2].userInfo, QVariantMap({{QStringLiteral("siteID"), QStringLiteral("BROKEN-GRAPHIC-2")}}));

    ASSERT_TRUE(settle(handler));
    // One announcement, one drawing, and of page 2 alone.
    EXPECT_EQ(renders, QList<int>({2}));
    const QString after = handler.qmrfFile()->zedocument.resource.thumbnails[2].image.text;
    EXPECT_NE(after, before);
    EXPECT_TRUE(closeColour(centreColour(handler.thumbnails()[2]), panelColour(2)));
    // Storing the refreshed thumbnail changes the document's content but does not count as an edit
    // by the user.
    EXPECT_FALSE(handler.isDocumentEdited());

    // An empty id: no placement event, and no page to refresh.
    recorder.seen.clear();
    renders.clear();
    // Panel index 1 is a real page, yet without a site id nothing is drawn for it.
    handler.notifySiteChanged(1, 0, QString(), document);
    ASSERT_TRUE(settle(handler));
    EXPECT_EQ(recorder.names(), QStringList({QString(Names::DocumentDidChangeEditedState),
                                             QString(Names::SiteContentDidChange)}));
    EXPECT_TRUE(renders.isEmpty());
}

TEST_F(SiteChanges, TenRequestsWithinTheDelayGiveOneAnnouncement)
{
    Recorder recorder(center);
    for (int i = 0; i < 10; ++i)
        handler.scheduleNotification(QStringLiteral("BROKEN-GRAPHIC-1"));
    EXPECT_TRUE(recorder.seen.isEmpty());
    // Waiting ids form a set, so repeated requests for one site collapse into a single entry
    // before the flush.
    EXPECT_EQ(handler.pendingNotifications().size(), 1);
    ASSERT_TRUE(settle(handler));
    EXPECT_EQ(contentChanges(recorder), (QList<QPair<int, int>>{{1, 0}}));
    EXPECT_EQ(recorder.named(Names::sitePlacementDidChange).size(), 1);
    const auto edited = recorder.named(Names::DocumentDidChangeEditedState);
    ASSERT_EQ(edited.size(), 1);
    // The coalesced post carries no isEdited value, unlike the immediate one, so a receiver cannot
    // count on finding the key.
    EXPECT_TRUE(edited[0].userInfo.isEmpty());
    EXPECT_EQ(renders, QList<int>({1}));
    EXPECT_TRUE(handler.pendingNotifications().isEmpty());
}

TEST_F(SiteChanges, OneFlushAnnouncesEachSiteStillInTheDocument)
{
    Recorder recorder(center);
    // Four requests for three different ids. "GONE" was never in the document and the site on page
    // 2 is removed below, so one site is left to announce.
    for (const char* id : {"BROKEN-GRAPHIC-0", "BROKEN-GRAPHIC-2", "GONE", "BROKEN-GRAPHIC-0"})
        handler.scheduleNotification(QString::fromLatin1(id));
    // A site deleted before the flush.
    QMRFFile document = *handler.qmrfFile();
    document.zedocument.greetingCard.panels[2].sites.clear();
    handler.setQmrfFile(document);
    ASSERT_TRUE(settle(handler));
    EXPECT_EQ(contentChanges(recorder), (QList<QPair<int, int>>{{0, 0}}));
    EXPECT_EQ(recorder.named(Names::sitePlacementDidChange).size(), 1);
    // Ids that no longer match a site are dropped by the flush and not kept for another try.
    EXPECT_TRUE(handler.pendingNotifications().isEmpty());

    recorder.seen.clear();
    for (const char* id : {"BROKEN-GRAPHIC-0", "BROKEN-GRAPHIC-1"})
        handler.scheduleNotification(QString::fromLatin1(id));
    ASSERT_TRUE(settle(handler));
    auto changes = contentChanges(recorder);
    // The set has no fixed order, so the pairs are sorted before they are compared.
    std::sort(changes.begin(), changes.end());
    EXPECT_EQ(changes, (QList<QPair<int, int>>{{0, 0}, {1, 0}}));
}

TEST_F(SiteChanges, AFlushWithoutADocumentKeepsItsSitesForLater)
{
    handler.scheduleNotification(QStringLiteral("BROKEN-GRAPHIC-0"));
    handler.closeFile();
    // Created after closing, so that posts made by closeFile are not recorded.
    Recorder recorder(center);
    ASSERT_TRUE(settle(handler));
    EXPECT_TRUE(contentChanges(recorder).isEmpty());
    // With no document open there is nothing to look the id up in, so it stays waiting. This
    // differs from an id that is missing from an open document, which is dropped.
    EXPECT_EQ(handler.pendingNotifications(), QSet<QString>({QStringLiteral("BROKEN-GRAPHIC-0")}));

    ASSERT_TRUE(handler.openFile(fixturePath(QStringLiteral("broken-thumbnail.qmrf"))));
    ASSERT_TRUE(settle(handler));
    handler.scheduleNotification(QStringLiteral("BROKEN-GRAPHIC-1"));
    ASSERT_TRUE(settle(handler));
    // The recorder has run since before the file was opened again, so this covers both settles.
    // The kept site and the new one must each appear once, whichever flush announced them.
    auto changes = contentChanges(recorder);
    std::sort(changes.begin(), changes.end());
    EXPECT_EQ(changes, (QList<QPair<int, int>>{{0, 0}, {1, 0}}));
}

TEST_F(SiteChanges, AHandlerGoneBeforeItsFlushAnnouncesNothing)
{
    Recorder recorder(center);
    {
        // Shares the fixture's services, so its posts would reach the same recorder.
        QMRFFileHandler other(services);
        ASSERT_TRUE(other.openFile(fixturePath(QStringLiteral("broken-thumbnail.qmrf"))));
        ASSERT_TRUE(settle(other));
        recorder.seen.clear();
        other.scheduleNotification(QStringLiteral("BROKEN-GRAPHIC-0"));
        other.notifySiteChanged(0, 0, QStringLiteral("BROKEN-GRAPHIC-0"), *other.qmrfFile());
        // Drops the posts that notifySiteChanged makes at once. What remains is the deferred work
        // of both calls, and the handler is destroyed at the end of this block before that work
        // has run.
        recorder.seen.clear();
    }
    // No handler is left to settle, so the event loop runs for a fixed time to let any leftover
    // callback show itself.
    QTest::qWait(100);
    EXPECT_TRUE(recorder.seen.isEmpty()) << recorder.names().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(renders.isEmpty());
}

TEST_F(SiteChanges, PageThumbnailUpdates)
{
    struct Case {
        const char* name;
        int panel;
        QSize image;
        QSize stored; // empty: nothing stored
    };
    // The longer side becomes 240 and the other follows: 600 x 400 times 0.4 is 240 x 160, 100 x
    // 300 times 0.8 is 80 x 240, and 120 x 60 is doubled. The fixture has three pages, so indexes
    // 3 and -1 name no thumbnail.
    const Case cases[] = {
        {"wide page", 0, {600, 400}, {240, 160}},
        {"tall page", 1, {100, 300}, {80, 240}},
        {"small page enlarged", 2, {120, 60}, {240, 120}},
        {"past the stored thumbnails", 3, {100, 100}, {}},
        {"negative index", -1, {100, 100}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QMRFFile before = *handler.qmrfFile();
        QImage image(c.image, QImage::Format_RGB32);
        image.fill(Qt::green);
        int completions = 0;
        handler.updatePageThumbnail(c.panel, image, [&] { ++completions; });
        // The completion has run by the time the call returns, also for an index that stores
        // nothing, so a caller waiting on it is not left hanging.
        EXPECT_EQ(completions, 1);
        const auto& thumbnails = handler.qmrfFile()->zedocument.resource.thumbnails;
        if (c.stored.isEmpty()) {
            EXPECT_TRUE(handler.qmrfFile()->hasSameContent(before));
            continue;
        }
        const QImage stored = QImage::fromData(QByteArray::fromBase64(thumbnails[c.panel].image.text.toLatin1()));
        EXPECT_EQ(stored.size(), c.stored);
        // The same picture again changes nothing at all.
        QSignalSpy documentChanges(&handler, &QMRFFileHandler::qmrfFileChanged);
        handler.updatePageThumbnail(c.panel, image, [&] { ++completions; });
        EXPECT_EQ(completions, 2);
        EXPECT_EQ(documentChanges.count(), 0);
        ASSERT_TRUE(settle(handler));
        // The document's copy was checked straight after the call; the images on show are checked
        // once the handler has settled.
        EXPECT_EQ(handler.thumbnails()[c.panel].size(), c.stored);
    }
    EXPECT_FALSE(handler.isDocumentEdited());
}

TEST_F(ThumbnailRefresh, QuickEditsDrawEachPageOnceOrTwiceOffTheMainThreadAndEndWithTheLastDocument)
{
    QUndoStack stack;
    // Fifty moves for each of two pages without returning to the event loop, as a quick drag might
    // cause.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(handler.moveSite(QStringLiteral("BROKEN-GRAPHIC-0"), 1, 0, &stack));
        ASSERT_TRUE(handler.moveSite(QStringLiteral("BROKEN-GRAPHIC-2"), 2, 0, &stack));
    }
    // Drawn after the call, on the pool; whoever settles the edits sees them.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(handler.hasDeferredWork());
    ASSERT_TRUE(settle(handler));

    // Pages 0 and 2 alone: page 1 was not touched and must not be drawn.
    EXPECT_EQ(asked.keys().size(), 2);
    for (int panel : {0, 2}) {
        SCOPED_TRACE(panel);
        EXPECT_GE(asked.value(panel), 1);
        // Fifty moves may cost two drawings at most. What counts is that the last one shows the
        // final positions, both in the document and in the images on show.
        EXPECT_LE(asked.value(panel), 2);
        const QColor expected = colourOfPage(*handler.qmrfFile(), panel);
        EXPECT_TRUE(closeColour(storedColour(*handler.qmrfFile(), panel), expected));
        EXPECT_TRUE(closeColour(centreColour(handler.thumbnails()[panel]), expected));
    }
    EXPECT_EQ(drawnOnMainThread, 0);
}

TEST_F(ThumbnailRefresh, ADrawingOfAnOutdatedDocumentIsNeverAppliedAndThePageIsDrawnAgain)
{
    QUndoStack stack;
    const QString site = QStringLiteral("BROKEN-GRAPHIC-0");
    // Every thumbnail the handler stores or shows for the page.
    QList<QColor> shown;
    // Declared after shown and so destroyed before it. That breaks both connections before the
    // list they write to is gone, while the handler lives on into the fixture's teardown.
    QObject context;
    QObject::connect(&handler, &QMRFFileHandler::qmrfFileChanged, &context,
                     [&] { shown << storedColour(*handler.qmrfFile(), 0); });
    QObject::connect(&handler, &QMRFFileHandler::thumbnailsChanged, &context,
                     [&] { shown << centreColour(handler.thumbnails().value(0)); });

    // Set before the move, so that the first drawing the move causes is the one held.
    holdNext = true;
    ASSERT_TRUE(handler.moveSite(site, 10, 0, &stack));
    const QColor outdated = colourOfPage(*handler.qmrfFile(), 0);
    // The wait runs the event loop, which the deferred request needs in order to start. Taking the
    // token proves that the drawing has its colour and is blocked on its thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.tryAcquire(); }, 20000));
    // The document changes while its page is drawn; the new request joins
    // the drawing under way.
    ASSERT_TRUE(handler.moveSite(site, 10, 0, &stack));
    const QColor current = colourOfPage(*handler.qmrfFile(), 0);
    // Guards the test itself: if the two colours were alike, the checks below could not tell an
    // outdated drawing from a current one.
    ASSERT_FALSE(closeColour(outdated, current));
    // Gives the second request time to start a drawing of its own. The count must stay at 1 while
    // the first is under way.
    QTest::qWait(20);
    EXPECT_EQ(asked.value(0), 1);
    held.release();
    ASSERT_TRUE(settle(handler));

    // The finished first drawing is thrown away and the page is asked for once more, now from the
    // current document.
    EXPECT_EQ(asked.value(0), 2);
    // Looks at each state recorded on the way, since a brief flash of the old picture would not
    // show in the final result.
    for (const QColor& colour : std::as_const(shown))
        EXPECT_FALSE(closeColour(colour, outdated)) << colour.name().toStdString();
    EXPECT_TRUE(closeColour(storedColour(*handler.qmrfFile(), 0), current));
    EXPECT_TRUE(closeColour(centreColour(handler.thumbnails()[0]), current));
}

TEST(SiteLookup, LocateSiteAndClampPanelIndex)
{
    // "B" stands on pages 0 and 1 to show that the first match in page order wins, and the empty
    // third page shows that pages without sites still count: "D" is on page 3.
    const QMRFFile document = makeDocument({{makeSite(8, "A"), makeSite(512, "B")},
                                            {makeSite(8, "B"), makeSite(8, "C")},
                                            {},
                                            {makeSite(8, "D")},
                                            {}});
    struct Locate {
        const char* id;
        std::optional<SiteLocation> expected;
    };
    for (const Locate& c : {Locate{"A", SiteLocation{0, 0}}, Locate{"B", SiteLocation{0, 1}},
                            Locate{"C", SiteLocation{1, 1}}, Locate{"D", SiteLocation{3, 0}},
                            Locate{"E", std::nullopt}, Locate{"", std::nullopt}}) {
        EXPECT_EQ(locateSite(QString::fromLatin1(c.id), document), c.expected) << c.id;
    }
    QMRFFile anonymous = makeDocument({{makeSite(8, "")}});
    // A site without an id must not be matched by an empty id, or a lookup for nothing would find
    // it.
    anonymous.zedocument.greetingCard.panels[0].sites[0].siteUUID.reset();
    EXPECT_FALSE(locateSite(QString(), anonymous));
    EXPECT_FALSE(locateSite(QStringLiteral("A"), QMRFFile()));

    const QMRFFile empty = makeDocument({});
    struct Clamp {
        int index;
        const QMRFFile* document;
        int expected;
    };
    // The document has five pages, so 5 and 7 both become 4, the last index. Without a document or
    // without pages there is no last index, and the result is 0.
    for (const Clamp& c : {Clamp{3, nullptr, 0}, Clamp{0, &empty, 0}, Clamp{5, &empty, 0}, Clamp{7, &document, 4},
                           Clamp{2, &document, 2}, Clamp{4, &document, 4}, Clamp{5, &document, 4}}) {
        EXPECT_EQ(clampPanelIndex(c.index, c.document), c.expected) << c.index;
    }
}

// A text changed to twelve lines, undone and redone, in a document already
// edited (so no change of the edited flag redraws anything): the page's
// thumbnail follows each step, as it follows a move.
TEST_F(SiteChanges, ThePageThumbnailFollowsATextChangeItsUndoAndItsRedo)
{
    // Pages drawn in a colour told by the letters their texts hold.
    handler.setPageRenderer([](const QMRFFileHandler& h, int panel, double) -> PageDrawing {
        // Counts the text of all sites on the page; a site without text adds nothing.
        qsizetype letters = 0;
        for (const Site& site : h.qmrfFile()->zedocument.greetingCard.panels.value(panel).sites)
            letters += site.keyedData ? site.keyedData->length() : 0;
        // The letter count is the hue. "New Text" adds 8, and the twelve lines add 242: nine of 19
        // letters, three of 20 and eleven line breaks. The cap at 300 keeps the hue from running
        // round the circle back to red.
        const QColor colour = QColor::fromHsv(int(std::min<qsizetype>(letters, 300)), 200, 220);
        return [colour] {
            QImage image(60, 80, QImage::Format_RGB32);
            image.fill(colour);
            return image;
        };
    });
    QUndoStack stack;
    const std::optional<QString> id =
        handler.addSite(RichText(QStringLiteral("New Text"), RichText::defaultAttributes()), 1, &stack);
    ASSERT_TRUE(id);
    ASSERT_TRUE(settle(handler));
    ASSERT_TRUE(handler.isDocumentEdited());
    const QColor newText = centreColour(handler.thumbnails()[1]);
    // The new site's place among the others on its page is looked up by its id and not assumed,
    // because changeText wants the index.
    const auto location = locateSite(*id, *handler.qmrfFile());
    ASSERT_TRUE(location);

    QStringList lines;
    for (int line = 1; line <= 12; ++line)
        lines << QStringLiteral("Line %1 of the verse").arg(line);
    ASSERT_TRUE(handler.changeText(1, location->siteIndex,
                                   RichText(lines.join(QLatin1Char('\n')), RichText::defaultAttributes()), &stack));
    ASSERT_TRUE(settle(handler));
    const QColor twelveLines = centreColour(handler.thumbnails()[1]);
    EXPECT_FALSE(closeColour(twelveLines, newText)) << "the change is drawn";

    // Takes back the text change but not the adding of the site, so the page must return to the
    // colour it had with "New Text".
    stack.undo();
    ASSERT_TRUE(settle(handler));
    EXPECT_TRUE(closeColour(centreColour(handler.thumbnails()[1]), newText)) << "the undo is drawn";
    stack.redo();
    ASSERT_TRUE(settle(handler));
    EXPECT_TRUE(closeColour(centreColour(handler.thumbnails()[1]), twelveLines)) << "the redo is drawn";
    // The stored thumbnail, which a save writes, is the page as it is.
    EXPECT_TRUE(closeColour(storedColour(*handler.qmrfFile(), 1), twelveLines));
}
