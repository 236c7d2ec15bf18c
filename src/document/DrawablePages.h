#pragma once

#include "document/QMRFFile.h"

#include <QString>

#include <optional>

// Sites larger than this on either side, or placed further than this from
// the page's centre, are taken for garbage (layout units; a thousand inches
// at the finest layout scale in use).
inline constexpr double maximumSiteExtent = 4096.0 * 1000.0;

// Whether the pages of a document can be shown at all: a resolution and
// layout scale above 0, and every page with sides above 0 and no larger than
// maximumSiteExtent. None when they can; otherwise what is wrong, in the
// words the window's alert and the tool both give. The one rule for an opened
// document and for pages read without building it.
std::optional<QString> impossiblePagesReason(const QMRFFile::Pages& pages);
std::optional<QString> impossiblePagesReason(const QMRFFile& document);
