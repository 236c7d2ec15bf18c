/*
 * Holds attributed text as a string plus runs of attributes, and converts it to and from a
 * QTextDocument. Runs given to a constructor pass through one step that clips, joins and
 * normalises them, so the edits can build rough run lists and leave the tidying to it. Normalising
 * keeps font name, family and the bold and italic flags in agreement. What Qt's formats cannot
 * express travels in user properties of the character and block formats, and the way back weighs
 * these against the visible formatting.
 */
#include "platform/RichText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// The font an attributed string falls back to when a run names none.
const QString implicitFamily = QStringLiteral("Helvetica");
// Also the size at which attributes that name no font stay without one; see normalized().
constexpr double implicitSize = 12.0;

// Text-format properties that carry what Qt's own properties cannot: the
// exact PostScript name, underline and strikethrough styles other than
// single, which separator ended the previous paragraph, and the alignment
// as stored (Qt has no "natural" alignment).
constexpr int fontNameProperty = QTextFormat::UserProperty + 1;
constexpr int underlineStyleProperty = QTextFormat::UserProperty + 2;
constexpr int strikethroughStyleProperty = QTextFormat::UserProperty + 3;
constexpr int separatorProperty = QTextFormat::UserProperty + 4;
constexpr int alignmentProperty = QTextFormat::UserProperty + 5;

// The part after the first dash: Helvetica-BoldOblique gives BoldOblique. A name without a dash,
// or with one in front, has no style.
QString styleOf(const QString& fontName)
{
    const qsizetype dash = fontName.indexOf(QLatin1Char('-'));
    return dash > 0 ? fontName.mid(dash + 1) : QString();
}

// An Oblique already in the style decides first, then the family: plain Courier slants to
// Courier-Oblique, Times to Times-Italic.
bool prefersOblique(const QString& fontName)
{
    if (styleOf(fontName).contains(QLatin1String("Oblique"), Qt::CaseInsensitive))
        return true;
    const QString family = RichText::familyFromFontName(fontName);
    return family == QLatin1String("Helvetica") || family == QLatin1String("Courier");
}

// A PostScript name made from a family name: the family part of such a
// name cannot hold a dash.
QString fontNameFromFamily(const QString& family, bool bold, bool italic)
{
    return RichText::fontNameWithTraits(QString(family).remove(QLatin1Char('-')), bold, italic);
}

