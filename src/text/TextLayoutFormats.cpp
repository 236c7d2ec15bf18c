/*
 * Turns a slice of rich text into a QTextLayout whose lines the caller then creates.
 * paragraphLayout takes the base font and the alignment from the slice's first character and lays
 * the run formats over them, which formatRanges cuts to the slice and charFormat builds.
 */
#include "text/TextLayoutFormats.h"

#include "text/DesignFonts.h"

#include <algorithm>

namespace TextLayoutFormats {

std::unique_ptr<QTextLayout> paragraphLayout(const RichText& text, int start, int length, QTextOption::WrapMode wrap)
{
    // An empty slice has no format ranges, so its line gets its height from this font alone.
    const RichText::Attributes first = text.attributesAt(start);
    auto layout = std::make_unique<QTextLayout>(text.plainText().mid(start, length), DesignFonts::font(first),
                                                DesignFonts::pointSpaceDevice());
    layout->setFormats(formatRanges(text, start, length));
    QTextOption option(alignment(first.alignment));
    option.setWrapMode(wrap);
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);
    return layout;
}

QTextCharFormat charFormat(const RichText::Attributes& a)
{
    QTextCharFormat format;
    QFont font = DesignFonts::font(a);
    font.setUnderline(a.underline != 0);
    font.setStrikeOut(a.strikethrough != 0);
    if (a.kern) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, *a.kern);
    }
    format.setFont(font);
    if (a.foreground)
        format.setForeground(*a.foreground);
    if (a.background && a.background->alpha() > 0)
        format.setBackground(*a.background);
    return format;
}

QList<QTextLayout::FormatRange> formatRanges(const RichText& text, int start, int length)
{
    QList<QTextLayout::FormatRange> ranges;
    const int end = start + length;
    // Runs are in order: only those from the one holding `start` to the one
    // holding `end` are looked at, so laying out each line of a long text in
    // turn costs its runs once.
    const QList<RichText::Run>& all = text.runs();
    // Finds the first run that ends after `start`: with runs [0, 5) and [5, 9), a start of 5 gives
    // the second.
    auto first = std::upper_bound(all.cbegin(), all.cend(), start,
                                  [](int p, const RichText::Run& run) { return p < run.start + run.length; });
    for (auto it = first; it != all.cend() && it->start < end; ++it) {
        const RichText::Run& run = *it;
        // Runs [0, 4) and [4, 10) over a slice from 3 to 7 give a range at 0 of length 1 and one
        // at 1 of length 3.
        const int a = std::max(run.start, start);
        const int b = std::min(run.start + run.length, end);
        if (b > a)
            ranges.append({a - start, b - a, charFormat(run.attributes)});
    }
    return ranges;
}

Qt::Alignment alignment(std::optional<RichText::Alignment> alignment)
{
    // A missing alignment counts as Left, the same default TextFormatting reads.
    switch (alignment.value_or(RichText::Alignment::Left)) {
    case RichText::Alignment::Right: return Qt::AlignRight;
    case RichText::Alignment::Center: return Qt::AlignHCenter;
    case RichText::Alignment::Justified: return Qt::AlignJustify;
    case RichText::Alignment::Left:
    case RichText::Alignment::Natural: break;
    }
    return Qt::AlignLeft;
}

} // namespace TextLayoutFormats
