/*
 * Works out where a site stands on the canvas, weighing its live values against the placement
 * stored with it. initial() fills the live values from the placement and keeps copies of page and
 * placement; the effective getters go back to those copies when a live value is unusable.
 * syncInteractiveState() writes the getters' results into the live fields, and container() turns
 * them into the box for drawing.
 */
#include "canvas/SiteGeometry.h"

#include <cmath>

double SiteGeometry::defaultExtent(Site::SiteType type)
{
    return type == Site::SiteType::graphic ? 200.0 : 100.0;
}

bool SiteGeometry::isLegacyLayout(const QMRFFile::GreetingCard& card)
{
    return card.layoutInch < 1000 || card.dpi == 72.0;
}

SiteGeometry SiteGeometry::initial(const Site& site, const PageGeometry& page, bool legacyLayout)
{
    SiteGeometry geometry;
    geometry.m_page = page;
    geometry.m_placement = site.placement;
    geometry.m_type = site.siteType();
    geometry.m_legacy = legacyLayout;
    const auto& p = site.placement;
    geometry.interactiveSize = QSizeF(p.length * page.scaleX, p.breadth * page.scaleY);
    // A zero pivot lands on the canvas centre: with a canvas 600 wide and scaleX 2, a pivot.x of
    // 50 gives 300 + 100 = 400.
    geometry.interactivePosition = QPointF(page.canvasSize.width() / 2 + p.pivot.x * page.scaleX,
                                           page.canvasSize.height() / 2 + p.pivot.y * page.scaleY);
    geometry.interactiveRotation = p.baselineAngle;
    geometry.interactiveSkewFactor = p.skew;
    return geometry;
}

double SiteGeometry::effectiveWidth() const
{
    // A zero, negative or NaN width fails this test and falls through to the stored one, then to
    // the default: a graphic with neither, at pointScale 1.5, is 300 wide.
    if (interactiveSize.width() > 0)
        return interactiveSize.width();
    const double stored = m_placement.length * m_page.scaleX;
    if (stored > 0)
        return stored;
    return defaultExtent(m_type) * m_page.pointScale;
}

double SiteGeometry::effectiveHeight() const
{
    if (interactiveSize.height() > 0)
        return interactiveSize.height();
    const double stored = m_placement.breadth * m_page.scaleY;
    if (stored > 0)
        return stored;
    return defaultExtent(m_type) * m_page.pointScale;
}

double SiteGeometry::effectiveX() const
{
    const double width = m_page.canvasSize.width();
    const double x = interactivePosition.x();
    // On a canvas 800 wide this takes any x above -400, with no limit to the right; -500 or NaN
    // goes back to the pivot.
    if (x > 0 || std::abs(x - width / 2) < width)
        return x;
    return width / 2 + m_placement.pivot.x * m_page.scaleX;
}

double SiteGeometry::effectiveY() const
{
    const double height = m_page.canvasSize.height();
    const double y = interactivePosition.y();
    if (y > -height && y < 2 * height)
        return y;
    // Older layouts measured the pivot upwards.
    if (m_legacy)
        return height / 2 - m_placement.pivot.y * m_page.scaleY;
    return height / 2 + m_placement.pivot.y * m_page.scaleY;
}

void SiteGeometry::syncInteractiveState()
{
    const bool unset = interactivePosition == QPointF(0, 0) || interactiveSize == QSizeF(0, 0);
    const double w = effectiveWidth();
    const double h = effectiveHeight();
    const double x = effectiveX();
    const double y = effectiveY();
    constexpr double drift = 50.0;
    const double allowed = drift * m_page.pointScale;
    // The getters return a usable live value unchanged, so a difference arises only where one of
    // them fell back.
    if (!unset && std::abs(interactivePosition.x() - x) <= allowed && std::abs(interactivePosition.y() - y) <= allowed
        && std::abs(interactiveSize.width() - w) <= allowed && std::abs(interactiveSize.height() - h) <= allowed)
        return;
    // Without a measured canvas there is no centre to fall back to, so the live values stay as
    // they are.
    if (!(m_page.canvasSize.width() > 0 && m_page.canvasSize.height() > 0))
        return;
    interactiveSize = QSizeF(w, h);
    interactivePosition = QPointF(x, y);
}

RenderingContainer SiteGeometry::container(QPointF dragOffset) const
{
    RenderingContainer container;
    container.centre = effectiveCentre() + dragOffset;
    container.size = interactiveSize;
    container.rotation = interactiveRotation;
    container.skewFactor = interactiveSkewFactor;
    container.stretchX = stretchFactor.value_or(1.0);
    return container;
}
