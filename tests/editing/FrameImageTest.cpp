// The pictures of frames: replacing them (stored as one-page PDFs),
// transforming them, and their undo steps.
#include "ImageTestSupport.h"

#include "editing/EditorWrapper.h"
#include "editing/FramePhoto.h"
#include "editing/NotificationNames.h"
#include "document/SiteLookup.h"
#include "editing/SiteSelectionManager.h"
#include "library/DataHelper.h"

#include <QUndoStack>

#include <numbers>

using namespace testimages;

namespace {

using PhotoPlacement = Site::PhotoPlacement;
using DataEntry = QMRFFile::Resource::GraphicData::DataEntry;

// Panel 0 (1000 by 800 units): a frame F with a picture, an empty frame G and
// a text site T.
QMRFFile frameDocument()
{
    // F is the frame with a photo of its own: photoUUID names the entry "P1", and the placement
    // holds uneven values (delta 0.1 and 1/3, scale 1.7, rotation 12.5). 1/3 has no exact binary
    // form, so an undo that recalculated the placement instead of restoring it could be caught by
    // the exact comparisons further down.
    Site framed = makeSite(2560, "F");
    framed.photoUUID = QStringLiteral("P1");
    framed.photoPath = QStringLiteral("P1.JPG?ResID=P1");
    framed.photoPlacement = PhotoPlacement{{0.1, 1.0 / 3}, 1.7, 12.5};
    Site empty = makeSite(2560, "G");
    QMRFFile document = makeDocument({{framed, empty, makeSite(8, "T")}});
    document.zedocument.greetingCard.panels[0].layoutWidth = 1000;
    document.zedocument.greetingCard.panels[0].layoutHeight = 800;
    // "OTHER" belongs to no frame and stands first, so tests can check entries()[0] to see that an
    // unrelated picture is neither changed, moved nor cleaned away. "P1" follows as the entry F
    // draws. dataCount is a field apart from the list, so it has to be set to match the two
    // entries.
    document.zedocument.resource.graphicData.entries = {dataEntry("OTHER", "other bytes"),
                                                        dataEntry("P1", "%PDF-1.4 old picture")};
    document.zedocument.resource.graphicData.dataCount = 2;
    return document;
}

class FrameImage : public OpenDocumentTest {
protected:
    FrameImage() : OpenDocumentTest(makeOptions()) {}

    // Static because the result is an argument to the base class constructor, which runs before
    // this object's own part exists.
    static EditingServices::Options makeOptions()
    {
        EditingServices::Options options;
        options.notificationDelay = std::chrono::milliseconds(30);
        return options;
    }

    // This overload hides the one in OpenDocumentTest, so the call has to be qualified; an
    // unqualified open(document) would call itself without end. The default argument builds a
    // fresh document at each call, which lets a test call open() again to start over with an empty
    // undo stack.
    void open(const QMRFFile& document = frameDocument()) { OpenDocumentTest::open(document); }

    // Offset, scale and rotation keep their defaults here, so what the tests then find in
    // photoPlacement comes from the replacement itself and not from a requested move.
    static FramePhoto::Attributes pictureFrom(const QImage& image, const QString& file)
    {
        FramePhoto::Attributes attributes;
        attributes.placedImage = image;
        attributes.imageURL = QUrl::fromLocalFile(file);
        return attributes;
    }
};

} // namespace

