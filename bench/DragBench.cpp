// Dragging one site across a Letter page of 100 sites (text, embedded
// graphics, shapes) shown at 100 % in the canvas view: the time to repaint
// one frame of the drag, median and worst over the drag. Goal: at most 8 ms
// a frame. And the bottom-right handle of one photo among 50 dragged: the
// time of one move event (BM_HandleResize, goal 16 ms).
//
// Each frame moves the pointer a few points and repaints what the move
// damaged (where the site was and where it is now) as the view's smart
// update does, so the time holds the scene's gesture handling, the index
// update and the painting of every site under the damaged area. The first
// frame also rebuilds the page: the drag selects the site.
#include "BenchDesigns.h"
#include "PrivateHome.h"
#include "canvas/CanvasScene.h"
#include "editor/EditorDocument.h"
#include "canvas/CanvasView.h"
#include "canvas/HandleItems.h"
#include "canvas/SiteItem.h"
#include "document/QMRFFile.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QUndoStack>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

constexpr int siteCount = 100;
constexpr int framesPerDrag = 120;

QByteArray pngOf(QColor colour)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter(&image).fillRect(8, 8, 48, 48, colour.darker());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A one-page Letter poster (1000 layout units per inch, 300 dpi), nothing on it yet.
QMRFFile letterPoster()
{
    QMRFFile file = benchdesigns::letterDesign();
    file.zedocument.greetingCard.projectType = ProjectType::posterSign;
    return file;
}

// Embeds `bytes` in the design as the picture `resID`.
void embed(QMRFFile& file, const QString& resID, const QByteArray& bytes)
{
    auto& data = file.zedocument.resource.graphicData;
    QMRFFile::Resource::GraphicData::DataEntry entry;
    entry.resID = resID;
    entry.category = 2;
    entry.dataBase64 = Base64Text::fromBytes(bytes);
    entry.path = entry.resID;
    data.entries.append(entry);
    data.dataCount = data.entries.size();
}

// A Letter page (1000 layout units per inch) of text, graphics and shapes on a 10 x 10 grid.
QMRFFile pageOfSites()
{
    QMRFFile file = letterPoster();
    for (int i = 0; i < 4; ++i)
        embed(file, QStringLiteral("G%1").arg(i), pngOf(QColor::fromHsv(i * 80, 200, 220)));
    auto& panel = file.zedocument.greetingCard.panels[0];
    RichText::Attributes words;
    words.fontName = QStringLiteral("Helvetica");
    words.family = QStringLiteral("Helvetica");
    words.size = 14;
    for (int i = 0; i < siteCount; ++i) {
        Site site;
        const int kind = i % 3;
        site.type = kind == 0 ? 8 : kind == 1 ? 512 : 1024;
        site.siteUUID = QStringLiteral("site-%1").arg(i);
        site.placement.length = 700;
        site.placement.breadth = 700;
        site.placement.pivot = {(i % 10 - 4.5) * 800.0, (i / 10 - 4.5) * 1050.0};
        if (kind == 0) {
            site.placement.breadth = 300;
            site.keyedData = RichText(QStringLiteral("Text %1").arg(i), words);
        } else if (kind == 1) {
            site.miscGraphicFile = QStringLiteral("g.png?ResID=G%1").arg(i % 4);
        } else {
            site.fillColor = Site::FillColor{0.2, 0.5, 0.9, 1};
            site.outlineColor = Site::OutlineColor{0, 0, 0, 1};
            site.outlineThickness = 2;
        }
        panel.sites.append(site);
    }
    return file;
}

void sendMouse(QGraphicsScene& scene, QEvent::Type type, QPointF at)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(at);
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    QCoreApplication::sendEvent(&scene, &event);
}

// A page written to a file and opened as the editor opens it, in a canvas of
// its own with its own undo stack; notifications are delivered at once.
struct OpenPage {
    explicit OpenPage(const QMRFFile& file)
    {
        const QString path = folder.filePath(QStringLiteral("page.qmrf"));
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(*file.serialize());
        out.close();
        document.open(path);
        document.settle();
        scene = std::make_unique<CanvasScene>(document.wrapper(), center, document.pageSource());
        scene->setUndoStackLookup([this] { return &undo; });
    }
    static EditingServices::Options immediate()
    {
        EditingServices::Options options;
        options.notificationDelay = std::chrono::milliseconds(0);
        return options;
    }

    QTemporaryDir folder;
    NotificationCenter center;
    EditingServices services{center, immediate()};
    EditorDocument document{services, nullptr};
    QUndoStack undo;
    std::unique_ptr<CanvasScene> scene;
};

