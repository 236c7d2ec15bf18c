// Text edits in an editor window, driven with the mouse, the keyboard and the
// menus, read back from the saved file and its rendered page: arc text (its
// lines, its place on the page, its clicks and its undo names), the box of a
// text typed into, one undo step per text edit, and typing over a selection.
#include "EditorWindowFixture.h"

#include "app/AppMenus.h"
#include "canvas/CanvasScene.h"
#include "canvas/PageImageRenderer.h"
#include "canvas/SiteItem.h"
#include "canvas/TextEditSession.h"
#include "canvas/TextEditing.h"
#include "editing/EditingServices.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "editor/SiteStatsOverlayView.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QUndoStack>

#include <cmath>

using namespace testeditor;

class TextEditsWindowTest : public EditorWindowFixture {
protected:
    static constexpr double unitsPerInch = 4096;
    static inline const QColor berry{150, 20, 70};
    static inline const QColor navy{20, 30, 120};

    static RichText::Attributes runFont(const QString& family, double size, QColor colour, bool bold = false)
    {
        RichText::Attributes a;
        a.family = family;
        a.fontName = family;
        a.size = size;
        a.foreground = colour;
        a.bold = bold;
        a.alignment = RichText::Alignment::Center;
        return a;
    }

    // A 4.25 × 5.5 in card page at 96 dpi, as the sample greeting cards are.
    static QMRFFile quarterCard()
    {
        QMRFFile card = makeCard(1, 96, unitsPerInch, 4.25 * unitsPerInch, 5.5 * unitsPerInch);
        return card;
    }

    // A text site whose box is `box` (inches from the page's top left).
    static Site textSite(const QString& id, const QRectF& box, const RichText& text)
    {
        Site site;
        site.type = 8;
        site.siteUUID = id;
        site.keyedData = text;
        site.placement.length = box.width() * unitsPerInch;
        site.placement.breadth = box.height() * unitsPerInch;
        site.placement.pivot.x = (box.center().x() - 4.25 / 2) * unitsPerInch;
        site.placement.pivot.y = (box.center().y() - 5.5 / 2) * unitsPerInch;
        site.placement.type = 1;
        return site;
    }

    // "Happy" over "Birthday!", each line in a colour of its own, where the
    // front of the sample birthday card has it.
    static RichText twoLines()
    {
        return RichText(QStringLiteral("Happy\nBirthday!"),
                        {{0, 6, runFont("Times", 40, berry)}, {6, 9, runFont("Helvetica", 34, navy, true)}});
    }

    static bool near(QColor a, QColor b, int tolerance)
    {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
               && std::abs(a.blue() - b.blue()) <= tolerance;
    }

    // The pixels of `image` (drawn on white) near `colour`.
    static QList<QPoint> inkOf(const QImage& image, QColor colour, int tolerance = 60)
    {
        QList<QPoint> points;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 200 && near(image.pixelColor(x, y), colour, tolerance))
                    points << QPoint(x, y);
        return points;
    }

    static QRect boundsOf(const QList<QPoint>& points)
    {
        QRect r;
        for (const QPoint& p : points)
            r |= QRect(p, QSize(1, 1));
        return r;
    }

    EditorWindowController* openCard(const QMRFFile& card, const QString& name = QStringLiteral("card.qmrf"))
    {
        path = write(name, card);
        EditorWindowController* window = openKey(path);
        if (!window)
            return nullptr;
        window->resize(1200, 1000);
        window->show();
        QApplication::setActiveWindow(window);
        QTest::qWait(30);
        return window;
    }

    static EditorMainContentView& content(EditorWindowController* window)
    {
        return window->editorView()->mainContent();
    }

    // The mouse on the canvas at `at` (scene units), as the user clicks there.
    static void click(EditorWindowController* window, QPointF at, bool twice = false)
    {
        EditorCanvasView& view = content(window).canvasView();
        view.centerOn(at);
        const QPoint onScreen = view.mapFromScene(at);
        if (twice)
            QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, onScreen);
        else
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onScreen);
        QTest::qWait(20);
    }

    // Keys typed into the canvas, where the text being edited has the focus.
    static void typeKeys(EditorWindowController* window, const QString& text)
    {
        QTest::keyClicks(content(window).canvasView().viewport(), text);
    }
    static void key(EditorWindowController* window, const char* sequence)
    {
        QTest::keySequence(content(window).canvasView().viewport(), QKeySequence(QString::fromLatin1(sequence)));
    }

    SiteItem* item(EditorWindowController* window, const QString& id) const
    {
        return content(window).scene().siteItem(id);
    }

    // The centre of a site's box in scene units.
    QPointF boxCentre(EditorWindowController* window, const QString& id) const
    {
        SiteItem* site = item(window, id);
        return site ? site->mapToScene(site->geometry().effectiveCentre()) : QPointF();
    }

    QAction* menu(const char* title)
    {
        editors->menus().refresh();
        return editors->menus().action(title);
    }

    // Saves through the File menu and reads the file back.
    QMRFFile saveAndRead(EditorWindowController* window)
    {
        menu("Save")->trigger();
        EXPECT_TRUE(testwait::waitFor([&] { return !window->document().handler().isDocumentEdited(); }));
        window->document().settle(true);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QMRFResult<QMRFFile> parsed = QMRFFile::parse(file.readAll());
        EXPECT_TRUE(parsed.hasValue());
        return parsed ? std::move(parsed).value() : QMRFFile();
    }

    static const Site* siteIn(const QMRFFile& file, const QString& id)
    {
        for (const Site& site : file.zedocument.greetingCard.panels[0].sites)
            if (site.siteUUID == id)
                return &site;
        return nullptr;
    }

    // The page of `file` rendered at `resolution`, on white.
    static QImage rendered(const QMRFFile& file, double resolution)
    {
        const RenderedPage page = renderPageImage(&file, 0, resolution);
        QImage white(page.image.size(), QImage::Format_ARGB32);
        white.fill(Qt::white);
        QPainter painter(&white);
        painter.drawImage(0, 0, page.image);
        return white;
    }

    QString path;
};

