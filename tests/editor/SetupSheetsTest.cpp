/*
 * Works the two sheets an editor window can show, one for the size of the pages and one for the
 * month of a calendar, and follows their results into the document. A page-size test opens a file,
 * makes its window key, posts the request the menu would post, types into the sheet, confirms or
 * cancels, lets the queued work settle and compares with a copy taken before. Runs of qmrf-tool on
 * a copy of the file check that the command line gives the same document. The calendar tests
 * follow the chosen date into the canvas, the thumbnails, the JPEG export, and a file saved and
 * opened again.
 */
#include "EditorWindowFixture.h"

#include "QmrfToolRun.h"
#include "app/AppServices.h"
#include "app/PickerNames.h"
#include "app/EditorWindowManager.h"
#include "app/HelpBook.h"
#include "app/WindowManager.h"
#include "canvas/CanvasScene.h"
#include "canvas/SiteItem.h"
#include "document/DesignLimits.h"
#include "editing/EditingServices.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editor/CalendarSetupWindowController.h"
#include "editor/DocumentSetupWindowController.h"
#include "editor/EditorBottomBar.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorDocument.h"
#include "editor/EditorFileDialogs.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorPages.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "export/JpegExport.h"
#include "library/LibraryLocation.h"
#include "platform/NotificationCenter.h"
#include "platform/PlatformPaths.h"
#include "platform/SettingsStore.h"
#include "WaitFor.h"

#include <cmath>

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <functional>

using namespace testeditor;

namespace {

using testwait::waitFor;

// Searches all widgets of the application by window title, so a test needs no pointer to the box.
// Hidden boxes do not count, and null means that none is shown, which tests also use to check that
// no alert came up.
QMessageBox* alert(const QString& title)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->windowTitle() == title)
            return box;
    }
    return nullptr;
}

// The file dialogs answered by the test.
class AnsweringDialogs : public EditorFileDialogs {
public:
    // Answers at once with whatever the test stored and ignores the suggested names, so no dialog
    // waits for a user.
    std::optional<QString> chooseSaveFile(QWidget*, const QString&, const QString&, const QString&, const QString&,
                                          const QString&) override
    {
        return answer;
    }
    // Asked to confirm a revert, it declines.
    bool confirmRevert(QWidget*, const QString&) override { return false; }
    // The path for the next Save As; a test sets it before it calls showSaveAsPanel().
    std::optional<QString> answer;
};

// Two pages of 8.5 x 11 inches at layoutInch 500, two sites each, placed off centre.
QMRFFile letterAt500()
{
    // 4250 / 500 = 8.5 inches and 5500 / 500 = 11. The dpi of 300 differs from the 500 units to
    // the inch, so a mix-up of pixels and layout units shows in the numbers.
    QMRFFile document = makeCard(2, 300, 500, 4250, 5500, 2);
    for (auto& panel : document.zedocument.greetingCard.panels) {
        for (qsizetype i = 0; i < panel.sites.size(); ++i) {
            // The first site gets (100, -50), the second (200, -100). A pivot of 0 would stay 0
            // under any scaling and prove nothing.
            panel.sites[i].placement.pivot.x = 100.0 * double(i + 1);
            panel.sites[i].placement.pivot.y = -50.0 * double(i + 1);
        }
    }
    return document;
}

// Whether `image` looks more like `near` than like `far`, each scaled to it.
bool closerTo(const QImage& image, const QImage& near, const QImage& far)
{
    // Sums the differences in grey; the smaller sum is the better likeness. This suits thumbnails
    // and JPEG files, which do not match a drawn page pixel for pixel.
    auto distance = [&](const QImage& other) {
        const QImage scaled = other.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        qint64 sum = 0;
        // Steps of 3 in both directions look at one pixel in nine, which is enough to tell two
        // pages apart and keeps the loop short.
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                // Where nothing is drawn the page is clear: paper white.
                const QRgb a = image.pixel(x, y);
                const QRgb b = scaled.pixel(x, y);
                // A fully transparent pixel may hold black in its colour part, and qGray ignores
                // alpha; without this test clear paper would count as black.
                const int ga = qAlpha(a) ? qGray(a) : 255;
                const int gb = qAlpha(b) ? qGray(b) : 255;
                sum += std::abs(ga - gb);
            }
        }
        return sum;
    };
    // Strictly less: an image equally far from both is not called closer.
    return distance(near) < distance(far);
}

// Types by key events, so the field reacts as it does to a user, also to the texts on the way:
// "17" passes through an empty field and "1". Checks made afterwards see the state of the last
// text.
void typeInto(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

} // namespace

class SetupSheetsTest : public EditorWindowFixture {
protected:
    void SetUp() override
    {
        // Comes first because the next line already uses `editors`.
        EditorWindowFixture::SetUp();
        editors->setFileDialogs(&dialogs);
    }

    EditorWindowController* open(const QString& path)
    {
        EditorWindowController* window = editors->openEditor(path);
        if (!window)
            return nullptr;
        // Shown before the document settles, and the zoom is left as the window chooses it; the
        // test of the fitted calendar compares that zoom.
        window->show();
        window->document().settle(true);
        QTest::qWait(20);
        return window;
    }

    // File > "Document Setup..." as the menu posts it.
    DocumentSetupWindowController* requestSetup(EditorWindowController* window)
    {
        // A sheet takes the focus while it is shown; its window is key again after.
        if (keyWindow)
            makeKey(window);
        // The notification names no window: the key editor is the one to answer, which is why the
        // window is made key first.
        center.post(NotificationNames::requestDocumentSetup);
        QTest::qWait(10);
        // Null when there is no sheet or it is not visible, so a test can assert both that it
        // opened and that it did not.
        DocumentSetupWindowController* sheet = window->setupWindowController();
        return sheet && sheet->isVisible() ? sheet : nullptr;
    }

    // Waits for the document's queued work and thumbnails.
    static void settle(EditorWindowController* window)
    {
        window->document().settle(true);
        QTest::qWait(20);
    }

    // Refers to the file the handler holds now. A test that needs the state before an edit stores
    // a copy in a QMRFFile of its own. The document must be loaded, as the pointer is
    // dereferenced.
    static const QMRFFile& documentOf(EditorWindowController* window)
    {
        return *window->document().handler().qmrfFile();
    }

    // The editors hold its address; as a member of the fixture it still exists while TearDown()
    // runs.
    AnsweringDialogs dialogs;
};

