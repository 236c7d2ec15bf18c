// The settings window and the uninstall, headless in a private home.
//
// - The settings window opened with 300 font families offered: the time from
//   its construction to its first paint (goal: under 300 ms). The families
//   are the installed ones, named again until there are 300, so each entry
//   is still set in a face that exists.
// - An uninstall of a library of 20,000 files (and the data and caches
//   folders): the time from the confirmation to the completion alert, and
//   the longest pause of the main loop meanwhile, measured by a 1 ms timer
//   (goal: 50 ms).
// Each figure is the median of a few runs; prints one line per case.
#include "MainLoop.h"
#include "PrivateHome.h"
#include "app/AppServices.h"
#include "app/SettingsWindow.h"
#include "app/UninstallWindow.h"
#include "library/LibraryLocation.h"
#include "library/LibraryServices.h"
#include "platform/PlatformPaths.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double openSettings(SettingsStore& store, const QStringList& families)
{
    QElapsedTimer clock;
    clock.start();
    SettingsWindow::Environment env;
    env.settings = &store;
    env.families = [families] { return families; };
    SettingsWindow window(env);
    window.present();
    window.grab(); // the first paint of everything on it
    return clock.nsecsElapsed() / 1e6;
}

void fill(const QString& folder, int files)
{
    for (int i = 0; i < files; ++i) {
        const QString dir = folder + QStringLiteral("/%1").arg(i / 500);
        if (i % 500 == 0)
            QDir().mkpath(dir);
        QFile file(dir + QStringLiteral("/design %1.qmrf").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write("<ZEDocument/>");
    }
}

std::pair<double, double> uninstall(AppServices& root, SettingsStore& store)
{
    const QString library = LibraryLocation::backupFolder().value_or(QString());
    fill(library, 18000);
    for (const QString& folder : UninstallService::bundleFolders())
        fill(folder, 1000);
    store.setString(QStringLiteral("measurements"), QStringLiteral("Inches"));
    store.sync();

    bool done = false;
    UninstallWindow::Environment env;
    env.ask = [](QWidget*, const AppAlert& alert) {
        return alert.title == QLatin1String("Confirm Uninstallation") ? AppAlerts::uninstallButton : 1;
    };
    env.reviewQuit = [] { return true; };
    env.quit = [&done] { done = true; };
    env.service.settings = &store;
    env.service.backup = &root.library().backup();
    env.service.libraryFolder = [library] { return library; };
    UninstallWindow window(env);
    window.present();

    PauseMeter meter;
    meter.start();
    QTimer::singleShot(0, &window, [&window] { window.uninstall(); });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double total = meter.ms();
    meter.stop();
    return {total, meter.longest()};
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    usePrivateHome(home);
    QApplication app(argc, argv);
    DiagnosticLog::silenceByDefault();

    SettingsStore store(home.filePath(QStringLiteral("settings.conf")));
    AppServices::Options options;
    options.settings = &store;
    options.startFonts = false;
    AppServices root(std::move(options));

    const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (int i = 0; families.size() < 300; ++i)
        families << (i < installed.size() ? installed[i]
                                          : installed[i % std::max<qsizetype>(1, installed.size())] +
                                                QStringLiteral(" %1").arg(i));
    QList<double> opens;
    for (int run = 0; run < 5; ++run)
        opens << openSettings(store, families);
    std::printf("settings window, 300 families (%lld installed): first paint %.1f ms (median of 5; %.1f–%.1f)\n",
                static_cast<long long>(installed.size()), median(opens), *std::min_element(opens.begin(), opens.end()),
                *std::max_element(opens.begin(), opens.end()));

    QList<double> totals, pauses;
    for (int run = 0; run < 3; ++run) {
        const auto [total, pause] = uninstall(root, store);
        totals << total;
        pauses << pause;
    }
    std::printf("uninstall of 20,000 files: %.0f ms, longest main-loop pause %.1f ms (median of 3; pauses %.1f–%.1f)\n",
                median(totals), median(pauses), *std::min_element(pauses.begin(), pauses.end()),
                *std::max_element(pauses.begin(), pauses.end()));
    return 0;
}
