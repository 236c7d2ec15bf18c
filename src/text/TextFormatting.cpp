/*
 * Converts between the attributes rich text keeps per run and the flat TextAttributes record, and
 * writes a record or a single change back onto a range. Reading goes through readCharacter, once
 * for textAttributes and once per touched run for mixedAttributes. The functions that edit a range
 * test it with fits first and return a new text, leaving their input alone. Alignment takes its
 * own path through alignParagraphs, because it belongs to paragraphs rather than characters.
 * Measuring lays out one unwrapped line per line range.
 */
#include "text/TextFormatting.h"

#include "text/DesignFonts.h"
#include "text/TextLayoutFormats.h"
#include "text/TextLineWrapping.h"

#include <QLocale>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace TextFormatting {

namespace {

// The characters that end a paragraph; a CR LF pair ends one paragraph.
bool endsParagraph(QChar c)
{
    // U+2028 is not in this list, so the lines on both sides of it share one paragraph and one
    // alignment, although TextLines::lineRanges splits there.
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c == QChar(0x85);
}

// Walks back until the character before is a terminator. A terminator belongs to the paragraph it
// ends: in "ab\ncd", index 2 gives 0 and index 4 gives 3.
int paragraphStart(const QString& text, int index)
{
    int start = std::clamp(index, 0, int(text.size()));
    while (start > 0 && !endsParagraph(text.at(start - 1)))
        --start;
    return start;
}

// The end of the paragraph holding `index`, its terminator included.
int paragraphEnd(const QString& text, int index)
{
    int end = std::clamp(index, 0, int(text.size()));
    while (end < text.size() && !endsParagraph(text.at(end)))
        ++end;
    // In "ab\r\ncd" the scan stops at 2 and the two increments lead to 4, the start of the next
    // paragraph. The result equals `index` only at the end of the text, which the loops over
    // paragraphs rely on to stop.
    if (end < text.size()) {
        if (text.at(end) == QLatin1Char('\r') && end + 1 < text.size() && text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        ++end;
    }
    return end;
}

// Validity is tested on its own because an invalid QColor does not report an alpha of 0.
bool isClear(const QColor& color)
{
    return !color.isValid() || color.alpha() == 0;
}

bool fits(const RichText& text, Range range)
{
    // The sum is taken in 64 bits so that a huge location and length cannot overflow int. An
    // insertion point fails too, which is why the range edits leave the text unchanged for it.
    return range.location >= 0 && range.length > 0 && qint64(range.location) + range.length <= text.length();
}

// Everything but the alignment, as read from one character's attributes.
void readCharacter(const RichText::Attributes& a, TextAttributes& result)
{
    // A run that names neither font nor family leaves the font fields at the record's defaults,
    // its size included.
    if (!a.fontName.isEmpty() || !a.family.isEmpty()) {
        result.fontName = a.family.isEmpty() ? QStringLiteral("Helvetica") : a.family;
        result.fontSize = a.size;
        result.isBold = a.bold;
        result.isItalic = a.italic;
    }
    // Colour, kerning and background are optional in a run. When absent, the caller's fresh record
    // keeps black, 0 and transparent.
    if (a.foreground)
        result.color = *a.foreground;
    // Any non-zero style reads as on; which style it was does not survive in the record.
    result.isUnderline = a.underline != 0;
    result.isStrikethrough = a.strikethrough != 0;
    if (a.kern)
        result.kerning = *a.kern;
    if (a.background)
        result.highlightColor = *a.background;
}

// The attributes in which two records differ, their ids aside.
TextAttributeSet differences(const TextAttributes& a, const TextAttributes& b)
{
    // Fields are compared one by one because operator== includes the id, which is new in every
    // fresh record.
    TextAttributeSet set;
    set.setFlag(TextAttribute::fontName, a.fontName != b.fontName);
    set.setFlag(TextAttribute::fontSize, a.fontSize != b.fontSize);
    set.setFlag(TextAttribute::bold, a.isBold != b.isBold);
    set.setFlag(TextAttribute::italic, a.isItalic != b.isItalic);
    set.setFlag(TextAttribute::underline, a.isUnderline != b.isUnderline);
    set.setFlag(TextAttribute::strikethrough, a.isStrikethrough != b.isStrikethrough);
    set.setFlag(TextAttribute::alignment, a.alignment != b.alignment);
    set.setFlag(TextAttribute::color, a.color != b.color);
    set.setFlag(TextAttribute::highlightColor, a.highlightColor != b.highlightColor);
    set.setFlag(TextAttribute::kerning, a.kerning != b.kerning);
    return set;
}

// A step from `from`, kept within the change's bounds; the value itself without a step.
double stepped(double from, double value, const TextAttributeChange& change)
{
    // Without a step the value is taken as it is, not held to the bounds.
    if (change.step == 0.0)
        return value;
    // std::clamp needs its upper bound to be no lower than its lower one, hence the inner max.
    // With bounds 6 and 100, a step of -1 takes 6.5 to 6, not 5.5.
    return std::clamp(from + change.step, change.minimum, std::max(change.minimum, change.maximum));
}

// `alignment` on every paragraph `range` touches: it belongs to whole paragraphs.
RichText alignParagraphs(const RichText& text, std::optional<RichText::Alignment> alignment, Range range)
{
    // Begins at the start of the first paragraph, possibly before the range. In "ab\ncd\nef",
    // location 4 with length 3 aligns 3 to 6, then 6 to 8. An empty `alignment` clears the
    // paragraphs' own.
    RichText result = text;
    const QString plain = text.plainText();
    int start = paragraphStart(plain, range.location);
    while (start < range.end()) {
        const int end = paragraphEnd(plain, start);
        if (end <= start)
            break;
        result = result.withAttributes(start, end - start, [&](RichText::Attributes& a) { a.alignment = alignment; });
        start = end;
    }
    return result;
}

} // namespace

TextAttributes textAttributes(const std::optional<RichText>& text, std::optional<Range> range)
{
    TextAttributes result;
    if (!text || text->isEmpty())
        return result;
    const int length = text->length();
    int i = 0;
    if (range) {
        i = std::max(0, range->location);
        if (range->length == 0 && range->location >= length)
            i = std::max(0, length - 1);
    }
    // Also catches a non-empty range that starts past the end; the text has at least one character
    // here, so the index is valid.
    i = std::min(i, length - 1);

    readCharacter(text->attributesAt(i), result);
    const RichText::Attributes paragraph = text->attributesAt(paragraphStart(text->plainText(), i));
    if (paragraph.alignment)
        result.alignment = *paragraph.alignment;
    return result;
}

RichText::Attributes attributesDictionary(const TextAttributes& t)
{
    RichText::Attributes a;
    const QString family = t.fontName.isEmpty() ? QString::fromLatin1(RichText::systemFontName) : t.fontName;
    // A name that familyFromFontName would alter loses its hyphens before the traits are added;
    // the family is then read back from the finished name, so the two agree.
    a.fontName = RichText::fontNameWithTraits(RichText::familyFromFontName(family) == family
                                                  ? family
                                                  : QString(family).remove(QLatin1Char('-')),
                                              t.isBold, t.isItalic);
    a.family = RichText::familyFromFontName(a.fontName);
    a.bold = t.isBold;
    a.italic = t.isItalic;
    a.size = t.fontSize;
    a.foreground = t.color;
    // The record knows only on and off, so a line that is on gets style 1.
    a.underline = t.isUnderline ? 1 : 0;
    a.strikethrough = t.isStrikethrough ? 1 : 0;
    a.kern = t.kerning;
    // Leaving the background unset lets applyTextAttributes remove an old highlight, since it
    // replaces the run's attributes whole.
    if (!isClear(t.highlightColor))
        a.background = t.highlightColor;
    a.alignment = t.alignment;
    return RichText::normalized(a);
}

RichText applyTextAttributes(const RichText& text, const TextAttributes& attributes, Range range)
{
    if (!fits(text, range))
        return text;
    const RichText::Attributes wanted = attributesDictionary(attributes);
    // The run's old alignment is put back in this step; the call below sets the new one over whole
    // paragraphs, which may reach past the range at both ends.
    RichText result = text.withAttributes(range.location, range.length, [&](RichText::Attributes& a) {
        const std::optional<RichText::Alignment> alignment = a.alignment;
        a = wanted;
        a.alignment = alignment;
    });
    return alignParagraphs(result, wanted.alignment, range);
}

// An alignment set by `change` is not widened to whole paragraphs here, unlike in applyChange.
RichText changeRuns(const RichText& text, Range range, const std::function<void(RichText::Attributes&)>& change)
{
    if (!fits(text, range))
        return text;
    return text.withAttributes(range.location, range.length, change);
}

void applyChange(RichText::Attributes& run, const TextAttributeChange& change)
{
    const TextAttributes& v = change.value;
    switch (change.attribute) {
    case TextAttribute::fontName: {
        // The family the run is drawn in; its traits are its own.
        const QString family = v.fontName.isEmpty() ? QString::fromLatin1(RichText::systemFontName) : v.fontName;
        // The family has to be set first, as the font name is composed from it.
        run.family = RichText::familyFromFontName(family) == family ? family : QString(family).remove(QLatin1Char('-'));
        run.fontName = RichText::fontNameWithTraits(run.family, run.bold, run.italic);
        break;
    }
    // Runs of 10 and 14 points with a step of 2 become 12 and 16, if the bounds allow.
    case TextAttribute::fontSize: run.size = stepped(run.size, v.fontSize, change); break;
    case TextAttribute::bold: run.bold = v.isBold; break;
    case TextAttribute::italic: run.italic = v.isItalic; break;
    // A style of its own (double, dotted) stays while the line stays on.
    case TextAttribute::underline: run.underline = v.isUnderline ? std::max(run.underline, 1) : 0; break;
    case TextAttribute::strikethrough: run.strikethrough = v.isStrikethrough ? std::max(run.strikethrough, 1) : 0; break;
    case TextAttribute::alignment: run.alignment = v.alignment; break;
    case TextAttribute::color: run.foreground = v.color; break;
    case TextAttribute::highlightColor:
        // A clear colour removes the highlight instead of storing a transparent one.
        run.background = isClear(v.highlightColor) ? std::nullopt : std::optional<QColor>(v.highlightColor);
        break;
    // A run without kerning steps from 0.
    case TextAttribute::kerning: run.kern = stepped(run.kern.value_or(0.0), v.kerning, change); break;
    }
}

// The font name and a clear highlight are stored unresolved; attributesDictionary deals with both
// when the record becomes run attributes. The id stays the same.
void applyChange(TextAttributes& t, const TextAttributeChange& change)
{
    const TextAttributes& v = change.value;
    switch (change.attribute) {
    case TextAttribute::fontName: t.fontName = v.fontName; break;
    case TextAttribute::fontSize: t.fontSize = stepped(t.fontSize, v.fontSize, change); break;
    case TextAttribute::bold: t.isBold = v.isBold; break;
    case TextAttribute::italic: t.isItalic = v.isItalic; break;
    case TextAttribute::underline: t.isUnderline = v.isUnderline; break;
    case TextAttribute::strikethrough: t.isStrikethrough = v.isStrikethrough; break;
    case TextAttribute::alignment: t.alignment = v.alignment; break;
    case TextAttribute::color: t.color = v.color; break;
    case TextAttribute::highlightColor: t.highlightColor = v.highlightColor; break;
    case TextAttribute::kerning: t.kerning = stepped(t.kerning, v.kerning, change); break;
    }
}

RichText applyChange(const RichText& text, const TextAttributeChange& change, Range range)
{
    if (!fits(text, range))
        return text;
    if (change.attribute == TextAttribute::alignment)
        return alignParagraphs(text, change.value.alignment, range);
    return text.withAttributes(range.location, range.length,
                               [&change](RichText::Attributes& a) { applyChange(a, change); });
}

TextAttributeSet mixedAttributes(const std::optional<RichText>& text, Range range)
{
    TextAttributeSet mixed;
    if (!text || !fits(*text, range))
        return mixed;
    std::optional<TextAttributes> first;
    // Comparing with the first run is enough: if a field varies at all, some run differs from the
    // first in it. Alignment cannot show up here, because readCharacter leaves it at its default.
    for (const RichText::Run& run : text->runs()) {
        if (run.start + run.length <= range.location || run.start >= range.end())
            continue;
        TextAttributes read;
        readCharacter(run.attributes, read);
        if (first)
            mixed |= differences(*first, read);
        else
            first = read;
    }
    // Alignment is the paragraphs': read at the start of each one the range touches.
    const QString plain = text->plainText();
    std::optional<RichText::Alignment> alignment;
    for (int start = paragraphStart(plain, range.location); start < range.end();) {
        // A paragraph without a style reads as left-aligned, as textAttributes has it.
        const RichText::Alignment read = text->attributesAt(start).alignment.value_or(RichText::Alignment::Left);
        // Each paragraph is compared with the one before it, so any change along the range is
        // seen. Natural and Left count as different.
        if (alignment && *alignment != read)
            mixed |= TextAttribute::alignment;
        alignment = read;
        const int end = paragraphEnd(plain, start);
        if (end <= start)
            break;
        start = end;
    }
    return mixed;
}

RichText scaleFontSizes(const RichText& text, double factor)
{
    // Zero, negative, infinite and NaN factors leave the text as it is. Scaled sizes are not held
    // to minimumFontSize.
    if (!std::isfinite(factor) || factor <= 0)
        return text;
    QList<RichText::Run> runs = text.runs();
    for (RichText::Run& run : runs) {
        // A run without a font of its own keeps the implicit one.
        if (!run.attributes.fontName.isEmpty())
            run.attributes.size *= factor;
    }
    return RichText(text.plainText(), runs);
}

QSizeF requiredSize(const RichText& text)
{
    if (text.isEmpty())
        return {};
    const QSizeF natural = naturalSize(text);
    // A natural size of 83.2 by 14.4 gives 104 by 35: the 20 is added once to the width and once
    // to the height.
    return {std::ceil(natural.width()) + 20.0, std::ceil(natural.height()) + 20.0};
}

// The width is that of the widest line, the height the sum of all lines. A terminator at the very
// end adds no line, so "a\n" is as high as "a".
QSizeF naturalSize(const RichText& text)
{
    if (text.isEmpty())
        return {};
    const QString plain = text.plainText();
    double width = 0.0;
    double height = 0.0;
    for (const TextLines::Range& range : TextLines::lineRanges(plain)) {
        const auto layout = TextLayoutFormats::paragraphLayout(text, range.start, range.length, QTextOption::NoWrap);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        // The line is made far wider than its text; naturalTextWidth then reports only the part
        // the text uses.
        line.setLineWidth(1e6);
        layout->endLayout();
        width = std::max(width, line.naturalTextWidth());
        height += line.height();
    }
    return {width, height};
}

} // namespace TextFormatting

QString TextFormatting::sizeText(double points)
{
    // Infinite and NaN sizes are shown as 0.
    const double shown = std::isfinite(points) ? std::round(points * 100) / 100 : 0.0;
    QString text = QLocale().toString(shown, 'f', 2);
    const QString point = QLocale().decimalPoint();
    // Zeros are cut only behind a decimal point, so 100.00 loses two zeros, then the point, and
    // stays 100.
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}