TEST_F(SetupSheetsTest, DimensionsSheetChangesEveryPageAsOneUndoStep)
{
    EditorWindowController* window = open(write("letter.qmrf", letterAt500()));
    ASSERT_TRUE(window);
    // A second document of the same size, to show that neither the sheet nor the change of size
    // reaches a window that is not key.
    EditorWindowController* other = open(write("other.qmrf", letterAt500()));
    ASSERT_TRUE(other);
    makeKey(window);

    // An edit first: the edited flag no longer flips with the size change.
    EditorDocument& document = window->document();
    // Two copies are kept: `opened` from before the move and `original` from after it. The two
    // undo steps further down must lead back to one and then to the other.
    const QMRFFile opened = documentOf(window);
    ASSERT_TRUE(document.handler().moveSite(QStringLiteral("site-0-1"), 100, 40, &document.undoStack()));
    settle(window);
    const QMRFFile original = documentOf(window);
    ASSERT_TRUE(window->isWindowModified());

    // Only the key editor opens the sheet.
    DocumentSetupWindowController* sheet = requestSetup(window);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(other->setupWindowController());
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Dimensions"));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), window);
    // 4250 / 500 = 8.5 and 5500 / 500 = 11; a whole number keeps one decimal.
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("8.5"));
    EXPECT_EQ(sheet->heightField()->text(), QStringLiteral("11.0"));
    EXPECT_EQ(sheet->widthField()->accessibleName(), QStringLiteral("Width:"));
    // A screen reader tells the arrows of the two fields apart.
    QStringList arrows;
    // The arrow type picks out the stepper buttons among all tool buttons of the sheet. The names
    // are sorted, so the order of the children does not matter.
    for (QToolButton* arrow : sheet->findChildren<QToolButton*>()) {
        if (arrow->arrowType() != Qt::NoArrow)
            arrows << arrow->accessibleName();
    }
    arrows.sort();
    EXPECT_EQ(arrows, (QStringList{"Decrement Height", "Decrement Width", "Increment Height", "Increment Width"}));
    EXPECT_EQ(sheet->unitLabel(), QStringLiteral("in"));
    EXPECT_TRUE(sheet->resizeObjectsBox()->isChecked());
    // Nothing differs yet from the size the sheet first received, so there is nothing to go back
    // to, while OK is allowed on an unchanged size.
    EXPECT_FALSE(sheet->revertButton()->isEnabled());
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    sheet->grab().save(folder.filePath("dimensions.png"));
    if (qEnvironmentVariableIsSet("QUILLORY_SCREENSHOTS"))
        sheet->grab().save(qEnvironmentVariable("QUILLORY_SCREENSHOTS") + "/dimensions.png");

    // The help button opens the help book at its anchor.
    QTest::mouseClick(sheet->helpButton(), Qt::LeftButton);
    EXPECT_EQ(root->helpBook().openedAnchors(), QStringList{"2030"});

    // 17 x 11 with "Resize Objects", confirmed with Return.
    const int steps = document.undoStack().count();
    typeInto(sheet->widthField(), "17");
    QTest::keyClick(sheet->widthField(), Qt::Key_Return);
    // The controller pointer turns null when the sheet is gone; the document is looked at after
    // that.
    ASSERT_TRUE(waitFor([&] { return !window->setupWindowController(); }));
    settle(window);
    const auto& before = original.zedocument.greetingCard.panels;
    const auto& after = documentOf(window).zedocument.greetingCard.panels;
    // The width goes from 4250 to 8500, a factor of 2, and the height keeps 5500. So length and
    // pivot x double on both pages, while breadth and pivot y must stay exactly as they were.
    for (qsizetype p = 0; p < after.size(); ++p) {
        EXPECT_EQ(after[p].layoutWidth, 8500);
        EXPECT_EQ(after[p].layoutHeight, 5500);
        for (qsizetype s = 0; s < after[p].sites.size(); ++s) {
            EXPECT_EQ(after[p].sites[s].placement.length, 2 * before[p].sites[s].placement.length);
            EXPECT_EQ(after[p].sites[s].placement.pivot.x, 2 * before[p].sites[s].placement.pivot.x);
            EXPECT_EQ(after[p].sites[s].placement.breadth, before[p].sites[s].placement.breadth);
            EXPECT_EQ(after[p].sites[s].placement.pivot.y, before[p].sites[s].placement.pivot.y);
        }
    }
    // One step without a name; the canvas and the status follow at once.
    ASSERT_EQ(document.undoStack().count(), steps + 1);
    EXPECT_EQ(document.undoStack().text(steps), QString());
    EXPECT_TRUE(window->isWindowModified());
    EditorView* view = window->editorView();
    // The canvas is measured in pixels at the document's 300 dpi, here 5100 × 3300, not in layout
    // units.
    EXPECT_EQ(view->physicalCanvasSize(), QSizeF(17 * 300, 11 * 300));
    EXPECT_TRUE(view->mainContent().bottomBar().statusLabel()->text().startsWith(QStringLiteral("W: 17.0 \" × H: 11.0 \"")))
        << view->mainContent().bottomBar().statusLabel()->text().toStdString();
    // 17 inches at 500 units to the inch.
    EXPECT_EQ(window->changedLayoutWidth(), 8500.0);
    EXPECT_EQ(documentOf(other).zedocument.greetingCard.panels[0].layoutWidth, 4250);

    // One Undo gives the document before back exactly, the earlier move
    // included; a second one the move's own coordinates.
    document.undoStack().undo();
    settle(window);
    EXPECT_TRUE(sameCard(documentOf(window), original));
    EXPECT_EQ(view->physicalCanvasSize(), QSizeF(8.5 * 300, 11 * 300));
    document.undoStack().undo();
    settle(window);
    EXPECT_TRUE(sameCard(documentOf(window), opened));
    // With both steps undone the stack is back where the file was opened, so the window no longer
    // counts as modified.
    EXPECT_FALSE(window->isWindowModified());
    // The first redo repeats the move, the second the change of size.
    document.undoStack().redo();
    document.undoStack().redo();
    settle(window);
    // The second site of the second page was not moved, so its pivot goes from 200 straight to
    // 400.
    EXPECT_EQ(documentOf(window).zedocument.greetingCard.panels[1].sites[1].placement.pivot.x, 2 * 200);

    // Shown again, the sheet starts from the new size; Revert is enabled at
    // once and returns to the size first received.
    sheet = requestSetup(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("17.0"));
    // The size to revert to outlives a single sheet: this new one starts at 17 but still knows the
    // 8.5 of the first.
    EXPECT_TRUE(sheet->revertButton()->isEnabled());
    EXPECT_EQ(sheet->revertButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Period));
    QTest::mouseClick(sheet->revertButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("8.5"));
    EXPECT_FALSE(sheet->revertButton()->isEnabled());
    // Reverting only filled the fields; cancelling leaves the document at 17 inches.
    sheet->cancel();
}

TEST_F(SetupSheetsTest, FieldsTurnRedForWhatIsNoSizeAndStepByATenth)
{
    EditorWindowController* window = open(write("letter.qmrf", letterAt500()));
    ASSERT_TRUE(window);
    makeKey(window);
    DocumentSetupWindowController* sheet = requestSetup(window);
    ASSERT_TRUE(sheet);
    QLineEdit* field = sheet->widthField();
    // Taken from the field before anything is typed, so the check does not depend on the theme's
    // text colour.
    const QColor normal = field->palette().color(QPalette::Text);

    // Refused texts leave the width at the 8.5 typed just before. 8.5005 is a valid width, but
    // only 0.0005 away from 8.5, so Revert stays off; 8.502 is 0.002 away and turns it on.
    const struct {
        const char* text;
        bool valid;
        double value; // the width kept afterwards
    } cases[] = {{"0", false, 8.5},   {"-2", false, 8.5},   {"word", false, 8.5},
                 {"150", true, 150}, {"8.5005", true, 8.5005}, {"8.502", true, 8.502}};
    for (const auto& c : cases) {
        // Both fields go back to 8.5 × 11 first, so no case depends on the one before it.
        typeInto(sheet->heightField(), "11");
        typeInto(field, "8.5");
        typeInto(field, QString::fromLatin1(c.text));
        EXPECT_EQ(sheet->isWidthValid(), c.valid) << c.text;
        EXPECT_EQ(sheet->okButton()->isEnabled(), c.valid) << c.text;
        EXPECT_EQ(field->palette().color(QPalette::Text), c.valid ? normal : QColor(Qt::red)) << c.text;
        // The kept value is that of the last valid text: after "word" it is still 8.5, although
        // the field shows the word in red.
        EXPECT_DOUBLE_EQ(sheet->widthValue(), c.value) << c.text;
        // Revert follows changes above 0.001 only.
        EXPECT_EQ(sheet->canRevert(), c.valid && std::abs(c.value - 8.5) > 0.001) << c.text;
    }

    // A step from 8.5 reads 8.6; the toggle alone enables Revert.
    typeInto(field, "8.5");
    // 8.5 + 0.1 = 8.6. The way up is called directly and the way down goes through the button, so
    // both entries are covered.
    sheet->widthStepper()->stepUp();
    EXPECT_EQ(field->text(), QStringLiteral("8.6"));
    QTest::mouseClick(sheet->widthStepper()->downButton(), Qt::LeftButton);
    EXPECT_EQ(field->text(), QStringLiteral("8.5"));
    EXPECT_FALSE(sheet->revertButton()->isEnabled());
    // The check box counts for Revert just as the sizes do, and setting it back turns Revert off
    // again.
    sheet->resizeObjectsBox()->setChecked(false);
    EXPECT_TRUE(sheet->revertButton()->isEnabled());
    sheet->resizeObjectsBox()->setChecked(true);
    EXPECT_FALSE(sheet->revertButton()->isEnabled());
    // A red field does not report: OK does nothing.
    typeInto(field, "word");
    // Called directly, past the greyed button, so the sheet itself has to refuse and stay open.
    sheet->confirm();
    EXPECT_TRUE(sheet->isVisible());
    sheet->cancel();
}

