// editor_bench [--large=PATH] [--large-only] [--trace-pauses]
//
// The editor window on a 300-dpi Letter page holding a photo (3000 × 2000)
// and 19 more pictures, 20 sites in all, opened as the application opens a
// document:
//   - every step of the zoom picker from 25 % up to 1600 %: the time from the
//     choice to the repainted canvas (goal: at most 50 ms each);
//   - dragging the zoom slider from 100 % to 300 %: repainted frames a second
//     (goal: at least 30);
//   - the "Dimensions" sheet's OK on a twelve-page design of 600 sites (17 × 11
//     inches, objects scaled): the time from OK to the redrawn canvas, and the
//     memory its undo step holds (heap in use with the step, less without it);
//   - opening the large design of `document_bench --write-large=PATH` (made
//     here with the document_bench beside this program when no --large is
//     given): the longest pause of the main event loop from the open until the
//     document, its pictures and thumbnails are in (goal: at most 50 ms);
//   - both rulers painted at 1600 % (goal: at most 2 ms);
//   - one frame of a guide drag: the move, the live position and the
//     repainted canvas (goal: at most 8 ms);
//   - the selection read-out recomputed on a placement change in a document of
//     2,000 sites, one site and all of them selected (goal: at most 1 ms);
//   - a double click on a text site to its formatting toolbar on screen, with
//     at least 100 font families installed (copies of an installed font under
//     new names are added for the run when there are fewer): the first time,
//     when the family list is read, and the median and worst of the next ones
//     (goal: under 100 ms after the first time).
// Runs offscreen unless QT_QPA_PLATFORM says otherwise, in a private home.
// --trace-pauses lists, for the large design's open, every event the main
// loop spent more than 10 ms on, and every one of over 0.5 ms within its
// longest pause: what received it, its type, wall and CPU. EDITOR_BENCH_SHOT=PATH
// saves a picture of the large design's window once it is in.

#include "app/AppServices.h"
#include "app/EditorWindowManager.h"
#include "app/WindowManager.h"
#include "editing/EditingServices.h"
#include "editing/ImageFile.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editor/DocumentSetupWindowController.h"
#include "editor/EditorBottomBar.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "editor/EditorWindowController.h"
#include "editor/GuideView.h"
#include "editor/RulerView.h"
#include "editor/SiteStatsOverlayView.h"
#include "editing/EditingContext.h"
#include "editing/GuideManager.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/SiteSelectionManager.h"
#include "editor/SiteToolbarOverlay.h"
#include "editor/TextFormattingToolbar.h"
#include "canvas/CanvasScene.h"
#include "canvas/SiteItem.h"
#include "canvas/TextEditing.h"
#include "canvas/TextEditorItem.h"
#include "platform/DiagnosticLog.h"
#include "platform/ProcessMemory.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include "BenchDesigns.h"
#include "MainLoop.h"
#include "PrivateHome.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QRawFont>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTimer>
#include <QThread>
#include <QUndoStack>


#include <algorithm>
#include <cstdio>
#include <random>
#include <utility>

namespace {

// The application that times each event the main loop delivers, outermost
// only, while a trace is on: what keeps the loop from its next tick.
class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Slice {
        double startMs;
        double wallMs;
        double cpuMs;
        QString what;
    };

    void startTrace()
    {
        m_slices.clear();
        m_clock.start();
        m_tracing = true;
    }
    // The trace's start on the monotonic clock (as `perf record -k CLOCK_MONOTONIC` tells time), in ms.
    double origin() const { return m_clock.msecsSinceReference(); }
    QList<Slice> stopTrace()
    {
        m_tracing = false;
        return std::exchange(m_slices, {});
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_tracing || m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++m_depth;
        const double start = m_clock.nsecsElapsed() / 1e6;
        const double cpu = threadCpuMs();
        const QEvent::Type type = event->type();
        // Read before: the event may delete its receiver.
        const char* receiverClass = receiver->metaObject()->className();
        const QString receiverName = receiver->objectName();
        const char* parentClass = receiver->parent() ? receiver->parent()->metaObject()->className() : nullptr;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const double wall = m_clock.nsecsElapsed() / 1e6 - start;
        if (wall > 0.5) {
            QString what = QString::fromLatin1(receiverClass);
            if (!receiverName.isEmpty())
                what += QLatin1Char(' ') + receiverName;
            if (parentClass)
                what += QStringLiteral(" (in %1)").arg(QString::fromLatin1(parentClass));
            what += QStringLiteral(", event %1").arg(int(type));
            m_slices.append({start, wall, threadCpuMs() - cpu, what});
        }
        return result;
    }

private:
    QElapsedTimer m_clock;
    QList<Slice> m_slices;
    bool m_tracing = false;
    int m_depth = 0;
};

QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 255) / width, (y * 255) / height, int(random() % 256));
    }
    return image;
}

// Writes the bench's Letter page: a photo and 19 smaller pictures.
QString writeLetterPage(const QTemporaryDir& folder, AppServices& root)
{
    const QMRFFile document = benchdesigns::letterDesign();
    const QString path = folder.filePath("letter.qmrf");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(*document.serialize()) < 0)
            return {};
    }
    std::unique_ptr<EditorDocument> editing = root.makeDocument();
    if (!editing->open(path))
        return {};
    editing->settle();
    const QString photoPath = folder.filePath("photo.jpg");
    photo(3000, 2000).save(photoPath, "JPEG", 85);
    const QString smallPath = folder.filePath("small.png");
    photo(300, 300).save(smallPath);
    const auto big = ImageFile::read(photoPath);
    const auto small = ImageFile::read(smallPath);
    if (!big || !small)
        return {};
    editing->handler().insertImage(*big, photoPath, 0, &editing->undoStack());
    for (int i = 0; i < 19; ++i)
        editing->handler().insertImage(*small, smallPath, 0, &editing->undoStack());
    editing->settle(true);
    if (editing->handler().save(editing->wrapper().get()))
        return {};
    editing->close();
    editing->settle();
    return path;
}

void repaint(EditorView& view)
{
    QCoreApplication::processEvents();
    view.mainContent().canvasView().viewport()->repaint();
}

void zoomSteps(EditorView& view)
{
    EditorBottomBar& bar = view.mainContent().bottomBar();
    view.setZoom(0.1);
    repaint(view);
    double worst = 0;
    std::printf("zoom steps (picker), ms from the choice to the repainted canvas:\n");
    for (int row = 0; row < bar.zoomPicker()->count(); ++row) {
        const int percent = EditorZoom::levels[size_t(row)];
        if (percent < 25)
            continue;
        QElapsedTimer timer;
        timer.start();
        bar.zoomPicker()->activated(row);
        repaint(view);
        const double ms = timer.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        std::printf("  %5d%%  %8.1f ms\n", percent, ms);
    }
    std::printf("  worst step %.1f ms (goal <= 50 ms)\n", worst);
}