TEST_F(FrameImage, ANewPictureIsStoredAsAOnePagePdfAndUndoPutsBackTheOldOne)
{
    struct Case {
        const char* frame;
        bool reusesEntry; // F names an entry of its own; G gets a new one
    };
    // F and G take different paths. F already names "P1", which no other frame uses, so the new
    // picture goes in under that id and the list stays at two entries. G names nothing, so an
    // entry is added and the list grows to three. The document is opened anew for each.
    for (const Case c : {Case{"F", true}, Case{"G", false}}) {
        SCOPED_TRACE(c.frame);
        open();
        const QString id = QString::fromLatin1(c.frame);
        // Copies, not references: site() and entries() refer into the live document, which the
        // replacement is about to change. The undo checks need the values from before.
        const Site before = site(id);
        const QList<DataEntry> entriesBefore = entries();

        ASSERT_TRUE(handler.replaceFrameImage(id, pictureFrom(quadrants({2000, 1000}), "/tmp/beach.png"), &stack));
        EXPECT_EQ(stack.count(), 0) << "the step comes with the converted picture";
        ASSERT_TRUE(settle(handler));
        ASSERT_EQ(stepTexts(stack), QStringList{QStringLiteral("Change Frame Image")});

        const Site after = site(id);
        ASSERT_TRUE(after.photoUUID);
        const QString resID = *after.photoUUID;
        EXPECT_EQ(resID == QStringLiteral("P1"), c.reusesEntry);
        EXPECT_EQ(entries().size(), entriesBefore.size() + (c.reusesEntry ? 0 : 1));
        EXPECT_EQ(handler.qmrfFile()->zedocument.resource.graphicData.dataCount, entries().size());
        EXPECT_EQ(entries()[0], entriesBefore[0]) << "other pictures are left alone";
        const DataEntry& entry = *std::find_if(entries().begin(), entries().end(),
                                               [&](const DataEntry& e) { return e.resID == resID; });
        EXPECT_EQ(entry.category, 2);
        // The path keeps the .JPG ending although the stored bytes are a PDF. For F the id stays
        // "P1", which gives "P1.JPG?ResID=P1", the path the fixture started with.
        EXPECT_EQ(entry.path, resID.toUpper() + QStringLiteral(".JPG?ResID=") + resID);
        EXPECT_EQ(after.photoPath, entry.path);
        const QByteArray pdf = *entry.dataBase64.bytes();
        // The checksum covers the decoded PDF bytes, not their base64 text.
        EXPECT_EQ(after.photoCrc, qint64(DataHelper::crc32(pdf)));
        EXPECT_EQ(after.photoPlacement, PhotoPlacement{}) << "a picture from another file starts unmoved";

        // The page is the picture, 1024 points on its longer side.
        const QImage page = FramePhoto::decode(pdf);
        ASSERT_EQ(page.size(), QSize(1024, 512));
        // The colours run top left, top right, bottom left, bottom right. The 2000 by 1000 source
        // becomes 1024 by 512, so the quarters meet at (512, 256) and each sampled point lies well
        // inside one. A page that came out flipped or turned would put the wrong colour at some
        // corner; the tolerance of 24 leaves room for small colour shifts on the way through the
        // PDF.
        const QColor expected[] = {Qt::red, Qt::green, Qt::yellow, Qt::blue};
        const QPoint corners[] = {{100, 100}, {900, 100}, {100, 400}, {900, 400}};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(near(page.pixelColor(corners[i]), expected[i], 24)) << i;

        // One undo has to bring back both halves of the change, the site's photo fields and the
        // list of entries. The redo is checked without settling first, so it must put back the
        // converted picture at once rather than start another conversion.
        stack.undo();
        EXPECT_TRUE(site(id).hasSameFields(before));
        EXPECT_EQ(entries(), entriesBefore);
        stack.redo();
        EXPECT_TRUE(site(id).hasSameFields(after));
        EXPECT_EQ(entry, *std::find_if(entries().begin(), entries().end(),
                                       [&](const DataEntry& e) { return e.resID == resID; }));
    }
}

TEST_F(FrameImage, NoPictureEmptiesTheFrame)
{
    open();
    const Site before = site(QStringLiteral("F"));
    // Attributes without a placed image ask for the photo to be removed. "P1" goes with it because
    // F was the one frame drawing it; "OTHER" stays although no frame names it, so the clean-up is
    // limited to the picture being given up.
    ASSERT_TRUE(handler.replaceFrameImage(QStringLiteral("F"), FramePhoto::Attributes{}, &stack));
    ASSERT_TRUE(settle(handler));
    const Site& emptied = site(QStringLiteral("F"));
    // The fields are optionals joined by "or", so a single one left behind makes the check fail.
    // All four have to be unset, not merely blank.
    EXPECT_FALSE(emptied.photoUUID || emptied.photoPath || emptied.photoCrc || emptied.photoPlacement);
    EXPECT_EQ(entries().size(), 1);
    EXPECT_EQ(entries()[0].resID, QStringLiteral("OTHER"));
    stack.undo();
    EXPECT_TRUE(site(QStringLiteral("F")).hasSameFields(before));
    EXPECT_EQ(entries().size(), 2);
}

