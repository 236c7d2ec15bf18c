#pragma once

#include "../canvas/CanvasTestSupport.h"

#include "platform/RichText.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <utility>

namespace apptest {

// Three overlapping pictures (points: red from 100 to 300, green from 200 to
// 400, blue from 300 to 500 on both axes) under a text across them, all on
// the one page of a Letter design at 72 dpi, everything moved by `offset`.
// Each site's id is its colour; the text's is "text".
inline testcanvas::DocumentBuilder picturesUnderText(QPointF offset = {})
{
    testcanvas::DocumentBuilder design(72, 1000, 1);
    const std::pair<const char*, QColor> pictures[] = {{"red", Qt::red}, {"green", Qt::green}, {"blue", Qt::blue}};
    double at = 100;
    for (const auto& [name, colour] : pictures) {
        design.embed(name, testcanvas::pngBytes(testcanvas::quadrants(QSize(4, 4), colour, colour, colour, colour)));
        testcanvas::Site& site = design.add(512, QRectF(at + offset.x(), at + offset.y(), 200, 200));
        site.siteUUID = QString::fromLatin1(name);
        site.miscGraphicFile = QStringLiteral("%1.png?ResID=%1").arg(QLatin1String(name));
        at += 100;
    }
    RichText::Attributes attributes = RichText::defaultAttributes();
    attributes.size = 96;
    attributes.foreground = QColor(Qt::black);
    testcanvas::Site& text = design.add(8, QRectF(120 + offset.x(), 180 + offset.y(), 380, 220));
    text.siteUUID = QStringLiteral("text");
    text.keyedData = RichText(QStringLiteral("WWW WWW"), attributes);
    return design;
}

} // namespace apptest
