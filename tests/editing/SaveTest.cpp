// Saving: Save, Save As with its conversion to the current units, atomic
// writes that fail without harm, page thumbnails, recent documents.
#include "ImageTestSupport.h"

#include "editing/DocumentUnits.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/RecentDocuments.h"
#include "document/SiteLookup.h"
#include "editing/SitePositionManager.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThread>
#include <QUndoStack>

#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace testimages;

namespace {

using Panel = QMRFFile::GreetingCard::Panel;

// Reads and parses the file at `path`. A failed parse is recorded with EXPECT, since ASSERT cannot
// be used in a function that returns a value, and an empty document comes back so that the calling
// test can go on to its own checks.
QMRFFile parsed(const QString& path)
{
    auto document = QMRFFile::parse(readFile(path));
    EXPECT_TRUE(document) << path.toStdString();
    return document ? *document : QMRFFile();
}

// Files are limited to `bytes` while it lives, as on a nearly full disk:
// writing past it fails (EFBIG) instead of ending the process.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered: the default action of SIGXFSZ ends the
    // process, so a write between the two steps would kill the test run. The limit holds for the
    // whole process, not only for the calling thread.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undoes the constructor in reverse: the limit goes back first, while the signal is still
    // ignored, and the handler after it.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Fixture of the synchronous saves. The declaration order of the members matters: `saving` keeps a
// pointer to `settings`, and `handler` is built on `saving`, so each must be constructed after,
// and destroyed before, the one it uses.
class Save : public EditingTest {
protected:
    // `makeOptions` runs while the members are being initialised. It may take the address of
    // `settings` because that member is declared before `saving` and so is already constructed.
    Save() : settings(dir.filePath(QStringLiteral("settings.conf"))), saving(center, makeOptions()) {}

    EditingServices::Options makeOptions()
    {
        EditingServices::Options options = shortDelay();
        options.settings = &settings;
        return options;
    }

    // Opens a copy of `fixture` (or of `document`) in the handler of the
    // services that record recent documents and render pages.
    void open(const QString& path)
    {
        // The renderer answers with a drawing to be run later. It captures nothing but the page
        // number, so it depends on neither the handler nor the document when it runs.
        saving.setPageRenderer([](const QMRFFileHandler&, int panel, double) -> PageDrawing {
            return [panel] { return pageImage(panel); };
        });
        wrapper = handler.openFile(path);
        ASSERT_TRUE(wrapper);
        // A failed ASSERT in here leaves only this helper, not the test that called it. The stack
        // is cleared last because tests that loop over cases open several documents with the same
        // stack, and steps of an earlier document must not be undone on the next.
        ASSERT_TRUE(settle(handler));
        stack.clear();
    }

    SettingsStore settings;
    EditingServices saving;
    QMRFFileHandler handler{saving};
    QUndoStack stack;
    std::shared_ptr<EditorWrapper> wrapper;
};

// What a save made in the background reported, once it has.
struct Reported {
    // Kept apart from `error`, because an empty `error` means success as well as "not reported
    // yet". Tests wait for this flag and look at `error` only afterwards.
    bool called = false;
    std::optional<QMRFFileHandler::SaveError> error;
};

// Saves in the background, with page drawings that say where they ran and
// can hold the saver's thread on the first page until the test lets it go.
class BackgroundSave : public Save {
protected:
    // A destructor body runs before the members are destroyed, so a drawing still blocked in
    // `acquire` gets its permit while the semaphore exists. One held drawing takes one permit; 100
    // is simply more than enough.
    ~BackgroundSave() override { drawingHeld.release(100); }

    // The handler's pages are drawn in a colour that follows where the
    // sites stand, so a moved site changes every page.
    void drawHere(QMRFFileHandler& target)
    {
        // Works in two steps. The outer function reads the document and settles the colour; the
        // drawing it returns carries the page and the colour by value, so an edit made before the
        // drawing runs does not change the picture.
        target.setPageRenderer([this](const QMRFFileHandler& handler, int panel, double) -> PageDrawing {
            double x = 0;
            for (const auto& p : handler.qmrfFile()->zedocument.greetingCard.panels) {
                for (const Site& site : p.sites)
                    x += site.placement.pivot.x;
            }
            // Seven degrees of hue for each unit of x: a sum of 10 gives hue 70, and a sum of 60
            // gives 420 % 360 = 60. `abs` keeps the hue from going negative, which `fromHsv` would
            // not accept. Only x is summed, so a move in y alone leaves the colour as it is.
            const QColor colour = QColor::fromHsv(int(std::abs(x) * 7) % 360, 200, 200);
            return [this, panel, colour] {
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    ++drawnOnMainThread;
                // The page is tested first, so drawings of other pages do not use up the flag.
                // `exchange` reads and clears it in one step: one drawing of page 0 is held for
                // each time a test sets the flag, and a later save runs through unhindered.
                if (panel == 0 && holdNextDrawing.exchange(false)) {
                    // Announces the hold before waiting in it. The test thread takes this permit
                    // in `waitUntilHeld`, makes its changes, and then releases `drawingHeld` to
                    // let the save go on.
                    drawingStarted.release();
                    drawingHeld.acquire();
                }
                return solid({60, 80}, colour);
            };
        });
    }

    // The callback writes into the caller's `reported` by reference, so that object must outlive
    // the save. A second call is recorded as a failure instead of silently overwriting the first
    // answer.
    QMRFFileHandler::SaveDone reportInto(Reported& reported)
    {
        return [&reported](std::optional<QMRFFileHandler::SaveError> error) {
            EXPECT_FALSE(reported.called) << "called once";
            reported.called = true;
            reported.error = std::move(error);
        };
    }

    // Opens a copy of the old-units fixture in `target` and moves a site, so
    // the document is edited.
    QString openEdited(QMRFFileHandler& target, const QString& name)
    {
        const QString path = copyFixture(QStringLiteral("old-units-card.qmrf"), name);
        // The renderer is set before the file is opened, so page drawings asked for from the
        // opening on already use it.
        drawHere(target);
        EXPECT_TRUE(target.openFile(path));
        EXPECT_TRUE(settle(target));
        stack.clear();
        EXPECT_TRUE(target.moveSite(QStringLiteral("OLD-SHAPE-1"), 3, 4, &stack));
        // Settled once more after the move, so that a page drawing the move brings about is not
        // still pending when a test sets `holdNextDrawing`; it would take the hold meant for the
        // save.
        EXPECT_TRUE(settle(target));
        return path;
    }