void sliderDrag(EditorView& view)
{
    QSlider* slider = view.mainContent().bottomBar().zoomSlider();
    slider->setValue(100);
    repaint(view);
    int frames = 0;
    double worst = 0;
    QElapsedTimer timer;
    timer.start();
    for (int value = 102; value <= 300; value += 2) {
        QElapsedTimer frame;
        frame.start();
        slider->setValue(value);
        repaint(view);
        worst = std::max(worst, frame.nsecsElapsed() / 1e6);
        ++frames;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("slider drag 100%% -> 300%%: %d frames in %.2f s, %.1f frames a second (goal >= 30), worst frame %.1f ms\n",
                frames, seconds, frames / seconds, worst);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

void rulersAt1600(EditorView& view)
{
    EditorMainContentView& content = view.mainContent();
    view.setZoom(16.0);
    content.document().context().panelState().setShowRulers(true);
    QCoreApplication::processEvents();
    QList<double> times;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        content.horizontalRuler().repaint();
        content.verticalRuler().repaint();
        times << timer.nsecsElapsed() / 1e6;
    }
    std::printf("both rulers painted at 1600%%: median %.3f ms, worst %.3f ms (goal <= 2 ms)\n", median(times),
                *std::max_element(times.begin(), times.end()));
}

void guideDrag(EditorView& view)
{
    EditorMainContentView& content = view.mainContent();
    view.setZoom(1.0);
    GuideManager& guides = content.document().context().guideManager();
    Guide guide;
    guide.position = 100;
    guides.setGuides({guide});
    QCoreApplication::processEvents();
    const QList<GuideView*> views = content.guides().guideViews();
    if (views.isEmpty()) {
        std::printf("guide drag: no guide view\n");
        return;
    }
    GuideView* band = views.first();
    // Screen positions: the band moves under the pointer.
    const QPointF grip = band->mapToGlobal(QPointF(band->width() / 2.0, 10));
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, band->mapFromGlobal(at), at, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(band, &event);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    QList<double> times;
    for (int step = 1; step <= 100; ++step) {
        QElapsedTimer timer;
        timer.start();
        send(QEvent::MouseMove, grip + QPointF(0, step * 3), Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        content.canvasView().viewport()->repaint();
        times << timer.nsecsElapsed() / 1e6;
    }
    send(QEvent::MouseButtonRelease, grip + QPointF(0, 300), Qt::LeftButton, Qt::NoButton);
    guides.setGuides({});
    std::printf("guide drag: median frame %.2f ms, worst %.2f ms (goal <= 8 ms)\n", median(times),
                *std::max_element(times.begin(), times.end()));
}

// A page of 2,000 sites: the read-out recomputed on a placement change.
void readOut(EditorWindowManager& editors, AppServices& root, const QTemporaryDir& folder)
{
    QMRFFile document = benchdesigns::letterDesign();
    auto& panel = document.zedocument.greetingCard.panels[0];
    QSet<QString> all;
    for (int i = 0; i < 2000; ++i) {
        QMRFFile::GreetingCard::Panel::Site site;
        site.type = 1024;
        site.siteUUID = QStringLiteral("site-%1").arg(i);
        site.placement.pivot = {double(i % 50) * 150, double(i / 50) * 250};
        site.placement.length = 100;
        site.placement.breadth = 80;
        site.placement.baselineAngle = i * 0.01;
        all.insert(*site.siteUUID);
        panel.sites.append(site);
    }
    panel.siteCount = panel.sites.size();
    const QString path = folder.filePath("many.qmrf");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(*document.serialize()) < 0)
            return;
    }
    EditorWindowController* window = editors.openEditor(path);
    if (!window)
        return;
    window->show();
    window->document().settle(true);
    QCoreApplication::processEvents();
    SiteSelectionManager& selection = window->document().handler().selectionManager();
    NotificationCenter& center = root.notificationCenter();
    SiteStatsOverlayView& stats = window->editorView()->mainContent().siteStats();
    for (const auto& [label, ids] : {std::pair{"one site", QSet<QString>{QStringLiteral("site-1999")}},
                                     std::pair{"2,000 sites", all}}) {
        selection.restoreSelection(ids);
        QCoreApplication::processEvents();
        QList<double> times;
        for (int i = 0; i < 100; ++i) {
            QElapsedTimer timer;
            timer.start();
            center.post(NotificationNames::sitePlacementDidChange, {});
            QCoreApplication::processEvents();
            times << timer.nsecsElapsed() / 1e6;
        }
        std::printf("read-out on a placement change, 2,000-site page, %s selected (%s): median %.3f ms, worst %.3f ms "
                    "(goal <= 1 ms)\n",
                    label, qPrintable(stats.texts().value(0)), median(times),
                    *std::max_element(times.begin(), times.end()));
    }
    selection.deselectAll();
    window->closeKeepingDocument();
    QCoreApplication::processEvents();
}

// Adds copies of one installed font under new family names of the same
// length (its name records rewritten in place) until `wanted` families are
// installed. Returns how many there are.
qsizetype installFamilies(qsizetype wanted)
{
    qsizetype have = QFontDatabase::families().size();
    QByteArray font;
    QString family;
    for (const QString& root : {QStringLiteral("/usr/share/fonts"), QStringLiteral("/usr/local/share/fonts")}) {
        QDirIterator it(root, {QStringLiteral("*.ttf")}, QDir::Files, QDirIterator::Subdirectories);
        while (font.isEmpty() && it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            const QString name = QRawFont(bytes, 12).familyName();
            if (name.size() >= 8 && name.size() < 40) {
                font = bytes;
                family = name;
            }
        }
    }
    if (font.isEmpty())
        return have;
    auto utf16 = [](const QString& text) {
        QByteArray bytes;
        for (const QChar c : text)
            bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        return bytes;
    };
    for (int copy = 0; have < wanted && copy < 1000; ++copy) {
        const QString renamed = QStringLiteral("Bench%1").arg(copy, int(family.size()) - 5, 10, QLatin1Char('0'));
        QByteArray bytes = font;
        bytes.replace(family.toLatin1(), renamed.toLatin1());
        bytes.replace(utf16(family), utf16(renamed));
        if (QFontDatabase::addApplicationFontFromData(bytes) >= 0)
            have = QFontDatabase::families().size();
    }
    return have;
}

