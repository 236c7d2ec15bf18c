#pragma once

#include "platform/RichText.h"
#include "text/TextAttributes.h"

#include <QSizeF>

#include <functional>
#include <optional>

// The bridge between a text site's rich text and the flat TextAttributes
// record that the toolbar, the Font menu and the style clipboard exchange.
// Pure functions over values; the edit session holds the state they act on.
namespace TextFormatting {

// A span of UTF-16 units; a length of 0 is an insertion point.
struct Range {
    int location = 0;
    int length = 0;
    int end() const { return location + length; }
    bool operator==(const Range&) const = default;
};

// The formatting at one character of `text`: the first of a selection, the
// one after an insertion point (the last when the caret is at the end), the
// first character without a range. Alignment is read at the start of the
// character's paragraph. Anything unreadable keeps its default; no text or
// an empty text gives the defaults.
TextAttributes textAttributes(const std::optional<RichText>& text, std::optional<Range> range = std::nullopt);

// The attributes newly typed text takes from `attributes`: the font resolved
// from family, size and traits, colour, underline, strikethrough, kerning
// (also 0) and alignment always; the highlight only when it is not clear.
RichText::Attributes attributesDictionary(const TextAttributes& attributes);

// Every attribute of `attributes` set on `range` of `text` (the text toolbar
// and pasting a style). Alignment acts on every paragraph the range touches.
// `text` unchanged when the range is empty or does not fit.
RichText applyTextAttributes(const RichText& text, const TextAttributes& attributes, Range range);

// `change` applied to every run of `range` on its own, so the attributes it
// does not touch keep their mixed values. `text` unchanged when the range is
// empty or does not fit.
RichText changeRuns(const RichText& text, Range range, const std::function<void(RichText::Attributes&)>& change);

// One control's change on the formatting of one run, or on the record typing
// at a caret takes: the attribute it names and nothing else.
void applyChange(RichText::Attributes& run, const TextAttributeChange& change);
void applyChange(TextAttributes& attributes, const TextAttributeChange& change);

// `change` on every run of `range` of `text`, each keeping the rest of its
// formatting; an alignment goes on every paragraph the range touches. `text`
// unchanged when the range is empty or does not fit.
RichText applyChange(const RichText& text, const TextAttributeChange& change, Range range);

// The attributes whose values differ between the characters of `range`, the
// alignment between the paragraphs it touches; none for an insertion point,
// no text or a range that does not fit.
TextAttributeSet mixedAttributes(const std::optional<RichText>& text, Range range);

// A copy with every run's font size multiplied by `factor`.
RichText scaleFontSizes(const RichText& text, double factor);

// The smallest size a size step goes down to, in points.
inline constexpr double minimumFontSize = 6.0;

// The text's natural size in points, laid out in point space as it is drawn,
// one line per paragraph without wrapping. Empty size for an empty text.
QSizeF naturalSize(const RichText& text);

// The size the text needs when laid out without wrapping (explicit line
// breaks still start lines), in points, rounded up, with 20 points added to
// each side for the box's margins. Empty size for an empty text.
QSizeF requiredSize(const RichText& text);

// A font size as the user's locale writes it, to hundredths, with no zeros
// after the point: 12, 11.5, 7.25.
QString sizeText(double points);

} // namespace TextFormatting
