// The graphics picker's Photos and Computer sources, driven directly, and
// qmrf-tool picker add|list.
#include "BrowsersTestSupport.h"
#include "QmrfToolRun.h"
#include "TestFiles.h"

#include "browsers/PlaceholderView.h"
#include "browsers/picker/ComputerSourceView.h"
#include "browsers/picker/PhotosSourceView.h"
#include "browsers/picker/PickerFileFilters.h"
#include "library/ContentType.h"
#include "library/DataHelper.h"
#include "library/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedWorkers.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Cuts paths down to their file names and keeps their order. The folders are temporary, so full
// paths differ from run to run and can't be written as literals.
QStringList names(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths)
        out << PickerFileFilters::fileName(path);
    return out;
}

// Takes the list by value, so the caller's order stays as it was. The sort is case-sensitive and
// goes by character code, which fixes how the expected lists are written: "Scan.tif" comes before
// "broken.png", and "Sunset-1.jpg" before "Sunset.jpg" because '-' sorts below '.'.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A source widget in a window, with its insertions and closes recorded.
template <typename View>
class SourceFixture {
public:
    // With the default of 0 ms a click needs no real waiting. Tests about timing pass their own
    // delay: a short one to watch what the timer does, or 10 s so that the highlight can't arrive
    // by itself during the test.
    SourceFixture(std::chrono::milliseconds delay = 0ms)
    {
        // A constructor can't use the ASSERT_ macros, which return from the function, so a failure
        // here is recorded and the test goes on.
        EXPECT_TRUE(folder.isValid() && outside.isValid());
        // The callbacks set up here hold this, so the fixture must stay at one address for as long
        // as the center and the view can call them.
        center.addObserver(QLatin1String(NotificationNames::InsertGraphic), &center,
                           [this](const Notification& n) { posted << n.userInfo; });
        PickerFolderSourceView::Environment env;
        env.center = &center;
        env.onClose = [this] { ++closes; };
        // Takes the place of the file dialog. The exchange empties toChoose as it hands the paths
        // over, so one click uses them up and a test must fill the list again before its next
        // click.
        env.chooseFiles = [this](QWidget*) { return std::exchange(toChoose, {}); };
        env.singleClickDelay = delay;
        env.folder = folder.path();
        view = std::make_unique<View>(env);
        view->resize(600, 500);
        view->show();
    }
    // Runs the event loop until the view has stopped loading, and gives false after 20 s. It
    // returns true at once when nothing is loading, so a test that expects new files after a
    // button click also waits for their count or signal.
    bool settle()
    {
        return QTest::qWaitFor([this] { return !view->isLoading(); }, 20000);
    }
    // A failed ASSERT_TRUE leaves just this method, not the calling test: the failure is recorded
    // and the test's later checks still run.
    void reload()
    {
        view->reload();
        ASSERT_TRUE(settle());
    }
    // Looks the cell up by full path among those the grid has now. Tests fetch it anew for each
    // use and keep no pointer across a relisting.
    PickerImageCell* cell(const QString& name) const
    {
        return view->grid()->cell(QDir(folder.path()).filePath(name));
    }
    QString inFolder(const QString& name) const { return QDir(folder.path()).filePath(name); }

    QTemporaryDir folder;
    QTemporaryDir outside;
    NotificationCenter center;
    // The userInfo of each InsertGraphic notification, in the order posted. Its size tells how
    // many insertions were made.
    QList<QVariantMap> posted;
    int closes = 0;
    QStringList toChoose;
    // Declared last so that it is destroyed first. Members go in reverse order, and the view's
    // callbacks use center, posted, closes and toChoose, while its files lie in folder.
    std::unique_ptr<View> view;
};

// Asserting on a null cell ends this helper alone, not the test. The click goes through the cell's
// own mouse handling, so its highlight is subject to the single-click delay.
void click(PickerImageCell* cell)
{
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
}

void doubleClick(PickerImageCell* cell)
{
    ASSERT_TRUE(cell);
    QTest::mouseDClick(cell, Qt::LeftButton, {}, cell->rect().center());
}

