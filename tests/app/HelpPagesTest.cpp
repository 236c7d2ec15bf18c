// The help book against the program it describes, so the two cannot drift
// apart: each window's section quotes only names that window shows (its
// title, its controls' words and names, the categories and items it lists
// from the sample library), and every menu path a page gives leads to an
// item of that menu.
#include "ContentServer.h"
#include "app/AppMenus.h"
#include "app/AppServices.h"
#include "app/AppShell.h"
#include "app/ContentView.h"
#include "app/EditorWindowManager.h"
#include "app/HelpBook.h"
#include "app/WelcomeWindow.h"
#include "app/WindowManager.h"
#include "browsers/BrowserWindowController.h"
#include "browsers/DesignBrowserView.h"
#include "browsers/GraphicsPickerView.h"
#include "browsers/ShapesPickerView.h"
#include "browsers/ThumbnailGridModel.h"
#include "browsers/ThumbnailGridView.h"
#include "browsers/ThumbnailPreviewHost.h"
#include "browsers/ThumbnailPreviewManager.h"
#include "canvas/SiteToolbarRequests.h"
#include "editor/EditorWindowController.h"
#include "editing/NotificationNames.h"
#include "library/SOAPService.h"
#include "platform/NotificationCenter.h"
#include "WaitFor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks the help pages' HTML in the source tree against the running program. One test opens the
// browser windows in turn, clicks each one's help button, cuts the section for the recorded anchor
// out of the HTML, and compares its quoted names with those gathered from the window's widgets,
// item models and loaded catalogue. The other opens a sample design and looks up each "Menu >
// item" path in its window's menu bar. Both rely on the fixture having the content server
// listening and its endpoint in the environment before the shell launches, and on the library
// being ready before anything is read.
const QString helpSources = QStringLiteral(QUILLORY_SOURCE_DIR "/resources/help");

// A page's text as a reader sees it: no tags, entities spelt out.
QString helpPlainText(QString html)
{
    // Tags go before entities are spelt out; the other way round, an escaped "&lt;b&gt;" would
    // turn into a tag and vanish from the text.
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    // "&amp;" comes last so that "&amp;gt;" ends as the literal "&gt;" and is not decoded twice.
    // simplified() then joins lines, so a name or menu path wrapped in the HTML still matches as
    // one string.
    return html.replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&times;"), QStringLiteral("×"))
        .replace(QLatin1String("&minus;"), QStringLiteral("−"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"))
        .simplified();
}

// An unreadable page yields an empty string, not a failure; helpSection then finds no anchor in it
// and returns empty, which the window test asserts against.
QString helpPage(const QString& file)
{
    QFile page(QDir(helpSources).filePath(file));
    return page.open(QIODevice::ReadOnly) ? QString::fromUtf8(page.readAll()) : QString();
}

// The section an anchor opens: from its heading to the next heading of its
// level, or the end of the page's main part.
QString helpSection(const QString& anchor)
{
    for (const HelpBook::Page& page : HelpBook::pages()) {
        if (anchor != QLatin1String(page.anchor))
            continue;
        const QString html = helpPage(QLatin1String(page.file));
        // The closing quote is part of the search, so an anchor "shapes" does not stop at
        // id="shapes-more".
        const qsizetype id = html.indexOf(QStringLiteral("id=\"%1\"").arg(anchor));
        if (id < 0)
            return {};
        // Steps back to the "<" of the tag that carries the id, so that the whole tag is stripped.
        // Cut at the id itself, the text would keep the attribute, and quotedNames would take the
        // anchor for a quoted name.
        const qsizetype start = html.lastIndexOf(QLatin1Char('<'), id);
        // Searching from the id, which lies past the opening of its own heading tag, finds the
        // following heading and not the section's own.
        qsizetype end = html.indexOf(QLatin1String("<h1"), id);
        if (end < 0)
            end = html.indexOf(QLatin1String("</main>"), start);
        return helpPlainText(html.mid(start, end - start));
    }
    return {};
}

// What a section puts in double quotes: the names of what the user meets.
// (Words to type are set as keyboard input instead.)
QStringList quotedNames(const QString& text)
{
    QStringList names;
    // Marks pair up from left to right, so one unpaired mark shifts every pair after it. The text
    // has lost its tags by now, so attribute values are not picked up.
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    for (auto match = quoted.globalMatch(text); match.hasNext();)
        names << match.next().captured(1);
    return names;
}

// "..." and "…" are one ending to a reader.
QString helpWords(QString text)
{
    // Dropping "&" removes mnemonics, "&Insert" becoming "Insert", and also brings a label's
    // escaped "Cut && Paste" and a page's "Cut & Paste" to the same string.
    return text.remove(QLatin1Char('&')).replace(QStringLiteral("…"), QStringLiteral("...")).trimmed();
}

// Adds to the caller's set, going down through child categories. completeBaseName drops only the
// last suffix, so "No. 5.qmrf" is listed as "No. 5".
void addCatalogueNames(const QList<ContentCategory>& categories, QSet<QString>& names)
{
    for (const ContentCategory& category : categories) {
        names << category.name;
        for (const ContentFile& file : category.contentFiles)
            names << QFileInfo(file.name).completeBaseName();
        addCatalogueNames(category.children, names);
    }
}

// Everything a window shows by name, hidden pages and faces included (a
// source page not chosen yet is still the window's).
QSet<QString> namesShownBy(QWidget* window)
{
    QSet<QString> names{window->windowTitle()};
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        names << helpWords(widget->accessibleName());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            names << helpWords(button->text());
        if (auto* label = qobject_cast<QLabel*>(widget))
            names << helpWords(label->text());
        if (auto* field = qobject_cast<QLineEdit*>(widget))
            names << field->placeholderText();
        // Item views paint their rows without a child widget for each, so their names come from
        // the model, including rows scrolled out of sight.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
            const QAbstractItemModel* model = view->model();
            // A std::function, because the lambda has to call itself for child rows. It reads
            // column 0 only, and ends because a leaf index reports no rows.
            std::function<void(const QModelIndex&)> rows = [&](const QModelIndex& parent) {
                for (int row = 0; row < model->rowCount(parent); ++row) {
                    const QModelIndex index = model->index(row, 0, parent);
                    names << model->data(index, Qt::DisplayRole).toString()
                          << model->data(index, Qt::AccessibleTextRole).toString();
                    rows(index);
                }
            };
            rows({});
        }
    }
    // Widgets without a name or text have put an empty string in the set. Left there, a quoted
    // blank, which helpWords trims to nothing, would count as shown.
    names.remove(QString());
    return names;
}