TEST_F(SetupSheetsTest, CancelChangesNothingAndOkMarksEditedEvenUnchanged)
{
    // Set before the window opens, so the sheet shows centimetres: 8.5 × 2.54 = 21.59 and 11 ×
    // 2.54 = 27.94.
    settings->setString(QStringLiteral("measurements"), QStringLiteral("Centimiters"));
    EditorWindowController* window = open(write("letter.qmrf", letterAt500()));
    ASSERT_TRUE(window);
    makeKey(window);
    const QMRFFile original = documentOf(window);

    // Both ways out of the sheet, the Cancel button and the Escape key, must behave alike.
    for (bool escape : {false, true}) {
        DocumentSetupWindowController* sheet = requestSetup(window);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("21.59"));
        EXPECT_EQ(sheet->heightField()->text(), QStringLiteral("27.94"));
        EXPECT_EQ(sheet->unitLabel(), QStringLiteral("cm"));
        // Gives the cancelling something to throw away; an untouched sheet would prove little.
        typeInto(sheet->widthField(), "40");
        if (escape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !window->setupWindowController(); }));
        settle(window);
        EXPECT_TRUE(sameCard(documentOf(window), original));
        EXPECT_FALSE(window->isWindowModified());
        // Besides the unchanged document there must be no trace in the undo stack either.
        EXPECT_EQ(window->document().undoStack().count(), 0);
    }

    // OK on the size shown: the pages keep their size up to rounding, and the
    // window is edited.
    DocumentSetupWindowController* sheet = requestSetup(window);
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !window->setupWindowController(); }));
    settle(window);
    for (const auto& panel : documentOf(window).zedocument.greetingCard.panels) {
        // The size goes to centimetres and back, 21.59 / 2.54 × 500, and floating point may leave
        // a tiny remainder, so exact equality is not asked for.
        EXPECT_NEAR(panel.layoutWidth, 4250, 1e-9);
        EXPECT_NEAR(panel.layoutHeight, 5500, 1e-9);
    }
    EXPECT_TRUE(window->isWindowModified());
    // Confirming makes an undo step even when the size is the one already there.
    EXPECT_EQ(window->document().undoStack().count(), 1);
}

TEST_F(SetupSheetsTest, AfterSaveAsTheSheetShowsTheSameInchesAndOkKeepsEverything)
{
    // 8500 / 1000 = 8.5 inches. The inch of 1000 units matters here because saving under a new
    // name changes it.
    QMRFFile letter = makeCard(2, 300, 1000, 8500, 11000, 2);
    letter.zedocument.greetingCard.panels[0].sites[1].placement.pivot = {300, -200};
    EditorWindowController* window = open(write("letter.qmrf", letter));
    ASSERT_TRUE(window);
    makeKey(window);
    dialogs.answer = folder.filePath("renamed.qmrf");
    ASSERT_TRUE(window->showSaveAsPanel());
    settle(window);
    // The saved document counts 4096 units to the inch, so 8.5 inches are now 34816 units. Divided
    // by the old 1000 they would read as about 34.8 inches.
    ASSERT_EQ(documentOf(window).zedocument.greetingCard.layoutInch, 4096);
    // Copied after the save: the comparison below is between two states in the new units.
    const QMRFFile saved = documentOf(window);

    DocumentSetupWindowController* sheet = requestSetup(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("8.5"));
    EXPECT_EQ(sheet->heightField()->text(), QStringLiteral("11.0"));
    // The size first received must have followed the change of units, otherwise Revert would be
    // enabled here.
    EXPECT_FALSE(sheet->revertButton()->isEnabled());
    // Nothing was typed, so both factors are 1 and sites as well as pages have to stay where they
    // are, up to rounding.
    sheet->confirm();
    settle(window);
    const auto& before = saved.zedocument.greetingCard.panels;
    const auto& after = documentOf(window).zedocument.greetingCard.panels;
    for (qsizetype p = 0; p < after.size(); ++p) {
        EXPECT_NEAR(after[p].layoutWidth, before[p].layoutWidth, 1e-6);
        EXPECT_NEAR(after[p].layoutHeight, before[p].layoutHeight, 1e-6);
        for (qsizetype s = 0; s < after[p].sites.size(); ++s) {
            const auto& was = before[p].sites[s].placement;
            const auto& is = after[p].sites[s].placement;
            EXPECT_NEAR(is.length, was.length, 1e-6);
            EXPECT_NEAR(is.breadth, was.breadth, 1e-6);
            EXPECT_NEAR(is.pivot.x, was.pivot.x, 1e-6);
            EXPECT_NEAR(is.pivot.y, was.pivot.y, 1e-6);
        }
    }
}

TEST_F(SetupSheetsTest, WithoutAPageSizeTheSheetIsUnavailable)
{
    // No pages at all and a size of 0 × 0: there is nothing to work a size in inches out from.
    QMRFFile empty = makeCard(0, 300, 1000, 0, 0);
    EditorWindowController* window = open(write("empty.qmrf", empty));
    ASSERT_TRUE(window);
    makeKey(window);
    // The request is answered with an alert instead of a sheet, and posting it does not block the
    // test.
    EXPECT_FALSE(requestSetup(window));
    QMessageBox* box = alert(QStringLiteral("Document Setup Unavailable"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Cannot change dimensions. Original document dimensions not available or invalid. "
                             "Ensure a document is fully loaded."));
    // Deleted so that the last check, which searches by the same title, could only find a new box.
    delete box;
    // No key editor: nothing at all.
    keyWindow = nullptr;
    root->editing().panelState().updateKeyWindow(nullptr);
    EXPECT_FALSE(requestSetup(window));
    EXPECT_FALSE(alert(QStringLiteral("Document Setup Unavailable")));
}