TEST_F(TextEditsWindowTest, ArcLinesStandOneUnderTheOtherOnThePageAndTheMenuNamesTheirSteps)
{
    QMRFFile card = quarterCard();
    card.zedocument.greetingCard.panels[0].sites.append(textSite("greeting", QRectF(0.3, 2.6, 3.65, 1.6), twoLines()));
    EditorWindowController* window = openCard(card);
    ASSERT_TRUE(window);
    const double resolution = 72;

    // Straight, the two lines give this much ink each.
    const QImage straight = rendered(card, resolution);
    const qsizetype straightHappy = inkOf(straight, berry).size();
    const qsizetype straightBirthday = inkOf(straight, navy).size();
    ASSERT_GT(straightHappy, 200);
    ASSERT_GT(straightBirthday, 200);

    click(window, boxCentre(window, "greeting"));
    ASSERT_EQ(root->editing().selectionManager().selectedSiteIDs(), QSet<QString>{"greeting"});
    const struct {
        const char* command;
        qint64 stored;
    } arcs[] = {{"Arc Up", 2}, {"Arc Down", 4}};
    for (const auto& arc : arcs) {
        SCOPED_TRACE(arc.command);
        ASSERT_TRUE(menu(arc.command) && menu(arc.command)->isEnabled());
        menu(arc.command)->trigger();
        EXPECT_EQ(menu("Undo")->text(), QStringLiteral("Undo ") + QLatin1String(arc.command));
        const QMRFFile saved = saveAndRead(window);
        ASSERT_TRUE(siteIn(saved, "greeting"));
        EXPECT_EQ(siteIn(saved, "greeting")->placement.type, arc.stored);

        const QImage page = rendered(saved, resolution);
        const QList<QPoint> happy = inkOf(page, berry);
        const QList<QPoint> birthday = inkOf(page, navy);
        // Whole: near the ink of the straight lines, less only as far as the
        // arc is drawn smaller to keep to its box (letters drawn over each
        // other, or off the page, give much less).
        EXPECT_GT(happy.size(), straightHappy * 0.6);
        EXPECT_GT(birthday.size(), straightBirthday * 0.6);
        // On the page, inside its edges.
        const QRect all = boundsOf(happy) | boundsOf(birthday);
        EXPECT_TRUE(QRect(QPoint(1, 1), page.size() - QSize(2, 2)).contains(all)) << all.x() << "," << all.y();
        // One under the other: in the middle of the arc, "Happy" ends above
        // where "Birthday!" starts.
        const int middle = all.center().x();
        int happyBottom = -1;
        int birthdayTop = page.height();
        for (const QPoint& p : happy)
            if (std::abs(p.x() - middle) < 10)
                happyBottom = std::max(happyBottom, p.y());
        for (const QPoint& p : birthday)
            if (std::abs(p.x() - middle) < 10)
                birthdayTop = std::min(birthdayTop, p.y());
        EXPECT_LT(happyBottom, birthdayTop);
        EXPECT_GE(happyBottom, 0);
    }
    ASSERT_TRUE(menu("Remove Arc")->isEnabled());
    menu("Remove Arc")->trigger();
    EXPECT_EQ(menu("Undo")->text(), QStringLiteral("Undo Remove Arc"));
    menu("Undo")->trigger();
    EXPECT_EQ(menu("Undo")->text(), QStringLiteral("Undo Arc Down"));
    EXPECT_EQ(menu("Redo")->text(), QStringLiteral("Redo Remove Arc"));
}

