#pragma once

#include "document/DrawablePages.h"
#include "document/QMRFFile.h"

#include <QString>

#include <optional>

// Whether a site that came from outside the document (the clipboard, which
// any program can write) may enter it: a known kind of site, finite numbers
// everywhere, a size above 0 and within reach of any page, colours between 0
// and 1. Empty when it may; otherwise what is wrong.
QString unacceptableSiteReason(const QMRFFile::GreetingCard::Panel::Site& site);

// Takes out of `document` every site whose position or size is not a number,
// infinite, or further or larger than maximumSiteExtent: nothing can draw it,
// select it or move it back onto the page. Returns a note naming how many of
// which kind were taken out and that a save leaves them out; empty when none.
QString removeUndrawableSites(QMRFFile& document);
