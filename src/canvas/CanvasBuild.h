#pragma once

// The build of a canvas's page (CanvasScene::rebuild and the turns after it),
// as the scene and its build share it. Private to the canvas.

#include "canvas/CanvasScene.h"
#include "canvas/SiteItem.h"
#include "document/QMRFFile.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

class AsyncArtwork;

// The measure of a large selection's frames and report after a build (see
// beginHandlePass), as far as it has come.
struct CanvasScene::HandlePass {
    explicit HandlePass(const HandleFrameItem::Look& look) : frames(look) {}
    QSet<QString> selected;
    HandleFramesLayer::Collector frames;
    QList<SiteTransformData> transforms;
    // The next site item to look at, bottom first.
    qsizetype next = 0;
};

// A build of the page's site items that goes on over several turns of the
// event loop: what it keeps of the last build, and how far it has come.
struct CanvasScene::Build {
    // The items of the last build (and of a build cut short), by the key
    // their artwork is kept under, and all of them.
    QHash<QString, SiteItem*> previousItems;
    QList<SiteItem*> before;
    // The items of this build, new or taken over.
    QSet<const SiteItem*> kept;
    QHash<QString, QPointF> positions;
    QHash<QString, AsyncArtwork*> liveArtwork;
    bool redrawAll = false;
    bool picturesChanged = false;
    // A page of many sites first has its sites put in the stacking order
    // and sorted by it on a worker, from the document as the build began,
    // while the items of the last build are indexed a step per turn; its
    // items are made once both are done.
    enum class Stage { ordering, items };
    Stage stage = Stage::items;
    QMRFFile document;
    bool registers = false;
    bool ordered = false;
    // The last build's panel, and how many of `before` are in previousItems.
    int previousPanel = 0;
    qsizetype indexed = 0;
    // The next place of the draw order to make an item for.
    qsizetype next = 0;
    // The page shown before, at the same scales: its items may be kept as drawn.
    bool samePage = false;
    // Items so far drawn anew, shown again or put at another depth.
    qsizetype redrawn = 0;
};
