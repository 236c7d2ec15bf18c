// big_design_bench [--copies=N[,N...]] [--pages=PxN] [--photos=N] [--frames] [--skip-window] [--skip-tool]
//                  [--offline] [--shots=DIR]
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
//     (every id appended to it again), and a Save As; then the whole page
//     selected, deleted, the deletion undone, redone and undone again (goal:
//     each ready within 2 s, no pause over 100 ms, memory back within 20 % of
//     before), and everything selected again, moved with the arrow key and
//     the move undone; a line sums up the longest pause of the open, the
//     zoom, the page changes, Select All and Undo; with a page change to the second page and back, one site
//     nudged with the arrow key, Save As through the window's dialog, and the
//     window closed: the longest pause of each and the memory after the close
//     beside that before the open (goal: within 20 %), the allocator's own
//     bookkeeping at both, and the peak resident memory from the open to the
//     close.
//     Once the page is in, it is drawn again 21 times as it stands: the
//     median of the main thread's CPU time of one paint of all its sites.
// --pages=PxN (12x20000 unless given; 0 skips it): a Letter design of P pages
// of N copies of the card's first site each, opened in a window and taken
// through the same steps.
// --photos=N (500 unless given; 0 skips it): the card with N photos of
// 1600 x 1200 pixels embedded as JPEG, drawn small in a grid on its first
// page: the peak memory of `qmrf-tool print --pdf` and `render` of it (goal:
// print within 1 GB at 500 photos); then, unless --skip-window, the window's
// resident memory with it open and drawn, zoomed in, and once it is closed
// (goal: back near where it was before it opened).
// --frames: each of those photos is placed in a frame (one frame artwork for
// all) rather than drawn as a graphic.
// --offline: no content server answers and nothing is fetched first, as at a
// first start without a network: the window shows each shape's placeholder.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise, in a private home.

#include "app/AppServices.h"
#include "app/EditorWindowManager.h"
#include "app/WindowManager.h"
#include "editor/EditorDocument.h"
#include "editing/EditorWrapper.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorFileDialogs.h"
#include "canvas/CanvasArtworkSource.h"
#include "canvas/CanvasScene.h"
#include "canvas/DocumentPageSource.h"
#include "canvas/SiteItem.h"
#include "canvas/SiteHandles.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "document/QMRFFile.h"
#include "platform/DiagnosticLog.h"
#include "platform/ProcessMemory.h"
#include "platform/SettingsStore.h"

#include "BenchEditors.h"
#include "MainLoop.h"
#include "PrivateHome.h"
#include "ProcessMemory.h"
#include "ToolRun.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QGraphicsView>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUndoStack>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>


namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

const QString sampleContent = QStringLiteral(QUILLORY_BINARY_DIR "/sample-content");

// The sample Balloons card, when it reads and its first page has a site.
std::optional<QMRFFile> balloonsCard()
{
    QFile in(sampleContent + QStringLiteral("/Layouts/Greeting Cards/Birthday/Balloons.qmrf"));
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto parsed = QMRFFile::parse(in.readAll());
    if (!parsed || parsed->zedocument.greetingCard.panels.isEmpty()
        || parsed->zedocument.greetingCard.panels[0].sites.isEmpty())
        return std::nullopt;
    return std::move(parsed).value();
}

