// Printing, from the print request to the sheets handed to the printer,
// beside the PDF export of the same document.
//
// BM_Print/card: a four-page greeting card (5.5 x 8.5 inch panels) printed
// as two single-fold sheets: every page rendered first (the layout options
// show them), serially (one worker) or in parallel (a worker per core).
// BM_Print/calendar: a twelve-page calendar of Letter pages printed as they
// are, each page drawn while the sheets are painted: on the printing thread
// (0 drawn ahead), or with up to two (what the editor does) or three pages
// held at once, drawn on the print's own workers.
// BM_Export/calendar: the same calendar written as a PDF by the export (one
// page drawn ahead). Each page holds a framed 2400 x 1600 photo, four raster
// graphics and four shapes with PDF artwork; the calendar's pages are a month
// template's, a month grid drawn over them. The documents are 96-dpi ones, as
// every saved document is: pages print and export at 300 dpi.
//
// Counters: render_ms (all pages drawn before printing, 0 when drawn while
// printing), print_ms (routing, layout and the PDF written), peak_MB (resident
// memory above the level before the run, at its highest) and peak_pages (that
// in Letter pages of 300-dpi pixels), sheets. At the end a line gives the best
// calendar print against the best export.
#include "PdfPage.h"
#include "PrivateHome.h"
#include "ProcessMemory.h"
#include "calendar/CalendarLayer.h"
#include "calendar/CalendarProject.h"
#include "canvas/PageImageRenderer.h"
#include "document/Base64Text.h"
#include "document/QMRFFile.h"
#include "library/SiteArtwork.h"
#include "platform/DiagnosticLog.h"
#include "printing/PageRenderJob.h"
#include "export/PdfGeneration.h"
#include "printing/PdfPrintBackend.h"
#include "printing/PrintPageSupply.h"
#include "printing/PrintManager.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using Card = QMRFFile::GreetingCard;
using Panel = Card::Panel;
using Site = Panel::Site;

constexpr double layoutInch = 1000;

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A photo-like picture: a gradient with grain, as a camera's JPEG.
QByteArray photo()
{
    QImage image(2400, 1600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 2400, 1600);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(0.6, QColor(230, 180, 120));
    sky.setColorAt(1, QColor(60, 110, 50));
    painter.fillRect(image.rect(), sky);
    painter.end();
    QRandomGenerator grain(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(grain.bounded(24)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
        }
    }
    return encoded(image, "JPG", 88);
}

// A frame's artwork: a border around a clear middle.
QByteArray frame()
{
    QImage image(600, 400, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(120, 80, 40), 24));
    painter.drawRect(QRectF(12, 12, 576, 376));
    return encoded(image, "PNG");
}

QByteArray clipArt(int seed)
{
    QImage image(600, 600, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromHsv((seed * 70) % 360, 200, 230));
    painter.setPen(QPen(Qt::black, 12));
    painter.drawEllipse(QRectF(40, 40, 520, 520));
    return encoded(image, "PNG");
}

QByteArray shapeArtwork(int seed)
{
    return onePagePdf(QSizeF(200, 200), [seed](QPainter& painter) {
        painter.setBrush(QColor::fromHsv((seed * 90 + 30) % 360, 180, 200));
        painter.setPen(Qt::NoPen);
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 40 : 95;
            const double a = i * M_PI / 5 - M_PI / 2;
            star << QPointF(100 + r * std::cos(a), 100 + r * std::sin(a));
        }
        painter.drawPolygon(star);
    });
}

struct Content {
    QTemporaryDir library;
    QByteArray photoBytes = photo();
    QByteArray frameBytes = frame();
    QList<QByteArray> graphics;
    SiteArtwork artwork;

    Content() : artwork(environment(library.path()))
    {
        for (int i = 0; i < 4; ++i) {
            graphics << clipArt(i);
            const QString path = library.filePath(QStringLiteral("Graphics/Basic Shapes/star%1.pdf").arg(i));
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(shapeArtwork(i));
        }
    }

    static SiteArtwork::Environment environment(const QString& root)
    {
        SiteArtwork::Environment env;
        env.libraryFolder = [root] { return std::optional<QString>(root); };
        return env;
    }
};

Content& content()
{
    static Content shared;
    return shared;
}

Site site(qint64 type, QRectF box, QSizeF page)
{
    Site s;
    s.type = type;
    s.placement.length = box.width() * layoutInch;
    s.placement.breadth = box.height() * layoutInch;
    s.placement.pivot = {(box.center().x() - page.width() / 2) * layoutInch,
                         (box.center().y() - page.height() / 2) * layoutInch};
    return s;
}

