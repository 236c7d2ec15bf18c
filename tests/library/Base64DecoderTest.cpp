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

// Every text of up to six characters from a small alphabet with padding, a
// character outside the alphabet, a space and a byte beyond ASCII; and real
// texts of every length of content up to 40 bytes.
QList<QByteArray> sampleTexts()
{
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
    for (int n = 0; n <= 40; ++n) {
        QByteArray bytes;
        for (int i = 0; i < n; ++i)
            bytes.append(char(i * 37 + n));
        texts.append(bytes.toBase64());
        texts.append(bytes.toBase64(QByteArray::OmitTrailingEquals));
        texts.append(bytes.toBase64() + "=");
        texts.append(bytes.toBase64().insert(bytes.toBase64().size() / 2, '\n'));
    }
    return texts;
}

// The decoder accepts and decodes exactly what Qt's strict decoding does,
// however the text is cut into pieces.
TEST(Base64Decoder, AgreesWithStrictDecodingHoweverTheTextIsCut)
{
    Base64Decoder decoder; // one for all: reset() must forget everything
    const QList<QByteArray> texts = sampleTexts();
    int accepted = 0;
    for (const QByteArray& text : texts) {
        const auto expected = reference(text);
        accepted += expected.has_value();
        for (qsizetype piece : {0, 1, 2, 3, 5})
            ASSERT_EQ(decoded(decoder, text, piece), expected) << text.constData() << " in pieces of " << piece;
    }
    EXPECT_GT(accepted, 1000); // the table holds both kinds
}

// A run read from the middle of a document ends at the first byte that is no
// Base64 character (the alphabet and "="), which it does not take; what it
// decodes is what the run alone decodes to, however the document is cut.
TEST(Base64Decoder, ReadsARunToItsEndAsTheRunAloneDecodes)
{
    Base64Decoder decoder;
    for (const QByteArray& text : sampleTexts()) {
        const QByteArray document = text + "</Data>";
        const auto isRunCharacter = [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
                || c == '=';
        };
        qsizetype runEnd = 0;
        while (isRunCharacter(document[runEnd]))
            ++runEnd;
        const auto expected = reference(document.left(runEnd));
        for (qsizetype piece : {qsizetype(1), qsizetype(3), document.size()}) {
            decoder.reset();
            qsizetype at = 0;
            for (;;) {
                const qsizetype most = std::min(piece, document.size() - at);
                const qsizetype taken = decoder.appendRun(document.constData() + at, most);
                at += taken;
                if (taken < most)
                    break;
            }
            ASSERT_EQ(at, runEnd) << text.constData() << " in pieces of " << piece;
            EXPECT_EQ(Base64Decoder::runLength(document.constData(), document.size()), runEnd) << text.constData();
            ASSERT_EQ(decoder.take(), expected) << text.constData() << " in pieces of " << piece;
            EXPECT_EQ(decoder.textLength(), runEnd);
        }
    }
    // A text longer than the decoder's step, in one piece, then a short one
    // into the same decoder.
    QByteArray big(300000, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 251);
    const QByteArray encoded = big.toBase64() + "<";
    decoder.reset();
    EXPECT_EQ(decoder.appendRun(encoded.constData(), encoded.size()), encoded.size() - 1);
    EXPECT_EQ(decoder.take(), big);
    decoder.reset();
    EXPECT_EQ(decoder.appendRun("QUJD<", 5), 4);
    EXPECT_EQ(decoder.take(), QByteArray("ABC"));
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
