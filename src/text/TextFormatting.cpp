#include "text/TextFormatting.h"

#include "text/DesignFonts.h"
#include "text/TextLayoutFormats.h"
#include "text/TextLineWrapping.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace TextFormatting {

namespace {

// The characters that end a paragraph; a CR LF pair ends one paragraph.
bool endsParagraph(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c == QChar(0x85);
}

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
    if (end < text.size()) {
        if (text.at(end) == QLatin1Char('\r') && end + 1 < text.size() && text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        ++end;
    }
    return end;
}

bool isClear(const QColor& color)
{
    return !color.isValid() || color.alpha() == 0;
}

bool fits(const RichText& text, Range range)
{
    return range.location >= 0 && range.length > 0 && qint64(range.location) + range.length <= text.length();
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
    i = std::min(i, length - 1);

    const RichText::Attributes a = text->attributesAt(i);
    if (!a.fontName.isEmpty() || !a.family.isEmpty()) {
        result.fontName = a.family.isEmpty() ? QStringLiteral("Helvetica") : a.family;
        result.fontSize = a.size;
        result.isBold = a.bold;
        result.isItalic = a.italic;
    }
    if (a.foreground)
        result.color = *a.foreground;
    result.isUnderline = a.underline != 0;
    result.isStrikethrough = a.strikethrough != 0;
    if (a.kern)
        result.kerning = *a.kern;
    if (a.background)
        result.highlightColor = *a.background;
    const RichText::Attributes paragraph = text->attributesAt(paragraphStart(text->plainText(), i));
    if (paragraph.alignment)
        result.alignment = *paragraph.alignment;
    return result;
}

RichText::Attributes attributesDictionary(const TextAttributes& t)
{
    RichText::Attributes a;
    const QString family = t.fontName.isEmpty() ? QString::fromLatin1(RichText::systemFontName) : t.fontName;
    a.fontName = RichText::fontNameWithTraits(RichText::familyFromFontName(family) == family
                                                  ? family
                                                  : QString(family).remove(QLatin1Char('-')),
                                              t.isBold, t.isItalic);
    a.family = RichText::familyFromFontName(a.fontName);
    a.bold = t.isBold;
    a.italic = t.isItalic;
    a.size = t.fontSize;
    a.foreground = t.color;
    a.underline = t.isUnderline ? 1 : 0;
    a.strikethrough = t.isStrikethrough ? 1 : 0;
    a.kern = t.kerning;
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
    RichText result = text.withAttributes(range.location, range.length, [&](RichText::Attributes& a) {
        const std::optional<RichText::Alignment> alignment = a.alignment;
        a = wanted;
        a.alignment = alignment;
    });
    // Alignment belongs to whole paragraphs: every paragraph the range touches.
    const QString plain = text.plainText();
    int start = paragraphStart(plain, range.location);
    while (start < range.end()) {
        const int end = paragraphEnd(plain, start);
        if (end <= start)
            break;
        result = result.withAttributes(start, end - start,
                                       [&](RichText::Attributes& a) { a.alignment = wanted.alignment; });
        start = end;
    }
    return result;
}

RichText changeRuns(const RichText& text, Range range, const std::function<void(RichText::Attributes&)>& change)
{
    if (!fits(text, range))
        return text;
    return text.withAttributes(range.location, range.length, change);
}

RichText scaleFontSizes(const RichText& text, double factor)
{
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
    return {std::ceil(natural.width()) + 20.0, std::ceil(natural.height()) + 20.0};
}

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
        line.setLineWidth(1e6);
        layout->endLayout();
        width = std::max(width, line.naturalTextWidth());
        height += line.height();
    }
    return {width, height};
}

} // namespace TextFormatting
