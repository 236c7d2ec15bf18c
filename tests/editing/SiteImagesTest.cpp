// The pictures of sites as the document controller fetches and keeps them.
#include "ImageTestSupport.h"

#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/SiteSelectionManager.h"

#include <QDirIterator>
#include <QUndoStack>

using namespace testimages;

namespace {

// Members are built in the order they are declared, and that order matters: library comes first
// because makeOptions() reads its environment while services is being initialised, and handler
// takes services. Destruction runs the other way, so wrapper is dropped before the handler and the
// library goes last.
class SiteImages : public ::testing::Test {
protected:
    // makeOptions() is called here before the object is complete. That works because it touches
    // only library, which is already built; reading handler, stack or wrapper from it would not.
    SiteImages() : services(center, makeOptions()) {}

    EditingServices::Options makeOptions()
    {
        EditingServices::Options options;
        options.notificationDelay = std::chrono::milliseconds(20);
        options.artwork = library.environment();
        return options;
    }

    // Every call writes the same doc.qmrf, so a second open replaces the first one's file. The
    // ASSERT leaves only this helper when it fails, and the calling test carries on with a null
    // wrapper.
    void open(const QMRFFile& document)
    {
        wrapper = openWritten(handler, dir.filePath(QStringLiteral("doc.qmrf")), document);
        ASSERT_TRUE(wrapper);
    }

    // A null image yields an invalid colour, so centreColour() is not asked for a pixel that does
    // not exist.
    QColor colourOf(const QImage& image) const { return image.isNull() ? QColor() : centreColour(image); }

    FakeLibrary library;
    NotificationCenter center;
    EditingServices services;
    QTemporaryDir dir;
    QMRFFileHandler handler{services};
    QUndoStack stack;
    std::shared_ptr<EditorWrapper> wrapper;
};

} // namespace

