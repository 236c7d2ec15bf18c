#include "LibraryTestSupport.h"

#include "calendar/CalendarProject.h"
#include "document/QMRFFile.h"
#include "library/ContentTreeParser.h"
#include "library/ContentTreeService.h"
#include "library/DataHelper.h"
#include "platform/NotificationCenter.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSet>

namespace {

const QString sampleRoot = QStringLiteral(QUILLORY_BINARY_DIR "/sample-content");

void walk(const QList<ContentCategory>& categories, const std::function<void(const ContentCategory&, const ContentFile&)>& visit)
{
    for (const auto& c : categories) {
        for (const auto& f : c.contentFiles)
            visit(c, f);
        walk(c.children, visit);
    }
}

QString thumbnailName(const ContentFile& file)
{
    QString name = file.name;
    return name.replace(".qmrf", ".jpg");
}

} // namespace

// The generated sample content is complete: every catalogue entry and its
// thumbnail is there, every design reads back, and the required files exist.
TEST(SampleContent, CataloguesDesignsAndRequiredFiles)
{
    ASSERT_TRUE(QFileInfo::exists(sampleRoot + "/.sample-content")) << "build the sample-content target";
    for (const auto& row : BackupService::requiredFiles())
        EXPECT_TRUE(QFileInfo(sampleRoot + "/" + row.appPath).isFile()) << qPrintable(row.appPath);

    int designs = 0;
    int textSites = 0;
    int frames = 0;
    int arcDesigns = 0;
    for (ContentType type : allContentTypes) {
        const QString folder = sampleRoot + "/" + contentTypeRawValue(type);
        const auto tree = ContentTreeParser::parse(readAll(folder + "/ContentTree.xml"), type);
        ASSERT_FALSE(tree.isEmpty());
        walk(tree, [&](const ContentCategory& category, const ContentFile& file) {
            const QString base = folder + "/" + category.path + "/";
            EXPECT_TRUE(QFileInfo(base + thumbnailName(file)).isFile()) << qPrintable(base + thumbnailName(file));
            if (type == ContentType::graphics)
                return;
            const auto parsed = QMRFFile::parse(readAll(base + file.name));
            ASSERT_TRUE(parsed) << qPrintable(base + file.name);
            const auto& body = parsed->zedocument.greetingCard;
            EXPECT_FALSE(body.panels.isEmpty());
            EXPECT_EQ(parsed->zedocument.resource.thumbnails.size(), body.panels.size());
            bool arc = false;
            for (const auto& panel : body.panels) {
                for (const auto& site : panel.sites) {
                    if (site.type == 8) {
                        ++textSites;
                        EXPECT_TRUE(site.keyedData && !site.keyedData->isEmpty()) << qPrintable(file.name);
                        arc = arc || site.placement.angleRange > 0;
                    }
                    if (site.type == 2560) {
                        ++frames;
                        EXPECT_TRUE(site.photoUUID);
                    }
                }
            }
            arcDesigns += arc ? 1 : 0;
            ++designs;
        });
    }
    EXPECT_GE(designs, 12 + 5);
    EXPECT_GT(textSites, 40);
    EXPECT_GE(frames, 3);
    EXPECT_EQ(arcDesigns, 1);
}

TEST(SampleContent, QmrfToolDumpReadsEveryDesign)
{
    QDirIterator it(sampleRoot, {"*.qmrf"}, QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QProcess tool;
        tool.start(QStringLiteral(QUILLORY_BINARY_DIR "/tools/qmrf-tool/qmrf-tool"), {"dump", path});
        ASSERT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitCode(), 0) << qPrintable(path) << tool.readAllStandardError().constData();
        ++count;
    }
    EXPECT_GE(count, 17);
}