bool isParagraphSeparator(QChar c)
{
    // The characters QTextCursor turns into block boundaries.
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
        || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// Qt gives AlignLeading the same value as AlignLeft, so the result cannot tell Natural from Left;
// the block's alignment property keeps the difference.
Qt::Alignment qtAlignment(RichText::Alignment alignment)
{
    switch (alignment) {
    case RichText::Alignment::Left: return Qt::AlignLeft;
    case RichText::Alignment::Right: return Qt::AlignRight;
    case RichText::Alignment::Center: return Qt::AlignHCenter;
    case RichText::Alignment::Justified: return Qt::AlignJustify;
    case RichText::Alignment::Natural: return Qt::AlignLeading;
    }
    return Qt::AlignLeft;
}

// Never gives Natural. AlignAbsolute is masked off so that an absolute right still reads as Right,
// and no horizontal flag at all reads as Left.
RichText::Alignment alignmentFromQt(Qt::Alignment alignment)
{
    switch (alignment & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute) {
    case Qt::AlignRight: return RichText::Alignment::Right;
    case Qt::AlignHCenter: return RichText::Alignment::Center;
    case Qt::AlignJustify: return RichText::Alignment::Justified;
    default: return RichText::Alignment::Left;
    }
}

// Applies `change` to `before` and keeps name, family and traits agreeing
// with whichever of them the change touched.
RichText::Attributes changed(const RichText::Attributes& before,
                             const std::function<void(RichText::Attributes&)>& change)
{
    RichText::Attributes after = before;
    change(after);
    const bool nameChanged = after.fontName != before.fontName;
    const bool familyChanged = after.family != before.family;
    const bool traitsChanged = after.bold != before.bold || after.italic != before.italic;
    // A new name wins over the family: Helvetica changed to Times-Bold gives family Times and sets
    // bold. Flags changed in the same call are left alone here and worked into the name by
    // normalized().
    if (nameChanged) {
        if (!traitsChanged && !after.fontName.isEmpty()) {
            after.bold = RichText::fontNameIsBold(after.fontName);
            after.italic = RichText::fontNameIsItalic(after.fontName);
        }
        if (!after.fontName.isEmpty())
            after.family = RichText::familyFromFontName(after.fontName);
    } else if (familyChanged) {
        // The name has to follow here: normalized() derives the family from the name, so the old
        // name would bring the old family back.
        after.fontName = fontNameFromFamily(after.family, after.bold, after.italic);
    } else if (traitsChanged && !after.fontName.isEmpty()) {
        // normalized() only adds the traits it finds in the name, so clearing bold on
        // Helvetica-Bold lasts only because the name becomes Helvetica first.
        after.fontName = RichText::fontNameWithTraits(after.fontName, after.bold, after.italic);
    }
    return RichText::normalized(std::move(after));
}

// Clips, fills gaps and merges, so that runs cover [0, length) exactly.
QList<RichText::Run> coveringRuns(qsizetype length, const QList<RichText::Run>& runs)
{
    QList<RichText::Run> out;
    if (length == 0)
        return out;
    qint64 position = 0;
    // Runs are expected in ascending order. For length 10, runs {2, 3} and {4, 4} with different
    // attributes come out as {0, 5} and {5, 5}: the first takes the gap before it, the second
    // loses the overlap and takes the tail.
    for (const RichText::Run& run : runs) {
        if (position >= length)
            break;
        // A gap before this run belongs to it; an overlap is cut off.
        const qint64 end = std::min<qint64>(qint64(run.start) + std::max(run.length, 0), length);
        if (end <= position)
            continue;
        // Normalised before the comparison, so that two spellings of the same attributes merge
        // into one run.
        RichText::Attributes attributes = RichText::normalized(run.attributes);
        if (!out.isEmpty() && out.last().attributes == attributes)
            out.last().length += int(end - position);
        else
            out.append({int(position), int(end - position), std::move(attributes)});
        position = end;
    }
    if (position < length) {
        // Text without a usable run gets the normalised empty attributes, not defaultAttributes().
        if (out.isEmpty())
            out.append({0, int(length), RichText::normalized({})});
        else
            out.last().length += int(length - position);
    }
    return out;
}

RichText::Attributes attributesFromFormat(const QTextCharFormat& format, std::optional<RichText::Alignment> alignment)
{
    RichText::Attributes a;
    const QString storedName = format.property(fontNameProperty).toString();
    const QStringList families = format.fontFamilies().toStringList();
    const QString family = families.isEmpty() ? QString() : families.first();
    // Weights are reduced to a flag: DemiBold and heavier count as bold.
    a.bold = format.fontWeight() >= QFont::DemiBold;
    a.italic = format.fontItalic();
    if (format.hasProperty(QTextFormat::FontPointSize))
        a.size = format.fontPointSize();
    // The stored name counts only while its family is still the format's first one. With
    // Helvetica-Light stored and the family now Times, the name is ignored and normalized() makes
    // a new one from Times.
    if (!storedName.isEmpty() && (family.isEmpty() || family == RichText::familyFromFontName(storedName))) {
        // Bold or italic may have been switched since the name was stored, so the name is brought
        // in line with the flags.
        a.fontName = RichText::fontNameWithTraits(storedName, a.bold, a.italic);
        a.family = RichText::familyFromFontName(storedName);
    } else {
        // No name of ours, or the editor picked another family.
        a.family = family;
    }
    // The visible flag decides whether there is a line, the stored property only its style: a
    // leftover style 9 with the underline off gives 0, and an underline without a stored style
    // gives 1.
    const int storedUnderline = format.property(underlineStyleProperty).toInt();
    a.underline = format.fontUnderline() ? (storedUnderline != 0 ? storedUnderline : 1) : 0;
    const int storedStrikethrough = format.property(strikethroughStyleProperty).toInt();
    a.strikethrough = format.fontStrikeOut() ? (storedStrikethrough != 0 ? storedStrikethrough : 1) : 0;
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        a.foreground = format.foreground().color();
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        a.background = format.background().color();
    // Percentage spacing is no kern value, so only absolute spacing is taken.
    if (format.hasProperty(QTextFormat::FontLetterSpacing) && format.fontLetterSpacingType() == QFont::AbsoluteSpacing)
        a.kern = format.fontLetterSpacing();
    a.alignment = alignment;
    return RichText::normalized(std::move(a));
}

QTextCharFormat charFormat(const RichText::Attributes& a)
{
    QTextCharFormat format;
    if (!a.family.isEmpty())
        format.setFontFamilies(QStringList{a.family});
    if (!a.fontName.isEmpty())
        format.setProperty(fontNameProperty, a.fontName);
    format.setFontPointSize(a.size);
    format.setFontWeight(a.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(a.italic);
    format.setFontUnderline(a.underline != 0);
    // Style 1 is what a bare underline flag reads back as, so only other values need storing.
    if (a.underline != 0 && a.underline != 1)
        format.setProperty(underlineStyleProperty, a.underline);
    format.setFontStrikeOut(a.strikethrough != 0);
    if (a.strikethrough != 0 && a.strikethrough != 1)
        format.setProperty(strikethroughStyleProperty, a.strikethrough);
    if (a.foreground)
        format.setForeground(*a.foreground);
    if (a.background)
        format.setBackground(*a.background);
    if (a.kern) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(*a.kern);
    }
    return format;
}

QTextBlockFormat blockFormat(const RichText::Attributes& a, std::optional<QChar> separator)
{
    QTextBlockFormat format;
    // Without an alignment the property stays unset, which blockAlignment() reads back as none.
    if (a.alignment) {
        format.setAlignment(qtAlignment(*a.alignment));
        format.setProperty(alignmentProperty, int(*a.alignment));
    }
    if (separator)
        format.setProperty(separatorProperty, int(separator->unicode()));
    return format;
}

std::optional<RichText::Alignment> blockAlignment(const QTextBlockFormat& format)
{
    if (!format.hasProperty(QTextFormat::BlockAlignment))
        return std::nullopt;
    const Qt::Alignment shown = format.alignment() & Qt::AlignHorizontal_Mask;
    // The stored value holds only while it maps to what the block shows. Natural stored on a block
    // that has since been centred no longer matches, so the result is Center.
    if (format.hasProperty(alignmentProperty)) {
        const int stored = format.intProperty(alignmentProperty);
        if (stored >= 0 && stored <= int(RichText::Alignment::Natural)
            && (qtAlignment(RichText::Alignment(stored)) & Qt::AlignHorizontal_Mask) == shown)
            return RichText::Alignment(stored);
    }
    return alignmentFromQt(shown);
}

} // namespace