// The items of a menu bar by their menu's title.
QHash<QString, QStringList> menuItems(const QMenuBar* bar)
{
    QHash<QString, QStringList> items;
    for (QAction* title : bar->actions()) {
        if (!title->menu())
            continue;
        // The reference stays valid during the walk because the walk appends to this list and
        // never inserts into the hash.
        QStringList& list = items[helpWords(title->text())];
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator())
                    list << helpWords(action->text());
                // Submenu items land in the same list as their top-level menu's, so a path may
                // name the submenu or go straight to an item inside it.
                if (action->menu())
                    walk(action->menu());
            }
        };
        walk(title->menu());
    }
    return items;
}

// Each test makes its shell as a local, so the shell is gone before TearDown stops the server.
// TearDown also runs when SetUp fails an assertion, and both of its steps are harmless with
// nothing set up.
class HelpPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString sample = QStringLiteral(QUILLORY_BINARY_DIR "/sample-content");
        ASSERT_TRUE(QFileInfo::exists(sample + "/.sample-content")) << "build the sample-content target";
        server = std::make_unique<ContentServer>(sample);
        ASSERT_TRUE(server->listen(0));
        qputenv(SOAPService::endpointEnvironmentVariable, server->endpoint().toUtf8());
    }

    void TearDown() override
    {
        // The variable belongs to the whole process; left set, it would point later tests at a
        // server that has gone.
        qunsetenv(SOAPService::endpointEnvironmentVariable);
        server.reset();
    }

    // The shell launched with its library prepared from the sample content.
    static bool launchWithLibrary(AppShell& shell)
    {
        shell.launch({});
        ContentView* view = nullptr;
        const bool shown = waitFor([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* welcome = qobject_cast<WelcomeWindow*>(widget); welcome && welcome->isVisible())
                    view = qobject_cast<ContentView*>(welcome->content());
            }
            return view != nullptr;
        });
        // The && keeps the second wait from running without a view, so its lambda can use the
        // pointer unchecked. Preparing the library gets up to a minute.
        return shown && waitFor(
                            [&] {
                                return view->chooseButton()->isEnabled() && view->scratchButton()->isEnabled()
                                    && view->overlay() == ContentView::Overlay::none;
                            },
                            60000);
    }

    std::unique_ptr<ContentServer> server;
};

