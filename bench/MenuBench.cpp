// menu_bench
//
// The menu state and the menu items on an editor window showing a page of 500
// sites: the selection changed 1,000 times (one site, all of them, none, in
// turn); for each change, the time until the menu state's flags and every menu
// item's enabled state and title are current (the change itself and the queued
// calls it posted). The canvas's repaint is not part of it: it is deferred to
// the next paint and measured apart, over a few changes, as the time a whole
// turn of the event loop takes. Median and worst (goal: median under 1 ms).
//
// Then the canvas's own cost on that page and on a Letter page of 500 texts, as the
// main thread's CPU time of the change and the turns of the event loop that
// repaint it (goal: at most 16 ms each): Select All after one site was
// selected; Select All again, with nothing to change; one site moved (by the
// document, as a drag's drop or an arrow key moves it).
// Runs offscreen unless QT_QPA_PLATFORM says otherwise, in a private home.
//
// Arguments: `texts` measures the Letter page of texts alone (no menu
// timings; the page of mixed sites is open, not measured), `mixed` the page
// of mixed sites alone, for a profiler. Select All runs in `selectAllOnce`, so
// `valgrind --tool=callgrind --toggle-collect='*selectAllOnce*' bench/menu_bench texts`
// counts the nine Select Alls and nothing else.

#include "app/AppMenus.h"
#include "app/AppServices.h"
#include "app/EditorWindowManager.h"
#include "app/WindowManager.h"
#include "editing/EditingServices.h"
#include "editing/MenuState.h"
#include "editing/PanelStateManager.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include "editing/QMRFFileHandler.h"

#include "BenchDesigns.h"
#include "MainLoop.h"
#include "PrivateHome.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// A Letter page of `count` small texts in rows of 20 (name cards): a bold
// run and a regular one each.
QMRFFile textPage(int count)
{
    QMRFFile file = benchdesigns::letterDesign(1);
    auto& panel = file.zedocument.greetingCard.panels[0];
    RichText::Attributes bold = RichText::defaultAttributes();
    bold.bold = true;
    bold.size = 9;
    RichText::Attributes plain = RichText::defaultAttributes();
    plain.size = 8;
    for (int i = 0; i < count; ++i) {
        QMRFFile::GreetingCard::Panel::Site site;
        site.type = 8;
        site.status = 4104;
        site.siteUUID = QStringLiteral("TEXT-%1").arg(i);
        site.placement.length = 400;
        site.placement.breadth = 400;
        site.placement.pivot = {-4000.0 + (i % 20) * 420.0, -5200.0 + (i / 20) * 420.0};
        site.placement.type = 1;
        const QString head = QStringLiteral("Guest %1").arg(i + 1);
        const QString text = head + QStringLiteral("\nTable %1").arg(i / 10 + 1);
        site.keyedData = RichText(text, QList<RichText::Run>{{0, int(head.size()), bold},
                                                             {int(head.size()), int(text.size() - head.size()), plain}});
        panel.sites.append(site);
    }
    panel.siteCount = panel.sites.size();
    return file;
}

bool openPage(EditorWindowManager& editors, AppServices& root, const QString& path, const QMRFFile& document)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*document.serialize()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    file.close();
    const qsizetype before = editors.editorWindows().size();
    editors.openFiles({path});
    QDeadlineTimer deadline(60000);
    while (editors.editorWindows().size() == before && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (editors.editorWindows().size() == before) {
        std::fprintf(stderr, "%s did not open\n", qPrintable(path));
        return false;
    }
    EditorWindowController* window = editors.editorWindows().last();
    window->document().settle(true);
    QApplication::setActiveWindow(window);
    root.editing().panelState().updateKeyWindow(window->windowHandle());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return true;
}

// The main thread's CPU time of `change` and of the turns of the event loop
// that follow it (the canvas's rebuild, its repaint), in milliseconds.
double cpuOf(const std::function<void()>& change)
{
    const double start = threadCpuMs();
    change();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return threadCpuMs() - start;
}

// Select All after a single site, with what it queued and repainted.
[[gnu::noinline]] double selectAllOnce(SiteSelectionManager& selection, const QSet<QString>& all)
{
    return cpuOf([&] { selection.setSelectedSiteIDs(all); });
}

void printTimes(const char* what, QList<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("    %-34s median %6.1f ms, worst %6.1f ms CPU (best %6.1f ms)\n", what, times[times.size() / 2],
                times.last(), times.first());
}

