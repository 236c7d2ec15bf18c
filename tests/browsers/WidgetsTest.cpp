/*
 * Checks the small widgets used for browsing and picking, and the functions that decide what they
 * show. Some tests pass plain values to static or free functions and compare the answers, with no
 * widget made. Others show a real widget, send it key presses and mouse clicks, then read back its
 * size, signals, accessible names or grabbed pixels. No state is shared between tests, so they can
 * run in any order. The tests that make widgets need a running QApplication, which Qt demands
 * before the first QWidget.
 */
#include "browsers/CatalogueOpener.h"
#include "browsers/FocusRing.h"
#include "browsers/PlaceholderView.h"
#include "browsers/SearchFieldView.h"
#include "browsers/ThumbnailCell.h"
#include "browsers/picker/PickerImageGrid.h"
#include "editor/ThumbnailView.h"

#include <QAccessible>
#include <QAction>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

void saveShot(QWidget& widget, const char* name)
{
    // Pictures are written only when the variable names a directory; unset and empty both read as
    // an empty array. The result of the save is not checked, so a directory that cannot be written
    // to does not fail a test.
    if (const QByteArray dir = qgetenv("QUILLORY_SCREENSHOT_DIR"); !dir.isEmpty())
        widget.grab().save(QString::fromLocal8Bit(dir) + "/" + name);
}

// With `image` false the item keeps its default image, which is how the tests below describe a
// thumbnail that has no picture yet.
ThumbnailItem itemWith(bool image, bool loading)
{
    ThumbnailItem item;
    item.contentFile.name = QStringLiteral("Card.qmrf");
    item.isLoading = loading;
    if (image) {
        item.image = QImage(4, 4, QImage::Format_RGB32);
        // A QImage made from a size and format starts with uninitialised pixels, so it is filled
        // to give the item defined content.
        item.image.fill(Qt::blue);
    }
    return item;
}

} // namespace

TEST(ThumbnailCellTest, ImageAreaShowsTheFirstThatApplies)
{
    using Area = ThumbnailCell::ImageArea;
    struct Case {
        bool image, loading;
        double progress;
        Area area;
    };
    // The cases fix an order of precedence. A progress strictly between 0 and 1 wins even over an
    // existing image, so 0.01 with an image gives the download spinner. At exactly 0.0 or 1.0 no
    // download counts as running: an image is shown if there is one, even while loading, then the
    // loading spinner, and the symbol comes last.
    for (const Case& c : {Case{true, false, 0.01, Area::downloadSpinner}, Case{true, false, 0.5, Area::downloadSpinner},
                          Case{true, false, 1.0, Area::image}, Case{true, false, 0.0, Area::image},
                          Case{false, true, 1.0, Area::loadingSpinner}, Case{true, true, 0.0, Area::image},
                          Case{false, true, 0.3, Area::downloadSpinner}, Case{false, false, 0.0, Area::symbol}}) {
        EXPECT_EQ(ThumbnailCell::imageArea(itemWith(c.image, c.loading), c.progress), c.area)
            << c.image << c.loading << c.progress;
    }
    EXPECT_EQ(ThumbnailCell::symbolName(ContentFileType::image), "photo");
    EXPECT_EQ(ThumbnailCell::symbolName(ContentFileType::video), "video");
    EXPECT_EQ(ThumbnailCell::symbolName(ContentFileType::document), "doc");
    EXPECT_EQ(ThumbnailCell::symbolName(ContentFileType::other), "photo.badge.arrow.down");
}

TEST(ThumbnailCellTest, BlankCaptionsAndItemNames)
{
    // A caption loses its extensions and one run of three digits, but not the spaces around that
    // run, hence the double space in the first result. "Flyer9999" loses three of its four nines,
    // and a name made only of such a number becomes empty.
    const std::pair<const char*, const char*> captions[] = {
        {"Greeting Card 900 Blank.pdf", "Greeting Card  Blank"},
        {"Flyer9999.qmrf", "Flyer9"},
        {"888.qmrf", ""},
        {"Note 887 card.jpg", "Note  card"},
        {"Label990.qmrf.pdf", "Label"},
        {"Poster.qmrf", "Poster"},
    };
    for (const auto& [name, caption] : captions)
        EXPECT_EQ(ThumbnailCell::displayName(name), caption) << name;

    ContentFile file;
    // The opener's name rule differs from the cell's: a repeated ".qmrf" goes completely, while
    // ".pdf" and the number in the next name stay.
    file.name = QStringLiteral("Rocket & Stars.qmrf.qmrf");
    EXPECT_EQ(CatalogueOpener::displayName(file), "Rocket & Stars");
    file.name = QStringLiteral("Sun 900.pdf");
    EXPECT_EQ(CatalogueOpener::displayName(file), "Sun 900.pdf");
}