TEST(ComputerSource, browsingCopiesListsAndKeepsTheHighlight)
{
    SourceFixture<ComputerSourceView> f;
    EXPECT_EQ(f.view->button()->accessibleName(), "Browse Files...");
    f.reload();
    EXPECT_TRUE(f.view->placeholder()->isVisible());
    EXPECT_EQ(f.view->placeholder()->text(), "Browse for image files on your computer");

    // Both sources lie outside the view's folder, so showing them at all requires a copy; the
    // later checks use inFolder() paths, which name the copies.
    writeImage(f.outside.filePath("Sunset.jpg"), {40, 30}, "JPEG");
    writeImage(f.outside.filePath("Other.png"), {10, 10});
    f.toChoose = {f.outside.filePath("Sunset.jpg"), f.outside.filePath("Other.png")};
    f.view->button()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view->shownPaths().size() == 2; }, 20000));
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(f.view->grid()->isVisible());
    click(f.cell("Other.png"));
    // The highlight is waited for even with a 0 ms delay, because it may land in a later turn of
    // the event loop than the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view->canInsert(); }));

    // The same file again: a counter name; the new copy is not highlighted.
    f.toChoose = {f.outside.filePath("Sunset.jpg")};
    f.view->button()->click();
    // Two cells are already shown, so waiting for a count of 3 proves that the new listing is in.
    // Checking earlier could read the old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view->shownPaths().size() == 3; }, 20000));
    EXPECT_EQ(sorted(names(f.view->shownPaths())), (QStringList{"Other.png", "Sunset-1.jpg", "Sunset.jpg"}));
    // Adding files here must not move the highlight, unlike in the Photos source, where an import
    // selects the last stored photo. Both the view's path and the cell's own state are checked,
    // since the cells may have been updated by the relisting.
    EXPECT_EQ(f.view->selectedPath(), f.inFolder("Other.png"));
    EXPECT_TRUE(f.cell("Other.png")->isSelected());
    EXPECT_EQ(f.cell("Sunset-1.jpg")->accessibleName(), "Sunset-1.jpg");

    // A file chosen inside the folder itself copies nothing.
    f.toChoose = {f.inFolder("Sunset.jpg")};
    f.view->button()->click();
    ASSERT_TRUE(f.settle());
    // The folder holds Other.png, Sunset.jpg and Sunset-1.jpg. Copying a file onto its own folder
    // would have added a fourth under another counter name.
    EXPECT_EQ(QDir(f.folder.path()).entryList(QDir::Files).size(), 3);
}

TEST(ComputerSource, listsTifAndLeavesOutWhatDoesNotDecode)
{
    SourceFixture<ComputerSourceView> f;
    writeImage(f.inFolder("Photo.JPG"), {4000, 3000}, "JPEG");
    writeImage(f.inFolder("Scan.tif"), {50, 25}, "TIFF");
    writeFile(f.inFolder("broken.png"), "not an image");
    writeFile(f.inFolder("notes.txt"), "text");
    // Decoded by content: a PNG under a ".jpg" name shows.
    writeImage(f.inFolder("renamed.jpg"), {100, 100}, "PNG");
    f.reload();
    // Listing goes by the file name's ending, whatever its case: "Photo.JPG" is in and "notes.txt"
    // is out. Contents don't matter yet, so broken.png is still here; it drops out of shownPaths()
    // below, once decoding has failed.
    EXPECT_EQ(sorted(names(f.view->listedPaths())),
              (QStringList{"Photo.JPG", "Scan.tif", "broken.png", "renamed.jpg"}));
    EXPECT_EQ(sorted(names(f.view->shownPaths())), (QStringList{"Photo.JPG", "Scan.tif", "renamed.jpg"}));
    // Previews are fitted into 200 × 200 with their proportions kept. 4000 × 3000 is divided by 20
    // and gives 200 × 150; the small images are enlarged, 50 × 25 by 4 to 200 × 100 and 100 × 100
    // by 2.
    EXPECT_EQ(f.cell("Photo.JPG")->image().size(), QSize(200, 150));
    EXPECT_EQ(f.cell("Scan.tif")->image().size(), QSize(200, 100));
    EXPECT_EQ(f.cell("renamed.jpg")->image().size(), QSize(200, 200));

    // A cell is 100 wide at scale 1.0 and 200 at 2.0, where a preview 200 pixels wide still has
    // one pixel for each unit of width. Going back to 1.0 shows that the scale isn't applied on
    // top of the earlier one.
    f.view->setPreviewScale(2.0);
    EXPECT_EQ(f.cell("Photo.JPG")->width(), 200);
    f.view->setPreviewScale(1.0);
    EXPECT_EQ(f.cell("Photo.JPG")->width(), 100);
}

