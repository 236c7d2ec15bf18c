// Editing a text site in place: the editor over the site, the Font menu's
// commands, and what a commit or a cancel leaves in the document and its undo.
#include "CanvasTestSupport.h"
#include "QmrfToolRun.h"
#include "OpenedDocumentTest.h"
#include "RenamedFont.h"

#include "canvas/CanvasScene.h"
#include "canvas/HandleItems.h"
#include "canvas/SiteItem.h"
#include "canvas/TextEditing.h"
#include "canvas/TextEditorItem.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/MenuState.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "platform/KeyedArchive.h"
#include "platform/NotificationCenter.h"
#include "text/TextSitePainter.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUndoStack>

#include <cmath>

inline void PrintTo(const RenderingContainer& c, std::ostream* os)
{
    *os << "centre " << c.centre.x() << "," << c.centre.y() << " size " << c.size.width() << "x" << c.size.height()
        << " turn " << c.rotation << " skew " << c.skewFactor << " stretch " << c.stretchX;
}

using namespace testcanvas;

namespace {

RichText::Attributes runFont(const QString& name, double size, QColor colour)
{
    RichText::Attributes a;
    a.fontName = name;
    a.size = size;
    a.foreground = colour;
    a.kern = 0.0;
    a.alignment = RichText::Alignment::Center;
    return a;
}

// "Hello world": 12-point red Helvetica, then 18-point blue italic Times.
RichText mixedText()
{
    return RichText(QStringLiteral("Hello world"),
                    QList<RichText::Run>{{0, 6, runFont("Helvetica", 12, QColor(255, 0, 0))},
                                         {6, 5, runFont("Times-Italic", 18, QColor(0, 0, 255))}});
}

// The lines a document is laid out in.
int linesOf(QTextDocument& document)
{
    document.documentLayout()->documentSize();
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    return lines;
}

class TextEditingTest : public OpenedDocumentTest {
protected:
    // A Letter page with the text site "text" (and "other", not edited) at `dpi`.
    void open(double dpi = 300, QSizeF box = QSizeF(200, 60), const RichText& text = mixedText(),
              std::optional<Site::Placement::ArcType> arc = std::nullopt, QPointF at = QPointF(100, 100))
    {
        DocumentBuilder doc(dpi);
        Site& site = doc.add(8, QRectF(at, box));
        site.siteUUID = "text";
        site.keyedData = text;
        if (arc)
            site.placement.type = int(*arc);
        Site& other = doc.add(8, QRectF(100, 400, 200, 60));
        other.siteUUID = "other";
        other.keyedData = mixedText();
        units = doc.units(1);
        show(doc.file);
        original = storedText("text");
        ASSERT_TRUE(original);
    }

    // `file` opened on a canvas at `zoom` with its text editor.
    void show(const QMRFFile& file, double zoom = 1)
    {
        // The last open's editor goes before its scene, and both before their
        // document, as the window takes them down.
        editing.reset();
        scene.reset();
        openDocument(file);
        scene = std::make_unique<CanvasScene>(wrapper, center, pages());
        scene->setZoom(zoom);
        editing = std::make_unique<TextEditing>(*scene, wrapper, center, [this] { return &stack; });
        settle();
    }

    void settle() { settleUntil({}); }

    SiteItem* item(const QString& id) const
    {
        for (SiteItem* item : scene->siteItems())
            if (item->siteID() == id)
                return item;
        return nullptr;
    }

    const Site* storedSite(const QString& id) const
    {
        for (const Site& site : handler->qmrfFile()->zedocument.greetingCard.panels[0].sites)
            if (site.siteUUID == id)
                return &site;
        return nullptr;
    }

    std::optional<RichText> storedText(const QString& id) const { return storedSite(id)->keyedData; }

    // What the double click on the site asks of the canvas.
    void startEditing(const QString& id = QStringLiteral("text"))
    {
        SiteItem* site = item(id);
        ASSERT_TRUE(site);
        emit scene->textEditingRequested(site);
        ASSERT_TRUE(editing->session());
        ASSERT_TRUE(editing->editor());
    }

