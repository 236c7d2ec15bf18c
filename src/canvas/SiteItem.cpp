#include "canvas/SiteItem.h"

#include "artwork/ShapeAttributes.h"
#include "canvas/CanvasArtworkSource.h"
#include "canvas/SitePainters.h"

#include <QPainter>

SiteItem::SiteItem(std::shared_ptr<const CanvasPage> page, int siteIndex, QGraphicsItem* parent)
    : QGraphicsItem(parent), m_page(std::move(page)), m_siteIndex(siteIndex)
{
    const auto& card = m_page->document.zedocument.greetingCard;
    m_site = card.panels[m_page->panelIndex].sites[siteIndex];
    m_geometry = SiteGeometry::initial(m_site, m_page->page, SiteGeometry::isLegacyLayout(card));
    m_frameAttributes =
        FrameAttributes::fromSite(&m_site, &m_page->document, m_page->page.scaleX, m_page->page.scaleY);
}

void SiteItem::setGeometry(const SiteGeometry& geometry)
{
    prepareGeometryChange();
    m_geometry = geometry;
}

void SiteItem::setEditingText(bool editing)
{
    if (m_editingText == editing)
        return;
    m_editingText = editing;
    update();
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
    m_site.fillColor = fill;
    m_site.outlineColor = outline;
    m_site.outlineThickness = attributes.outlineThickness;
    prepareGeometryChange();
    update();
}

void SiteItem::setFrameAttributes(const FrameAttributes& attributes)
{
    m_frameAttributes = attributes;
    update();
}

QRectF SiteItem::boundingRect() const
{
    // A shape's outline reaches into its box's outline allowance.
    const double grow = m_site.siteType() == Site::SiteType::shape
                            ? 10.0 * ShapeAttributes::fromSite(m_site).effectiveThickness() * m_page->page.pointScale
                            : 0.0;
    const QSizeF content = m_geometry.effectiveSize() + QSizeF(2 * grow, 2 * grow);
    return m_geometry.container().canvasBounds(content);
}

void SiteItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    PaintContext context;
    context.document = &m_page->document;
    context.page = m_page->page;
    context.panelIndex = m_page->panelIndex;
    context.siteIndex = m_siteIndex;
    context.frameAttributes = &m_frameAttributes;
    context.liveArtwork = m_liveArtwork;
    const std::shared_ptr<CanvasArtworkSource> artwork = m_page->artwork;
    const int siteIndex = m_siteIndex;
    const int panelIndex = m_page->panelIndex;
    context.artwork = [artwork, panelIndex, siteIndex](const QString& path) {
        if (!artwork) {
            SiteArtwork::Result none;
            none.failure = QStringLiteral("no artwork source");
            return none;
        }
        return artwork->picture(panelIndex, siteIndex, path);
    };
    SitePainters::paintSite(*painter, m_site, m_geometry, context);
}