// The state that copies of a RichText share, filled only while one is constructed. The runs are in
// order, cover the text without gaps or overlaps, and neighbours differ; empty text has none.
class RichText::Data : public QSharedData {
public:
    QString text;
    QList<Run> runs;
};

RichText::RichText() : d(new Data) {}

// For empty text the single run is dropped, so the attributes are not kept.
RichText::RichText(const QString& text, const Attributes& attributes)
    : RichText(text, QList<Run>{{0, int(text.size()), attributes}})
{
}

RichText::RichText(const QString& text, const QList<Run>& runs) : d(new Data)
{
    d->text = text;
    d->runs = coveringRuns(text.size(), runs);
}

RichText::RichText(const RichText&) = default;
RichText& RichText::operator=(const RichText&) = default;
RichText::~RichText() = default;

QString RichText::plainText() const { return d->text; }
int RichText::length() const { return int(d->text.size()); }
bool RichText::isEmpty() const { return d->text.isEmpty(); }
const QList<RichText::Run>& RichText::runs() const { return d->runs; }

RichText::Attributes RichText::attributesAt(int position) const
{
    if (d->runs.isEmpty())
        return defaultAttributes();
    // Finds the first run that starts after the position and steps back one. With runs starting at
    // 0 and 5, position 4 gives the first and 5 the second; a position past the end gives the last
    // run, a negative one the first.
    auto it = std::upper_bound(d->runs.cbegin(), d->runs.cend(), position,
                               [](int p, const Run& run) { return p < run.start; });
    if (it == d->runs.cbegin())
        return d->runs.first().attributes;
    return std::prev(it)->attributes;
}

