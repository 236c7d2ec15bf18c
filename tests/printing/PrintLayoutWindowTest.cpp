// The "Print Layout Options" window: its sections by kind of document, the
// format tiles, Print and Cancel, and the preview beside them.
#include "PrintingTestSupport.h"

#include "printing/FormatButton.h"
#include "printing/PrintLayoutView.h"
#include "printing/PrintLayoutWindowController.h"
#include "printing/PrintManager.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace testprint;

namespace {

// Lists the sections in the fixed order of the names below, whatever their order in the window, so
// the result can be compared with a literal list. isVisible() also depends on the parents, so the
// window must have been shown first.
QStringList visibleSections(const QWidget& window)
{
    QStringList names;
    for (const char* name : {"paperSizeSection", "orientationSection", "printFormatSection", "foldTypeSection",
                             "labelSection"}) {
        const QWidget* section = window.findChild<QWidget*>(QString::fromLatin1(name));
        // A section may be absent or merely hidden; both count as not shown.
        if (section && section->isVisible())
            names << QString::fromLatin1(name);
    }
    return names;
}

// Searches the whole widget tree below parent and returns the first T whose text matches exactly,
// including case, or null. It also finds hidden widgets. T needs a text() method and must be a
// type findChildren can look for.
template <typename T>
T* childWithText(const QWidget& parent, const QString& text)
{
    for (T* child : parent.findChildren<T*>())
        if (child->text() == text)
            return child;
    return nullptr;
}

// The window's print format and fold type tiles, found by their captions.
struct FormatTiles {
    // The four members have the same type, so formatTiles and the structured bindings in the tests
    // must keep this order: quarter, single, side, top. A swap would still compile and test the
    // wrong tile.
    FormatButton* quarter;
    FormatButton* single;
    FormatButton* side;
    FormatButton* top;
};

// A caption that is not found gives a null member, which the tests rule out before they use the
// tiles.
FormatTiles formatTiles(const QWidget& window)
{
    return {childWithText<FormatButton>(window, QStringLiteral("Quarter Fold")),
            childWithText<FormatButton>(window, QStringLiteral("Single Fold")),
            childWithText<FormatButton>(window, QStringLiteral("Side Fold")),
            childWithText<FormatButton>(window, QStringLiteral("Top Fold"))};
}

// Returns once no preview is being made. The signal may also announce a state that is still busy,
// so the state is asked again after each one. The spy exists before the first check, so no change
// between the check and the wait is lost. Each wait may take up to ten seconds.
void waitForPreview(PrintLayoutView& view)
{
    QSignalSpy changed(&view, &PrintLayoutView::previewStateChanged);
    while (view.isGeneratingPreview())
        ASSERT_TRUE(changed.wait(10000));
}

} // namespace

TEST(PrintLayoutWindow, ShowsTheSectionsOfItsKindOfDocument)
{
    // The window is not told its kind: it works it out from the pages it is given. Four pages are
    // a card and two are simple; one and three are labels here, although the print manager sends
    // three pages straight to the printer without this window.
    struct Case {
        int pages;
        PrintLayoutKind kind;
        QStringList sections;
    } cases[] = {
        {4, PrintLayoutKind::multipage,
         {"paperSizeSection", "orientationSection", "printFormatSection", "foldTypeSection"}},
        {1, PrintLayoutKind::labels, {"paperSizeSection", "orientationSection", "labelSection"}},
        {3, PrintLayoutKind::labels, {"paperSizeSection", "orientationSection", "labelSection"}},
        {2, PrintLayoutKind::simple, {}},
    };
    for (const Case& c : cases) {
        // Declared before the window, which uses it, so that it is destroyed after it.
        PrintManager manager;
        // The empty last argument is the completion to run after Print; this test does not print.
        PrintLayoutWindowController window(pages(c.pages, cardPanel), manager, {});
        window.show();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Print Layout Options"));
        EXPECT_EQ(window.cardType(), c.kind);
        // Compares the order too, which is that of visibleSections.
        EXPECT_EQ(visibleSections(window), c.sections) << c.pages << " pages";
        EXPECT_EQ(window.size(), QSize(900, 700));
        // Lets the preview that showing the window started finish before the window is destroyed.
        waitForPreview(*window.view());
    }
}

