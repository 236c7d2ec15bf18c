// The floating toolbars in an editor window: a double click brings the text's
// toolbar and its requests change what the user asked for only, run by run
// through every control; the frame's
// toolbar replaces the picture (or reports a file that is none) and the photo
// is dragged inside its frame.
#include "Screenshot.h"
#include "Alerts.h"
#include "FileDialogAnswer.h"
#include "EditorWindowFixture.h"

#include "app/AppServices.h"
#include "app/EditorWindowManager.h"
#include "app/WindowManager.h"
#include "canvas/CanvasScene.h"
#include "canvas/PageImageRenderer.h"
#include "canvas/SiteItem.h"
#include "canvas/SiteRequests.h"
#include "canvas/TextEditing.h"
#include "canvas/TextEditorItem.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "document/SiteLookup.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "editor/FrameFormattingToolbar.h"
#include "editor/SiteToolbarOverlay.h"
#include "editor/TextFormattingToolbar.h"
#include "editor/ToolbarControls.h"
#include "editor/SiteStatsOverlayView.h"
#include "library/ContentType.h"
#include "library/DataHelper.h"
#include "library/LibraryLocation.h"
#include "library/SiteArtwork.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"
#include "WaitFor.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QColorDialog>
#include <QComboBox>
#include <QAbstractItemView>
#include <QStyleOptionSpinBox>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QGraphicsSceneMouseEvent>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

using namespace testeditor;

namespace {

using testwait::waitFor;

// The front of the sample Balloons card: "Happy " in Zapf Chancery, crimson,
// 53 pt, then "Birthday!" in Helvetica Bold, navy, 45 pt. The two runs share
// no family, size, colour or weight.
RichText happyBirthday()
{
    RichText::Attributes happy;
    happy.fontName = QStringLiteral("ZapfChancery");
    happy.size = 53;
    happy.foreground = QColor(220, 20, 60);
    RichText::Attributes birthday;
    birthday.fontName = QStringLiteral("Helvetica-Bold");
    birthday.size = 45;
    birthday.foreground = QColor(0, 0, 128);
    return RichText(QStringLiteral("Happy Birthday!"), QList<RichText::Run>{{0, 6, happy}, {6, 9, birthday}});
}

// Each run's text and formatting, for a failure to show.
std::string describe(const RichText& text)
{
    QStringList runs;
    for (const RichText::Run& run : text.runs()) {
        const RichText::Attributes& a = run.attributes;
        runs << QStringLiteral("\"%1\" %2 (%3) %4 pt %5%6 u%7 s%8 %9 bg %10 kern %11 align %12")
                    .arg(text.plainText().mid(run.start, run.length), a.fontName, a.family)
                    .arg(a.size)
                    .arg(a.bold ? "bold " : "", a.italic ? "italic" : "")
                    .arg(a.underline)
                    .arg(a.strikethrough)
                    .arg(a.foreground ? a.foreground->name() : QStringLiteral("-"),
                         a.background ? a.background->name(QColor::HexArgb) : QStringLiteral("-"))
                    .arg(a.kern ? QString::number(*a.kern) : QStringLiteral("-"))
                    .arg(a.alignment ? int(*a.alignment) : -1);
    }
    return runs.join(QStringLiteral(" | ")).toStdString();
}

// Works `control` as a user does: with the mouse, or through the action its
// accessible offers a screen reader (Toggle for a toggle, Increase for the
// arrows, the menu of the family box, Press for a colour well).
void operate(QWidget* control, bool accessibly)
{
    if (accessibly) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(accessible && accessible->actionInterface()) << qPrintable(control->accessibleName());
        const QStringList offered = accessible->actionInterface()->actionNames();
        for (const QString& name : {QAccessibleActionInterface::toggleAction(),
                                    QAccessibleActionInterface::increaseAction(),
                                    QAccessibleActionInterface::showMenuAction(),
                                    QAccessibleActionInterface::pressAction()}) {
            if (offered.contains(name)) {
                accessible->actionInterface()->doAction(name);
                return;
            }
        }
        FAIL() << qPrintable(control->accessibleName()) << " offers " << qPrintable(offered.join(", "));
    }
    if (auto* stepper = qobject_cast<ToolbarStepper*>(control)) {
        QStyleOptionSpinBox option;
        option.initFrom(stepper);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        option.frame = false;
        const QRect up = stepper->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, stepper);
        QTest::mouseClick(stepper, Qt::LeftButton, {}, up.center());
        return;
    }
    QTest::mouseClick(control, Qt::LeftButton);
}

} // namespace

