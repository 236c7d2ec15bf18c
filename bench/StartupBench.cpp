// startup_bench [--large=PATH]
//
// The application's launch as `main` runs it (AppShell), each case in a fresh
// process of its own with a private home:
//   - the time from the start of main to the first paint of the welcome
//     window, and of the editor window of a document given as argument, with
//     no user fonts and with 300 (copies of one TrueType font, each
//     registered on its own);
//   - the launch with the large design of `document_bench --write-large`
//     as argument: the first paint of its window, the time until its
//     document is in, and the longest pause of the main loop meanwhile (a
//     1 ms timer's widest gap; goal under 50 ms);
//   - the peak resident memory of each process.
#include "BenchDesigns.h"
#include "PrivateHome.h"
#include "ProcessMemory.h"

#include "app/AppShell.h"
#include "app/AppServices.h"
#include "app/EditorWindowManager.h"
#include "app/WelcomeWindow.h"
#include "document/QMRFFile.h"
#include "editor/EditorWindowController.h"
#include "library/SOAPService.h"
#include "platform/DiagnosticLog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// ---- The child: one launch ----

class FirstPaint : public QObject {
public:
    // The clock is kept by reference, so it must outlive this filter; here it belongs to main.
    FirstPaint(const QElapsedTimer& clock, bool welcome) : m_clock(clock), m_welcome(welcome) {}
    // Stays -1 until the wanted window paints, which also tells the polling timer in child() that
    // nothing has been seen yet.
    qint64 at = -1; // ns from the start of main

protected:
    // Installed on the application object, this sees events before their receivers do, so the time
    // taken is the moment the paint is delivered, not the moment it ends.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Once a time is recorded this test fails at once, so later paints neither overwrite it
        // nor cost a cast.
        if (at < 0 && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            // A child widget's paint counts for its top-level window, whichever of the two is
            // painted first.
            QWidget* window = widget ? widget->window() : nullptr;
            const bool wanted = m_welcome ? qobject_cast<WelcomeWindow*>(window) != nullptr
                                          : qobject_cast<EditorWindowController*>(window) != nullptr;
            if (wanted)
                at = m_clock.nsecsElapsed();
        }
        // False lets the event go on to its receiver; true would swallow it and the window would
        // never be drawn.
        return false;
    }

private:
    const QElapsedTimer& m_clock;
    bool m_welcome;
};

// Runs one launch and prints a single line of five fields, which launch() reads back by position:
// the order here and there must change together.
int child(int argc, char** argv, const QElapsedTimer& clock, const QString& mode, const QString& file)
{
    QApplication app(argc, argv);
    DiagnosticLog::silenceByDefault();
    const bool welcome = mode == QLatin1String("welcome");
    FirstPaint paint(clock, welcome);
    app.installEventFilter(&paint);
    // These outlive the inner block because the timers' lambdas write to them by reference and
    // they are printed after the shell is gone.
    qint64 longest = 0;
    qint64 launchCall = 0;
    // Left at -1 when no editor opens; divided by 1e6 it then prints as -0.0, as a welcome launch
    // does.
    qint64 opened = -1;
    int status = 0;
    {
        AppShell shell;
        QElapsedTimer gaps;
        gaps.start();
        qint64 last = gaps.nsecsElapsed();
        QTimer tick;
        tick.setInterval(1);
        // Each tick measures the gap since the one before: ticks at 10 ms and 47 ms give 37 ms.
        // The timer's own 1 ms is part of every gap.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = gaps.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        // Connected before the launch, so that a document opened within the launch call is noticed
        // too.
        QObject::connect(&shell.editors(), &EditorWindowManager::editorOpened, &app,
                         [&] { opened = clock.nsecsElapsed(); });
        QTimer done;
        done.setInterval(5);
        QObject::connect(&done, &QTimer::timeout, &app, [&] {
            // The welcome case needs only the paint; the other modes also wait for the document,
            // which may arrive before or after it.
            const bool finished = paint.at >= 0 && (welcome || opened >= 0);
            // After two minutes the child gives up with exit code 1, well before the parent's own
            // limit of five.
            if (finished || clock.elapsed() > 120'000) {
                status = finished ? 0 : 1;
                app.quit();
            }
        });
        shell.launch(file.isEmpty() ? QStringList() : QStringList{file});
        // The launch call itself (fonts registered, windows made) is told apart.
        launchCall = gaps.nsecsElapsed() - last;
        // Starting afresh here keeps the launch call out of the first gap, and so out of the
        // longest pause.
        last = gaps.nsecsElapsed();
        tick.start();
        done.start();
        app.exec();
    }
    // Nanoseconds become milliseconds; the peak memory is read after the shell's destruction and
    // stays in kB.
    std::printf("%.1f %.1f %.1f %lld %.1f\n", paint.at / 1e6, opened / 1e6, longest / 1e6, statusKB("VmHWM:"),
                launchCall / 1e6);
    return status;
}

// ---- The parent: the cases ----

struct Launch {
    bool ok = false;
    double paintMs = 0, openedMs = 0, pauseMs = 0, launchMs = 0;
    qint64 peakKB = 0;
};

