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

// The page as it comes out on white paper, three bytes a pixel: a quarter
// less memory for every page a job holds, and no transparency for the
// printer to carry alongside each page.
QImage onWhitePaper(const QImage& page)
{
    const QImage source = page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage paper(source.size(), QImage::Format_RGB888);
    if (paper.isNull())
        return {};
    paper.setDotsPerMeterX(page.dotsPerMeterX());
    paper.setDotsPerMeterY(page.dotsPerMeterY());
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* out = paper.scanLine(y);
        for (int x = 0; x < source.width(); ++x, out += 3) {
            const QRgb p = in[x];
            const int clear = 255 - qAlpha(p); // premultiplied: white shows through what is left
            out[0] = uchar(qRed(p) + clear);
            out[1] = uchar(qGreen(p) + clear);
            out[2] = uchar(qBlue(p) + clear);
        }
    }
    return paper;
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
    page.image = image.hasAlphaChannel() ? onWhitePaper(image) : std::move(image);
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

} // namespace PrintPages