    // What clicking on empty paper ends in.
    void clickAway() { emit scene->textEditingEndRequested(QStringLiteral("text")); }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        scene->sendEvent(editing->editor(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        scene->sendEvent(editing->editor(), &release);
    }

    void type(const QString& text)
    {
        for (const QChar c : text)
            key(c.unicode() >= 'a' && c.unicode() <= 'z' ? Qt::Key_A + (c.unicode() - 'a') : Qt::Key_Space,
                Qt::NoModifier, QString(c));
    }

    QUndoStack stack;
    std::unique_ptr<CanvasScene> scene;
    std::unique_ptr<TextEditing> editing;
    std::optional<RichText> original;
    double units = 1; // layout units per point
};

} // namespace

TEST_F(TextEditingTest, TypedTextIsCommittedWithUndoAndUntouchedRunsComeBackUnchanged)
{
    open();
    startEditing();
    EXPECT_TRUE(services->menuState().isTextEditingActive());
    EXPECT_TRUE(item("text")->isEditingText());
    EXPECT_TRUE(stack.count() == 0 && storedText("text") == original) << "nothing reaches the document while typing";

    key(Qt::Key_End, Qt::ControlModifier);
    type(" ag");
    scene->rebuild(); // the canvas makes new items; the edit moves onto the new one
    ASSERT_TRUE(editing->editor());
    EXPECT_TRUE(item("text")->isEditingText());
    type("ain");
    clickAway();
    settle();

    EXPECT_FALSE(services->menuState().isTextEditingActive());
    EXPECT_FALSE(editing->session());
    ASSERT_EQ(stepTexts(stack).value(0), "Change Text");
    EXPECT_LE(stack.count(), 2);
    const RichText expected = original->replacing(original->length(), 0, QStringLiteral(" again"));
    EXPECT_EQ(storedText("text"), expected);
    EXPECT_EQ(storedText("text")->runs().first(), original->runs().first()) << "the run typing did not touch";
    EXPECT_EQ(KeyedArchive::decodeRichText(KeyedArchive::encode(*storedText("text"))), expected)
        << "the archive written on save reads back equal";
    EXPECT_EQ(storedText("other"), original);

    while (stack.canUndo())
        stack.undo();
    EXPECT_EQ(storedText("text"), original) << "undo gives back the old text, runs included";
    while (stack.canRedo())
        stack.redo();
    EXPECT_EQ(storedText("text"), expected);
}

TEST_F(TextEditingTest, EmptiedTextIsStoredEmptyAndUndoBringsItBack)
{
    open();
    startEditing();
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Delete);
    EXPECT_EQ(editing->session()->displayText(), RichText()) << "the emptied text is reported";
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editing->session()->displayText(), original) << "the editor's own undo brings the text back";
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    EXPECT_EQ(editing->session()->displayText(), RichText());
    clickAway();
    settle();
    ASSERT_TRUE(storedText("text"));
    EXPECT_TRUE(storedText("text")->isEmpty()) << "the site stays, with an empty text";
    while (stack.canUndo())
        stack.undo();
    EXPECT_EQ(storedText("text"), original);
}

TEST_F(TextEditingTest, CancelLeavesDocumentAndUndoAlone)
{
    open();
    const Site before = *storedSite("text");
    startEditing();
    type("lost words that are long enough to widen the box");
    editing->reportSizeRequirement();
    ASSERT_GT(editing->session()->interactiveSize().width(), 200);
    ASSERT_TRUE(editing->cancelButton());
    editing->cancelButton()->click();
    settle();
    EXPECT_FALSE(editing->session());
    EXPECT_FALSE(services->menuState().isTextEditingActive());
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(*storedSite("text"), before);
    EXPECT_FALSE(item("text")->isEditingText());
    EXPECT_DOUBLE_EQ(item("text")->geometry().effectiveWidth(), 200) << "the box is back to its size";
}

TEST_F(TextEditingTest, AnEditThatLeavesTheTextAsItWasRecordsNothing)
{
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"nothing typed", [] {}},
        {"typing undone back to the original",
         [this] {
             key(Qt::Key_End, Qt::ControlModifier);
             type(" and a longer line that widens the box");
             editing->reportSizeRequirement();
             ASSERT_GT(editing->session()->interactiveSize().width(), 60);
             for (int i = 0; i < 50 && editing->session()->displayText() != original; ++i)
                 key(Qt::Key_Z, Qt::ControlModifier);
             ASSERT_EQ(editing->session()->displayText(), original);
         }},
    };
    open(300, QSizeF(60, 40));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Site before = *storedSite("text");
        startEditing();
        c.edit();
        clickAway();
        settle();
        EXPECT_FALSE(stack.canUndo()) << qPrintable(stepTexts(stack).join(", "));
        EXPECT_FALSE(handler->isDocumentEdited()) << "closing asks nothing";
        EXPECT_EQ(*storedSite("text"), before);
        EXPECT_FALSE(editing->session());
        EXPECT_DOUBLE_EQ(item("text")->geometry().effectiveWidth(), 60) << "the box is back to its size";
    }
}