// Checks in two directions: each quoted name must be in the window or be a known name from
// elsewhere, and for windows marked namesEveryItem each listed item must be quoted. A failed
// ASSERT ends the test with the later windows unchecked, while a wrong name is only recorded.
TEST_F(HelpPages, EachWindowsSectionNamesOnlyWhatThatWindowShows)
{
    AppShell shell;
    ASSERT_TRUE(launchWithLibrary(shell));
    HelpBook& book = shell.root().helpBook();
    // The opener reports success and opens nothing; the test reads the anchor that the click
    // recorded.
    book.setOpener([](const QUrl&) { return true; });
    book.setFailureHandler([](const HelpBook::Failure&) {});
    WindowManager& windows = shell.windows();
    const auto browserOf = [](WindowController* controller) {
        return dynamic_cast<BrowserWindowController*>(controller);
    };
    // Each window, opened as its menu item opens it, and the catalogue it
    // lists once loaded (with the design browsers' enlarged preview shown
    // over the first design: their sections describe it).
    struct Window {
        // Serves as the expected window title, as a name the window's own section must quote, and
        // as a name other sections may quote.
        const char* title;
        std::function<BrowserWindowController*()> open;
        std::function<std::optional<QList<ContentCategory>>(QWidget* view)> listed;
        // Its section names every item it lists (a few shapes or formats,
        // not a library of designs).
        bool namesEveryItem = false;
    };
    NotificationCenter& center = shell.root().notificationCenter();
    // Polled until it returns a value. Once a design is listed it posts the preview request and
    // returns nothing, so a later poll has to find the overlay in place before the names are
    // gathered. The type is captured by value because the outer call has returned by the time the
    // inner lambda runs.
    const auto designs = [&center](ContentType type) {
        return [&center, type](QWidget* view) -> std::optional<QList<ContentCategory>> {
            auto* browser = qobject_cast<DesignBrowserView*>(view);
            if (!browser || browser->categories().isEmpty() || !browser->selectedCategory()
                || browser->grid()->gridModel().rowCount() == 0)
                return std::nullopt;
            if (!browser->previewHost()->overlay()) {
                const ThumbnailItem first = browser->grid()->gridModel().item(0);
                center.post(NotificationNames::showThumbnailPreview,
                            ThumbnailPreviewManager::showRequest(first.contentFile, *browser->selectedCategory(),
                                                                 first, type));
                return std::nullopt;
            }
            return browser->categories();
        };
    };
    // Serves both the shapes and the frames window, and wraps the picker's single category in a
    // list so that the checks below treat it like a library.
    const auto shapes = [](QWidget* view) -> std::optional<QList<ContentCategory>> {
        auto* picker = qobject_cast<ShapesPickerView*>(view);
        if (!picker || !picker->category())
            return std::nullopt;
        return QList<ContentCategory>{*picker->category()};
    };
    const Window cases[] = {
        {"Choose a Design", [&] { windows.openDesignBrowser(); return browserOf(windows.designBrowserWindowController()); },
         designs(ContentType::layouts)},
        {"Design from Scratch",
         [&] { windows.openDesignCreator(); return browserOf(windows.designCreatorWindowController()); },
         designs(ContentType::blanks), true},
        {"Shapes Picker", [&] { windows.openShapesPicker(); return browserOf(windows.shapesPickerWindowController()); },
         shapes, true},
        {"Frames Picker", [&] { windows.openFramesPicker(); return browserOf(windows.framesPickerWindowController()); },
         shapes, true},
        {"Insert Graphics", [&] { windows.openGraphicsPicker(); return browserOf(windows.graphicsPickerController()); },
         [](QWidget* view) -> std::optional<QList<ContentCategory>> {
             auto* picker = qobject_cast<GraphicsPickerView*>(view);
             if (!picker || picker->library().isEmpty())
                 return std::nullopt;
             return picker->library();
         }},
    };
    // Names a section may give of another place: the other windows, the
    // menus, and the frame's toolbar (what a picture dropped on a frame
    // does as it does).
    QSet<QString> elsewhere;
    for (const Window& window : cases)
        elsewhere << QString::fromLatin1(window.title);
    for (const FrameToolbarButton& button : FrameToolbarButton::all())
        elsewhere << QString::fromLatin1(button.label);

    for (const Window& window : cases) {
        SCOPED_TRACE(window.title);
        BrowserWindowController* controller = window.open();
        ASSERT_TRUE(controller);
        QWidget* shown = controller->windowWidget();
        ASSERT_EQ(shown->windowTitle(), QString::fromLatin1(window.title));
        std::optional<QList<ContentCategory>> listed;
        // The assignment inside the condition keeps the catalogue from the poll that succeeded for
        // the checks below.
        ASSERT_TRUE(waitFor([&] { return bool(listed = window.listed(controller->view())); }, 20000))
            << "the window lists the sample library";
        // The section its help button opens.
        QAbstractButton* help = nullptr;
        // isVisibleTo leaves out help buttons on hidden pages of the window without depending on
        // the window itself being on screen.
        for (QAbstractButton* button : shown->findChildren<QAbstractButton*>()) {
            if (button->accessibleName() == "Open Help" && button->isVisibleTo(shown))
                help = button;
        }
        ASSERT_TRUE(help);
        help->click();
        // One help book serves the whole loop and its anchors accumulate, so the last is the one
        // to read.
        ASSERT_FALSE(book.openedAnchors().isEmpty());
        const QString section = helpSection(book.openedAnchors().last());
        ASSERT_FALSE(section.isEmpty()) << qPrintable(book.openedAnchors().last());

        QSet<QString> names = namesShownBy(shown);
        addCatalogueNames(*listed, names);
        const QStringList quoted = quotedNames(section);
        EXPECT_TRUE(quoted.contains(QString::fromLatin1(window.title))) << "the section names its window";
        // Window names are compared after helpWords, but names from elsewhere must match a title
        // or toolbar label exactly.
        for (const QString& name : quoted) {
            EXPECT_TRUE(names.contains(helpWords(name)) || elsewhere.contains(name))
                << "\"" << qPrintable(name) << "\" is not in the window";
        }
        if (!window.namesEveryItem)
            continue;
        std::function<void(const QList<ContentCategory>&)> items = [&](const QList<ContentCategory>& categories) {
            for (const ContentCategory& category : categories) {
                for (const ContentFile& file : category.contentFiles) {
                    const QString item = QFileInfo(file.name).completeBaseName();
                    EXPECT_TRUE(quoted.contains(item)) << "the section leaves out \"" << qPrintable(item) << "\"";
                }
                items(category.children);
            }
        };
        items(*listed);
    }
}

