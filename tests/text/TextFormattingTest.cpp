// The bridge between rich text and the flat TextAttributes record.
#include "platform/KeyedArchive.h"
#include "text/TextFormatting.h"

#include <gtest/gtest.h>

using TextFormatting::Range;

namespace {

// Bold and italic stay at their defaults, so a face such as Times-Bold carries its weight in the
// name alone.
RichText::Attributes font(const QString& name, double size, QColor colour = QColor(0, 0, 0))
{
    RichText::Attributes a;
    a.fontName = name;
    a.size = size;
    a.foreground = colour;
    return a;
}

// "AbCdE": each character its own font, size and colour.
RichText fiveRuns()
{
    // Size and red both grow with the index, so either tells which character was read: character 2
    // has 12 points and a red of 20.
    QList<RichText::Run> runs;
    const QStringList names = {"Helvetica", "Times-Bold", "Courier-Oblique", "Georgia", "Helvetica-BoldOblique"};
    for (int i = 0; i < 5; ++i)
        runs.append({i, 1, font(names[i], 10 + i, QColor(10 * i, 0, 0))});
    return RichText(QStringLiteral("AbCdE"), runs);
}

} // namespace

TEST(TextFormatting, ReadsTheCharacterTheRangeChooses)
{
    const RichText text = fiveRuns();
    struct Case {
        const char* name;
        std::optional<Range> range;
        double size;
    };
    // A caret reads the character after it, and an index outside 0 to 4 moves to the nearest end.
    // Range{5, 0} reads index 4 and gives 10 + 4 = 14; Range{-4, 2} reads index 0 and gives 10.
    const Case cases[] = {
        {"no range: first", std::nullopt, 10},
        {"caret at 0: the character after it", Range{0, 0}, 10},
        {"caret at 2", Range{2, 0}, 12},
        {"caret at the end: the last character", Range{5, 0}, 14},
        {"caret far past the end", Range{99, 0}, 14},
        {"selection: its first character", Range{1, 3}, 11},
        {"negative location clamps to 0", Range{-4, 2}, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFormatting::textAttributes(text, c.range).fontSize, c.size) << c.name;

    // Character 2 is Courier-Oblique. The record holds the family alone and turns the rest of the
    // name into flags, here italic without bold.
    const TextAttributes third = TextFormatting::textAttributes(text, Range{2, 0});
    EXPECT_EQ(third.fontName, "Courier");
    EXPECT_FALSE(third.isBold);
    EXPECT_TRUE(third.isItalic);
    EXPECT_EQ(third.color, QColor(20, 0, 0));
    const TextAttributes last = TextFormatting::textAttributes(text, Range{4, 1});
    EXPECT_TRUE(last.isBold && last.isItalic);

    // An absent text and a text of no characters must give the same defaults, since neither has a
    // character to read.
    for (const std::optional<RichText>& none : {std::optional<RichText>(), std::optional<RichText>(RichText())}) {
        const TextAttributes defaults = TextFormatting::textAttributes(none, Range{0, 0});
        EXPECT_EQ(defaults.fontName, QString::fromLatin1(RichText::systemFontName));
        EXPECT_EQ(defaults.fontSize, 12.0);
        EXPECT_EQ(defaults.color, QColor(0, 0, 0));
        EXPECT_EQ(defaults.highlightColor.alpha(), 0);
        EXPECT_EQ(defaults.alignment, RichText::Alignment::Left);
        EXPECT_EQ(defaults.kerning, 0.0);
    }
}

TEST(TextFormatting, AlignmentIsReadAndWrittenByWholeParagraphs)
{
    RichText::Attributes centred = font("Helvetica", 12);
    centred.alignment = RichText::Alignment::Center;
    RichText::Attributes right = centred;
    right.alignment = RichText::Alignment::Right;
    // "one\ntwo\nsix": the second paragraph starts centred, then says right.
    const RichText text(QStringLiteral("one\ntwo\nsix"),
                        QList<RichText::Run>{{0, 4, right}, {4, 2, centred}, {6, 6, right}});
    // The second paragraph covers characters 4 to 7. Character 6 itself says right, but the
    // alignment comes from character 4, which is centred.
    EXPECT_EQ(TextFormatting::textAttributes(text, Range{6, 0}).alignment, RichText::Alignment::Center)
        << "read at the paragraph's start";

    // Applies a justified style to the range, then samples one character of each paragraph: 0, 5
    // and 9. A run may hold no alignment of its own, which counts as left here.
    auto alignmentsAfter = [&](Range range) {
        TextAttributes justified = TextFormatting::textAttributes(text, range);
        justified.alignment = RichText::Alignment::Justified;
        const RichText changed = TextFormatting::applyTextAttributes(text, justified, range);
        QList<RichText::Alignment> out;
        for (int i : {0, 5, 9})
            out.append(changed.attributesAt(i).alignment.value_or(RichText::Alignment::Left));
        return out;
    };
    using A = RichText::Alignment;
    // Range{5, 1} lies within characters 4 to 7, so one paragraph changes. Range{2, 4} covers 2 to
    // 5 and touches the first two, which change whole although it starts in the middle of the
    // first.
    EXPECT_EQ(alignmentsAfter(Range{5, 1}), (QList<A>{A::Right, A::Justified, A::Right})) << "inside one paragraph";
    EXPECT_EQ(alignmentsAfter(Range{2, 4}), (QList<A>{A::Justified, A::Justified, A::Right})) << "across two";
}

// What differs across a range, and a control's change taken run by run.
TEST(TextFormatting, MixedAttributesAndOneAttributeChangedOnEachRun)
{
    RichText::Attributes happy = font("ZapfChancery", 53, QColor(220, 20, 60));
    happy.alignment = RichText::Alignment::Center;
    RichText::Attributes birthday = font("Helvetica-Bold", 45, QColor(0, 0, 128));
    birthday.alignment = RichText::Alignment::Center;
    RichText::Attributes mom = birthday;
    mom.alignment = RichText::Alignment::Right;
    // "Happy Birthday!\nMom": two runs in a centred paragraph, then a right-aligned one.
    const RichText text(QStringLiteral("Happy Birthday!\nMom"),
                        QList<RichText::Run>{{0, 6, happy}, {6, 10, birthday}, {16, 3, mom}});
    // What tells happy from birthday. They share their alignment, and bold differs because one of
    // the names ends in -Bold.
    const TextAttributeSet apart = TextAttribute::fontName | TextAttribute::fontSize | TextAttribute::bold
                                   | TextAttribute::color;
    // Range {2, 8} covers 2 to 9 and crosses the run border at 6. Range {8, 10} covers 8 to 17 and
    // crosses at 16 into mom, which differs from birthday in alignment alone. Range {10, 20} would
    // end at 30 in a text of 19 characters, so it gives the empty set and is not cut to fit.
    const struct {
        const char* what;
        Range range;
        TextAttributeSet mixed;
    } cases[] = {
        {"a caret", {3, 0}, {}},
        {"inside one run", {1, 4}, {}},
        {"across the two runs", {2, 8}, apart},
        {"into the next paragraph", {8, 10}, TextAttribute::alignment},
        {"everything", {0, 19}, apart | TextAttribute::alignment},
        {"past the end", {10, 20}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextFormatting::mixedAttributes(text, c.range), c.mixed) << c.what;
    EXPECT_EQ(TextFormatting::mixedAttributes(std::nullopt, {0, 3}), TextAttributeSet());

    // A size step keeps the difference between the runs, within its bounds.
    const TextAttributeChange bigger{TextAttribute::fontSize, TextAttributes{}, 5.0, 6.0, 56.0};
    // The step is added to each run's own size and then held between 6 and 56: 53 + 5 = 58 stops
    // at 56, and 45 + 5 gives 50. The range ends at 16, where the last run begins, so that run
    // keeps its 45.
    const RichText stepped = TextFormatting::applyChange(text, bigger, {0, 16});
    EXPECT_EQ(stepped.attributesAt(0).size, 56) << "stopped at the bound";
    EXPECT_EQ(stepped.attributesAt(6).size, 50);
    EXPECT_EQ(stepped.attributesAt(17).size, 45) << "outside the range";
    EXPECT_EQ(stepped.attributesAt(6).fontName, "Helvetica-Bold");
    EXPECT_EQ(stepped.attributesAt(0).foreground, QColor(220, 20, 60));

    // A family: each run keeps its weight, size and colour.
    TextAttributeChange times{TextAttribute::fontName};
    times.value.fontName = QStringLiteral("Times");
    // The new family is joined with each run's own traits: ZapfChancery has none and becomes
    // Times, Helvetica-Bold becomes Times-Bold.
    const RichText renamed = TextFormatting::applyChange(text, times, {0, 16});
    EXPECT_EQ(renamed.attributesAt(0).fontName, "Times");
    EXPECT_EQ(renamed.attributesAt(6).fontName, "Times-Bold");
    EXPECT_EQ(renamed.attributesAt(6).size, 45);
    EXPECT_EQ(renamed.attributesAt(6).foreground, QColor(0, 0, 128));

    // An alignment goes on the whole of every paragraph the range touches, and nothing else.
    TextAttributeChange justified{TextAttribute::alignment};
    justified.value.alignment = RichText::Alignment::Justified;
    // Characters 14 to 16 are the exclamation mark, the line break and the M, so both paragraphs
    // are touched and all 19 characters change. Comparing whole texts shows that fonts, sizes and
    // colours stayed.
    const RichText aligned = TextFormatting::applyChange(text, justified, {14, 3});
    EXPECT_EQ(aligned, text.withAttributes(0, 19, [](RichText::Attributes& a) {
        a.alignment = RichText::Alignment::Justified;
    }));
}

TEST(TextFormatting, ApplyingAWholeStyleSetsEveryAttributeAndStoresBackEqual)
{
    RichText::Attributes highlighted = font("Times-Roman", 14, QColor(0, 0, 255));
    highlighted.background = QColor(255, 255, 0);
    const RichText text(QStringLiteral("Hello world"),
                        QList<RichText::Run>{{0, 6, highlighted}, {6, 5, font("Helvetica", 20)}});

    // A whole style writes its unset fields too, unlike a TextAttributeChange, which touches the
    // named attribute alone.
    TextAttributes style;
    style.fontName = QStringLiteral("Courier");
    style.fontSize = 9;
    style.isBold = true;
    style.isUnderline = true;
    style.color = QColor(255, 0, 0);
    style.kerning = 1.5;
    // highlightColor stays clear: the highlight goes.
    const RichText changed = TextFormatting::applyTextAttributes(text, style, Range{3, 5});
    // The range covers 3 to 7 and crosses the run border at 6. This reads character 3; the
    // comparison with character 7 further down covers the other run.
    const TextAttributes read = TextFormatting::textAttributes(changed, Range{3, 5});
    EXPECT_EQ(read.fontName, "Courier");
    EXPECT_EQ(read.fontSize, 9);
    EXPECT_TRUE(read.isBold);
    EXPECT_FALSE(read.isItalic);
    EXPECT_TRUE(read.isUnderline);
    EXPECT_EQ(read.color, QColor(255, 0, 0));
    EXPECT_EQ(read.kerning, 1.5);
    EXPECT_EQ(read.highlightColor.alpha(), 0);
    EXPECT_EQ(changed.attributesAt(7), changed.attributesAt(3)) << "both runs of the range take the style";
    // Outside the range only the alignment changes: it belongs to the paragraph.
    for (int i : {0, 10}) {
        // Characters 0 and 10 lie outside the range but in its paragraph, so they take the style's
        // alignment and keep their font, colour and highlight.
        RichText::Attributes expected = text.attributesAt(i);
        expected.alignment = style.alignment;
        EXPECT_EQ(changed.attributesAt(i), expected) << "character " << i;
    }

    // Both calls give the text back as it was, alignment included. Range{8, 9} would end at 17 in
    // a text of 11 characters and is refused whole, not cut to the part that exists.
    EXPECT_EQ(TextFormatting::applyTextAttributes(text, style, Range{3, 0}), text) << "a caret changes no character";
    EXPECT_EQ(TextFormatting::applyTextAttributes(text, style, Range{8, 9}), text) << "a range past the end";

    // What the editor stores is what the archive gives back.
    EXPECT_EQ(KeyedArchive::decodeRichText(KeyedArchive::encode(changed)), changed);
}

TEST(TextFormatting, ScalesEveryFontSize)
{
    RichText::Attributes plain; // no font of its own
    const RichText text(QStringLiteral("abc"),
                        QList<RichText::Run>{{0, 1, font("Helvetica", 12)}, {1, 1, font("Times-Bold", 20)}, {2, 1, plain}});
    // The factor turns points into pixels at 300 dpi: 12 * 300 / 72 = 50. The third run has no
    // size to scale and must come through with it still unset, not with a scaled default.
    const RichText scaled = TextFormatting::scaleFontSizes(text, 300.0 / 72.0);
    EXPECT_DOUBLE_EQ(scaled.attributesAt(0).size, 50.0);
    EXPECT_DOUBLE_EQ(scaled.attributesAt(1).size, 20 * 300.0 / 72.0);
    EXPECT_EQ(scaled.attributesAt(1).fontName, "Times-Bold");
    EXPECT_EQ(scaled.attributesAt(2), text.attributesAt(2));
    EXPECT_EQ(text.attributesAt(0).size, 12.0) << "a copy";
}

TEST(TextFormatting, RequiredSizeIsTheLongestUnwrappedLinePlusMargins)
{
    const RichText one(QStringLiteral("Happy birthday"), font("Helvetica", 12));
    const RichText two(QStringLiteral("Happy birthday\nHappy birthday to you"), font("Helvetica", 12));
    // The margins add 20 in each direction. Taking them off before the heights are compared leaves
    // the text alone, so two lines should be about twice one; 1.8 leaves room for rounding.
    const QSizeF a = TextFormatting::requiredSize(one);
    const QSizeF b = TextFormatting::requiredSize(two);
    EXPECT_GT(a.width(), 20 + 50);
    EXPECT_EQ(a.width(), std::ceil(a.width()));
    EXPECT_GT(b.width(), a.width()) << "the longer line decides";
    EXPECT_GT(b.height() - 20, 1.8 * (a.height() - 20)) << "an explicit break starts a line";
    EXPECT_EQ(TextFormatting::requiredSize(RichText()), QSizeF());
}