// From a double click on a text site to its toolbar shown and painted.
void textToolbar(EditorWindowController& window)
{
    const qsizetype families = installFamilies(100);
    EditorMainContentView& content = window.editorView()->mainContent();
    const std::optional<QString> id = window.document().insertNewText(0, QStringLiteral("Helvetica"));
    QCoreApplication::processEvents();
    if (!id || !content.scene().siteItem(*id)) {
        std::printf("text toolbar: no text site\n");
        return;
    }
    QList<double> times;
    for (int run = 0; run < 21; ++run) {
        SiteItem* item = content.scene().siteItem(*id);
        EditorCanvasView& view = content.canvasView();
        const QPointF at = view.mapFromScene(item->geometry().effectiveCentre());
        QElapsedTimer timer;
        timer.start();
        QMouseEvent click(QEvent::MouseButtonDblClick, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &click);
        QWidget* toolbar = nullptr;
        while (!(toolbar = content.toolbarOverlay().toolbar(*id)) || !toolbar->isVisible()) {
            QCoreApplication::processEvents();
            if (timer.elapsed() > 5000)
                break;
        }
        view.viewport()->repaint();
        times.append(timer.nsecsElapsed() / 1e6);
        content.textEditing().cancel();
        QCoreApplication::processEvents();
    }
    const double first = times.takeFirst();
    std::sort(times.begin(), times.end());
    std::printf("text toolbar (%lld families, %lld in its list): double click to toolbar on screen: first %.1f ms, "
                "then median %.1f ms, worst %.1f ms (goal < 100 ms after the first)\n",
                qlonglong(families), qlonglong(TextFormattingToolbar::fontFamilies().size()), first,
                times[times.size() / 2], times.last());
}

// The zoom steps and the slider drag on the Letter page.
bool letterPage(EditorWindowManager& editors, AppServices& root, const QTemporaryDir& folder)
{
    const QString letter = writeLetterPage(folder, root);
    EditorWindowController* window = letter.isEmpty() ? nullptr : editors.openEditor(letter);
    if (!window)
        return false;
    window->show();
    window->document().settle(true);
    QCoreApplication::processEvents();
    zoomSteps(*window->editorView());
    sliderDrag(*window->editorView());
    rulersAt1600(*window->editorView());
    guideDrag(*window->editorView());
    window->editorView()->setZoom(1.0);
    QCoreApplication::processEvents();
    textToolbar(*window);
    window->closeKeepingDocument();
    QCoreApplication::processEvents();
    return true;
}

// Heap bytes in use now.
qint64 heapInUse()
{
    return ProcessMemory::bytesInUse();
}

// The "Dimensions" sheet's OK on twelve pages of 50 sites each.
bool documentSetup(EditorWindowManager& editors, AppServices& root, const QTemporaryDir& folder)
{
    QMRFFile design = benchdesigns::makeDocument(12, 50, 0, 0, 4000);
    design.zedocument.greetingCard.layoutInch = 250;
    design.zedocument.greetingCard.dpi = 300;
    for (auto& panel : design.zedocument.greetingCard.panels) {
        panel.layoutWidth = 8.5 * 250;
        panel.layoutHeight = 11 * 250;
    }
    const QString path = folder.filePath("twelve.qmrf");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(*design.serialize()) < 0)
            return false;
    }
    EditorWindowController* window = editors.openEditor(path);
    if (!window)
        return false;
    window->show();
    window->document().settle(true);
    root.editing().panelState().updateKeyWindow(window->windowHandle());
    QCoreApplication::processEvents();
    EditorView& view = *window->editorView();
    repaint(view);

    std::printf("document setup OK, 12 pages of 50 sites, 8.5 x 11 -> 17 x 11 in with objects:\n");
    double worst = 0;
    double total = 0;
    qint64 stepBytes = 0;
    constexpr int runs = 5;
    for (int run = 0; run < runs; ++run) {
        // The sheet before took the focus; the editor is key again, as after a click on it.
        root.editing().panelState().updateKeyWindow(window->windowHandle());
        root.notificationCenter().post(NotificationNames::requestDocumentSetup);
        QCoreApplication::processEvents();
        DocumentSetupWindowController* sheet = window->setupWindowController();
        if (!sheet)
            return false;
        sheet->widthField()->setText(run % 2 ? QStringLiteral("8.5") : QStringLiteral("17"));
        QElapsedTimer timer;
        timer.start();
        sheet->confirm();
        repaint(view);
        const double ms = timer.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        window->document().settle(true);
        QCoreApplication::processEvents();
        // What the step keeps alive: the heap with it, less the heap without.
        const qint64 withStep = heapInUse();
        window->document().undoStack().clear();
        QCoreApplication::processEvents();
        stepBytes = std::max(stepBytes, withStep - heapInUse());
    }
    std::printf("  OK to redrawn canvas: mean %.1f ms, worst %.1f ms (%d runs)\n", total / runs, worst, runs);
    std::printf("  memory held by its undo step: %.1f kB (the document file is %.1f kB)\n", stepBytes / 1024.0,
                QFileInfo(path).size() / 1024.0);
    window->closeKeepingDocument();
    QCoreApplication::processEvents();
    return true;
}