TEST_F(FrameImage, OnePictureGivenToTwoFramesIsStoredOnce)
{
    // Each frame is given its own copy of one picture, as when the same file
    // is chosen twice; F starts with a picture of its own, G empty.
    auto give = [&](const char* frame) {
        ASSERT_TRUE(handler.replaceFrameImage(QString::fromLatin1(frame),
                                              pictureFrom(quadrants({2000, 1000}), "/tmp/beach.png"), &stack));
        ASSERT_TRUE(settle(handler));
    };
    // The two orders reach the shared entry differently. With F first, "P1" is given the new
    // picture and G must then join it. With G first, a new entry is made, F joins that one and
    // "P1" has to go. The test does not fix which id survives, only that both frames name the same
    // one.
    for (const auto& order : {std::pair{"F", "G"}, std::pair{"G", "F"}}) {
        SCOPED_TRACE(std::string(order.first) + " first");
        open();
        const QList<DataEntry> entriesBefore = entries();
        give(order.first);
        give(order.second);
        // An ASSERT that fails inside the lambda returns from the lambda alone, so the test has to
        // ask whether one failed before it goes on.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(stack.count(), 2);
        const Site f = site(QStringLiteral("F"));
        const Site g = site(QStringLiteral("G"));
        ASSERT_TRUE(f.photoUUID && g.photoUUID);
        EXPECT_EQ(*f.photoUUID, *g.photoUUID);
        EXPECT_EQ(f.photoPath, g.photoPath);
        EXPECT_EQ(f.photoCrc, g.photoCrc);
        // F's old picture is drawn by nothing now: it goes, whichever came first.
        ASSERT_EQ(entries().size(), 2);
        EXPECT_EQ(entries()[0], entriesBefore[0]);
        const DataEntry& shown = entries()[1];
        EXPECT_EQ(shown.resID, *f.photoUUID);
        EXPECT_EQ(f.photoCrc, qint64(DataHelper::crc32(*shown.dataBase64.bytes())));
        EXPECT_EQ(FramePhoto::decode(*shown.dataBase64.bytes()).size(), QSize(1024, 512));

        // Each replacement is a step of its own, so it takes two undos to get back to the opening
        // state, including F's old "P1" and the original order of the entries.
        stack.undo();
        stack.undo();
        EXPECT_EQ(entries(), entriesBefore);
        stack.redo();
        stack.redo();
        EXPECT_EQ(site(QStringLiteral("F")).photoUUID, site(QStringLiteral("G")).photoUUID);
        EXPECT_EQ(entries().size(), 2);
    }

    // A picture whose entry was undone away is stored again, not looked for
    // where F's old picture is back.
    open();
    // Here "P1" holds the new picture for a while and the undo gives it the old one back. If the
    // match for G relied on a remembered pairing of picture and id, G would end up showing F's old
    // photo. Instead a third entry is stored beside "OTHER" and "P1".
    give("F");
    stack.undo();
    give("G");
    const Site g = site(QStringLiteral("G"));
    ASSERT_TRUE(g.photoUUID);
    EXPECT_NE(*g.photoUUID, QStringLiteral("P1"));
    EXPECT_EQ(entries().size(), 3);
    EXPECT_EQ(site(QStringLiteral("F")).photoUUID, QStringLiteral("P1"));
}