RichText RichText::withAttributes(int start, int length, const std::function<void(Attributes&)>& change) const
{
    // The 64-bit sum keeps start + length from overflowing. A start of -2 with length 5 covers [0,
    // 3).
    const qint64 from = std::clamp<qint64>(start, 0, this->length());
    const qint64 to = std::clamp<qint64>(qint64(start) + std::max(length, 0), from, this->length());
    if (from == to)
        return *this;
    QList<Run> runs;
    for (const Run& run : d->runs) {
        const qint64 runEnd = qint64(run.start) + run.length;
        // Cuts the run at the ends of the range: for [3, 6) the run [0, 10) becomes [0, 3), a
        // changed [3, 6) and [6, 10). For a run outside the range a equals b, and it passes whole
        // as the first or the last piece.
        const qint64 a = std::clamp<qint64>(from, run.start, runEnd);
        const qint64 b = std::clamp<qint64>(to, run.start, runEnd);
        if (a > run.start)
            runs.append({run.start, int(a - run.start), run.attributes});
        if (b > a)
            runs.append({int(a), int(b - a), changed(run.attributes, change)});
        if (runEnd > b)
            runs.append({int(b), int(runEnd - b), run.attributes});
    }
    return RichText(d->text, runs);
}

RichText RichText::replacing(int start, int length, const QString& text) const
{
    const int from = std::clamp(start, 0, this->length());
    const int count = std::clamp(length, 0, this->length() - from);
    // Inserting continues the run that ends at the caret, as typing does.
    const Attributes inserted = count == 0 && from > 0 ? attributesAt(from - 1) : attributesAt(from);
    // How far the text behind the replaced part moves. Four characters put over two at position 3
    // of a single ten-character run give delta 2 and the pieces {0, 3}, {3, 4} and {7, 5}, which
    // the constructor merges if their attributes agree.
    const qsizetype delta = text.size() - count;
    QList<Run> runs;
    for (const Run& run : d->runs) {
        const int runEnd = run.start + run.length;
        if (run.start < from)
            runs.append({run.start, std::min(runEnd, from) - run.start, run.attributes});
    }
    // An empty replacement adds a zero-length run here, which the constructor drops.
    runs.append({from, int(text.size()), inserted});
    for (const Run& run : d->runs) {
        const int runEnd = run.start + run.length;
        if (runEnd > from + count) {
            const int s = std::max(run.start, from + count);
            runs.append({int(s + delta), runEnd - s, run.attributes});
        }
    }
    QString newText = d->text;
    newText.replace(from, count, text);
    return RichText(newText, runs);
}

bool RichText::operator==(const RichText& other) const
{
    // Comparing run by run is enough, since the constructors leave no equal neighbours unmerged.
    return d == other.d || (d->text == other.d->text && d->runs == other.d->runs);
}