TEST_F(HelpPages, EveryMenuPathLeadsToAnItemOfThatMenu)
{
    AppShell shell;
    ASSERT_TRUE(launchWithLibrary(shell));
    // The menus of a design's window, where the pages' paths are taken.
    const QString card = QStringLiteral(QUILLORY_BINARY_DIR "/sample-content/Layouts/Greeting Cards/Birthday/Balloons.qmrf");
    ASSERT_TRUE(QFileInfo::exists(card));
    // QPointer turns null if a window is deleted, so the wait below can test the entry without
    // touching a dead object.
    QList<QPointer<EditorWindowController>> opened;
    // Declared after the list, so it is destroyed first and takes the connection with it before
    // the list the slot appends to goes away.
    QObject context;
    QObject::connect(&shell.editors(), &EditorWindowManager::editorOpened, &context,
                     [&](EditorWindowController* window) { opened << window; });
    shell.editors().openFiles({card});
    ASSERT_TRUE(waitFor([&] { return opened.size() == 1 && opened.first() && opened.first()->isVisible(); }));
    EditorWindowController* window = opened.first();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
    const QHash<QString, QStringList> menus = menuItems(window->menuBar());
    ASSERT_TRUE(menus.contains("Insert"));

    int paths = 0;
    for (const QFileInfo& file : QDir(helpSources).entryInfoList({"*.html"}, QDir::Files)) {
        const QString text = helpPlainText(helpPage(file.fileName()));
        for (auto menu = menus.constBegin(); menu != menus.constEnd(); ++menu) {
            const QString lead = menu.key() + QStringLiteral(" > ");
            for (qsizetype at = text.indexOf(lead); at >= 0; at = text.indexOf(lead, at + 1)) {
                ++paths;
                const QString rest = text.mid(at + lead.size());
                // The longest item the words after the menu begin with, and
                // no more of a word after it.
                qsizetype longest = -1;
                // With items "Text" and "Text Box", the words "Text Box to add" match 4
                // characters, then 8. An item "Shape" is refused for "Shapes" because a letter
                // follows, but accepted for "Shape." The size test keeps at() in range when the
                // text ends with the item.
                for (const QString& item : menu.value()) {
                    if (item.size() > longest && rest.startsWith(item)
                        && (rest.size() == item.size() || !rest.at(item.size()).isLetterOrNumber()))
                        longest = item.size();
                }
                EXPECT_GE(longest, 0) << qPrintable(file.fileName()) << ": \"" << qPrintable(lead + rest.left(30))
                                      << "\" names no item of " << qPrintable(menu.key());
            }
        }
    }
    // Without a minimum, pages that wrote their paths with another separator would give no
    // matches, and the loop would pass having checked nothing.
    EXPECT_GT(paths, 20) << "the pages give their menu paths";
}

} // namespace