class SiteToolbarWindowTest : public EditorWindowFixture {
protected:

    // A card page with a frame ("frame") in its middle.
    EditorWindowController* openCard()
    {
        QMRFFile card = makeCard(1, 300, 1000, 5000, 7000, 1);
        Site& frame = card.zedocument.greetingCard.panels[0].sites[0];
        frame.type = 2560;
        frame.siteUUID = QStringLiteral("frame");
        frame.placement.length = 2000;
        frame.placement.breadth = 2000;
        const QString path = folder.filePath("card.qmrf");
        writeDocument(path, card);
        EditorWindowController* window = editors->openEditor(path);
        if (!window)
            return nullptr;
        window->resize(1000, 800);
        window->document().settle(true);
        keyWindow = window->windowHandle();
        root->editing().panelState().updateKeyWindow(keyWindow);
        QApplication::setActiveWindow(window);
        QTest::qWait(20);
        return window;
    }

    QStringList steps(EditorWindowController* window) const
    {
        QStringList texts;
        const QUndoStack& stack = window->document().undoStack();
        for (int i = 0; i < stack.index(); ++i)
            texts << stack.text(i);
        return texts;
    }

};

TEST_F(SiteToolbarWindowTest, ADoubleClickOnATextBringsItsToolbar)
{
    EditorWindowController* window = openCard();
    ASSERT_TRUE(window);
    EditorMainContentView& content = window->editorView()->mainContent();
    const std::optional<QString> id = window->document().insertNewText(0, QStringLiteral("Helvetica"));
    ASSERT_TRUE(id);
    QTest::qWait(20);
    SiteItem* item = content.scene().siteItem(*id);
    ASSERT_TRUE(item);
    EXPECT_TRUE(content.toolbarOverlay().toolbars().isEmpty()) << "selecting alone shows none";

    EditorCanvasView& view = content.canvasView();
    const QPoint at = view.mapFromScene(item->geometry().effectiveCentre());
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<TextFormattingToolbar*>(content.toolbarOverlay().toolbar(*id)); }));
    auto* toolbar = qobject_cast<TextFormattingToolbar*>(content.toolbarOverlay().toolbar(*id));
    ASSERT_TRUE(waitFor([&] { return toolbar->isVisible(); }));
    // Above the text, where the canvas put its entry.
    ASSERT_EQ(content.siteToolbars().size(), 1);
    const SiteToolbarData entry = content.siteToolbars().constFirst();
    const QPointF expected = view.mapFromScene(entry.position);
    EXPECT_TRUE(waitFor([&] { return toolbar->geometry() == content.toolbarOverlay().targetGeometry(*id); }));
    EXPECT_NEAR(QRectF(toolbar->geometry()).center().x(), expected.x(), 1.5);
    EXPECT_NEAR(QRectF(toolbar->geometry()).center().y(), expected.y(), 1.5);
    screenshot(*window, "text-toolbar");

    // Bold posts one request that differs from the entry's attributes in isBold alone.
    QList<TextAttributes> posted;
    QObject context;
    center.addObserver(NotificationNames::requestTextAttributeChange, &context, [&](const Notification& n) {
        const auto change = n.userInfo.value("change").value<TextAttributeChange>();
        EXPECT_EQ(change.attribute, TextAttribute::bold);
        posted.append(change.value);
    });
    const TextAttributes shown = std::get<SiteToolbarData::Text>(entry.type).attributes;
    EXPECT_EQ(toolbar->attributes(), shown) << "the toolbar shows the formatting at the caret";
    QTest::mouseClick(toolbar->styleButton("Bold"), Qt::LeftButton);
    ASSERT_EQ(posted.size(), 1);
    TextAttributes bold = shown;
    bold.isBold = true;
    EXPECT_EQ(posted[0], bold);

    // Moving the caret hands the toolbar new values; none goes back to the text.
    TextEditorItem* editor = content.textEditing().editor();
    ASSERT_TRUE(editor);
    editor->setSelection({0, 0});
    editor->setSelection({1, 2});
    QTest::qWait(20);
    EXPECT_EQ(posted.size(), 1);
    content.textEditing().cancel();
    ASSERT_TRUE(waitFor([&] { return content.toolbarOverlay().toolbars().isEmpty(); }));
}