TEST_F(SetupSheetsTest, PagesBeyondTheBudgetOpenSaveAndExportWithinIt)
{
    // 1000 x 1000 inches: its thumbnails are drawn smaller, its JPEG page is
    // written at the resolution its pixels allow, and the save goes through.
    EditorWindowController* window = open(write("huge.qmrf", makeCard(1, 96, 1000, 1'000'000, 1'000'000, 1)));
    ASSERT_TRUE(window);
    makeKey(window);
    EditorDocument& document = window->document();
    // The edit makes the document draw its thumbnail anew; without it the stored picture would
    // still be there.
    ASSERT_TRUE(document.handler().moveSite(QStringLiteral("site-0-0"), 10, 10, &document.undoStack()));
    settle(window);
    const QImage thumbnail = document.handler().thumbnails().value(0);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_NE(thumbnail.size(), QSize(24, 32)); // drawn again, not the stored one
    // The result tests as false when the save went through, hence the negated assertion.
    ASSERT_FALSE(document.handler().save(document.wrapper().get()));

    // A page of 60 x 60 inches is 324 million pixels at 300 dpi: it is
    // drawn a band at a time, at a resolution that keeps within the budget.
    for (double inches : {1000.0, 60.0}) {
        QMRFFile page = makeCard(1, 96, 1000, inches * 1000, inches * 1000, 1);
        JpegExporter exporter;
        QSignalSpy finished(&exporter, &JpegExporter::finished);
        // The exporter works on a shared, constant copy of the page, so `page` itself is not
        // touched while the export runs.
        auto snapshot = std::make_shared<const QMRFFile>(page);
        ASSERT_TRUE(exporter.start(snapshot, document.pageSource().pages(snapshot, SiteArtwork::Download::never),
                                   folder.filePath("huge")));
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 60000));
        // The signal carries the outcome as its first argument. A page left out would show in
        // failedPages or as a missing file, so both are checked beside the status.
        const auto outcome = finished.first().first().value<JpegExportOutcome>();
        EXPECT_EQ(outcome.status, JpegExportOutcome::Status::exported) << inches;
        EXPECT_EQ(outcome.failedPages, QList<int>{}) << inches;
        EXPECT_EQ(outcome.written.size(), 1) << inches;
    }
}

TEST_F(SetupSheetsTest, ToolPageSizeGivesTheSheetsDocument)
{
    const QString path = write("letter.qmrf", letterAt500());
    // Copied before anything changes, so the sheet and the tool start from the same bytes.
    QFile::copy(path, folder.filePath("tool.qmrf"));
    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    makeKey(window);
    DocumentSetupWindowController* sheet = requestSetup(window);
    ASSERT_TRUE(sheet);
    // The height stays at 11 and "Resize Objects" stays ticked, which is what the tool's
    // `page-size 17 11` asks for.
    typeInto(sheet->widthField(), "17");
    sheet->confirm();
    settle(window);

    QTemporaryDir home;
    // Six commands, four lines of output: `state` prints one and the three refused sizes one each,
    // while the accepted size and `save` print nothing. Refusals do not make the run fail.
    ToolRun run = runQmrfTool(home, {"edit", folder.filePath("tool.qmrf")},
                              {.input = "page-size 17 11\nstate\npage-size 0 11\npage-size -2 11\n"
                                        "page-size 17 word\nsave\n"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QList<QJsonObject> lines;
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts))
        lines << QJsonDocument::fromJson(line.toUtf8()).object();
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    // One step with an empty name, as the sheet leaves in the window.
    EXPECT_EQ(lines[0]["undo"].toArray(), QJsonArray{""});
    EXPECT_TRUE(lines[0]["edited"].toBool());
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(lines[i]["refused"].toString(), QStringLiteral("page-size")) << i;

    QFile file(folder.filePath("tool.qmrf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto parsed = QMRFFile::parse(file.readAll());
    ASSERT_TRUE(parsed);
    // The tool's result is read from the file it saved, the sheet's from the open document. The
    // numbers must be equal, not just near.
    const auto& byTool = parsed->zedocument.greetingCard.panels;
    const auto& bySheet = documentOf(window).zedocument.greetingCard.panels;
    ASSERT_EQ(byTool.size(), bySheet.size());
    for (qsizetype p = 0; p < byTool.size(); ++p) {
        EXPECT_EQ(byTool[p].layoutWidth, bySheet[p].layoutWidth);
        EXPECT_EQ(byTool[p].layoutHeight, bySheet[p].layoutHeight);
        for (qsizetype s = 0; s < byTool[p].sites.size(); ++s)
            EXPECT_EQ(byTool[p].sites[s].placement, bySheet[p].sites[s].placement) << p << " " << s;
    }

    // --keep-objects leaves the sites; a line it cannot read stops the run.
    run = runQmrfTool(home, {"edit", path}, {.input = "page-size 17 11 --keep-objects\nstate\npage-size 17\n"});
    // `page-size 17` lacks the height. The run stops there with 2, after `state` has already
    // printed its line.
    EXPECT_EQ(run.exitCode, 2);
    lines.clear();
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts))
        lines << QJsonDocument::fromJson(line.toUtf8()).object();
    ASSERT_EQ(lines.size(), 1) << run.out.toStdString();
    // The site keeps its length of 425; scaled along with the page it would be 850.
    EXPECT_EQ(lines[0]["sites"].toArray()[0].toObject()["length"].toDouble(), 425);
}