    // The saver's thread is held inside the save just started.
    void waitUntilHeld() { ASSERT_TRUE(drawingStarted.tryAcquire(1, 20000)); }

    // Released by the held drawing and taken by `waitUntilHeld`, which gives up after 20 seconds
    // so that a save that draws nothing fails the test instead of hanging it.
    QSemaphore drawingStarted;
    QSemaphore drawingHeld;
    // Atomic because the test thread sets it and the thread that draws clears it. Set it directly
    // before the save that is to be held.
    std::atomic<bool> holdNextDrawing{false};
    std::atomic<int> drawnOnMainThread{0};
};

// Returns a reference into `document`, so the document must outlive its use. Reading a number from
// a temporary within one expression, as in `siteOf(*QMRFFile::parse(bytes),
// id).placement.pivot.x`, is fine; keeping the reference of a temporary is not. The id must name a
// site of the document.
const Site& siteOf(const QMRFFile& document, const QString& id)
{
    const auto at = locateSite(id, document);
    EXPECT_TRUE(at) << id.toStdString();
    return document.zedocument.greetingCard.panels[at->panelIndex].sites[at->siteIndex];
}

} // namespace

// Saves an old document under a new name and compares the file, number by number, with a copy of
// the document taken before. Then it checks what the handler, the undo stack, the observers and
// the recent list hold afterwards.
TEST_F(Save, SaveAsConvertsToTheCurrentUnitsAndKeepsTheKindOfProject)
{
    const QString old = copyFixture(QStringLiteral("old-units-card.qmrf"), QStringLiteral("old.qmrf"));
    const QByteArray oldBytes = readFile(old);
    open(old);
    // An edit on the stack, and a pivot the views hold live.
    ASSERT_TRUE(handler.moveSite(QStringLiteral("OLD-SHAPE-1"), 1, 1, &stack));
    // Live pivots are held by the position manager beside the document. Setting one here without
    // an edit shows that Save As collects them itself.
    wrapper->positionManager().setSitePivots({{QStringLiteral("OLD-TEXT-1"), {10, 20}}});
    QMRFFile before = *handler.qmrfFile();
    // The copy taken from the handler does not hold the live pivot yet, so it is put in by hand.
    // This makes `before` the document the save is expected to convert.
    before.zedocument.greetingCard.panels[0].sites[0].placement.pivot = {10, 20};
    Recorder recorder(center);
    const QString copy = dir.filePath(QStringLiteral("converted.qmrf"));

    ASSERT_FALSE(handler.saveAs(copy, wrapper.get()));

    QMRFFile after = parsed(copy);
    const auto& card = after.zedocument.greetingCard;
    EXPECT_EQ(card.layoutInch, 4096.0);
    EXPECT_EQ(card.dpi, 96.0);
    EXPECT_EQ(card.printFlags, 0);
    EXPECT_EQ(after.zedocument.version, QStringLiteral("1.2"));
    EXPECT_EQ(after.zedocument.xmlns, QMRFFile::defaultNamespace());
    // The card stays a card: it still prints on fold sheets.
    EXPECT_EQ(card.projectType, ProjectType::greetingCard);
    EXPECT_EQ(card.cardType, CardType::wideTopCard);
    EXPECT_EQ(after.zedocument.modelType, ModelType::greetingCard);

    // The factor is the current layout inch over that of the fixture: 4096 / 1000 = 4.096. The
    // live pivot {10, 20} therefore ends up in the file as {40.96, 81.92}.
    const double k = 4.096;
    const auto& oldPanels = before.zedocument.greetingCard.panels;
    ASSERT_EQ(card.panels.size(), oldPanels.size());
    int offsets = 0;
    for (int p = 0; p < card.panels.size(); ++p) {
        // Compared exactly, not within a tolerance: a converted number must survive being written
        // as text and read back as the same double.
        EXPECT_EQ(card.panels[p].layoutWidth, oldPanels[p].layoutWidth * k);
        EXPECT_EQ(card.panels[p].layoutHeight, oldPanels[p].layoutHeight * k);
        ASSERT_EQ(card.panels[p].sites.size(), oldPanels[p].sites.size());
        for (int s = 0; s < card.panels[p].sites.size(); ++s) {
            const Site& was = oldPanels[p].sites[s];
            const Site& is = card.panels[p].sites[s];
            SCOPED_TRACE(is.siteUUID->toStdString());
            EXPECT_EQ(is.placement.length, was.placement.length * k);
            EXPECT_EQ(is.placement.breadth, was.placement.breadth * k);
            EXPECT_EQ(is.placement.pivot.x, was.placement.pivot.x * k);
            EXPECT_EQ(is.placement.pivot.y, was.placement.pivot.y * k);
            // No layout unit: angles, skew, crop fractions, outline points,
            // the picture's zoom and turn.
            EXPECT_EQ(is.placement.baselineAngle, was.placement.baselineAngle);
            EXPECT_EQ(is.placement.skew, was.placement.skew);
            EXPECT_EQ(is.crop, was.crop);
            EXPECT_EQ(is.outlineThickness, was.outlineThickness);
            // Checked before the offsets are read, so that a picture placement lost or invented by
            // the conversion stops the test here. Of a placement only `delta` is a length and is
            // scaled.
            ASSERT_EQ(is.photoPlacement.has_value(), was.photoPlacement.has_value());
            if (was.photoPlacement) {
                EXPECT_EQ(is.photoPlacement->delta.x, was.photoPlacement->delta.x * k);
                EXPECT_EQ(is.photoPlacement->delta.y, was.photoPlacement->delta.y * k);
                EXPECT_EQ(is.photoPlacement->scale, was.photoPlacement->scale);
                EXPECT_EQ(is.photoPlacement->rotate, was.photoPlacement->rotate);
                ++offsets;
            }
        }
    }
    // The fixture has one site with a picture placement. Without this count the block above could
    // be skipped for all sites and the test would still pass.
    EXPECT_EQ(offsets, 1);

    // One thumbnail per page, each the rendered page fitted into 240 points.
    ASSERT_EQ(after.zedocument.resource.thumbnails.size(), 4);
    // The pictures are decoded again from the saved file. The size shows the fitting: the longer
    // side is 240 and the shorter 180. The colour at the centre tells which page was drawn, so a
    // thumbnail stored under the wrong page is noticed.
    for (int i = 0; i < 4; ++i) {
        const auto& thumbnail = after.zedocument.resource.thumbnails[i];
        EXPECT_EQ(thumbnail.id, i);
        const QImage image = QImage::fromData(*thumbnail.image.text.bytes());
        EXPECT_EQ(image.size(), QSize(180, 240));
        EXPECT_TRUE(closeColour(centreColour(image), panelColour(i)));
    }

    // Only now the handler takes the new file and the converted document.
    // The live pivots and the undo steps held the old units: the pivots are
    // in the document now, and the steps are gone.
    EXPECT_EQ(handler.currentFilePath(), copy);
    // The id and, two lines on, the thumbnails are made equal first, so that the comparison speaks
    // only of the remaining content: what the handler holds must be what a reader of the new file
    // gets.
    after.id = handler.qmrfFile()->id;
    QMRFFile taken = *handler.qmrfFile();
    taken.zedocument.resource.thumbnails = after.zedocument.resource.thumbnails;
    EXPECT_TRUE(taken.hasSameContent(after));
    EXPECT_TRUE(wrapper->positionManager().sitePivots().isEmpty());
    EXPECT_EQ(stack.count(), 0);
    EXPECT_FALSE(handler.isDocumentEdited());
    const auto zoom = recorder.named(NotificationNames::preserveCanvasSizeAfterSave);
    ASSERT_EQ(zoom.size(), 1);
    EXPECT_DOUBLE_EQ(zoom[0].userInfo.value(QStringLiteral("zoomAdjustment")).toDouble(), 3.125);
    EXPECT_EQ(zoom[0].userInfo.value(QStringLiteral("objectScaleAdjustment")).toDouble(), 1.0);
    EXPECT_EQ(zoom[0].object, &handler);
    EXPECT_EQ(recorder.named(NotificationNames::sitePlacementDidChange).size(), 1);
    EXPECT_EQ(readFile(old), oldBytes) << "Save As leaves the old file alone";
    // `value(0)` gives an empty string for an empty list, so a save that recorded nothing fails
    // the comparison rather than reading past the end.
    EXPECT_EQ(RecentDocuments(settings).paths().value(0), QFileInfo(copy).absoluteFilePath());
}