// Six sources are mixed in one document: embedded data, a library file, a download, a PDF, a
// missing file and a file that is no image. The test follows them through open, decode, repeated
// drawing and a second open.
TEST_F(SiteImages, EachPictureComesFromItsSourceAndIsKeptUnderItsSite)
{
    // This file is on disk beforehand, while site L names it with "?v=2". The query must be
    // dropped to find it, and the path must not turn up among the downloads.
    writeFile(library.graphics(QStringLiteral("Clipart/here.png")), encoded(solid({4, 4}, Qt::blue)));
    library.serve(QStringLiteral("Graphics/Clipart/there.png"), encoded(solid({5, 3}, Qt::green)));
    library.serve(QStringLiteral("Graphics/Shapes/star.pdf"), "%PDF-1.4 star");
    library.serve(QStringLiteral("Graphics/Clipart/junk.png"), "<html>not found</html>");

    QMRFFile document = makeDocument({{graphicSite("E", "pic.png?ResID=R1"), graphicSite("L", "Clipart/here.png?v=2"),
                                       graphicSite("D", "Clipart/there.png"), graphicSite("P", "Shapes/star.pdf", 1024),
                                       graphicSite("M", "Clipart/missing.png"), graphicSite("J", "Clipart/junk.png")},
                                      {graphicSite("D2", "Clipart/there.png"), makeSite(8, "T")}});
    // The entry id R1 is what "?ResID=R1" in site E's path refers to, so that picture comes out of
    // the document itself.
    document.zedocument.resource.graphicData.entries = {dataEntry("R1", encoded(solid({3, 2}, Qt::red)))};
    // The recorder has to exist before the open, or a notification sent during it would not be
    // counted.
    Recorder recorder(center);
    open(document);

    struct Case {
        const char* id;
        const char* path;
        QSize size;
        QColor colour;
    };
    // Each source has its own size and colour, so a picture filed under the wrong site fails on
    // both. D and D2 match because they share one path.
    const Case cases[] = {{"E", "pic.png?ResID=R1", {3, 2}, Qt::red},
                          {"L", "Clipart/here.png?v=2", {4, 4}, Qt::blue},
                          {"D", "Clipart/there.png", {5, 3}, Qt::green},
                          {"D2", "Clipart/there.png", {5, 3}, Qt::green}};
    // An open looks at each picture, downloading what the library lacks, and
    // decodes none: a picture is decoded when it is drawn.
    EXPECT_TRUE(handler.siteImages().isEmpty());
    // Sizes are asked for by path while no image is held yet, so they have to be known without a
    // decode.
    for (const Case& c : cases)
        EXPECT_EQ(handler.sitePictureSize(QString::fromLatin1(c.path)), c.size) << c.id;
    // The return value is ignored: the call only gets the decode going. The image is read from
    // siteImages() once settle() has returned.
    for (const Case& c : cases)
        handler.loadImage(QString::fromLatin1(c.id));
    ASSERT_TRUE(settle(handler));
    EXPECT_EQ(handler.siteImages().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QImage image = handler.siteImages().value(QString::fromLatin1(c.id));
        EXPECT_EQ(image.size(), c.size);
        EXPECT_TRUE(near(colourOf(image), c.colour));
    }
    // One download per path, shared by the sites that show it; the PDF is
    // kept as a file for the artwork painters, the junk neither kept nor
    // written.
    QStringList asked = library.asked();
    // The order in which requests go out is not part of what is tested, so the list is sorted
    // before it is compared.
    asked.sort();
    EXPECT_EQ(asked, QStringList({"Graphics/Clipart/junk.png", "Graphics/Clipart/missing.png",
                                  "Graphics/Clipart/there.png", "Graphics/Shapes/star.pdf"}));
    EXPECT_TRUE(QFile::exists(library.graphics(QStringLiteral("Shapes/star.pdf"))));
    EXPECT_FALSE(QFile::exists(library.graphics(QStringLiteral("Clipart/junk.png"))));
    // Two files were kept from this open, there.png and star.pdf, yet one notification covers
    // both.
    EXPECT_EQ(recorder.named(NotificationNames::SiteImagesDidDownload).size(), 1);
    EXPECT_EQ(handler.siteImageFailure(QStringLiteral("Clipart/junk.png")), SiteArtwork::notAnImageText());

    // What failed, or is artwork, is not fetched again this session, however
    // often it is drawn; a site already decoded answers at once.
    library.clearAsked();
    // The list of requests was just cleared, so anything in it later comes from these draws.
    // Position (0, 2) is site D, the third of the first panel, which must return its green picture
    // without a wait.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(handler.loadImage(QStringLiteral("M")).isNull());
        EXPECT_TRUE(handler.loadImage(QStringLiteral("J")).isNull());
        EXPECT_TRUE(handler.loadImage(QStringLiteral("P")).isNull());
        EXPECT_TRUE(near(colourOf(handler.loadImage(0, 2)), Qt::green));
    }
    ASSERT_TRUE(settle(handler));
    EXPECT_TRUE(library.asked().isEmpty());

    // A new open (a revert) is a new session: the failures are tried again.
    ASSERT_TRUE(handler.openFile(*handler.currentFilePath()));
    // No loadImage() follows this open, yet the four pictures must be there again after settling.
    // Only the failed path is looked for in the requests, which still hold nothing from before the
    // open.
    ASSERT_TRUE(settle(handler));
    EXPECT_TRUE(library.asked().contains(QStringLiteral("Graphics/Clipart/missing.png")));
    EXPECT_EQ(handler.siteImages().size(), std::size(cases));
}