TEST_F(SiteToolbarWindowTest, TheFrameToolbarReplacesThePictureAndThePhotoIsDragged)
{
    EditorWindowController* window = openCard();
    ASSERT_TRUE(window);
    EditorMainContentView& content = window->editorView()->mainContent();
    CanvasScene& scene = content.scene();
    root->editing().selectionManager().selectWithGroup("frame");
    root->editing().selectionManager().setEditingFrameSiteID(QStringLiteral("frame"));
    ASSERT_TRUE(waitFor([&] { return qobject_cast<FrameFormattingToolbar*>(content.toolbarOverlay().toolbar("frame")); }));
    auto* toolbar = qobject_cast<FrameFormattingToolbar*>(content.toolbarOverlay().toolbar("frame"));
    QToolButton* replace = toolbar->button(FrameToolbarButton::Action::replace);
    const QString png = folder.filePath("photo.png");
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(200, 40, 40));
    ASSERT_TRUE(photo.save(png));
    const QString notAPicture = folder.filePath("notes.txt");
    {
        QFile text(notAPicture);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture at all\n");
    }
    // Past the pause that folds a burst of presses into one dialog.
    auto afterThePause = [] { QTest::qWait(1100); };

    // Cancel, and a second press while the dialog is open: nothing changes.
    int asked = 0;
    scene.setFrameImageChooser([&] {
        ++asked;
        EXPECT_TRUE(CanvasScene::isChoosingFrameImage());
        QTest::mouseClick(replace, Qt::LeftButton);
        return QString();
    });
    QTest::mouseClick(replace, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(steps(window).isEmpty());

    // A file that is no picture is reported; the frame stays as it was.
    afterThePause();
    scene.setFrameImageChooser([&] { return notAPicture; });
    QTest::mouseClick(replace, Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return !alerts("Cannot Insert Picture").isEmpty(); }));
    EXPECT_TRUE(alerts("Cannot Insert Picture").constFirst()->text().contains("notes.txt"));
    EXPECT_TRUE(steps(window).isEmpty());
    EXPECT_FALSE(scene.siteItem("frame")->frameAttributes().placedImage);
    alerts("Cannot Insert Picture").constFirst()->accept();

    // A picture becomes the frame's.
    afterThePause();
    scene.setFrameImageChooser([&] { return png; });
    QTest::mouseClick(replace, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return steps(window) == QStringList{"Change Frame Image"}; })) << steps(window).join(", ").toStdString();
    window->document().settle(true);
    ASSERT_TRUE(waitFor([&] { return scene.siteItem("frame") && scene.siteItem("frame")->frameAttributes().placedImage; }));
    screenshot(*window, "frame-toolbar");

    // A drag of 20 on the photo moves the photo, one step; the frame stays.
    const QMRFFile& before = *window->document().handler().qmrfFile();
    const auto pivot = before.zedocument.greetingCard.panels[0].sites[0].placement.pivot;
    const QPointF centre = scene.siteItem("frame")->geometry().effectiveCentre();
    auto mouse = [&](QEvent::Type type, QPointF pos) {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(pos);
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        QCoreApplication::sendEvent(&scene, &event);
    };
    mouse(QEvent::GraphicsSceneMousePress, centre);
    mouse(QEvent::GraphicsSceneMouseMove, centre + QPointF(8, 0));
    mouse(QEvent::GraphicsSceneMouseMove, centre + QPointF(20, 0));
    EXPECT_EQ(scene.siteItem("frame")->frameAttributes().offset, QSizeF(20, 0)) << "the photo follows the pointer";
    EXPECT_EQ(steps(window).size(), 1) << "nothing is written during the drag";
    mouse(QEvent::GraphicsSceneMouseRelease, centre + QPointF(20, 0));
    EXPECT_EQ(steps(window), QStringList({"Change Frame Image", "Transform Frame Image"}));
    const auto& after = window->document().handler().qmrfFile()->zedocument.greetingCard.panels[0].sites[0];
    EXPECT_EQ(after.placement.pivot.x, pivot.x);
    EXPECT_EQ(after.placement.pivot.y, pivot.y);
    ASSERT_TRUE(after.photoPlacement);
    EXPECT_GT(after.photoPlacement->delta.x, 0) << "the photo moved right inside the frame";
    EXPECT_EQ(after.photoPlacement->delta.y, 0);

    // The zoom button from the window: one request, one step.
    QTest::mouseClick(toolbar->button(FrameToolbarButton::Action::zoomIn), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return steps(window).size() == 3; }));
    EXPECT_EQ(steps(window).last(), "Transform Frame Image");
}