TEST_F(TextEditsWindowTest, ALongTypedLineWrapsAtThePageEdgeAndItsArcLiesOnThePage)
{
    EditorWindowController* window = openCard(quarterCard());
    ASSERT_TRUE(window);
    menu("Text...")->trigger();
    // The new text is selected and on the canvas.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QSet<QString> ids = root->editing().selectionManager().selectedSiteIDs();
        return ids.size() == 1 && !content(window).scene().isBuilding() && item(window, *ids.cbegin());
    }));
    const QString id = *root->editing().selectionManager().selectedSiteIDs().cbegin();
    click(window, boxCentre(window, id), true);
    ASSERT_TRUE(content(window).textEditing().session());
    key(window, "Ctrl+A");
    typeKeys(window, QStringLiteral("Congratulations and best wishes to the whole wonderful family"));
    // Clicking the empty paper ends the edit; the box takes what was typed
    // last as the edit is stored, whether or not its measure came round.
    click(window, QPointF(5, 5) * item(window, id)->geometry().page().pointScale);
    ASSERT_FALSE(content(window).textEditing().session());

    const double pageWidth = 4.25 * unitsPerInch;
    QMRFFile saved = saveAndRead(window);
    const Site* site = siteIn(saved, id);
    ASSERT_TRUE(site);
    ASSERT_EQ(site->keyedData->plainText(), "Congratulations and best wishes to the whole wonderful family");
    EXPECT_LE(std::abs(site->placement.pivot.x) + site->placement.length / 2, pageWidth / 2 + 1)
        << "the box stays on the page: " << site->placement.length / unitsPerInch << " in wide";

    const double resolution = 72;
    const qsizetype straightInk = inkOf(rendered(saved, resolution), Qt::black).size();
    ASSERT_GT(straightInk, 300);

    click(window, boxCentre(window, id));
    ASSERT_TRUE(menu("Arc Up")->isEnabled());
    menu("Arc Up")->trigger();
    saved = saveAndRead(window);
    const QImage page = rendered(saved, resolution);
    const QList<QPoint> ink = inkOf(page, Qt::black);
    // Drawn smaller to keep to its box, but whole.
    EXPECT_GT(ink.size(), straightInk * 0.4) << "whole, its lines not drawn over each other";
    EXPECT_TRUE(QRect(QPoint(1, 1), page.size() - QSize(2, 2)).contains(boundsOf(ink)));
}

