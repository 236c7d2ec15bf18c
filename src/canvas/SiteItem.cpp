#include "canvas/SiteItem.h"

#include "artwork/AsyncArtwork.h"
#include "artwork/ShapeAttributes.h"
#include "canvas/CanvasArtworkSource.h"
#include "canvas/SitePainters.h"
#include "text/CurvedText.h"
#include "text/DesignFonts.h"
#include "text/TextSitePainter.h"

#include <QPainter>
#include <QPainterPath>

SiteItem::SiteItem(std::shared_ptr<const CanvasPage> page, int siteIndex, QGraphicsItem* parent)
    : QGraphicsItem(parent), m_page(std::move(page)), m_siteIndex(siteIndex)
{
    startFrom(siteIndex);
}

void SiteItem::startFrom(int siteIndex)
{
    m_siteIndex = siteIndex;
    m_paintContext.reset();
    m_shapeLook.reset();
    const auto& card = m_page->document.zedocument.greetingCard;
    m_storedSite = &card.panels[m_page->panelIndex].sites[siteIndex];
    m_shownSite.reset();
    const Site& stored = *m_storedSite;
    m_siteID = stored.siteUUID.value_or(QString());
    m_geometry = SiteGeometry::initial(stored, m_page->page, SiteGeometry::isLegacyLayout(card));
    keepFrameAttributes(FrameAttributes::fromSite(&stored, &m_page->document, m_page->page.scaleX,
                                                  m_page->page.scaleY, m_frameAttributes.get()));
    // Laying out and shaping a text is the costliest drawing of a site: a
    // text is drawn once per zoom into an image, which repaints over it
    // (selection frames coming and going, a neighbour moved) put down again.
    setCacheMode(stored.siteType() == Site::SiteType::text ? QGraphicsItem::DeviceCoordinateCache
                                                           : QGraphicsItem::NoCache);
    m_bounds.reset();
}

void SiteItem::renewFor(std::shared_ptr<const CanvasPage> page, int siteIndex, bool keepTextLayout)
{
    prepareGeometryChange();
    const bool wasText = site().siteType() == Site::SiteType::text;
    m_page = std::move(page);
    startFrom(siteIndex);
    if (!keepTextLayout || !wasText || site().siteType() != Site::SiteType::text)
        m_textLayout.reset();
    m_liveArtwork = nullptr;
    m_paintContext.reset();
    m_shapeLook.reset();
    m_editingText = false;
    m_arcBounds.reset();
    m_fontsGeneration = DesignFonts::fontsGeneration();
    m_bounds.reset();
    setPos(QPointF());
    update();
}

SiteItem::~SiteItem()
{
    // The photo it drew goes, unless another site draws it as large.
    if (m_page && m_page->artwork)
        m_page->artwork->forgetPictures(this);
}

bool SiteItem::drawsAsNew(const CanvasPage& page, int siteIndex, bool picturesChanged) const
{
    if (siteIndex != m_siteIndex || page.panelIndex != m_page->panelIndex || page.page != m_page->page)
        return false;
    const auto& card = page.document.zedocument.greetingCard;
    if (SiteGeometry::isLegacyLayout(card) != SiteGeometry::isLegacyLayout(m_page->document.zedocument.greetingCard))
        return false;
    if (page.panelIndex < 0 || page.panelIndex >= card.panels.size() || siteIndex < 0
        || siteIndex >= card.panels[page.panelIndex].sites.size())
        return false;
    const Site& site = card.panels[page.panelIndex].sites[siteIndex];
    if (!site.hasSameFields(m_page->document.zedocument.greetingCard.panels[m_page->panelIndex].sites[m_siteIndex]))
        return false;
    if (site.siteType() == Site::SiteType::text)
        return true;
    return !picturesChanged && page.document.zedocument.resource == m_page->document.zedocument.resource;
}

void SiteItem::keepFor(std::shared_ptr<const CanvasPage> page)
{
    // What was shown ahead of the document (colours, a frame's photo) goes
    // back to the document's; the scene shows what is still live again.
    const Site& stored = page->document.zedocument.greetingCard.panels[page->panelIndex].sites[m_siteIndex];
    const bool changed = !site().hasSameFields(stored);
    if (changed)
        prepareGeometryChange();
    m_page = std::move(page);
    m_paintContext.reset();
    m_shapeLook.reset();
    m_storedSite = &stored;
    m_shownSite.reset();
    m_siteID = stored.siteUUID.value_or(QString());
    if (changed) {
        m_arcBounds.reset();
        m_bounds.reset();
        update();
    }
    if (stored.siteType() == Site::SiteType::frame)
        setFrameAttributes(FrameAttributes::fromSite(&stored, &m_page->document, m_page->page.scaleX,
                                                     m_page->page.scaleY, m_frameAttributes.get()));
    const SiteGeometry initial = SiteGeometry::initial(
        stored, m_page->page, SiteGeometry::isLegacyLayout(m_page->document.zedocument.greetingCard));
    if (initial != m_geometry)
        setGeometry(initial);
    setDragOffset({});
    setEditingText(false);
}

