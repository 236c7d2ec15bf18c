#include "library/Base64Decoder.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

std::optional<QByteArray> reference(const QByteArray& text)
{
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

// `text` fed in pieces of `piece` characters (0: whole).
std::optional<QByteArray> decoded(Base64Decoder& decoder, const QByteArray& text, qsizetype piece)
{
    decoder.reset();
    if (piece == 0)
        decoder.append(text.constData(), text.size());
    for (qsizetype at = 0; piece > 0 && at < text.size(); at += piece)
        decoder.append(text.constData() + at, std::min(piece, text.size() - at));
    return decoder.take();
}

// The decoder accepts and decodes exactly what Qt's strict decoding does,
// however the text is cut into pieces.
TEST(Base64Decoder, AgreesWithStrictDecodingHoweverTheTextIsCut)
{
    Base64Decoder decoder; // one for all: reset() must forget everything
    // Every text of up to six characters from a small alphabet with padding,
    // a character outside the alphabet, a space and a byte beyond ASCII.
    const QByteArray letters[] = {"Q", "w", "+", "=", "*", " ", "\xc3"};
    QList<QByteArray> texts{""};
    QList<QByteArray> level{""};
    for (int length = 1; length <= 6; ++length) {
        QList<QByteArray> next;
        for (const QByteArray& prefix : level) {
            for (const QByteArray& letter : letters)
                next.append(prefix + letter);
        }
        texts += next;
        level = next;
    }
    // And real texts of every length of content up to 40 bytes.
    for (int n = 0; n <= 40; ++n) {
        QByteArray bytes;
        for (int i = 0; i < n; ++i)
            bytes.append(char(i * 37 + n));
        texts.append(bytes.toBase64());
        texts.append(bytes.toBase64(QByteArray::OmitTrailingEquals));
        texts.append(bytes.toBase64() + "=");
        texts.append(bytes.toBase64().insert(bytes.toBase64().size() / 2, '\n'));
    }
    int accepted = 0;
    for (const QByteArray& text : texts) {
        const auto expected = reference(text);
        accepted += expected.has_value();
        for (qsizetype piece : {0, 1, 2, 3, 5})
            ASSERT_EQ(decoded(decoder, text, piece), expected) << text.constData() << " in pieces of " << piece;
    }
    EXPECT_GT(accepted, 1000); // the table holds both kinds
}

TEST(Base64Decoder, KeepsTheStartAndLengthOfTheTextForLogLines)
{
    Base64Decoder decoder;
    const QByteArray text = QByteArray(100, 'A') + "*";
    decoder.append(text.constData(), 60);
    decoder.append(text.constData() + 60, text.size() - 60);
    EXPECT_EQ(decoder.take(), std::nullopt);
    EXPECT_EQ(decoder.textLength(), 101);
    EXPECT_EQ(decoder.textStart(), QByteArray(64, 'A'));
    decoder.reset();
    EXPECT_EQ(decoder.textLength(), 0);
    EXPECT_EQ(decoder.take(), QByteArray());
}

} // namespace