TEST(PrintLayoutWindow, ChoosingAPrintFormatAlsoShowsItsFoldType)
{
    PrintManager manager;
    PrintLayoutWindowController window(pages(4, cardPanel), manager, {});
    window.show();
    const auto [quarter, single, side, top] = formatTiles(window);
    // Rules out null for all four before any of them is clicked or read.
    ASSERT_TRUE(quarter && single && side && top);
    EXPECT_FALSE(FormatButton::imagePath(quarter->imageName()).isEmpty()) << "the tiles' pictures are resources";

    // A new manager starts with single fold and top fold, so this click has to change both
    // settings and both selections.
    QTest::mouseClick(quarter, Qt::LeftButton);
    EXPECT_EQ(manager.printFormat(), PrintFormat::quarterFold);
    EXPECT_EQ(manager.foldType(), FoldType::sideFold);
    EXPECT_TRUE(quarter->isSelected() && side->isSelected());
    EXPECT_FALSE(single->isSelected() || top->isSelected());
    // The label is looked up by its whole text, so finding it proves that the sentence names the
    // format just chosen.
    EXPECT_TRUE(childWithText<QLabel>(window, QStringLiteral("Fold type is not applicable for quarter-fold format")));

    // Going back must turn the fold type back as well, not just the format.
    QTest::mouseClick(single, Qt::LeftButton);
    EXPECT_EQ(manager.foldType(), FoldType::topFold);
    EXPECT_TRUE(top->isSelected());
    EXPECT_TRUE(childWithText<QLabel>(window, QStringLiteral("Fold type is not applicable for single-fold format")));
    waitForPreview(*window.view());
}

// Top Fold and Side Fold show the fold the card's type decides: read only,
// not tiles to press. Clicking them changes nothing, they take no focus,
// show no pointing hand, have no grey tile behind them (the print format's
// tiles do), and say so to a screen reader.
TEST(PrintLayoutWindow, TheFoldTypeIsShownReadOnly)
{
    PrintManager manager;
    PrintLayoutWindowController window(pages(4, cardPanel), manager, {});
    window.show();
    const auto [quarter, single, side, top] = formatTiles(window);
    ASSERT_TRUE(single && side && top);
    // The print format's tile serves as the contrast: the same class with the hand and the grey
    // ground, so the checks in the loop cannot pass merely because no tile has them.
    EXPECT_FALSE(single->isReadOnly());
    EXPECT_EQ(single->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_GT(single->look().groundOpacity, 0);
    for (FormatButton* tile : {side, top}) {
        // Named in each message, since a failure inside the loop would not tell which tile it was.
        const std::string name = tile->text().toStdString();
        EXPECT_TRUE(tile->isReadOnly()) << name;
        EXPECT_EQ(tile->focusPolicy(), Qt::NoFocus) << name;
        EXPECT_NE(tile->cursor().shape(), Qt::PointingHandCursor) << name;
        EXPECT_EQ(tile->look().groundOpacity, 0) << name;
        EXPECT_EQ(tile->accessibleDescription(), QStringLiteral("Read only")) << name;
    }
    // The manager's default is top fold, so top is drawn as the choice and side as the dimmed one.
    EXPECT_TRUE(top->isSelected());
    EXPECT_EQ(top->look().captionColor, FormatButton::blue()) << "the fold shown";
    EXPECT_LT(side->look().pictureOpacity, 1.0) << "the other one dimmed";
    // Aimed at the tile that is not chosen, since a click on the chosen one could not show a
    // change.
    QTest::mouseClick(side, Qt::LeftButton);
    EXPECT_EQ(manager.foldType(), FoldType::topFold);
    EXPECT_TRUE(top->isSelected());
    waitForPreview(*window.view());
}

// A screen reader hears each tile as a radio button, checked while it is the
// choice, the fold tiles read only and greyed; its Press chooses a print format.
TEST(PrintLayoutWindow, TheTilesReportWhichIsChosen)
{
    PrintManager manager;
    PrintLayoutWindowController window(pages(4, cardPanel), manager, {});
    window.show();
    const auto [quarter, single, side, top] = formatTiles(window);
    ASSERT_TRUE(quarter && single && side && top);
    // Sets the order of the names returned by checked(): a print format comes before its fold
    // type.
    const QList<FormatButton*> tiles{single, quarter, top, side};
    // Returns the captions of the tiles reported as checked and, on each call, verifies what the
    // other accessible properties say. It uses EXPECT and not ASSERT because a function that
    // returns a value cannot contain the fatal form.
    const auto checked = [&] {
        QStringList names;
        for (FormatButton* tile : tiles) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tile);
            EXPECT_EQ(accessible->role(), QAccessible::RadioButton);
            EXPECT_EQ(accessible->text(QAccessible::Name), tile->text());
            EXPECT_TRUE(accessible->state().checkable);
            EXPECT_EQ(accessible->state().readOnly, tile->isReadOnly()) << tile->text().toStdString();
            // Drawn dimmed under "not applicable": heard as greyed too.
            EXPECT_EQ(accessible->state().disabled, tile->isReadOnly()) << tile->text().toStdString();
            if (accessible->state().checked)
                names << tile->text();
        }
        return names;
    };
    // The defaults, before anything is pressed.
    EXPECT_EQ(checked(), (QStringList{"Single Fold", "Top Fold"}));
    QAccessibleInterface* quarterAccessible = QAccessible::queryAccessibleInterface(quarter);
    // Checked first because the next line calls through this pointer.
    ASSERT_TRUE(quarterAccessible->actionInterface());
    // Takes the way a screen reader takes, without a mouse event, and must change the manager's
    // setting just as a click does.
    quarterAccessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(manager.printFormat(), PrintFormat::quarterFold);
    EXPECT_EQ(checked(), (QStringList{"Quarter Fold", "Side Fold"}));
    // The fold tiles only show the choice: they offer nothing to press.
    QAccessibleInterface* topAccessible = QAccessible::queryAccessibleInterface(top);
    EXPECT_FALSE(topAccessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // After a press through accessibility, a mouse click must move the reported state as well, so
    // the two ways stay in step.
    QTest::mouseClick(single, Qt::LeftButton);
    EXPECT_EQ(checked(), (QStringList{"Single Fold", "Top Fold"}));
    waitForPreview(*window.view());
}

