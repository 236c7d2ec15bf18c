#pragma once

#include "platform/RichText.h"

#include <QList>

// Outside in-place editing a text site is drawn as a stack of lines: the text
// is laid out at the width of its box, every line wrap becomes an explicit
// line break, and the text is cut into its lines.

// `text` with a line break inserted at the start of every laid-out line that
// does not already follow a line break. The layout is made at `width` points
// with the text's fonts at their point sizes; a word wider than the width
// breaks inside the word, unless `words` is WholeWords: then it keeps a line
// of its own, wider than the width. Returns `text` unchanged when it is
// empty, when the width is not above 10 points, or when nothing needs inserting.
enum class WordBreaks { insideLongWords, wholeWords };
RichText wrapAttributedText(const RichText& text, double width, WordBreaks words = WordBreaks::insideLongWords);

// The lines of `text`, split at line terminators (LF, CR, CR LF, NEL, LS, PS),
// terminators left out, each keeping its attributes. A text ending with a
// terminator has no empty line after it; an empty text has no lines.
QList<RichText> enumerateAttributedSubstrings(const RichText& text);

namespace TextLines {

struct Range {
    int start = 0;
    int length = 0;
    bool operator==(const Range&) const = default;
};

// The line ranges behind enumerateAttributedSubstrings, in UTF-16 units.
QList<Range> lineRanges(const QString& text);

// The piece of `text` over [start, start + length), with its attributes.
RichText substring(const RichText& text, int start, int length);

} // namespace TextLines