QString largeDesign(const QString& requested, const QTemporaryDir& folder)
{
    if (!requested.isEmpty())
        return requested;
    const QString path = folder.filePath("large.qmrf");
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/document_bench");
    QProcess process;
    process.start(tool, {QStringLiteral("--write-large=") + path, QStringLiteral("--benchmark_filter=^$")});
    if (!process.waitForFinished(300'000) || process.exitCode() != 0 || !QFile::exists(path))
        return {};
    return path;
}

void openPause(EditorWindowManager& editors, const QString& path, bool trace)
{
    PauseMeter pauses;
    QCoreApplication::processEvents();
    auto* app = static_cast<TracingApplication*>(QCoreApplication::instance());
    if (trace)
        app->startTrace();
    pauses.start();
    QString reason;
    const double cpuBefore = threadCpuMs();
    EditorWindowController* window = editors.openEditor(path, &reason);
    const double afterCall = pauses.ms();
    const double callCpu = threadCpuMs() - cpuBefore;
    pauses.tick();
    if (!window) {
        std::printf("large design: cannot open: %s\n", qPrintable(reason));
        return;
    }
    window->document().settle(true);
    QCoreApplication::processEvents();
    pauses.stop();
    if (trace) {
        std::printf("large design: the open call %.1f ms (CPU %.1f ms); events over 10 ms, and every event over "
                    "0.5 ms of the longest pause (%.1f to %.1f ms; the trace began at %.0f ms of the monotonic clock):\n",
                    afterCall, callCpu, pauses.longestEnd() - pauses.longest(), pauses.longestEnd(), app->origin());
        for (const TracingApplication::Slice& slice : app->stopTrace())
            if (slice.wallMs > 10
                || (slice.startMs + slice.wallMs > pauses.longestEnd() - pauses.longest() - 1
                    && slice.startMs < pauses.longestEnd() + 1))
                std::printf("  at %7.1f ms: %6.1f ms wall, %6.1f ms CPU: %s\n", slice.startMs, slice.wallMs, slice.cpuMs,
                        qPrintable(slice.what));
    }
    // The pause a loaded machine stretches least: the main thread's own CPU
    // time within its busiest gap.
    std::printf("large design (%.1f MB): open call %.1f ms, in after %.0f ms, longest event-loop pause %.1f ms "
                "(goal <= 50 ms), main thread's CPU in its busiest gap %.1f ms\n",
                QFileInfo(path).size() / 1e6, afterCall, pauses.ms(), pauses.longest(), pauses.longestBusy());
    if (qEnvironmentVariableIsSet("EDITOR_BENCH_SHOT"))
        window->grab().save(qEnvironmentVariable("EDITOR_BENCH_SHOT"));
    window->closeKeepingDocument();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    usePrivateHome(home);
    TracingApplication app(argc, argv);
    DiagnosticLog::silenceByDefault();
    QString large;
    bool largeOnly = false;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--large=", 8) == 0)
            large = QString::fromLocal8Bit(argv[i] + 8);
        else if (std::strcmp(argv[i], "--large-only") == 0)
            largeOnly = true;
        else if (std::strcmp(argv[i], "--trace-pauses") == 0)
            trace = true;
    }
    QTemporaryDir folder;
    SettingsStore settings(folder.filePath("settings.conf"));
    int status = 0;
    {
        AppServices::Options options;
        options.settings = &settings;
        AppServices root(std::move(options));
        WindowManager windows(root.notificationCenter());
        EditorWindowManager editors(root, windows);

        if (!largeOnly && !letterPage(editors, root, folder)) {
            std::fprintf(stderr, "editor_bench: cannot make the Letter page\n");
            return 1;
        }
        if (!largeOnly)
            readOut(editors, root, folder);

        if (!largeOnly && !documentSetup(editors, root, folder)) {
            std::fprintf(stderr, "editor_bench: the document setup case did not run\n");
            status = 1;
        }

        const QString largePath = largeDesign(large, folder);
        if (largePath.isEmpty()) {
            std::fprintf(stderr, "editor_bench: no large design (document_bench --write-large failed)\n");
            status = 1;
        } else {
            openPause(editors, largePath, trace);
        }
        QCoreApplication::processEvents();
    }
    return status;
}