// Alignment is a paragraph property in a text document: each paragraph takes
// the alignment of its first character.
void RichText::fillTextDocument(QTextDocument& document) const
{
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // A cleared document still has one empty block, so the first paragraph is formatted in place;
    // no separator comes before it.
    cursor.setBlockFormat(blockFormat(attributesAt(0), std::nullopt));
    const QString& text = d->text;
    for (const Run& run : d->runs) {
        const QTextCharFormat format = charFormat(run.attributes);
        int position = run.start;
        const int end = run.start + run.length;
        while (position < end) {
            int next = position;
            // Separators are kept out of the pieces because insertText() would make the blocks
            // itself, without noting which character each one was.
            while (next < end && !isParagraphSeparator(text.at(next)))
                ++next;
            if (next > position)
                cursor.insertText(text.mid(position, next - position), format);
            // For a separator at the very end, the position after it lies past the text and gives
            // the last run, so the empty closing paragraph takes that run's alignment.
            if (next < end) {
                // The separator keeps the run's format and remembers which
                // character it was; the new paragraph takes the alignment of
                // its first character.
                cursor.insertBlock(blockFormat(attributesAt(next + 1), text.at(next)), format);
                ++next;
            }
            position = next;
        }
    }
    cursor.endEditBlock();
}

void RichText::restyleTextDocument(QTextDocument& document) const
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // The document must hold this text already: its positions then match the string's, each block
    // boundary counting as one character. characterCount() includes the last block's closing one,
    // hence the 1.
    const int end = std::min(length(), document.characterCount() - 1);
    for (const Run& run : d->runs) {
        const int from = std::min(run.start, end);
        const int to = std::min(run.start + run.length, end);
        if (to <= from)
            continue;
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(charFormat(run.attributes));
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.position() > end)
            break;
        QTextCursor blockCursor(block);
        // Merged rather than set, so that the separator recorded on the block stays.
        blockCursor.mergeBlockFormat(blockFormat(attributesAt(block.position()), std::nullopt));
    }
    cursor.endEditBlock();
}

QTextCharFormat RichText::textCharFormat(const Attributes& attributes)
{
    // Normalised first so that family and stored name agree, as attributesFromFormat() requires
    // before it accepts the name.
    return charFormat(normalized(attributes));
}

RichText RichText::fromTextDocument(const QTextDocument& document)
{
    QString text;
    QList<Run> runs;
    auto append = [&](const QString& piece, const Attributes& attributes) {
        if (piece.isEmpty())
            return;
        // Each run starts where the text so far ends, so the runs follow on without gaps.
        runs.append({int(text.size()), int(piece.size()), attributes});
        text += piece;
    };
    // A separator belongs to the paragraph it ends, so it takes that paragraph's alignment, not
    // that of the block it is read from.
    std::optional<Alignment> previousAlignment;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const std::optional<Alignment> alignment = blockAlignment(format);
        if (block != document.begin()) {
            // The separator closes the previous paragraph; its character
            // format is what Qt reports as this block's character format.
            QChar separator = QLatin1Char('\n');
            // A block without a usable property, such as one not made by fillTextDocument(), gets
            // a line feed.
            if (format.hasProperty(separatorProperty)) {
                const QChar stored(char16_t(format.intProperty(separatorProperty)));
                if (isParagraphSeparator(stored))
                    separator = stored;
            }
            append(QString(separator), attributesFromFormat(block.charFormat(), previousAlignment));
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                append(fragment.text(), attributesFromFormat(fragment.charFormat(), alignment));
        }
        previousAlignment = alignment;
    }
    // Fragments that differ only in what Attributes does not hold merge again here.
    return RichText(text, runs);
}

// What attributesAt() answers for empty text: 13 points, unlike the 12 that normalized() puts in
// for an invalid size.
RichText::Attributes RichText::defaultAttributes()
{
    Attributes a;
    a.fontName = QString::fromLatin1(systemFontName);
    a.family = familyFromFontName(a.fontName);
    a.size = 13.0;
    a.foreground = QColor(0, 0, 0);
    a.alignment = Alignment::Natural;
    return a;
}