// Each calendar kind is in the sample catalogues, a blank or design of the
// library's calendar folders, with no text standing in for its grid: opened
// from where the library keeps it, with a first month chosen, its page shows
// a grid that the same page does not where no library knows it. Every design there has a kind, so its grid follows the month
// chosen: one that would not would ask for a month and ignore it.
TEST(SampleContent, CalendarsOfEveryKindShowTheirGrids)
{
    QTemporaryDir home;
    const QString library = home.filePath("data/Tallowby Quillory v23/Backup");
    // A library of the shapes alone, where no calendar is known.
    QTemporaryDir withoutLibrary;
    for (const QString& shape : QDir(sampleRoot + "/Graphics/Basic Shapes").entryList({"*.pdf"})) {
        for (const QTemporaryDir* user : {&home, &withoutLibrary})
            writeFile(user->filePath("data/Tallowby Quillory v23/Backup/Graphics/Basic Shapes/") + shape,
                      readAll(sampleRoot + "/Graphics/Basic Shapes/" + shape));
    }

    const auto render = [&](const QString& document, const QString& out, const QStringList& more,
                            const QTemporaryDir& user) {
        const ToolRun run = runQmrfTool(user, QStringList{"render", document, out, "--dpi", "48"} + more);
        EXPECT_EQ(run.exitCode, 0) << qPrintable(document) << qPrintable(run.err);
        // On paper: a page left clear is white.
        QImage page(QImage(out).size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter(&page).drawImage(0, 0, QImage(out));
        return page;
    };
    QSet<CalendarKind> kinds;
    int calendars = 0;
    for (ContentType type : {ContentType::layouts, ContentType::blanks}) {
        const QString folder = contentTypeRawValue(type);
        walk(ContentTreeParser::parse(readAll(sampleRoot + "/" + folder + "/ContentTree.xml"), type),
             [&](const ContentCategory& category, const ContentFile& file) {
                 const QString relative = folder + "/" + category.path + "/" + file.name;
                 const QString path = library + "/" + relative;
                 if (!isCalendarProject(path))
                     return;
                 ++calendars;
                 const CalendarKind kind = calendarKind(path);
                 kinds.insert(kind);
                 EXPECT_NE(kind, CalendarKind::none) << qPrintable(relative) << ": no grid follows the month chosen";
                 if (kind == CalendarKind::none)
                     return;
                 writeFile(path, readAll(sampleRoot + "/" + relative));
                 // A design holds no stand-in for the grid: every text on it is
                 // drawn over the grid, as the user's own are.
                 const auto design = QMRFFile::parse(readAll(path));
                 ASSERT_TRUE(design) << qPrintable(relative);
                 for (const auto& site : design->zedocument.greetingCard.panels.value(0).sites)
                     EXPECT_NE(site.type, 8) << qPrintable(relative) << ": a text stands in for the grid";
                 const QString elsewhere = home.filePath("elsewhere/" + file.name);
                 writeFile(elsewhere, readAll(sampleRoot + "/" + relative));
                 const QImage grid = render(path, home.filePath("grid.png"), {"--calendar-start", "2027-03", "--locale", "en_US"}, home);
                 const QImage plain = render(elsewhere, home.filePath("plain.png"), {}, withoutLibrary);
                 const QImage later = render(path, home.filePath("later.png"), {"--calendar-start", "2028-09", "--locale", "en_US"}, home);
                 ASSERT_EQ(grid.size(), plain.size()) << qPrintable(relative);
                 ASSERT_EQ(grid.size(), later.size()) << qPrintable(relative);
                 int changed = 0;
                 int followed = 0;
                 for (int y = 0; y < grid.height(); ++y) {
                     for (int x = 0; x < grid.width(); ++x) {
                         changed += std::abs(qGray(grid.pixel(x, y)) - qGray(plain.pixel(x, y))) > 24 ? 1 : 0;
                         followed += std::abs(qGray(grid.pixel(x, y)) - qGray(later.pixel(x, y))) > 24 ? 1 : 0;
                     }
                 }
                 // A template's grid may spread past its page: only some of it shows.
                 EXPECT_GT(changed, 100) << qPrintable(relative) << ": no grid on the page";
                 EXPECT_GT(followed, 50) << qPrintable(relative) << ": the grid does not follow the month chosen";
             });
    }
    EXPECT_GE(calendars, 4);
    for (CalendarKind kind : {CalendarKind::monthly, CalendarKind::yearly, CalendarKind::monthlyTemplate,
                              CalendarKind::yearlyTemplate})
        EXPECT_TRUE(kinds.contains(kind)) << int(kind);
}

// The back of every folded card in the catalogue: the design's own line
// ("Made with ...") and what the back page prints at its foot (the program's
// logo, the rights notice) lie on rows of their own, so both read.
TEST(SampleContent, TheBackPagesOwnLinesStandApartFromItsNotice)
{
    QTemporaryDir home;
    const auto render = [&](const QString& document, int page) {
        const QString out = home.filePath("back.png");
        const ToolRun run = runQmrfTool(home, QStringList{"render", document, out, "--dpi", "72", "--page",
                                                          QString::number(page)});
        EXPECT_EQ(run.exitCode, 0) << qPrintable(document) << qPrintable(run.err);
        QImage flat(QImage(out).size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, QImage(out));
        return flat;
    };
    int backs = 0;
    const QString folder = contentTypeRawValue(ContentType::layouts);
    walk(ContentTreeParser::parse(readAll(sampleRoot + "/" + folder + "/ContentTree.xml"), ContentType::layouts),
         [&](const ContentCategory& category, const ContentFile& file) {
             const QString relative = folder + "/" + category.path + "/" + file.name;
             const auto design = QMRFFile::parse(readAll(sampleRoot + "/" + relative));
             ASSERT_TRUE(design) << qPrintable(relative);
             const auto& card = design->zedocument.greetingCard;
             if (card.projectType != ProjectType::greetingCard || card.panels.size() != 4
                 || card.panels.last().sites.isEmpty())
                 return;
             ++backs;
             const QImage page = render(sampleRoot + "/" + relative, 3);
             QMRFFile bare = *design;
             bare.zedocument.greetingCard.panels.last().sites.clear();
             const QString barePath = home.filePath("bare.qmrf");
             writeFile(barePath, *bare.serialize());
             const QImage printed = render(barePath, 3);
             ASSERT_EQ(page.size(), printed.size()) << qPrintable(relative);
             // Rows of the design's own ink, and rows of what the back page
             // prints in the lower half of the page.
             QList<int> own, foot;
             for (int y = page.height() / 2; y < page.height(); ++y) {
                 bool mine = false, printedInk = false;
                 for (int x = 0; x < page.width(); ++x) {
                     mine = mine || std::abs(qGray(page.pixel(x, y)) - qGray(printed.pixel(x, y))) > 40;
                     printedInk = printedInk || qGray(printed.pixel(x, y)) < 200;
                 }
                 if (mine)
                     own << y;
                 if (printedInk)
                     foot << y;
             }
             EXPECT_FALSE(own.isEmpty()) << qPrintable(relative);
             for (const int y : own)
                 EXPECT_FALSE(foot.contains(y)) << qPrintable(relative) << ": row " << y << " holds both";
         });
    EXPECT_GE(backs, 3);
}

// The served sample content works end to end: required files, catalogues,
// thumbnails in one batch, and catalogue files fetched for insertion.
class SampleContentServed : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        server = std::make_unique<ContentServer>(sampleRoot);
        ASSERT_TRUE(server->listen(0));
        soap.setEndpoint(server->endpoint());
    }
};