TEST_F(TextEditsWindowTest, ADrawnLetterTakesTheClickAndTheEmptyBoxLetsItThrough)
{
    QMRFFile card = quarterCard();
    // A picture under the text, filling the text's box.
    Site under;
    under.type = 512;
    under.siteUUID = QStringLiteral("under");
    under.placement = textSite("x", QRectF(0.4, 2.2, 3.45, 0.45), RichText()).placement;
    card.zedocument.greetingCard.panels[0].sites.append(under);
    Site year = textSite("year", QRectF(0.4, 2.2, 3.45, 0.45),
                         RichText(QStringLiteral("Another year of adventures"), {{0, 26, runFont("Times", 14, navy)}}));
    year.placement.type = 4; // bent downwards
    card.zedocument.greetingCard.panels[0].sites.append(year);
    EditorWindowController* window = openCard(card);
    ASSERT_TRUE(window);

    SiteItem* text = item(window, "year");
    ASSERT_TRUE(text);
    const double resolution = text->geometry().page().pointScale * 72;
    const QImage page = rendered(card, resolution);
    const QRectF box = QRectF(QPointF(0.4, 2.2) * resolution, QSizeF(3.45, 0.45) * resolution);
    // A drawn letter (the arc keeps to its box), and a point of the box far from any letter.
    std::optional<QPoint> outside;
    for (const QPoint& p : inkOf(page, navy, 40)) {
        EXPECT_TRUE(box.adjusted(-2, -2, 2, 2).contains(p)) << "the arc keeps to its box: " << p.x() << "," << p.y();
        if (!outside || p.y() < outside->y())
            outside = p;
    }
    ASSERT_TRUE(outside) << "the arc is drawn";
    const QList<QPoint> ink = inkOf(page, navy, 120);
    std::optional<QPointF> empty;
    for (double y = box.top() + 2; y < box.bottom() - 2 && !empty; y += 2) {
        for (double x = box.left() + 4; x < box.right() - 4 && !empty; x += 4) {
            const bool clear = std::none_of(ink.begin(), ink.end(), [&](const QPoint& p) {
                return std::abs(p.x() - x) < 12 && std::abs(p.y() - y) < 12;
            });
            if (clear)
                empty = QPointF(x, y);
        }
    }
    ASSERT_TRUE(empty) << "the arc leaves part of its box empty";

    const QPointF origin = text->mapToScene(QPointF(0, 0));
    click(window, origin + QPointF(*outside) + QPointF(0.5, 0.5));
    EXPECT_EQ(root->editing().selectionManager().selectedSiteIDs(), QSet<QString>{"year"});
    click(window, origin + *empty);
    EXPECT_EQ(root->editing().selectionManager().selectedSiteIDs(), QSet<QString>{"under"});
}

TEST_F(TextEditsWindowTest, ATextEditIsOneUndoStepGivingBackTextAndBoxTogether)
{
    QMRFFile card = quarterCard();
    card.zedocument.greetingCard.panels[0].sites.append(textSite("greeting", QRectF(0.3, 2.6, 3.65, 1.6), twoLines()));
    EditorWindowController* window = openCard(card);
    ASSERT_TRUE(window);
    // The site as the design file holds it.
    const Site before = *siteIn(*window->document().handler().qmrfFile(), "greeting");

    click(window, boxCentre(window, "greeting"), true);
    ASSERT_TRUE(content(window).textEditing().session());
    key(window, "Ctrl+End");
    typeKeys(window, QStringLiteral(" x"));
    click(window, QPointF(5, 5) * item(window, "greeting")->geometry().page().pointScale);
    ASSERT_FALSE(content(window).textEditing().session());

    EXPECT_EQ(window->document().undoStack().count(), 1);
    EXPECT_EQ(menu("Undo")->text(), QStringLiteral("Undo Change Text"));
    const QMRFFile after = saveAndRead(window);
    const Site edited = *siteIn(after, "greeting");
    EXPECT_EQ(edited.keyedData->plainText(), "Happy\nBirthday! x");
    EXPECT_DOUBLE_EQ(edited.placement.length, before.placement.length) << "the box as it was seen";
    EXPECT_DOUBLE_EQ(edited.placement.breadth, before.placement.breadth);

    menu("Undo")->trigger();
    window->document().settle(true);
    QTest::qWait(20);
    ASSERT_TRUE(item(window, "greeting"));
    EXPECT_EQ(item(window, "greeting")->site().keyedData, before.keyedData) << "the canvas shows the old text";
    const QMRFFile undone = saveAndRead(window);
    EXPECT_EQ(siteIn(undone, "greeting")->keyedData, before.keyedData) << "the text as before the edit";
    EXPECT_EQ(siteIn(undone, "greeting")->placement, before.placement) << "the box as before the edit";
    EXPECT_FALSE(menu("Undo")->isEnabled());

    menu("Redo")->trigger();
    const QMRFFile redone = saveAndRead(window);
    EXPECT_EQ(siteIn(redone, "greeting")->keyedData, edited.keyedData) << "the text as after the edit";
    EXPECT_EQ(siteIn(redone, "greeting")->placement, edited.placement) << "the box as after the edit";
}