TEST_F(SiteImages, PicturesStayWithTheirSitesWhenOthersComeAndGo)
{
    const QMRFFile document = makeDocument({{graphicSite("R", "r.png?ResID=RR"), graphicSite("B", "b.png?ResID=BB"),
                                             graphicSite("G", "g.png?ResID=GG")}});
    QMRFFile withData = document;
    withData.zedocument.resource.graphicData.entries = {dataEntry("RR", encoded(solid({2, 2}, Qt::red))),
                                                        dataEntry("BB", encoded(solid({2, 2}, Qt::blue))),
                                                        dataEntry("GG", encoded(solid({2, 2}, Qt::green)))};
    // The key is the first letter of a site's id, so the inserted copy "G2" is looked up as "G"
    // and expected to be green.
    const QHash<QString, QColor> colours{{"R", Qt::red}, {"B", Qt::blue}, {"G", Qt::green}};

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the first deleted",
         [&] {
             // deleteSelectedSites() works on the selection, so it is set first. With R gone, B
             // and G move from positions 1 and 2 to 0 and 1, and a picture kept by position would
             // now be wrong.
             handler.selectionManager().restoreSelection({QStringLiteral("R")});
             ASSERT_TRUE(handler.deleteSelectedSites(&stack));
         }},
        {"deleted, then undone",
         [&] {
             handler.selectionManager().restoreSelection({QStringLiteral("B")});
             ASSERT_TRUE(handler.deleteSelectedSites(&stack));
             stack.undo();
         }},
        {"a copy inserted in front",
         [&] {
             Site copy = graphicSite("G2", "g.png?ResID=GG");
             ASSERT_TRUE(handler.insertSite(copy, 0, 0, &stack));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the three original sites, written and opened anew. The undo stack
        // is emptied as well, since its commands belong to the case before.
        open(withData);
        stack.clear();
        // A failed ASSERT inside a change leaves only the lambda, so the checks below still run
        // for that case.
        c.change();
        ASSERT_TRUE(settle(handler));
        // Every site at every position shows its own picture.
        const auto& sites = handler.qmrfFile()->zedocument.greetingCard.panels[0].sites;
        for (int i = 0; i < sites.size(); ++i) {
            const QString id = *sites[i].siteUUID;
            // The first call may only start a decode; the second, after settling, reads the
            // result. Both go by position, to test the way from position to site to picture.
            handler.loadImage(0, i);
            ASSERT_TRUE(settle(handler));
            EXPECT_TRUE(near(colourOf(handler.loadImage(0, i)), colours.value(id.left(1)))) << id.toStdString();
        }
    }
}

TEST_F(SiteImages, AFetchIsAppliedOnlyToSitesStillThere)
{
    library.serve(QStringLiteral("Graphics/Clipart/slow.png"), encoded(solid({6, 6}, Qt::magenta)));
    // The download is held back before the open, so the request stays unanswered until release().
    library.hold(QStringLiteral("Graphics/Clipart/slow.png"));
    const QString path = dir.filePath(QStringLiteral("doc.qmrf"));
    // Copies of one picture, next to one another or not.
    writeFile(path, *makeDocument({{graphicSite("S", "Clipart/slow.png"), graphicSite("K", "Clipart/slow.png"),
                                    makeSite(8, "T"), graphicSite("K2", "Clipart/slow.png")},
                                   {graphicSite("K3", "Clipart/slow.png")}})
                         .serialize());
    wrapper = handler.openFile(path);
    ASSERT_TRUE(wrapper);
    // Release waits until the request has really gone out, so the answer arrives for a fetch that
    // is under way.
    ASSERT_TRUE(waitFor([&] { return !library.asked().isEmpty(); }));
    library.release();
    ASSERT_TRUE(settle(handler));

    // S goes while its picture is decoded for it; the other copies stay.
    for (const char* id : {"S", "K", "K2", "K3"})
        handler.loadImage(QString::fromLatin1(id));
    // The four loads have been started and not waited for when S is deleted. A settle() between
    // the two would let S finish first and the case would no longer be tested.
    handler.selectionManager().restoreSelection({QStringLiteral("S")});
    ASSERT_TRUE(handler.deleteSelectedSites(&stack));
    ASSERT_TRUE(settle(handler));
    EXPECT_FALSE(handler.siteImages().contains(QStringLiteral("S")));
    for (const char* kept : {"K", "K2", "K3"})
        EXPECT_TRUE(near(colourOf(handler.siteImages().value(QString::fromLatin1(kept))), Qt::magenta)) << kept;
    // Four sites on two panels show the picture, and it is still asked for only once.
    EXPECT_EQ(library.asked().size(), 1);
}