void embed(QMRFFile& file, const QString& id, const QByteArray& bytes)
{
    QMRFFile::Resource::GraphicData::DataEntry entry;
    entry.resID = id;
    entry.category = 2;
    entry.dataBase64 = Base64Text::fromBytes(bytes);
    entry.path = id;
    file.zedocument.resource.graphicData.entries.append(entry);
    file.zedocument.resource.graphicData.dataCount = file.zedocument.resource.graphicData.entries.size();
}

// Pages of `inches` with a framed photo, four graphics and four shapes each.
QMRFFile document(ProjectType type, int pages, QSizeF inches)
{
    QMRFFile file;
    Card& card = file.zedocument.greetingCard;
    card.projectType = type;
    card.cardType = CardType::tallSideCard;
    card.layoutInch = layoutInch;
    card.dpi = 96;
    embed(file, QStringLiteral("PHOTO"), content().photoBytes);
    embed(file, QStringLiteral("FRAME"), content().frameBytes);
    for (int i = 0; i < 4; ++i)
        embed(file, QStringLiteral("G%1").arg(i), content().graphics[i]);
    const double w = inches.width();
    const double h = inches.height();
    for (int p = 0; p < pages; ++p) {
        Panel panel;
        panel.layoutWidth = w * layoutInch;
        panel.layoutHeight = h * layoutInch;
        Site frame = site(2560, QRectF(0.5, 0.5, w - 1, h * 0.45), inches);
        frame.miscGraphicFile = QStringLiteral("Frames/plain.png?ResID=FRAME");
        frame.photoUUID = QStringLiteral("PHOTO");
        panel.sites << frame;
        for (int i = 0; i < 4; ++i) {
            Site graphic = site(512, QRectF(0.5 + i * (w - 1) / 4, h * 0.55, (w - 1) / 4.5, (w - 1) / 4.5), inches);
            graphic.miscGraphicFile = QStringLiteral("Clip Art/g%1.png?ResID=G%1").arg(i);
            panel.sites << graphic;
            Site shape = site(1024, QRectF(0.5 + i * (w - 1) / 4, h * 0.78, (w - 1) / 4.5, (w - 1) / 4.5), inches);
            shape.miscGraphicFile = QStringLiteral("Basic Shapes/star%1.pdf").arg(i);
            panel.sites << shape;
        }
        panel.siteCount = panel.sites.size();
        card.panels << panel;
    }
    card.panelCount = card.panels.size();
    return file;
}

PageRenderOptions renderOptions(bool calendar)
{
    PageRenderOptions options;
    options.artwork = &content().artwork;
    options.download = SiteArtwork::Download::never;
    if (calendar) {
        options.calendar = CalendarPageSetup{
            CalendarProject::forOpenedPath(QStringLiteral("/bench/Backup/Layouts/Other Projects/Calendars/P14_972024.qmrf")),
            QDate(2026, 1, 1), QLocale(QStringLiteral("en_US"))};
    }
    return options;
}

PageSource pagesOf(const QMRFFile& file, const PageRenderOptions& options)
{
    return [&file, options](int index, double dpi) {
        const RenderedPage page = renderPageImage(&file, index, dpi, options);
        for (const QString& piece : page.missing)
            std::fprintf(stderr, "missing: %s\n", qPrintable(piece));
        return page.missing.isEmpty() ? page.image : QImage();
    };
}

const QMRFFile& calendarDocument()
{
    static const QMRFFile file = document(ProjectType::calendar, 12, {8.5, 11});
    return file;
}

const QMRFFile& cardDocument()
{
    static const QMRFFile file = document(ProjectType::greetingCard, 4, {5.5, 8.5});
    return file;
}

constexpr double letterPageMB = 2550.0 * 3300 * 4 / (1024 * 1024);

double bestCalendarPrintMs = 0;
double bestCalendarExportMs = 0;

void keepBest(double& best, double ms)
{
    if (best == 0 || ms < best)
        best = ms;
}

