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
#include <QUndoStack>

#include <csignal>
#include <sys/resource.h>

using namespace testimages;

namespace {

using Panel = QMRFFile::GreetingCard::Panel;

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
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

class Save : public EditingTest {
protected:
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
        saving.setPageRenderer([](const QMRFFileHandler&, int panel, double) -> PageDrawing {
            return [panel] { return pageImage(panel); };
        });
        wrapper = handler.openFile(path);
        ASSERT_TRUE(wrapper);
        ASSERT_TRUE(settle(handler));
        stack.clear();
    }

    SettingsStore settings;
    EditingServices saving;
    QMRFFileHandler handler{saving};
    QUndoStack stack;
    std::shared_ptr<EditorWrapper> wrapper;
};

} // namespace

TEST_F(Save, SaveAsConvertsToTheCurrentUnitsAndKeepsTheKindOfProject)
{
    const QString old = copyFixture(QStringLiteral("old-units-card.qmrf"), QStringLiteral("old.qmrf"));
    const QByteArray oldBytes = readFile(old);
    open(old);
    // An edit on the stack, and a pivot the views hold live.
    ASSERT_TRUE(handler.moveSite(QStringLiteral("OLD-SHAPE-1"), 1, 1, &stack));
    wrapper->positionManager().setSitePivots({{QStringLiteral("OLD-TEXT-1"), {10, 20}}});
    QMRFFile before = *handler.qmrfFile();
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

    const double k = 4.096;
    const auto& oldPanels = before.zedocument.greetingCard.panels;
    ASSERT_EQ(card.panels.size(), oldPanels.size());
    int offsets = 0;
    for (int p = 0; p < card.panels.size(); ++p) {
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
    EXPECT_EQ(offsets, 1);

    // One thumbnail per page, each the rendered page fitted into 240 points.
    ASSERT_EQ(after.zedocument.resource.thumbnails.size(), 4);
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
    EXPECT_EQ(RecentDocuments(settings).paths().value(0), QFileInfo(copy).absoluteFilePath());
}

TEST_F(Save, SaveAsWithoutUsableUnitsRewritesOnlyTheHeader)
{
    struct Case {
        const char* name;
        double layoutInch, dpi;
        bool scaled;
        std::optional<double> zoom;
    };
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
        ASSERT_FALSE(handler.saveAs(copy, wrapper.get()));
        const QMRFFile after = parsed(copy);
        EXPECT_EQ(after.zedocument.greetingCard.layoutInch, 4096.0);
        EXPECT_EQ(after.zedocument.greetingCard.projectType, ProjectType::label);
        EXPECT_EQ(after.zedocument.greetingCard.panels[0].layoutWidth, 2048.0);
        EXPECT_EQ(after.zedocument.greetingCard.panels[0].sites[0].placement.length, 100.0);
        EXPECT_EQ(recorder.named(NotificationNames::sitePlacementDidChange).size(), c.scaled ? 1 : 0);
        const auto zoom = recorder.named(NotificationNames::preserveCanvasSizeAfterSave);
        ASSERT_EQ(zoom.size(), c.zoom ? 1 : 0);
        if (c.zoom)
            EXPECT_EQ(zoom[0].userInfo.value(QStringLiteral("zoomAdjustment")).toDouble(), *c.zoom);
    }
}

TEST_F(Save, AFailedSaveLeavesTheOldFileAndTheDocumentAsTheyWere)
{
    // Large enough that the write runs past the limit below.
    QMRFFile document = parsed(fixturePath(QStringLiteral("old-units-card.qmrf")));
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    document.zedocument.resource.graphicData.entries.append(dataEntry(QStringLiteral("NOISE"), noise));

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
        const QString path = writeDocument(document, QStringLiteral("doc.qmrf"));
        open(path);
        ASSERT_TRUE(handler.moveSite(QStringLiteral("OLD-TEXT-1"), 1, 1, &stack));
        const QMRFFile edited = *handler.qmrfFile();
        const QString target = c.saveAs ? c.target : path;
        const QByteArray targetBefore = QFile::exists(target) ? readFile(target) : QByteArray();
        Recorder recorder(center);

        std::optional<QMRFFileHandler::SaveError> error;
        {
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
        EXPECT_TRUE(handler.isDocumentEdited());
        EXPECT_TRUE(recorder.named(NotificationNames::preserveCanvasSizeAfterSave).isEmpty());
        EXPECT_TRUE(recorder.named(NotificationNames::sitePlacementDidChange).isEmpty());
        EXPECT_FALSE(RecentDocuments(settings).paths().contains(QFileInfo(target).absoluteFilePath()));
        // Nothing half-written is left beside it.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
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
    stack.undo();
    EXPECT_TRUE(handler.isDocumentEdited()) << "undo after a save is an unsaved change";
    EXPECT_EQ(RecentDocuments(settings).paths().value(0), QFileInfo(path).absoluteFilePath());
}

TEST(RecentDocumentsList, KeepsTheLatestTenOnceEachMostRecentFirst)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.conf")));
    RecentDocuments recent(store);
    for (int i = 0; i < 12; ++i)
        recent.note(QStringLiteral("/docs/%1.qmrf").arg(i));
    recent.note(QStringLiteral("/docs/5.qmrf"));
    const QStringList paths = recent.paths();
    ASSERT_EQ(paths.size(), RecentDocuments::maximumCount);
    EXPECT_EQ(paths.first(), QStringLiteral("/docs/5.qmrf"));
    EXPECT_EQ(paths.count(QStringLiteral("/docs/5.qmrf")), 1);
    EXPECT_EQ(paths.last(), QStringLiteral("/docs/2.qmrf"));
}