// Undo while typing takes back the words typed since the last step (the
// start of the edit, a save while typing, an undo) as a step of the
// document's, which Redo gives back while no new words are typed; ending the
// edit stores nothing Undo took back, and the box is the one the document
// holds for the text shown.
TEST_F(TextEditingTest, UndoWhileTypingTakesTheWordsBackAsAStepRedoGivesAgain)
{
    struct Case {
        const char* what;
        std::function<void()> edit;   // typing, ending with one Ctrl+Z
        QString afterUndo;            // the text shown then
        QString kept;                 // what the document holds once the edit ended
        QStringList steps;            // its steps, oldest first
        int index;                    // the steps not undone
    };
    const QString hello = QStringLiteral("Hello world");
    const auto undoKey = [this] { key(Qt::Key_Z, Qt::ControlModifier); };
    const auto redoKey = [this] { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); };
    const Case cases[] = {
        {"typed, undone", [&] { type(" one"); undoKey(); }, hello, hello, {"Change Text"}, 0},
        {"typed, stored by a save, typed, undone",
         [&] {
             type(" one");
             editing->store();
             type(" two");
             undoKey();
         },
         hello + " one", hello + " one", {"Change Text", "Change Text"}, 1},
        {"typed, undone twice", [&] { type(" one"); undoKey(); undoKey(); }, hello, hello, {"Change Text"}, 0},
        {"typed, undone, redone",
         [&] {
             type(" one");
             undoKey();
             redoKey();
         },
         hello + " one", hello + " one", {"Change Text"}, 1},
        {"typed, undone, typed anew", [&] { type(" one"); undoKey(); type(" two"); }, hello + " two",
         hello + " two", {"Change Text"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stack.clear();
        open(300, QSizeF(60, 40));
        const Site before = *storedSite("text");
        startEditing();
        key(Qt::Key_End, Qt::ControlModifier);
        c.edit();
        ASSERT_TRUE(editing->session());
        EXPECT_EQ(editing->session()->displayText()->plainText(), c.afterUndo);
        EXPECT_EQ(editing->editor()->document()->toPlainText(), c.afterUndo) << "the editor shows it";
        // The box the document holds for the text shown: the site's own box
        // for its first text, however far the typing had grown it.
        const QSizeF box = editing->session()->interactiveSize();
        if (c.afterUndo == hello) {
            EXPECT_NEAR(box.width(), 60, 1e-6);
            EXPECT_NEAR(box.height(), 40, 1e-6);
        }
        clickAway();
        settle();
        EXPECT_EQ(stepTexts(stack), c.steps) << "ending the edit stores nothing undone";
        EXPECT_EQ(stack.index(), c.index);
        EXPECT_EQ(storedText("text")->plainText(), c.kept);
        if (c.afterUndo == hello) {
            EXPECT_EQ(*storedSite("text"), before) << "the text and box as they were";
        }
        // Redo gives back every step Undo took, the words typed last too.
        while (stack.canRedo())
            stack.redo();
        if (QString(c.what) != "typed, undone, typed anew") {
            EXPECT_TRUE(storedText("text")->plainText().startsWith(hello + " one"))
                << qPrintable(storedText("text")->plainText());
        }
    }
}

// The box typed in is the box the text is drawn in, its text wrapped as
// drawn, whatever the page's size, the zoom, a turn or a shear;
// opening the text to type in it changes nothing, even where the text's box
// is wider than its page (a new text on a small page).
TEST_F(TextEditingTest, TheTypingBoxIsTheDrawnTextsBox)
{
    const RichText text(QStringLiteral("New Text"), QList<RichText::Run>{{0, 8, runFont("Helvetica", 24, Qt::black)}});
    const QSizeF needed = TextFormatting::requiredSize(text);
    struct Case {
        const char* name;
        bool smallPage; // the fixture's half-inch page, else a Letter page in the catalogue's units
        double zoom;
        double turn;
        double skew;
    };
    const Case cases[] = {
        {"small page, wider text", true, 2.25, 0, 0},
        {"small page at 400 %", true, 4, 0, 0},
        {"Letter page", false, 2.25, 0, 0},
        {"turned", false, 1, 0.5, 0},
        {"sheared past 1", false, 1.5, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMRFFile file;
        Site site;
        site.type = 8;
        site.siteUUID = QStringLiteral("text");
        site.keyedData = text;
        if (c.smallPage) {
            QFile fixture(QStringLiteral(QUILLORY_FIXTURES "/documents/greeting-card.qmrf"));
            ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
            file = *QMRFFile::parse(fixture.readAll());
            const double inch = file.zedocument.greetingCard.layoutInch;
            site.placement.length = needed.width() / 72 * inch;
            site.placement.breadth = needed.height() / 72 * inch;
            file.zedocument.greetingCard.panels[0].sites.append(site);
        } else {
            DocumentBuilder doc(96, 4096);
            Site& added = doc.add(8, QRectF(QPointF(200, 300), needed));
            added.siteUUID = site.siteUUID;
            added.keyedData = text;
            file = doc.file;
        }
        Site::Placement& placement = file.zedocument.greetingCard.panels[0].sites.last().placement;
        placement.baselineAngle = c.turn;
        placement.skew = c.skew;
        show(file, c.zoom);
        SiteItem* drawn = item("text");
        ASSERT_TRUE(drawn);
        const SiteGeometry geometry = drawn->geometry();
        const RenderingContainer container = geometry.container();
        const QRectF box = container.contentBox(geometry.effectiveSize());
        const double scale = geometry.page().pointScale;
        const Site stored = *storedSite("text");
        ASSERT_EQ(textSiteFit(stored, box.size() / scale).lines, 1) << "drawn on one line";

        startEditing();
        settleUntil({}, 300); // past the measuring of the text's box
        const TextEditorItem& editor = *editing->editor();
        const QPolygonF typed = editor.mapToScene(editor.box());
        const QPolygonF expected = container.toCanvas().map(QPolygonF(box));
        double apart = 0;
        for (int corner = 0; corner < 4; ++corner)
            apart = std::max(apart, QLineF(typed[corner], expected[corner]).length());
        const auto across = [](const QPolygonF& p) { return QLineF(p[0], p[1]).length(); };
        EXPECT_LT(apart, 1e-6 * scale) << "typed in a box " << across(typed) << " wide, drawn in one "
                                       << across(expected) << " wide";
        EXPECT_EQ(linesOf(*editor.document()), 1) << "wrapped as drawn";
        clickAway();
        settle();
        EXPECT_TRUE(storedSite("text")->hasSameFields(stored)) << "the site as it was";
    }
}

// The handles of the text being typed follow its box as it grows, and go
// back with it when the edit is cancelled.
TEST_F(TextEditingTest, TheHandlesFollowTheTypingBox)
{
    open(300, QSizeF(60, 40));
    wrapper->selectionManager().selectSite(QStringLiteral("text"));
    settle();
    startEditing();
    const auto frameOf = [&] {
        const HandleFrameItem* frame = scene->handleFrame(QStringLiteral("text"));
        return frame ? frame->frame() : RenderingContainer();
    };
    const RenderingContainer before = frameOf();
    ASSERT_EQ(before, item("text")->geometry().container());
    key(Qt::Key_End, Qt::ControlModifier);
    type(" and a longer line");
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("text")->geometry().effectiveWidth() > 60; }));
    EXPECT_EQ(frameOf(), item("text")->geometry().container());
    EXPECT_GT(frameOf().size.width(), before.size.width());
    // The canvas built again at another zoom, around the edit.
    scene->setZoom(2);
    settle();
    EXPECT_EQ(frameOf(), item("text")->geometry().container());
    EXPECT_GT(frameOf().size.width(), 2 * before.size.width());
    editing->cancel();
    EXPECT_EQ(frameOf(), item("text")->geometry().container());
    EXPECT_EQ(frameOf().size, 2 * before.size);
}

