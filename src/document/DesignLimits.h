#pragma once

#include "document/QMRFFile.h"
#include "platform/RichText.h"

#include <QString>

#include <optional>

// What a design may hold: every number and length of it, in one place. The
// reader's open (window and tool), the writer, the window's sheets, the
// clipboard and `qmrf-tool` all keep to these, so what one of them accepts
// another can open, draw and write back; what lies outside is refused or left
// out with a word, never drawn as a blank.
namespace DesignLimits {

// Sites larger than this on either side, or placed further than this from
// the page's centre, are taken for garbage (layout units; a thousand inches
// at the finest layout scale in use). A page's sides keep to it too.
inline constexpr double maximumSiteExtent = 4096.0 * 1000.0;
// The smallest side a page may have, in inches: a tenth, which the sizes of
// the "Dimensions" sheet still show and a printer can still cut.
inline constexpr double minimumPageInches = 0.1;
// Layout units per inch (designs use 72, 1000 and 4096) and dots per inch
// (72, 96, 300): ranges wide enough for any design, narrow enough that a page
// in pixels is a number.
inline constexpr double minimumLayoutInch = 1.0;
inline constexpr double maximumLayoutInch = 1'000'000.0;
inline constexpr double minimumDpi = 1.0;
inline constexpr double maximumDpi = 10'000.0;
// A turn in radians and a slant as the shear factor: anything of a magnitude
// beyond these is no angle a user made, and drawing it overflows.
inline constexpr double maximumTurn = 1'000'000.0;
inline constexpr double maximumSkew = 1'000.0;
// Font sizes in points: below one nothing is legible, above ten thousand the
// font engine draws empty boxes.
inline constexpr double minimumFontSize = 1.0;
inline constexpr double maximumFontSize = 10'000.0;
// The longest text one text may hold, in UTF-16 units (QString's length),
// and the most runs of formatting and distinct formattings in it. The reader
// takes every text within these, however it is spelt; the writer writes no
// other.
inline constexpr qsizetype maximumTextLength = 16 * 1024 * 1024;
inline constexpr qsizetype maximumTextRuns = 100'000;
inline constexpr qsizetype maximumTextStyles = 10'000;
// The largest picture a design may carry or a user may insert, in pixels:
// a 96-megapixel camera photo with room to spare. Qt refuses larger images
// itself, with no word to the user.
inline constexpr qint64 maximumPicturePixels = 130'000'000;

// The shorter side an inserted picture's box gets at the least, in inches
// (within its page): a picture of a few pixels stays a box a user can see
// and take by its handles.
inline constexpr double leastInsertedPictureInches = 0.5;

// Whether the pages of a document can be shown at all: a resolution and a
// layout scale within their ranges, and every page with sides between
// minimumPageInches and maximumSiteExtent. None when they can; otherwise what
// is wrong, in the words the window's alert and the tool both give.
std::optional<QString> impossiblePagesReason(const QMRFFile::Pages& pages);
std::optional<QString> impossiblePagesReason(const QMRFFile& document);

// The shortest and longest side a page may have at `layoutInch` layout
// units per inch, in inches: what impossiblePagesReason lets through.
struct SideRange {
    double minimumInches = minimumPageInches;
    double maximumInches = 0;
};
SideRange pageSideRange(double layoutInch);

// Why a text cannot be written and read back (too long, too many runs or
// formattings), in words that follow "its"; none when it can. The writer
// refuses such a text rather than write what the reader would lose.
std::optional<QString> unstorableTextReason(const RichText& text);

// Why a text cannot be held (too long, too many runs or formattings, a font
// size or kern that is no number or out of range), in words that follow "its"
// ("text is 17000000 characters long, more than …"); none when it can.
std::optional<QString> textRefusal(const RichText& text);

// Why a site cannot be drawn or written back, in words that follow "its" or
// "their" ("turn or slant is not a number …"); empty when it can. The words
// of one kind of fault are the same for every site with it, so the note of
// leaveOutImpossibleSites counts them together.
QString impossibleSiteReason(const QMRFFile::GreetingCard::Panel::Site& site);

// Takes out of `document` every site with an impossible number
// (impossibleSiteReason): nothing can draw it, select it or move it back.
// Returns a note naming how many of which kind were taken out for which
// reason and that a save leaves them out; empty when none.
QString leaveOutImpossibleSites(QMRFFile& document);

} // namespace DesignLimits
