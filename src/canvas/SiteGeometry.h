#pragma once

#include "canvas/PageGeometry.h"
#include "canvas/RenderingContainer.h"
#include "document/QMRFFile.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

// Where one site stands on the canvas: its live (interactive) geometry,
// started from the document's placement, and the effective box the painters
// and gestures read (the live geometry first, the stored placement as
// fallback). A plain value; canvas units throughout.
class SiteGeometry {
public:
    using Site = QMRFFile::GreetingCard::Panel::Site;

    // The size a site of `type` gets when it has neither a live nor a stored
    // size, in points (graphics 200, every other kind 100).
    static double defaultExtent(Site::SiteType type);

    // A document is of the older layout when its layoutInch is below 1000 or
    // its dpi is exactly 72; only the vertical fallback below tells them apart.
    static bool isLegacyLayout(const QMRFFile::GreetingCard& card);

    // The geometry a site starts with on a page: size = placement size times
    // the page's scales; centre = the canvas centre plus the pivot times the
    // scales (the pivot is measured from the panel's centre, y down).
    static SiteGeometry initial(const Site& site, const PageGeometry& page, bool legacyLayout);

    double scaleX() const { return m_page.scaleX; }
    double scaleY() const { return m_page.scaleY; }
    const PageGeometry& page() const { return m_page; }

    QPointF interactivePosition;
    QSizeF interactiveSize;
    double interactiveRotation = 0.0; // radians
    double interactiveSkewFactor = 0.0;
    std::optional<double> stretchFactor;

    double effectiveWidth() const;
    double effectiveHeight() const;
    double effectiveX() const;
    double effectiveY() const;
    QSizeF effectiveSize() const { return {effectiveWidth(), effectiveHeight()}; }
    QPointF effectiveCentre() const { return {effectiveX(), effectiveY()}; }

    // Pulls the live geometry back to the effective one when it is unset or
    // has drifted more than 50 points on any side (only on a measured canvas).
    void syncInteractiveState();

    // The container the content is drawn in: live size, rotation, skew and
    // stretch, centred at the effective position moved by `dragOffset`.
    RenderingContainer container(QPointF dragOffset = {}) const;

    bool operator==(const SiteGeometry&) const = default;

private:
    PageGeometry m_page;
    Site::Placement m_placement;
    Site::SiteType m_type = Site::SiteType::unknown;
    bool m_legacy = false;
};