// Cuts at the first dash: Times-BoldItalic gives Times. A name without a dash, or starting with
// one, is returned whole.
QString RichText::familyFromFontName(const QString& fontName)
{
    const qsizetype dash = fontName.indexOf(QLatin1Char('-'));
    return dash > 0 ? fontName.left(dash) : fontName;
}

// Searches the style part for the word alone, so Foo-SemiBold is bold while Foo-Heavy is not.
bool RichText::fontNameIsBold(const QString& fontName)
{
    return styleOf(fontName).contains(QLatin1String("Bold"), Qt::CaseInsensitive);
}

bool RichText::fontNameIsItalic(const QString& fontName)
{
    const QString style = styleOf(fontName);
    return style.contains(QLatin1String("Italic"), Qt::CaseInsensitive)
        || style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive);
}

QString RichText::fontNameWithTraits(const QString& fontName, bool bold, bool italic)
{
    if (fontName.isEmpty())
        return fontName;
    // A name that already agrees is kept, which preserves styles such as Helvetica-Light.
    // Otherwise the whole style is replaced: made bold, that name becomes Helvetica-Bold, and
    // taking bold away again gives Helvetica.
    if (fontNameIsBold(fontName) == bold && fontNameIsItalic(fontName) == italic)
        return fontName;
    QString stem = familyFromFontName(fontName);
    // A PostScript name has no dash inside its family part.
    stem.remove(QLatin1Char('-'));
    if (!bold && !italic)
        return stem;
    // Asked of the full name, as the stem has lost any Oblique. Courier with both traits becomes
    // Courier-BoldOblique.
    const QLatin1String slant = prefersOblique(fontName) ? QLatin1String("Oblique") : QLatin1String("Italic");
    QString name = stem + QLatin1Char('-');
    if (bold)
        name += QLatin1String("Bold");
    if (italic)
        name += slant;
    return name;
}

RichText::Attributes RichText::normalized(Attributes a)
{
    // Comes before the font is looked at, so that an invalid size, now 12, does not by itself
    // bring in the fallback family.
    if (!std::isfinite(a.size) || a.size <= 0)
        a.size = implicitSize;
    // Attributes that say nothing about the font stay without a name; bold alone gives the family
    // Helvetica and then the name Helvetica-Bold.
    if (a.fontName.isEmpty() && a.family.isEmpty() && (a.bold || a.italic || a.size != implicitSize))
        a.family = implicitFamily;
    if (a.fontName.isEmpty() && !a.family.isEmpty())
        a.fontName = fontNameFromFamily(a.family, a.bold, a.italic);
    if (!a.fontName.isEmpty()) {
        // A trait counts when either the flag or the name has it: Times with bold set and
        // Times-Bold with it unset both end as Times-Bold and bold.
        a.bold = a.bold || fontNameIsBold(a.fontName);
        a.italic = a.italic || fontNameIsItalic(a.fontName);
        a.fontName = fontNameWithTraits(a.fontName, a.bold, a.italic);
        a.family = familyFromFontName(a.fontName);
    }
    // Colours held in another form, such as HSV or extended RGB, become plain RGB within 0 to 1,
    // so that the form alone does not keep runs apart. An invalid colour becomes none.
    auto plainColor = [](std::optional<QColor>& color) {
        if (!color)
            return;
        if (!color->isValid()) {
            color.reset();
            return;
        }
        float r, g, b, alpha;
        color->toRgb().getRgbF(&r, &g, &b, &alpha);
        color = QColor::fromRgbF(std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f),
                                 std::clamp(b, 0.0f, 1.0f), std::clamp(alpha, 0.0f, 1.0f));
    };
    plainColor(a.foreground);
    plainColor(a.background);
    if (a.kern && !std::isfinite(*a.kern))
        a.kern.reset();
    // A number outside the enumeration becomes no alignment, so blockFormat() stores only values
    // that blockAlignment() accepts.
    if (a.alignment && (int(*a.alignment) < 0 || int(*a.alignment) > int(Alignment::Natural)))
        a.alignment.reset();
    return a;
}
