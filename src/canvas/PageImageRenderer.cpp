#include "canvas/PageImageRenderer.h"

#include "artwork/ArtworkPass.h"
#include "artwork/ImageDrawing.h"
#include "canvas/BackPage.h"
#include "canvas/PageGeometry.h"
#include "canvas/PanelContent.h"
#include "canvas/SiteGeometry.h"
#include "canvas/SitePainters.h"
#include "document/SiteLookup.h"

#include <QHash>
#include <QLineF>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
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

// The pixels a site's content box covers on the page's image (a pixel per
// canvas unit), rounded up; every side at least 1.
QSize drawnPixels(const QMRFFile::GreetingCard::Panel::Site& site, const PageGeometry& page, bool legacy)
{
    const SiteGeometry geometry = SiteGeometry::initial(site, page, legacy);
    const RenderingContainer container = geometry.container();
    const QRectF box = container.contentBox(geometry.effectiveSize());
    const QTransform device = container.toCanvas();
    const double w = QLineF(device.map(box.topLeft()), device.map(box.topRight())).length();
    const double h = QLineF(device.map(box.topLeft()), device.map(box.bottomLeft())).length();
    if (!std::isfinite(w) || !std::isfinite(h))
        return {};
    // A pixel more each way for the smoothing at the box's edges.
    return QSize(int(std::min(1e6, std::ceil(w))) + 1, int(std::min(1e6, std::ceil(h))) + 1);
}

} // namespace

QSizeF RenderedPage::sizeInPoints(const QImage& pageImage)
{
    if (pageImage.isNull() || pageImage.dotsPerMeterX() <= 0 || pageImage.dotsPerMeterY() <= 0)
        return {};
    return QSizeF(pageImage.width() / (pageImage.dotsPerMeterX() * metresPerInch) * 72.0,
                  pageImage.height() / (pageImage.dotsPerMeterY() * metresPerInch) * 72.0);
}

struct PreparedPage::Plan {
    const QMRFFile* document = nullptr;
    PageGeometry page;
    int panelIndex = 0;
    PanelContent content;
    QHash<QString, SiteArtwork::Result> pictures;
    std::optional<CalendarPageSetup> calendar;
    ArtworkCache* artworkCache = nullptr;
};

PreparedPage PreparedPage::prepare(const QMRFFile* document, qint64 pageIndex, double resolution,
                                   const PageRenderOptions& options)
{
    PreparedPage prepared;
    auto fail = [&prepared](QString why) {
        prepared.m_error = std::move(why);
        return prepared;
    };
    if (!document)
        return fail(QStringLiteral("no document"));
    if (pageIndex < 0)
        return fail(QStringLiteral("negative page index"));
    const auto& card = document->zedocument.greetingCard;
    if (card.panels.isEmpty())
        return fail(QStringLiteral("the document has no pages"));
    const int panelIndex = clampPanelIndex(int(std::min<qint64>(pageIndex, card.panels.size())), document);
    if (!(card.layoutInch > 0) || !(card.dpi > 0))
        return fail(QStringLiteral("the document's layoutInch or dpi is not above 0"));
    const std::optional<PageGeometry> page = PageGeometry::of(card.panels[panelIndex], card.layoutInch, resolution);
    if (!page)
        return fail(QStringLiteral("the resolution is not above 0"));
    const QSize pixels = page->pixelSize();
    if (pixels.isEmpty())
        return fail(QStringLiteral("the page has no pixels at this resolution"));
    if (qint64(pixels.width()) * pixels.height() > maxPagePixels)
        return fail(QStringLiteral("the page is too large at this resolution"));

    auto plan = std::make_shared<Plan>();
    plan->document = document;
    plan->page = *page;
    plan->panelIndex = panelIndex;
    // The page shown is the clamped one: past the end is the last page,
    // back page included.
    plan->calendar = options.calendar;
    plan->artworkCache = options.artworkCache;
    plan->content = PanelContent::build(document, panelIndex, panelIndex, options.stackingOrder);
    const bool showsPanel = !options.calendar || calendarShowsPanelContent(calendarPageContent(*options.calendar));

    // Everything the page shows is loaded before the first stroke: a page
    // leaves here complete or says what it lacks.
    if (showsPanel && plan->content.drawsSites()) {
        const auto& sites = card.panels[panelIndex].sites;
        // Each picture is decoded at the largest size the page draws it at,
        // never at its own when that is larger: a page of many photos drawn
        // small holds them small.
        const bool legacy = SiteGeometry::isLegacyLayout(card);
        QHash<QString, QSize> drawnSizes;
        QStringList paths;
        for (int index : plan->content.drawOrder) {
            const QStringList sitePaths = SitePainters::artworkPaths(sites[index]);
            if (sitePaths.isEmpty())
                continue;
            const QSize drawn = drawnPixels(sites[index], *page, legacy);
            for (const QString& path : sitePaths) {
                auto known = drawnSizes.find(path);
                if (known == drawnSizes.end()) {
                    paths.append(path);
                    drawnSizes.insert(path, drawn);
                } else {
                    *known = known->expandedTo(drawn);
                }
            }
        }
        for (const QString& path : std::as_const(paths)) {
            SiteArtwork::Result loaded;
            if (options.artwork)
                loaded = options.artwork->load(*document, path, options.download, drawnSizes.value(path));
            else
                loaded.failure = QStringLiteral("no artwork source");
            plan->pictures.insert(path, loaded);
        }
    }
    prepared.m_plan = std::move(plan);
    return prepared;
}

