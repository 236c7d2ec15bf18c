/*
 * Checks that Base64Text stands for exactly the text it was made from, whether that text can be
 * held as decoded bytes or has to stay as characters. A table pairs texts with the bytes expected
 * for them; each text is built whole, joined from two halves and fed in small pieces, and the
 * results must be equal. Further tests compare equality with strcmp over all pairs of the table,
 * and check values made from random bytes against Qt's own encoder.
 */
#include "DocumentTestSupport.h"

#include <QRandomGenerator>

namespace {

struct Case {
    const char* text;
    std::optional<QByteArray> bytes; // none: kept as text
};

// A text has bytes here just when encoding those bytes gives the same text again. QQ== and QR==
// both decode to the single byte 0x41, but R leaves a set bit over that encoding would drop,
// giving QQ==, so QR== must stay text.
const Case cases[] = {
    {"", QByteArray()},
    {"QUJD", QByteArray("ABC")},
    {"QUI=", QByteArray("AB")},
    {"QQ==", QByteArray("A")},
    {"QUJDRA==", QByteArray("ABCD")},
    {"five", QByteArray::fromBase64("five")},
    {"QR==", std::nullopt},      // bits beyond the byte: another text would be written
    {"QUJ=", std::nullopt},
    {"QUJ", std::nullopt},       // not a whole group
    {"Q", std::nullopt},
    {"QQ=", std::nullopt},
    {"Q===", std::nullopt},
    {"=QUJ", std::nullopt},
    {"QQ==QUJD", std::nullopt},  // more after the padding
    {"QUJD\nREVG", std::nullopt},
    {"QUJD REVG", std::nullopt},
    {"QU-_", std::nullopt},
    {"QUJD\xc3\xa9", std::nullopt},
    {"a&b<", std::nullopt},
};

// Feeds `text` in pieces of `step` bytes the way the reader does: words
// through appendAsciiWord, other ASCII characters as text, and from the first
// byte beyond ASCII on, the whole rest as text.
Base64Text fedInPieces(const QByteArray& utf8, int step)
{
    Base64Text result;
    for (qsizetype at = 0; at < utf8.size(); at += step) {
        const QByteArray piece = utf8.mid(at, step);
        qsizetype i = 0;
        while (i < piece.size()) {
            // A result of 0 means no word was taken here, so the character goes in as text below;
            // either way i advances and the loop ends.
            const qsizetype taken = result.appendAsciiWord(piece.constData() + i, piece.size() - i);
            if (taken > 0) {
                i += taken;
                continue;
            }
            const QByteArray rest = piece.mid(i);
            if (static_cast<unsigned char>(rest[0]) < 0x80) {
                result.append(QString(QChar(rest[0])));
                ++i;
            } else {
                // The rest comes from the whole input, not from the piece, because a piece can end
                // inside a character: in pieces of 5, the é after QUJD has its two bytes in
                // different pieces.
                result.append(QString::fromUtf8(utf8.mid(at + i)));
                return result;
            }
        }
    }
    return result;
}

} // namespace

TEST(Base64Text, TextsReadBackCharacterForCharacter)
{
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        const Base64Text whole(text);
        EXPECT_EQ(whole.toString(), text);
        EXPECT_EQ(whole.toLatin1(), text.toLatin1());
        EXPECT_EQ(whole.size(), text.size());
        EXPECT_EQ(whole.isEmpty(), text.isEmpty());
        EXPECT_EQ(whole.bytes(), c.bytes);

        // However the text is put together, it is the same value.
        for (qsizetype split = 0; split <= text.size(); ++split) {
            // Splits at 0 and at the full size are included, so an empty half is tried on each
            // side.
            Base64Text joined(text.left(split));
            joined.append(text.mid(split));
            EXPECT_EQ(joined, whole) << "split at " << split;
            EXPECT_EQ(joined.toString(), text);
        }
        for (int step : {1, 2, 3, 5}) {
            const Base64Text fed = fedInPieces(QByteArray(c.text), step);
            EXPECT_EQ(fed, whole) << "pieces of " << step;
            EXPECT_EQ(fed.toString(), text);
        }
    }
}

TEST(Base64Text, EqualExactlyWhenTheTextsAre)
{
    for (const Case& a : cases) {
        for (const Case& b : cases) {
            EXPECT_EQ(Base64Text(a.text) == Base64Text(b.text), std::strcmp(a.text, b.text) == 0)
                << a.text << " / " << b.text;
        }
    }
    EXPECT_TRUE(Base64Text("QUJD") == QStringLiteral("QUJD"));
    EXPECT_FALSE(Base64Text("QUJD") == QStringLiteral("QUJE"));
}

TEST(Base64Text, BytesGiveTheStandardText)
{
    QRandomGenerator random(7);
    // Consecutive lengths cover all three remainders by 3, and so no padding, one = and two.
    for (int length = 0; length < 70; ++length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char& b : bytes)
            b = static_cast<char>(random.bounded(256));
        const QString text = QString::fromLatin1(bytes.toBase64());
        const Base64Text value = Base64Text::fromBytes(bytes);
        EXPECT_EQ(value.toString(), text) << length;
        EXPECT_EQ(value.size(), text.size());
        EXPECT_EQ(value, Base64Text(text));
        EXPECT_EQ(Base64Text(text).bytes(), bytes);

        QByteArray out("<");
        EXPECT_TRUE(value.appendEncodedTo(out));
        EXPECT_EQ(out, "<" + bytes.toBase64());
    }
    // A value kept as text has no bytes to encode: the call reports false and leaves what the
    // buffer already held.
    QByteArray out("<");
    EXPECT_FALSE(Base64Text("QR==").appendEncodedTo(out));
    EXPECT_EQ(out, "<");
}
