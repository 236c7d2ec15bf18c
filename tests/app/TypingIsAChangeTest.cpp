// Words being typed into a text are an unsaved change from the first key:
// the window's edited mark, File > Save and Ctrl+S, the questions of Ctrl+W
// and of the window's close button, and the quit review of Ctrl+Q all count
// them; the toolbar's Save saves in place as Ctrl+S does. Driven with the
// mouse and the keys in editor windows with the application's menus.
#include "MenuBarFixture.h"

#include "app/AppDelegate.h"
#include "editor/EditorFileDialogs.h"
#include "platform/RichText.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

namespace {

// The file dialogs answer at once, never showing a window; what they were
// asked is kept.
class TypingDialogs : public EditorFileDialogs {
public:
    std::optional<QString> chooseSaveFile(QWidget*, const QString& title, const QString&, const QString&,
                                          const QString&, const QString&) override
    {
        asked << title;
        return std::nullopt;
    }
    // None of these is a question of typing: each is noted and answered No.
    bool confirmReplace(QWidget*, const QString& question, const QString&) override
    {
        asked << question;
        return false;
    }
    bool confirmRevert(QWidget*, const QString& designName) override
    {
        asked << QStringLiteral("Revert ") + designName;
        return false;
    }
    bool confirmSaveOverChangedFile(QWidget*, const QString& designName) override
    {
        asked << QStringLiteral("Save over the changed file of ") + designName;
        return false;
    }
    QStringList asked;
};

} // namespace

class TypingIsAChangeTest : public MenuBarTest {
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        editors->setFileDialogs(&dialogs);
        AppDelegate::Environment environment;
        environment.askToQuit = [this](const QString& text, const QString&) {
            quitQuestions << text;
            return AppDelegate::QuitAnswer::cancel;
        };
        delegate = std::make_unique<AppDelegate>(*root, *windowManager, *editors, root->networkMonitor(),
                                                 std::move(environment));
        menus().setCommand(QLatin1String(AppMenus::quitCommand), [this] { delegate->quit(); });
    }

    void TearDown() override
    {
        delegate.reset();
        MenuBarTest::TearDown();
    }

    // A saved card whose page holds the text "Hello" (site "greeting").
    QString writeGreeting(const QString& name)
    {
        QMRFFile card = makeCard(1, 96, 4096, 4.25 * 4096, 5.5 * 4096);
        Site text;
        text.type = 8;
        text.siteUUID = QStringLiteral("greeting");
        RichText::Attributes font;
        font.family = font.fontName = QStringLiteral("Helvetica");
        font.size = 36;
        font.foreground = Qt::black;
        text.keyedData = RichText(QStringLiteral("Hello"), {{0, 5, font}});
        text.placement.length = 3 * 4096;
        text.placement.breadth = 1 * 4096;
        text.placement.type = 1;
        card.zedocument.greetingCard.panels[0].sites.append(text);
        const QString path = folder.filePath(name);
        testeditor::writeDocument(path, card);
        return path;
    }

    static EditorCanvasView& canvasOf(EditorWindowController* window)
    {
        return window->editorView()->mainContent().canvasView();
    }

    // Double-clicks the text and types `words` at its end, as the user does.
    void typeInto(EditorWindowController* window, const QString& words)
    {
        EditorMainContentView& content = window->editorView()->mainContent();
        EditorCanvasView& view = content.canvasView();
        if (!content.textEditing().session()) {
            SiteItem* site = content.scene().siteItem(QStringLiteral("greeting"));
            ASSERT_TRUE(site);
            const QPointF at = site->mapToScene(site->geometry().effectiveCentre());
            view.centerOn(at);
            QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(at));
            ASSERT_TRUE(waitFor([&] { return content.textEditing().editor() != nullptr; }));
        }
        QTest::keySequence(view.viewport(), QKeySequence(QStringLiteral("Ctrl+End")));
        QTest::keyClicks(view.viewport(), words);
        ASSERT_TRUE(content.textEditing().session());
    }

    // The text of the card as its file holds it now.
    static QString savedText(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        QMRFResult<QMRFFile> parsed = QMRFFile::parse(file.readAll());
        if (!parsed)
            return QString();
        for (const Site& site : parsed.value().zedocument.greetingCard.panels[0].sites) {
            if (site.siteUUID == QStringLiteral("greeting") && site.keyedData)
                return site.keyedData->plainText();
        }
        return QString();
    }

    // The unsaved-changes sheet `window` shows, once it shows.
    static QMessageBox* sheetOf(EditorWindowController* window)
    {
        waitFor([&] { return window->unsavedChangesSheet() && window->unsavedChangesSheet()->isVisible(); });
        return window->unsavedChangesSheet();
    }

    // Ctrl+Q pressed in `window` while the application's loop runs, as `main` runs it.
    void pressQuitIn(EditorWindowController* window)
    {
        QObject context;
        QTimer::singleShot(0, &context, [window, &context] {
            QTest::keyClick(canvasOf(window).viewport(), Qt::Key_Q, Qt::ControlModifier);
            QTimer::singleShot(0, &context, [] { QCoreApplication::exit(7); });
        });
        QTimer::singleShot(20000, &context, [] { QCoreApplication::exit(99); });
        EXPECT_EQ(QApplication::exec(), 7);
    }

    TypingDialogs dialogs;
    std::unique_ptr<AppDelegate> delegate;
    QStringList quitQuestions;
};