// A frame from the frames picker is a photo frame like a design's own: the
// catalogue keeps the frames' files in "Photo Frames", whose path once made
// them graphics (type 512) that took no picture. The picker's insert request
// names the kind; the frame gets its toolbar, takes a picture by Replace
// Image, and is saved and drawn with the picture inside.
TEST_F(SiteToolbarWindowTest, AFrameFromThePickerTakesAPictureByReplaceImage)
{
    const std::optional<QString> library = LibraryLocation::backupFolder();
    ASSERT_TRUE(library);
    const QString wooden = *library + QStringLiteral("/Graphics/Photo Frames/Wooden.png");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(wooden).absolutePath()));
    // A brown ring, clear inside.
    QImage ring(120, 120, QImage::Format_ARGB32);
    ring.fill(QColor(120, 70, 20));
    for (int y = 20; y < 100; ++y) {
        for (int x = 20; x < 100; ++x)
            ring.setPixelColor(x, y, Qt::transparent);
    }
    ASSERT_TRUE(ring.save(wooden));
    const QString png = folder.filePath("photo.png");
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(200, 40, 40));
    ASSERT_TRUE(photo.save(png));

    QMRFFile card = makeCard(4, 96, 4096, 17408, 22528, 0);
    card.zedocument.greetingCard.projectType = ProjectType::greetingCard;
    const QString path = write(QStringLiteral("frames.qmrf"), card);
    EditorWindowController* window = openKey(path);
    ASSERT_TRUE(window);
    window->resize(1000, 800);
    QApplication::setActiveWindow(window);
    EditorMainContentView& content = window->editorView()->mainContent();
    CanvasScene& scene = content.scene();

    // What the frames picker's Insert (and its double click) posts once the file is there.
    DataHelper::postInsertGraphic(center, wooden, ContentType::graphics, DataHelper::SiteType::frame);
    ASSERT_TRUE(waitFor([&] { return sitesOf(window).size() == 1; }));
    const Site inserted = sitesOf(window)[0];
    EXPECT_EQ(inserted.type, 2560);
    EXPECT_EQ(inserted.status, 2560);
    const QString id = inserted.siteUUID.value_or(QString());
    ASSERT_TRUE(waitFor([&] { return scene.siteItem(id) != nullptr; }));
    EXPECT_EQ(content.siteStats().texts().value(0), QStringLiteral("Frame"));

    // A double click on it brings the frame toolbar, whose Replace Image puts the picture inside.
    EditorCanvasView& view = content.canvasView();
    const auto centreOf = [&] { return view.mapFromScene(scene.siteItem(id)->geometry().effectiveCentre()); };
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centreOf());
    ASSERT_TRUE(waitFor([&] { return qobject_cast<FrameFormattingToolbar*>(content.toolbarOverlay().toolbar(id)); }));
    auto* toolbar = qobject_cast<FrameFormattingToolbar*>(content.toolbarOverlay().toolbar(id));
    scene.setFrameImageChooser([&] { return png; });
    QTest::mouseClick(toolbar->button(FrameToolbarButton::Action::replace), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return steps(window).contains(QStringLiteral("Change Frame Image")); }))
        << steps(window).join(", ").toStdString();
    window->document().settle(true);
    ASSERT_TRUE(waitFor([&] { return scene.siteItem(id) && scene.siteItem(id)->frameAttributes().placedImage; }));
    EXPECT_EQ(sitesOf(window).size(), 1) << "the picture is the frame's, not a new object";

    // Saved and read back: one frame holding the picture, drawn inside the ring.
    ASSERT_FALSE(window->document().handler().save(window->document().wrapper().get()));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const auto reread = QMRFFile::parse(saved.readAll());
    ASSERT_TRUE(reread);
    const auto& sites = reread->zedocument.greetingCard.panels[0].sites;
    ASSERT_EQ(sites.size(), 1);
    EXPECT_EQ(sites[0].type, 2560);
    EXPECT_TRUE(sites[0].photoPath && !sites[0].photoPath->isEmpty());
    const SiteArtwork embeddedOnly;
    PageRenderOptions options;
    options.artwork = &embeddedOnly;
    const RenderedPage page = renderPageImage(&*reread, 0, 72, options);
    ASSERT_FALSE(page.image.isNull());
    const QColor middle = page.image.pixelColor(page.image.width() / 2, page.image.height() / 2);
    EXPECT_GT(middle.red(), 150) << qPrintable(middle.name());
    EXPECT_LT(middle.green(), 90) << qPrintable(middle.name());
}

