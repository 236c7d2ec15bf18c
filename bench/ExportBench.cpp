// PDF export of a twelve-page Letter document at 300 dpi: time and peak
// resident memory of writing the PDF file.
//
// BM_WritePdf: the pages come ready-made (a photo-like page painted once and
// handed out again), so only the PDF side is measured: encoding each page
// and streaming it to the file.
//
// Goal: the peak resident memory grown over a run stays below three pages'
// worth of pixels (3 x 2550 x 3300 x 4 bytes, 101 MB); the PDF is never held
// whole in memory.
#include "document/QMRFFile.h"
#include "export/PdfGeneration.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int pageCount = 12;
constexpr QSize letterPixels{2550, 3300};
constexpr double pageMegabytes = 2550.0 * 3300.0 * 4.0 / (1024.0 * 1024.0);

// Resident memory of this process, from /proc (kB); the peak can be reset.
qint64 statusKB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QMRFFile letterDocument()
{
    QMRFFile document;
    auto& card = document.zedocument.greetingCard;
    card.layoutInch = 1000;
    card.dpi = 300;
    for (int i = 0; i < pageCount; ++i) {
        QMRFFile::GreetingCard::Panel panel;
        panel.layoutWidth = 8500;
        panel.layoutHeight = 11000;
        card.panels.append(panel);
    }
    card.panelCount = pageCount;
    return document;
}

// A page that encodes like a real one: a noisy photo over half of it, soft
// colour elsewhere, shapes and text.
QImage photoLikePage()
{
    QImage page(letterPixels, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&page);
    QLinearGradient background(0, 0, 0, letterPixels.height());
    background.setColorAt(0, QColor(250, 240, 225));
    background.setColorAt(1, QColor(200, 220, 245));
    painter.fillRect(page.rect(), background);
    QImage photo(1800, 1200, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb(x * 255 / photo.width(), (y * 255 / photo.height() + int(random.bounded(40))) % 256,
                           128 + int(random.bounded(60)));
    }
    painter.drawImage(QRect(375, 300, 1800, 1200), photo);
    painter.setBrush(QColor(220, 40, 60));
    painter.drawEllipse(QRect(300, 1700, 900, 900));
    painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 60));
    painter.drawText(QRect(300, 2700, 1950, 400), Qt::AlignCenter, QStringLiteral("Wishing you a wonderful year"));
    painter.end();
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    return page;
}

// Runs one export per iteration into a file; reports the best time, the
// peak resident memory grown over a run and the file's size.
void measure(benchmark::State& state, const QMRFFile& document, const PageSource& pages)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.pdf"));
    QThreadPool renderAhead;
    renderAhead.setMaxThreadCount(1);
    double best = 0.0;
    qint64 peakAboveKB = 0;
    for (auto _ : state) {
        QFile::remove(path);
        const qint64 baseKB = statusKB("VmRSS:");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        const PdfFileOutcome outcome = writePDFFile(&document, pages, path, &renderAhead);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!outcome.succeeded()) {
            state.SkipWithError(outcome.failure ? qPrintable(outcome.failure->alert().line())
                                                : qPrintable(exportWriteFailedAlert(*outcome.writeError).line()));
            return;
        }
        peakAboveKB = std::max(peakAboveKB, statusKB("VmHWM:") - baseKB);
        best = best == 0.0 ? ms : std::min(best, ms);
    }
    state.counters["best_ms"] = best;
    state.counters["peak_above_base_MB"] = double(peakAboveKB) / 1024.0;
    state.counters["goal_MB"] = 3 * pageMegabytes;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

void BM_WritePdf(benchmark::State& state)
{
    static const QImage page = photoLikePage();
    const QMRFFile document = letterDocument();
    // A fresh copy per page, as a renderer gives: its pixels are its own.
    const PageSource pages = [](int, double) {
        QImage copy = page.copy();
        copy.setDotsPerMeterX(page.dotsPerMeterX());
        copy.setDotsPerMeterY(page.dotsPerMeterY());
        return copy;
    };
    measure(state, document, pages);
}

BENCHMARK(BM_WritePdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