TEST(PrintLayoutWindow, PrintRunsTheCompletionOnceAfterClosingAndCancelNever)
{
    // Each case ends the window in one way; completions is how often the callback must have run
    // afterwards: once for the two that print, not at all for the three that do not.
    struct Case {
        const char* what;
        std::function<void(PrintLayoutWindowController&)> act;
        int completions;
    } cases[] = {
        {"Print...", [](auto& w) { QTest::mouseClick(w.view()->printButton(), Qt::LeftButton); }, 1},
        {"Return", [](auto& w) { QTest::keyClick(&w, Qt::Key_Return); }, 1},
        {"Cancel", [](auto& w) { QTest::mouseClick(w.view()->cancelButton(), Qt::LeftButton); }, 0},
        {"Escape", [](auto& w) { QTest::keyClick(&w, Qt::Key_Escape); }, 0},
        {"closing the window", [](auto& w) { w.close(); }, 0},
    };
    for (const Case& c : cases) {
        PrintManager manager;
        int completions = 0;
        PrintLayoutWindowController window(pages(4, cardPanel), manager, [&] { ++completions; });
        window.show();
        // Print is disabled while a preview is being made, so a click or Return before this would
        // do nothing.
        waitForPreview(*window.view());
        // Changed before the window is closed, to see that the choice outlives it. It starts
        // another preview, hence the second wait.
        manager.setPaperSize(PaperSizeOption::a4Borderless);
        waitForPreview(*window.view());
        c.act(window);
        EXPECT_FALSE(window.isVisible()) << c.what;
        // The completion is not run inside the click or key press but later from the event loop,
        // so the count is still 0 here.
        EXPECT_EQ(completions, 0) << c.what << ": not before the window has gone";
        // Runs the event loop long enough for a deferred completion to arrive, or, in the cancel
        // cases, to show that none does.
        QTest::qWait(20);
        EXPECT_EQ(completions, c.completions) << c.what;
        // Cancel does not take back a setting: the manager was changed directly when the choice
        // was made.
        EXPECT_EQ(manager.paperSize(), PaperSizeOption::a4Borderless) << c.what << ": choices stay";
    }
}