// Drawings and PDFs are taken and shown; a file that cannot be inserted is
// refused with its reason, and no copy of it is kept.
TEST(ComputerSource, takesDrawingsAndPdfsAndRefusesTheRestBeforeCopying)
{
    const QString filter = ComputerSourceView::fileDialogFilter();
    EXPECT_TRUE(filter.contains("*.svg") && filter.contains("*.pdf")) << filter.toStdString();

    SourceFixture<ComputerSourceView> f;
    // The signal carries two parallel lists, the refused paths and their reasons. The spy must
    // exist before the click, or the signal could be missed.
    QSignalSpy refused(f.view.get(), &ComputerSourceView::filesRefused);
    writeFile(f.outside.filePath("Logo.svg"),
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="30"><rect width="60" height="30"/></svg>)");
    writeFile(f.outside.filePath("Card.pdf"), browsertest::pdfBytes(Qt::darkRed));
    writeFile(f.outside.filePath("empty.png"), {});
    writeFile(f.outside.filePath("notes.png"), "just some words\n");
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.save(&buffer, "JPEG");
    }
    // Half of the bytes still begin like a JPEG, so the file is recognised and then refused for
    // its missing end. Without that beginning it would be refused as no picture, which notes.png
    // already covers.
    writeFile(f.outside.filePath("cut.jpg"), jpeg.left(jpeg.size() / 2));
    for (const char* name : {"Logo.svg", "Card.pdf", "empty.png", "notes.png", "cut.jpg"})
        f.toChoose << f.outside.filePath(name);
    f.view->button()->click();
    // One signal reports all the refused files of a choice together. The accepted ones are copied
    // and listed on their own, hence the separate wait for two cells.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.size() == 1; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view->shownPaths().size() == 2; }, 20000));
    EXPECT_EQ(sorted(names(f.view->shownPaths())), (QStringList{"Card.pdf", "Logo.svg"}));
    // The page is taller than wide, so its height takes the full 200 and its width follows: a page
    // of 2 to 3 gives 200 × 2 / 3 = 133.
    EXPECT_EQ(f.cell("Card.pdf")->image().size(), QSize(133, 200));
    EXPECT_EQ(sorted(QDir(f.folder.path()).entryList(QDir::Files)), (QStringList{"Card.pdf", "Logo.svg"}));

    // Not sorted, because the order is part of the check: refused paths keep the order of the
    // choice, and reasons[i] belongs to the path at the same index.
    EXPECT_EQ(names(refused[0][0].toStringList()), (QStringList{"empty.png", "notes.png", "cut.jpg"}));
    const QStringList reasons = refused[0][1].toStringList();
    ASSERT_EQ(reasons.size(), 3);
    EXPECT_EQ(reasons[0], "The file is empty.");
    EXPECT_TRUE(reasons[1].startsWith("It is not a picture")) << reasons[1].toStdString();
    EXPECT_TRUE(reasons[2].startsWith("The file is cut short")) << reasons[2].toStdString();
}

