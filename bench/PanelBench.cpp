// The Font menu's shared font panel, headless in a private home, with 300
// user font families installed (copies of one TrueType font, each renamed
// to a family of its own, in the user fonts folder the application
// registers at launch).
//
// - The first showing: from "Show Fonts" to the panel's first paint, the
//   panel made then (goal: under 300 ms). Each run is a process of its own,
//   so the font list is read afresh.
// - Later showings: hidden and shown again, to its paint (goal: under 50 ms).
// Each figure is the median of a few runs; prints one line per case.
#include "PrivateHome.h"
#include "app/AppServices.h"
#include "app/SharedPanels.h"
#include "editing/EditingServices.h"
#include "editing/PanelStateManager.h"
#include "platform/PlatformPaths.h"
#include "text/FontLoader.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontDialog>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int userFamilies = 300;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString fontToCopy()
{
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
        if (QFile::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    }
    return {};
}

// The font's bytes with its family renamed: every "DejaVu Sans" of its name
// table, in single-byte and UTF-16 records, becomes `name` (as long).
QByteArray renamed(QByteArray font, const QByteArray& name)
{
    const QByteArray family("DejaVu Sans");
    QByteArray wide, wideName;
    for (char c : family)
        wide.append('\0').append(c);
    for (char c : name)
        wideName.append('\0').append(c);
    for (qsizetype at = font.indexOf(family); at >= 0; at = font.indexOf(family, at + 1))
        font.replace(at, family.size(), name);
    for (qsizetype at = font.indexOf(wide); at >= 0; at = font.indexOf(wide, at + 1))
        font.replace(at, wide.size(), wideName);
    return font;
}

void installUserFonts(const QString& folder, const QString& source)
{
    QFile file(source);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    QDir().mkpath(folder);
    for (int i = 0; i < userFamilies; ++i) {
        // As long as "DejaVu Sans": 11 characters.
        const QByteArray name = QStringLiteral("Userfont%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
        QFile out(folder + QStringLiteral("/%1.ttf").arg(QString::fromLatin1(name)));
        out.open(QIODevice::WriteOnly);
        out.write(renamed(bytes, name));
    }
}

// One run: prints the first showing and the median of later ones, in ms.
int measure()
{
    SettingsStore store(QDir::temp().filePath(QStringLiteral("panel-bench-settings.conf")));
    SharedPanels panels;
    AppServices::Options options;
    options.settings = &store;
    options.startFonts = true; // the user fonts registered, as at launch
    panels.fill(options.panelEnvironment);
    AppServices root(std::move(options));
    PanelStateManager& state = root.editing().panelState();

    QElapsedTimer clock;
    clock.start();
    state.toggleFontPanel();
    QFontDialog* dialog = panels.fontDialog();
    if (!dialog)
        return 1;
    dialog->grab(); // the first paint of everything on it
    const double first = clock.nsecsElapsed() / 1e6;

    QList<double> later;
    for (int i = 0; i < 9; ++i) {
        dialog->hide();
        QCoreApplication::processEvents();
        clock.restart();
        state.showPanel(SharedPanel::font);
        dialog->grab();
        later << clock.nsecsElapsed() / 1e6;
    }
    const int families = int(QFontDatabase::families().size());
    std::printf("%.2f %.2f %d\n", first, median(later), families);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--run") {
        QApplication app(argc, argv);
        DiagnosticLog::silenceByDefault();
        return measure();
    }

    QTemporaryDir home;
    usePrivateHome(home);
    const QString font = fontToCopy();
    if (font.isEmpty()) {
        std::fprintf(stderr, "panel_bench: no font to copy\n");
        return 1;
    }
    {
        // The user fonts folder as the application finds it in this home.
        QCoreApplication app(argc, argv);
        installUserFonts(FontLoader::defaultEnvironment().userFontsFolder, font);
    }
    QList<double> firsts, laters;
    int families = 0;
    for (int run = 0; run < 5; ++run) {
        QProcess process;
        process.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--run")});
        if (!process.waitForFinished(120'000) || process.exitCode() != 0) {
            std::fprintf(stderr, "panel_bench: a run failed: %s\n", process.readAllStandardError().constData());
            return 1;
        }
        const QList<QByteArray> figures = process.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 3)
            return 1;
        firsts << figures[0].toDouble();
        laters << figures[1].toDouble();
        families = figures[2].toInt();
    }
    std::printf("font panel, %d families (%d user): first showing %.0f ms (goal 300), later showings %.1f ms "
                "(goal 50); medians of %lld runs\n",
                families, userFamilies, median(firsts), median(laters), firsts.size());
    return 0;
}
