#include "printing/PrintPage.h"

#include <QPainter>

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr double metresPerInch = 0.0254;

// A resolution stored as whole dots per metre is off by at most half a dot
// per metre.
constexpr double storageTolerance = 0.5 * metresPerInch;

double resolutionOf(int dotsPerMeter, double requested)
{
    const double stored = dotsPerMeter * metresPerInch;
    if (requested > 0 && std::abs(stored - requested) <= storageTolerance + 1e-9)
        return requested;
    return PrintPages::dotsPerInchOf(dotsPerMeter);
}

// The page as it comes out on white paper, opaque: the printer gets no
// transparency to carry alongside each page. Done in place on the page's own
// pixels (white laid under them), so no second page-sized buffer is made.
QImage onWhitePaper(QImage page)
{
    page.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (page.isNull())
        return {};
    QPainter painter(&page);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    painter.fillRect(page.rect(), Qt::white);
    painter.end();
    // The same bytes, now known to be opaque (every alpha is 255).
    page.reinterpretAsFormat(QImage::Format_RGB32);
    return page;
}

} // namespace

PrintPage PrintPage::fromRenderedImage(QImage image, double requestedDotsPerInch)
{
    PrintPage page;
    if (image.isNull() || image.dotsPerMeterX() <= 0 || image.dotsPerMeterY() <= 0)
        return page;
    const double dpiX = resolutionOf(image.dotsPerMeterX(), requestedDotsPerInch);
    const double dpiY = resolutionOf(image.dotsPerMeterY(), requestedDotsPerInch);
    page.size = QSizeF(image.width() * 72.0 / dpiX, image.height() * 72.0 / dpiY);
    page.image = image.hasAlphaChannel() ? onWhitePaper(std::move(image)) : std::move(image);
    if (page.image.isNull())
        page.size = {};
    return page;
}

namespace PrintPages {

double dotsPerInchOf(int dotsPerMeter)
{
    const double stored = dotsPerMeter * metresPerInch;
    const double whole = std::round(stored);
    return std::abs(stored - whole) <= storageTolerance + 1e-9 ? whole : stored;
}

QList<QSizeF> sizesOf(const QList<PrintPage>& pages)
{
    QList<QSizeF> sizes;
    sizes.reserve(pages.size());
    for (const PrintPage& page : pages)
        sizes << page.size;
    return sizes;
}

double printDotsPerInch(double documentDotsPerInch)
{
    // A page too large for its resolution is refused by the page source's
    // pixel budget, not here.
    if (!(documentDotsPerInch > leastPrintDotsPerInch) || !std::isfinite(documentDotsPerInch))
        return leastPrintDotsPerInch;
    return documentDotsPerInch;
}

double pageDotsPerInch(QSizeF pagePoints, double dotsPerInch)
{
    const double area = pagePoints.width() * pagePoints.height();
    if (!(pagePoints.width() > 0 && pagePoints.height() > 0) || !std::isfinite(area) || !(dotsPerInch > 0))
        return dotsPerInch;
    // A4 (595 x 842 points) holds a little more than US Letter.
    constexpr double largestSheet = 595.0 * 842.0;
    if (area <= largestSheet)
        return dotsPerInch;
    return std::max(1.0, std::floor(dotsPerInch * std::sqrt(largestSheet / area)));
}

PageSource drawnForSheets(PageSource source, QList<QSizeF> pageSizes)
{
    if (!source)
        return source;
    return [source = std::move(source), pageSizes = std::move(pageSizes)](int panelIndex, double dotsPerInch) {
        const double resolution = panelIndex >= 0 && panelIndex < pageSizes.size()
                                      ? pageDotsPerInch(pageSizes[panelIndex], dotsPerInch)
                                      : dotsPerInch;
        return source(panelIndex, resolution);
    };
}

QString failedPagesMessage(const QList<int>& pageNumbers)
{
    QStringList numbers;
    for (int number : pageNumbers)
        numbers << QString::number(number);
    if (numbers.isEmpty())
        return {};
    if (numbers.size() == 1)
        return QStringLiteral("Page %1 could not be prepared for printing.").arg(numbers.first());
    const QString last = numbers.takeLast();
    return QStringLiteral("Pages %1 and %2 could not be prepared for printing.").arg(numbers.join(QStringLiteral(", ")), last);
}

} // namespace PrintPages
