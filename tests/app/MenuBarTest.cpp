// The menu bar of the welcome and editor windows: its order, the File and
// View items enabled from the menu state and the key window, Open Recent,
// the keys a focused widget claims, and no key sequence shared by two
// enabled items in any state. Page Setup has its own file.
#include "MenuBarFixture.h"

#include <QAccessible>
#include <QFileInfo>
#include <QRegularExpression>

TEST_F(MenuBarTest, MenusStandInOrderAndTheFileMenuInItsOwn)
{
    makeWelcomeKey();
    QStringList titles;
    QStringList mnemonics;
    for (QAction* menu : welcome->menuBar()->actions()) {
        titles << menu->menu()->accessibleName();
        EXPECT_EQ(QString(menu->text()).remove('&'), menu->menu()->accessibleName());
        // Each title has a letter of its own for Alt.
        const qsizetype mark = menu->text().indexOf('&');
        ASSERT_GE(mark, 0) << qPrintable(menu->text());
        mnemonics << menu->text().mid(mark + 1, 1).toLower();
    }
    EXPECT_EQ(titles, AppMenus::menuTitles());
    EXPECT_EQ(titles, (QStringList{"Tallowby Quillory", "File", "Edit", "View", "Insert", "Arrange", "Font", "Help"}));
    EXPECT_EQ(QSet<QString>(mnemonics.begin(), mnemonics.end()).size(), mnemonics.size()) << qPrintable(mnemonics.join(','));

    QStringList file;
    for (QAction* action : welcome->menuBar()->actions()[1]->menu()->actions())
        file << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(file, (QStringList{"New...", "Choose a Design...", "Design from Scratch...", "-", "Open...",
                                 "Open Recent", "-", "Close", "Save", "Save As...", "Save as JPEG...",
                                 "Export as PDF...", "Send by Email...", "Revert To Saved", "-",
                                 "Document Setup...", "Page Setup...", "Print..."}));
    EXPECT_EQ(item("New...")->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(item("Open...")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(item("Page Setup...")->shortcut(), QKeySequence("Shift+Ctrl+P"));
    EXPECT_EQ(item("Enter Full Screen")->shortcut(), QKeySequence("Ctrl+F"));
    EXPECT_EQ(item("Show Rulers")->shortcut(), QKeySequence("Ctrl+R"));
    EXPECT_EQ(item("Next Panel")->shortcut(), QKeySequence(Qt::Key_Down));

    QMenu* fileMenu = welcome->menuBar()->actions()[1]->menu();
    fileMenu->popup(welcome->mapToGlobal(QPoint(40, 0)));
    QTest::qWait(20);
    screenshot(*fileMenu, QStringLiteral("file-menu-welcome"));
    fileMenu->hide();
}

TEST_F(MenuBarTest, FileItemsFollowTheKeyWindowAndTheBrowsers)
{
    const char* documentItems[] = {"Save",           "Save As...",         "Save as JPEG...",
                                   "Export as PDF...", "Send by Email...", "Revert To Saved",
                                   "Document Setup...", "Page Setup...",   "Print..."};
    makeWelcomeKey();
    for (const char* title : documentItems)
        EXPECT_FALSE(item(title)->isEnabled()) << title;
    for (const char* title : {"New...", "Open...", "Open Recent", "Close", "Choose a Design..."})
        EXPECT_TRUE(item(title)->isEnabled()) << title;

    // An edited document without a path (a design from the catalogue): Save
    // asks where to keep it; there is nothing to revert to.
    EditorWindowController* window = open(write("card.qmrf", 2));
    ASSERT_TRUE(window);
    edit(window);
    QTest::qWait(10);
    EXPECT_TRUE(item("Save")->isEnabled());
    EXPECT_TRUE(item("Revert To Saved")->isEnabled());
    window->document().handler().setCurrentFilePath(std::nullopt);
    center.post(NotificationNames::DocumentDidChangeEditedState, {{QStringLiteral("isEdited"), true}});
    QTest::qWait(10);
    EXPECT_TRUE(item("Save")->isEnabled());
    EXPECT_FALSE(item("Revert To Saved")->isEnabled());
    EXPECT_TRUE(item("Save As...")->isEnabled());
    EXPECT_TRUE(item("Print...")->isEnabled());

    // "Choose a Design..." is off while the browser is open.
    item("Choose a Design...")->trigger();
    ASSERT_TRUE(windowManager->designBrowserWindowController());
    EXPECT_TRUE(state().isDesignBrowserOpen());
    EXPECT_FALSE(item("Choose a Design...")->isEnabled());
    EXPECT_TRUE(item("Design from Scratch...")->isEnabled());
    windowManager->designBrowserDidClose();
    EXPECT_TRUE(item("Choose a Design...")->isEnabled());
}

TEST_F(MenuBarTest, OpenRecentListsClearsAndReportsAVanishedFile)
{
    EXPECT_EQ(recentTitles(), QStringList{"No Recent Items"});
    EXPECT_FALSE(menus().recentMenu()->actions().first()->isEnabled());

    const QString first = write("first.qmrf", 1);
    const QString second = write("second.qmrf", 1);
    ASSERT_TRUE(open(first));
    ASSERT_TRUE(open(second));
    EXPECT_EQ(recentTitles(), (QStringList{"second.qmrf", "first.qmrf", "-", "Clear Menu"}));
    const auto closeFirst = [&] {
        // A copy: a window that closes leaves the manager's list at once.
        const auto windows = editors->editorWindows();
        for (const QPointer<EditorWindowController>& window : windows) {
            if (window && window->document().handler().currentFilePath() == QFileInfo(first).absoluteFilePath())
                window->close();
        }
        return waitFor([&] { return editors->editorWindows().size() == 1; });
    };

    // Choosing one opens it and keeps the order; one open already is not
    // opened twice.
    menus().recentMenu()->actions()[1]->trigger();
    EXPECT_EQ(editors->editorWindows().size(), 2);
    ASSERT_TRUE(closeFirst());
    menus().recentMenu()->actions()[1]->trigger();
    ASSERT_TRUE(waitFor([&] { return editors->editorWindows().size() == 2; }));
    EXPECT_EQ(recentTitles(), (QStringList{"second.qmrf", "first.qmrf", "-", "Clear Menu"}));

    // A file that was moved: the open path's alert names it, nothing opens,
    // and it leaves the menu and the settings.
    ASSERT_TRUE(closeFirst());
    ASSERT_TRUE(QFile::rename(first, first + ".moved"));
    menus().recentMenu()->actions()[1]->trigger();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                alert = box;
        }
        return alert != nullptr;
    }));
    EXPECT_TRUE(alert->text().contains(QStringLiteral("first.qmrf"))) << alert->text().toStdString();
    EXPECT_EQ(editors->editorWindows().size(), 1);
    EXPECT_EQ(root->editing().recentDocuments()->paths(), QStringList{QFileInfo(second).absoluteFilePath()});
    EXPECT_EQ(root->settings().stringListValue("recentDocuments"), QStringList{QFileInfo(second).absoluteFilePath()});
    EXPECT_EQ(recentTitles(), (QStringList{"second.qmrf", "-", "Clear Menu"}));

    menus().recentMenu()->actions().last()->trigger();
    EXPECT_EQ(recentTitles(), QStringList{"No Recent Items"});
    EXPECT_TRUE(root->editing().recentDocuments()->paths().isEmpty());
}

