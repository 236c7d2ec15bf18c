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

// Takes out of `document` every site with a number no design may hold
// (DesignLimits::leaveOutImpossibleSites): nothing can draw it, select it or
// move it back onto the page. Returns a note naming how many of which kind
// were taken out and why, and that a save leaves them out, followed by
// oversizedPicturesNote; empty when there is nothing to say.
QString removeUndrawableSites(QMRFFile& document);

// The pictures a design carries that state more pixels than any picture
// may have (DesignLimits::maximumPicturePixels), which are drawn as
// placeholders: how many, and the size of the largest; empty when none.
QString oversizedPicturesNote(const QMRFFile& document);