TEST_F(TextEditingTest, TypingPastTheBoxWidensItInTheOneStepOfTheEdit)
{
    open(300, QSizeF(60, 40));
    startEditing();
    scene->setZoom(2); // the edit survives the rebuild, its editor at the new zoom
    ASSERT_TRUE(editing->editor());
    key(Qt::Key_End, Qt::ControlModifier);
    type(" and a longer line");
    // The size report follows the typing.
    const auto needed = [&] { return TextFormatting::requiredSize(*editing->session()->displayText()).width() * 2; };
    EXPECT_TRUE(QTest::qWaitFor([&] { return editing->session()->interactiveSize().width() == needed(); }))
        << editing->session()->interactiveSize().width() << " instead of " << needed();
    const double width = editing->session()->interactiveSize().width();
    EXPECT_DOUBLE_EQ(editing->session()->interactiveSize().height(), 80) << "only the width grows";
    EXPECT_NEAR(item("text")->geometry().effectiveWidth(), width, 1e-9) << "the box on the canvas grows with it";

    const Site before = *storedSite("text");
    clickAway();
    settle();
    EXPECT_EQ(stepTexts(stack), (QStringList{"Change Text"}));
    EXPECT_NEAR(storedSite("text")->placement.length, width / 2 * units, 1e-6);
    EXPECT_NEAR(storedSite("text")->placement.breadth, 40 * units, 1e-6);
    const Site after = *storedSite("text");
    stack.undo();
    EXPECT_TRUE(storedSite("text")->hasSameFields(before)) << "text and box back together";
    stack.redo();
    EXPECT_TRUE(storedSite("text")->hasSameFields(after));
}

TEST_F(TextEditingTest, TheBoxStopsGrowingAtThePageEdgeAndTheTextWrapsThere)
{
    // The box's centre is 130 points from the page's left edge: it grows to 260 points at most.
    open(300, QSizeF(60, 40));
    SiteItem* site = item("text");
    ASSERT_TRUE(site);
    const double scale = site->geometry().page().pointScale;
    const double leftRoom = site->geometry().effectiveX();
    startEditing();
    key(Qt::Key_End, Qt::ControlModifier);
    type(" and a line much longer than the page is wide can ever hold on one line of this size");
    editing->reportSizeRequirement();
    EXPECT_NEAR(editing->session()->interactiveSize().width(), 2 * leftRoom, 1e-6);
    clickAway();
    settle();
    EXPECT_NEAR(storedSite("text")->placement.length, 2 * leftRoom / scale * units, 1e-6);
}

// A text given through `qmrf-tool edit … text` gets the box the window gives
// the same text typed in place: grown to its longest line about its centre,
// stopping at the page's edge, and to the height of its lines; a text that
// fits keeps its box.
TEST_F(TextEditingTest, TheToolGivesATextTheBoxTheWindowGivesItWithinThePage)
{
    struct Case {
        const char* name;
        QSizeF box; // points, the box's left top at 100, 100 on the Letter page
        QStringList lines;
    };
    const QString longLine = QStringLiteral("a line much longer than the page is wide can ever hold on one line");
    const Case cases[] = {
        {"a short text in a wide box", QSizeF(200, 60), {"hello"}},
        {"one long line", QSizeF(60, 40), {longLine}},
        {"three lines", QSizeF(60, 20), {"a name", "a street", "a town"}},
        {"a long line among short ones", QSizeF(60, 20), {"first", longLine, "last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(72, c.box);
        // The document as it opened, for the tool.
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("text.qmrf"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*handler->qmrfFile()->serialize());
        }

        startEditing();
        key(Qt::Key_A, Qt::ControlModifier);
        for (qsizetype i = 0; i < c.lines.size(); ++i) {
            if (i > 0)
                key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            type(c.lines[i]);
        }
        editing->reportSizeRequirement();
        clickAway();
        settle();
        const Site window = *storedSite("text");
        ASSERT_EQ(window.keyedData->plainText(), c.lines.join(u'\n'));

        const ToolRun run = runQmrfTool(home, {"edit", path},
                                        {.input = "text text " + c.lines.join(QStringLiteral("\\n")).toUtf8()
                                                  + "\nstate\n",
                                         .timeoutMs = 60000});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QJsonObject tool;
        for (const QJsonValue s : QJsonDocument::fromJson(run.out.toUtf8())["sites"].toArray()) {
            if (s["id"].toString() == u"text")
                tool = s.toObject();
        }
        ASSERT_FALSE(tool.isEmpty()) << run.out.toStdString();
        EXPECT_NEAR(tool["length"].toDouble(), window.placement.length, 1e-6 * units);
        EXPECT_NEAR(tool["breadth"].toDouble(), window.placement.breadth, 1e-6 * units);

        // Within the page, and at least the box it had.
        const double halfPage = units * 612 / 2;
        EXPECT_LE(std::abs(window.placement.pivot.x) + window.placement.length / 2, halfPage * (1 + 1e-9));
        EXPECT_GE(window.placement.length, c.box.width() * units * (1 - 1e-9));
        EXPECT_GE(window.placement.breadth, c.box.height() * units * (1 - 1e-9));
        if (c.lines.size() == 3) {
            EXPECT_GE(window.placement.breadth,
                      TextFormatting::naturalSize(*window.keyedData).height() * units * (1 - 1e-9));
        }
    }
}

// Rows of a page image that hold ink, in runs: one run per line of text.
QList<std::pair<int, int>> inkRuns(const QImage& image, QRect area)
{
    QList<std::pair<int, int>> runs;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        bool ink = false;
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()) && !ink; ++x)
            ink = qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 128;
        if (ink && (runs.isEmpty() || runs.last().second < y - 1))
            runs.append({y, y});
        else if (ink)
            runs.last().second = y;
    }
    return runs;
}

