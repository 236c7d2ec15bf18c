// big_design_bench [--copies=N[,N...]] [--skip-window] [--skip-tool] [--offline] [--shots=DIR]
//
// The Balloons card of the sample content with its first shape copied N
// times (5,000 and 100,000 unless --copies says otherwise; 4 MB and 79 MB of
// file), made here from the built sample content:
//   - `qmrf-tool dump` and `qmrf-tool render` of it as whole processes, the
//     shapes fetched from our own content server (goal: at most 10 s each at
//     100,000 copies), and `qmrf-tool roundtrip` (read and written again);
//   - opened in an editor window as the application opens a document: the
//     longest pause of the main event loop from the open until the document is
//     in and drawn (goal: at most 50 ms), and the time until then (goal: 2 s
//     for 5,000 copies, 40 s for 100,000); then the same after a zoom in and
//     after one site is moved, after the page's stacking order is emptied
//     (every id appended to it again), and a Save As.
// --offline: no content server answers and nothing is fetched first, as at a
// first start without a network: the window shows each shape's placeholder.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise, in a private home.

#include "app/AppServices.h"
#include "app/EditorWindowManager.h"
#include "app/WindowManager.h"
#include "editor/EditorDocument.h"
#include "editing/QMRFFileHandler.h"
#include "canvas/CanvasScene.h"
#include "canvas/DocumentPageSource.h"
#include "canvas/SiteItem.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "document/QMRFFile.h"
#include "platform/DiagnosticLog.h"
#include "platform/SettingsStore.h"

#include "BenchEditors.h"
#include "MainLoop.h"
#include "PrivateHome.h"
#include "ProcessMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

const QString sampleContent = QStringLiteral(QUILLORY_BINARY_DIR "/sample-content");

// The card with its first site copied `copies` times right above it, each copy with an id of its own.
bool writeBigDesign(const QString& path, int copies)
{
    QFile in(sampleContent + QStringLiteral("/Layouts/Greeting Cards/Birthday/Balloons.qmrf"));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    auto parsed = QMRFFile::parse(in.readAll());
    if (!parsed || parsed->zedocument.greetingCard.panels.isEmpty()
        || parsed->zedocument.greetingCard.panels[0].sites.isEmpty())
        return false;
    QMRFFile document = std::move(parsed).value();
    auto& sites = document.zedocument.greetingCard.panels[0].sites;
    const Site first = sites.first();
    QList<Site> copied;
    copied.reserve(sites.size() + copies);
    copied.append(first);
    for (int i = 0; i < copies; ++i) {
        Site copy = first;
        copy.siteUUID = Site::newUUIDText();
        copied.append(std::move(copy));
    }
    for (qsizetype i = 1; i < sites.size(); ++i)
        copied.append(sites[i]);
    sites = std::move(copied);
    document.zedocument.greetingCard.panels[0].siteCount = int(sites.size());
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && bool(document.serialize(out));
}

// Our content server on a free port, serving the sample content; its endpoint.
QString startContentServer(QProcess& server)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return {};
    const QString port = QString::number(probe.serverPort());
    probe.close();
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.start(QStringLiteral(QUILLORY_BINARY_DIR "/tools/content-server/content-server"),
                 {QStringLiteral("--root"), sampleContent, QStringLiteral("--port"), port});
    for (int i = 0; i < 100; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port.toUShort());
        if (socket.waitForConnected(100))
            return QStringLiteral("http://127.0.0.1:%1/ESDWebservice.asmx").arg(port);
        QThread::msleep(50);
    }
    return {};
}