TEST_F(Save, SaveAsWithoutUsableUnitsRewritesOnlyTheHeaderAndSharesTheSites)
{
    struct Case {
        const char* name;
        double layoutInch, dpi;
        bool scaled;
        std::optional<double> zoom;
    };
    // With a zero for either number no scale can be worked out: the header is rewritten, the sizes
    // stay, and neither notification is sent. A document in current units has the scale 4096 /
    // 4096 = 1, so both notifications are sent, with a zoom adjustment of 1.
    const Case cases[] = {
        {"no layoutInch", 0, 300, false, std::nullopt},
        {"no dpi", 1000, 0, false, std::nullopt},
        {"already current", 4096, 96, true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMRFFile document = makeDocument({{makeSite(512, "G")}});
        document.zedocument.greetingCard.layoutInch = c.layoutInch;
        document.zedocument.greetingCard.dpi = c.dpi;
        document.zedocument.greetingCard.projectType = ProjectType::label;
        open(writeDocument(document, QStringLiteral("%1.qmrf").arg(c.name)));
        Recorder recorder(center);
        const QString copy = dir.filePath(QStringLiteral("%1 copy.qmrf").arg(c.name));
        // What the canvas and the undo steps hold of the document before.
        const QMRFFile held = *handler.qmrfFile();
        ASSERT_FALSE(handler.saveAs(copy, wrapper.get()));
        // Equal values would not be enough here. `isSharedWith` is true only while both lists
        // point at the same data, and any write to the sites, even one multiplying by 1, would
        // have detached the handler's list from the held one.
        EXPECT_TRUE(handler.qmrfFile()->zedocument.greetingCard.panels[0].sites.isSharedWith(
            held.zedocument.greetingCard.panels[0].sites))
            << "the sites, not rescaled, are held once";
        const QMRFFile after = parsed(copy);
        EXPECT_EQ(after.zedocument.greetingCard.layoutInch, 4096.0);
        EXPECT_EQ(after.zedocument.greetingCard.projectType, ProjectType::label);
        // The width and the length below are the ones the document was made with. They stay as
        // they were even where the header's layout inch went from 0 or 1000 to 4096.
        EXPECT_EQ(after.zedocument.greetingCard.panels[0].layoutWidth, 2048.0);
        EXPECT_EQ(after.zedocument.greetingCard.panels[0].sites[0].placement.length, 100.0);
        EXPECT_EQ(recorder.named(NotificationNames::sitePlacementDidChange).size(), c.scaled ? 1 : 0);
        const auto zoom = recorder.named(NotificationNames::preserveCanvasSizeAfterSave);
        ASSERT_EQ(zoom.size(), c.zoom ? 1 : 0);
        if (c.zoom) {
            EXPECT_EQ(zoom[0].userInfo.value(QStringLiteral("zoomAdjustment")).toDouble(), *c.zoom);
        }
    }
}

// Makes a save fail in three ways and checks after each that the target, the handler's document,
// its path, its edited state, the notifications and the recent list show no trace of the attempt.
TEST_F(Save, AFailedSaveLeavesTheOldFileAndTheDocumentAsTheyWere)
{
    // Large enough that the write runs past the limit below.
    QMRFFile document = parsed(fixturePath(QStringLiteral("old-units-card.qmrf")));
    // 256 KB of noise become about 340 KB of Base64 in the file, well past the limit of 64 KB set
    // below. The fixed seed gives the same document in each run.
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    // `fillRange` counts 32-bit words, not bytes, hence the division by 4. The size of the array
    // must stay a multiple of 4, or its last bytes would be left uninitialised.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    document.zedocument.resource.graphicData.entries.append(dataEntry(QStringLiteral("NOISE"), noise));
    // Drawn by a site: a file keeps only the pictures its sites draw.
    Site noisy = makeSite(512, QStringLiteral("NOISY"));
    noisy.miscGraphicFile = QStringLiteral("noise.png?ResID=NOISE");
    document.zedocument.greetingCard.panels[0].sites.append(noisy);

    struct Case {
        const char* name;
        bool saveAs;
        QString target;
        bool fullDisk;
    };
    const QString existing = dir.filePath(QStringLiteral("existing.qmrf"));
    writeFile(existing, "the previous contents of the file, byte for byte");
    const Case cases[] = {
        {"save onto a full disk", false, {}, true},
        {"save as onto a full disk", true, existing, true},
        {"save as into a missing folder", true, dir.filePath(QStringLiteral("missing/doc.qmrf")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for each case, and before the limit is set, so a case starts from the
        // unedited document whatever the one before it did.
        const QString path = writeDocument(document, QStringLiteral("doc.qmrf"));
        open(path);
        ASSERT_TRUE(handler.moveSite(QStringLiteral("OLD-TEXT-1"), 1, 1, &stack));
        const QMRFFile edited = *handler.qmrfFile();
        const QString target = c.saveAs ? c.target : path;
        // A missing target counts as empty, both here and in the comparison after the save. The
        // same check thus covers the missing folder, where no file may have appeared.
        const QByteArray targetBefore = QFile::exists(target) ? readFile(target) : QByteArray();
        Recorder recorder(center);

        std::optional<QMRFFileHandler::SaveError> error;
        {
            // The optional puts the limit in force only for the cases that ask for it, and the
            // scope lifts it straight after the save. The checks below and the next round's
            // `writeDocument` run without it.
            std::optional<FileSizeLimit> limit;
            if (c.fullDisk)
                limit.emplace(64 * 1024);
            error = c.saveAs ? handler.saveAs(target, wrapper.get()) : handler.save(wrapper.get());
        }
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message().startsWith(QStringLiteral("Save file error: ")));
        EXPECT_TRUE(error->message().contains(target)) << error->message().toStdString();

        EXPECT_EQ(QFile::exists(target) ? readFile(target) : QByteArray(), targetBefore);
        EXPECT_EQ(handler.currentFilePath(), path);
        EXPECT_TRUE(handler.qmrfFile()->hasSameContent(edited));
        // The move made above must still count as unsaved. Had the failed save cleared the flag,
        // the user could close the document and lose the edit.
        EXPECT_TRUE(handler.isDocumentEdited());
        EXPECT_TRUE(recorder.named(NotificationNames::preserveCanvasSizeAfterSave).isEmpty());
        EXPECT_TRUE(recorder.named(NotificationNames::sitePlacementDidChange).isEmpty());
        // In the plain Save case the target is the opened document itself, so this also shows that
        // opening a file here does not list it; a successful save does.
        EXPECT_FALSE(RecentDocuments(settings).paths().contains(QFileInfo(target).absoluteFilePath()));
        // Nothing half-written is left beside it.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        // Hidden files are listed too, so a temporary file with a leading dot would be found.
        // Besides the two documents only the files of the settings store are allowed.
        for (const QString& name : left)
            EXPECT_TRUE(name == "doc.qmrf" || name == "existing.qmrf" || name.startsWith("settings"))
                << name.toStdString();
    }
}

TEST_F(Save, SaveWritesTheLivePivotsAndClearsTheEditedFlag)
{
    const QString path = copyFixture(QStringLiteral("old-units-card.qmrf"), QStringLiteral("card.qmrf"));
    open(path);
    ASSERT_TRUE(handler.moveSite(QStringLiteral("OLD-SHAPE-1"), 5, 5, &stack));
    // The pivots are read, extended and set again because `setSitePivots` is given a whole map;
    // setting just the one entry would leave out those already held.
    auto pivots = wrapper->positionManager().sitePivots();
    pivots.insert(QStringLiteral("OLD-TEXT-1"), {12.5, -7});
    wrapper->positionManager().setSitePivots(pivots);

    ASSERT_FALSE(handler.save(wrapper.get()));
    const QMRFFile saved = parsed(path);
    const auto at = locateSite(QStringLiteral("OLD-TEXT-1"), saved);
    EXPECT_EQ(saved.zedocument.greetingCard.panels[at->panelIndex].sites[at->siteIndex].placement.pivot,
              (Site::Placement::Pivot{12.5, -7}));
    EXPECT_EQ(saved.zedocument.greetingCard.layoutInch, 1000.0) << "plain Save converts nothing";
    EXPECT_FALSE(handler.isDocumentEdited());
    // The save marked the position after the move as the one on disk. Undoing steps away from it,
    // so the document differs from the file again.
    stack.undo();
    EXPECT_TRUE(handler.isDocumentEdited()) << "undo after a save is an unsaved change";
    EXPECT_EQ(RecentDocuments(settings).paths().value(0), QFileInfo(path).absoluteFilePath());
}

// Runs the same edit through a synchronous save and then a background one, for Save and for Save
// As, and compares the bytes of the two files. Each run has its own handler and its own copy of
// the fixture, so both start from the same state.
TEST_F(BackgroundSave, WritesTheBytesOfTheSynchronousSaveOffTheMainThreadAndCallsBackLater)
{
    const QString shape = QStringLiteral("OLD-SHAPE-1");
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "save as" : "save");
        QByteArray written[2];
        for (const bool background : {false, true}) {
            QMRFFileHandler target(saving);
            const QString path = openEdited(target, QStringLiteral("edited-%1.qmrf").arg(int(background)));
            const QString copy = dir.filePath(QStringLiteral("copy-%1.qmrf").arg(int(background)));
            const QString saved = saveAs ? copy : path;
            wrapper = target.wrapper();
            wrapper->positionManager().setSitePivots({{QStringLiteral("OLD-TEXT-1"), {10, 20}}});
            // Opening and moving may have drawn pages already. The count starts again here, so
            // that it speaks only of the drawings from the save on.
            drawnOnMainThread = 0;
            if (!background) {
                ASSERT_FALSE(saveAs ? target.saveAs(copy, wrapper.get()) : target.save(wrapper.get()));
                written[0] = readFile(saved);
                continue;
            }
            Reported reported;
            if (saveAs)
                target.saveAsInBackground(copy, wrapper.get(), reportInto(reported));
            else
                target.saveInBackground(wrapper.get(), reportInto(reported));
            // Nothing is answered inside the call.
            EXPECT_FALSE(reported.called);
            // The save is under way although nothing has been reported yet. `isSaving` must be
            // false again by the time the callback has run, as checked below.
            EXPECT_TRUE(target.isSaving());
            EXPECT_TRUE(target.hasBackgroundWork());
            ASSERT_TRUE(waitFor([&] { return reported.called; }));
            EXPECT_FALSE(reported.error);
            EXPECT_FALSE(target.isSaving());
            EXPECT_EQ(drawnOnMainThread, 0) << "the pages are drawn on the saver's thread";
            written[1] = readFile(saved);
            // The handler took the result before it called back.
            EXPECT_FALSE(target.isDocumentEdited());
            EXPECT_EQ(target.currentFilePath(), saved);
            EXPECT_EQ(RecentDocuments(settings).paths().value(0), QFileInfo(saved).absoluteFilePath());
            const Site& moved = siteOf(*target.qmrfFile(), shape);
            // For Save As the file is in converted units, so this also shows that the handler took
            // over the converted document and not the one it held before.
            EXPECT_EQ(moved.placement.pivot.x, siteOf(*QMRFFile::parse(written[1]), shape).placement.pivot.x);
            ASSERT_TRUE(settle(target));
        }
        // Two empty files would compare equal, so the synchronous result must hold something
        // before the comparison means anything.
        ASSERT_FALSE(written[0].isEmpty());
        EXPECT_EQ(written[1], written[0]);
    }
}

