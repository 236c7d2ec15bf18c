#pragma once

#include "canvas/SiteGeometry.h"
#include "platform/RichText.h"

#include <QSizeF>

// How a text site's box grows to show its text, the same on the canvas while
// the text is typed and in an edit made without a canvas (`qmrf-tool edit`):
// to the width of the text's longest line unwrapped, with the box's margins,
// growing about its centre and stopping where a side reaches the page's edge,
// where the text wraps; and to the height of its lines, never past the page's
// height. A box never shrinks. Canvas units of the site's page throughout.
namespace TextBoxGrowth {

// The widest the box of a site at `geometry` may grow to on its page; negative
// (no limit) when the page has no width.
double widest(const SiteGeometry& geometry);
// The width `text` needs on the site's page, margins included.
double neededWidth(const RichText& text, const SiteGeometry& geometry);
// The height `text`'s lines need on the site's page, at most the page's height.
double neededHeight(const RichText& text, const SiteGeometry& geometry);

// The box of the site at `geometry` once its text is `text`: its box as it
// stands, grown as far as the text needs within those limits.
QSizeF grown(const SiteGeometry& geometry, const RichText& text);

} // namespace TextBoxGrowth
