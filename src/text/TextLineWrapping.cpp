#include "text/TextLineWrapping.h"

#include "text/DesignFonts.h"
#include "text/TextLayoutFormats.h"

#include <QTextLayout>

#include <algorithm>
#include <limits>

namespace {

bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Where a new line must be inserted: the start of every laid-out line after
// the first of its paragraph. The first line of a paragraph follows a line
// terminator already (or starts the text), so it gets none.
QList<int> wrapPositions(const RichText& text, double width, WordBreaks words)
{
    QList<int> positions;
    const QString plain = text.plainText();
    for (const TextLines::Range& paragraph : TextLines::lineRanges(plain)) {
        if (paragraph.length == 0)
            continue;
        const auto layout = TextLayoutFormats::paragraphLayout(text, paragraph.start, paragraph.length,
                                                               words == WordBreaks::wholeWords
                                                                   ? QTextOption::WordWrap
                                                                   : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->beginLayout();
        bool first = true;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            if (!first)
                positions.append(paragraph.start + line.textStart());
            first = false;
        }
        layout->endLayout();
    }
    return positions;
}

} // namespace

RichText wrapAttributedText(const RichText& text, double width, WordBreaks words)
{
    if (text.isEmpty() || !(width > 10.0))
        return text;
    QList<int> positions = wrapPositions(text, width, words);
    const int length = text.length();
    positions.removeIf([length](int p) { return p <= 0 || p >= length; });
    if (positions.isEmpty())
        return text;
    std::sort(positions.begin(), positions.end());
    // Built in one pass, so a text of many lines costs its length and no
    // more. Each line break continues the run it follows, as one typed at
    // the end of that line would.
    const QString plain = text.plainText();
    QString wrappedText;
    wrappedText.reserve(plain.size() + positions.size());
    int from = 0;
    for (int p : std::as_const(positions)) {
        wrappedText.append(QStringView(plain).mid(from, p - from));
        wrappedText.append(QLatin1Char('\n'));
        from = p;
    }
    wrappedText.append(QStringView(plain).mid(from));
    // A run [s, e) moves by the breaks at or before s and takes in those
    // after s up to e.
    QList<RichText::Run> runs;
    runs.reserve(text.runs().size());
    auto next = positions.cbegin();
    qsizetype before = 0; // breaks at or before the run's start
    for (const RichText::Run& run : text.runs()) {
        while (next != positions.cend() && *next <= run.start) {
            ++next;
            ++before;
        }
        qsizetype within = 0;
        while (next != positions.cend() && *next <= run.start + run.length) {
            ++next;
            ++within;
        }
        runs.append({int(run.start + before), int(run.length + within), run.attributes});
        before += within;
    }
    return RichText(wrappedText, runs);
}

QList<RichText> enumerateAttributedSubstrings(const RichText& text)
{
    QList<RichText> pieces;
    for (const TextLines::Range& range : TextLines::lineRanges(text.plainText()))
        pieces.append(TextLines::substring(text, range.start, range.length));
    return pieces;
}

namespace TextLines {

QList<Range> lineRanges(const QString& text)
{
    QList<Range> ranges;
    const int n = int(text.size());
    int start = 0;
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (!isLineTerminator(c)) {
            ++i;
            continue;
        }
        ranges.append({start, i - start});
        // CR LF is one terminator.
        i += (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ? 2 : 1;
        start = i;
    }
    if (start < n)
        ranges.append({start, n - start});
    return ranges;
}

RichText substring(const RichText& text, int start, int length)
{
    const int from = std::clamp(start, 0, text.length());
    const int to = std::clamp(start + std::max(length, 0), from, text.length());
    QList<RichText::Run> runs;
    for (const RichText::Run& run : text.runs()) {
        const int a = std::max(run.start, from);
        const int b = std::min(run.start + run.length, to);
        if (b > a)
            runs.append({a - from, b - a, run.attributes});
    }
    return RichText(text.plainText().mid(from, to - from), runs);
}

} // namespace TextLines
