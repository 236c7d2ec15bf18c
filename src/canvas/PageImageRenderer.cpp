#include "canvas/PageImageRenderer.h"

#include "canvas/BackPage.h"
#include "canvas/PageGeometry.h"
#include "canvas/PanelContent.h"
#include "canvas/SiteGeometry.h"
#include "canvas/SitePainters.h"
#include "editing/EditingContext.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteLookup.h"
#include "editing/SiteSelectionManager.h"

#include <QHash>
#include <QPainter>

#include <memory>

namespace {

constexpr double metresPerInch = 0.0254;
// Beyond this a page would need gigabytes; it is refused rather than tried.
constexpr qint64 maxPagePixels = 400'000'000;

RenderedPage failed(QString why)
{
    RenderedPage page;
    page.error = std::move(why);
    return page;
}

} // namespace

QSizeF RenderedPage::sizeInPoints(const QImage& pageImage)
{
    if (pageImage.isNull() || pageImage.dotsPerMeterX() <= 0 || pageImage.dotsPerMeterY() <= 0)
        return {};
    return QSizeF(pageImage.width() / (pageImage.dotsPerMeterX() * metresPerInch) * 72.0,
                  pageImage.height() / (pageImage.dotsPerMeterY() * metresPerInch) * 72.0);
}

RenderedPage renderPageImage(const QMRFFile* document, qint64 pageIndex, double resolution,
                             const PageRenderOptions& options)
{
    if (!document)
        return failed(QStringLiteral("no document"));
    if (pageIndex < 0)
        return failed(QStringLiteral("negative page index"));
    const auto& card = document->zedocument.greetingCard;
    if (card.panels.isEmpty())
        return failed(QStringLiteral("the document has no pages"));
    const int panelIndex = clampPanelIndex(int(std::min<qint64>(pageIndex, card.panels.size())), document);
    if (!(card.layoutInch > 0) || !(card.dpi > 0))
        return failed(QStringLiteral("the document's layoutInch or dpi is not above 0"));
    const std::optional<PageGeometry> page = PageGeometry::of(card.panels[panelIndex], card.layoutInch, resolution);
    if (!page)
        return failed(QStringLiteral("the resolution is not above 0"));
    const QSize pixels = page->pixelSize();
    if (pixels.isEmpty())
        return failed(QStringLiteral("the page has no pixels at this resolution"));
    if (qint64(pixels.width()) * pixels.height() > maxPagePixels)
        return failed(QStringLiteral("the page is too large at this resolution"));

    // The page shown is the clamped one: past the end is the last page,
    // back page included.
    const PanelContent content = PanelContent::build(document, panelIndex, panelIndex, options.stackingOrder);

    RenderedPage result;
    result.sizeInInches = page->sizeInInches();
    PaintContext context;
    context.document = document;
    context.page = *page;
    context.panelIndex = panelIndex;
    context.offscreen = true;
    context.missing = &result.missing;

    // Everything the page shows is loaded before the first stroke: a page
    // leaves here complete or says what it lacks.
    const auto& sites = card.panels[panelIndex].sites;
    QHash<QString, SiteArtwork::Result> pictures;
    if (content.kind == PanelContent::Kind::sites) {
        for (int index : content.drawOrder) {
            for (const QString& path : SitePainters::artworkPaths(sites[index])) {
                if (pictures.contains(path))
                    continue;
                SiteArtwork::Result loaded;
                if (options.artwork)
                    loaded = options.artwork->load(*document, path, options.download);
                else
                    loaded.failure = QStringLiteral("no artwork source");
                pictures.insert(path, loaded);
            }
        }
    }
    context.artwork = [&pictures](const QString& path) {
        SiteArtwork::Result none;
        none.failure = QStringLiteral("not loaded");
        return pictures.value(path, none);
    };

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return failed(QStringLiteral("no memory for a page of %1 x %2 pixels").arg(pixels.width()).arg(pixels.height()));
    const int dotsPerMeter = qRound(resolution / metresPerInch);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(content.whiteGround ? Qt::white : Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    // The canvas is W x H units; the image has whole pixels.
    painter.scale(pixels.width() / page->canvasSize.width(), pixels.height() / page->canvasSize.height());
    if (content.kind == PanelContent::Kind::backPage) {
        BackPage::paint(painter, QRectF(QPointF(0, 0), page->canvasSize), page->pointScale);
    } else {
        const bool legacy = SiteGeometry::isLegacyLayout(card);
        for (int index : content.drawOrder) {
            PaintContext siteContext = context;
            siteContext.siteIndex = index;
            SitePainters::paintSite(painter, sites[index], SiteGeometry::initial(sites[index], *page, legacy),
                                    siteContext);
        }
    }
    painter.end();
    result.image = std::move(image);
    return result;
}

PageRenderer controllerPageRenderer()
{
    return [](const QMRFFileHandler& handler, int panelIndex, double dotsPerInch) -> QImage {
        if (!handler.qmrfFile())
            return {};
        PageRenderOptions options;
        options.artwork = &handler.context().siteArtwork();
        // Thumbnails are made on the main thread: what the library lacks is
        // fetched by the controller's own site-image loading, not here.
        options.download = SiteArtwork::Download::never;
        options.stackingOrder = handler.context().selectionManager().orderedSiteIDs();
        return renderPageImage(&*handler.qmrfFile(), panelIndex, dotsPerInch, options).image;
    };
}
