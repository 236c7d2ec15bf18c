/*
 * Checks the rich-text value type: plain text plus runs of attributes that cover it without gaps
 * or overlaps. The tests go from font names and their traits, through normalising attributes and
 * runs, to editing and the round trip through a QTextDocument. Bold, italic, family and font name
 * must agree after each of these steps, so many checks read the name after changing a trait, or
 * the reverse. Edits return new values and leave the source as it was. Positions and lengths count
 * UTF-16 code units.
 */
#include "RichTextPrinting.h"

#include "platform/RichText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Reduces the runs to start and length, so a test can check where runs split or merge apart from
// their attributes.
QList<std::pair<int, int>> spans(const RichText& text)
{
    QList<std::pair<int, int>> out;
    for (const RichText::Run& run : text.runs())
        out.append({run.start, run.length});
    return out;
}

} // namespace

// The traits are read from the part after the hyphen: "Roman" there means neither bold nor italic,
// and "BoldMT" still means bold. A name without a hyphen is the family itself. Normalising must
// then set the same traits and leave the name alone.
TEST(RichTextFontNames, TraitsAndFamilyComeFromThePostScriptName)
{
    struct Case {
        const char* name;
        const char* family;
        bool bold;
        bool italic;
    } cases[] = {
        {"Helvetica", "Helvetica", false, false},
        {"Helvetica-Bold", "Helvetica", true, false},
        {"Helvetica-Oblique", "Helvetica", false, true},
        {"Helvetica-BoldOblique", "Helvetica", true, true},
        {"Georgia-BoldItalic", "Georgia", true, true},
        {"Georgia-Italic", "Georgia", false, true},
        {"TimesNewRomanPS-BoldMT", "TimesNewRomanPS", true, false},
        {"Times-Roman", "Times", false, false},
        {".AppleSystemUIFont", ".AppleSystemUIFont", false, false},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(RichText::familyFromFontName(name), QString::fromLatin1(c.family)) << c.name;
        EXPECT_EQ(RichText::fontNameIsBold(name), c.bold) << c.name;
        EXPECT_EQ(RichText::fontNameIsItalic(name), c.italic) << c.name;
        const RichText::Attributes a = font(name);
        EXPECT_EQ(a.bold, c.bold) << c.name;
        EXPECT_EQ(a.italic, c.italic) << c.name;
        EXPECT_EQ(a.fontName, name) << "a name that already agrees with its traits is kept";
    }
}