// Wall seconds of one run of qmrf-tool, or a negative number when it failed.
double toolSeconds(const QStringList& args)
{
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    tool.start(QStringLiteral(QUILLORY_BINARY_DIR "/tools/qmrf-tool/qmrf-tool"), args);
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

// Where --shots=DIR puts pictures of the window while the page is built and once it is ready.
QString shotsFolder;

void openInWindow(EditorWindowManager& editors, const QString& path, int copies)
{
    PauseMeter pauses;
    pauses.keepGapsOver(50);
    QCoreApplication::processEvents();
    pauses.start();
    QString reason;
    EditorWindowController* window = editors.openEditor(path, &reason);
    const double afterCall = pauses.ms();
    pauses.tick();
    if (!window) {
        std::printf("%d copies: cannot open: %s\n", copies, qPrintable(reason));
        return;
    }
    window->show();
    if (!shotsFolder.isEmpty() && window->editorView()) {
        auto shot = std::make_shared<bool>(false);
        QObject::connect(&window->editorView()->mainContent().scene(), &CanvasScene::buildProgressed, window,
                         [window, copies, shot](qsizetype done, qsizetype total) {
                             if (*shot || done * 2 < total)
                                 return;
                             *shot = true;
                             window->grab().save(shotsFolder + QStringLiteral("/opening-%1.png").arg(copies));
                         });
    }
    // Ready: the document in, its pictures fetched, its page whole, and the window drawn.
    window->document().settle(true);
    QCoreApplication::processEvents();
    const auto built = [window] {
        return window->editorView() && !window->editorView()->mainContent().scene().isBuilding();
    };
    while (!built())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double builtAt = pauses.ms();
    window->repaint();
    // The shapes that show are drawn once their pictures arrive from the canvas's workers.
    CanvasScene& scene = window->editorView()->mainContent().scene();
    while (scene.hasPendingArtwork())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    window->repaint();
    pauses.tick();
    const double ready = pauses.ms();
    QCoreApplication::processEvents();
    pauses.stop();
    if (!shotsFolder.isEmpty())
        window->grab().save(shotsFolder + QStringLiteral("/ready-%1.png").arg(copies));
    std::printf("%d copies, window: open call %.1f ms, page built after %.0f ms, ready after %.0f ms (goal %s), "
                "longest event-loop pause %.1f ms (goal <= 50 ms) ending at %.0f ms, main thread's CPU in its busiest "
                "gap %.1f ms, resident %.0f MB (peak %.0f MB)\n",
                copies, afterCall, builtAt, ready, copies <= 5000 ? "<= 2000 ms" : "<= 40000 ms", pauses.longest(),
                pauses.longestEnd(), pauses.longestBusy(), statusKB("VmRSS:") / 1024.0, statusKB("VmHWM:") / 1024.0);
    for (const auto& gap : pauses.gapsOver())
        std::printf("  pause of %.0f ms from %.0f ms\n", gap.second - gap.first, gap.first);

    // A zoom builds the whole page again.
    PauseMeter zoomPauses;
    zoomPauses.keepGapsOver(50);
    zoomPauses.start();
    window->editorView()->setZoom(window->editorView()->zoom() * 2);
    zoomPauses.tick();
    while (!built())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    window->repaint();
    zoomPauses.stop();
    std::printf("%d copies, zoomed in: page built and drawn after %.0f ms, longest event-loop pause %.1f ms, "
                "resident %.0f MB\n",
                copies, zoomPauses.ms(), zoomPauses.longest(), statusKB("VmRSS:") / 1024.0);
    for (const auto& gap : zoomPauses.gapsOver())
        std::printf("  pause of %.0f ms from %.0f ms\n", gap.second - gap.first, gap.first);

    // One site moved, as a drag ends: the page is built again around it.
    PauseMeter movePauses;
    movePauses.keepGapsOver(50);
    movePauses.start();
    CanvasScene& canvas = window->editorView()->mainContent().scene();
    const QString moved = canvas.siteItems().isEmpty() ? QString() : canvas.siteItems().last()->siteID();
    window->document().handler().moveSite(moved, 20, 20, nullptr);
    movePauses.tick();
    QCoreApplication::processEvents();
    while (!built())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    window->repaint();
    movePauses.stop();
    std::printf("%d copies, one site moved: page built and drawn after %.0f ms, longest event-loop pause %.1f ms\n",
                copies, movePauses.ms(), movePauses.longest());
    for (const auto& gap : movePauses.gapsOver())
        std::printf("  pause of %.0f ms from %.0f ms\n", gap.second - gap.first, gap.first);

    // The page's stacking order emptied: every site is put back on top of it,
    // in page order, and the page built again from it.
    PauseMeter orderPauses;
    orderPauses.keepGapsOver(50);
    orderPauses.start();
    DocumentPageSource& pageSource = window->document().pageSource();
    pageSource.setStackingOrder({});
    orderPauses.tick();
    QCoreApplication::processEvents();
    while (!built() || pageSource.stackingOrder().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    window->repaint();
    orderPauses.stop();
    std::printf("%d copies, stacking order emptied: %lld ids put back and the page drawn after %.0f ms, longest "
                "event-loop pause %.1f ms\n",
                copies, static_cast<long long>(pageSource.stackingOrder().size()), orderPauses.ms(),
                orderPauses.longest());
    for (const auto& gap : orderPauses.gapsOver())
        std::printf("  pause of %.0f ms from %.0f ms\n", gap.second - gap.first, gap.first);

    // Saved under another name, as File > Save As does.
    PauseMeter savePauses;
    savePauses.keepGapsOver(50);
    savePauses.start();
    const QString savedPath = QFileInfo(path).absolutePath() + QStringLiteral("/saved-%1.qmrf").arg(copies);
    bool saved = false;
    QMRFFileHandler& handler = window->document().handler();
    handler.saveAsInBackground(savedPath, window->document().wrapper().get(),
                               [&saved](const std::optional<DocumentSaveError>& error) { saved = !error; });
    savePauses.tick();
    while (handler.isSaving())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    savePauses.stop();
    std::printf("%d copies, saved as: %s after %.0f ms (%.1f MB), longest event-loop pause %.1f ms\n", copies,
                saved ? "written" : "NOT written", savePauses.ms(), QFileInfo(savedPath).size() / 1e6,
                savePauses.longest());
    for (const auto& gap : savePauses.gapsOver())
        std::printf("  pause of %.0f ms from %.0f ms\n", gap.second - gap.first, gap.first);
    window->closeKeepingDocument();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    usePrivateHome(home);
    qputenv("HOME", home.path().toUtf8());
    QList<int> counts{5000, 100000};
    bool window = true;
    bool tool = true;
    bool offline = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--copies=", 9) == 0) {
            counts.clear();
            for (const QString& n : QString::fromLatin1(argv[i] + 9).split(QLatin1Char(',')))
                counts.append(n.toInt());
        } else if (std::strncmp(argv[i], "--shots=", 8) == 0) {
            shotsFolder = QString::fromLocal8Bit(argv[i] + 8);
        } else if (std::strcmp(argv[i], "--skip-window") == 0) {
            window = false;
        } else if (std::strcmp(argv[i], "--skip-tool") == 0) {
            tool = false;
        } else if (std::strcmp(argv[i], "--offline") == 0) {
            offline = true;
        }
    }
    QApplication app(argc, argv);
    DiagnosticLog::silenceByDefault();
    QProcess server;
    if (offline) {
        // A port nothing listens on.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        qputenv("QUILLORY_CONTENT_SERVICE_URL",
                QStringLiteral("http://127.0.0.1:%1/ESDWebservice.asmx").arg(closed.serverPort()).toUtf8());
    } else {
        const QString endpoint = startContentServer(server);
        if (endpoint.isEmpty()) {
            std::fprintf(stderr, "big_design_bench: the content server did not start\n");
            return 1;
        }
        qputenv("QUILLORY_CONTENT_SERVICE_URL", endpoint.toUtf8());
    }
    QTemporaryDir folder;
    int status = 0;
    // The library's required files and the shape, fetched once so that no case times the first download.
    if (!offline && toolSeconds({QStringLiteral("library"), QStringLiteral("fetch-required")}) < 0)
        std::fprintf(stderr, "big_design_bench: the library's required files were not fetched\n");
    for (int copies : counts) {
        const QString path = folder.filePath(QStringLiteral("balloons-%1.qmrf").arg(copies));
        if (!writeBigDesign(path, copies)) {
            std::fprintf(stderr, "big_design_bench: cannot make the design of %d copies\n", copies);
            return 1;
        }
        std::printf("%d copies: %.1f MB\n", copies, QFileInfo(path).size() / 1e6);
        if (tool) {
            toolSeconds({QStringLiteral("render"), path, folder.filePath(QStringLiteral("warm.png")),
                         QStringLiteral("--dpi"), QStringLiteral("10")});
            const double dump = toolSeconds({QStringLiteral("dump"), path});
            const double render = toolSeconds({QStringLiteral("render"), path, folder.filePath(QStringLiteral("page.png"))});
            const double roundtrip =
                toolSeconds({QStringLiteral("roundtrip"), path, folder.filePath(QStringLiteral("written.qmrf"))});
            std::printf("%d copies, qmrf-tool: dump %.2f s, render %.2f s (goal <= 10 s each at 100,000), "
                        "roundtrip %.2f s\n",
                        copies, dump, render, roundtrip);
            if (dump < 0 || render < 0 || roundtrip < 0)
                status = 1;
        }
        if (window) {
            BenchEditors app(folder.filePath(QStringLiteral("settings.conf")));
            openInWindow(app.editors, path, copies);
        }
        std::fflush(stdout);
    }
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        server.waitForFinished(5000);
    }
    return status;
}