TEST_F(SiteToolbarWindowTest, ReplaceImageOpensInThePicturesFolderThenWhereTheLastPictureCameFrom)
{
    // The user's Pictures folder, as the desktop names it.
    const QString pictures = folder.filePath("My Pictures");
    ASSERT_TRUE(QDir().mkpath(pictures));
    // Beside the folders the test run names there (its own Documents).
    const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
    QByteArray named;
    {
        QFile file(userDirs);
        if (file.open(QIODevice::ReadOnly))
            named = file.readAll();
    }
    ASSERT_FALSE(named.contains("XDG_PICTURES_DIR"));
    {
        QFile file(userDirs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(named + "XDG_PICTURES_DIR=\"" + QFile::encodeName(pictures) + "\"\n");
    }
    const auto forget = qScopeGuard([&] {
        QFile file(userDirs);
        if (file.open(QIODevice::WriteOnly))
            file.write(named);
    });
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), pictures);
    const QString holiday = folder.filePath("Holiday");
    ASSERT_TRUE(QDir().mkpath(holiday));
    const QString png = holiday + QStringLiteral("/beach.png");
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 200));
    ASSERT_TRUE(photo.save(png));

    EditorWindowController* window = openCard();
    ASSERT_TRUE(window);
    EditorMainContentView& content = window->editorView()->mainContent();
    root->editing().selectionManager().selectWithGroup("frame");
    root->editing().selectionManager().setEditingFrameSiteID(QStringLiteral("frame"));
    ASSERT_TRUE(waitFor([&] { return qobject_cast<FrameFormattingToolbar*>(content.toolbarOverlay().toolbar("frame")); }));
    auto* toolbar = qobject_cast<FrameFormattingToolbar*>(content.toolbarOverlay().toolbar("frame"));
    QToolButton* replace = toolbar->button(FrameToolbarButton::Action::replace);

    // Presses Replace Image and answers its file dialog (the real one): the
    // folder it opened in is noted, then `pick` is chosen, or none.
    const auto replaceWith = [&](const QString& pick) {
        QString openedIn;
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            answer.stop();
            openedIn = dialog->directory().absolutePath();
            if (pick.isEmpty()) {
                dialog->reject();
                return;
            }
            answerFileDialog(*dialog, pick); // the dialog's Open
        });
        answer.start();
        QTest::mouseClick(replace, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return !answer.isActive(); })) << "no dialog";
        return openedIn;
    };
    EXPECT_EQ(replaceWith(png), pictures);
    ASSERT_TRUE(waitFor([&] { return steps(window) == QStringList{"Change Frame Image"}; }));
    QTest::qWait(1100); // past the pause that folds a burst of presses into one dialog
    EXPECT_EQ(replaceWith({}), holiday) << "the folder of the picture chosen last";
}