void SiteItem::takeTextLayout(SiteItem& replaced)
{
    if (site().siteType() == Site::SiteType::text && replaced.site().siteType() == Site::SiteType::text)
        m_textLayout = std::move(replaced.m_textLayout);
}

void SiteItem::setGeometry(const SiteGeometry& geometry)
{
    prepareGeometryChange();
    m_geometry = geometry;
    m_bounds.reset();
    // A text's drawing is kept as an image: a turn that keeps its bounds (half
    // a turn) would otherwise show the old one.
    update();
    coverChanged();
}

void SiteItem::fontsChanged()
{
    const quint64 fonts = DesignFonts::fontsGeneration();
    if (fonts != m_fontsGeneration) {
        // An arc text's bounds follow its fonts: the scene must hear of the
        // change before boundingRect() gives the new bounds, or its index
        // keeps the old area and hit tests in the new one miss the item.
        if (arcBounds())
            prepareGeometryChange();
        m_fontsGeneration = fonts;
        m_bounds.reset();
    }
    update();
}

void SiteItem::setEditingText(bool editing)
{
    if (m_editingText == editing)
        return;
    m_editingText = editing;
    update();
    coverChanged();
}

void SiteItem::setShownShapeAttributes(const ShapeAttributes& attributes)
{
    auto component = [](const QColor& c, auto& out) {
        const QColor rgb = c.isValid() ? c.toRgb() : QColor(0, 0, 0, 0);
        out = {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
    };
    Site::FillColor fill;
    Site::OutlineColor outline;
    component(attributes.fillColor, fill);
    component(attributes.outlineColor, outline);
    // Every build applies what is shown again: only a change redraws.
    const Site& drawn = site();
    if (drawn.fillColor == fill && drawn.outlineColor == outline
        && drawn.outlineThickness == std::optional<double>(attributes.outlineThickness))
        return;
    if (!m_shownSite)
        m_shownSite = std::make_unique<Site>(*m_storedSite);
    m_shownSite->fillColor = fill;
    m_shownSite->outlineColor = outline;
    m_paintContext.reset();
    m_shapeLook.reset();
    prepareGeometryChange();
    m_shownSite->outlineThickness = attributes.outlineThickness;
    m_bounds.reset();
    update();
    coverChanged();
}

void SiteItem::setFrameAttributes(const FrameAttributes& attributes)
{
    if (attributes == frameAttributes())
        return;
    keepFrameAttributes(attributes);
    // A frame emptied, or shown with a picture at hand, holds no raster of the photo it had.
    if ((!attributes.placedImage || !attributes.placedImage->needsDecoding()) && m_page->artwork)
        m_page->artwork->forgetPictures(this);
    update();
}

namespace {

// What a site that is no frame, or an empty one, shows.
const FrameAttributes& noFrameAttributes()
{
    static const FrameAttributes none;
    return none;
}

} // namespace

const FrameAttributes& SiteItem::frameAttributes() const
{
    return m_frameAttributes ? *m_frameAttributes : noFrameAttributes();
}

void SiteItem::keepFrameAttributes(FrameAttributes attributes)
{
    if (attributes == noFrameAttributes())
        m_frameAttributes.reset();
    else if (m_frameAttributes)
        *m_frameAttributes = std::move(attributes);
    else
        m_frameAttributes = std::make_unique<FrameAttributes>(std::move(attributes));
    // What the painters read the photo from.
    if (m_paintContext)
        m_paintContext->frameAttributes = &frameAttributes();
}

QRectF SiteItem::boundingRect() const
{
    if (!m_bounds) {
        const QRectF box = boxBounds();
        const std::optional<QRectF> arc = arcBounds();
        m_bounds = arc ? box | m_geometry.container().toCanvas().mapRect(*arc) : box;
    }
    return *m_bounds;
}

QPainterPath SiteItem::shape() const
{
    // An arc text takes clicks on its letters, wherever the arc puts them;
    // the rest of its box lets them through to what lies under it.
    if (arcBounds() && !m_editingText && !m_arcBounds->letters.isEmpty())
        return m_geometry.container().toCanvas().map(m_arcBounds->letters);
    QPainterPath path;
    path.addRect(boxBounds());
    return path;
}

std::optional<QRectF> SiteItem::arcBounds() const
{
    const Site& drawn = site();
    using ArcType = Site::Placement::ArcType;
    const std::optional<ArcType> arc = Site::Placement::arcTypeFromRawValue(drawn.placement.type);
    if (drawn.siteType() != Site::SiteType::text)
        return std::nullopt;
    const bool bent = arc == ArcType::arcUp || arc == ArcType::arcDown;
    // Asked at every repaint and hit test: the text is measured only when its
    // box or the fonts changed (a new site or page makes a new item or resets it).
    const QSizeF size = m_geometry.effectiveSize();
    // The fonts as this item was last told of them (fontsChanged), not as
    // they are now: the bounds change only after the scene was told.
    const quint64 fonts = m_fontsGeneration;
    if (!m_arcBounds || m_arcBounds->box != size || m_arcBounds->fonts != fonts) {
        const QRectF box = m_geometry.container().contentBox(size);
        const TextPaintScale scale{m_page->page.pointScale, m_page->page.scaleX};
        const double radius = CurvedText::siteRadius(drawn.placement.length, scale.canvasUnitsPerLayoutUnit);
        // A straight text draws every line it holds, as a print does, also
        // where they run past a box too small for them.
        QPainterPath letters = drawn.keyedData && bent
                                   ? arcTextShape(*drawn.keyedData, box, arc == ArcType::arcDown, radius,
                                                  drawn.placement.angleRange, scale.canvasUnitsPerPoint)
                                   : QPainterPath();
        m_arcBounds = std::make_unique<ArcBounds>(
            ArcBounds{size, fonts, paintedTextBounds(drawn, box, scale), std::move(letters)});
    }
    return m_arcBounds->bounds;
}

QRectF SiteItem::boxBounds() const
{
    const Site& drawn = site();
    // A shape's outline reaches into its box's outline allowance.
    const double grow = drawn.siteType() == Site::SiteType::shape
                            ? 10.0 * ShapeAttributes::fromSite(drawn).effectiveThickness() * m_page->page.pointScale
                            : 0.0;
    const QSizeF content = m_geometry.effectiveSize() + QSizeF(2 * grow, 2 * grow);
    return m_geometry.container().canvasBounds(content);
}

const PaintContext& SiteItem::paintContext() const
{
    if (!m_paintContext)
        m_paintContext = std::make_unique<PaintContext>(makePaintContext());
    return *m_paintContext;
}

PaintContext SiteItem::makePaintContext() const
{
    PaintContext context;
    context.document = &m_page->document;
    context.page = m_page->page;
    context.panelIndex = m_page->panelIndex;
    context.siteIndex = m_siteIndex;
    context.frameAttributes = &frameAttributes();
    context.liveArtwork = m_liveArtwork;
    context.artworkPass = m_page->artworkPass.get();
    // The scene saves the painter's state around each item it draws.
    context.stateRestoredByCaller = true;
    const std::shared_ptr<CanvasArtworkSource> artwork = m_page->artwork;
    const int siteIndex = m_siteIndex;
    const int panelIndex = m_page->panelIndex;
    context.artwork = [artwork, panelIndex, siteIndex](const QString& path, QSize drawnPixels) {
        if (!artwork) {
            SiteArtwork::Result none;
            none.failure = QStringLiteral("no artwork source");
            return none;
        }
        return artwork->picture(panelIndex, siteIndex, path, drawnPixels);
    };
    if (artwork) {
        context.pictureRaster = [artwork, viewer = static_cast<const void*>(this)](const SitePicture& picture,
                                                                                  QSize pixels) {
            return artwork->pictureRaster(viewer, picture, pixels);
        };
    }
    return context;
}

void SiteItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const Site& drawn = site();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    if (drawn.siteType() != Site::SiteType::text) {
        const PaintContext& context = paintContext();
        // A shape's look is kept once its artwork is found, which the page's
        // artwork source then holds for good; until then it is looked up
        // for each paint, which asks for the artwork to be fetched.
        std::optional<ShapeLook> once;
        if (drawn.siteType() == Site::SiteType::shape && !m_shapeLook && context.artwork) {
            once = SitePainters::shapeLook(drawn, [&](const QString& path) { return context.artwork(path, {}); });
            if (once && once->artwork.ok()) {
                m_shapeLook = std::make_unique<ShapeLook>(std::move(*once));
                once.reset();
            }
        }
        m_paintContext->shapeLook = m_shapeLook ? m_shapeLook.get() : once ? &*once : nullptr;
        SitePainters::paintSite(*painter, drawn, m_geometry, context);
        if (!m_shapeLook)
            m_paintContext->shapeLook = nullptr;
        return;
    }
    PaintContext context = paintContext();
    if (!m_textLayout)
        m_textLayout = std::make_unique<TextSiteLayout>();
    context.textLayout = m_textLayout.get();
    SitePainters::paintSite(*painter, drawn, m_geometry, context);
}

