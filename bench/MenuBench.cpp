// menu_bench
//
// The menu state and the menu items on an editor window showing a page of 500
// sites: the selection changed 1,000 times (one site, all of them, none, in
// turn); for each change, the time until the menu state's flags and every menu
// item's enabled state and title are current (the change itself and the queued
// calls it posted). The canvas's repaint is not part of it: it is deferred to
// the next paint and measured apart, over a few changes, as the time a whole
// turn of the event loop takes. Median and worst (goal: median under 1 ms).
// Runs offscreen unless QT_QPA_PLATFORM says otherwise, in a private home.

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

#include "BenchDesigns.h"
#include "PrivateHome.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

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

    QSet<QString> all;
    for (int i = 0; i < 500; ++i)
        all.insert(QStringLiteral("BENCH-0-%1").arg(i));
    const QList<QSet<QString>> selections{{QStringLiteral("BENCH-0-1")}, all, {}};
    SiteSelectionManager& selection = root.editing().selectionManager();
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
    if (wrong) {
        std::printf("  %d changes left a flag or an item wrong\n", wrong);
        return 1;
    }
    return 0;
}