// Holds the saver inside a save, moves a site by 100 and lets the save finish. The file must show
// the position from before the move, the handler the one after it, and the document must still
// count as edited.
TEST_F(BackgroundSave, AnEditWhileTheFileIsWrittenLeavesTheDocumentEdited)
{
    const QString shape = QStringLiteral("OLD-SHAPE-1");
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "save as" : "save");
        QMRFFileHandler target(saving);
        const QString path = openEdited(target, QStringLiteral("during-%1.qmrf").arg(int(saveAs)));
        const QString copy = dir.filePath(QStringLiteral("during-copy-%1.qmrf").arg(int(saveAs)));
        const QString saved = saveAs ? copy : path;
        const double startX = siteOf(*target.qmrfFile(), shape).placement.pivot.x;

        Reported reported;
        holdNextDrawing = true;
        if (saveAs)
            target.saveAsInBackground(copy, nullptr, reportInto(reported));
        else
            target.saveInBackground(nullptr, reportInto(reported));
        // Being held in a page drawing means the save has already taken its copy of the document,
        // so the move that follows comes too late for the file.
        waitUntilHeld();
        // The user goes on editing while the copy is written.
        ASSERT_TRUE(target.moveSite(shape, 100, 0, &stack));
        drawingHeld.release();
        ASSERT_TRUE(waitFor([&] { return reported.called; }));
        ASSERT_FALSE(reported.error);
        ASSERT_TRUE(settle(target));

        // The file holds the document as it was when the save started.
        const double factor = saveAs ? 4.096 : 1.0;
        // With a start at x the file holds x after Save and x * 4.096 after Save As. The late move
        // of 100 must not show: in converted units it would add 409.6.
        EXPECT_DOUBLE_EQ(siteOf(*QMRFFile::parse(readFile(saved)), shape).placement.pivot.x, startX * factor);
        EXPECT_TRUE(target.isDocumentEdited());
        EXPECT_EQ(target.currentFilePath(), saved);
        // The edit stays in the document, in the units of the file it now belongs to.
        EXPECT_DOUBLE_EQ(siteOf(*target.qmrfFile(), shape).placement.pivot.x, (startX + 100) * factor);
        if (!saveAs) {
            // No undo position is known to match the file now.
            stack.undo();
            // The undo takes back the late move, so the document looks like the file again, but it
            // still has to count as edited: the position the save started from was not kept as a
            // clean one.
            EXPECT_TRUE(target.isDocumentEdited());
        }
        EXPECT_EQ(RecentDocuments(settings).paths().value(0), QFileInfo(saved).absoluteFilePath());
    }
}