// A text in the lower half of the page that grows (a line made 72 points
// tall) keeps its box on the page, moving up rather than running past the
// bottom, and its box holds every line: the canvas draws the lines the
// print draws, none cut off at the box or the page.
TEST_F(TextEditingTest, AGrowingTextStaysOnItsPageAndShowsEveryLine)
{
    RichText::Attributes plain = runFont("Helvetica", 12, QColor(0, 0, 0));
    open(72, QSizeF(200, 30), RichText(QStringLiteral("Hello"), plain), std::nullopt, QPointF(150, 720));
    startEditing();
    key(Qt::Key_A, Qt::ControlModifier);
    type("hello there");
    key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    type("second line");
    key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    type("third line");
    const auto sized = [&](int from, int length, double points, bool bold) {
        editing->editor()->setSelection(TextFormatting::Range{from, length});
        TextAttributeChange change{TextAttribute::fontSize, editing->session()->currentTextAttributes()};
        change.value.fontSize = points;
        emit scene->textAttributeChangeRequested(QStringLiteral("text"), change);
        if (bold) {
            change.attribute = TextAttribute::bold;
            change.value.isBold = true;
            emit scene->textAttributeChangeRequested(QStringLiteral("text"), change);
        }
    };
    sized(0, 11, 8, true);
    sized(24, 10, 72, false);
    editing->reportSizeRequirement();
    clickAway();
    settle();

    const Site stored = *storedSite("text");
    ASSERT_EQ(stored.keyedData->plainText(), QStringLiteral("hello there\nsecond line\nthird line"));
    // Within the Letter page (612 x 792 points, the pivot from its centre).
    const double halfHeight = units * 792 / 2;
    EXPECT_LE(stored.placement.pivot.y + stored.placement.breadth / 2, halfHeight * (1 + 1e-9));
    EXPECT_GE(stored.placement.pivot.y - stored.placement.breadth / 2, -halfHeight * (1 + 1e-9));
    EXPECT_GE(stored.placement.breadth / units, 8 + 12 + 72) << "the box holds the three lines";
    EXPECT_EQ(stepTexts(stack), (QStringList{"Change Text"}));

    // Printed and on the canvas: three lines, at the same rows.
    PageRenderOptions options;
    const RenderedPage page = renderPageImage(&*handler->qmrfFile(), 0, 72, options);
    ASSERT_FALSE(page.image.isNull());
    // The rows of the text's box (one pixel a point), under the other text.
    const double top = 396 + (stored.placement.pivot.y - stored.placement.breadth / 2) / units;
    const QRect column(150, int(top) - 2, 300, int(stored.placement.breadth / units) + 4);
    const QList<std::pair<int, int>> printed = inkRuns(page.image, column);
    EXPECT_EQ(printed.size(), 3);
    EXPECT_LT(printed.last().second, page.image.height() - 1) << "the last line ends on the page";
    EXPECT_GT(printed.first().first, column.top()) << "the first line within the box";
    EXPECT_LT(printed.last().second, column.bottom()) << "the last line within the box";

    QImage canvas(scene->canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        scene->render(&painter, QRectF(QPointF(0, 0), scene->canvasSize()), scene->sceneRect());
    }
    ASSERT_EQ(canvas.size(), page.image.size());
    const QList<std::pair<int, int>> shown = inkRuns(canvas, column);
    ASSERT_EQ(shown.size(), printed.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_NEAR(shown[i].first, printed[i].first, 2) << i;
        EXPECT_NEAR(shown[i].second, printed[i].second, 2) << i;
    }
}