// The slanted form follows the family: Helvetica takes "Oblique" and Georgia "Italic". Dropping
// both traits leaves the bare family, "Roman" gives way to "Bold", and a name that already has the
// wanted traits keeps its spelling, "MT" included.
TEST(RichTextFontNames, TraitsAreWrittenIntoTheName)
{
    struct Case {
        const char* name;
        bool bold;
        bool italic;
        const char* expected;
    } cases[] = {
        {"Helvetica", true, false, "Helvetica-Bold"},
        {"Helvetica", true, true, "Helvetica-BoldOblique"},
        {"Helvetica-BoldOblique", false, true, "Helvetica-Oblique"},
        {"Helvetica-BoldOblique", false, false, "Helvetica"},
        {"Georgia", false, true, "Georgia-Italic"},
        {"Georgia-Italic", true, true, "Georgia-BoldItalic"},
        {"Times-Roman", true, false, "Times-Bold"},
        {"TimesNewRomanPS-BoldMT", true, false, "TimesNewRomanPS-BoldMT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RichText::fontNameWithTraits(QString::fromLatin1(c.name), c.bold, c.italic), QString::fromLatin1(c.expected))
            << c.name << " " << c.bold << c.italic;
}

TEST(RichTextNormalized, FontIsNamedWheneverItMatters)
{
    // A trait without any font needs a name to carry it, so Helvetica steps in.
    RichText::Attributes boldOnly;
    boldOnly.bold = true;
    EXPECT_EQ(RichText::normalized(boldOnly).fontName, QStringLiteral("Helvetica-Bold"));

    // With only a family given, the name is built from it and the trait: "DejaVu Sans" and italic
    // make "DejaVu Sans-Italic".
    RichText::Attributes familyOnly;
    familyOnly.family = QStringLiteral("DejaVu Sans");
    familyOnly.italic = true;
    const RichText::Attributes fromFamily = RichText::normalized(familyOnly);
    EXPECT_EQ(fromFamily.fontName, QStringLiteral("DejaVu Sans-Italic"));
    EXPECT_EQ(fromFamily.family, QStringLiteral("DejaVu Sans"));

    // Nothing to express: no font is invented.
    EXPECT_EQ(RichText::normalized({}).fontName, QString());

    // Values that cannot be used are replaced or dropped: a size that is not a number becomes 12,
    // an infinite kern and an invalid colour become unset. The CMYK colour is converted: no cyan,
    // full magenta and yellow and no black give red 255, 0, 0.
    RichText::Attributes odd;
    odd.size = std::nan("");
    odd.kern = std::numeric_limits<double>::infinity();
    odd.foreground = QColor::fromCmykF(0, 1, 1, 0);
    odd.background = QColor();
    const RichText::Attributes clean = RichText::normalized(odd);
    EXPECT_EQ(clean.size, 12.0);
    EXPECT_FALSE(clean.kern);
    ASSERT_TRUE(clean.foreground);
    EXPECT_EQ(clean.foreground->spec(), QColor::Rgb);
    EXPECT_EQ(*clean.foreground, QColor(255, 0, 0));
    EXPECT_FALSE(clean.background);
}

TEST(RichTextRuns, RunsAreClippedFilledAndMerged)
{
    const RichText::Attributes a = font(QStringLiteral("Helvetica"), 10);
    const RichText::Attributes b = font(QStringLiteral("Helvetica-Bold"), 10);
    // The text is ten characters long, and the runs must come out covering 0 to 10 exactly. In the
    // gap case nothing covers 2 to 5, so the run that began at 5 now begins at 2 and is 8 long. In
    // the overlap case the earlier run wins: the second loses 4 and 5 and keeps 6 to 10.
    struct Case {
        const char* what;
        QList<RichText::Run> runs;
        QList<std::pair<int, int>> expected;
    } cases[] = {
        {"exact cover", {{0, 4, a}, {4, 6, b}}, {{0, 4}, {4, 6}}},
        {"equal neighbours merge", {{0, 3, a}, {3, 3, a}, {6, 4, b}}, {{0, 6}, {6, 4}}},
        {"gap joins the next run", {{0, 2, a}, {5, 5, b}}, {{0, 2}, {2, 8}}},
        {"overlap is cut", {{0, 6, a}, {4, 6, b}}, {{0, 6}, {6, 4}}},
        {"too long is clipped", {{0, 4, a}, {4, 600, b}}, {{0, 4}, {4, 6}}},
        {"too short is extended", {{0, 4, a}, {4, 2, b}}, {{0, 4}, {4, 6}}},
        {"zero and negative lengths dropped", {{0, 0, b}, {0, -3, b}, {0, 10, a}}, {{0, 10}}},
        {"no runs", {}, {{0, 10}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spans(RichText(QStringLiteral("0123456789"), c.runs)), c.expected) << c.what;

    // An empty text holds no runs, so the attributes given with it are dropped and it equals a
    // default-made value.
    EXPECT_TRUE(RichText(QString(), a).runs().isEmpty());
    EXPECT_EQ(RichText(QString(), a), RichText());
}

TEST(RichTextRuns, AttributesAtPositions)
{
    const RichText::Attributes a = font(QStringLiteral("Helvetica"));
    const RichText::Attributes b = font(QStringLiteral("Helvetica-Bold"));
    const RichText text(QStringLiteral("abcdef"), QList<RichText::Run>{{0, 3, a}, {3, 3, b}});
    EXPECT_EQ(text.attributesAt(0), a);
    EXPECT_EQ(text.attributesAt(2), a);
    EXPECT_EQ(text.attributesAt(3), b);
    EXPECT_EQ(text.attributesAt(6), b) << "the end of the text has the last run's attributes";
    // A position before the text is taken as its start. An empty text has no run to ask, so it
    // answers with the default attributes.
    EXPECT_EQ(text.attributesAt(-1), a);
    EXPECT_EQ(RichText().attributesAt(0), RichText::defaultAttributes());
}

TEST(RichTextEditing, WithAttributesSplitsAndMergesRuns)
{
    const RichText plain(QStringLiteral("Hello world"), font(QStringLiteral("Helvetica"), 14));
    // The function changes only the bold flag; the font name follows when the result is
    // normalised. The range 6 to 11 covers "world", so the single run splits in two.
    const RichText bolded = plain.withAttributes(6, 5, [](RichText::Attributes& a) { a.bold = true; });
    EXPECT_EQ(spans(bolded), (QList<std::pair<int, int>>{{0, 6}, {6, 5}}));
    EXPECT_EQ(bolded.attributesAt(6).fontName, QStringLiteral("Helvetica-Bold"));
    EXPECT_EQ(bolded.attributesAt(6).size, 14.0);
    EXPECT_EQ(plain.runs().size(), 1) << "the original value is unchanged";

    // Taking bold away makes both runs equal again, so they must merge into one and the name must
    // return to plain Helvetica for the values to match.
    const RichText back = bolded.withAttributes(0, 11, [](RichText::Attributes& a) { a.bold = false; });
    EXPECT_EQ(back, plain);

    // Choosing a font by name brings its traits; choosing a family keeps the traits.
    const RichText named = plain.withAttributes(0, 5, [](RichText::Attributes& a) { a.fontName = QStringLiteral("Georgia-BoldItalic"); });
    EXPECT_TRUE(named.attributesAt(0).bold);
    EXPECT_TRUE(named.attributesAt(0).italic);
    EXPECT_EQ(named.attributesAt(0).family, QStringLiteral("Georgia"));
    // The run still carries the old name, Georgia-BoldItalic, so the changed family has to win
    // over it while bold and italic stay. Courier writes its slant as "Oblique".
    const RichText family = named.withAttributes(0, 5, [](RichText::Attributes& a) { a.family = QStringLiteral("Courier"); });
    EXPECT_EQ(family.attributesAt(0).fontName, QStringLiteral("Courier-BoldOblique"));

    // An empty range changes nothing, not even the run split.
    EXPECT_EQ(plain.withAttributes(3, 0, [](RichText::Attributes& a) { a.bold = true; }), plain);
    // A range reaching past both ends is clipped to the text, so the whole text is underlined and
    // stays one run.
    EXPECT_EQ(plain.withAttributes(-5, 100, [](RichText::Attributes& a) { a.underline = 1; }).runs().size(), 1);
}

TEST(RichTextEditing, ReplacingTakesTheNeighbouringAttributes)
{
    const RichText::Attributes a = font(QStringLiteral("Helvetica"));
    const RichText::Attributes b = font(QStringLiteral("Helvetica-Bold"));
    const RichText text(QStringLiteral("abcDEF"), QList<RichText::Run>{{0, 3, a}, {3, 3, b}});

    // At the end of the text the new characters join the last run, which grows from 3 to 5.
    const RichText appended = text.replacing(6, 0, QStringLiteral("gh"));
    EXPECT_EQ(appended.plainText(), QStringLiteral("abcDEFgh"));
    EXPECT_EQ(spans(appended), (QList<std::pair<int, int>>{{0, 3}, {3, 5}}));

    const RichText typedAtBoundary = text.replacing(3, 0, QStringLiteral("x"));
    EXPECT_EQ(typedAtBoundary.attributesAt(3), a) << "typing continues the run before the caret";
    EXPECT_EQ(spans(typedAtBoundary), (QList<std::pair<int, int>>{{0, 4}, {4, 3}}));

    // At the start there is no run before the caret, so the first run's attributes are used.
    const RichText prepended = text.replacing(0, 0, QStringLiteral(">"));
    EXPECT_EQ(prepended.attributesAt(0), a);

    // The replaced range, "cD", lies across the boundary. The new text takes the attributes of its
    // first character, so the first run becomes 4 long and only "EF" stays bold.
    const RichText replaced = text.replacing(2, 2, QStringLiteral("__"));
    EXPECT_EQ(replaced.plainText(), QStringLiteral("ab__EF"));
    EXPECT_EQ(spans(replaced), (QList<std::pair<int, int>>{{0, 4}, {4, 2}}));

    // Removes "bcDE", one part from each run; the remaining "a" and "F" keep their own attributes.
    const RichText deleted = text.replacing(1, 4, QString());
    EXPECT_EQ(deleted.plainText(), QStringLiteral("aF"));
    EXPECT_EQ(spans(deleted), (QList<std::pair<int, int>>{{0, 1}, {1, 1}}));

    // Deleting everything leaves no attributes behind, so text put into an empty value starts from
    // the defaults.
    EXPECT_EQ(text.replacing(0, 6, QString()), RichText());
    EXPECT_EQ(RichText().replacing(0, 0, QStringLiteral("new")).attributesAt(0), RichText::defaultAttributes());

    // Positions count UTF-16 code units: an emoji is two.
    const RichText emoji(QStringLiteral("a\U0001F600b"), a);
    EXPECT_EQ(emoji.length(), 4);
    // The range covers both units of the emoji, so the run boundaries do not cut the pair in half.
    const RichText marked = emoji.withAttributes(1, 2, [](RichText::Attributes& x) { x.underline = 1; });
    EXPECT_EQ(spans(marked), (QList<std::pair<int, int>>{{0, 1}, {1, 2}, {3, 1}}));
}

TEST(RichTextDocument, FillsAndReadsBackEveryAttribute)
{
    RichText::Attributes title = font(QStringLiteral("Georgia-BoldItalic"), 24);
    title.foreground = QColor(200, 20, 30, 128);
    title.alignment = RichText::Alignment::Center;
    title.kern = 1.5;
    RichText::Attributes body = font(QStringLiteral("Helvetica"), 11);
    body.underline = 9; // a double underline: Qt shows it single but the style survives
    body.strikethrough = 1;
    body.background = QColor(255, 255, 0);
    body.alignment = RichText::Alignment::Natural;
    RichText::Attributes last = font(QStringLiteral("Courier-Oblique"), 9);
    // Qt keeps alignment for a whole block, so each change of alignment in this test falls on a
    // paragraph boundary.
    last.alignment = RichText::Alignment::Justified;

    // Three kinds of separator split this into four blocks, and each must come back as the same
    // character. The lengths are 6 for the title with its newline, 20 for the two body lines with
    // the emoji counted as two, and 3 for "end": 29 in all.
    const QString text = QStringLiteral("Title\nBody line\rsecond \U0001F600\x2029") + QStringLiteral("end");
    const RichText original(text, QList<RichText::Run>{{0, 6, title}, {6, 20, body}, {26, 3, last}});
    ASSERT_EQ(original.length(), 29);

    QTextDocument document;
    original.fillTextDocument(document);
    EXPECT_EQ(document.blockCount(), 4);
    // The mask leaves only the horizontal part of the alignment flags to compare.
    EXPECT_EQ(document.firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(RichText::fromTextDocument(document), original);
}

TEST(RichTextDocument, EditsMadeInTheDocumentComeBack)
{
    const RichText original(QStringLiteral("one two"), font(QStringLiteral("Helvetica"), 12));
    QTextDocument document;
    original.fillTextDocument(document);

    QTextCursor cursor(&document);
    // Selects 4 to 7, the word "two".
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
    // Moving the cursor without an anchor drops the selection, so the insertion adds to "two"
    // instead of replacing it. The "!" takes the bold format of the character before it.
    cursor.setPosition(7);
    cursor.insertText(QStringLiteral("!"));
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    // Block formatting applies to the whole paragraph, so the text at position 0 is right-aligned
    // as well.
    cursor.mergeBlockFormat(right);

    const RichText edited = RichText::fromTextDocument(document);
    EXPECT_EQ(edited.plainText(), QStringLiteral("one two!"));
    EXPECT_EQ(edited.attributesAt(0).fontName, QStringLiteral("Helvetica"));
    EXPECT_EQ(edited.attributesAt(4).fontName, QStringLiteral("Helvetica-Bold"));
    EXPECT_TRUE(edited.attributesAt(7).bold);
    EXPECT_EQ(edited.attributesAt(0).alignment, RichText::Alignment::Right);

    // A family chosen in the editor replaces the name.
    cursor.select(QTextCursor::Document);
    QTextCharFormat family;
    family.setFontFamilies(QStringList{QStringLiteral("DejaVu Serif")});
    // Merging touches only the family, so "two!" keeps its bold weight and its name gains "-Bold"
    // while the rest does not.
    cursor.mergeCharFormat(family);
    const RichText refamilied = RichText::fromTextDocument(document);
    EXPECT_EQ(refamilied.attributesAt(0).fontName, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(refamilied.attributesAt(4).fontName, QStringLiteral("DejaVu Serif-Bold"));

    // A new QTextDocument still has one empty block; it must read as an empty text, not as a line
    // break.
    QTextDocument empty;
    EXPECT_EQ(RichText::fromTextDocument(empty), RichText());
}
