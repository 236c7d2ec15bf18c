#pragma once

// The look from the top of a canvas's page down at what covers what
// (CanvasScene::updateCovers and the turns after it). Private to the canvas.

#include "artwork/ArtworkPass.h"
#include "canvas/CanvasScene.h"
#include "canvas/SitePainters.h"

#include <QHash>
#include <QString>

#include <optional>

// One look from the top of the page down at what covers what, a step per
// turn of the event loop on a large page.
struct CanvasScene::CoverPass {
    SitePainters::CoverDevice device;
    SitePainters::CoverStack covers;
    // Each shape file's stamp is looked up once, and copies of one shape
    // look the same raster up once, by the key the cache keeps it under.
    ArtworkPass artwork;
    QHash<QString, std::optional<ArtworkRaster>> looked;
    // The last lookup found no raster: the shape's picture is still rendered.
    bool missed = false;
    bool provisional = false;
    // The next item to look at, from the top down.
    qsizetype next = -1;
};