// The sheet refuses, with its reason, every size the reader would refuse
// (at 500 layout units an inch no page is wider than 8192 inches, and none is
// under a tenth), and takes the largest and the smallest page it can open;
// `qmrf-tool edit page-size` keeps the same rule in the same words.
TEST_F(SetupSheetsTest, TheSheetTakesOnlySizesThatOpenAgain)
{
    const QString path = write("letter.qmrf", letterAt500());
    // The tool gets a copy of its own, taken while the page is still 8.5 × 11.
    QFile::copy(path, folder.filePath("tool.qmrf"));
    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    makeKey(window);
    // Both messages begin with "Width: ", seven characters that the tool's reason does not have;
    // mid(7) below cuts them off.
    const QString larger = QStringLiteral("Width: The width must be at most 8192.0 in: no page is larger.");
    const QString smaller = QStringLiteral("Width: The width must be at least 0.1 in: no page is smaller.");
    // The refused sizes come first and leave the page alone; the three accepted ones are then
    // applied one after the other to the same document.
    const struct {
        const char* typed;
        QString says; // empty: taken
    } cases[] = {{"100000", larger}, {"8192.01", larger}, {"0.001", smaller}, {"0.09", smaller},
                 {"8192", {}},       {"0.1", {}},         {"3.5", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new sheet for each case, because the one before was cancelled or confirmed.
        DocumentSetupWindowController* sheet = requestSetup(window);
        ASSERT_TRUE(sheet);
        typeInto(sheet->widthField(), QString::fromLatin1(c.typed));
        EXPECT_EQ(sheet->isWidthValid(), c.says.isEmpty());
        EXPECT_EQ(sheet->okButton()->isEnabled(), c.says.isEmpty());
        EXPECT_EQ(sheet->refusalLabel()->isVisible(), !c.says.isEmpty());
        // For an accepted size the text has to be empty too, not just hidden.
        EXPECT_EQ(sheet->refusalLabel()->text(), c.says);
        if (!c.says.isEmpty()) {
            sheet->cancel();
            continue;
        }
        sheet->confirm();
        settle(window);
        // What the sheet took, the reader opens again.
        const QMRFFile& document = documentOf(window);
        // No reason given means that the reader would accept the pages.
        EXPECT_EQ(DesignLimits::impossiblePagesReason(document), std::nullopt);
        // Written and parsed again, since the rule has to hold for the stored form as well as for
        // the document in memory.
        const auto written = document.serialize();
        ASSERT_TRUE(written);
        const auto read = QMRFFile::parse(written.value());
        ASSERT_TRUE(read);
        EXPECT_EQ(DesignLimits::impossiblePagesReason(*read), std::nullopt);
    }
    // The steppers keep to the rule too: a step below the least size is refused.
    DocumentSetupWindowController* sheet = requestSetup(window);
    ASSERT_TRUE(sheet);
    typeInto(sheet->widthField(), "0.1");
    // A full step down would lead from 0.1 to 0, which is no size; the field has to keep a valid
    // one.
    sheet->widthStepper()->stepDown();
    EXPECT_TRUE(sheet->isWidthValid()) << "the stepper stops at the least size";
    sheet->cancel();

    QTemporaryDir home;
    // Too wide, too small and just allowed in both directions. The two refusals print a line each,
    // and the last size is the one saved.
    const ToolRun run = runQmrfTool(home, {"edit", folder.filePath("tool.qmrf")},
                                    {.input = "page-size 100000 2\npage-size 0.001 0.001\npage-size 8192 0.1\nsave\n"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QList<QJsonObject> lines;
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts))
        lines << QJsonDocument::fromJson(line.toUtf8()).object();
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_EQ(lines[0]["reason"].toString(), larger.mid(7));
    // Both numbers of `0.001 0.001` are too small; the reason given is that for the width.
    EXPECT_EQ(lines[1]["reason"].toString(), smaller.mid(7));
    QFile file(folder.filePath("tool.qmrf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto saved = QMRFFile::parse(file.readAll());
    ASSERT_TRUE(saved);
    EXPECT_EQ(DesignLimits::impossiblePagesReason(*saved), std::nullopt);
    // The widest page the rule allows: 8192 × 500 = 4,096,000 units.
    EXPECT_EQ(saved->zedocument.greetingCard.panels[0].layoutWidth, 8192.0 * 500);
}

TEST_F(SetupSheetsTest, CalendarSheetFollowsItselfAndItsDateReachesEveryOutput)
{
    // The folder makes this a calendar: the page itself is a plain card of 5 × 7 inches.
    const QString path = write("Backup/Blanks/Calendars/Monthly/cal.qmrf", makeCard(1, 300, 1000, 5000, 7000, 1));
    EditorWindowController* window = editors->openEditor(path);
    ASSERT_TRUE(window);
    window->show();
    // Attached before the document settles, because the sheet may be offered as soon as loading is
    // done and the signal would then be missed.
    QSignalSpy presented(window, &EditorWindowController::calendarSetupPresented);
    window->document().settle(true);
    ASSERT_TRUE(waitFor([&] { return presented.count() == 1; }));
    CalendarSetupWindowController* sheet = window->calendarSetupController();
    ASSERT_TRUE(sheet);
    // The signal and the visible sheet are waited for separately, as one need not come with the
    // other.
    ASSERT_TRUE(waitFor([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Calendar Setup"));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_GE(sheet->width(), 350);
    if (qEnvironmentVariableIsSet("QUILLORY_SCREENSHOTS"))
        sheet->grab().save(qEnvironmentVariable("QUILLORY_SCREENSHOTS") + "/calendar-setup.png");

    // Today, its month and its year; the locale's own month names.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(sheet->selectedDate(), today);
    // The box counts its entries from 0, QDate its months from 1.
    EXPECT_EQ(sheet->monthBox()->currentIndex(), today.month() - 1);
    EXPECT_EQ(sheet->yearBox()->value(), today.year());
    EXPECT_EQ(sheet->yearBox()->text(), QString::number(today.year()));
    EXPECT_EQ(sheet->monthBox()->count(), 12);
    EXPECT_EQ(sheet->monthBox()->itemText(0), QLocale::system().standaloneMonthName(1));

    // Month and year keep the day where they can.
    const struct {
        QDate from;
        int month; // index, or -1
        int year;  // or 0
        QDate to;
    } steps[] = {
        {QDate(2025, 1, 31), 1, 0, QDate(2025, 2, 28)},   {QDate(2024, 1, 31), 1, 0, QDate(2024, 2, 29)},
        {QDate(2024, 2, 29), -1, 2025, QDate(2025, 2, 28)}, {QDate(2024, 3, 15), 5, 0, QDate(2024, 6, 15)},
        {QDate(2024, 3, 15), -1, 0, QDate(2024, 3, 15)},
    };
    for (const auto& s : steps) {
        // Picking a day has to move both boxes; after that the boxes are changed and have to move
        // the calendar. The two directions must not overwrite each other.
        sheet->calendar()->setSelectedDate(s.from);
        EXPECT_EQ(sheet->monthBox()->currentIndex(), s.from.month() - 1);
        EXPECT_EQ(sheet->yearBox()->value(), s.from.year());
        if (s.month >= 0)
            sheet->monthBox()->setCurrentIndex(s.month);
        if (s.year)
            sheet->yearBox()->setValue(s.year);
        EXPECT_EQ(sheet->selectedDate(), s.to) << s.from.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(sheet->calendar()->selectedDate(), s.to);
    }
    // The year has no bounds; the year 0 has no dates and leaves the date.
    sheet->yearBox()->setValue(0);
    EXPECT_EQ(sheet->selectedDate(), QDate(2024, 3, 15));
    // Puts the year box back in step with the date before the sheet is used further.
    sheet->yearBox()->setValue(2024);

    QTest::mouseClick(sheet->helpButton(), Qt::LeftButton);
    EXPECT_EQ(root->helpBook().openedAnchors(), QStringList{"2142"});

    // Before OK the calendar shows its loading page everywhere.
    EditorDocument& document = window->document();
    EXPECT_EQ(window->editorView()->mainContent().scene().calendarContent(), CalendarPageContent::loadingPage);
    // Page 0 as drawn before a month is chosen. It is the counterpart for the comparisons below,
    // which ask whether an output looks more like the month or like this.
    const QImage loading = document.pages(SiteArtwork::Download::never)(0, 72);

    QSignalSpy built(window, &EditorWindowController::contentViewBuilt);
    sheet->calendar()->setSelectedDate(QDate(2024, 2, 10));
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    // Checked directly after the click and once more after settling: the content is built anew
    // once, and nothing later may build it a second time.
    EXPECT_EQ(built.count(), 1);
    EXPECT_EQ(window->calendarStartDate(), QDate(2024, 2, 10));
    EXPECT_EQ(window->editorView()->mainContent().scene().calendarContent(), CalendarPageContent::monthGrid);
    settle(window);
    EXPECT_EQ(built.count(), 1);
    const QImage month = document.pages(SiteArtwork::Download::never)(0, 72);
    ASSERT_FALSE(month.isNull());
    // The thumbnail is much smaller than the page, so it is judged by likeness and not by equal
    // pixels.
    EXPECT_TRUE(closerTo(document.handler().thumbnails().value(0), month, loading));

    // The JPEG export draws the month too.
    JpegExporter exporter;
    QSignalSpy finished(&exporter, &JpegExporter::finished);
    // The exporter makes the file name from the base name and the page, here cal_Page1.jpg.
    ASSERT_TRUE(document.startJpegExport(exporter, folder.filePath("cal")));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 60000));
    const QImage exported(folder.filePath("cal_Page1.jpg"));
    // 5 × 300 and 7 × 300 pixels.
    ASSERT_EQ(exported.size(), QSize(1500, 2100));
    // JPEG changes pixels slightly, so likeness is asked for here too; scaling the page down first
    // shortens the comparison.
    EXPECT_TRUE(closerTo(exported.scaled(500, 700), month, loading));

    // Offered once: a later change does not show it again.
    ASSERT_TRUE(document.handler().moveSite(QStringLiteral("site-0-0"), 10, 10, &document.undoStack()));
    settle(window);
    EXPECT_EQ(presented.count(), 1);
    EXPECT_FALSE(window->calendarSetupController());
}

// What a screen reader meets in the sheet: every control it can work is
// named by what it is, never left bare or named by its value; the month
// picker reads "Month" with the month as its value.
TEST_F(SetupSheetsTest, EveryControlOfTheCalendarSheetIsNamed)
{
    // Installed before the accessible interfaces are asked for, as Qt keeps an interface once it
    // is made.
    PickerNames::install();
    // Built without an editor window, with a fixed date and the English locale, so the names
    // expected below do not depend on the machine or the day.
    CalendarSetupWindowController sheet(QDate(2026, 3, 5), {}, *settings, {}, QLocale(QLocale::English), nullptr);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Maps the name of a control to its value, while `bare` collects the class names of controls
    // that have no name.
    QMap<QString, QString> valueOf;
    QStringList bare;
    // A std::function, because the lambda calls itself for the children.
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child)
                continue;
            // The roles listed are those a user can operate. Other nodes need no name here but are
            // still walked, since controls may lie inside them.
            switch (child->role()) {
            case QAccessible::PushButton:
            case QAccessible::ButtonMenu:
            case QAccessible::SpinBox:
            case QAccessible::ComboBox:
            case QAccessible::CheckBox:
            case QAccessible::RadioButton: {
                const QString name = child->text(QAccessible::Name);
                if (name.isEmpty())
                    bare << QString::fromLatin1(child->object() ? child->object()->metaObject()->className() : "?");
                else
                    valueOf[name] = child->text(QAccessible::Value);
                break;
            }
            default: break;
            }
            walk(child);
        }
    };
    walk(QAccessible::queryAccessibleInterface(&sheet));
    EXPECT_TRUE(bare.isEmpty()) << bare.join(", ").toStdString();
    // Requires these names to be present, so a walk that found nothing at all cannot pass.
    for (const char* name : {"Previous Month", "Next Month", "Calendar Year", "Month", "Year", "OK", "Cancel",
                             "Get help with calendar setup"})
        EXPECT_TRUE(valueOf.contains(QString::fromLatin1(name))) << name << " among " << valueOf.keys().join(", ").toStdString();
    EXPECT_EQ(valueOf.value("Month"), "March");
    EXPECT_EQ(valueOf.value("Year"), "2026");
    // Asks the box directly as well, so a different control named "Month" would not satisfy the
    // test.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet.monthBox())->text(QAccessible::Name), "Month")
        << "the month picker is named by its value";
}

// The calendar's own arrows and the Month and Year boxes show one month: two
// presses of "Next Month" from December move the boxes to February of the
// next year, OK makes that month, and the grid of days is named after it.
TEST_F(SetupSheetsTest, TheCalendarsArrowsAndItsBoxesShowOneMonth)
{
    // Filled by the sheet's callback; without a value at the end, confirm() did not report a date.
    std::optional<QDate> made;
    CalendarSetupWindowController sheet(
        QDate(2026, 12, 30), [&](std::optional<QDate> date) { made = date; }, *settings, {},
        QLocale(QLocale::English), nullptr);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Object names that QCalendarWidget gives its own parts. Should Qt rename them, the assertions
    // stop the test before a null pointer is used.
    auto* next = sheet.findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
    ASSERT_TRUE(next);
    next->click();
    // December 2026 to January 2027 to February 2027, so the year has to change along the way. The
    // index 1 below is February, counted from 0.
    next->click();
    EXPECT_EQ(sheet.displayedMonthIndex(), 1);
    EXPECT_EQ(sheet.displayedYear(), 2027);
    auto* grid = sheet.findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->accessibleName(), "Days of February 2027");
    // No day was clicked: the month displayed is what OK must report, not the December date the
    // sheet began with.
    sheet.confirm();
    ASSERT_TRUE(made.has_value());
    // The day kept where the month has it, else the month's last.
    EXPECT_EQ(*made, QDate(2027, 2, 28));
}