TEST(ComputerSource, aSingleClickHighlightsAfterTheDelay)
{
    SourceFixture<ComputerSourceView> f(150ms);
    writeImage(f.inFolder("A.png"), {10, 10});
    f.reload();
    // Made after the reload, so the count below holds nothing but changes caused by the click.
    QSignalSpy changes(f.view.get(), &PickerFolderSourceView::selectedPathChanged);
    click(f.cell("A.png"));
    // Must come straight after the click. No event loop runs in between, so the 150 ms timer can't
    // have fired yet.
    EXPECT_FALSE(f.view->canInsert());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view->canInsert(); }, 5000));
    EXPECT_EQ(f.view->selectedPath(), f.inFolder("A.png"));
    EXPECT_TRUE(f.cell("A.png")->isSelected());
    EXPECT_EQ(changes.count(), 1);
    // Highlighting alone inserts nothing.
    EXPECT_TRUE(f.posted.isEmpty());
}

TEST(ComputerSource, aDoubleClickInsertsTheCopyAndClosesWithoutALateHighlight)
{
    SourceFixture<ComputerSourceView> f(100ms);
    writeImage(f.outside.filePath("Chosen.png"), {10, 10});
    f.toChoose = {f.outside.filePath("Chosen.png")};
    f.view->button()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view->shownPaths().size() == 1; }, 20000));
    // Made once the copy is shown, so that changes counts the double click's effects and not those
    // of the copying.
    QSignalSpy changes(f.view.get(), &PickerFolderSourceView::selectedPathChanged);
    doubleClick(f.cell("Chosen.png"));
    // Checked without waiting: the double click posts the insertion before it returns, whatever
    // the single-click delay.
    ASSERT_EQ(f.posted.size(), 1);
    EXPECT_EQ(f.posted[0].value("filePath").toString(), f.inFolder("Chosen.png"));
    EXPECT_EQ(f.posted[0].value("contentType").value<ContentType>(), ContentType::graphics);
    EXPECT_EQ(f.closes, 1);
    // The click that began the double click never lands afterwards.
    QTest::qWait(300);
    // The wait of 300 ms is three times the 100 ms delay, long enough for a pending click to fire.
    // The one change is the double click's own highlight; a second would mean that the timer had
    // not been cancelled.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(f.posted.size(), 1);
}

// The keyboard in a source's grid: the grid takes the focus, and the arrow
// keys, Home and End choose a cell at once, without the click's delay.
TEST(ComputerSource, theArrowKeysChooseCellsAtOnce)
{
    // With a delay of 10 s, a key press that went through the click's timer would leave the
    // selection unchanged and fail the checks right after it.
    SourceFixture<ComputerSourceView> f(10s);
    for (const char* name : {"A.png", "B.png", "C.png"})
        writeImage(f.inFolder(QString::fromLatin1(name)), {10, 10});
    f.reload();
    const QStringList shown = f.view->shownPaths();
    // Guards the indexing below, where cell numbers go up to 2. Positions are taken from
    // shownPaths(), so the test doesn't assume a sort order.
    ASSERT_EQ(shown.size(), 3);
    PickerImageGrid* grid = f.view->grid();
    EXPECT_TRUE(grid->focusPolicy() & Qt::TabFocus);
    // Traces the keys from no selection: the first Right takes cell 0, two more reach 2, and a
    // fourth stays there instead of wrapping round. Left goes to 1, Home to 0 and End to 2. Up
    // then changes nothing, as the three cells have no row above them.
    const struct {
        Qt::Key key;
        int cell;
    } moves[] = {{Qt::Key_Right, 0}, {Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2},
                 {Qt::Key_Left, 1},  {Qt::Key_Home, 0},  {Qt::Key_End, 2},   {Qt::Key_Up, 2}};
    for (const auto& move : moves) {
        QTest::keyClick(grid, move.key);
        EXPECT_EQ(f.view->selectedPath(), shown[move.cell]) << "after key " << move.key;
        EXPECT_TRUE(grid->cell(shown[move.cell])->isSelected());
    }
    EXPECT_TRUE(f.view->canInsert());
    EXPECT_TRUE(f.posted.isEmpty());
}