TEST(PrintLayoutWindow, ThePreviewFollowsTheSettingsAndPrintWaitsForIt)
{
    PrintManager manager;
    PrintLayoutWindowController window(pages(4, cardPanel), manager, {});
    PrintLayoutView& view = *window.view();
    window.show();
    // Showing the window starts the preview at once, and Print stays disabled until the picture is
    // there.
    EXPECT_TRUE(view.isGeneratingPreview());
    EXPECT_FALSE(view.printButton()->isEnabled());
    waitForPreview(view);
    EXPECT_TRUE(view.printButton()->isEnabled());
    // Single fold prints a four-page card on two sheets, shown one above the other: 612 wide, and
    // 2 x 792 + 20 = 1604 high.
    EXPECT_EQ(view.previewImage().size(), QSize(612, 1604));

    childWithText<QRadioButton>(window, QStringLiteral("Landscape"))->click();
    EXPECT_EQ(manager.paperOrientation(), PaperOrientation::landscape);
    EXPECT_TRUE(view.isGeneratingPreview());
    waitForPreview(view);
    // The same two sheets turned: 792 wide, and 2 x 612 + 20 = 1244 high.
    EXPECT_EQ(view.previewImage().size(), QSize(792, 1244));

    // Several changes in a row: the last one's picture is what stays.
    manager.setPrintFormat(PrintFormat::quarterFold);
    // No wait between the changes, so each may arrive while the picture for the one before is
    // still being made.
    manager.setPaperOrientation(PaperOrientation::portrait);
    manager.setPaperSize(PaperSizeOption::a4Borderless);
    waitForPreview(view);
    // Quarter fold needs a single sheet, so the picture has the size of one A4 portrait page. None
    // of the states passed on the way has this size, so a late picture for one of them would be
    // noticed.
    EXPECT_EQ(view.previewImage().size(), QSize(595, 842));
}

TEST(PrintLayoutWindow, LabelsShowTheGridOfTheFirstPageAndFollowThePaper)
{
    PrintManager manager;
    // A label of 4 x 2 inches, which is 288 x 144 points; the grid depends on this size and not on
    // the number of pixels.
    PrintLayoutWindowController window({page(1, {288, 144}, 300)}, manager, {});
    PrintLayoutView& view = *window.view();
    window.show();
    waitForPreview(view);
    // Gathers the labels whose whole text is an integer, in the order the window's children are
    // found: rows, then columns. Another label showing a bare number would appear in the result
    // and break the comparisons.
    auto gridText = [&] {
        QStringList values;
        for (QLabel* label : window.findChildren<QLabel*>()) {
            bool number = false;
            label->text().toInt(&number);
            if (number)
                values << label->text();
        }
        return values.join(QLatin1Char(' '));
    };
    // On a sheet of 612 x 792, 144 goes into the height five times and 288 into the width twice.
    // Margins of 18 on each side, leaving 576 x 756, change neither number.
    EXPECT_EQ(gridText(), QStringLiteral("5 2"));
    EXPECT_EQ(view.previewImage().size(), QSize(612, 792));

    childWithText<QRadioButton>(window, QStringLiteral("Landscape"))->click();
    waitForPreview(view);
    // Turned, the sheet is 792 x 612: four labels of 144 fit into the height and two of 288 into
    // the width.
    EXPECT_EQ(gridText(), QStringLiteral("4 2"));
    EXPECT_EQ(view.previewImage().size(), QSize(792, 612));

    // Kept as a copy, because the view replaces its picture when the setting changes.
    const QImage before = view.previewImage();
    auto* fill = childWithText<QCheckBox>(window, QStringLiteral("Fill to End of Page"));
    ASSERT_TRUE(fill && fill->isChecked());
    fill->click();
    EXPECT_FALSE(manager.fillToEndOfPage());
    waitForPreview(view);
    // The option changes what is drawn on the sheet but not the numbers of rows and columns, which
    // is why the grid text is checked again below.
    EXPECT_NE(view.previewImage(), before);
    EXPECT_EQ(gridText(), QStringLiteral("4 2"));
}