TEST_F(TextEditsWindowTest, TextTypedOverASelectionTakesTheFormatOfItsFirstCharacter)
{
    const QColor white(255, 255, 255);
    const QColor gold(200, 160, 40);
    QMRFFile card = quarterCard();
    // Selected from the start and from the end: the first character decides either way.
    const struct {
        const char* what;
        const char* keys;
    } selections[] = {{"select all", "Ctrl+A"}, {"selected backwards", "Shift+Ctrl+Home"}};
    for (const auto& selection : selections) {
        SCOPED_TRACE(selection.what);
        QMRFFile fresh = card;
        fresh.zedocument.greetingCard.panels[0].sites.append(
            textSite("month", QRectF(0.3, 0.5, 3.65, 1.0),
                     RichText(QStringLiteral("January 2027"),
                              {{0, 8, runFont("Helvetica", 30, white, true)}, {8, 4, runFont("Times", 20, gold)}})));
        EditorWindowController* window = openCard(fresh, QString::fromLatin1(selection.what) + ".qmrf");
        ASSERT_TRUE(window);
        click(window, boxCentre(window, "month"), true);
        ASSERT_TRUE(content(window).textEditing().session());
        key(window, "Ctrl+End");
        key(window, selection.keys);
        typeKeys(window, QStringLiteral("Our January"));
        click(window, QPointF(5, 5) * item(window, "month")->geometry().page().pointScale);
        const QMRFFile saved = saveAndRead(window);
        const RichText text = *siteIn(saved, "month")->keyedData;
        EXPECT_EQ(text.plainText(), "Our January");
        for (int at : {0, 10}) {
            const RichText::Attributes a = text.attributesAt(at);
            EXPECT_TRUE(a.bold) << at;
            EXPECT_EQ(a.size, 30) << at;
            EXPECT_EQ(a.foreground, white) << at;
        }
        window->closeKeepingDocument();
        QTest::qWait(20);
    }
}

// The keyboard alone: Tab selects the text, Return, keypad Enter or F2
// start typing at its end, Escape ends it; what was typed is saved.
TEST_F(TextEditsWindowTest, ReturnOrF2OnASelectedTextStartsTypingAtItsEndAndEscapeEndsIt)
{
    const char* starts[] = {"Return", "Enter", "F2"};
    for (const char* start : starts) {
        SCOPED_TRACE(start);
        QMRFFile card = quarterCard();
        card.zedocument.greetingCard.panels[0].sites.append(
            textSite("greeting", QRectF(0.3, 2.6, 3.65, 1.6), twoLines()));
        EditorWindowController* window = openCard(card, QString::fromLatin1(start) + ".qmrf");
        ASSERT_TRUE(window);
        EditorCanvasView& view = content(window).canvasView();
        // The keyboard comes to the page by Tab (a new window starts on it).
        view.clearFocus();
        view.setFocus(Qt::TabFocusReason);
        QTest::keyClick(view.viewport(), Qt::Key_Tab);
        ASSERT_EQ(root->editing().selectionManager().selectedSiteIDs(), QSet<QString>{"greeting"});
        if (QLatin1String(start) == QLatin1String("Enter"))
            QTest::keyClick(view.viewport(), Qt::Key_Enter, Qt::KeypadModifier);
        else
            key(window, start);
        ASSERT_TRUE(content(window).textEditing().session()) << "typing started";
        typeKeys(window, QStringLiteral(" Ann"));
        QTest::keyClick(view.viewport(), Qt::Key_Escape);
        EXPECT_FALSE(content(window).textEditing().session()) << "Escape ended it";
        EXPECT_EQ(root->editing().selectionManager().selectedSiteIDs(), QSet<QString>{"greeting"});
        EXPECT_EQ(menu("Undo")->text(), QStringLiteral("Undo Change Text"));
        const QMRFFile saved = saveAndRead(window);
        ASSERT_TRUE(siteIn(saved, "greeting"));
        EXPECT_EQ(siteIn(saved, "greeting")->keyedData->plainText(), "Happy\nBirthday! Ann");
        window->closeKeepingDocument();
        QTest::qWait(20);
    }
}

// Insert > Text... starts typing in the new text: what is typed replaces "New Text".
TEST_F(TextEditsWindowTest, InsertTextStartsTypingInTheNewText)
{
    EditorWindowController* window = openCard(quarterCard());
    ASSERT_TRUE(window);
    menu("Text...")->trigger();
    ASSERT_TRUE(testwait::waitFor([&] { return content(window).textEditing().session() != nullptr; }));
    const QList<QString> ids = root->editing().selectionManager().selectedSiteIDs().values();
    ASSERT_EQ(ids.size(), 1);
    typeKeys(window, QStringLiteral("Hello"));
    QTest::keyClick(content(window).canvasView().viewport(), Qt::Key_Escape);
    ASSERT_FALSE(content(window).textEditing().session());
    const QMRFFile saved = saveAndRead(window);
    ASSERT_TRUE(siteIn(saved, ids.first()));
    EXPECT_EQ(siteIn(saved, ids.first())->keyedData->plainText(), "Hello");
}