TEST(ComputerSource, insertAtOnceSendsTheFileJustClicked)
{
    // The 10 s delay keeps each click pending, so the highlight can come about here through
    // insertSelected() alone.
    SourceFixture<ComputerSourceView> f(10s);
    writeImage(f.inFolder("A.png"), {10, 10});
    writeImage(f.inFolder("B.png"), {10, 10});
    f.reload();
    click(f.cell("B.png"));
    f.view->insertSelected(); // B highlighted (its click taken by Insert)
    ASSERT_EQ(f.posted.size(), 1);
    EXPECT_EQ(f.view->selectedPath(), f.inFolder("B.png"));

    // B is still highlighted while the click on A is pending. The second insertion must send A: a
    // pending click counts for more than the standing highlight.
    click(f.cell("A.png"));
    f.view->insertSelected();
    ASSERT_EQ(f.posted.size(), 2);
    EXPECT_EQ(f.posted[1].value("filePath").toString(), f.inFolder("A.png"));
    // The fixture merely counts the requests to close, so the same view can go on to insert twice.
    EXPECT_EQ(f.closes, 2);
}

TEST(ComputerSource, deletingTheHighlightedFileDisablesInsert)
{
    SourceFixture<ComputerSourceView> f;
    writeImage(f.inFolder("A.png"), {10, 10});
    writeImage(f.inFolder("B.png"), {10, 10});
    f.reload();
    click(f.cell("A.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view->canInsert(); }));
    // Deleting another file keeps the highlight.
    ASSERT_EQ(f.cell("B.png")->actions().size(), 1);
    EXPECT_EQ(f.cell("B.png")->actions().first()->text(), "Delete");
    f.cell("B.png")->deleteAction()->trigger();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(names(f.view->shownPaths()), QStringList{"A.png"});
    EXPECT_TRUE(f.view->canInsert());

    f.cell("A.png")->deleteAction()->trigger();
    // Checked before settle(): the highlight has to go as soon as deletion is asked for, or Insert
    // could send a file that is about to vanish while the folder is being listed again.
    EXPECT_FALSE(f.view->canInsert());
    ASSERT_TRUE(f.settle());
    EXPECT_FALSE(QFileInfo::exists(f.inFolder("A.png")));
    EXPECT_TRUE(f.view->shownPaths().isEmpty());
    EXPECT_TRUE(f.view->placeholder()->isVisible());
    // With nothing highlighted and no click pending, insertSelected() does nothing.
    f.view->insertSelected();
    EXPECT_TRUE(f.posted.isEmpty());
}

TEST(PhotosSource, threePicksImportThreePhotosTheLastFinishedSelected)
{
    SourceFixture<PhotosSourceView> f;
    // Named as it reads on screen.
    EXPECT_EQ(f.view->button()->accessibleName(), f.view->button()->text());
    EXPECT_EQ(f.view->button()->accessibleName(), "Select Photos...");
    f.reload();
    EXPECT_EQ(f.view->placeholder()->text(), "Select photos using the button above");
    EXPECT_TRUE(f.view->placeholder()->isVisible());

    writeImage(f.outside.filePath("one.png"), {30, 20});
    writeImage(f.outside.filePath("two.jpg"), {20, 30}, "JPEG");
    writeImage(f.outside.filePath("three.bmp"), {10, 10}, "BMP");
    f.toChoose = {f.outside.filePath("one.png"), f.outside.filePath("two.jpg"), f.outside.filePath("three.bmp")};
    // Gathers paths over however many signals the import sends, so the wait below counts files and
    // not signals. The order is that of storing, which the check on the selection needs.
    QStringList finished;
    QObject::connect(f.view.get(), &PickerFolderSourceView::filesStored,
                     [&](const QStringList& paths) { finished += paths; });
    f.view->button()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 3; }, 20000));
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.view->shownPaths().size(), 3);
    // Each keeps its own kind.
    QStringList kinds;
    // Stored photos get new names, so the original ones can't be compared; the suffix is what
    // survives. Sorting leaves open which import finishes first.
    for (const QString& name : names(finished))
        kinds << QFileInfo(name).suffix();
    EXPECT_EQ(sorted(kinds), (QStringList{"bmp", "jpg", "png"}));
    for (const QString& name : names(f.view->shownPaths())) {
        EXPECT_TRUE(name.startsWith("photo-")) << name.toStdString();
        // "photo-" is 6 characters long and a UUID without braces 36, namely 32 hex digits and 4
        // hyphens. fromString() gives a null UUID for text that doesn't parse, so this checks the
        // form of the name.
        EXPECT_FALSE(QUuid::fromString(name.mid(6, 36)).isNull());
        EXPECT_FALSE(f.cell(name)->image().isNull()) << name.toStdString();
    }
    EXPECT_EQ(f.view->selectedPath(), finished.last());
    EXPECT_TRUE(f.view->grid()->cell(finished.last())->isSelected());
}

