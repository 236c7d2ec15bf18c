#pragma once

// The page rule and the largest extent are part of what a design may hold
// (DesignLimits); these names stay for the code that knows them by them.
#include "document/DesignLimits.h"

inline constexpr double maximumSiteExtent = DesignLimits::maximumSiteExtent;
using DesignLimits::impossiblePagesReason;
