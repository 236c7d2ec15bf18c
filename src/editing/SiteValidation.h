#pragma once

#include "document/QMRFFile.h"

#include <QString>

#include <optional>

// Whether a site that came from outside the document (the clipboard, which
// any program can write) may enter it: a known kind of site, finite numbers
// everywhere, a size above 0 and within reach of any page, colours between 0
// and 1. Empty when it may; otherwise what is wrong.
QString unacceptableSiteReason(const QMRFFile::GreetingCard::Panel::Site& site);

// Sites larger than this on either side, or placed further than this from
// the page's centre, are taken for garbage (layout units; a thousand inches
// at the finest layout scale in use).
inline constexpr double maximumSiteExtent = 4096.0 * 1000.0;

// Whether the pages of an opened document can be shown at all: a resolution
// and layout scale above 0, and every page with sides above 0 and no larger
// than maximumSiteExtent. None when they can; otherwise what is wrong, in the
// words the window's alert and the tool both give.
std::optional<QString> impossiblePagesReason(const QMRFFile& document);

// Takes out of `document` every site whose position or size is not a number,
// infinite, or further or larger than maximumSiteExtent: nothing can draw it,
// select it or move it back onto the page. Returns a note naming how many of
// which kind were taken out and that a save leaves them out; empty when none.
QString removeUndrawableSites(QMRFFile& document);