TEST_F(SetupSheetsTest, CancellingTheCalendarSheetClosesTheWindow)
{
    for (bool escape : {false, true}) {
        // Each round gets a file of its own, c0 and c1, in a folder that makes it a calendar.
        const QString path = write(QStringLiteral("Backup/Layouts/Other Projects/Calendars/c%1.qmrf").arg(int(escape)),
                                   makeCard(1, 300, 1000, 5000, 7000, 1));
        // Closing deletes the window; the QPointer turns null then, where a plain pointer would
        // dangle.
        QPointer<EditorWindowController> window = editors->openEditor(path);
        ASSERT_TRUE(window);
        window->show();
        window->document().settle(true);
        ASSERT_TRUE(waitFor([&] { return window->calendarSetupController() && window->calendarSetupController()->isVisible(); }));
        QSignalSpy closed(window.data(), &EditorWindowController::windowClosed);
        CalendarSetupWindowController* sheet = window->calendarSetupController();
        if (escape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        // The window may be gone before the signal is looked at, so its absence counts as closed
        // too.
        ASSERT_TRUE(waitFor([&] { return closed.count() == 1 || !window; })) << escape;
        // Carries out pending deleteLater() calls now, so that the null check does not depend on
        // when the event loop gets to them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window) << escape;
    }
}

// Once its month is chosen a calendar shows its whole page fitted into the
// window, as any page opened shows, from its top left corner.
TEST_F(SetupSheetsTest, ACalendarOpensFittedToTheWindowLikeAnyPage)
{
    // A landscape page of 11 × 8.5 inches without sites. The same content serves as a plain
    // document and as a calendar, so the two zooms can be compared.
    const QMRFFile letter = makeCard(1, 300, 1000, 11000, 8500, 0);
    EditorWindowController* plain = open(write("Documents/plain.qmrf", letter));
    ASSERT_TRUE(plain);
    // Kept as a number, because the plain window is closed before the calendar opens.
    const double fitted = plain->editorView()->zoom();
    plain->close();

    EditorWindowController* window = open(write("Backup/Blanks/Calendars/Monthly Calendar.qmrf", letter));
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitFor([&] { return window->calendarSetupController() && window->calendarSetupController()->isVisible(); }));
    window->calendarSetupController()->calendar()->setSelectedDate(QDate(2026, 12, 1));
    QTest::mouseClick(window->calendarSetupController()->okButton(), Qt::LeftButton);
    settle(window);
    QTest::qWait(50);

    EditorView* view = window->editorView();
    ASSERT_EQ(view->mainContent().scene().calendarContent(), CalendarPageContent::monthGrid);
    // 11 × 300 and 8.5 × 300 pixels.
    EXPECT_EQ(view->physicalCanvasSize(), QSizeF(3300, 2550));
    // Compared both with the formula for the present window and with the plain page, so a fit made
    // for an earlier size of the window would be noticed.
    EXPECT_DOUBLE_EQ(view->zoom(), EditorZoom::zoomToFit(view->physicalCanvasSize(), view->scrollViewSize()));
    EXPECT_DOUBLE_EQ(view->zoom(), fitted);
    EXPECT_EQ(view->mainContent().scrollOffset(), QPointF(0, 0));
    // The keyboard goes on in the window, on the page, without a click.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == &view->mainContent().canvasView(); }));
    EXPECT_EQ(QApplication::activeWindow(), window);
    if (qEnvironmentVariableIsSet("QUILLORY_SCREENSHOTS"))
        window->grab().save(qEnvironmentVariable("QUILLORY_SCREENSHOTS") + "/calendar-opened.png");
}