// Each control of the text toolbar, clicked or worked through its accessible
// action on a selection of two runs, changes its own attribute on each run and
// nothing else: every run keeps the rest of its formatting on the page and in
// the saved document. Before, the control's whole value, taken from the first
// character, went on the whole selection, and "Birthday!" became Zapf
// Chancery, crimson, 53 pt.
TEST_F(SiteToolbarWindowTest, EveryControlChangesOnlyItsOwnAttributeOnEachRun)
{
    // At 72 dpi the toolbar shows the document's own sizes.
    QMRFFile card = makeCard(1, 72, 1000, 5000, 7000, 1);
    Site& greeting = card.zedocument.greetingCard.panels[0].sites[0];
    greeting.type = 8;
    greeting.siteUUID = QStringLiteral("greeting");
    greeting.placement.length = 4000;
    greeting.placement.breadth = 1200;
    greeting.keyedData = happyBirthday();
    const QString path = write(QStringLiteral("balloons.qmrf"), card);
    EditorWindowController* window = openKey(path);
    ASSERT_TRUE(window);
    window->resize(1000, 800);
    QApplication::setActiveWindow(window);
    window->document().settle(true);
    EditorMainContentView& content = window->editorView()->mainContent();
    const RichText original = sitesOf(window)[0].keyedData.value_or(RichText());
    ASSERT_EQ(original.runs().size(), 2);
    const int length = original.length();

    // A family neither run has.
    const QStringList& families = TextFormattingToolbar::fontFamilies();
    const QString family = families.contains("DejaVu Serif") ? QStringLiteral("DejaVu Serif") : families.value(0);
    ASSERT_FALSE(family.isEmpty());
    using Toolbar = TextFormattingToolbar;
    struct Control {
        const char* name;
        std::function<QWidget*(Toolbar&)> widget;
        std::function<void(RichText::Attributes&)> change; // what each run undergoes
        std::function<void(Toolbar&)> finish = {};           // a dialog or list the control opened
    };
    auto pickColour = [](ToolbarColorWell* well, QColor colour) {
        ASSERT_TRUE(waitFor([&] { return well->dialog() != nullptr; }));
        well->dialog()->setCurrentColor(colour);
        well->dialog()->accept();
    };
    const Control controls[] = {
        {"Bold", [](Toolbar& t) { return t.styleButton("Bold"); }, [](auto& a) { a.bold = true; }},
        {"Italic", [](Toolbar& t) { return t.styleButton("Italic"); }, [](auto& a) { a.italic = true; }},
        {"Underline", [](Toolbar& t) { return t.styleButton("Underline"); }, [](auto& a) { a.underline = 1; }},
        {"Strikethrough", [](Toolbar& t) { return t.styleButton("Strikethrough"); },
         [](auto& a) { a.strikethrough = 1; }},
        {"Center", [](Toolbar& t) { return t.alignmentButton(RichText::Alignment::Center); },
         [](auto& a) { a.alignment = RichText::Alignment::Center; }},
        {"Font Size", [](Toolbar& t) { return t.sizeStepper(); }, [](auto& a) { a.size += 1; }},
        {"Character Spacing", [](Toolbar& t) { return t.spacingStepper(); },
         [](auto& a) { a.kern = Toolbar::spacingStep; }},
        {"Font Family", [](Toolbar& t) { return t.familyBox(); }, [&](auto& a) { a.family = family; },
         [&](Toolbar& t) {
             QAbstractItemView* list = t.familyBox()->view();
             ASSERT_TRUE(waitFor([&] { return list->isVisible(); }));
             // The list takes no click that could be the release of the one that opened it.
             QTest::qWait(QApplication::doubleClickInterval() + 50);
             const QModelIndex row = list->model()->index(int(families.indexOf(family)), 0);
             list->scrollTo(row);
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
         }},
        {"Font Color", [](Toolbar& t) { return t.fontColorWell(); }, [](auto& a) { a.foreground = QColor(0, 128, 0); },
         [&](Toolbar& t) { pickColour(t.fontColorWell(), QColor(0, 128, 0)); }},
        {"Highlight Color", [](Toolbar& t) { return t.highlightColorWell(); },
         [](auto& a) { a.background = QColor(255, 255, 0); },
         [&](Toolbar& t) { pickColour(t.highlightColorWell(), QColor(255, 255, 0)); }},
    };

    EditorCanvasView& view = content.canvasView();
    for (const Control& control : controls) {
        for (const bool accessibly : {false, true}) {
            const std::string what = std::string(control.name) + (accessibly ? " (accessible action)" : " (click)");
            SCOPED_TRACE(what);
            // Edit the text and select all of it.
            SiteItem* item = content.scene().siteItem("greeting");
            ASSERT_TRUE(item);
            QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(item->geometry().effectiveCentre()));
            ASSERT_TRUE(waitFor([&] { return qobject_cast<Toolbar*>(content.toolbarOverlay().toolbar("greeting")); }));
            auto* toolbar = qobject_cast<Toolbar*>(content.toolbarOverlay().toolbar("greeting"));
            TextEditorItem* editor = content.textEditing().editor();
            ASSERT_TRUE(editor);
            editor->setSelection({0, length});
            EXPECT_TRUE(waitFor([&] { return toolbar->mixed() != TextAttributeSet(); }));
            // Two families, sizes, colours and weights: none is shown as the selection's.
            EXPECT_EQ(toolbar->familyBox()->currentIndex(), -1);
            EXPECT_TRUE(toolbar->familyBox()->placeholderText().isEmpty());
            EXPECT_TRUE(toolbar->sizeText()->text().isEmpty());
            EXPECT_FALSE(toolbar->styleButton("Bold")->isChecked()) << "a click turns bold on for all";
            EXPECT_FALSE(toolbar->fontColorWell()->color().isValid());

            QWidget* widget = control.widget(*toolbar);
            ASSERT_TRUE(widget);
            operate(widget, accessibly);
            if (control.finish)
                control.finish(*toolbar);
            const RichText expected = original.withAttributes(0, length, control.change);
            ASSERT_TRUE(waitFor([&] { return content.textEditing().session()->displayText() == expected; }))
                << describe(*content.textEditing().session()->displayText()) << "\n not " << describe(expected);
            EXPECT_EQ(RichText::fromTextDocument(*editor->document()), expected) << "as the editor shows it";
            if (!accessibly) {
                // Past the toolbar's fade-in.
                QTest::qWait(SiteToolbarOverlay::transitionDurationMs + 100);
                screenshot(*window, QStringLiteral("toolbar-%1").arg(QString::fromLatin1(control.name).toLower().replace(' ', '-')));
            }

            // Stored and saved: each run keeps its own family, size and colour.
            content.textEditing().commit();
            window->document().settle(true);
            QSignalSpy written(window, &EditorWindowController::saveFinished);
            ASSERT_TRUE(window->saveCurrentDocument());
            ASSERT_TRUE(waitFor([&] { return !written.isEmpty(); }));
            ASSERT_TRUE(written[0][0].toBool());
            QFile saved(path);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            const auto reread = QMRFFile::parse(saved.readAll());
            ASSERT_TRUE(reread);
            const RichText stored = reread->zedocument.greetingCard.panels[0].sites[0].keyedData.value_or(RichText());
            ASSERT_EQ(stored.runs().size(), expected.runs().size());
            for (qsizetype run = 0; run < stored.runs().size(); ++run) {
                const RichText::Attributes& got = stored.runs()[run].attributes;
                const RichText::Attributes& want = expected.runs()[run].attributes;
                EXPECT_EQ(got.family, want.family) << "run " << run;
                EXPECT_EQ(got.size, want.size) << "run " << run;
                EXPECT_EQ(got.foreground, want.foreground) << "run " << run;
            }
            EXPECT_EQ(stored, expected) << describe(stored) << "\n not " << describe(expected);

            // Back to the two runs as they were for the next control.
            QUndoStack& undo = window->document().undoStack();
            while (undo.canUndo())
                undo.undo();
            window->document().settle(true);
            ASSERT_EQ(sitesOf(window)[0].keyedData, original);
            // The canvas shows it again once it has rebuilt.
            ASSERT_TRUE(waitFor([&] {
                const SiteItem* shown = content.scene().siteItem("greeting");
                return shown && shown->site().keyedData == original;
            }));
        }
    }
}