// The card with its first site copied `copies` times right above it, each copy with an id of its own.
bool writeBigDesign(const QString& path, int copies)
{
    std::optional<QMRFFile> parsed = balloonsCard();
    if (!parsed)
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

// A Letter design of `pages` pages, each with the card's first site copied
// `perPage` times over it, in a grid of small copies, each with an id of its own.
bool writePagesDesign(const QString& path, int pages, int perPage)
{
    std::optional<QMRFFile> parsed = balloonsCard();
    if (!parsed)
        return false;
    QMRFFile document = std::move(parsed).value();
    auto& card = document.zedocument.greetingCard;
    const Site first = card.panels[0].sites.first();
    const QMRFFile::GreetingCard::Panel model = card.panels[0];
    card.panels.clear();
    const int columns = int(std::ceil(std::sqrt(perPage * model.layoutWidth / model.layoutHeight)));
    const int rows = (perPage + columns - 1) / columns;
    const double cellWidth = model.layoutWidth / columns;
    const double cellHeight = model.layoutHeight / rows;
    for (int p = 0; p < pages; ++p) {
        QMRFFile::GreetingCard::Panel panel = model;
        panel.sites.clear();
        panel.sites.reserve(perPage);
        for (int i = 0; i < perPage; ++i) {
            Site copy = first;
            copy.siteUUID = Site::newUUIDText();
            copy.placement.length = cellWidth * 0.9;
            copy.placement.breadth = cellHeight * 0.9;
            copy.placement.pivot = {-model.layoutWidth / 2 + cellWidth * (i % columns + 0.5),
                                    -model.layoutHeight / 2 + cellHeight * (i / columns + 0.5)};
            panel.sites.append(std::move(copy));
        }
        panel.siteCount = int(panel.sites.size());
        card.panels.append(std::move(panel));
    }
    card.panelCount = pages;
    document.zedocument.resource.thumbnails.clear();
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && bool(document.serialize(out));
}

// The Save As dialog answered with one path, as a user would choose it.
struct SaveAsAnswer : EditorFileDialogs {
    QString path;
    std::optional<QString> chooseSaveFile(QWidget*, const QString&, const QString&, const QString&, const QString&,
                                          const QString&) override
    {
        return path;
    }
};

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

// A photo-like picture: soft colour fields and fine grain, so that it takes
// the room a real photo takes as a JPEG.
QByteArray photoJpeg(int seed)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed) * 7919u + 1u);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(48u));
            line[x] = qRgb((x / 7 + seed * 13 + grain) & 0xff, (y / 5 + seed * 29 + grain) & 0xff,
                           ((x + y) / 11 + seed * 53 + grain) & 0xff);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// The card with `count` photos embedded (each its own entry) and drawn in a
// grid over its first page, each a graphic site as Insert Image makes one,
// or with `frames` each the photo of a frame.
bool writePhotoDesign(const QString& path, int count, bool frames)
{
    QFile in(sampleContent + QStringLiteral("/Layouts/Greeting Cards/Birthday/Balloons.qmrf"));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    auto parsed = QMRFFile::parse(in.readAll());
    if (!parsed || parsed->zedocument.greetingCard.panels.isEmpty())
        return false;
    QMRFFile document = std::move(parsed).value();
    auto& panel = document.zedocument.greetingCard.panels[0];
    auto& data = document.zedocument.resource.graphicData;
    // A few different photos, each entry its own copy of one of them.
    QList<Base64Text> photos;
    for (int i = 0; i < 8; ++i)
        photos.append(Base64Text::fromBytes(photoJpeg(i)));
    // The frames' artwork: a black border, clear inside.
    const QString frameArtwork = Site::newUUIDText();
    if (frames) {
        QImage border(200, 150, QImage::Format_ARGB32);
        border.fill(Qt::transparent);
        QPainter painter(&border);
        painter.setPen(QPen(Qt::black, 8));
        painter.drawRect(QRectF(4, 4, 192, 142));
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        border.save(&buffer, "PNG");
        QMRFFile::Resource::GraphicData::DataEntry entry;
        entry.resID = frameArtwork;
        entry.category = 2;
        entry.dataBase64 = Base64Text::fromBytes(png);
        entry.path = QStringLiteral("/Photo Frames/border.png?ResID=") + frameArtwork;
        data.entries.append(entry);
    }
    const int columns = int(std::ceil(std::sqrt(count * 4.0 / 3.0)));
    const int rows = (count + columns - 1) / columns;
    const double cellWidth = panel.layoutWidth / columns;
    const double cellHeight = panel.layoutHeight / rows;
    for (int i = 0; i < count; ++i) {
        const QString id = Site::newUUIDText();
        QMRFFile::Resource::GraphicData::DataEntry entry;
        entry.resID = id;
        entry.category = 2;
        entry.dataBase64 = photos[i % photos.size()];
        entry.path = QStringLiteral("photo-%1.jpg?ResID=%2").arg(i).arg(id);
        data.entries.append(entry);
        Site site;
        site.type = qint64(Site::SiteType::graphic);
        site.status = qint64(Site::SiteType::graphic);
        site.siteUUID = id;
        site.miscGraphicName = QStringLiteral("photo-%1.jpg").arg(i);
        site.miscGraphicFile = entry.path;
        if (frames) {
            site.type = qint64(Site::SiteType::frame);
            site.status = qint64(Site::SiteType::frame);
            site.siteUUID = Site::newUUIDText();
            site.miscGraphicName = QStringLiteral("border");
            site.miscGraphicFile = QStringLiteral("/Photo Frames/border.png?ResID=") + frameArtwork;
            site.photoUUID = id;
        }
        site.placement.type = 1;
        site.placement.length = cellWidth * 0.9;
        site.placement.breadth = std::min(cellHeight * 0.9, cellWidth * 0.9 * 0.75);
        site.placement.pivot = {-panel.layoutWidth / 2 + cellWidth * (i % columns + 0.5),
                                -panel.layoutHeight / 2 + cellHeight * (i / columns + 0.5)};
        panel.sites.append(site);
    }
    data.dataCount = data.entries.size();
    panel.siteCount = int(panel.sites.size());
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && bool(document.serialize(out));
}