void BM_DragRepaint(benchmark::State& state)
{
    OpenPage page(pageOfSites());
    QMRFFileHandler& handler = page.document.handler();
    QUndoStack& undo = page.undo;
    CanvasScene& scene = *page.scene;
    CanvasView view(&scene);
    view.resize(scene.canvasSize().toSize() + QSize(4, 4));
    QImage screen(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    auto repaint = [&] {
        QPainter painter(&screen);
        view.viewport()->render(&painter);
    };
    repaint(); // decoded pictures and laid-out text in place before timing

    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        SiteItem* item = scene.siteItem(QStringLiteral("site-0"));
        const QPointF start = item->geometry().effectiveCentre();
        sendMouse(scene, QEvent::GraphicsSceneMousePress, start);
        QCoreApplication::processEvents();
        for (int f = 1; f <= framesPerDrag; ++f) {
            QElapsedTimer timer;
            timer.start();
            const QRectF before = scene.siteItem(QStringLiteral("site-0"))->sceneBoundingRect();
            sendMouse(scene, QEvent::GraphicsSceneMouseMove, start + QPointF(f * 4.0, f * 5.0));
            QCoreApplication::processEvents();
            const QRectF damaged =
                before.united(scene.siteItem(QStringLiteral("site-0"))->sceneBoundingRect()).adjusted(-2, -2, 2, 2);
            QPainter painter(&screen);
            scene.render(&painter, damaged, damaged);
            painter.end();
            frames.push_back(timer.nsecsElapsed() / 1e6);
        }
        sendMouse(scene, QEvent::GraphicsSceneMouseRelease, start + QPointF(framesPerDrag * 4.0, framesPerDrag * 5.0));
        QCoreApplication::processEvents();
        // Back where it started, for the next run.
        state.PauseTiming();
        undo.undo();
        handler.selectionManager().deselectAll();
        while (handler.hasDeferredWork())
            QCoreApplication::processEvents();
        scene.rebuild();
        repaint();
        state.ResumeTiming();
    }
    // The whole page once more, for comparison with a frame.
    QElapsedTimer whole;
    whole.start();
    repaint();
    state.counters["whole_page_ms"] = whole.nsecsElapsed() / 1e6;
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["worst_ms"] = frames.back();
    state.counters["sites"] = double(scene.siteItems().size());
}
BENCHMARK(BM_DragRepaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// A photo of its own for each site: 800 × 600 of gradients, as a camera's
// picture scaled down, so no two sites share a decoded image.
QByteArray photoOf(int i)
{
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 800, 600);
    sky.setColorAt(0, QColor::fromHsv((i * 37) % 360, 180, 230));
    sky.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 120));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor::fromHsv((i * 53) % 360, 220, 200));
    painter.drawEllipse(QPointF(400 + i * 3, 300), 150, 120);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// A Letter page (1000 layout units per inch, 300 dpi) of 50 photos on a 5 x 10 grid.
QMRFFile pageOfPhotos()
{
    QMRFFile file = letterPoster();
    auto& panel = file.zedocument.greetingCard.panels[0];
    for (int i = 0; i < 50; ++i) {
        embed(file, QStringLiteral("P%1").arg(i), photoOf(i));
        Site site;
        site.type = 512;
        site.siteUUID = QStringLiteral("photo-%1").arg(i);
        site.placement.length = 1400;
        site.placement.breadth = 1000;
        site.placement.pivot = {(i % 5 - 2) * 1600.0, (i / 5 - 4.5) * 1050.0};
        site.miscGraphicFile = QStringLiteral("p.jpg?ResID=P%1").arg(i);
        panel.sites.append(site);
    }
    return file;
}

// Dragging the bottom-right handle of one photo among 50 at 100 %: the time
// of one move event, from the event to the repainted damage (the site where
// it was and where it is, and its handles), median and worst. Goal: at most
// 16 ms. The document is written once, at the release, which is not timed.
void BM_HandleResize(benchmark::State& state)
{
    OpenPage page(pageOfPhotos());
    QMRFFileHandler& handler = page.document.handler();
    QUndoStack& undo = page.undo;
    CanvasScene& scene = *page.scene;
    // 100 %: a canvas point is a pixel (300 dpi over 1000 units an inch).
    scene.setZoom(1000 * 0.3 / 72);
    // The whole page as the screen, whatever size a window may take here.
    QImage screen(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
    auto repaint = [&] {
        QPainter painter(&screen);
        scene.render(&painter, QRectF(QPointF(), scene.canvasSize()), QRectF(QPointF(), scene.canvasSize()));
    };
    const QString id = QStringLiteral("photo-22");
    handler.selectionManager().restoreSelection({id});
    QCoreApplication::processEvents();
    scene.rebuild();
    repaint(); // decoded photos in place before timing

    std::vector<double> moves;
    for (auto _ : state) {
        moves.clear();
        HandleFrameItem* frame = scene.handleFrame(id);
        QPointF corner;
        for (QGraphicsItem* child : frame->childItems()) {
            if (static_cast<HandleItem*>(child)->handleType() == HandleType::bottomRight)
                corner = child->scenePos();
        }
        sendMouse(scene, QEvent::GraphicsSceneMousePress, corner);
        for (int f = 1; f <= framesPerDrag; ++f) {
            QElapsedTimer timer;
            timer.start();
            const QRectF before =
                scene.siteItem(id)->sceneBoundingRect().united(scene.handleFrame(id)->sceneBoundingRect());
            sendMouse(scene, QEvent::GraphicsSceneMouseMove, corner + QPointF(f * 2.0, f * 1.5));
            QCoreApplication::processEvents();
            const QRectF damaged = before.united(scene.siteItem(id)->sceneBoundingRect())
                                       .united(scene.handleFrame(id)->sceneBoundingRect())
                                       .adjusted(-2, -2, 2, 2);
            QPainter painter(&screen);
            scene.render(&painter, damaged, damaged);
            painter.end();
            moves.push_back(timer.nsecsElapsed() / 1e6);
        }
        state.PauseTiming();
        sendMouse(scene, QEvent::GraphicsSceneMouseRelease, corner + QPointF(framesPerDrag * 2.0, framesPerDrag * 1.5));
        while (handler.hasDeferredWork())
            QCoreApplication::processEvents();
        undo.undo();
        while (handler.hasDeferredWork())
            QCoreApplication::processEvents();
        scene.rebuild();
        repaint();
        state.ResumeTiming();
    }
    std::sort(moves.begin(), moves.end());
    state.counters["median_ms"] = moves[moves.size() / 2];
    state.counters["worst_ms"] = moves.back();
    state.counters["sites"] = double(scene.siteItems().size());
    state.counters["steps"] = double(undo.count());
}
BENCHMARK(BM_HandleResize)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInPrivateHome<QApplication>(argc, argv);
}