// Select Photos… reads each file as an insertion (and Browse Files…) does
// before anything is copied: what is no picture, too large to open, cut short
// or empty is refused by the user's own file name with the reason and leaves
// nothing in the library; what reads keeps its own kind.
TEST(PhotosSource, refusesWhatIsNoPictureBeforeCopyingAndKeepsEachFilesKind)
{
    SourceFixture<PhotosSourceView> f;
    QSignalSpy refused(f.view.get(), &PhotosSourceView::filesRefused);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.save(&buffer, "PNG");
    }
    // The header claims 60,000 × 60,000 pixels, its checksum right.
    QByteArray bomb = png;
    // In a PNG the width and height follow the 8-byte signature and the 4-byte length and type of
    // the first chunk, so they start at offset 16 and take 8 bytes. The length is passed
    // explicitly because the literal contains zero bytes, where a plain C string would end.
    bomb.replace(16, 8, QByteArray("\x00\x00\xea\x60\x00\x00\xea\x60", 8));
    // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from offset 12, and is
    // stored right behind them at 29. It has to match, or the file could be refused as damaged and
    // the size limit would not be tested.
    const quint32 crc = DataHelper::crc32(bomb.mid(12, 17));
    // Writes the checksum with its highest byte first, as PNG requires: the shift is 24 for i = 0
    // and 0 for i = 3.
    for (int i = 0; i < 4; ++i)
        bomb[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.save(&buffer, "JPEG");
    }
    writeFile(f.outside.filePath("notes.jpg"), "just some words\n");
    writeFile(f.outside.filePath("huge.png"), bomb);
    writeFile(f.outside.filePath("cut.jpg"), jpeg.left(jpeg.size() / 2));
    writeFile(f.outside.filePath("empty.jpg"), {});
    writeFile(f.outside.filePath("Logo.svg"),
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="30"><rect width="60" height="30"/></svg>)");
    writeFile(f.outside.filePath("Card.pdf"), browsertest::pdfBytes(Qt::darkRed));
    writeFile(f.outside.filePath("Blue.png"), png);
    QStringList stored;
    QObject::connect(f.view.get(), &PickerFolderSourceView::filesStored,
                     [&](const QStringList& paths) { stored += paths; });
    for (const char* name : {"notes.jpg", "huge.png", "cut.jpg", "empty.jpg", "Logo.svg", "Card.pdf", "Blue.png"})
        f.toChoose << f.outside.filePath(name);
    f.view->button()->click();
    // Waits for both results in one condition, as the refusal and the stored files may be
    // signalled in either order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.size() == 1 && stored.size() == 3; }, 20000));
    ASSERT_TRUE(f.settle());

    EXPECT_EQ(names(refused[0][0].toStringList()), (QStringList{"notes.jpg", "huge.png", "cut.jpg", "empty.jpg"}));
    const QStringList reasons = refused[0][1].toStringList();
    ASSERT_EQ(reasons.size(), 4);
    EXPECT_TRUE(reasons[0].startsWith("It is not a picture")) << reasons[0].toStdString();
    // The message names the claimed dimensions, so they were read from the header. Decoding first
    // would ask for 3.6 billion pixels.
    EXPECT_TRUE(reasons[1].startsWith("It is too large to open: 60000 × 60000 pixels")) << reasons[1].toStdString();
    EXPECT_TRUE(reasons[2].startsWith("The file is cut short")) << reasons[2].toStdString();
    EXPECT_EQ(reasons[3], "The file is empty.");

    QStringList kinds;
    for (const QString& name : names(stored)) {
        EXPECT_TRUE(name.startsWith("photo-")) << name.toStdString();
        kinds << QFileInfo(name).suffix();
    }
    // Compared unsorted, so the files must be stored in the order chosen, with the refused ones
    // skipped.
    EXPECT_EQ(kinds, (QStringList{"svg", "pdf", "png"}));
    // Hidden files are included so that a leftover temporary file with a leading dot would be
    // noticed too.
    EXPECT_EQ(sorted(QDir(f.folder.path()).entryList(QDir::Files | QDir::Hidden)), sorted(names(stored)))
        << "nothing of the refused files is kept";
    EXPECT_EQ(sorted(f.view->shownPaths()), sorted(stored)) << "each kept kind is listed";
    EXPECT_EQ(f.view->selectedPath(), stored.last());
}