// Runs this same program as a child in a new home and waits for it. The process is declared after
// the home, so on a timeout it is killed before its folder is removed.
Launch launch(const QString& mode, const QString& file, int userFonts, const QString& fontFile)
{
    QTemporaryDir home;
    QProcessEnvironment environment = privateHomeEnvironment(home);
    // No content service answers: the start-up task fails at once.
    environment.insert(QLatin1String(SOAPService::endpointEnvironmentVariable),
                       QStringLiteral("http://127.0.0.1:9/ESDWebservice.asmx"));
    const QString fonts = home.filePath("xdg_data_home/com.tallowby.tqy2025mac/Fonts");
    QDir().mkpath(fonts);
    // The copies are in place before the child starts. Padding to three digits gives names from
    // 000 to 299.
    for (int i = 0; i < userFonts; ++i)
        QFile::copy(fontFile, fonts + QStringLiteral("/User Font %1.ttf").arg(i, 3, 10, QLatin1Char('0')));

    QProcess process;
    process.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("--child=") + mode};
    if (!file.isEmpty())
        arguments << file;
    process.start(QCoreApplication::applicationFilePath(), arguments);
    Launch result;
    if (!process.waitForFinished(300'000) || process.exitCode() != 0) {
        std::fprintf(stderr, "startup_bench: %s launch failed: %s\n", qPrintable(mode),
                     process.readAllStandardError().constData());
        return result;
    }
    // Only the last line counts, so earlier output does no harm. For example "412.3 598.1 21.4
    // 183204 95.6" gives paint, opened, pause, peak and launch call; another number of fields
    // leaves ok false.
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (fields.size() != 5)
        return result;
    result.ok = true;
    result.paintMs = fields[0].toDouble();
    result.openedMs = fields[1].toDouble();
    result.pauseMs = fields[2].toDouble();
    result.peakKB = fields[3].toLongLong();
    result.launchMs = fields[4].toDouble();
    return result;
}

// A path given by the user is returned unchecked. Otherwise the neighbouring program writes the
// design, with a filter that matches no benchmark name; an empty result means failure.
QString largeDesign(const QString& requested, const QTemporaryDir& folder)
{
    if (!requested.isEmpty())
        return requested;
    const QString path = folder.filePath("large.qmrf");
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/document_bench"),
                  {QStringLiteral("--write-large=") + path, QStringLiteral("--benchmark_filter=^$")});
    if (!process.waitForFinished(300'000) || process.exitCode() != 0 || !QFile::exists(path))
        return {};
    return path;
}

// A one-page Letter card with a text and a shape.
QString letterCard(const QTemporaryDir& folder)
{
    const QMRFFile file = benchdesigns::letterDesign();
    const QString path = folder.filePath("letter.qmrf");
    QFile out(path);
    const auto bytes = file.serialize();
    if (!bytes || !out.open(QIODevice::WriteOnly))
        return {};
    // The file is closed when the function returns, so the bytes are on hand before a child opens
    // it.
    out.write(*bytes);
    return path;
}

// Takes the first font that exists; an empty result makes main stop before any case is run.
QString fontToCopy()
{
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"}) {
        if (QFile::exists(QLatin1String(path)))
            return QLatin1String(path);
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    // Started before the arguments are read, so the child's times count from main and leave out
    // the cost of creating the process.
    QElapsedTimer clock;
    clock.start();
    QString mode;
    QString file;
    QString large;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--child=", 8) == 0)
            mode = QString::fromLocal8Bit(argv[i] + 8);
        else if (std::strncmp(argv[i], "--large=", 8) == 0)
            large = QString::fromLocal8Bit(argv[i] + 8);
        else
            file = QString::fromLocal8Bit(argv[i]);
    }
    // This must come before the application object below: the child makes its own QApplication,
    // and a process may hold only one.
    if (!mode.isEmpty())
        return child(argc, argv, clock, mode, file);

    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString letter = letterCard(folder);
    const QString font = fontToCopy();
    if (letter.isEmpty() || font.isEmpty()) {
        std::fprintf(stderr, "startup_bench: no document or no font to copy\n");
        return 1;
    }
    int status = 0;
    for (int fonts : {0, 300}) {
        for (const QString& which : {QStringLiteral("welcome"), QStringLiteral("editor")}) {
            // The median of three launches.
            QList<Launch> runs;
            for (int i = 0; i < 3; ++i)
                runs << launch(which, which == QLatin1String("editor") ? letter : QString(), fonts, font);
            // Sorted by first paint, so the launch call and memory printed are those of the middle
            // launch, not medians of their own. A failed launch has a paint time of 0 and sorts
            // first.
            std::sort(runs.begin(), runs.end(), [](const Launch& a, const Launch& b) { return a.paintMs < b.paintMs; });
            const Launch& median = runs[1];
            if (!median.ok) {
                status = 1;
                // The remaining cases still run; the failure shows in the exit code.
                continue;
            }
            std::printf("%-8s %3d user fonts: first paint %.0f ms (of 3: %.0f–%.0f), launch call %.0f ms, "
                        "peak memory %.1f MB\n",
                        qPrintable(which), fonts, median.paintMs, runs.first().paintMs, runs.last().paintMs,
                        median.launchMs, median.peakKB / 1024.0);
        }
    }
    const QString largePath = largeDesign(large, folder);
    if (largePath.isEmpty()) {
        std::fprintf(stderr, "startup_bench: no large design (document_bench --write-large failed)\n");
        return 1;
    }
    // Run once, with no median. Any mode but "welcome" makes the child wait for an editor window
    // and its document.
    const Launch big = launch(QStringLiteral("large"), largePath, 0, font);
    if (!big.ok)
        return 1;
    // File size is in decimal megabytes, memory in units of 1024 kB: 1,500,000 bytes print as 1.5,
    // and 204,800 kB as 200.0.
    std::printf("large design (%.1f MB) as argument: launch call %.0f ms, first paint %.0f ms, document in at %.0f ms, "
                "longest main-loop pause after the launch call %.1f ms (goal < 50 ms), peak memory %.1f MB\n",
                QFileInfo(largePath).size() / 1e6, big.launchMs, big.paintMs, big.openedMs, big.pauseMs,
                big.peakKB / 1024.0);
    return status;
}