TEST_F(BackgroundSave, TheWindowsAdditionsAreTakenAtTheAskAndWorkedOutOnTheSaversThread)
{
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "save as" : "save");
        QMRFFileHandler target(saving);
        const QString path = openEdited(target, QStringLiteral("amended-%1.qmrf").arg(int(saveAs)));
        const QString saved = saveAs ? dir.filePath(QStringLiteral("amended-copy-%1.qmrf").arg(int(saveAs))) : path;
        // What the window holds beside the document: an order, changed after the ask.
        QStringList order{QStringLiteral("OLD-TEXT-1"), QStringLiteral("OLD-SHAPE-1")};
        std::atomic<int> amendedOnMainThread{0};
        // Two stages again: the outer function runs when the save is asked for and copies `order`
        // into `taken`; the function it returns runs on the saver's thread and changes only the
        // copy being written.
        target.setSaveAmendment([&]() -> DocumentSaver::Amendment {
            return [&amendedOnMainThread, taken = order](QMRFFile& copy) {
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    ++amendedOnMainThread;
                copy.zedocument.arrangement = QMRFFile::Arrangement{taken, {}};
            };
        });
        Reported reported;
        holdNextDrawing = true;
        if (saveAs)
            target.saveAsInBackground(saved, nullptr, reportInto(reported));
        else
            target.saveInBackground(nullptr, reportInto(reported));
        waitUntilHeld();
        // Changed while the save is held. An amendment that read `order` late, by reference, would
        // write this shorter list instead of the one taken at the ask.
        order = QStringList{QStringLiteral("OLD-SHAPE-1")};
        drawingHeld.release();
        ASSERT_TRUE(waitFor([&] { return reported.called; }));
        ASSERT_FALSE(reported.error);
        EXPECT_EQ(amendedOnMainThread, 0);
        const auto written = QMRFFile::parse(readFile(saved));
        ASSERT_TRUE(written && written->zedocument.arrangement);
        EXPECT_EQ(written->zedocument.arrangement->order,
                  (QStringList{QStringLiteral("OLD-TEXT-1"), QStringLiteral("OLD-SHAPE-1")}));
        // The document held keeps no arrangement of its own.
        EXPECT_FALSE(target.qmrfFile()->zedocument.arrangement);
        ASSERT_TRUE(settle(target));
    }
}