TEST_F(SiteImages, PathsOutsideTheLibraryAreNeitherReadNorWritten)
{
    // Counted from the Graphics folder, each path climbs out of it. "Clipart/../../../z.png" goes
    // one folder in and three up, ending two levels above; the bare "?ResID" adds a query without
    // a value.
    const QStringList outside{"../../outside.png", "../Backup2/x.png", "a/../../../y.png", "/../../escape.png",
                              "Clipart/../../../z.png?ResID"};
    QList<Site> sites;
    for (int i = 0; i < outside.size(); ++i) {
        sites << graphicSite(QStringLiteral("X%1").arg(i), outside[i]);
        // The server would answer each of these with a good picture, so an empty result means the
        // path was refused and not merely that nothing was found.
        library.serve(QStringLiteral("Graphics/") + SiteArtwork::relativePath(outside[i]),
                      encoded(solid({2, 2}, Qt::red)));
    }
    // The listing is taken before the open, includes hidden files and subfolders, and is sorted
    // because QDirIterator promises no order.
    const QStringList before = [&] {
        QStringList files;
        for (QDirIterator it(library.root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            files << it.next();
        files.sort();
        return files;
    }();
    open(makeDocument({sites}));
    for (const QString& path : outside)
        handler.loadImage(*sites[outside.indexOf(path)].siteUUID);
    // Settling comes before the second listing, so that a file written late would still be seen.
    ASSERT_TRUE(settle(handler));

    EXPECT_TRUE(handler.siteImages().isEmpty());
    EXPECT_TRUE(library.asked().isEmpty());
    QStringList after;
    for (QDirIterator it(library.root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        after << it.next();
    after.sort();
    EXPECT_EQ(after, before);
    for (const QString& path : outside)
        EXPECT_TRUE(handler.siteImageFailure(path).has_value()) << path.toStdString();
}

// A design of large photos holds them at the size they are drawn at: none on
// opening, each decoded to the least step that covers where it is drawn,
// again larger when it is drawn larger (never beyond its own size), and
// smaller again when it is drawn much smaller.
TEST_F(SiteImages, APictureIsDecodedOnlyWhenDrawnAndAtTheSizeItIsDrawnAt)
{
    const QSize full(1600, 1200);
    // C is a copy of B.
    QMRFFile document = makeDocument({{graphicSite("A", "a.jpg?ResID=RA"), graphicSite("B", "b.jpg?ResID=RB"),
                                       graphicSite("C", "b.jpg?ResID=RB")}});
    // Two entries serve three sites: B and C both refer to RB, which the borrowing check at the
    // end relies on.
    for (const char* id : {"RA", "RB"})
        document.zedocument.resource.graphicData.entries.append(
            dataEntry(QString::fromLatin1(id), encoded(solid(full, Qt::red), "JPEG")));
    open(document);
    ASSERT_TRUE(settle(handler));
    EXPECT_TRUE(handler.siteImages().isEmpty()) << "decoded on opening";
    EXPECT_EQ(handler.sitePictureSize(QStringLiteral("b.jpg?ResID=RB")), full);

    struct Case {
        const char* what;
        QSize drawn;
        QSize held;
    };
    // The cases build on each other, as each starts with what the last one left. The sizes held
    // are full size halved: 1600, 800, 400, 200, 100 wide. Drawn at 500, 400 is too small, so 800
    // is decoded; drawn at 300, 400 would do, but the 800 held is kept; drawn at 100, it drops to
    // 100. An empty size asks for the whole picture.
    const Case cases[] = {
        {"drawn small", {100, 75}, {100, 75}},
        {"a little smaller: the step held covers it", {90, 70}, {100, 75}},
        {"zoomed in", {500, 375}, {800, 600}},
        {"zoomed out a step", {300, 225}, {800, 600}},
        {"zoomed far out", {100, 75}, {100, 75}},
        {"the whole picture asked for", {}, full},
        {"drawn larger than it is", {4000, 3000}, full},
    };
    const QString id = QStringLiteral("B");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        handler.loadImage(id, c.drawn);
        ASSERT_TRUE(settle(handler));
        const QImage held = handler.loadImage(id, c.drawn);
        EXPECT_EQ(held.size(), c.held);
        EXPECT_TRUE(near(colourOf(held), Qt::red));
        EXPECT_EQ(handler.siteImages().size(), 1) << "only what is drawn is decoded";
    }
    // A copy drawn at the size held borrows it.
    handler.loadImage(QStringLiteral("C"), QSize(1200, 900));
    // QImages sharing their pixels have the same cacheKey, so equal keys show that C has no copy
    // of its own. At 1200 wide the 800 step is too small, and B still holds the full size from the
    // last case.
    EXPECT_EQ(handler.loadImage(QStringLiteral("C"), QSize(1200, 900)).cacheKey(),
              handler.siteImages().value(id).cacheKey());
    handler.closeFile();
    ASSERT_TRUE(settle(handler));
    EXPECT_TRUE(handler.siteImages().isEmpty()) << "held after the document closed";
}