TEST(CatalogueOpenerPathsTest, TheStoredNameIsMappedOnceForEveryUse)
{
    ThumbnailItem item;
    item.relativeCategoryPath = QStringLiteral("Birthday/Kids");
    struct Case {
        const char* name;
        const char* relative;
    };
    // The path is the content type's folder, the category path and the file name, in that order. A
    // ".jpg" in the name becomes ".pdf" even when ".qmrf" follows it, so "Card.jpg.qmrf" ends as
    // "Card.pdf.qmrf".
    for (const Case& c : {Case{"Dinosaur.qmrf", "Layouts/Birthday/Kids/Dinosaur.qmrf"},
                          Case{"Photo.jpg", "Layouts/Birthday/Kids/Photo.pdf"},
                          Case{"Card.jpg.qmrf", "Layouts/Birthday/Kids/Card.pdf.qmrf"}}) {
        item.contentFile.name = QString::fromUtf8(c.name);
        EXPECT_EQ(CatalogueOpener::relativePath(ContentType::layouts, item), c.relative) << c.name;
    }
    // Only the name: a folder with ".jpg" in it stays.
    item.relativeCategoryPath = QStringLiteral("Pics.jpg");
    item.contentFile.name = QStringLiteral("A.jpg");
    EXPECT_EQ(CatalogueOpener::relativePath(ContentType::blanks, item), "Blanks/Pics.jpg/A.pdf");
}

TEST(SearchFieldViewTest, TheClearButtonFollowsTheText)
{
    QWidget host;
    // The host is the parent and deletes the field, so the test must not delete it.
    auto* field = new SearchFieldView(QStringLiteral("Search"), 250, &host);
    host.resize(300, 60);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(field->width(), 250);
    EXPECT_EQ(field->placeholderText(), "Search");
    EXPECT_EQ(field->accessibleName(), "Search");
    QToolButton* clear = nullptr;
    for (QToolButton* button : field->findChildren<QToolButton*>()) {
        // The button is found through its default action, since the field exposes the action and
        // not the button that shows it.
        if (button->defaultAction() == field->clearAction())
            clear = button;
    }
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(field->clearAction()->text(), "Clear search text");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(clear);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), "Clear search text");
    // No button of the field is left without a name.
    for (QToolButton* button : field->findChildren<QToolButton*>()) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(read, nullptr);
        EXPECT_FALSE(read->text(QAccessible::Name).isEmpty());
    }

    EXPECT_FALSE(clear->isVisible());
    QSignalSpy changes(field, &QLineEdit::textChanged);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_TRUE(clear->isVisible());
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(clear->isVisible());
    QTest::keyClicks(field, QStringLiteral("  "));
    EXPECT_TRUE(clear->isVisible()); // spaces are text
    QTest::keyClicks(field, QStringLiteral("a very long search text that does not widen the field"));
    EXPECT_EQ(field->width(), 250);
    saveShot(host, "search-field.png");

    // The typing above has already been recorded by the spy. Emptying it first makes the count
    // below stand for the click alone, which must clear the whole text in one change.
    changes.clear();
    QTest::mouseClick(clear, Qt::LeftButton);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toString(), "");
    EXPECT_FALSE(clear->isVisible());
    EXPECT_TRUE(field->hasFocus());
}

TEST(PlaceholderViewTest, IsALabelCentredInItsSpace)
{
    PlaceholderView view(QStringLiteral("Select a category"), QStringLiteral("rectangle.grid.1x2"));
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::StaticText);
    EXPECT_EQ(face->text(QAccessible::Name), "Select a category");
    // Something is drawn in the middle, nothing at the corners.
    const QImage shot = view.grab().toImage();
    saveShot(view, "placeholder.png");
    // A pixel near the corner serves as the background colour, so the test does not depend on the
    // palette. The loops then count differing pixels in the 100 by 100 square around the centre
    // (200, 150) of the 400 by 300 view.
    const QColor background = shot.pixelColor(2, 2);
    int drawn = 0;
    for (int y = 100; y < 200; ++y)
        for (int x = 150; x < 250; ++x)
            drawn += shot.pixelColor(x, y) != background;
    EXPECT_GT(drawn, 50);
    EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() - 3), background);
}