// Shift with the arrows sizes the selection from its top left corner, a
// step of the undo history per key; the arrows alone still move it.
TEST_F(TextEditsWindowTest, ShiftWithTheArrowsResizesTheSelectionOneUndoStepPerKey)
{
    QMRFFile card = quarterCard();
    card.zedocument.greetingCard.panels[0].sites.append(textSite("greeting", QRectF(0.3, 2.6, 3.0, 1.6), twoLines()));
    EditorWindowController* window = openCard(card);
    ASSERT_TRUE(window);
    EditorCanvasView& view = content(window).canvasView();
    // The keyboard comes to the page by Tab (a new window starts on it).
    view.clearFocus();
    view.setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.viewport(), Qt::Key_Tab);
    ASSERT_EQ(root->editing().selectionManager().selectedSiteIDs(), QSet<QString>{"greeting"});
    const auto placement = [&] { return siteIn(*window->document().handler().qmrfFile(), "greeting")->placement; };
    const Site::Placement before = placement();
    // A key's step: ten of the page's dots, on this 96-dpi card about 0.1 in.
    const double step = 10.0 / 96 * unitsPerInch;
    const double left = before.pivot.x - before.length / 2;
    const double top = before.pivot.y - before.breadth / 2;

    QTest::keyClick(view.viewport(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view.viewport(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view.viewport(), Qt::Key_Down, Qt::ShiftModifier);
    const Site::Placement wider = placement();
    EXPECT_NEAR(wider.length - before.length, 2 * step, 1) << "a step a key";
    EXPECT_NEAR(wider.breadth - before.breadth, step, 1);
    EXPECT_NEAR(wider.pivot.x - wider.length / 2, left, 1) << "the left edge stays";
    EXPECT_NEAR(wider.pivot.y - wider.breadth / 2, top, 1) << "the top edge stays";
    EXPECT_EQ(window->document().undoStack().count(), 3);
    EXPECT_EQ(menu("Undo")->text(), QStringLiteral("Undo Resize Object"));

    QTest::keyClick(view.viewport(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_NEAR(placement().length - before.length, step, 1);
    menu("Undo")->trigger();
    EXPECT_NEAR(placement().length, wider.length, 1);

    // The arrow alone moves it.
    QTest::keyClick(view.viewport(), Qt::Key_Right);
    EXPECT_NEAR(placement().length, wider.length, 1);
    EXPECT_NEAR(placement().pivot.x - wider.pivot.x, step, 1);
}

// Choosing another page in the page list while typing ends the typing there,
// keeping what was typed as one step, and leaves nothing of the page left
// selected: Cut, Copy and the arcs have nothing to act on, and Cut removes
// nothing unseen.
TEST_F(TextEditsWindowTest, ChoosingAnotherPageEndsTheTypingKeepingItAndSelectsNothingUnseen)
{
    QMRFFile card = makeCard(2, 96, unitsPerInch, 4.25 * unitsPerInch, 5.5 * unitsPerInch);
    card.zedocument.greetingCard.panels[0].sites.append(textSite("greeting", QRectF(0.3, 2.6, 3.65, 1.6), twoLines()));
    EditorWindowController* window = openCard(card);
    ASSERT_TRUE(window);
    click(window, boxCentre(window, "greeting"), true);
    ASSERT_TRUE(content(window).textEditing().session());
    key(window, "Ctrl+End");
    typeKeys(window, QStringLiteral("PP"));

    window->editorView()->selectPage(1);
    QTest::qWait(20);
    EXPECT_FALSE(content(window).textEditing().session()) << "the typing ended";
    EXPECT_EQ(window->document().undoStack().count(), 1);
    EXPECT_EQ(siteIn(*window->document().handler().qmrfFile(), "greeting")->keyedData->plainText(),
              "Happy\nBirthday!PP")
        << "what was typed is kept";
    EXPECT_TRUE(window->document().wrapper()->selectionManager().selectedSiteIDs().isEmpty());
    for (const char* command : {"Cut", "Copy", "Arc Up", "Arc Down"})
        EXPECT_FALSE(menu(command)->isEnabled()) << command;
    menu("Cut")->trigger();
    EXPECT_TRUE(siteIn(*window->document().handler().qmrfFile(), "greeting")) << "nothing unseen is cut";
}

// Undo while typing takes back the words typed since the edit began or was
// saved, and ending the typing keeps Redo, which gives them back: after a new
// text's insertion, in a text double-clicked, across a save while typing.
// Meanwhile the bottom bar reads out the box as it grows and, after Undo, the
// box of the text shown.
TEST_F(TextEditsWindowTest, UndoWhileTypingKeepsTheWordsForRedo)
{
    struct Case {
        const char* what;
        bool insert;       // Insert > Text…; otherwise a double click on "greeting"
        const char* saved; // typed, then saved while typing; none: nothing saved
        const char* typed; // typed, then Ctrl+Z
        bool escape;       // Escape ends the typing; otherwise a click on empty paper
        const char* undone;
        const char* redone;
    };
    const Case cases[] = {
        {"a new text", true, nullptr, "Hello and welcome everyone", true, "New Text", "Hello and welcome everyone"},
        {"a text double-clicked", false, nullptr, " EXTRA", false, "Happy\nBirthday!", "Happy\nBirthday! EXTRA"},
        {"typed across a save", true, "One", " Two and more", true, "One", "One Two and more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMRFFile card = quarterCard();
        card.zedocument.greetingCard.panels[0].sites.append(
            textSite("greeting", QRectF(0.3, 2.6, 3.65, 1.6), twoLines()));
        EditorWindowController* window = openCard(card, QString::fromLatin1(c.what) + ".qmrf");
        ASSERT_TRUE(window);
        QString id = QStringLiteral("greeting");
        if (c.insert) {
            menu("Text...")->trigger();
            ASSERT_TRUE(testwait::waitFor([&] { return content(window).textEditing().session() != nullptr; }));
            id = content(window).textEditing().session()->siteID();
        } else {
            click(window, boxCentre(window, id), true);
            ASSERT_TRUE(content(window).textEditing().session());
            key(window, "Ctrl+End");
        }
        QUndoStack& stack = window->document().undoStack();
        const auto shownText = [&] { return content(window).textEditing().session()->displayText()->plainText(); };
        if (c.saved) {
            typeKeys(window, QString::fromLatin1(c.saved));
            menu("Save")->trigger();
            ASSERT_TRUE(testwait::waitFor([&] { return !window->document().handler().isDocumentEdited(); }));
            ASSERT_TRUE(content(window).textEditing().session()) << "the typing goes on";
        }
        const int before = stack.count();
        typeKeys(window, QString::fromLatin1(c.typed));
        // The bottom bar reads out the box as it grows with the words.
        SiteStatsOverlayView& stats = content(window).siteStats();
        const auto readLength = [&] { return stats.currentStats() ? stats.currentStats()->sizeDocLength : 0.0; };
        const auto typingLength = [&] {
            const auto placement = content(window).textEditing().typingPlacement(id);
            return placement ? placement->length : -1.0;
        };
        if (c.insert) {
            const double stored = siteIn(*window->document().handler().qmrfFile(), id)->placement.length;
            ASSERT_TRUE(testwait::waitFor([&] { return typingLength() > stored * 1.2; })) << "the box grows";
            EXPECT_TRUE(testwait::waitFor([&] { return std::abs(readLength() - typingLength()) < 1e-6; }))
                << readLength() << " read out for a box of " << typingLength();
        }

        key(window, "Ctrl+Z");
        ASSERT_TRUE(content(window).textEditing().session()) << "still typing";
        EXPECT_EQ(shownText(), QString::fromLatin1(c.undone));
        // The box the document holds for that text, read out as it is.
        const Site* site = siteIn(*window->document().handler().qmrfFile(), id);
        ASSERT_TRUE(site);
        EXPECT_EQ(site->keyedData->plainText(), QString::fromLatin1(c.undone));
        EXPECT_NEAR(typingLength(), site->placement.length, 1e-6);
        EXPECT_TRUE(testwait::waitFor([&] { return std::abs(readLength() - site->placement.length) < 1e-6; }))
            << readLength() << " read out for a box of " << site->placement.length;

        if (c.escape)
            QTest::keyClick(content(window).canvasView().viewport(), Qt::Key_Escape);
        else
            click(window, QPointF(5, 5) * item(window, id)->geometry().page().pointScale);
        ASSERT_FALSE(content(window).textEditing().session());
        EXPECT_EQ(stack.count(), before + 1) << "the words undone are one step, and ending the typing adds none";
        EXPECT_EQ(menu("Redo")->text(), QStringLiteral("Redo Change Text"));
        ASSERT_TRUE(menu("Redo")->isEnabled());
        menu("Redo")->trigger();
        const QMRFFile redone = saveAndRead(window);
        ASSERT_TRUE(siteIn(redone, id));
        EXPECT_EQ(siteIn(redone, id)->keyedData->plainText(), QString::fromLatin1(c.redone));
        window->closeKeepingDocument();
        QTest::qWait(20);
    }
}

// The double click that starts typing puts the caret where it was: near the
// end of "text" what is typed goes there, inside "Top" there.
TEST_F(TextEditsWindowTest, TheDoubleClickThatStartsTypingPutsTheCaretWhereItWas)
{
    const struct {
        const char* where;
        double across; // of the drawn ink's width, from its left
        int least;     // where "X" may be typed, in "Top text"
        int most;
    } cases[] = {
        {"near the end of \"text\"", 0.93, 7, 8},
        {"inside \"Top\"", 0.2, 1, 2},
        {"at the start", 0.01, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        QMRFFile card = quarterCard();
        card.zedocument.greetingCard.panels[0].sites.append(textSite(
            "top", QRectF(0.5, 1.0, 3.0, 0.8), RichText(QStringLiteral("Top text"), {{0, 8, runFont("Helvetica", 36, navy)}})));
        EditorWindowController* window = openCard(card, QString::fromLatin1(c.where) + ".qmrf");
        ASSERT_TRUE(window);
        SiteItem* text = item(window, "top");
        ASSERT_TRUE(text);
        const double resolution = text->geometry().page().pointScale * 72;
        const QRect ink = boundsOf(inkOf(rendered(card, resolution), navy, 80));
        ASSERT_GT(ink.width(), 50);
        const QPointF at(ink.left() + c.across * ink.width(), ink.center().y());
        click(window, text->mapToScene(QPointF(0, 0)) + at, true);
        ASSERT_TRUE(content(window).textEditing().session());
        typeKeys(window, QStringLiteral("X"));
        QTest::keyClick(content(window).canvasView().viewport(), Qt::Key_Escape);
        const QString typed = siteIn(*window->document().handler().qmrfFile(), "top")->keyedData->plainText();
        const qsizetype x = typed.indexOf(QLatin1Char('X'));
        EXPECT_EQ(typed.size(), 9) << qPrintable(typed);
        EXPECT_GE(x, c.least) << qPrintable(typed);
        EXPECT_LE(x, c.most) << qPrintable(typed);
        window->closeKeepingDocument();
        QTest::qWait(20);
    }
}

// Arrange > Send to Back on a text over a photo frame puts it under the frame
// in the page list's thumbnail at once, and its undo over it again.
TEST_F(TextEditsWindowTest, SendingATextToTheBackRedrawsItsPagesThumbnail)
{
    QMRFFile card = quarterCard();
    Site frame = textSite("frame", QRectF(0.2, 0.2, 3.85, 5.1), RichText());
    frame.type = 2560;
    frame.keyedData.reset();
    card.zedocument.greetingCard.panels[0].sites.append(frame);
    card.zedocument.greetingCard.panels[0].sites.append(textSite(
        "words", QRectF(0.3, 1.5, 3.65, 2.5), RichText(QStringLiteral("WWW\nWWW"), {{0, 7, runFont("Helvetica", 90, navy)}})));
    EditorWindowController* window = openCard(card);
    ASSERT_TRUE(window);
    QMRFFileHandler& handler = window->document().handler();
    // The page's drawing of its own (after an edit), not the stored stand-in.
    ASSERT_TRUE(handler.moveSite(QStringLiteral("frame"), 1, 0, &window->document().undoStack()));
    const auto thumbnail = [&] { return handler.thumbnails().value(0); };
    ASSERT_TRUE(testwait::waitFor([&] { return thumbnail().width() > 24; }));
    const auto navyInk = [&] { return inkOf(thumbnail(), navy, 90).size(); };
    ASSERT_TRUE(testwait::waitFor([&] { return navyInk() > 20; })) << "the text on top shows";

    click(window, boxCentre(window, "words"));
    ASSERT_EQ(root->editing().selectionManager().selectedSiteIDs(), QSet<QString>{"words"});
    menu("Send to Back")->trigger();
    EXPECT_TRUE(testwait::waitFor([&] { return navyInk() == 0; })) << "the frame covers it: " << navyInk();
    menu("Undo")->trigger();
    EXPECT_TRUE(testwait::waitFor([&] { return navyInk() > 20; })) << "on top again";
}