// Typing in a text restacks nothing: the square brought over it stays over
// it, the edit is one "Change Text" step, and undoing every step and redoing
// them all gives back the page as it was.
TEST_F(TextEditingTest, TypingInATextLeavesItWhereItIsStacked)
{
    open(72, QSizeF(200, 60));
    // A magenta square over the text's box.
    {
        QMRFFile document = *handler->qmrfFile();
        DocumentBuilder extra(72);
        const QColor squareColour(255, 0, 255);
        extra.embed("G1", pngBytes(quadrants(QSize(2, 2), squareColour, squareColour, squareColour, squareColour)));
        Site square = extra.add(512, QRectF(120, 90, 60, 80));
        square.siteUUID = "square";
        square.miscGraphicFile = "x.png?ResID=G1";
        document.zedocument.greetingCard.panels[0].sites.append(square);
        document.zedocument.resource = extra.file.zedocument.resource;
        editing.reset();
        scene.reset();
        openDocument(document);
        scene = std::make_unique<CanvasScene>(wrapper, center, pages());
        editing = std::make_unique<TextEditing>(*scene, wrapper, center, [this] { return &stack; });
        settle();
    }
    SiteSelectionManager& selection = wrapper->selectionManager();
    const auto drawn = [&] {
        settle();
        QImage image(scene->canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
        const auto paint = [&] {
            image.fill(Qt::white);
            QPainter painter(&image);
            scene->render(&painter, QRectF(QPointF(0, 0), scene->canvasSize()), scene->sceneRect());
        };
        // A picture is decoded on the workers once a paint asks for it.
        paint();
        settleUntil([&] { return scene->hasPendingArtwork() || handler->hasBackgroundWork(); });
        paint();
        return image;
    };
    // The square brought over the text, then the text recoloured in place.
    QStringList raised = selection.orderedSiteIDs();
    raised.removeAll("square");
    raised.append("square");
    selection.setSiteOrder(raised, &stack);
    startEditing();
    key(Qt::Key_A, Qt::ControlModifier);
    TextAttributeChange change{TextAttribute::color, editing->session()->currentTextAttributes()};
    change.value.color = QColor(0, 160, 0);
    emit scene->textAttributeChangeRequested(QStringLiteral("text"), change);
    clickAway();
    const QStringList order = selection.orderedSiteIDs();
    EXPECT_EQ(order, raised) << "the edited text where it was stacked";
    EXPECT_EQ(stepTexts(stack).last(), "Change Text");
    EXPECT_EQ(stack.command(stack.count() - 1)->childCount(), 0) << "the text's change alone";
    const QImage seen = drawn();

    while (stack.canUndo())
        stack.undo();
    EXPECT_NE(selection.orderedSiteIDs(), order) << "the square's raise undone";
    while (stack.canRedo())
        stack.redo();
    EXPECT_EQ(selection.orderedSiteIDs(), order);
    EXPECT_EQ(drawn(), seen);
}

// Font > Bold, Italic, Bigger and Smaller take a selected text that is not
// being edited whole, one step each; the other commands leave it alone.
TEST_F(TextEditingTest, StyleCommandsTakeASelectedTextWhole)
{
    namespace N = NotificationNames;
    open();
    wrapper->selectionManager().selectSite(QStringLiteral("text"));
    const auto runs = [&] { return storedText("text")->runs(); };
    center.post(QLatin1String(N::requestToggleBold));
    settle();
    for (const RichText::Run& run : runs())
        EXPECT_TRUE(run.attributes.bold) << run.start;
    center.post(QLatin1String(N::requestToggleItalic));
    settle();
    for (const RichText::Run& run : runs())
        EXPECT_TRUE(run.attributes.italic) << run.start;
    const QList<RichText::Run> before = runs();
    center.post(QLatin1String(N::requestIncreaseFontSize));
    settle();
    ASSERT_EQ(runs().size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_GT(runs()[i].attributes.size, before[i].attributes.size) << i;
    center.post(QLatin1String(N::requestDecreaseFontSize));
    settle();
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_DOUBLE_EQ(runs()[i].attributes.size, before[i].attributes.size) << i;
    center.post(QLatin1String(N::requestToggleUnderline));
    settle();
    EXPECT_EQ(stepTexts(stack), (QStringList{"Change Text", "Change Text", "Change Text", "Change Text"}));
    EXPECT_EQ(storedText("other"), mixedText()) << "only the selected text";
    EXPECT_FALSE(editing->session()) << "no edit begins";
}

TEST_F(TextEditingTest, SizesShownAreTheStoredSizesWhateverTheDpi)
{
    open(300);
    startEditing();
    // A stored size is the printed size in points: a 300-dpi design shows it as it is.
    EXPECT_DOUBLE_EQ(editing->session()->currentTextAttributes().fontSize, 12);
    EXPECT_DOUBLE_EQ(editing->session()->typingAttributes().size, 12);
    key(Qt::Key_Home, Qt::ControlModifier);
    type("ab");
    // Bigger with only a caret: the next typed text is one point bigger.
    center.post(NotificationNames::requestIncreaseFontSize);
    type("c");
    clickAway();
    settle();
    const RichText stored = *storedText("text");
    EXPECT_EQ(stored.plainText(), "abcHello world");
    EXPECT_EQ(stored.attributesAt(0).size, 12);
    EXPECT_EQ(stored.attributesAt(2).size, 13);
    EXPECT_EQ(stored.attributesAt(3).size, 12);
    EXPECT_EQ(stored.attributesAt(10).size, 18);
}

TEST_F(TextEditingTest, FontMenuCommandsChangeOnlyTheirOwnAttributeRunByRun)
{
    open();
    using Change = std::function<void(RichText::Attributes&)>;
    struct Case {
        const char* name;
        QLatin1String notification;
        int repeat;
        Change change; // what each run should undergo
    };
    const Case cases[] = {
        {"bold", NotificationNames::requestToggleBold, 1, [](auto& a) { a.bold = true; }},
        {"bold twice", NotificationNames::requestToggleBold, 2, [](auto&) {}},
        {"italic: the first run decides", NotificationNames::requestToggleItalic, 1, [](auto& a) { a.italic = true; }},
        {"underline", NotificationNames::requestToggleUnderline, 1, [](auto& a) { a.underline = 1; }},
        {"bigger", NotificationNames::requestIncreaseFontSize, 1, [](auto& a) { a.size += 1; }},
        {"smaller", NotificationNames::requestDecreaseFontSize, 2, [](auto& a) { a.size -= 2; }},
        {"tighten", NotificationNames::requestKernTighten, 2, [](auto& a) { a.kern = -1.0; }},
        {"loosen", NotificationNames::requestKernLoosen, 1, [](auto& a) { a.kern = 0.5; }},
        {"use none", NotificationNames::requestKernUseNone, 1, [](auto& a) { a.kern = 0.0; }},
        {"use default", NotificationNames::requestKernUseDefault, 1, [](auto& a) { a.kern = 0.0; }},
    };
    for (const Case& c : cases) {
        startEditing();
        editing->editor()->setSelection({2, 7}); // "llo wor": across both runs
        for (int i = 0; i < c.repeat; ++i)
            center.post(c.notification);
        const RichText expected = original->withAttributes(2, 7, c.change);
        EXPECT_EQ(editing->session()->displayText(), expected) << c.name;
        EXPECT_EQ(RichText::fromTextDocument(*editing->editor()->document()), expected) << c.name << ": shown";
        editing->cancel();
    }
    EXPECT_EQ(stack.count(), 0);

    // Bold with only a caret: the whole text, decided by its first character.
    startEditing();
    editing->editor()->setSelection({8, 0});
    center.post(NotificationNames::requestToggleBold);
    EXPECT_EQ(editing->session()->displayText(), original->withAttributes(0, 11, [](auto& a) { a.bold = true; }));
    center.post(NotificationNames::requestToggleBold);
    EXPECT_EQ(editing->session()->displayText(), original);
    editing->cancel();

    // Smaller stops at 6 points, run by run.
    startEditing();
    editing->editor()->setSelection({0, 11});
    for (int i = 0; i < 10; ++i)
        center.post(NotificationNames::requestDecreaseFontSize);
    EXPECT_EQ(editing->session()->displayText()->attributesAt(0).size, 6);
    EXPECT_EQ(editing->session()->displayText()->attributesAt(8).size, 8);
    editing->cancel();
}

TEST_F(TextEditingTest, CopiedStyleIsPastedWholeAndOnlyOnTheEditedText)
{
    open();
    TextEditSession::copiedTextStyle().reset();
    center.post(NotificationNames::requestToggleBold);
    EXPECT_EQ(storedText("text"), original) << "no text is being edited: nothing changes";

    startEditing();
    editing->editor()->setSelection({0, 3});
    center.post(NotificationNames::requestPasteStyle);
    editing->editor()->setSelection({11, 0});
    center.post(NotificationNames::requestCopyStyle);
    EXPECT_EQ(editing->session()->displayText(), original) << "nothing copied yet, nothing pasted";
    EXPECT_FALSE(TextEditSession::copiedTextStyle()) << "the caret after the last character copies nothing";

    editing->editor()->setSelection({8, 0});
    center.post(NotificationNames::requestCopyStyle);
    editing->editor()->setSelection({0, 3});
    center.post(NotificationNames::requestPasteStyle);
    const RichText shown = *editing->session()->displayText();
    EXPECT_EQ(shown.attributesAt(0).size, 18);
    EXPECT_EQ(shown.attributesAt(0).foreground, QColor(0, 0, 255));
    EXPECT_TRUE(shown.attributesAt(0).italic);
    EXPECT_EQ(shown.attributesAt(4), original->attributesAt(4));
    clickAway();
    settle();
    EXPECT_EQ(storedText("text"), shown);
    EXPECT_EQ(storedText("other"), original);
}

TEST_F(TextEditingTest, CommitAfterTheDocumentClosedGivesBackTheTextFromBefore)
{
    open();
    startEditing();
    type("gone");
    handler->closeFile();
    settle();
    EXPECT_FALSE(editing->editor()) << "the site left the canvas with its document";
    ASSERT_TRUE(editing->session());
    clickAway();
    settle();
    EXPECT_FALSE(editing->session());
    EXPECT_FALSE(services->menuState().isTextEditingActive());
    EXPECT_EQ(stack.count(), 0);
    EXPECT_FALSE(handler->qmrfFile());
}

TEST_F(TextEditingTest, ToolbarAttributesReachOnlyTheEditedSiteInTheDocumentsSizes)
{
    open(300);
    startEditing();
    // The toolbar asks for the selected word "world" at 24 points, the size
    // it prints at whatever the dpi; the request for the other site is ignored.
    editing->editor()->setSelection({6, 5});
    TextAttributeChange size;
    size.attribute = TextAttribute::fontSize;
    size.value.fontSize = 24;
    TextAttributeChange bold;
    bold.attribute = TextAttribute::bold;
    bold.value.isBold = true;
    for (const char* id : {"other", "text"}) {
        for (const TextAttributeChange& change : {size, bold}) {
            center.post(NotificationNames::requestTextAttributeChange,
                        {{QStringLiteral("siteID"), QString::fromLatin1(id)},
                         {QStringLiteral("change"), QVariant::fromValue(change)}}, handler);
        }
    }
    clickAway();
    settle();
    const RichText stored = *storedText("text");
    EXPECT_EQ(stored.attributesAt(0).size, 12);
    EXPECT_DOUBLE_EQ(stored.attributesAt(8).size, 24);
    EXPECT_TRUE(stored.attributesAt(8).bold);
    EXPECT_FALSE(stored.attributesAt(0).bold);
    EXPECT_EQ(*storedText("other"), *original);
}

// A text on screen is kept as an image between repaints: whatever changes its
// drawing (its text, a live turn that keeps its bounds) shows at once, as a
// view that draws it afresh has it.
TEST_F(TextEditingTest, AKeptTextDrawingGivesWayToItsChanges)
{
    open();
    QGraphicsView view(scene.get());
    view.resize(500, 300);
    view.show();
    SiteItem* text = item("text");
    ASSERT_TRUE(text);
    view.centerOn(text);
    const auto shown = [&](QGraphicsView& v) {
        QCoreApplication::sendPostedEvents();
        settle();
        return v.viewport()->grab().toImage();
    };
    const QImage before = shown(view);

    SiteGeometry turned = text->geometry();
    turned.interactiveRotation = M_PI;
    text->setGeometry(turned);
    const QImage afterTurn = shown(view);
    EXPECT_NE(afterTurn, before);
    {
        // The same turn, drawn by a view with nothing kept.
        QGraphicsView fresh(scene.get());
        fresh.resize(view.size());
        fresh.show();
        fresh.centerOn(text);
        EXPECT_EQ(shown(fresh), afterTurn);
    }
}

// A font registered while a text is shown (one the text names, which was
// drawn with a stand-in until then) draws it again in that font.
TEST_F(TextEditingTest, AKeptTextDrawingGivesWayToANewFont)
{
    const QString family = renamedFontFamily('K');
    ASSERT_FALSE(QFontDatabase::families().contains(family));
    open(300, QSizeF(200, 60),
         RichText(QStringLiteral("Hello world"), QList<RichText::Run>{{0, 11, runFont(family, 24, Qt::black)}}));
    QGraphicsView view(scene.get());
    view.resize(500, 300);
    view.show();
    view.centerOn(item("text"));
    const auto shown = [&](QGraphicsView& v) {
        QCoreApplication::sendPostedEvents();
        settle();
        return v.viewport()->grab().toImage();
    };
    const QImage before = shown(view);

    const int font = QFontDatabase::addApplicationFontFromData(renamedFontBytes('K'));
    ASSERT_GE(font, 0);
    const auto removed = qScopeGuard([font] { QFontDatabase::removeApplicationFont(font); });
    const QImage after = shown(view);
    QGraphicsView fresh(scene.get());
    fresh.resize(view.size());
    fresh.show();
    fresh.centerOn(item("text"));
    const QImage drawnAfresh = shown(fresh);
    ASSERT_NE(drawnAfresh, before) << "the new font draws otherwise than its stand-in";
    EXPECT_EQ(after, drawnAfresh);
}

// An arc text's area follows its fonts: once a font it names arrives, and
// again once it goes, every point of its new area finds it, as the scene's
// index must have been told. (One of the two changes makes the area grow,
// and a stale index misses the points it grew by.)
TEST_F(TextEditingTest, AnOverflowingTextsNewAreaFindsItOnceItsFontArrives)
{
    // An arc text keeps within its box; lines taller than their box run past
    // it by as much as their font makes them.
    const QString family = renamedFontFamily('L');
    ASSERT_FALSE(QFontDatabase::families().contains(family));
    open(300, QSizeF(200, 20),
         RichText(QStringLiteral("Happy birthday\nto you,\ndear friend"),
                  QList<RichText::Run>{{0, 34, runFont(family, 40, Qt::black)}}));
    QGraphicsView view(scene.get());
    view.resize(600, 400);
    view.show();
    SiteItem* text = item("text");
    ASSERT_TRUE(text);
    view.centerOn(text);
    const auto drawn = [&] {
        QCoreApplication::sendPostedEvents();
        settle();
        view.viewport()->grab();
        return text->sceneBoundingRect();
    };
    const auto missedIn = [&](const QRectF& area) {
        int missed = 0;
        for (int i = 1; i < 20; ++i) {
            for (int j = 1; j < 20; ++j) {
                const QPointF point(area.left() + area.width() * i / 20, area.top() + area.height() * j / 20);
                if (!scene->items(point, Qt::IntersectsItemBoundingRect).contains(text))
                    ++missed;
            }
        }
        return missed;
    };
    const QRectF standIn = drawn();
    EXPECT_EQ(missedIn(standIn), 0);

    const int font = QFontDatabase::addApplicationFontFromData(renamedFontBytes('L'));
    ASSERT_GE(font, 0);
    auto removed = qScopeGuard([font] { QFontDatabase::removeApplicationFont(font); });
    const QRectF arrived = drawn();
    ASSERT_NE(arrived, standIn) << "the font measures otherwise than its stand-in";
    EXPECT_EQ(missedIn(arrived), 0) << "of 361 points of the area once the font arrived";

    removed.dismiss();
    QFontDatabase::removeApplicationFont(font);
    const QRectF gone = drawn();
    EXPECT_EQ(gone, standIn);
    EXPECT_EQ(missedIn(gone), 0) << "of 361 points of the area once the font went";
}