// The thumbnails the handler holds are derived from the document. When a refresh replaces them
// during a save they differ from those in the file, and that difference alone must not mark the
// document as edited.
TEST_F(BackgroundSave, AThumbnailRefreshedWhileTheFileIsWrittenIsNoEdit)
{
    QMRFFileHandler target(saving);
    openEdited(target, QStringLiteral("refreshed.qmrf"));
    // The page's thumbnail is refreshed after the save has taken its copy.
    ASSERT_TRUE(target.moveSite(QStringLiteral("OLD-TEXT-1"), 1, 0, &stack));
    const auto before = target.qmrfFile()->zedocument.resource.thumbnails;
    Reported reported;
    holdNextDrawing = true;
    target.saveInBackground(nullptr, reportInto(reported));
    waitUntilHeld();
    // The hold is let go only after the refresh has reached the handler, which fixes the order the
    // test is about: copy taken, thumbnails replaced, save finished. The refresh is not held
    // itself, since the save's drawing has used up the flag.
    ASSERT_TRUE(waitFor([&] { return target.qmrfFile()->zedocument.resource.thumbnails != before; }));
    drawingHeld.release();
    ASSERT_TRUE(waitFor([&] { return reported.called; }));
    EXPECT_FALSE(reported.error);
    EXPECT_FALSE(target.isDocumentEdited());
    ASSERT_TRUE(settle(target));
}

// Asks for a Save As while a Save is held, with a move of 50 in between. The first file must lack
// the move and the second must have it, which shows that the second save takes its copy when it
// starts, not when it is asked for.
TEST_F(BackgroundSave, ASaveAskedForDuringAnotherStartsAfterItAndSeesWhatChangedBetween)
{
    const QString shape = QStringLiteral("OLD-SHAPE-1");
    QMRFFileHandler target(saving);
    const QString path = openEdited(target, QStringLiteral("twice.qmrf"));
    const QString copy = dir.filePath(QStringLiteral("twice copy.qmrf"));
    const double startX = siteOf(*target.qmrfFile(), shape).placement.pivot.x;
    QStringList order;

    holdNextDrawing = true;
    target.saveInBackground(nullptr, [&](std::optional<QMRFFileHandler::SaveError> error) {
        EXPECT_FALSE(error);
        // The two callbacks append to one list, so it records their order as well as their number.
        // In this one the handler must still name the first file, although the Save As has already
        // been asked for.
        order << QStringLiteral("save");
        // The first is done; the second has not finished.
        EXPECT_EQ(target.currentFilePath(), path);
    });
    waitUntilHeld();
    ASSERT_TRUE(target.moveSite(shape, 50, 0, &stack));
    target.saveAsInBackground(copy, nullptr, [&](std::optional<QMRFFileHandler::SaveError> error) {
        EXPECT_FALSE(error);
        order << QStringLiteral("save as");
    });
    // Held in the first save, the second has not started: it has taken no copy.
    QTest::qWait(50);
    // The wait above runs the event loop, so a second save that did not queue behind the first
    // would have had its chance to start and to leave the copy on disk.
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(order.isEmpty());
    drawingHeld.release();
    ASSERT_TRUE(waitFor([&] { return order.size() == 2; }));
    ASSERT_TRUE(settle(target));

    EXPECT_EQ(order, QStringList({QStringLiteral("save"), QStringLiteral("save as")}));
    EXPECT_DOUBLE_EQ(siteOf(*QMRFFile::parse(readFile(path)), shape).placement.pivot.x, startX);
    // The move came after the first copy and before the second: the first file holds startX, this
    // one (startX + 50) * 4.096.
    EXPECT_DOUBLE_EQ(siteOf(*QMRFFile::parse(readFile(copy)), shape).placement.pivot.x, (startX + 50) * 4.096);
    // The second save holds every edit: nothing is left unsaved.
    EXPECT_FALSE(target.isDocumentEdited());
    EXPECT_EQ(target.currentFilePath(), copy);
}