bool SiteItem::seenAt(QPointF scenePos) const
{
    const Site& drawn = site();
    if (drawn.siteType() != Site::SiteType::graphic || !drawn.miscGraphicFile || !m_page->artwork)
        return true;
    // Only what is at hand, as the cover test: a click fetches nothing. A
    // picture not there yet takes the click on its box.
    SiteArtwork::Result picture =
        m_page->artwork->atHand(m_page->panelIndex, m_siteIndex, *drawn.miscGraphicFile);
    if (!picture.ok())
        return true;
    if (!picture.pdfFile.isEmpty()) {
        // PDF artwork: the raster the canvas draws of it (the last one
        // rendered, also while a sharper one is on its way), its white made
        // clear; never rendered for a click. None drawn yet: the box.
        if (!m_liveArtwork || !m_liveArtwork->hasShown() || m_liveArtwork->wantedKey().isEmpty()
            || m_liveArtwork->shown().error || m_liveArtwork->shown().image.isNull())
            return true;
        picture = SiteArtwork::Result{};
        picture.image = m_liveArtwork->shown().image;
    }
    if (picture.image.isNull())
        return true;
    PaintContext context = paintContext();
    context.liveArtwork = nullptr;
    context.artwork = [picture](const QString&, QSize) { return picture; };
    // The one pixel under the point, drawn as the canvas draws the site.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    {
        QPainter painter(&pixel);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QPointF at = mapFromScene(scenePos);
        painter.translate(-at.x() + 0.5, -at.y() + 0.5);
        SitePainters::paintSite(painter, drawn, m_geometry, context);
    }
    return qAlpha(pixel.pixel(0, 0)) > 16;
}