TEST_F(TypingIsAChangeTest, TypedWordsAreMarkedSavedByCtrlSAndAskedAboutByEveryClose)
{
    const QString path = writeGreeting(QStringLiteral("Greeting.qmrf"));
    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    ASSERT_FALSE(window->isWindowModified());
    ASSERT_FALSE(item("Save")->isEnabled());

    // The first key marks the window, and Save is offered.
    typeInto(window, QStringLiteral(" beta"));
    EXPECT_TRUE(waitFor([&] { return window->isWindowModified(); })) << "the title keeps no \"*\"";
    EXPECT_EQ(window->accessibleName(), QStringLiteral("Greeting*"));
    EXPECT_TRUE(waitFor([&] { return item("Save")->isEnabled(); })) << "File > Save stays disabled";
    screenshot(*window, QStringLiteral("typing-marked"));

    // Ctrl+S writes the words being typed. The window hears that the write
    // is done after the file is whole and the mark is gone: what it knows of
    // the file on disk comes only with that report.
    QSignalSpy saved(window, &EditorWindowController::saveFinished);
    QTest::keyClick(canvasOf(window).viewport(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return !saved.isEmpty(); }));
    EXPECT_EQ(saved.first().first().toBool(), true);
    EXPECT_EQ(savedText(path), QStringLiteral("Hello beta"));
    EXPECT_TRUE(waitFor([&] { return !window->isWindowModified(); }));
    EXPECT_TRUE(dialogs.asked.isEmpty()) << qPrintable(dialogs.asked.join(", "));

    // Typing undone back to the saved words is no change; the Cancel button
    // of the edit takes the mark away with the words.
    typeInto(window, QStringLiteral("x"));
    ASSERT_TRUE(waitFor([&] { return window->isWindowModified(); }));
    QTest::keyClick(canvasOf(window).viewport(), Qt::Key_Backspace);
    EXPECT_TRUE(waitFor([&] { return !window->isWindowModified(); }));
    typeInto(window, QStringLiteral("y"));
    ASSERT_TRUE(waitFor([&] { return window->isWindowModified(); }));
    QPushButton* cancelTyping = window->editorView()->mainContent().textEditing().cancelButton();
    ASSERT_TRUE(cancelTyping);
    cancelTyping->click();
    EXPECT_TRUE(waitFor([&] { return !window->isWindowModified(); }));

    // Ctrl+W and the window's close button each ask; Cancel keeps the
    // window, the words and the mark.
    struct Close {
        const char* name;
        std::function<void()> request;
    };
    const QList<Close> closes = {
        {"Ctrl+W", [&] { QTest::keyClick(canvasOf(window).viewport(), Qt::Key_W, Qt::ControlModifier); }},
        {"the close button", [&] { window->windowHandle()->close(); }},
    };
    for (const Close& close : closes) {
        SCOPED_TRACE(close.name);
        typeInto(window, QStringLiteral(" gamma"));
        ASSERT_TRUE(waitFor([&] { return window->isWindowModified(); }));
        close.request();
        QMessageBox* sheet = sheetOf(window);
        ASSERT_TRUE(sheet) << "closed without a question: the words are lost";
        screenshot(*window, QStringLiteral("typing-close-question"));
        EXPECT_EQ(sheet->text(), QStringLiteral("Do you want to save the changes made to the document \"Greeting\"?"));
        sheet->button(QMessageBox::Cancel)->click();
        EXPECT_TRUE(waitFor([&] { return !window->unsavedChangesSheet(); }));
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isWindowModified());
    }

    // The sheet's Save writes the words and closes the window.
    QPointer<EditorWindowController> closing = window;
    window->close();
    QMessageBox* sheet = sheetOf(window);
    ASSERT_TRUE(sheet);
    sheet->button(QMessageBox::Save)->click();
    EXPECT_TRUE(waitFor([&] { return !closing || !closing->isVisible(); }));
    EXPECT_EQ(savedText(path), QStringLiteral("Hello beta gamma gamma"));
    EXPECT_TRUE(dialogs.asked.isEmpty()) << qPrintable(dialogs.asked.join(", "));
}