// range(0): 0 the card, 1 the calendar; range(1): the card's worker threads
// (0: one per core) or the calendar's pages drawn ahead.
void BM_Print(benchmark::State& state)
{
    const bool calendar = state.range(0) == 1;
    const QMRFFile& file = calendar ? calendarDocument() : cardDocument();
    const QMRFFile::GreetingCard& card = file.zedocument.greetingCard;
    const int threads = state.range(1) > 0 ? int(state.range(1)) : QThread::idealThreadCount();
    const int drawAhead = int(state.range(1));
    state.SetLabel(calendar ? QStringLiteral("12-page calendar, %1 drawn ahead").arg(drawAhead).toStdString()
                            : QStringLiteral("4-page card, %1 thread%2")
                                  .arg(threads)
                                  .arg(threads == 1 ? QString() : QStringLiteral("s"))
                                  .toStdString());
    const PageRenderOptions options = renderOptions(calendar);
    const double dpi = PrintPages::printDotsPerInch(card.dpi);
    QTemporaryDir out;

    double renderMs = 0;
    double printMs = 0;
    qint64 peakKB = 0;
    int sheets = 0;
    for (auto _ : state) {
        const qint64 baseKB = statusKB("VmRSS:");
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        PrintManager manager;
        PdfPrintBackend backend(out.filePath(QStringLiteral("print.pdf")));
        qint64 rendered = 0;
        if (calendar) {
            // As the editor prints a calendar: sheets straight to the printer,
            // their pages drawn as they come.
            QList<PrintPage> pages;
            for (const QMRFFile::GreetingCard::Panel& panel : card.panels)
                pages << PrintPage{QImage(), QSizeF(panel.layoutWidth, panel.layoutHeight) / card.layoutInch * 72.0};
            manager.printPages(pages, card.projectType, card.cardType, backend,
                               std::make_shared<PrintPageSupply>(pagesOf(file, options), dpi, drawAhead));
        } else {
            QThreadPool pool;
            pool.setMaxThreadCount(threads);
            PageRenderJob job(pagesOf(file, options), int(card.panels.size()), dpi, pool);
            QEventLoop loop;
            QObject::connect(&job, &PageRenderJob::finished, &loop, &QEventLoop::quit);
            job.start();
            if (!job.isFinished())
                loop.exec();
            rendered = clock.nsecsElapsed();
            if (!job.outcome().failedPages.isEmpty()) {
                state.SkipWithError("a page did not render in full");
                break;
            }
            manager.printPages(job.outcome().pages, card.projectType, card.cardType, backend);
        }
        const qint64 printed = clock.nsecsElapsed();
        if (!backend.printed()) {
            state.SkipWithError(backend.error().toStdString().c_str());
            break;
        }
        sheets = backend.sheetCount();
        renderMs += rendered / 1e6;
        printMs += (printed - rendered) / 1e6;
        peakKB = std::max(peakKB, statusKB("VmHWM:") - baseKB);
        state.SetIterationTime(printed / 1e9);
        if (calendar)
            keepBest(bestCalendarPrintMs, printed / 1e6);
    }
    const double runs = double(state.iterations());
    state.counters["render_ms"] = renderMs / runs;
    state.counters["print_ms"] = printMs / runs;
    state.counters["peak_MB"] = peakKB / 1024.0;
    state.counters["peak_pages"] = peakKB / 1024.0 / letterPageMB;
    state.counters["sheets"] = sheets;
}

BENCHMARK(BM_Print)
    ->ArgNames({"calendar", "threads"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 2})
    ->Args({1, 3})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The calendar's PDF export, as the window's Export as PDF writes it.
void BM_Export(benchmark::State& state)
{
    const QMRFFile& file = calendarDocument();
    const PageRenderOptions options = renderOptions(true);
    state.SetLabel("12-page calendar, one page drawn ahead");
    QTemporaryDir out;
    qint64 peakKB = 0;
    for (auto _ : state) {
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        const qint64 baseKB = statusKB("VmRSS:");
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        const PdfFileOutcome outcome =
            writePDFFile(&file, pagesOf(file, options), out.filePath(QStringLiteral("export.pdf")), &pool);
        const qint64 elapsed = clock.nsecsElapsed();
        if (!outcome.succeeded()) {
            state.SkipWithError("the export failed");
            break;
        }
        peakKB = std::max(peakKB, statusKB("VmHWM:") - baseKB);
        state.SetIterationTime(elapsed / 1e9);
        keepBest(bestCalendarExportMs, elapsed / 1e6);
    }
    state.counters["peak_MB"] = peakKB / 1024.0;
    state.counters["peak_pages"] = peakKB / 1024.0 / letterPageMB;
}

BENCHMARK(BM_Export)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInPrivateHome<QApplication>(argc, argv, [] {
        if (bestCalendarPrintMs > 0 && bestCalendarExportMs > 0) {
            std::printf("calendar at 300 dpi: best print %.0f ms, best export %.0f ms: print %.2f times the export "
                        "(goal: at most 1.2)\n",
                        bestCalendarPrintMs, bestCalendarExportMs, bestCalendarPrintMs / bestCalendarExportMs);
        }
    });
}