// A tile shows the choice (blue outline, blue caption) only while it is
// enabled; a disabled one is dimmed, and a missing picture is the document symbol.
TEST(PrintLayoutWindow, FormatTilesShowTheChoiceOnlyWhileEnabled)
{
    // The four combinations of selected and enabled. Enabled alone decides the ground and picture
    // opacity; the outline and the blue caption need both.
    struct Case {
        bool selected, enabled;
        bool outline;
        bool blueCaption;
        double ground, picture;
    } cases[] = {
        {true, true, true, true, 0.2, 1.0},
        {false, true, false, false, 0.2, 1.0},
        {true, false, false, false, 0.1, 0.5},
        {false, false, false, false, 0.1, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selected << ", enabled " << c.enabled);
        FormatButton tile(QStringLiteral("Single Fold"), QStringLiteral("CardFoldSingle"));
        tile.setSelected(c.selected);
        tile.setEnabled(c.enabled);
        // No layout sizes the tile in this test, so it is given its own preferred size before it
        // is drawn and measured.
        tile.resize(tile.sizeHint());
        const FormatButton::Look look = tile.look();
        EXPECT_EQ(look.outline, c.outline);
        EXPECT_EQ(look.captionColor == FormatButton::blue(), c.blueCaption);
        EXPECT_EQ(look.groundOpacity, c.ground);
        EXPECT_EQ(look.pictureOpacity, c.picture);
        if (!c.enabled) {
            // The colour is taken from the active group of the palette, so the expected value does
            // not depend on the disabled group of the platform's style.
            EXPECT_EQ(look.captionColor, tile.palette().color(QPalette::Active, QPalette::PlaceholderText));
        }

        // What is drawn: the outline's blue on the tile's left edge, halfway down.
        const QImage drawn = tile.grab().toImage();
        // The square tile is centred in the widget, which may be wider to make room for the
        // caption, so half of the spare width lies to its left.
        const int left = (tile.width() - FormatButton::tileSize) / 2;
        const QColor edge = drawn.pixelColor(left, 1 + FormatButton::tileSize / 2);
        // Tested as a range rather than an exact colour, since the pixel on the edge may be
        // blended by smoothing. Clearly blue means a blue part above 200 with a red part below
        // 100.
        EXPECT_EQ(edge.blue() > 200 && edge.red() < 100, c.outline) << edge.name().toStdString();
    }
    EXPECT_EQ(FormatButton(QStringLiteral("X"), QStringLiteral("CardFoldTop")).shownImagePath(),
              FormatButton::imagePath(QStringLiteral("CardFoldTop")));
    // An unknown picture name falls back to the document symbol instead of leaving the tile empty.
    EXPECT_EQ(FormatButton(QStringLiteral("X"), QStringLiteral("NoSuchPicture")).shownImagePath(),
              QStringLiteral(":/printing/images/doc.svg"));
    EXPECT_FALSE(FormatButton::imagePath(QStringLiteral("doc")).isEmpty()) << "the symbol is our own resource";
}

// A four-page card offers "Fit to the fold" and "Actual size" beside its
// formats, by name; the choice is the print's and the preview follows it.
TEST(PrintLayoutWindow, AFoldedCardOffersActualSizeBesideFitToTheFold)
{
    PrintManager manager;
    // Pages of 4 x 5 inches, so that fitting them to the fold and printing them at actual size
    // give different pictures.
    PrintLayoutWindowController window(pages(4, {288, 360}), manager, {});
    PrintLayoutView& view = *window.view();
    window.show();
    waitForPreview(view);
    auto* fit = childWithText<QRadioButton>(window, QStringLiteral("Fit to the fold"));
    auto* actual = childWithText<QRadioButton>(window, QStringLiteral("Actual size"));
    ASSERT_TRUE(fit);
    ASSERT_TRUE(actual);
    EXPECT_TRUE(fit->isChecked());
    // The picture of the default choice, kept to compare with the one drawn after the click.
    const QImage fitted = view.previewImage();
    actual->click();
    EXPECT_EQ(manager.foldScale(), FoldScale::actualSize);
    // The choice starts a new preview by itself; without the wait below, the old picture would be
    // compared with itself.
    EXPECT_TRUE(view.isGeneratingPreview());
    waitForPreview(view);
    EXPECT_NE(view.previewImage(), fitted);
    // Labels have no folds.
    PrintLayoutWindowController labels({page(1, {288, 144})}, manager, {});
    // This window shares the manager, which now holds "actual size", so the choice must be left
    // out even though it is the current setting.
    labels.show();
    for (QRadioButton* radio : labels.findChildren<QRadioButton*>())
        EXPECT_NE(radio->text(), QStringLiteral("Actual size"));
}