// A listing decodes its images while it holds a worker of the shared pool,
// and large photos are scaled down with the help of Qt's: with as few
// workers as a small machine has in each, listings still finish.
TEST(PickerSources, listingsFinishWhenTheSharedPoolHasOneWorker)
{
    // Both pools belong to the whole process, so their limits are saved here and must be put back
    // for the tests that run later.
    QThreadPool* const pools[] = {&SharedWorkers::pool(), QThreadPool::globalInstance()};
    int workers[std::size(pools)];
    for (std::size_t i = 0; i < std::size(pools); ++i) {
        workers[i] = pools[i]->maxThreadCount();
        pools[i]->setMaxThreadCount(1);
    }
    // Declared before the fixtures and therefore run after they are destroyed, also when the test
    // is left early. The views work with one worker per pool for their whole life.
    const auto restore = qScopeGuard([&] {
        for (std::size_t i = 0; i < std::size(pools); ++i)
            pools[i]->setMaxThreadCount(workers[i]);
    });

    SourceFixture<PhotosSourceView> photos;
    // The large photo brings in the scaling that may need further workers; the small one is an
    // ordinary entry beside it.
    writeImage(photos.inFolder("photo-1.jpg"), {4000, 3000}, "JPEG");
    writeImage(photos.inFolder("photo-2.png"), {10, 10});
    // A listing that held the one worker while waiting for another would never end. The 20 s limit
    // in settle() turns that into a failure instead of a hang.
    photos.reload();
    EXPECT_EQ(photos.view->shownPaths().size(), 2);

    SourceFixture<ComputerSourceView> computer;
    writeImage(computer.inFolder("a.jpg"), {4000, 3000}, "JPEG");
    writeImage(computer.inFolder("b.png"), {10, 10});
    computer.reload();
    EXPECT_EQ(computer.view->shownPaths().size(), 2);
}

TEST(PhotosSource, anUndecodableFileIsAnEmptyCellAndInsertSendsTheHighlight)
{
    SourceFixture<PhotosSourceView> f(100ms);
    writeFile(f.inFolder("photo-broken.jpg"), "not an image");
    writeImage(f.inFolder("photo-1.Png"), {10, 10});
    writeImage(f.inFolder("Photo-1.jpg"), {10, 10});
    writeImage(f.inFolder("picture.jpg"), {10, 10});
    f.reload();
    // The prefix "photo-" is case-sensitive and the suffix is not: "photo-1.Png" is listed,
    // "Photo-1.jpg" and "picture.jpg" are left out. The broken file stays as a cell without an
    // image, whereas the Computer source drops such files.
    EXPECT_EQ(sorted(names(f.view->shownPaths())), (QStringList{"photo-1.Png", "photo-broken.jpg"}));
    EXPECT_TRUE(f.cell("photo-broken.jpg")->image().isNull());

    click(f.cell("photo-1.Png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view->canInsert(); }));
    f.view->insertSelected();
    ASSERT_EQ(f.posted.size(), 1);
    EXPECT_EQ(f.posted[0].value("filePath").toString(), f.inFolder("photo-1.Png"));
    EXPECT_EQ(f.closes, 1);

    // A highlighted photo that leaves the folder loses its highlight.
    ASSERT_TRUE(QFile::remove(f.inFolder("photo-1.Png")));
    // The file was removed behind the view's back, so it takes a reload to notice. The highlight
    // must not outlive the file it names.
    f.reload();
    EXPECT_FALSE(f.view->canInsert());
}

// Each test gets a fresh home, and the runs within a test share it. That is how "picker list" sees
// what an earlier "picker add" stored.
class PickerCommands : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid() && files.isValid()); }
    // Checks the exit code and parses the output. Output that isn't a JSON object gives an empty
    // one, whose missing keys strings() turns into an empty list.
    QJsonObject run(const QStringList& args, int expectedExit = 0)
    {
        const ToolRun result = runQmrfTool(home, args);
        EXPECT_EQ(result.exitCode, expectedExit) << result.err.toStdString();
        return QJsonDocument::fromJson(result.out.toUtf8()).object();
    }
    QStringList strings(const QJsonValue& value)
    {
        QStringList out;
        for (const QJsonValue& item : value.toArray())
            out << item.toString();
        return out;
    }
    QTemporaryDir home;
    QTemporaryDir files;
};

