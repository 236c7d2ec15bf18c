#pragma once

#include "canvas/SiteGeometry.h"
#include "document/QMRFFile.h"
#include "platform/RichText.h"

#include <QPointF>
#include <QSizeF>

// How a text site's box grows to show its text, the same on the canvas while
// the text is typed or formatted, for a whole selected text restyled and in
// an edit made without a canvas (`qmrf-tool edit`): to the width of the
// text's longest line unwrapped, with the box's margins, growing about its
// centre and stopping where the box (as turned, sheared and stretched on its
// page) reaches the page's edge, where the text wraps; and to the height of
// its lines as they wrap in that width. A box never shrinks, except that one
// larger than its page (resized past it, or turned so that its corners reach
// past it) narrows until it lies within the page, its text wrapping more, and
// at last gives up height; the box then moves back onto its page where it
// would run past an edge, so that every line the page prints is on the page
// and in the box. Canvas units of the site's page throughout.
namespace TextBoxGrowth {

// The width `text` needs on the site's page, margins included.
double neededWidth(const RichText& text, const SiteGeometry& geometry);
// The height `text`'s lines need on the site's page wrapped in a box `width`
// wide, at most the page's height.
double neededHeight(const RichText& text, const SiteGeometry& geometry, double width);

// The area a box of `size` standing where the site stands covers on its
// page, as turned, sheared and stretched there.
QRectF boundsOnPage(const SiteGeometry& geometry, QSizeF size);

// How far the centre of a box of `size` standing where the site stands moves
// so that the box, as turned on its page, lies on the page; none when it
// does (or when it is larger than the page along that side).
QPointF shiftOntoPage(const SiteGeometry& geometry, QSizeF size);

// The box of the site at `geometry` once its text is `text`: its box as it
// stands, grown as far as the text needs within those limits, and how far
// its centre moves to stay on the page. `wider` no: the box keeps its width
// (narrowing only to lie within the page) and grows to the lines its text
// wraps into there, as a text whose box was resized with its page does.
struct Grown {
    QSizeF size;
    QPointF shift;
};
enum class Wider { toLongestLine, no };
Grown grown(const SiteGeometry& geometry, const RichText& text, Wider wider = Wider::toLongestLine);

// The least width in points a straight text's box may be narrowed to: its
// widest letter fits, and the box is wide enough for its lines to wrap
// (they wrap only in a box wider than ten points).
double leastWidth(const RichText& text);

// The box of an arc text at `geometry`, bent `downward` or up, in which its
// lines are drawn at the size their text says: an arc that needs more room
// than its box gives is drawn smaller, so the box grows (never shrinks) to
// the room the arc needs, within its page.
QSizeF arcBoxThatReads(const RichText& text, const SiteGeometry& geometry, bool downward, double storedAngleRange);
// The placement of the text site at `panelIndex`, `siteIndex` of `document`
// once it is `placement` (an arc): its box grown as arcBoxThatReads grows it
// and moved back onto its page where it would run past an edge. A straight
// text, or one whose box holds its arc, keeps `placement`.
QMRFFile::GreetingCard::Panel::Site::Placement arcPlacementThatReads(
    const QMRFFile& document, int panelIndex, int siteIndex, QMRFFile::GreetingCard::Panel::Site::Placement placement);

// The move of the site at `panelIndex`, `siteIndex` of `document` asked to
// move by `moved` (layout units), no further up than keeps a text's box's top
// (as turned) on its page: a box above the page's top would be out of sight,
// its text out of reach. Other sites move as asked.
QPointF moveKeepingTextOnPage(const QMRFFile& document, int panelIndex, int siteIndex, QPointF moved);

} // namespace TextBoxGrowth