TEST_F(SampleContentServed, LibraryFillsFromTheSampleServer)
{
    BackupService backup(&soap);
    awaitFuture(backup.downloadRequiredFiles());
    EXPECT_TRUE(backup.checkRequiredFiles());

    ContentTreeService trees;
    for (ContentType type : allContentTypes)
        awaitFuture(trees.loadContentTree(type));
    EXPECT_GE(trees.allDesignFiles().size(), 12);

    QStringList keys;
    walk(*trees.categories(), [&](const ContentCategory& c, const ContentFile& f) {
        keys << "Layouts/" + c.path + "/" + thumbnailName(f);
    });
    const auto thumbnails = awaitFuture(soap.downloadImageDataBatch(5706, "TQY2022MAC", keys));
    ASSERT_EQ(thumbnails.size(), keys.size());
    for (const auto& entry : thumbnails)
        EXPECT_FALSE(QImage::fromData(entry.data).isNull()) << qPrintable(entry.path);

    NotificationCenter center;
    DataHelper helper(&soap, &backup, center);
    const auto findFile = [&](const QString& categoryPath, const QString& name) {
        ContentFile found;
        walk(*trees.library(), [&](const ContentCategory& c, const ContentFile& f) {
            if (c.path == categoryPath && f.name == name)
                found = f;
        });
        return found;
    };
    const auto frame = awaitFuture(helper.insertContentFile("Photo Frames", ContentType::graphics,
                                                            findFile("Photo Frames", "Gold.jpg"), DataHelper::SiteType::frame, true));
    ASSERT_TRUE(frame);
    EXPECT_FALSE(QImage(*frame).isNull());
    const auto art = awaitFuture(helper.insertContentFile("Clip Art/Nature", ContentType::graphics,
                                                          findFile("Clip Art/Nature", "Sun.jpg"), DataHelper::SiteType::graphic, true));
    ASSERT_TRUE(art);
    EXPECT_TRUE(art->endsWith("Graphics/Clip Art/Nature/Sun.jpg"));
    // The picture itself, by the name its thumbnail also has: print size, and
    // clear around the sun so what lies under it shows.
    const QImage inserted(*art);
    EXPECT_GE(std::max(inserted.width(), inserted.height()), 1200);
    EXPECT_TRUE(inserted.hasAlphaChannel());
    EXPECT_EQ(qAlpha(inserted.pixel(0, 0)), 0);

    // Every catalogue's thumbnails, asked for as the grids ask, stay small.
    for (ContentType type : allContentTypes) {
        QStringList thumbnailKeys;
        const auto& tree = type == ContentType::layouts ? trees.categories()
                           : type == ContentType::graphics ? trees.library()
                                                           : trees.blanks();
        walk(*tree, [&](const ContentCategory& c, const ContentFile& f) {
            thumbnailKeys << contentTypeRawValue(type) + "/" + c.path + "/" + thumbnailName(f);
        });
        const auto small = awaitFuture(soap.downloadImageDataBatch(5706, "TQY2022MAC", thumbnailKeys));
        EXPECT_EQ(small.size(), thumbnailKeys.size()) << qPrintable(contentTypeRawValue(type));
        for (const auto& entry : small) {
            const QImage image = QImage::fromData(entry.data);
            ASSERT_FALSE(image.isNull()) << qPrintable(entry.path);
            EXPECT_LE(std::max(image.width(), image.height()), 400) << qPrintable(entry.path);
        }
    }

    const QByteArray design = awaitFuture(soap.downloadImageData(0, "TQY2022MAC", "Layouts/" + trees.allDesignFiles()[0].path));
    EXPECT_TRUE(QMRFFile::parse(design));
}