TEST_F(PickerCommands, addAndListTheComputerFolder)
{
    writeImage(files.filePath("Sunset.jpg"), {40, 30}, "JPEG");
    writeFile(files.filePath("broken.png"), "nope");
    // The same file given twice is stored twice, the second time under a counter name. The command
    // also stores broken.png, which the view's button would refuse, so the listing below has a
    // file that is listed but not shown.
    EXPECT_EQ(strings(run({"picker", "add", "computer", files.filePath("Sunset.jpg"), files.filePath("Sunset.jpg"),
                           files.filePath("broken.png")})["stored"]),
              (QStringList{"Sunset.jpg", "Sunset-1.jpg", "broken.png"}));
    const QJsonObject listed = run({"picker", "list", "computer"});
    EXPECT_EQ(sorted(strings(listed["listed"])), (QStringList{"Sunset-1.jpg", "Sunset.jpg", "broken.png"}));
    EXPECT_EQ(sorted(strings(listed["shown"])), (QStringList{"Sunset-1.jpg", "Sunset.jpg"}));
    // A missing file is reported, and the run fails.
    EXPECT_TRUE(strings(run({"picker", "add", "computer", files.filePath("missing.png")}, 1)["stored"]).isEmpty());
}

TEST_F(PickerCommands, addAndListPhotosAndTheCameraStore)
{
    writeImage(files.filePath("pic.png"), {10, 10});
    const QStringList stored = strings(run({"picker", "add", "photos", files.filePath("pic.png")})["stored"]);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].startsWith("photo-") && stored[0].endsWith(".png"));
    EXPECT_EQ(strings(run({"picker", "list", "photos"})["shown"]), stored);

    const QString camera = home.filePath("data/com.tallowby.tqy2025mac/CameraPhotos");
    // This run has to come first: listing creates the camera folder in the fresh home, and the
    // files written below need it to exist.
    EXPECT_TRUE(strings(run({"picker", "list", "camera"})["listed"]).isEmpty());
    ASSERT_TRUE(QFileInfo(camera).isDir());
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    writeImage(camera + "/" + id + ".jpg", {10, 10}, "JPEG");
    writeFile(camera + "/broken.jpg", "nope");
    const QJsonObject listed = run({"picker", "list", "camera"});
    EXPECT_EQ(sorted(strings(listed["listed"])), sorted(QStringList{id + ".jpg", "broken.jpg"}));
    EXPECT_EQ(strings(listed["shown"]), QStringList{id + ".jpg"});

    // Exit code 2 marks arguments the tool doesn't accept, here an unknown source and adding to
    // the camera store. A file that can't be stored gives 1.
    EXPECT_EQ(runQmrfTool(home, {"picker", "list", "scanner"}).exitCode, 2);
    EXPECT_EQ(runQmrfTool(home, {"picker", "add", "camera", "x"}).exitCode, 2);
}

} // namespace
