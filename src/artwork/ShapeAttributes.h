#pragma once

#include "document/QMRFFile.h"

#include <QColor>

// The fill colour, outline colour and outline thickness of a shape site.
struct ShapeAttributes {
    QColor fillColor;            // invalid: clear
    QColor outlineColor;         // invalid: no outline colour
    double outlineThickness = 0; // points-based thickness; 0: no outline

    // Outlines thicker than this are drawn at this thickness, so a document
    // cannot make the raster grow without bound.
    static constexpr double maxOutlineThickness = 50.0;

    bool operator==(const ShapeAttributes&) const = default;

    // A shape site's colours: its fill or cyan, its outline colour or black,
    // its thickness or 1.0. Components are clamped to 0...1.
    static ShapeAttributes fromSite(const QMRFFile::GreetingCard::Panel::Site& site);

    // False when the artwork keeps its own colours: no outline colour, no
    // positive thickness, and a fill that is clear (or absent) or opaque white.
    bool recolours() const;
    // An outline is drawn: an outline colour with alpha above 0.01 and a
    // positive thickness.
    bool hasOutline() const;
    // The thickness used for drawing: 0 for negative or not-a-number values,
    // at most maxOutlineThickness.
    double effectiveThickness() const;
};
