#pragma once

#include "artwork/ShapeAttributes.h"
#include "canvas/FrameAttributes.h"
#include "text/TextAttributes.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <variant>

// What the site items report upwards to the editor's selection handles and
// floating toolbars. Coordinates compare exactly: a NaN is never equal.

// The live transform of one selected site, in canvas units.
struct SiteTransformData {
    QString id;
    QPointF position; // centre, a move drag in progress included
    QSizeF size;
    double rotation = 0.0; // radians
    double skewFactor = 0.0;

    bool operator==(const SiteTransformData& o) const
    {
        return id == o.id && position.x() == o.position.x() && position.y() == o.position.y()
               && size.width() == o.size.width() && size.height() == o.size.height() && rotation == o.rotation
               && skewFactor == o.skewFactor;
    }
};

// A request for one floating formatting toolbar beside a site in an edit mode.
struct SiteToolbarData {
    struct Text {
        // At the caret, or the selection's first character.
        TextAttributes attributes;
        // What differs across the selection: the toolbar shows no one value for it.
        TextAttributeSet mixed = {};
        bool operator==(const Text&) const = default;
    };
    struct Shape {
        ShapeAttributes attributes;
        bool operator==(const Shape& o) const
        {
            return attributes.fillColor == o.attributes.fillColor
                   && attributes.outlineColor == o.attributes.outlineColor
                   && attributes.outlineThickness == o.attributes.outlineThickness;
        }
    };
    struct Frame {
        FrameAttributes attributes;
        bool operator==(const Frame&) const = default;
    };
    using ToolbarType = std::variant<Text, Shape, Frame>;

    // The toolbar anchors lie this far above (text, frame) or below (shape) the site.
    static constexpr double textGap = 55.0;
    static constexpr double shapeGap = 40.0;
    static constexpr double frameGap = 55.0;

    QString id;
    ToolbarType type;
    QPointF position; // anchor on the canvas
    QSizeF size;      // of the site

    bool operator==(const SiteToolbarData& o) const
    {
        return id == o.id && type == o.type && position.x() == o.position.x() && position.y() == o.position.y()
               && size.width() == o.size.width() && size.height() == o.size.height();
    }
};
