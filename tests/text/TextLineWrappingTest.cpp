/*
 * Checks the two functions that turn a rich text into lines. enumerateAttributedSubstrings cuts a
 * text at its line terminators, and wrapAttributedText inserts a break wherever the layout wraps
 * at a given width, so wrapping first and cutting second yields the lines as they are drawn. Both
 * must carry the characters' attributes over.
 */
#include "text/TextLineWrapping.h"

#include "TextTestSupport.h"

#include <gtest/gtest.h>

namespace {

QStringList plainPieces(const RichText& text)
{
    QStringList out;
    for (const RichText& piece : enumerateAttributedSubstrings(text))
        out << piece.plainText();
    return out;
}

} // namespace

TEST(TextLineWrapping, CutsAtEveryKindOfLineTerminator)
{
    // A terminator ends a line and does not open another: "A\n" gives one piece and "\n" one empty
    // piece, while an empty text gives none. "\r\n" counts as one terminator, otherwise an empty
    // piece would stand between A and B.
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("abc"), {QStringLiteral("abc")}},
        {QStringLiteral("A\nB"), {QStringLiteral("A"), QStringLiteral("B")}},
        {QStringLiteral("A\n"), {QStringLiteral("A")}},
        {QStringLiteral("\n"), {QString()}},
        {QStringLiteral("A\n\nB"), {QStringLiteral("A"), QString(), QStringLiteral("B")}},
        {QStringLiteral("A\r\nB"), {QStringLiteral("A"), QStringLiteral("B")}},
        {QStringLiteral("A\rB"), {QStringLiteral("A"), QStringLiteral("B")}},
        {QStringLiteral("A") + QChar(0x2028) + QStringLiteral("B") + QChar(0x2029) + QStringLiteral("C"),
         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plainPieces(TextTest::text(c.text)), c.lines) << c.text.toStdString();
}

TEST(TextLineWrapping, PiecesKeepTheirAttributes)
{
    // BOLD stands at 4 to 7 of the text. A piece counts its characters from 0 again, so in the
    // second piece the bold part is 0 to 3.
    RichText text = TextTest::text(QStringLiteral("one\nBOLDplain"));
    text = text.withAttributes(4, 4, [](RichText::Attributes& a) { a.bold = true; });
    const QList<RichText> pieces = enumerateAttributedSubstrings(text);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_FALSE(pieces[0].attributesAt(0).bold);
    EXPECT_TRUE(pieces[1].attributesAt(0).bold);
    EXPECT_TRUE(pieces[1].attributesAt(3).bold);
    EXPECT_FALSE(pieces[1].attributesAt(4).bold);
    EXPECT_EQ(pieces[1].plainText(), QStringLiteral("BOLDplain"));
}

TEST(TextLineWrapping, InsertsBreaksOnlyWhereTheLayoutWraps)
{
    // 24-point Helvetica: "Hello" is about 57 points wide, "Hello world" about 123.
    const struct {
        const char* what;
        QString text;
        double width;
        QString wrapped;
    } cases[] = {
        {"fits on one line", QStringLiteral("Hello world"), 400, QStringLiteral("Hello world")},
        {"width of 10 points or less", QStringLiteral("Hello world"), 10, QStringLiteral("Hello world")},
        {"two words on two lines", QStringLiteral("Hello world"), 90, QStringLiteral("Hello \nworld")},
        {"paragraph breaks stay single", QStringLiteral("Hello\nworld"), 400, QStringLiteral("Hello\nworld")},
        {"a blank line is the user's", QStringLiteral("A\n\nB"), 400, QStringLiteral("A\n\nB")},
        {"a wrap inside each paragraph", QStringLiteral("Hello world\nHello world"), 90,
         QStringLiteral("Hello \nworld\nHello \nworld")},
    };
    for (const auto& c : cases) {
        // At 90 points Hello fits and Hello world does not, so the break goes in after the space,
        // which stays. At 10 points nothing is wrapped, although the text is far wider.
        const RichText text = TextTest::text(c.text, QStringLiteral("Helvetica"), 24);
        EXPECT_EQ(wrapAttributedText(text, c.width).plainText(), c.wrapped) << c.what;
    }
}

TEST(TextLineWrapping, AWordWiderThanTheWidthBreaksInsideTheWord)
{
    const RichText word = TextTest::text(QStringLiteral("Congratulations"), QStringLiteral("Helvetica"), 24);
    const QStringList lines = plainPieces(wrapAttributedText(word, 60));
    // The word is too wide for 60 points, so breaks fall between its letters. Joining the lines
    // with nothing between them shows that no letter is lost or doubled.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.join(QString()), QStringLiteral("Congratulations"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.isEmpty());
}

TEST(TextLineWrapping, InsertedBreaksTakeTheAttributesBeforeThem)
{
    RichText text = TextTest::text(QStringLiteral("Hello world"), QStringLiteral("Helvetica"), 24);
    text = text.withAttributes(0, 6, [](RichText::Attributes& a) { a.foreground = QColor(255, 0, 0); });
    const RichText wrapped = wrapAttributedText(text, 90);
    ASSERT_EQ(wrapped.plainText(), QStringLiteral("Hello \nworld"));
    // The inserted break is character 6 and takes the red of the space at 5. The w moves from 6 to
    // 7 and keeps its own colour.
    EXPECT_EQ(wrapped.attributesAt(6).foreground, QColor(255, 0, 0));
    EXPECT_EQ(wrapped.attributesAt(7), text.attributesAt(6));
}
