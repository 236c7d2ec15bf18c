/*
 * Turns a site's optional colours and thickness into drawable attributes and answers whether they
 * change the artwork. The raw outlineThickness is stored as given; the questions asked of it go
 * through effectiveThickness(), which tames it on reading.
 */
#include "artwork/ShapeAttributes.h"

#include <cmath>

namespace {

// Infinity gives 0 too, not 1; std::clamp alone would let a NaN through.
double unit(double component) { return std::isfinite(component) ? std::clamp(component, 0.0, 1.0) : 0.0; }

template <typename Components>
QColor colourOf(const Components& c)
{
    return QColor::fromRgbF(float(unit(c.redComponent)), float(unit(c.greenComponent)), float(unit(c.blueComponent)),
                            float(unit(c.alphaComponent)));
}

} // namespace

ShapeAttributes ShapeAttributes::fromSite(const QMRFFile::GreetingCard::Panel::Site& site)
{
    ShapeAttributes attributes;
    attributes.fillColor = site.fillColor ? colourOf(*site.fillColor) : QColor(Qt::cyan);
    attributes.outlineColor = site.outlineColor ? colourOf(*site.outlineColor) : QColor(Qt::black);
    attributes.outlineThickness = site.outlineThickness.value_or(1.0);
    return attributes;
}

bool ShapeAttributes::recolours() const
{
    // A positive thickness without a valid outline colour still recolours, although hasOutline()
    // is then false.
    if (outlineColor.isValid() || effectiveThickness() > 0.0)
        return true;
    if (!fillColor.isValid() || fillColor.alpha() == 0)
        return false;
    return fillColor.rgba() != qRgba(255, 255, 255, 255);
}

bool ShapeAttributes::hasOutline() const
{
    return outlineColor.isValid() && effectiveThickness() > 0.0 && outlineColor.alphaF() > 0.01f;
}

double ShapeAttributes::effectiveThickness() const
{
    // Negated so that NaN, for which > is false, also gives 0.
    if (!(outlineThickness > 0.0))
        return 0.0;
    return std::min(outlineThickness, maxOutlineThickness);
}