namespace {

// A calendar of the sample catalogue, where the library keeps it, and what it shows set up.
struct SavedCalendarCase {
    // Also becomes part of the test's name and the name of the saved file, so it has to be made of
    // plain letters and digits.
    const char* name;
    const char* sample; // under the built sample content
    const char* library; // under the library folder of the test
    // The day picked in the sheet, and the date expected again after reopening.
    QDate start;
    // What the canvas must report once the month is set, and again after reopening.
    CalendarPageContent content;
};

// GoogleTest finds this by argument lookup and prints the name of the case instead of its raw
// bytes.
void PrintTo(const SavedCalendarCase& c, std::ostream* os)
{
    *os << c.name;
}

// The share of pixels of `area` whose grey differs by more than `threshold`.
double differingIn(const QImage& a, const QImage& b, QRect area, int threshold = 96)
{
    // Cuts the area to the image, so that pixel() is not called outside it.
    area &= a.rect();
    // Pictures of different sizes, or an area outside the picture, count as wholly different.
    if (a.size() != b.size() || area.isEmpty())
        return 1.0;
    qint64 differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            differing += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > threshold ? 1 : 0;
    }
    // Multiplied as 64-bit numbers, so that large areas do not overflow an int.
    return double(differing) / (qint64(area.width()) * area.height());
}

// Lays the page on white. Drawn pages may be transparent where nothing is drawn, and the
// comparison by qGray would read such pixels as black.
QImage onPaper(const QImage& page)
{
    QImage image(page.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, page);
    return image;
}

} // namespace

// Takes over the dialogs and helpers of the sheet tests and adds the parameter; each TEST_P below
// runs once for each listed calendar.
class SavedCalendarTest : public SetupSheetsTest, public ::testing::WithParamInterface<SavedCalendarCase> {};

// A calendar set up, added to, saved outside the library and opened again
// is the same calendar: its grid at the month chosen with what was added,
// in the window and through the tool, without asking for its month again.
// What is added to a template is drawn and selectable as on a blank.
TEST_P(SavedCalendarTest, OpensAgainAtItsMonthWithWhatWasAdded)
{
    const SavedCalendarCase& c = GetParam();
    const QString sample = QStringLiteral(QUILLORY_BINARY_DIR "/sample-content/") + c.sample;
    ASSERT_TRUE(QFileInfo::exists(sample)) << "build the sample-content target";
    const QString path = folder.filePath(c.library);
    // QFile::copy creates no folders, so the path has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(QFile::copy(sample, path));

    EditorWindowController* window = editors->openEditor(path);
    ASSERT_TRUE(window);
    window->show();
    window->document().settle(true);
    ASSERT_TRUE(waitFor([&] { return window->calendarSetupController() && window->calendarSetupController()->isVisible(); }));
    // Taken before the date is chosen, as the picture a thumbnail must not resemble at the end.
    const QImage loading = onPaper(window->document().pages(SiteArtwork::Download::never)(0, 72));
    window->calendarSetupController()->calendar()->setSelectedDate(c.start);
    QTest::mouseClick(window->calendarSetupController()->okButton(), Qt::LeftButton);
    settle(window);
    CanvasScene& scene = window->editorView()->mainContent().scene();
    ASSERT_EQ(scene.calendarContent(), c.content);
    // The month without the added text, against which the text is looked for next.
    const QImage setUp = onPaper(window->document().pages(SiteArtwork::Download::never)(0, 72));

    // Insert > Text, as the menu posts it.
    makeKey(window);
    // Counted before the insertion, as a template may bring sites of its own.
    const qsizetype sitesBefore = sitesOf(window).size();
    center.post(NotificationNames::requestInsertTextObject);
    settle(window);
    ASSERT_EQ(sitesOf(window).size(), sitesBefore + 1);
    // The new site is expected at the end of the list. Its id is what finds it again after saving.
    const QString added = sitesOf(window).last().id();
    SiteItem* item = scene.siteItem(added);
    ASSERT_TRUE(item) << "the new text is not on the canvas";
    const QPointF middle = item->sceneBoundingRect().center();
    // The topmost item in the middle of the text has to be the text itself; something of the
    // template lying over it would take the click.
    EXPECT_EQ(scene.siteItemAt(middle), item) << "the new text cannot be selected";
    const QImage withText = onPaper(window->document().pages(SiteArtwork::Download::never)(0, 72));
    // Turns canvas points into pixels of the 72-dpi picture: a canvas 3300 wide and a picture 792
    // wide give 0.24.
    const double toPage = withText.width() / scene.canvasSize().width();
    const QRect textArea = QRectF(item->sceneBoundingRect().topLeft() * toPage,
                                  item->sceneBoundingRect().bottomRight() * toPage).toAlignedRect();
    // More than 2 % of the pixels in the text's own box must have changed clearly.
    EXPECT_GT(differingIn(withText, setUp, textArea), 0.02) << "the new text is not drawn";

    // File > Save As... outside the library, File > Close.
    const QString saved = folder.filePath(QStringLiteral("Documents/%1.qmrf").arg(c.name));
    QDir().mkpath(folder.filePath("Documents"));
    dialogs.answer = saved;
    ASSERT_TRUE(window->showSaveAsPanel());
    if (qEnvironmentVariableIsSet("QUILLORY_SCREENSHOTS"))
        QFile::copy(saved, qEnvironmentVariable("QUILLORY_SCREENSHOTS") + "/saved-" + c.name + ".qmrf");
    // Reopening waits until the old window is really deleted, so what is seen afterwards comes
    // from the saved file.
    QPointer<EditorWindowController> closing(window);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitFor([&] { return !closing; }));

    // File > Open... the saved file: the same calendar, its month kept.
    EditorWindowController* reopened = editors->openEditor(saved);
    ASSERT_TRUE(reopened);
    // Attached before the window is shown, so a sheet offered during loading would be counted.
    QSignalSpy presented(reopened, &EditorWindowController::calendarSetupPresented);
    reopened->show();
    settle(reopened);
    // Gives a late sheet time to appear; a check for zero made too early would pass without
    // meaning.
    QTest::qWait(50);
    EXPECT_EQ(presented.count(), 0) << "the month is asked for again";
    EXPECT_EQ(reopened->calendarStartDate(), c.start);
    CanvasScene& again = reopened->editorView()->mainContent().scene();
    EXPECT_EQ(again.calendarContent(), c.content);
    EXPECT_TRUE(again.siteItem(added));
    const QImage reopenedPage = onPaper(reopened->document().pages(SiteArtwork::Download::never)(0, 72));
    // Up to 0.2 % of the pixels may differ clearly between the page before saving and the one
    // after.
    EXPECT_LT(differingIn(reopenedPage, withText, withText.rect()), 0.002);
    // The page list shows it too.
    ASSERT_TRUE(waitFor([&] { return !reopened->document().handler().thumbnails().value(0).isNull(); }));
    // The list's picture has to resemble the month with the text more than the loading page.
    EXPECT_TRUE(closerTo(reopened->document().handler().thumbnails().value(0), withText, loading));

    // The tool draws the month kept, which --calendar-start still overrides.
    const auto render = [&](const QString& name, const QStringList& options) {
        const QString out = folder.filePath(name);
        const ToolRun run = runQmrfTool(folder, QStringList{"render", saved, out, "--dpi", "36"} + options);
        EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
        return onPaper(QImage(out));
    };
    const QImage kept = render("kept.png", {});
    const QImage same = render("same.png", {"--calendar-start", c.start.toString("yyyy-MM")});
    // Two months later as a counterpart: if the tool drew no month at all, the two pictures before
    // would be equal as well.
    const QImage other = render("other.png", {"--calendar-start", c.start.addMonths(2).toString("yyyy-MM")});
    ASSERT_FALSE(kept.isNull());
    // Both name the same month, one from the file and one from the option, so the pictures must
    // match pixel for pixel.
    EXPECT_EQ(kept, same);
    // Harvest's orange days on cream differ little in grey.
    EXPECT_GT(differingIn(kept, other, kept.rect(), 32), 0.001) << "no grid of the month kept";
}