SitePainters::SiteCover SiteItem::cover(const SitePainters::CoverDevice& device,
                                        QHash<qint64, bool>& opaqueRasters) const
{
    const Site& drawn = site();
    // A text being typed into is covered by its editor, whatever lies over it.
    if (m_editingText)
        return {};
    // None kept for a hidden item: most items of a page of stacked copies
    // are found covered again and never painted.
    PaintContext context = m_paintContext || isVisible() ? paintContext() : makePaintContext();
    // Only what is at hand: a look at the covers fetches nothing.
    const std::shared_ptr<CanvasArtworkSource> artwork = m_page->artwork;
    const int siteIndex = m_siteIndex;
    const int panelIndex = m_page->panelIndex;
    context.artwork = [artwork, panelIndex, siteIndex](const QString& path, QSize) {
        if (artwork)
            return artwork->atHand(panelIndex, siteIndex, path);
        SiteArtwork::Result none;
        none.failure = QStringLiteral("no artwork source");
        return none;
    };
    const QPointF offset = pos();
    if (offset.isNull())
        return SitePainters::siteCover(device, drawn, m_geometry, context, opaqueRasters);
    SitePainters::CoverDevice moved = device;
    moved.toDevice = QTransform::fromTranslate(offset.x(), offset.y()) * device.toDevice;
    return SitePainters::siteCover(moved, drawn, m_geometry, context, opaqueRasters);
}

void SiteItem::prepareToPaint() const
{
    paintContext();
    const Site& drawn = site();
    if (drawn.siteType() != Site::SiteType::shape || m_shapeLook || !m_page->artwork)
        return;
    // Only what is at hand: a picture still to come is asked for by the paint.
    std::optional<ShapeLook> look = SitePainters::shapeLook(drawn, [this](const QString& path) {
        return m_page->artwork->atHand(m_page->panelIndex, m_siteIndex, path);
    });
    if (look && look->artwork.ok())
        m_shapeLook = std::make_unique<ShapeLook>(std::move(*look));
}

void SiteItem::setDragOffset(QPointF offset)
{
    if (offset == pos())
        return;
    setPos(offset);
    coverChanged();
}

void SiteItem::coverChanged()
{
    if (m_page->coversChanged)
        m_page->coversChanged();
}