// Ctrl+Q asks about a design whose only change is being typed, and counts it
// beside the others.
TEST_F(TypingIsAChangeTest, TheQuitReviewCountsTheWordsBeingTyped)
{
    EditorWindowController* other = open(write(QStringLiteral("other.qmrf"), 1));
    ASSERT_TRUE(other);
    EditorWindowController* window = open(writeGreeting(QStringLiteral("Greeting.qmrf")));
    ASSERT_TRUE(window);
    typeInto(window, QStringLiteral(" beta"));
    ASSERT_TRUE(waitFor([&] { return window->isWindowModified(); }));

    pressQuitIn(window);
    EXPECT_EQ(quitQuestions, QStringList{"Do you want to save the changes you made to \"Greeting\"?"})
        << "quit at once: the words are lost";
    EXPECT_EQ(delegate->editedWindows(), QList<EditorWindowController*>{window});

    edit(other);
    quitQuestions.clear();
    pressQuitIn(window);
    EXPECT_EQ(quitQuestions, QStringList{"Do you want to save the changes you made to 2 documents?"});
    EXPECT_TRUE(delegate->editedWindows().contains(window));
    EXPECT_TRUE(window->editorView()->mainContent().textEditing().session()) << "still typing after the Cancel";
}

// The toolbar's Save writes a design saved before in place, as Ctrl+S does,
// the words being typed with it; it asks for no name.
TEST_F(TypingIsAChangeTest, TheToolbarsSaveSavesInPlace)
{
    const QString path = writeGreeting(QStringLiteral("Greeting.qmrf"));
    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    typeInto(window, QStringLiteral(" beta"));
    QToolButton* save = window->toolbar()->button(QStringLiteral("save"));
    ASSERT_TRUE(save);
    EXPECT_EQ(save->accessibleName(), QStringLiteral("Save"));
    QSignalSpy saved(window, &EditorWindowController::saveFinished);
    save->click();
    ASSERT_TRUE(waitFor([&] { return !saved.isEmpty(); })) << qPrintable(dialogs.asked.join(", "));
    EXPECT_EQ(savedText(path), QStringLiteral("Hello beta"));
    EXPECT_TRUE(waitFor([&] { return !window->isWindowModified(); }));
    EXPECT_TRUE(dialogs.asked.isEmpty()) << qPrintable(dialogs.asked.join(", "));
}

// Ctrl+S while typing writes the words and the typing goes on: the next keys
// land in the text, and Ctrl+W asks about them. Undo and Redo while typing
// take back and give back the same letters.
TEST_F(TypingIsAChangeTest, SavingWhileTypingKeepsTypingAndRedoGivesBackWhatUndoTook)
{
    const QString path = writeGreeting(QStringLiteral("Greeting.qmrf"));
    EditorWindowController* window = open(path);
    ASSERT_TRUE(window);
    TextEditing& editing = window->editorView()->mainContent().textEditing();
    auto typed = [&] {
        return editing.session() && editing.session()->displayText() ? editing.session()->displayText()->plainText()
                                                                      : QStringLiteral("(not typing)");
    };
    typeInto(window, QStringLiteral(" beta"));
    QSignalSpy saved(window, &EditorWindowController::saveFinished);
    QTest::keyClick(canvasOf(window).viewport(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return !saved.isEmpty(); }));
    EXPECT_EQ(savedText(path), QStringLiteral("Hello beta"));
    EXPECT_TRUE(waitFor([&] { return !window->isWindowModified(); }));
    ASSERT_TRUE(editing.session() && editing.editor()) << "the save ended the typing";

    // No click: the keys go on where the caret was.
    QTest::keyClicks(canvasOf(window).viewport(), QStringLiteral(" gamma"));
    EXPECT_EQ(typed(), QStringLiteral("Hello beta gamma"));
    EXPECT_TRUE(waitFor([&] { return window->isWindowModified(); }));

    QTest::keyClick(canvasOf(window).viewport(), Qt::Key_Z, Qt::ControlModifier);
    const QString undone = typed();
    EXPECT_NE(undone, QStringLiteral("Hello beta gamma")) << "Undo took nothing";
    QTest::keyClick(canvasOf(window).viewport(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(typed(), QStringLiteral("Hello beta gamma")) << "Redo gave back nothing after " << undone.toStdString();
    item("Undo")->trigger();
    EXPECT_EQ(typed(), undone);
    item("Redo")->trigger();
    EXPECT_EQ(typed(), QStringLiteral("Hello beta gamma"));

    window->close();
    QMessageBox* sheet = sheetOf(window);
    ASSERT_TRUE(sheet) << "closed without a question: the words typed after the save are lost";
    sheet->button(QMessageBox::Cancel)->click();
    EXPECT_TRUE(waitFor([&] { return !window->unsavedChangesSheet(); }));
}