TEST_F(FrameImage, AFrameThatMovedOrWentMeanwhileIsLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        QStringList steps;
    };
    // The steps listed are those of the interruption alone, since the dropped replacement must add
    // none. In the second case F still exists, but NEW pushes it from index 0 to 1; the picture is
    // given up there too, rather than applied to whatever now stands at the old place.
    const Case cases[] = {
        {"deleted",
         [&] {
             handler.selectionManager().restoreSelection({QStringLiteral("F")});
             ASSERT_TRUE(handler.deleteSelectedSites(&stack));
         },
         {"Delete Object(s)"}},
        {"another site put before it",
         [&] { ASSERT_TRUE(handler.insertSite(makeSite(8, "NEW"), 0, 0, &stack)); },
         {"Add Object"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        const Site before = site(QStringLiteral("F"));
        const QList<DataEntry> entriesBefore = entries();
        ASSERT_TRUE(handler.replaceFrameImage(QStringLiteral("F"), pictureFrom(solid({30, 20}, Qt::red), "/tmp/x.png"),
                                              &stack));
        // No event runs between the request and the change: the conversion
        // cannot have been applied yet.
        c.meanwhile();
        ASSERT_TRUE(settle(handler));
        EXPECT_EQ(stepTexts(stack), c.steps);
        // This holds for the deletion as well: deleting F leaves "P1" among the entries, and the
        // finished conversion adds nothing.
        EXPECT_EQ(entries(), entriesBefore);
        // After the deletion there is no F, and site() may only be asked for a site that exists
        // because it uses the location it finds.
        if (locateSite(QStringLiteral("F"), *handler.qmrfFile())) {
            EXPECT_TRUE(site(QStringLiteral("F")).hasSameFields(before));
        }
    }
}

TEST_F(FrameImage, ATransformIsStoredInLayoutUnitsAndUndoPutsBackTheStoredValueExactly)
{
    open();
    const std::optional<PhotoPlacement> original = site(QStringLiteral("F")).photoPlacement;
    FramePhoto::Attributes attributes;
    attributes.offset = QSizeF(10, -3);
    attributes.scale = 1.5;
    attributes.rotation = std::numbers::pi / 2;
    // The panel (1000 by 800 units) shown 300 by 240 points.
    ASSERT_TRUE(handler.transformFrameImage(QStringLiteral("F"), attributes, &stack, 300, 240));
    const PhotoPlacement changed = *site(QStringLiteral("F")).photoPlacement;
    // Offsets arrive in points as shown and are stored in layout units, each axis with its own
    // factor: 10 × 1000 / 300 is about 33.33 and -3 × 800 / 240 is -10. The scale is a plain ratio
    // and passes unchanged, while the rotation goes from radians to degrees, so π/2 is stored as
    // 90.
    EXPECT_DOUBLE_EQ(changed.delta.x, 10 * 1000.0 / 300);
    EXPECT_DOUBLE_EQ(changed.delta.y, -3 * 800.0 / 240);
    EXPECT_EQ(changed.scale, 1.5);
    EXPECT_DOUBLE_EQ(changed.rotate, 90);
    EXPECT_EQ(stepTexts(stack), QStringList{QStringLiteral("Transform Frame Image")});
    EXPECT_TRUE(handler.isDocumentEdited());

    // Several rounds, because an undo that worked backwards through the conversion could drift by
    // a rounding error each time. Both directions must put back stored values.
    for (int round = 0; round < 3; ++round) {
        stack.undo();
        EXPECT_EQ(site(QStringLiteral("F")).photoPlacement, original) << "bit for bit";
        stack.redo();
        EXPECT_EQ(site(QStringLiteral("F")).photoPlacement, changed);
    }

    // A frame that had no placement has none again after undo.
    QMRFFile unplaced = frameDocument();
    // An unset placement is not the same as a default one, so the undo must clear the field rather
    // than write zeros into it.
    unplaced.zedocument.greetingCard.panels[0].sites[0].photoPlacement.reset();
    open(unplaced);
    ASSERT_TRUE(handler.transformFrameImage(QStringLiteral("F"), attributes, &stack, 300, 240));
    stack.undo();
    EXPECT_FALSE(site(QStringLiteral("F")).photoPlacement);
}

TEST_F(FrameImage, ARunOfTransformsIsOneStepEachAndOneAnnouncement)
{
    open();
    Recorder recorder(center);
    FramePhoto::Attributes attributes;
    // Steps are not merged, although they touch the same frame one after another. Even the first,
    // with offset (0, 0), is a real change because F starts at (0.1, 1/3). The announcements do
    // merge: none has come when the loop ends, and settling brings exactly one for all ten.
    for (int i = 0; i < 10; ++i) {
        attributes.offset = QSizeF(i, i);
        ASSERT_TRUE(handler.transformFrameImage(QStringLiteral("F"), attributes, &stack, 500, 400));
    }
    EXPECT_EQ(stack.count(), 10);
    EXPECT_TRUE(recorder.named(NotificationNames::SiteContentDidChange).isEmpty());
    ASSERT_TRUE(settle(handler));
    EXPECT_EQ(recorder.named(NotificationNames::SiteContentDidChange).size(), 1);
}

TEST_F(FrameImage, WhatCannotBeTransformedIsRefusedWithoutAStep)
{
    open();
    FramePhoto::Attributes attributes;
    attributes.offset = QSizeF(5, 5);
    struct Case {
        const char* id;
        double width, height;
        double offset;
    };
    // The first three rows fail on the site, the last two on the numbers. A width of 0 would be a
    // divisor in the conversion to layout units, and a NaN offset would end up in the document as
    // a value that does not even equal itself.
    const Case cases[] = {
        {"G", 500, 400, 5},          // a frame without a picture
        {"T", 500, 400, 5},          // not a frame
        {"NOSUCH", 500, 400, 5},
        {"F", 0, 400, 5},            // no canvas to convert from
        {"F", 500, 400, std::nan("")},
    };
    for (const Case& c : cases) {
        attributes.offset = QSizeF(c.offset, 0);
        EXPECT_FALSE(handler.transformFrameImage(QString::fromLatin1(c.id), attributes, &stack, c.width, c.height))
            << c.id;
    }
    EXPECT_EQ(stack.count(), 0);
    EXPECT_FALSE(handler.isDocumentEdited());
    EXPECT_EQ(site(QStringLiteral("F")).photoPlacement, frameDocument().zedocument.greetingCard.panels[0].sites[0].photoPlacement);
    EXPECT_FALSE(handler.replaceFrameImage(QStringLiteral("T"), FramePhoto::Attributes{}, &stack));
}

// A pasted frame's photo is stored once, however often it is pasted, onto its
// own page or into another design; replacing or emptying the photo of one
// copy leaves the others theirs.
TEST_F(FrameImage, APastedFramesPhotoIsStoredOnce)
{
    open();
    wrapper->selectionManager().setSelectedSiteIDs({QStringLiteral("F")});
    ASSERT_TRUE(handler.copySelectedSites());
    const QByteArray photo = "%PDF-1.4 old picture";
    // Counts by content and not by id, so a second copy of the photo stored under another id would
    // be noticed.
    const auto photosOf = [&](const QList<DataEntry>& list) {
        return std::count_if(list.begin(), list.end(),
                             [&](const DataEntry& e) { return e.dataBase64.bytes() == std::optional(photo); });
    };
    const auto pastedFrames = [&] {
        QStringList ids;
        for (const Site& s : handler.qmrfFile()->zedocument.greetingCard.panels[0].sites) {
            // G is a frame too but has no photo, so asking for a photo and leaving out F yields
            // just the pasted copies.
            if (s.siteType() == Site::SiteType::frame && s.photoUUID && *s.siteUUID != QStringLiteral("F"))
                ids << *s.siteUUID;
        }
        return ids;
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(handler.pasteSites(0, &stack));
    EXPECT_EQ(photosOf(entries()), 1);
    EXPECT_EQ(entries().size(), 2);
    const QStringList copies = pastedFrames();
    ASSERT_EQ(copies.size(), 3);
    for (const QString& id : copies)
        EXPECT_EQ(site(id).photoUUID, QStringLiteral("P1"));

    // Saved, the file holds the photo once.
    ASSERT_FALSE(handler.save(wrapper.get()));
    const auto saved = QMRFFile::parse(readFile(dir.filePath(QStringLiteral("doc.qmrf"))));
    ASSERT_TRUE(saved);
    EXPECT_EQ(photosOf(saved->zedocument.resource.graphicData.entries), 1);

    // One copy's new photo is its own; emptying another leaves the photo to the rest.
    ASSERT_TRUE(handler.replaceFrameImage(copies[0], pictureFrom(quadrants({200, 100}), "/tmp/beach.png"), &stack));
    ASSERT_TRUE(settle(handler));
    // F and the other copies still draw "P1", so the new picture may not be written over it as it
    // was when F was its one user. It gets an entry of its own.
    EXPECT_NE(site(copies[0]).photoUUID, QStringLiteral("P1"));
    ASSERT_TRUE(handler.replaceFrameImage(copies[1], FramePhoto::Attributes{}, &stack));
    ASSERT_TRUE(settle(handler));
    EXPECT_FALSE(site(copies[1]).photoUUID);
    EXPECT_EQ(photosOf(entries()), 1);
    for (const QString& id : {QStringLiteral("F"), copies[2]})
        EXPECT_EQ(site(id).photoUUID, QStringLiteral("P1")) << qPrintable(id);

    // Into another design, three times over two pages.
    QMRFFile other = makeDocument({{}, {}});
    // The same id with different bytes: the pasted photo can neither overwrite this entry nor be
    // taken for it because the ids agree. It must be stored under another id, once for the three
    // pastes.
    other.zedocument.resource.graphicData.entries = {dataEntry("P1", "another design's own picture")};
    other.zedocument.resource.graphicData.dataCount = 1;
    open(other);
    for (const int page : {0, 1, 1})
        ASSERT_TRUE(handler.pasteSites(page, &stack));
    EXPECT_EQ(photosOf(entries()), 1);
    EXPECT_EQ(entries().size(), 2) << "the design's own picture stays beside it";
}
