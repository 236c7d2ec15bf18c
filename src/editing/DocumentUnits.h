#pragma once

#include "document/QMRFFile.h"

#include <optional>

// The unit system and header documents are saved in by Save As.
namespace DocumentUnits {

inline constexpr double currentLayoutInch = 4096.0;
inline constexpr double currentDotsPerInch = 96.0;

// Scales every length of the body that is in layout units from `oldInch`
// units per inch to the body's own layoutInch (already set by the caller):
// panel sizes, site lengths, breadths and pivots, and the offsets of frame
// pictures. Angles, skews, crops (fractions of the site), picture scales and
// typographic sizes (points) have no layout unit and stay. Returns false and
// changes nothing when `oldInch` or `oldDpi` is not above 0.
bool scaleSitePlacements(QMRFFile::ZEDocument& body, double oldInch, double oldDpi);

struct Conversion {
    bool scaled = false;                  // the sizes were converted
    double factor = 1.0;                  // by this factor
    std::optional<double> zoomAdjustment; // how much the editor multiplies its zoom by
};

// Rewrites the header (namespace, version "1.2", 4096 layout units per inch at
// 96 dpi, no print flags) and converts the sizes. The project, card and model
// type stay the document's own. The zoom adjustment keeps the first page the
// same size on screen; none without a first page or without usable old units.
Conversion convertToCurrentFormat(QMRFFile& document);

} // namespace DocumentUnits