// Failures of different kinds, one of them known before any writing starts, must take the same
// way: nothing inside the call, then one callback with the error, and a handler that holds what it
// held before.
TEST_F(BackgroundSave, AFailureIsReportedThroughTheCallbackAndChangesNothing)
{
    struct Case {
        const char* name;
        bool open;
        QString target; // empty: Save to the document's own file
        QMRFFileHandler::SaveError::Code code;
    };
    const Case cases[] = {
        {"save as into a missing folder", true, dir.filePath(QStringLiteral("missing/doc.qmrf")),
         QMRFFileHandler::SaveError::Code::notWritten},
        {"save as to a folder", true, dir.path(), QMRFFileHandler::SaveError::Code::notWritten},
        {"save without a document", false, {}, QMRFFileHandler::SaveError::Code::noFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMRFFileHandler target(saving);
        // Stays empty when nothing is opened. The comparison with `currentFilePath` then asks for
        // an empty optional, so one line serves both kinds of case.
        std::optional<QString> path;
        if (c.open)
            path = openEdited(target, QStringLiteral("failing.qmrf"));
        const QByteArray before = path ? readFile(*path) : QByteArray();
        Recorder recorder(center);
        Reported reported;
        if (c.target.isEmpty())
            target.saveInBackground(nullptr, reportInto(reported));
        else
            target.saveAsInBackground(c.target, nullptr, reportInto(reported));
        // Holds for the save without a document too. The caller may rely on its callback never
        // running before the call has returned, even when the outcome is plain at once.
        EXPECT_FALSE(reported.called);
        ASSERT_TRUE(waitFor([&] { return reported.called; }));
        ASSERT_TRUE(reported.error);
        EXPECT_EQ(reported.error->code, c.code);
        if (c.code == QMRFFileHandler::SaveError::Code::notWritten) {
            EXPECT_TRUE(reported.error->message().contains(c.target)) << reported.error->message().toStdString();
        }
        // `openEdited` leaves an unsaved move behind, so an opened document must still be edited
        // after the failure, while a handler without a document has nothing to be edited.
        EXPECT_EQ(target.isDocumentEdited(), c.open);
        EXPECT_EQ(target.currentFilePath(), path);
        if (path) {
            EXPECT_EQ(readFile(*path), before);
        }
        EXPECT_TRUE(recorder.named(NotificationNames::preserveCanvasSizeAfterSave).isEmpty());
        if (!c.target.isEmpty()) {
            EXPECT_FALSE(RecentDocuments(settings).paths().contains(QFileInfo(c.target).absoluteFilePath()));
        }
        ASSERT_TRUE(settle(target));
        EXPECT_FALSE(target.hasBackgroundWork());
    }
}

// Destroys the handler with one save held and another queued behind it. The destructor has to wait
// for both files to be written, but must not call into a window that may be going away as well.
TEST_F(BackgroundSave, DestroyingTheHandlerFinishesEverySaveAndCallsNothingBack)
{
    const QString shape = QStringLiteral("OLD-SHAPE-1");
    const QString copy = dir.filePath(QStringLiteral("going copy.qmrf"));
    bool called = false;
    QString path;
    QMRFFile document;
    // Declared outside the inner block, so that it outlives the handler and can be joined after
    // the handler's destructor has returned. The held save needs this second thread: the test's
    // own thread is busy in the destructor by then.
    std::thread release;
    {
        QMRFFileHandler target(saving);
        path = openEdited(target, QStringLiteral("going.qmrf"));
        holdNextDrawing = true;
        target.saveInBackground(nullptr, [&](auto) { called = true; });
        waitUntilHeld();
        ASSERT_TRUE(target.moveSite(shape, 7, 0, &stack));
        target.saveAsInBackground(copy, nullptr, [&](auto) { called = true; });
        // Copied now, because the handler is gone by the time the files are compared. It includes
        // the move of 7 made after the first save took its copy.
        document = *target.qmrfFile();
        // Let the write go on only once the handler is being destroyed.
        release = std::thread([this] {
            QThread::msleep(100);
            drawingHeld.release();
        });
    }
    release.join();
    // Lets the event loop run after the handler is gone, so that a callback left in the queue
    // would be delivered and show up in `called`.
    QTest::qWait(50);
    EXPECT_FALSE(called);
    // Both files are whole: the first as the save started, the second with the edit made after it.
    const auto first = QMRFFile::parse(readFile(path));
    const auto second = QMRFFile::parse(readFile(copy));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // With x the position at the first save, `document` holds x + 7: the second file must hold (x
    // + 7) * 4.096, in converted units, and the first, checked next, x alone.
    EXPECT_DOUBLE_EQ(siteOf(*second, shape).placement.pivot.x, siteOf(document, shape).placement.pivot.x * 4.096);
    EXPECT_DOUBLE_EQ(siteOf(*first, shape).placement.pivot.x + 7, siteOf(document, shape).placement.pivot.x);
    // The later of the two saves is first in the list, so the recent documents are recorded in
    // order even when the handler is being destroyed.
    EXPECT_EQ(RecentDocuments(settings).paths().value(0), QFileInfo(copy).absoluteFilePath());
}

TEST(RecentDocumentsList, KeepsTheLatestTenOnceEachMostRecentFirst)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.conf")));
    RecentDocuments recent(store);
    for (int i = 0; i < 12; ++i)
        recent.note(QStringLiteral("/docs/%1.qmrf").arg(i));
    // After twelve notes the list runs from 11 down to 2, with 0 and 1 dropped. Noting 5 again
    // moves it to the front instead of adding it, so nothing more is dropped and 2 is still the
    // last.
    recent.note(QStringLiteral("/docs/5.qmrf"));
    const QStringList paths = recent.paths();
    ASSERT_EQ(paths.size(), RecentDocuments::maximumCount);
    EXPECT_EQ(paths.first(), QStringLiteral("/docs/5.qmrf"));
    EXPECT_EQ(paths.count(QStringLiteral("/docs/5.qmrf")), 1);
    EXPECT_EQ(paths.last(), QStringLiteral("/docs/2.qmrf"));
}

// One file reached through a folder link and through a link to itself is
// one document: it is listed once, by its real path, however it was opened,
// and a list written before (holding the links' paths) shows it once too.
TEST(RecentDocumentsList, ListsAFileOnceByItsRealPath)
{
    QTemporaryDir dir;
    // The temporary folder may itself lie behind a link. The expected paths are built from its
    // real path, because that is the form the list gives back.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + "/a"));
    const QString one = root + "/a/one.qmrf";
    writeFile(one, "design");
    ASSERT_EQ(::symlink(QFile::encodeName(root + "/a").constData(), QFile::encodeName(root + "/linkdir").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(one).constData(), QFile::encodeName(root + "/link-to-one.qmrf").constData()),
              0);
    const QString other = root + "/other.qmrf";
    writeFile(other, "another design");

    SettingsStore store(root + "/s.conf");
    RecentDocuments recent(store);
    recent.note(one);
    recent.note(other);
    // Noting the file through the folder link moves the existing entry to the front: [other, one]
    // becomes [one, other]. The note through the file link then finds it there already.
    recent.note(root + "/linkdir/one.qmrf");
    recent.note(root + "/link-to-one.qmrf");
    EXPECT_EQ(recent.paths(), QStringList({one, other}));

    // Stored directly under the key, past `note`, as an older list would be. Its first, third and
    // fourth entries are the same file, which keeps the place of the first of them: [one, other].
    store.setStringList(QLatin1String(RecentDocuments::settingsKey),
                        {root + "/link-to-one.qmrf", other, root + "/linkdir/one.qmrf", one});
    EXPECT_EQ(recent.paths(), QStringList({one, other}));
    // Removing takes a link's path as well and drops the entry for the real file behind it.
    recent.remove(root + "/linkdir/one.qmrf");
    EXPECT_EQ(recent.paths(), QStringList({other}));
}