// What the allocator has handed out and not had back (its heaps and its own
// mappings), in MB: resident memory beyond it is freed memory the allocator
// keeps (-1 where unknown).
double allocatedMB()
{
    return double(ProcessMemory::bytesInUse()) / (1024.0 * 1024.0);
}

// The allocator's own records of what it maps, kept once made, in MB (-1
// where unknown).
double bookkeepingMB()
{
    return double(ProcessMemory::allocatorBookkeepingBytes()) / (1024.0 * 1024.0);
}

// The design of photos opened in an editor window, drawn, zoomed in and
// closed: the resident memory before, with it open (and the decoded pictures
// the controller holds), and after the window has closed.
void photosInWindow(EditorWindowManager& editors, const QString& path, int photos)
{
    spinUntil([] { return false; }, 500);
    const qint64 before = statusKB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    QString reason;
    EditorWindowController* window = editors.openEditor(path, &reason);
    if (!window) {
        std::printf("%d photos, window: cannot open: %s\n", photos, qPrintable(reason));
        return;
    }
    window->show();
    window->document().settle(true);
    QMRFFileHandler& handler = window->document().handler();
    // Drawn: the page built, and every picture its paint asked for decoded and drawn.
    const auto busy = [window, &handler] {
        return handler.hasBackgroundWork() || window->editorView()->mainContent().scene().hasPendingArtwork();
    };
    const auto drawn = [window, &busy] {
        for (int round = 0; round < 50; ++round) {
            while (!window->editorView() || window->editorView()->mainContent().scene().isBuilding() || busy())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            window->repaint();
            QCoreApplication::processEvents();
            if (!busy())
                return;
        }
    };
    // The pictures of graphics the controller holds, and the frames' photos the canvas holds.
    const auto held = [window, &handler] {
        qint64 bytes = 0;
        for (const QImage& image : handler.siteImages())
            bytes += image.sizeInBytes();
        if (const auto& source = window->editorView()->mainContent().scene().artworkSource())
            bytes += source->pictureRasters().heldBytes();
        return bytes / 1e6;
    };
    drawn();
    std::printf("%d photos, window: drawn after %.0f ms, resident %.0f MB (%.0f MB before it opened), "
                "pictures held %.0f MB\n",
                photos, double(clock.elapsed()), statusKB("VmRSS:") / 1024.0, before / 1024.0, held());
    window->editorView()->setZoom(window->editorView()->zoom() * 4);
    drawn();
    std::printf("%d photos, window zoomed in 4 times: resident %.0f MB, pictures held %.0f MB\n", photos,
                statusKB("VmRSS:") / 1024.0, held());
    window->close();
    spinUntil([] { return false; }, 2000);
    std::printf("%d photos, window closed: resident %.0f MB (%.1f MB of it in use; %.0f MB before it opened; peak "
                "%.0f MB)\n",
                photos, statusKB("VmRSS:") / 1024.0, allocatedMB(), before / 1024.0, statusKB("VmHWM:") / 1024.0);
}