// "Actual size" on paper too small for the card's pages shrinks them: the
// window says so, and by how much, before anything is printed; on paper
// they fit, or fitted to the fold, it says nothing.
TEST(PrintLayoutWindow, ActualSizeOnPaperTooSmallForItSaysSoBeforePrinting)
{
    const QSizeF balloons(306, 396); // 4.25 x 5.5 inches
    // A quarter of A4 portrait is 297.5 x 421 points. The page is 306 wide, and 297.5 / 306 is
    // 0.972, told as 97 %. A4 landscape gives the same figure. A quarter of Letter is exactly 306
    // x 396, and half of A4 portrait is 595 x 421, so the page fits both and no message is
    // expected.
    const struct Case {
        const char* what;
        PaperSizeOption paper;
        PaperOrientation orientation;
        PrintFormat format;
        FoldScale scale;
        const char* percent; // none: nothing said
    } cases[] = {
        {"quarter fold, A4 portrait, actual size", PaperSizeOption::a4Borderless, PaperOrientation::portrait,
         PrintFormat::quarterFold, FoldScale::actualSize, "97 %"},
        {"quarter fold, A4 landscape, actual size", PaperSizeOption::a4Borderless, PaperOrientation::landscape,
         PrintFormat::quarterFold, FoldScale::actualSize, "97 %"},
        {"quarter fold, Letter portrait, actual size", PaperSizeOption::usLetterBorderless,
         PaperOrientation::portrait, PrintFormat::quarterFold, FoldScale::actualSize, nullptr},
        {"single fold, A4 portrait, actual size", PaperSizeOption::a4Borderless, PaperOrientation::portrait,
         PrintFormat::singleFold, FoldScale::actualSize, nullptr},
        {"quarter fold, A4 portrait, fitted", PaperSizeOption::a4Borderless, PaperOrientation::portrait,
         PrintFormat::quarterFold, FoldScale::fitToFold, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintManager manager;
        // The settings are made before the window is built, so the message has to be there when it
        // opens and not just after a change.
        manager.setPaperSize(c.paper);
        manager.setPaperOrientation(c.orientation);
        manager.setPrintFormat(c.format);
        manager.setFoldScale(c.scale);
        PrintLayoutWindowController window(pages(4, balloons), manager, {});
        window.show();
        QLabel* shown = nullptr;
        for (QLabel* label : window.findChildren<QLabel*>()) {
            // The comparison is case-sensitive and looks at labels, so the radio button "Actual
            // size" is not mistaken for the message.
            if (label->isVisible() && label->text().contains(QStringLiteral("actual size")))
                shown = label;
        }
        if (!c.percent) {
            // The text after << is evaluated only when the check fails, and then shown is not
            // null.
            EXPECT_FALSE(shown) << shown->text().toStdString();
            continue;
        }
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->text().contains(QString::fromLatin1(c.percent))) << shown->text().toStdString();
        // Read by its text, as a screen reader finds it.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Name), shown->text());
        // Fitted to the fold the pages are shrunk by choice: nothing to say.
        childWithText<QRadioButton>(window, QStringLiteral("Fit to the fold"))->click();
        // The same label is hidden, not deleted, when the choice changes, so the pointer may still
        // be read.
        EXPECT_FALSE(shown->isVisible());
    }
}
