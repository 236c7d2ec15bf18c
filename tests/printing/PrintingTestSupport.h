#pragma once

#include "QStringPrinter.h"

#include "printing/PrintBackend.h"
#include "printing/PrintPage.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QSizeF>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

// A Letter sheet and the panel of a half-fold card (5.5 x 8.5 inches), in points.
inline constexpr QSizeF letter(612, 792);
inline constexpr QSizeF cardPanel(396, 612);

inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }

namespace testprint {

// Solid colours of pages 1 to 4, far apart from each other, white and black.
inline QColor pageColour(int pageNumber)
{
    static const QColor colours[] = {QColor(220, 40, 40), QColor(40, 170, 40), QColor(40, 60, 220),
                                     QColor(230, 200, 30), QColor(150, 60, 180), QColor(30, 180, 190)};
    return colours[(pageNumber - 1) % 6];
}

inline const QColor marker(0, 0, 0);

// A page of `points` at `dotsPerInch`, filled with its colour, with a black
// square over the top left fifth of each side: where the square lands shows
// how the page was turned.
inline QImage pageImage(int pageNumber, QSizeF points, double dotsPerInch)
{
    const QSize pixels(qRound(points.width() * dotsPerInch / 72), qRound(points.height() * dotsPerInch / 72));
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(pageColour(pageNumber));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, pixels.width() / 5, pixels.height() / 5), marker);
    painter.end();
    const int dotsPerMeter = qRound(dotsPerInch / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

inline PrintPage page(int pageNumber, QSizeF points, double dotsPerInch = 36)
{
    return PrintPage::fromRenderedImage(pageImage(pageNumber, points, dotsPerInch), dotsPerInch);
}

inline QList<PrintPage> pages(int count, QSizeF points, double dotsPerInch = 36)
{
    QList<PrintPage> list;
    for (int i = 1; i <= count; ++i)
        list << page(i, points, dotsPerInch);
    return list;
}

// Colours compared loosely: smoothing and PDF rasterising move them a little.
inline bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The colour of `image` at a point in points, the image being `pixelsPerPoint`.
inline QColor colourAt(const QImage& image, QPointF points, double pixelsPerPoint)
{
    return image.pixelColor(qBound(0, int(points.x() * pixelsPerPoint), image.width() - 1),
                            qBound(0, int(points.y() * pixelsPerPoint), image.height() - 1));
}

// The boxes of the separate patches of `colour` on `image`, in its pixels,
// top to bottom and left to right by their top left corners: where each page
// of a printed sheet landed, measured on the sheet itself.
inline QList<QRect> colourPatches(const QImage& image, const QColor& colour, int tolerance = 30)
{
    QList<QRect> patches;
    std::vector<bool> seen(size_t(image.width()) * image.height(), false);
    auto at = [&](QPoint p) { return size_t(p.y()) * image.width() + p.x(); };
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (seen[at({x, y})] || !near(image.pixelColor(x, y), colour, tolerance))
                continue;
            QRect box(x, y, 1, 1);
            QList<QPoint> todo{{x, y}};
            seen[at({x, y})] = true;
            while (!todo.isEmpty()) {
                const QPoint here = todo.takeLast();
                box |= QRect(here, QSize(1, 1));
                for (const QPoint next : {here + QPoint(1, 0), here - QPoint(1, 0), here + QPoint(0, 1),
                                          here - QPoint(0, 1)}) {
                    if (!image.rect().contains(next) || seen[at(next)] || !near(image.pixelColor(next), colour, tolerance))
                        continue;
                    seen[at(next)] = true;
                    todo << next;
                }
            }
            patches << box;
        }
    }
    return patches;
}

// A print backend that records what it was asked.
class FakeBackend : public PrintBackend {
public:
    // When set, the layout options "choose Print..." at once.
    bool printFromLayout = true;
    // When set, the print operation ends at once.
    bool finishOperation = true;

    std::optional<PrintLayoutKind> layoutKind;
    int layoutRequests = 0;
    QList<PrintJob> jobs;
    QList<std::pair<PaperSizeOption, PaperOrientation>> paperUpdates;
    std::function<void()> pendingPrint;
    std::function<void(bool)> pendingFinish;

    QObject* showLayoutOptions(const QList<PrintPage>&, PrintLayoutKind kind, PrintManager&,
                               std::function<void()> print) override
    {
        ++layoutRequests;
        layoutKind = kind;
        if (printFromLayout)
            print();
        else
            pendingPrint = std::move(print);
        return nullptr;
    }

    void runPrintOperation(const PrintJob& job, std::function<void(bool)> finished) override
    {
        jobs << job;
        if (finishOperation)
            finished(true);
        else
            pendingFinish = std::move(finished);
    }

    void updatePaper(PaperSizeOption paper, PaperOrientation orientation) override
    {
        paperUpdates.append({paper, orientation});
    }
};

} // namespace testprint