// Save and Save As reach the file at the end of every link, as the exports
// do: a folder link L -> a/b holding doc.qmrf -> ../real.qmrf names
// a/real.qmrf (the relative link read beside its real self, a/b), not the
// unrelated real.qmrf beside L. The links stay links; a chain that goes
// round is refused and stays as it was. The window saves in the background,
// qmrf-tool at once: both are run.
TEST_F(BackgroundSave, SaveAndSaveAsWriteThroughEveryLinkAndKeepTheLinks)
{
    const auto isLink = [](const QString& path) { return QFileInfo(path).isSymLink(); };
    // `symlink` does not ask whether the target exists, which is what makes the loop below
    // possible. A failed ASSERT in here leaves only this lambda.
    const auto link = [](const QString& target, const QString& name) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0);
    };
    const QByteArray unrelated = "an unrelated file beside the folder link";
    const QString shape = QStringLiteral("OLD-SHAPE-1");
    for (const bool saveAs : {false, true}) {
        for (const bool background : {false, true}) {
            SCOPED_TRACE(std::string(saveAs ? "save as" : "save") + (background ? " in the background" : " at once"));
            // A new folder for each of the four rounds, since a round creates links whose names
            // must still be free. It is declared before `target`, so the handler is destroyed
            // before the folder is removed.
            QTemporaryDir folder;
            const QString root = QFileInfo(folder.path()).canonicalFilePath();
            ASSERT_TRUE(QDir().mkpath(root + "/a/b"));
            link(root + "/a/b", root + "/L");
            link(QStringLiteral("../real.qmrf"), root + "/a/b/doc.qmrf");
            writeFile(root + "/real.qmrf", unrelated);
            const QString real = root + "/a/real.qmrf";
            const QString named = root + "/L/doc.qmrf";
            QFile::copy(fixturePath(QStringLiteral("old-units-card.qmrf")), real);
            // `QFile::copy` carries the permissions over, and a fixture may be read-only. The copy
            // is made writable so that the save does not depend on how the fixtures were
            // installed.
            QFile(real).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            // Save edits the file opened through the links; Save As writes
            // another document onto them.
            QMRFFileHandler target(saving);
            drawHere(target);
            ASSERT_TRUE(target.openFile(saveAs ? copyFixture(QStringLiteral("old-units-card.qmrf"),
                                                             QStringLiteral("other.qmrf"))
                                               : named));
            ASSERT_TRUE(settle(target));
            stack.clear();
            ASSERT_TRUE(target.moveSite(shape, 3, 4, &stack));
            ASSERT_TRUE(settle(target));

            std::optional<QMRFFileHandler::SaveError> error;
            if (background) {
                Reported reported;
                if (saveAs)
                    target.saveAsInBackground(named, nullptr, reportInto(reported));
                else
                    target.saveInBackground(nullptr, reportInto(reported));
                ASSERT_TRUE(waitFor([&] { return reported.called; }));
                // Taken out of the block because `reported` ends with it. Both ways of saving then
                // share the checks that follow.
                error = reported.error;
            } else {
                error = saveAs ? target.saveAs(named, nullptr) : target.save(nullptr);
            }
            // The streamed message is evaluated only when the assertion fails, so `error` is
            // dereferenced only when it holds something.
            ASSERT_FALSE(error) << error->message().toStdString();
            EXPECT_EQ(readFile(root + "/real.qmrf"), unrelated);
            const auto saved = QMRFFile::parse(readFile(real));
            ASSERT_TRUE(saved);
            EXPECT_EQ(siteOf(*saved, shape).placement.pivot.x, siteOf(*target.qmrfFile(), shape).placement.pivot.x);
            EXPECT_TRUE(isLink(root + "/L"));
            EXPECT_TRUE(isLink(root + "/a/b/doc.qmrf"));
            EXPECT_FALSE(isLink(real));
            // The handler keeps the name it was given, links and all. Only the writing follows the
            // links to the real file.
            EXPECT_EQ(target.currentFilePath(), named);
            EXPECT_FALSE(target.isDocumentEdited());
            // The only file in the folder of the real document: a temporary file left by the save,
            // hidden or not, would be listed beside it.
            EXPECT_EQ(QDir(root + "/a").entryList(QDir::Files | QDir::Hidden), QStringList{"real.qmrf"});

            // Save As onto a chain of links that goes round.
            link(root + "/loop2.qmrf", root + "/loop1.qmrf");
            // The first link names the second by its full path and this one names the first
            // relative to its own folder, so the round is closed through both kinds of target.
            link(QStringLiteral("loop1.qmrf"), root + "/loop2.qmrf");
            // The save above cleared the edited state. A new move sets it again, so that the check
            // after the refused save can tell whether that save cleared it wrongly.
            ASSERT_TRUE(target.moveSite(shape, 1, 1, &stack));
            const QString loop = root + "/loop1.qmrf";
            if (background) {
                Reported reported;
                target.saveAsInBackground(loop, nullptr, reportInto(reported));
                ASSERT_TRUE(waitFor([&] { return reported.called; }));
                error = reported.error;
            } else {
                error = target.saveAs(loop, nullptr);
            }
            ASSERT_TRUE(error);
            // The whole message is compared: the path as it was given, not a partly resolved one,
            // followed by the system's own text for ELOOP.
            EXPECT_EQ(error->message(),
                      QStringLiteral("Save file error: %1: %2").arg(loop, QString::fromLocal8Bit(std::strerror(ELOOP))));
            EXPECT_TRUE(isLink(root + "/loop1.qmrf"));
            EXPECT_TRUE(isLink(root + "/loop2.qmrf"));
            EXPECT_EQ(target.currentFilePath(), named);
            EXPECT_TRUE(target.isDocumentEdited());
            ASSERT_TRUE(settle(target));
        }
    }
}