// What a screen reader reads of a window's menu: each item valid and held by
// that menu. Designs opened and closed must leave the next window's menus
// (and the welcome window's) readable.
TEST_F(MenuBarTest, MenusStayReadableAfterDesignsWereOpenedAndClosed)
{
    const auto read = [](QWidget& window, const QString& title) {
        QStringList names;
        for (QMenu* menu : window.findChildren<QMenu*>()) {
            if (menu->accessibleName() != title)
                continue;
            QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(menu);
            if (!shown)
                return QStringList{"<no menu>"};
            for (int i = 0; i < shown->childCount(); ++i) {
                QAccessibleInterface* item = shown->child(i);
                const bool held = item && item->isValid() && item->parent();
                names << (held ? item->text(QAccessible::Name) : QStringLiteral("<lost>"));
            }
        }
        return names;
    };
    makeWelcomeKey();
    // The first window's menus are read first: the items are made for them.
    QStringList welcomeFile;
    QStringList file, insert;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EditorWindowController* window = open(write(QStringLiteral("card%1.qmrf").arg(round), 1));
        ASSERT_TRUE(window);
        if (round == 0) {
            file = read(*window, "File");
            insert = read(*window, "Insert");
            ASSERT_FALSE(file.isEmpty());
            ASSERT_FALSE(file.contains("<lost>"));
        }
        EXPECT_EQ(read(*window, "File"), file);
        EXPECT_EQ(read(*window, "Insert"), insert);
        // The window closed and gone.
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(waitFor([&] { return editors->editorWindows().isEmpty(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (round == 0) {
            welcomeFile = read(*welcome, "File");
            ASSERT_FALSE(welcomeFile.isEmpty());
        }
        EXPECT_FALSE(welcomeFile.contains("<lost>"));
        EXPECT_EQ(read(*welcome, "File"), welcomeFile);
    }
}

TEST_F(MenuBarTest, ViewItemsFollowThePageTheRulersAndTheToolbar)
{
    makeWelcomeKey();
    for (const char* title : {"Zoom In", "Zoom Out", "Zoom To Fit", "Next Panel", "Previous Panel", "Show Rulers",
                              "Show Toolbar", "Customize Toolbar...", "Enter Full Screen"})
        EXPECT_FALSE(item(title)->isEnabled()) << title;

    EditorWindowController* window = open(write("three.qmrf", 3));
    ASSERT_TRUE(window);
    EXPECT_TRUE(item("Zoom In")->isEnabled());
    struct Case {
        int page, total;
        bool next, previous;
    };
    for (const Case& c : {Case{0, 1, false, false}, Case{0, 3, true, false}, Case{2, 3, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.page << " of " << c.total);
        state().setTotalPages(c.total);
        state().setCurrentPage(c.page);
        EXPECT_EQ(item("Next Panel")->isEnabled(), c.next);
        EXPECT_EQ(item("Previous Panel")->isEnabled(), c.previous);
    }

    // The rulers item flips its title for every window: one action.
    const bool rulers = root->editing().panelState().showRulers();
    QAction* rulersItem = item(rulers ? "Hide Rulers" : "Show Rulers");
    rulersItem->trigger();
    EXPECT_EQ(root->editing().panelState().showRulers(), !rulers);
    EXPECT_EQ(rulersItem->text(), rulers ? QStringLiteral("Show Rulers") : QStringLiteral("Hide Rulers"));

    // The toolbar item says what it will do.
    EXPECT_EQ(item("Show Toolbar")->text(), QStringLiteral("Hide Toolbar"));
    item("Hide Toolbar")->trigger();
    EXPECT_FALSE(window->toolbar()->isVisible());
    EXPECT_EQ(item("Show Toolbar")->text(), QStringLiteral("Show Toolbar"));
    item("Show Toolbar")->trigger();
    EXPECT_TRUE(window->toolbar()->isVisible());
    EXPECT_EQ(item("Show Toolbar")->text(), QStringLiteral("Hide Toolbar"));

    // Full screen and back, title unchanged.
    item("Enter Full Screen")->trigger();
    EXPECT_TRUE(window->isFullScreen());
    item("Enter Full Screen")->trigger();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(item("Enter Full Screen")->text(), QStringLiteral("Enter Full Screen"));

    QMenu* viewMenu = window->menuBar()->actions()[3]->menu();
    viewMenu->popup(window->mapToGlobal(QPoint(120, 0)));
    QTest::qWait(20);
    screenshot(*viewMenu, QStringLiteral("view-menu-editor"));
    viewMenu->hide();
}

TEST_F(MenuBarTest, KeysGoToTheFocusedWidgetThatUsesThem)
{
    EditorWindowController* window = open(write("keys.qmrf", 3));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EditorMainContentView& content = window->editorView()->mainContent();
    EditorCanvasView& canvas = content.canvasView();
    canvas.setFocus();
    QTest::qWait(10);
    std::map<QString, int> posted;
    QObject context;
    center.addObserver(QString(), &context, [&](const Notification& n) { ++posted[n.name]; });

    // Ctrl+S with an edited document posts one save request.
    edit(window);
    QTest::qWait(10);
    ASSERT_TRUE(item("Save")->isEnabled());
    QTest::keyClick(&canvas, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(posted[QString(NotificationNames::requestSaveDocument)], 1);

    // Down with nothing selected turns the page.
    root->editing().selectionManager().setSelectedSiteIDs({});
    QTest::qWait(10);
    ASSERT_EQ(window->editorView()->selectedPage(), 0);
    QTest::keyClick(&canvas, Qt::Key_Down);
    EXPECT_EQ(posted[QString(NotificationNames::requestNextPanel)], 1);
    EXPECT_EQ(window->editorView()->selectedPage(), 1);

    // Down with a site selected moves it and turns no page.
    root->editing().selectionManager().setSelectedSiteIDs({QStringLiteral("site-1-0")});
    QTest::qWait(10);
    QTest::keyClick(&canvas, Qt::Key_Down);
    EXPECT_EQ(posted[QString(NotificationNames::requestNextPanel)], 1);
    EXPECT_EQ(posted[QString(NotificationNames::requestMoveSelection)], 1);
    EXPECT_EQ(window->editorView()->selectedPage(), 1);

    // A text being edited keeps its arrows and its own typing undo.
    const std::optional<QString> id = window->document().insertNewText(1, QStringLiteral("Helvetica"));
    ASSERT_TRUE(id);
    QTest::qWait(20);
    SiteItem* text = content.scene().siteItem(*id);
    ASSERT_TRUE(text);
    content.textEditing().begin(text);
    TextEditorItem* editor = content.textEditing().editor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitFor([&] { return state().isTextEditingActive(); }));
    canvas.setFocus();
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(QStringLiteral("ab\ncd\n"));
    cursor.movePosition(QTextCursor::Start);
    editor->setTextCursor(cursor);
    const int pages = posted[QString(NotificationNames::requestNextPanel)];
    QTest::keyClick(&canvas, Qt::Key_Down);
    EXPECT_GT(editor->textCursor().position(), 0) << "the caret went down a line";
    EXPECT_EQ(posted[QString(NotificationNames::requestNextPanel)], pages);
    EXPECT_EQ(window->editorView()->selectedPage(), 1);

    QTest::keyClicks(&canvas, QStringLiteral("xy"));
    const QString typed = editor->toPlainText();
    const int steps = window->document().undoStack().count();
    const int index = window->document().undoStack().index();
    QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(editor->toPlainText(), typed) << "the typing was undone";
    // The words undone are a step of their own, which Redo gives back; no
    // step from before the typing is undone.
    EXPECT_EQ(window->document().undoStack().count(), steps + 1);
    EXPECT_EQ(window->document().undoStack().index(), index);
    content.textEditing().cancel();
}

// Qt fires neither of two enabled actions that share a key sequence in one
// window: no state may have two.
TEST_F(MenuBarTest, NoTwoEnabledItemsShareAKey)
{
    const auto check = [](QMainWindow& window, const char* state) {
        SCOPED_TRACE(state);
        QList<QAction*> actions = menuBarActions(window);
        for (QAction* action : window.findChildren<QAction*>()) {
            if (!actions.contains(action) && !action->associatedObjects().isEmpty())
                actions << action;
        }
        std::map<QString, QStringList> byKey;
        for (QAction* action : actions) {
            if (!action->isEnabled() || action->isSeparator())
                continue;
            for (const QKeySequence& keys : action->shortcuts()) {
                if (!keys.isEmpty())
                    byKey[keys.toString()] << action->text();
            }
        }
        int shortcuts = 0;
        for (const auto& [keys, titles] : byKey) {
            ++shortcuts;
            EXPECT_EQ(titles.size(), 1) << keys.toStdString() << ": " << titles.join(", ").toStdString();
        }
        EXPECT_GT(shortcuts, 0);
    };

    makeWelcomeKey();
    check(*welcome, "welcome key");
    EditorWindowController* window = open(write("grouped.qmrf", 1, 3));
    ASSERT_TRUE(window);
    SiteSelectionManager& selection = root->editing().selectionManager();
    selection.setSiteGroups({{QStringLiteral("g"), {QStringLiteral("site-0-1"), QStringLiteral("site-0-2")}}});
    check(*window, "editor key, nothing selected");
    selection.setSelectedSiteIDs({QStringLiteral("site-0-0")});
    QTest::qWait(10);
    check(*window, "one site");
    selection.setSelectedSiteIDs({QStringLiteral("site-0-1"), QStringLiteral("site-0-2")});
    QTest::qWait(10);
    check(*window, "a group");
    state().setTextEditingActive(true);
    QTest::qWait(10);
    check(*window, "text edited");
    state().setTextEditingActive(false);
}

// The README's paragraph on keys two items share names every such key of the
// menu table, with both items, and counts them right.
TEST(MenuKeys, TheReadmeNamesEveryKeyTwoItemsShare)
{
    std::map<QString, QStringList> byKey;
    for (const AppMenus::Item& item : AppMenus::table()) {
        QSet<QString> keys;
        for (const QKeySequence& sequence : AppMenus::keysOf(item)) {
            if (sequence.isEmpty())
                continue;
            // The keypad's plus and minus, and Shift on plus, are the same key to a reader.
            const QKeyCombination combination = sequence[0];
            Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & ~Qt::KeypadModifier;
            if (combination.key() == Qt::Key_Plus || combination.key() == Qt::Key_Minus)
                modifiers &= ~Qt::ShiftModifier;
            keys << QKeySequence(QKeyCombination(modifiers, combination.key())).toString(QKeySequence::PortableText);
        }
        for (const QString& key : keys)
            byKey[key] << item.title;
    }
    QFile readme(QStringLiteral(QUILLORY_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll()).simplified();
    const qsizetype start = text.indexOf(QStringLiteral("keys belong to two items each"));
    ASSERT_GE(start, 0);
    const QString paragraph = text.mid(start, text.indexOf(QStringLiteral("Every other item"), start) - start);
    const QString before = text.left(start).split(QLatin1Char(' '), Qt::SkipEmptyParts).last();
    const QStringList numbers{"None", "One", "Two", "Three", "Four", "Five", "Six"};
    // The keys the paragraph names, as the menus write them.
    QSet<QString> named;
    QRegularExpressionMatchIterator found =
        QRegularExpression(QStringLiteral("([A-Za-z]+\\+(?:[A-Za-z]+\\+)*(?:[A-Z]|\\+|-)) is \"")).globalMatch(paragraph);
    while (found.hasNext())
        named << QKeySequence::fromString(found.next().captured(1), QKeySequence::PortableText)
                     .toString(QKeySequence::PortableText);
    int shared = 0;
    for (const auto& [key, titles] : byKey) {
        if (titles.size() < 2)
            continue;
        ++shared;
        EXPECT_EQ(titles.size(), 2) << key.toStdString();
        EXPECT_TRUE(named.contains(key)) << key.toStdString();
        for (const QString& title : titles) {
            EXPECT_TRUE(paragraph.contains(QLatin1Char('"') + title + QLatin1Char('"')))
                << key.toStdString() << ": " << title.toStdString();
        }
    }
    ASSERT_LT(shared, numbers.size());
    EXPECT_EQ(before, numbers[shared]) << paragraph.toStdString();
}

// Files of one name in several folders: each window's title and each entry
// of Open Recent shows as much of the folder as tells them apart.
TEST_F(MenuBarTest, SameNamedWindowsAndRecentEntriesAreToldApartByTheirFolders)
{
    const QString top = QFileInfo(folder.path()).fileName();
    QStringList paths;
    for (const char* sub : {"2025", "2026", "Other/2026"}) {
        QDir(folder.path()).mkpath(QString::fromLatin1(sub));
        paths << write(QString::fromLatin1(sub) + "/Card.qmrf", 1);
    }
    const QString alone = write("Party.qmrf", 1);
    QList<EditorWindowController*> windows;
    for (const QString& path : paths + QStringList{alone}) {
        windows << open(path);
        ASSERT_TRUE(windows.last());
    }
    QStringList titles;
    for (EditorWindowController* window : windows)
        titles << window->windowTitle();
    EXPECT_EQ(titles, (QStringList{"Card — " + top + "/2025[*]", "Card — " + top + "/2026[*]", "Card — Other/2026[*]",
                                   "Party[*]"}));
    EXPECT_EQ(windows[2]->accessibleName(), "Card — Other/2026");
    EXPECT_EQ(recentTitles(), (QStringList{"Party.qmrf", "Card.qmrf — Other/2026", "Card.qmrf — " + top + "/2026",
                                           "Card.qmrf — " + top + "/2025", "-", "Clear Menu"}));

    // With one of them closed, the others need less to be told apart.
    windows[2]->close();
    ASSERT_TRUE(waitFor([&] { return editors->editorWindows().size() == 3; }));
    EXPECT_EQ(windows[0]->windowTitle(), "Card — 2025[*]");
    EXPECT_EQ(windows[1]->windowTitle(), "Card — 2026[*]");
}

// Two edited documents called "card": the question a close or a quit asks
// of each names it as its window's title does, so the user knows which one
// is meant.
TEST_F(MenuBarTest, TheSaveQuestionNamesASameNamedDocumentAsItsTitleDoes)
{
    QList<EditorWindowController*> windows;
    for (const char* sub : {"A", "B"}) {
        QDir(folder.path()).mkpath(QString::fromLatin1(sub));
        windows << open(write(QString::fromLatin1(sub) + "/card.qmrf", 1));
        ASSERT_TRUE(windows.last());
    }
    for (EditorWindowController* window : windows) {
        EditorDocument& document = window->document();
        ASSERT_TRUE(document.handler().moveSite(QStringLiteral("site-0-0"), 10, 10, &document.undoStack()));
        ASSERT_TRUE(waitFor([&] { return window->isWindowModified(); }));
    }
    for (const QString& name : {QStringLiteral("card — A"), QStringLiteral("card — B")}) {
        SCOPED_TRACE(name.toStdString());
        EditorWindowController* window = windows.takeFirst();
        ASSERT_EQ(window->windowTitle(), name + "[*]");
        EXPECT_FALSE(window->close()) << "an edited window asks first";
        QMessageBox* sheet = window->unsavedChangesSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->text(), "Do you want to save the changes made to the document \"" + name + "\"?");
        EXPECT_EQ(sheet->accessibleName(), name);
        sheet->reject();
    }
}

// The menu bar by keyboard: F10 opens the first menu, Alt alone highlights
// the bar's first title for the arrows to walk, and Alt with a menu's letter
// opens that menu.
TEST_F(MenuBarTest, F10AltAndTheMnemonicsWalkTheMenuBar)
{
    EditorWindowController* window = open(write("card.qmrf", 1));
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QMenuBar* bar = window->menuBar();
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;

    QTest::keyClick(focus, Qt::Key_F10);
    ASSERT_TRUE(waitFor([&] { return bar->activeAction() == bar->actions().first(); }));
    EXPECT_TRUE(waitFor([&] { return bar->actions().first()->menu()->isVisible(); }));
    QTest::keyClick(bar->actions().first()->menu(), Qt::Key_Escape);
    QTest::keyClick(bar, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !bar->actions().first()->menu()->isVisible(); }));

    // Alt pressed and let go alone: the first title is highlighted, Right the next.
    focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(focus, Qt::Key_Alt);
    ASSERT_TRUE(waitFor([&] { return bar->activeAction() == bar->actions().first(); }));
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(bar->activeAction(), bar->actions().value(1));
    QTest::keyClick(bar, Qt::Key_Escape);

    // Alt+E: the Edit menu.
    focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(focus, Qt::Key_E, Qt::AltModifier);
    QMenu* edit = bar->actions().value(2)->menu();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(waitFor([&] { return edit->isVisible(); }));
    edit->hide();
}
