#pragma once

#include "document/QMRFFile.h"

#include <QString>

// Whether a site that came from outside the document (the clipboard, which
// any program can write) may enter it: a known kind of site, finite numbers
// everywhere, a size above 0 and within reach of any page, colours between 0
// and 1. Empty when it may; otherwise what is wrong.
QString unacceptableSiteReason(const QMRFFile::GreetingCard::Panel::Site& site);

// Sites larger than this on either side, or placed further than this from
// the page's centre, are taken for garbage (layout units; a thousand inches
// at the finest layout scale in use).
inline constexpr double maximumSiteExtent = 4096.0 * 1000.0;