// Select All, Select All again and one site moved on the key window's page.
void canvasCosts(const char* page, EditorWindowController& window, SiteSelectionManager& selection,
                 const QStringList& ids)
{
    QMRFFileHandler& handler = window.document().handler();
    const QSet<QString> all(ids.begin(), ids.end());
    QList<double> selectAll;
    QList<double> again;
    QList<double> moved;
    std::printf("  %s (goal: at most 16 ms each):\n", page);
    for (int i = 0; i < 9; ++i) {
        cpuOf([&] { selection.setSelectedSiteIDs({ids[i]}); });
        selectAll << selectAllOnce(selection, all);
        again << cpuOf([&] { selection.setSelectedSiteIDs(all); });
        cpuOf([&] { selection.setSelectedSiteIDs({}); });
        moved << cpuOf([&] { handler.moveSite(ids[ids.size() / 2], i % 2 ? -10 : 10, 0, &window.document().undoStack()); });
    }
    printTimes("Select All:", selectAll);
    printTimes("Select All again, nothing changed:", again);
    printTimes("one site moved:", moved);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    usePrivateHome(home);
    QApplication app(argc, argv);
    DiagnosticLog::silenceByDefault();

    NotificationCenter center;
    SettingsStore settings(home.filePath(QStringLiteral("settings.conf")));
    AppServices::Options options;
    options.center = &center;
    options.settings = &settings;
    options.startFonts = false;
    options.panelEnvironment.toolbarOf = &EditorWindowController::toolbarOf;
    AppServices root(std::move(options));
    WindowManager windows(center);
    EditorWindowManager editors(root, windows);
    const auto textsPage = [&] {
        if (!openPage(editors, root, home.filePath(QStringLiteral("texts.qmrf")), textPage(500)))
            return false;
        QStringList texts;
        for (int i = 0; i < 500; ++i)
            texts << QStringLiteral("TEXT-%1").arg(i);
        canvasCosts("a Letter page of 500 texts", *editors.editorWindows().last(),
                    editors.editorWindows().last()->document().handler().selectionManager(), texts);
        return true;
    };
    const bool textsOnly = app.arguments().contains(QStringLiteral("texts"));
    const bool mixedOnly = app.arguments().contains(QStringLiteral("mixed"));

    const QString path = home.filePath(QStringLiteral("page.qmrf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(*benchdesigns::makeDocument(1, 500, 0, 0, 16).serialize()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    editors.openFiles({path});
    QDeadlineTimer deadline(60000);
    while (editors.editorWindows().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (editors.editorWindows().isEmpty()) {
        std::fprintf(stderr, "the page did not open\n");
        return 1;
    }
    EditorWindowController* window = editors.editorWindows().first();
    window->document().settle(true);
    QApplication::setActiveWindow(window);
    root.editing().panelState().updateKeyWindow(window->windowHandle());
    QCoreApplication::processEvents();
    if (mixedOnly) {
        std::printf("the canvas on a change, main-thread CPU time of the change and its repaint:\n");
        QStringList mixed;
        for (int i = 0; i < 500; ++i)
            mixed << QStringLiteral("BENCH-0-%1").arg(i);
        canvasCosts("500 sites (125 texts, pictures, shapes, frames)", *window,
                    window->document().handler().selectionManager(), mixed);
        return 0;
    }
    if (textsOnly) {
        std::printf("the canvas on a change, main-thread CPU time of the change and its repaint:\n");
        return textsPage() ? 0 : 1;
    }

    QSet<QString> all;
    for (int i = 0; i < 500; ++i)
        all.insert(QStringLiteral("BENCH-0-%1").arg(i));
    const QList<QSet<QString>> selections{{QStringLiteral("BENCH-0-1")}, all, {}};
    SiteSelectionManager& selection = window->document().handler().selectionManager();
    const MenuState& state = root.editing().menuState();
    QAction* front = editors.menus().action(QStringLiteral("Deselect All"));

    QList<double> times;
    int wrong = 0;
    for (int i = 0; i < 1000; ++i) {
        const QSet<QString>& selected = selections[i % 3];
        QElapsedTimer timer;
        timer.start();
        selection.setSelectedSiteIDs(selected);
        // The refreshes the change queued; paint requests wait for the next
        // whole turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        times << timer.nsecsElapsed() / 1e6;
        if (state.canCopyCut() != !selected.isEmpty() || front->isEnabled() != !selected.isEmpty()
            || state.groupEnabled() != (selected.size() >= 2))
            ++wrong;
    }
    std::sort(times.begin(), times.end());
    std::printf("menu state and items current after a selection change (500 sites, 1,000 changes):\n");
    std::printf("  median %.3f ms, worst %.3f ms (goal: median under 1 ms)\n", times[times.size() / 2],
                times.last());

    // For scale: a whole turn of the event loop, the canvas repainting the
    // handles of the new selection over the 500 texts.
    QCoreApplication::processEvents();
    QList<double> turns;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer timer;
        timer.start();
        selection.setSelectedSiteIDs(selections[i % 3]);
        QCoreApplication::processEvents();
        turns << timer.nsecsElapsed() / 1e6;
    }
    std::sort(turns.begin(), turns.end());
    std::printf("  with the canvas repainted (9 changes): median %.1f ms, worst %.1f ms\n", turns[turns.size() / 2],
                turns.last());

    std::printf("the canvas on a change, main-thread CPU time of the change and its repaint:\n");
    QStringList mixed;
    for (int i = 0; i < 500; ++i)
        mixed << QStringLiteral("BENCH-0-%1").arg(i);
    canvasCosts("500 sites (125 texts, pictures, shapes, frames)", *window, selection, mixed);
    if (!textsPage())
        return 1;

    if (wrong) {
        std::printf("  %d changes left a flag or an item wrong\n", wrong);
        return 1;
    }
    return 0;
}