// Where --shots=DIR puts pictures of the window while the page is built and once it is ready.
QString shotsFolder;

void openInWindow(EditorWindowManager& editors, const QString& path, int copies, const QString& label)
{
    const QByteArray name = label.toUtf8();
    // The longest pause of each step that must answer at once, summed up at the end.
    struct Longest {
        double open = 0, zoom = 0, pageChange = 0, selectAll = 0, undo = 0;
    } longest;
    // At rest, as after the close below: what making the file freed given back.
    spinUntil([] { return false; }, 2000);
    const qint64 residentBeforeOpen = statusKB("VmRSS:");
    // Of which pages of the libraries' code and of fonts, read from their
    // files: those the open uses first stay (the system drops them when it
    // needs the room), whatever the allocator gives back.
    const qint64 fileBackedBeforeOpen = statusKB("RssFile:");
    const double bookkeepingBeforeOpen = bookkeepingMB();
    // The peak from here to the close.
    resetPeak();
    PauseMeter pauses;
    pauses.keepGapsOver(50);
    QCoreApplication::processEvents();
    pauses.start();
    QString reason;
    EditorWindowController* window = editors.openEditor(path, &reason);
    const double afterCall = pauses.ms();
    pauses.tick();
    if (!window) {
        std::printf("%s: cannot open: %s\n", name.constData(), qPrintable(reason));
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
    longest.open = pauses.longest();
    if (!shotsFolder.isEmpty())
        window->grab().save(shotsFolder + QStringLiteral("/ready-%1.png").arg(copies));
    std::printf("%s, window: open call %.1f ms, page built after %.0f ms, ready after %.0f ms (goal %s), "
                "longest event-loop pause %.1f ms (goal <= 50 ms) ending at %.0f ms, main thread's CPU in its busiest "
                "gap %.1f ms, resident %.0f MB (peak %.0f MB)\n",
                name.constData(), afterCall, builtAt, ready, copies <= 5000 ? "<= 2000 ms" : "<= 40000 ms", pauses.longest(),
                pauses.longestEnd(), pauses.longestBusy(), statusKB("VmRSS:") / 1024.0, statusKB("VmHWM:") / 1024.0);
    for (const auto& gap : pauses.gapsOver())
        std::printf("  pause of %.0f ms from %.0f ms\n", gap.second - gap.first, gap.first);

    // The page drawn again as it stands, nothing in it changed: the cost of
    // one paint of all its sites by itself, in the main thread's CPU time
    // (the least swayed by other work on the machine), the median of many.
    if (QGraphicsView* view = scene.views().value(0)) {
        QList<double> paints;
        for (int i = 0; i < 21; ++i) {
            const double before = threadCpuMs();
            view->viewport()->repaint();
            paints.append(threadCpuMs() - before);
        }
        std::sort(paints.begin(), paints.end());
        std::printf("%s, page drawn again: %.1f ms of the main thread's CPU (median of %lld paints, least %.1f ms)\n",
                    name.constData(), paints[paints.size() / 2], qint64(paints.size()), paints.first());
    }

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
    longest.zoom = zoomPauses.longest();
    std::printf("%s, zoomed in: page built and drawn after %.0f ms, longest event-loop pause %.1f ms, "
                "resident %.0f MB\n",
                name.constData(), zoomPauses.ms(), zoomPauses.longest(), statusKB("VmRSS:") / 1024.0);
    for (const auto& gap : zoomPauses.gapsOver())
        std::printf("  pause of %.0f ms from %.0f ms\n", gap.second - gap.first, gap.first);

    // Another page shown, and the first again, as the page list does.
    const auto pageChange = [&](int page, const char* what) {
        PauseMeter pagePauses;
        pagePauses.keepGapsOver(50);
        pagePauses.start();
        window->editorView()->selectPage(page);
        pagePauses.tick();
        QCoreApplication::processEvents();
        while (!built())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        window->repaint();
        pagePauses.stop();
        longest.pageChange = std::max(longest.pageChange, pagePauses.longest());
        std::printf("%s, %s: page built and drawn after %.0f ms, longest event-loop pause %.1f ms\n",
                    name.constData(), what, pagePauses.ms(), pagePauses.longest());
        for (const auto& gap : pagePauses.gapsOver())
            std::printf("  pause of %.0f ms from %.0f ms\n", gap.second - gap.first, gap.first);
    };
    if (window->document().handler().qmrfFile()->zedocument.greetingCard.panels.size() > 1) {
        pageChange(1, "page changed to the second");
        pageChange(0, "page changed back to the first");
    }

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
    std::printf("%s, one site moved: page built and drawn after %.0f ms, longest event-loop pause %.1f ms\n",
                name.constData(), movePauses.ms(), movePauses.longest());
    for (const auto& gap : movePauses.gapsOver())
        std::printf("  pause of %.0f ms from %.0f ms\n", gap.second - gap.first, gap.first);

    // One site selected and nudged with the arrow key, as a user moves it.
    window->document().wrapper()->selectionManager().restoreSelection({moved});
    QCoreApplication::processEvents();
    while (!built())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    PauseMeter nudgePauses;
    nudgePauses.keepGapsOver(50);
    nudgePauses.start();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &right);
    nudgePauses.tick();
    QCoreApplication::processEvents();
    while (!built())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    window->repaint();
    nudgePauses.stop();
    std::printf("%s, arrow-key nudge of one site: page built and drawn after %.0f ms, longest event-loop pause "
                "%.1f ms (goal <= 100 ms)\n",
                name.constData(), nudgePauses.ms(), nudgePauses.longest());
    for (const auto& gap : nudgePauses.gapsOver())
        std::printf("  pause of %.0f ms from %.0f ms\n", gap.second - gap.first, gap.first);
    window->document().wrapper()->selectionManager().deselectAll();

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
    std::printf("%s, stacking order emptied: %lld ids put back and the page drawn after %.0f ms, longest "
                "event-loop pause %.1f ms\n",
                name.constData(), static_cast<long long>(pageSource.stackingOrder().size()), orderPauses.ms(),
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
    std::printf("%s, saved as: %s after %.0f ms (%.1f MB), longest event-loop pause %.1f ms, resident %.0f MB\n",
                name.constData(), saved ? "written" : "NOT written", savePauses.ms(), QFileInfo(savedPath).size() / 1e6,
                savePauses.longest(), statusKB("VmRSS:") / 1024.0);
    for (const auto& gap : savePauses.gapsOver())
        std::printf("  pause of %.0f ms from %.0f ms\n", gap.second - gap.first, gap.first);

    // File > Save As in the window, its dialog answered at once.
    SaveAsAnswer answer;
    answer.path = QFileInfo(path).absolutePath() + QStringLiteral("/saved-window-%1.qmrf").arg(copies);
    window->setFileDialogs(&answer);
    PauseMeter windowSavePauses;
    windowSavePauses.keepGapsOver(50);
    windowSavePauses.start();
    const bool windowSaved = window->showSaveAsPanel();
    windowSavePauses.tick();
    QCoreApplication::processEvents();
    windowSavePauses.stop();
    window->setFileDialogs(nullptr);
    std::printf("%s, Save As in the window: %s after %.0f ms, longest event-loop pause %.1f ms (goal <= 100 ms), "
                "resident %.0f MB\n",
                name.constData(), windowSaved ? "written" : "NOT written", windowSavePauses.ms(),
                windowSavePauses.longest(), statusKB("VmRSS:") / 1024.0);
    for (const auto& gap : windowSavePauses.gapsOver())
        std::printf("  pause of %.0f ms from %.0f ms\n", gap.second - gap.first, gap.first);

    // The top site selected: its frame's handles and its rotation dot are
    // drawn over the sites.
    const auto selectTopSite = [&](const char* when) {
        spinUntil([&] { return built(); }, 30000);
        if (canvas.siteItems().isEmpty())
            return;
        // Known before the selection builds the page again.
        const QString top = canvas.siteItems().last()->siteID();
        // With room for the rotation dot above the frame.
        const QRectF frame = canvas.siteItems().last()->sceneBoundingRect();
        const double room = std::max(frame.width(), frame.height()) / 2;
        const QRectF around = frame.adjusted(-room, -room, room, room);
        // A selection builds the page again on a later turn of the loop: on a
        // large page that build takes many turns, and the frame is made at
        // its end, so it is waited for rather than a fixed time.
        const auto selectAndSettle = [&](const QSet<QString>& ids) {
            if (window->document().wrapper()->selectionManager().selectedSiteIDs() == ids)
                return;
            int rebuilds = 0;
            const QMetaObject::Connection counting =
                QObject::connect(&canvas, &CanvasScene::rebuilt, [&rebuilds] { ++rebuilds; });
            window->document().wrapper()->selectionManager().restoreSelection(ids);
            spinUntil([&] { return rebuilds > 0 && built(); }, 30000);
            QObject::disconnect(counting);
        };
        selectAndSettle({top});
        spinUntil([] { return false; }, 300);
        QImage drawn(around.size().scaled(1200, 1200, Qt::KeepAspectRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        {
            QPainter painter(&drawn);
            canvas.render(&painter, QRectF(QPointF(0, 0), drawn.size()), around);
        }
        const auto pixelsOf = [&drawn](const QColor& colour) {
            int count = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor c = drawn.pixelColor(x, y);
                    count += std::abs(c.red() - colour.red()) < 30 && std::abs(c.green() - colour.green()) < 30
                             && std::abs(c.blue() - colour.blue()) < 30;
                }
            }
            return count;
        };
        std::printf("%s, the top site selected %s: %d pixels of its frame's handles, %d of "
                    "its rotation dot (both drawn: %s)\n",
                    name.constData(), when, pixelsOf(SiteHandles::colour(HandleType::topLeft)),
                    pixelsOf(SiteHandles::colour(HandleType::rotation)),
                    pixelsOf(SiteHandles::colour(HandleType::topLeft)) > 0
                            && pixelsOf(SiteHandles::colour(HandleType::rotation)) > 0
                        ? "yes"
                        : "NO");
        if (!shotsFolder.isEmpty())
            drawn.save(shotsFolder + QStringLiteral("/selected-%1-%2.png")
                                         .arg(copies)
                                         .arg(QString::fromLatin1(when).section(QLatin1Char(' '), 0, 0)));
        selectAndSettle({});
    };
    selectTopSite("before the deletion");

    // The whole page selected, deleted, and the deletion undone and redone,
    // as Ctrl+A, Delete, Ctrl+Z and Shift+Ctrl+Z do.
    const qint64 residentBefore = statusKB("VmRSS:");
    QUndoStack& undo = window->document().undoStack();
    struct Action {
        const char* name;
        std::function<void()> run;
    };
    const auto nudgeAll = [&canvas] {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &right);
    };
    // Five presses of the arrow key 60 ms apart, as a user taps it: each is a
    // step of its own, however the moves before it are still worked out.
    const auto fivePresses = [&] {
        for (int press = 0; press < 5; ++press) {
            if (press > 0)
                spinUntil([] { return false; }, 60);
            nudgeAll();
        }
    };
    const Action actions[] = {
        {"Select All", [&canvas] { canvas.selectAllSites(); }},
        {"Delete", [&canvas] { canvas.deleteSelection(); }},
        {"Undo", [&undo] { undo.undo(); }},
        {"Redo", [&undo] { undo.redo(); }},
        {"Undo again", [&undo] { undo.undo(); }},
        {"Select All again", [&canvas] { canvas.selectAllSites(); }},
        {"arrow-key move of everything", nudgeAll},
        {"Undo of the move", [&undo] { undo.undo(); }},
        {"five quick arrow presses", fivePresses},
        {"five quick Undos",
         [&] {
             for (int press = 0; press < 5; ++press)
                 undo.undo();
         }},
    };
    for (const Action& action : actions) {
        PauseMeter actionPauses;
        actionPauses.keepGapsOver(100);
        // Drawn: the first page built after the document's change was stored.
        double storedAt = -1;
        double drawnAt = -1;
        const QMetaObject::Connection storing = QObject::connect(&handler, &QMRFFileHandler::qmrfFileChanged, [&] {
            storedAt = actionPauses.ms();
            drawnAt = -1;
        });
        const QMetaObject::Connection drawing = QObject::connect(&canvas, &CanvasScene::rebuilt, [&] {
            if (storedAt >= 0 && drawnAt < 0)
                drawnAt = actionPauses.ms();
        });
        const int indexBefore = undo.index();
        actionPauses.start();
        action.run();
        actionPauses.tick();
        // Ready: the document's change stored (a move of many sites is worked
        // out on a worker), the page built again, then three short turns of
        // the loop in a row.
        double readyAt = actionPauses.ms();
        for (int quiet = 0; quiet < 3;) {
            const double turnStart = actionPauses.ms();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (!built() || handler.hasBackgroundWork() || actionPauses.ms() - turnStart > 50) {
                quiet = 0;
                continue;
            }
            if (quiet++ == 0)
                readyAt = turnStart;
        }
        window->repaint();
        actionPauses.stop();
        QObject::disconnect(storing);
        QObject::disconnect(drawing);
        if (std::strstr(action.name, "arrow") || std::strstr(action.name, "Undo")) {
            std::printf("%s, %s: stored after %.0f ms, drawn after %.0f ms (goal for a move <= 500 ms)",
                        name.constData(), action.name, storedAt, drawnAt);
            if (std::strstr(action.name, "five"))
                std::printf(", the undo stack's place moved by %d steps (goal 5)", std::abs(undo.index() - indexBefore));
            std::printf("\n");
        }
        if (std::strncmp(action.name, "Select All", 10) == 0)
            longest.selectAll = std::max(longest.selectAll, actionPauses.longest());
        else if (std::strncmp(action.name, "Undo", 4) == 0)
            longest.undo = std::max(longest.undo, actionPauses.longest());
        std::printf("%s, %s: ready after %.0f ms (goal <= 2000 ms), longest event-loop pause %.1f ms "
                    "(goal <= 100 ms), %d sites, resident %.0f MB\n",
                    name.constData(), action.name, readyAt, actionPauses.longest(),
                    int(handler.qmrfFile()->zedocument.greetingCard.panels[0].sites.size()),
                    statusKB("VmRSS:") / 1024.0);
        for (const auto& gap : actionPauses.gapsOver())
            std::printf("  pause of %.0f ms from %.0f ms\n", gap.second - gap.first, gap.first);
        std::fflush(stdout);
    }
    std::printf("%s, longest event-loop pauses (goal <= 100 ms each): open %.1f ms, zoom %.1f ms, page change "
                "%.1f ms, Select All %.1f ms, Undo %.1f ms\n",
                name.constData(), longest.open, longest.zoom, longest.pageChange, longest.selectAll, longest.undo);
    // What the deletion's pieces of the page and its step held is handed back within a moment.
    spinUntil([] { return false; }, 1000);
    const qint64 residentAfter = statusKB("VmRSS:");
    std::printf("%s, after the deletion undone: resident %.0f MB, %.0f MB before Select All "
                "(goal: within 20 %%)\n",
                name.constData(), residentAfter / 1024.0, residentBefore / 1024.0);

    selectTopSite("after the deletion undone");

    // Closed, as File > Close does once the changes are dealt with; the
    // memory once what it held is given back.
    PauseMeter closePauses;
    closePauses.keepGapsOver(50);
    closePauses.start();
    const QPointer<EditorWindowController> closing(window);
    // The page's items go after the window, over turns of the event loop.
    const QPointer<CanvasScene> closingScene(&canvas);
    window->closeKeepingDocument();
    closePauses.tick();
    while (closing)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double windowGone = closePauses.ms();
    while (closingScene)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double itemsGone = closePauses.ms();
    spinUntil([] { return false; }, 2000);
    closePauses.stop();
    std::printf("%s, Close: window gone after %.0f ms, its page's items after %.0f ms, longest event-loop pause "
                "%.1f ms (goal <= 100 ms); resident %.0f MB after it (%.1f MB of it in use, %.0f MB read from files), "
                "%.0f MB before the open (%.0f MB read from files) (goal: within 20 %%); the allocator's bookkeeping "
                "%.1f MB after it, %.1f MB before the open; peak %.0f MB from the open to the close\n",
                name.constData(), windowGone, itemsGone, closePauses.longest(), statusKB("VmRSS:") / 1024.0,
                allocatedMB(), statusKB("RssFile:") / 1024.0, residentBeforeOpen / 1024.0,
                fileBackedBeforeOpen / 1024.0, bookkeepingMB(), bookkeepingBeforeOpen, statusKB("VmHWM:") / 1024.0);
    for (const auto& gap : closePauses.gapsOver())
        std::printf("  pause of %.0f ms from %.0f ms\n", gap.second - gap.first, gap.first);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    usePrivateHome(home);
    qputenv("HOME", home.path().toUtf8());
    QList<int> counts{5000, 100000};
    int photos = 500;
    bool frames = false;
    bool window = true;
    bool tool = true;
    bool offline = false;
    int pages = 12;
    int perPage = 20000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--copies=", 9) == 0) {
            counts.clear();
            for (const QString& n : QString::fromLatin1(argv[i] + 9).split(QLatin1Char(',')))
                counts.append(n.toInt());
        } else if (std::strncmp(argv[i], "--photos=", 9) == 0) {
            photos = std::atoi(argv[i] + 9);
        } else if (std::strncmp(argv[i], "--shots=", 8) == 0) {
            shotsFolder = QString::fromLocal8Bit(argv[i] + 8);
        } else if (std::strncmp(argv[i], "--pages=", 8) == 0) {
            const QStringList given = QString::fromLatin1(argv[i] + 8).split(QLatin1Char('x'));
            pages = given.value(0).toInt();
            perPage = given.value(1, QStringLiteral("20000")).toInt();
        } else if (std::strcmp(argv[i], "--frames") == 0) {
            frames = true;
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
    if (photos > 0) {
        const QString path = folder.filePath(QStringLiteral("photos-%1.qmrf").arg(photos));
        if (!writePhotoDesign(path, photos, frames)) {
            std::fprintf(stderr, "big_design_bench: cannot make the design of %d photos\n", photos);
            return 1;
        }
        const ToolRun print = runTool({QStringLiteral("print"), path, QStringLiteral("--pdf"),
                                       folder.filePath(QStringLiteral("photos.pdf"))});
        const ToolRun render = runTool({QStringLiteral("render"), path, folder.filePath(QStringLiteral("photos.png"))});
        std::printf("%d photos (%.0f MB): print --pdf %.1f s, peak %.0f MB (goal <= 1024 MB), PDF %.1f MB; "
                    "render of its first page %.1f s, peak %.0f MB\n",
                    photos, QFileInfo(path).size() / 1e6, print.seconds, print.peakMB,
                    QFileInfo(folder.filePath(QStringLiteral("photos.pdf"))).size() / 1e6, render.seconds,
                    render.peakMB);
        if (print.seconds < 0 || render.seconds < 0)
            status = 1;
        std::fflush(stdout);
        if (window) {
            BenchEditors app(folder.filePath(QStringLiteral("settings.conf")));
            photosInWindow(app.editors, path, photos);
        }
        QFile::remove(path);
        std::fflush(stdout);
    }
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
            openInWindow(app.editors, path, copies, QStringLiteral("%1 copies").arg(copies));
        }
        std::fflush(stdout);
    }
    if (pages > 0 && perPage > 0 && window) {
        const QString path = folder.filePath(QStringLiteral("pages-%1x%2.qmrf").arg(pages).arg(perPage));
        if (!writePagesDesign(path, pages, perPage)) {
            std::fprintf(stderr, "big_design_bench: cannot make the design of %d pages\n", pages);
            return 1;
        }
        std::printf("%d pages x %d sites: %.1f MB\n", pages, perPage, QFileInfo(path).size() / 1e6);
        BenchEditors app(folder.filePath(QStringLiteral("settings.conf")));
        openInWindow(app.editors, path, pages * perPage, QStringLiteral("%1 pages x %2").arg(pages).arg(perPage));
        std::fflush(stdout);
    }
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        server.waitForFinished(5000);
    }
    return status;
}