// A catalogue calendar copied out of the library under another name opens as
// the calendar it is: its month is asked for and its grid drawn for it.
TEST_P(SavedCalendarTest, ACopyOutsideTheLibraryOpensAsTheCalendar)
{
    const SavedCalendarCase& c = GetParam();
    const QString sample = QStringLiteral(QUILLORY_BINARY_DIR "/sample-content/") + c.sample;
    ASSERT_TRUE(QFileInfo::exists(sample)) << "build the sample-content target";
    // The library the program itself looks in, which is not necessarily under the test's folder.
    const std::optional<QString> library = LibraryLocation::backupFolder();
    ASSERT_TRUE(library);
    const QString stored = *library + QLatin1Char('/') + c.sample;
    QDir().mkpath(QFileInfo(stored).absolutePath());
    // Puts the catalogue's file into the library, while the file to be opened lies outside it
    // under a name that says nothing of a calendar.
    ASSERT_TRUE(QFile::copy(sample, stored));
    // Runs however the test ends, also when an assertion returns early. A file left behind would
    // make the copy above fail in a later run, as QFile::copy does not overwrite.
    const auto forget = qScopeGuard([&] { QFile::remove(stored); });
    const QString copy = folder.filePath(QStringLiteral("Documents/Ours.qmrf"));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    ASSERT_TRUE(QFile::copy(sample, copy));

    EditorWindowController* window = editors->openEditor(copy);
    ASSERT_TRUE(window);
    window->show();
    window->document().settle(true);
    // The sheet's appearance is the proof that the copy was recognised, since neither its folder
    // nor its name gives that away.
    ASSERT_TRUE(waitFor([&] { return window->calendarSetupController() && window->calendarSetupController()->isVisible(); }))
        << "the copy is opened as a plain design";
    window->calendarSetupController()->calendar()->setSelectedDate(c.start);
    QTest::mouseClick(window->calendarSetupController()->okButton(), Qt::LeftButton);
    settle(window);
    EXPECT_EQ(window->editorView()->mainContent().scene().calendarContent(), c.content);
    // The date has to reach the window as well as the canvas, because it is the window that is
    // asked for it.
    EXPECT_EQ(window->calendarStartDate(), c.start);
}

// One case for each kind of calendar page tested: a month grid alone, a panel with a month grid
// and a panel with a year grid. The last function names the tests after the case, so a failure
// reads as Monthly, Harvest or Carnival.
INSTANTIATE_TEST_SUITE_P(
    Calendars, SavedCalendarTest,
    ::testing::Values(
        SavedCalendarCase{"Monthly", "Blanks/Calendars/Monthly Calendar.qmrf",
                          "Backup/Blanks/Calendars/Monthly Calendar.qmrf", QDate(2027, 5, 1),
                          CalendarPageContent::monthGrid},
        SavedCalendarCase{"Harvest", "Layouts/Other Projects/Calendars/Harvest 998P14_982055e.qmrf",
                          "Backup/Layouts/Other Projects/Calendars/Harvest 998P14_982055e.qmrf", QDate(2027, 5, 1),
                          CalendarPageContent::panelWithMonthGrid},
        SavedCalendarCase{"Carnival", "Layouts/Other Projects/Calendars/Carnival P14_B1148E.qmrf",
                          "Backup/Layouts/Other Projects/Calendars/Carnival P14_B1148E.qmrf", QDate(2027, 7, 1),
                          CalendarPageContent::panelWithYearGrid}),
    [](const auto& info) { return std::string(info.param.name); });

// The sheet writes and reads sizes as the user's locale does: its decimal
// sign, and the other of "." and "," too where it cannot be a grouping; a
// text refused says why in words beside the greyed OK.
TEST_F(SetupSheetsTest, SizesAreShownAndTypedInTheUsersLocaleAndARefusalIsSaid)
{
    EditorWindowController* window = open(write("letter.qmrf", letterAt500()));
    ASSERT_TRUE(window);
    makeKey(window);
    // A QLocale built without arguments is the current default; it is kept to be put back at the
    // end.
    const QLocale before;
    // In "5.5" a German reader's point cannot be a grouping sign, as one digit follows, so it is
    // taken as the decimal sign. In "1.500" three digits follow: it could mean 1500 or 1.5 and is
    // refused. The comma in English works the same way.
    const struct {
        const char* locale;
        const char* shown;
        const char* typed;
        double value; // NAN: refused
    } cases[] = {
        {"de_DE", "8,5", "5,5", 5.5},   {"de_DE", "8,5", "5.5", 5.5},   {"de_DE", "8,5", "1.500", NAN},
        {"en_US", "8.5", "5.5", 5.5},   {"en_US", "8.5", "5,5", 5.5},   {"en_US", "8.5", "1,500", NAN},
        {"fr_FR", "8,5", "5.5", 5.5},   {"fr_FR", "8,5", "cinq", NAN},  {"fr_FR", "8,5", "0", NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed + "\"");
        // Set before the sheet is requested, so that the text it starts with is already written in
        // this locale.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        DocumentSetupWindowController* sheet = requestSetup(window);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->widthField()->text(), QString::fromLatin1(c.shown));
        // The width field shows how a size is written, the height field how one is read.
        typeInto(sheet->heightField(), QString::fromLatin1(c.typed));
        QLabel* refusal = sheet->refusalLabel();
        ASSERT_TRUE(refusal);
        // NAN is equal to nothing, itself included, so the refused cases are told by isnan and not
        // by a comparison.
        if (std::isnan(c.value)) {
            EXPECT_FALSE(sheet->isHeightValid());
            EXPECT_FALSE(sheet->okButton()->isEnabled());
            EXPECT_TRUE(refusal->isVisible()) << "OK greyed without a word";
            // The text names the field it is about, as one label serves the whole sheet.
            EXPECT_TRUE(refusal->text().startsWith(QStringLiteral("Height: "))) << refusal->text().toStdString();
            EXPECT_EQ(refusal->accessibleName(), refusal->text());
        } else {
            EXPECT_TRUE(sheet->isHeightValid());
            EXPECT_DOUBLE_EQ(sheet->heightValue(), c.value);
            EXPECT_TRUE(sheet->okButton()->isEnabled());
            EXPECT_FALSE(refusal->isVisible()) << refusal->text().toStdString();
        }
        // Throws the typed height away, so the next case starts from 8.5 × 11 again.
        sheet->cancel();
        QTest::qWait(10);
    }
    // The default locale holds for the whole process, and tests that run later rely on the former
    // one.
    QLocale::setDefault(before);
}