QSizeF PreparedPage::canvasSize() const
{
    return m_plan ? m_plan->page.canvasSize : QSizeF();
}

QSize PreparedPage::pixelSize() const
{
    return m_plan ? m_plan->page.pixelSize() : QSize();
}

double PreparedPage::resolution() const
{
    return m_plan ? m_plan->page.resolution : 0.0;
}

QSizeF PreparedPage::sizeInInches() const
{
    return m_plan ? m_plan->page.sizeInInches() : QSizeF();
}

bool PreparedPage::whiteGround() const
{
    return m_plan && m_plan->content.whiteGround;
}

// The sites of the draw order that an opaque shape above hides wholly: they
// would leave no pixel of the page changed, so a page of thousands of
// stacked copies costs the copies that show. Found from the top down.
QList<bool> PreparedPage::hiddenSites(QPainter& painter, const Plan& plan, const PaintContext& context, bool legacy)
{
    const QList<int>& order = plan.content.drawOrder;
    QList<bool> hidden(order.size(), false);
    // Pixels only: a vector device keeps every site as the document has it.
    if (!context.artworkCache || !painter.device() || painter.device()->devType() != QInternal::Image)
        return hidden;
    const auto& sites = plan.document->zedocument.greetingCard.panels[plan.panelIndex].sites;
    QHash<qint64, bool> opaqueRasters;
    SitePainters::CoverStack covers;
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        const auto& site = sites[order[i]];
        PaintContext siteContext = context;
        siteContext.siteIndex = order[i];
        hidden[i] = covers.hides(SitePainters::siteCover(painter, site, SiteGeometry::initial(site, plan.page, legacy),
                                                         siteContext, opaqueRasters));
    }
    return hidden;
}

void PreparedPage::paint(QPainter& painter, QStringList* missing, int* drawn, QStringList* undrawn) const
{
    if (!m_plan)
        return;
    const Plan& plan = *m_plan;
    PaintContext context;
    context.document = plan.document;
    context.page = plan.page;
    context.panelIndex = plan.panelIndex;
    context.offscreen = true;
    context.missing = missing;
    context.undrawn = undrawn;
    context.artworkCache = plan.artworkCache;
    // A page of many copies of one artwork looks its file up once.
    ArtworkPass pass;
    context.artworkPass = &pass;
    // And smooths a stack of copies of one picture once, for this page only.
    const ImageDrawing::PaintScope scope;
    context.artwork = [&plan](const QString& path, QSize) {
        SiteArtwork::Result none;
        none.failure = QStringLiteral("not loaded");
        return plan.pictures.value(path, none);
    };
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const auto paintPanel = [&](QPainter& painter) {
        if (plan.content.kind == PanelContent::Kind::backPage)
            BackPage::paint(painter, QRectF(QPointF(0, 0), plan.page.canvasSize), plan.page.pointScale);
        const auto& card = plan.document->zedocument.greetingCard;
        const auto& sites = card.panels[plan.panelIndex].sites;
        const bool legacy = SiteGeometry::isLegacyLayout(card);
        const QList<bool> hidden = hiddenSites(painter, plan, context, legacy);
        for (qsizetype i = 0; i < plan.content.drawOrder.size(); ++i) {
            if (hidden[i])
                continue;
            if (drawn)
                ++*drawn;
            const int index = plan.content.drawOrder[i];
            PaintContext siteContext = context;
            siteContext.siteIndex = index;
            SitePainters::paintSite(painter, sites[index], SiteGeometry::initial(sites[index], plan.page, legacy),
                                    siteContext);
        }
    };
    if (plan.calendar)
        paintCalendarPage(painter, plan.page.canvasSize, *plan.document, plan.panelIndex, *plan.calendar, paintPanel);
    else
        paintPanel(painter);
    painter.restore();
}

RenderedPage renderPageImage(const QMRFFile* document, qint64 pageIndex, double resolution,
                             const PageRenderOptions& options)
{
    const PreparedPage prepared = PreparedPage::prepare(document, pageIndex, resolution, options);
    if (!prepared.isValid())
        return failed(prepared.error());
    const QSize pixels = prepared.pixelSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return failed(QStringLiteral("no memory for a page of %1 x %2 pixels").arg(pixels.width()).arg(pixels.height()));
    const int dotsPerMeter = qRound(resolution / metresPerInch);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(prepared.whiteGround() ? Qt::white : Qt::transparent);

    RenderedPage result;
    result.sizeInInches = prepared.sizeInInches();
    // A pixel per canvas unit from the page's top-left corner, as the canvas
    // shows the page at this resolution: the last row and column hold what
    // the rounding leaves of the page. Stretched to fill them whole, the page
    // would be drawn up to half a pixel off its place, and a text's baseline
    // could round to the next row.
    QPainter painter(&image);
    prepared.paint(painter, &result.missing, &result.sitesDrawn, &result.undrawn);
    painter.end();
    result.image = std::move(image);
    return result;
}