TEST(ThumbnailViewTest, TheFrameFollowsTheAspectRatioAndTheWholeTileClicks)
{
    QImage page(60, 30, QImage::Format_RGB32);
    page.fill(Qt::darkGreen);
    // The frame stays 120 wide and its height is the width times the ratio: 120 × 1.5 = 180.
    for (const auto& [ratio, frameHeight] : {std::pair{1.0, 120}, {1.5, 180}}) {
        ThumbnailView tile(page, QStringLiteral("Page 1"), ratio);
        EXPECT_EQ(tile.pictureFrame().size(), QSize(120, frameHeight)) << ratio;
        tile.resize(tile.sizeHint());
        tile.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
        QSignalSpy clicks(&tile, &QAbstractButton::clicked);
        // The padding above, the gap under the picture and the caption all click.
        const QRect frame = tile.pictureFrame();
        for (const QPoint& at : {QPoint(frame.center().x(), 1), QPoint(frame.center().x(), frame.bottom() + 3),
                                 QPoint(2, tile.height() - 2), frame.center()})
            QTest::mouseClick(&tile, Qt::LeftButton, {}, at);
        EXPECT_EQ(clicks.size(), 4) << ratio;
        // Selecting changes colours only.
        const QSize size = tile.sizeHint();
        tile.setSelected(true);
        EXPECT_EQ(tile.sizeHint(), size);
        // White around the fitted picture, inside the frame.
        const QImage shot = tile.grab().toImage();
        // The page is twice as wide as high, so fitted to a width of 120 it is at most 60 high.
        // Centred in a frame of 120 or 180, it leaves at least 30 pixels above it, and a point 6
        // below the frame's top is still white.
        EXPECT_EQ(shot.pixelColor(frame.center().x(), frame.top() + 6), QColor(Qt::white)) << ratio;
        EXPECT_EQ(shot.pixelColor(frame.center()), QColor(Qt::darkGreen)) << ratio;
        if (ratio == 1.5)
            saveShot(tile, "tile.png");
    }
}

// The one rule of the grids' moving keys, on a grid of 10 cells in rows of 4
// (the last row holds 2) with pages of 8 cells.
TEST(GridKeysTest, EachMovingKeyLandsOnItsCell)
{
    // A `from` of -1 means no current cell, and a `to` of -1 means the key is not a moving key.
    // Down from 6 would reach 10, past the end, so it lands on the last cell, 9; Page Down from 3
    // would reach 11 and does the same. Page Up from 5 cannot go back 8 cells, so it stops in the
    // first row of the same column, at 1.
    const struct {
        int key;
        int from;
        int to;
    } cases[] = {
        {Qt::Key_Right, -1, 0}, {Qt::Key_End, -1, 9},    {Qt::Key_PageDown, -1, 0}, {Qt::Key_PageUp, -1, 0},
        {Qt::Key_Left, 0, 0},   {Qt::Key_Right, 9, 9},   {Qt::Key_Up, 2, 2},        {Qt::Key_Up, 6, 2},
        {Qt::Key_Down, 1, 5},   {Qt::Key_Down, 6, 9},    {Qt::Key_Down, 9, 9},      {Qt::Key_Home, 7, 0},
        {Qt::Key_PageDown, 0, 8}, {Qt::Key_PageDown, 3, 9}, {Qt::Key_PageDown, 9, 9}, {Qt::Key_PageUp, 9, 1},
        {Qt::Key_PageUp, 5, 1}, {Qt::Key_PageUp, 2, 2},  {Qt::Key_A, 3, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gridCellAfterKey(c.key, c.from, 10, 4, 8), c.to) << "key " << c.key << " from " << c.from;
    EXPECT_EQ(gridCellAfterKey(Qt::Key_Down, -1, 0, 4, 8), -1) << "an empty grid";
}

// A picture grid moves a page of cells on Page Down and Page Up, as the
// catalogue's grid does, and leaves keys with modifiers to its scrolling.
TEST(GridKeysTest, APictureGridPagesDownAndUp)
{
    PickerImageGrid grid;
    grid.setCellSide(100);
    QList<PickerImageGrid::Item> items;
    // The number in the path is the cell's index, so the chosen paths can be read as positions in
    // the grid.
    for (int i = 0; i < 30; ++i)
        items.append({QStringLiteral("/cell-%1.png").arg(i), QImage(10, 10, QImage::Format_RGB32)});
    grid.setItems(items);
    // Rows of 2 cells, two rows shown at a time.
    grid.resize(2 * 16 + 2 * 100 + 8 + grid.verticalScrollBar()->sizeHint().width(), 2 * 16 + 2 * 100 + 8);
    grid.show();
    QStringList chosen;
    QObject::connect(&grid, &PickerImageGrid::chosen, [&](const QString& path) {
        chosen << path;
        // The choice is handed back as the selection, so the grid's selected path matches the last
        // choice when the next key arrives.
        grid.setSelectedPath(path);
    });
    // A page is two rows of two, so the keys go from 0 to 4, to 8 and back to 4. The last press
    // carries Control and must add no fifth entry to the list.
    QTest::keyClick(&grid, Qt::Key_Home);
    QTest::keyClick(&grid, Qt::Key_PageDown);
    QTest::keyClick(&grid, Qt::Key_PageDown);
    QTest::keyClick(&grid, Qt::Key_PageUp);
    QTest::keyClick(&grid, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(chosen, (QStringList{"/cell-0.png", "/cell-4.png", "/cell-8.png", "/cell-4.png"}));
}
