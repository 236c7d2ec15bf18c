#pragma once

#include "canvas/RenderingContainer.h"
#include "canvas/SitePreferences.h"
#include "document/QMRFFile.h"
#include "document/SiteLookup.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The selection handles of the editor canvas as plain values: which frames
// the selection gets, where each of the eleven handles sits in a frame, and
// how they look. Canvas points throughout (the page's units at zoom 1,
// origin at its top-left corner, y down).

enum class HandleType {
    topLeft,
    topMiddle,
    topRight,
    middleLeft,
    middleRight,
    bottomLeft,
    bottomMiddle,
    bottomRight,
    rotation,
    skew,
    center,
};

namespace SiteHandles {

using Site = QMRFFile::GreetingCard::Panel::Site;

inline constexpr std::array<HandleType, 11> allHandles{
    HandleType::topLeft,     HandleType::topMiddle,    HandleType::topRight,    HandleType::middleLeft,
    HandleType::middleRight, HandleType::bottomLeft,   HandleType::bottomMiddle, HandleType::bottomRight,
    HandleType::rotation,    HandleType::skew,         HandleType::center,
};
// Bottom to top: the resize handles, the centre, the knob, the skew handle last.
inline constexpr std::array<HandleType, 11> drawingOrder{
    HandleType::topLeft,     HandleType::topMiddle,  HandleType::topRight,     HandleType::middleLeft,
    HandleType::middleRight, HandleType::bottomLeft, HandleType::bottomMiddle, HandleType::bottomRight,
    HandleType::center,      HandleType::rotation,   HandleType::skew,
};

// A handle's diameter at zoom 1 and the margin its hit square adds on every
// side (canvas points, never scaled by the zoom).
inline constexpr double handleDiameter = 10.0;
inline constexpr double hitMargin = 10.0;
// How far the rotation knob lies beyond the right edge, and the skew handle above the top.
inline constexpr double knobOffset = 30.0;
// A press becomes a drag once the pointer is this far from it.
inline constexpr double minimumDragDistance = 10.0;
// Cursor images made from our own symbols.
inline constexpr int cursorSide = 16;
inline constexpr double zIndexOfSites = 1000.0;
inline constexpr double zIndexOfGroup = 2000.0;
inline const QString groupID = QStringLiteral("GROUP");

QString name(HandleType type);
std::optional<HandleType> handleNamed(const QString& name);
bool isResizeHandle(HandleType type);
// -1, 0 or +1 per axis: the side of the frame a resize handle pulls.
QPointF resizeDirection(HandleType type);

// The centre of a handle in the frame's own space (origin at its top-left).
QPointF position(HandleType type, QSizeF frame, double knob = knobOffset);
QColor colour(HandleType type);

// A handle's cursor is a platform shape, except for the knob and the skew
// handle, which show symbols of our own.
enum class CursorSymbol { none, rotate, skew };
CursorSymbol cursorSymbol(HandleType type);

// One frame of handles: a selected site, or the selected group.
struct RenderInfo {
    QString id;
    bool isGroup = false;
    std::optional<Site> site;
    std::optional<QMRFFile::GreetingCard> greetingCard;
    std::optional<QSizeF> canvasSize; // the site's panel in layout units
    std::optional<int> panelIndex;
    std::optional<int> siteIndex;
    SiteTransformData transform; // canvas points
    double zIndex = 0.0;
};

// What a record carries: all a drag on the frame needs, or only what the
// canvas draws it from (id, group, transform, z), without copies of the site
// and its card.
enum class RenderDetail { forDrag, forDrawing };

// The frames the selection gets. `ids` are the selected ids in the order the
// selection's set yields them; `transforms` what the site items report, in
// canvas points. A selected id without its site or transform gets no frame
// and a log line; a group none of whose members reports a transform gets none.
// `shownAt`, where the caller shows each id (the canvas: the page it draws),
// spares a look through every site of a large document; an id it lacks, or
// that the document no longer has there, is looked for in the whole document.
QList<RenderInfo> prepareRenderInfo(const QMRFFile* document, const QStringList& ids, bool isGroup,
                                    const QList<SiteTransformData>& transforms,
                                    RenderDetail detail = RenderDetail::forDrag,
                                    const QHash<QString, SiteLocation>& shownAt = {});

// Canvas points per layout unit of a document (1 for one of 72 dpi), the
// scale every handle commit divides by; none when it cannot be told.
std::optional<double> canvasScale(const QMRFFile::GreetingCard& card);

// What a site item of the canvas reports for a site at zoom 1, from the
// document alone (canvas points); none when the page cannot be drawn.
std::optional<SiteTransformData> documentTransform(const QMRFFile& document, const QString& siteID);

// The frame a transform draws: the site item's own container, so the
// handles turn and shear exactly as the site does.
RenderingContainer frameContainer(const SiteTransformData& transform);
// Where a handle of that frame lies on the page.
QPointF pagePosition(const SiteTransformData& transform, HandleType type);

} // namespace SiteHandles
