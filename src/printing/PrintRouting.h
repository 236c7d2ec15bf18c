#pragma once

#include "document/ProjectType.h"

#include <QString>

#include <optional>

// Whether a print request goes to the printer as its pages are, or first
// through the layout options (fold sheets or a label sheet).
enum class PrintRoute { direct, layout };

// The layout options window's three kinds, by the number of pages it is given.
enum class PrintLayoutKind {
    simple,    // two pages: nothing to choose
    multipage, // four pages: a card folded once or twice
    labels,    // any other number: the first page tiled as a label
};

namespace PrintRouting {

// Four-page greeting cards, invitations and photo greeting cards and one-page
// label, business card, postcard and photo card projects go to the layout
// options; so do four pages or one page without a project type. Everything
// else prints as it is: a three-page document without a project type prints
// its three pages rather than the first one tiled as a label.
PrintRoute route(int pageCount, std::optional<ProjectType> projectType);

PrintLayoutKind layoutKind(int pageCount);

// Whether the print may put pages on both sides of a sheet: a four-page card
// through the layout options (its single-fold sheets go back to back).
// Calendars, labels, business cards, certificates and the like print on one
// side only.
bool twoSided(int pageCount, std::optional<ProjectType> projectType);

QString name(PrintRoute route); // "direct", "layout"

} // namespace PrintRouting
