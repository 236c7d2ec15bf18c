#include "printing/PrintPage.h"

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

} // namespace

PrintPage PrintPage::fromRenderedImage(QImage image, double requestedDotsPerInch)
{
    PrintPage page;
    if (image.isNull() || image.dotsPerMeterX() <= 0 || image.dotsPerMeterY() <= 0)
        return page;
    const double dpiX = resolutionOf(image.dotsPerMeterX(), requestedDotsPerInch);
    const double dpiY = resolutionOf(image.dotsPerMeterY(), requestedDotsPerInch);
    page.size = QSizeF(image.width() * 72.0 / dpiX, image.height() * 72.0 / dpiY);
    page.image = std::move(image);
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

} // namespace PrintPages
