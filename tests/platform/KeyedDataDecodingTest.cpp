/*
 * Checks how a site's raw text field becomes rich text, and which log lines are written on the
 * way. A helper captures standard output around one decoding call and returns the text together
 * with the lines, so a test can tell by the log which path was taken. A missing or empty field
 * gives nothing, and an archive in Base64 is read directly. When no rich text comes out of the
 * bytes, the raw string itself is tried as plain words. The last test leaves the helper aside and
 * decodes on several threads under one capture.
 */
#include "RichTextPrinting.h"

#include "document/KeyedDataDecoding.h"
#include "platform/KeyedArchive.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

QByteArray readFixture(const char* name)
{
    QFile file(QStringLiteral(QUILLORY_FIXTURES "/richtext/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return file.readAll();
}

struct Decoded {
    std::optional<RichText> text;
    QStringList lines;
};

// GoogleTest allows one capture of standard output at a time, so this must not run inside another
// capture. Skipping empty parts drops the piece after the final newline, so the list holds just
// the messages.
Decoded decode(const std::optional<QString>& raw, const QString& site = QStringLiteral("SITE-1"))
{
    testing::internal::CaptureStdout();
    Decoded out;
    out.text = KeyedDataDecoding::decodeSiteText(raw, site);
    out.lines = QString::fromStdString(testing::internal::GetCapturedStdout()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return out;
}

} // namespace

TEST(KeyedDataDecoding, AnArchiveInBase64IsReadInTheFirstAttempt)
{
    const QByteArray archive = readFixture("one_run.plist");
    // The surrounding whitespace counts in the logged raw length, 4 characters more than the
    // Base64, but does not disturb decoding: the byte count equals the archive's.
    const QString raw = QStringLiteral("\n  ") + QString::fromLatin1(archive.toBase64()) + QStringLiteral("\n");
    const Decoded d = decode(raw);
    ASSERT_TRUE(d.text);
    EXPECT_EQ(*d.text, *KeyedArchive::decodeRichText(archive));
    EXPECT_EQ(d.lines, (QStringList{
                           QStringLiteral("🔍 TEXT DEBUG: Processing text site SITE-1"),
                           QStringLiteral("🔍 TEXT DEBUG: Raw keyedData length: %1").arg(raw.size()),
                           QStringLiteral("🔍 TEXT DEBUG: Base64 data size: %1 bytes").arg(archive.size()),
                           QStringLiteral("✅ TEXT DEBUG: Successfully decoded keyedData: 15 characters"),
                       }));
}

TEST(KeyedDataDecoding, TheLogCountsWholeCharactersAndNeverShowsThem)
{
    // 60 characters, each an emoji of two code units: counted as 60, and no
    // word of the design reaches the line.
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("😀");
    const QString raw = KeyedDataDecoding::encodeSiteText(RichText(text, RichText::Attributes()));
    ASSERT_FALSE(raw.isEmpty());
    const Decoded d = decode(raw);
    ASSERT_TRUE(d.text);
    EXPECT_EQ(d.lines.last(), QStringLiteral("✅ TEXT DEBUG: Successfully decoded keyedData: 60 characters"));
    for (const QString& line : d.lines)
        EXPECT_FALSE(line.contains(QStringLiteral("😀"))) << line.toStdString();
}

TEST(KeyedDataDecoding, MissingTextAndTheSiteName)
{
    // No value and an empty value are treated alike: no text, and one line that names the site.
    for (const std::optional<QString>& raw : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const Decoded d = decode(raw, QStringLiteral("unknown"));
        EXPECT_FALSE(d.text);
        EXPECT_EQ(d.lines, QStringList{QStringLiteral("🔍 TEXT DEBUG: No rawKeyedDataBase64 for site unknown")});
    }
}

TEST(KeyedDataDecoding, AnOpenedArchiveWithoutAttributedStringFallsBack)
{
    // After "nil" the fallback looks at the Base64 text itself: with a slash,
    // plus or equals sign it gives nothing, otherwise the text is taken as words.
    for (const char* name : {"malformed_root_not_attributed_string.plist", "malformed_string_is_number.plist"}) {
        const QString raw = QString::fromLatin1(readFixture(name).toBase64());
        const Decoded d = decode(raw);
        // Guards the index below; the result of the unarchiving is the fourth line, after the
        // three that open each attempt.
        ASSERT_GE(d.lines.size(), 4);
        EXPECT_EQ(d.lines[3], QStringLiteral("✅ TEXT DEBUG: Successfully decoded keyedData: nil"));
        // Whether the Base64 has such marks depends on the fixture's bytes, with = appearing only
        // as padding, so the expectation is worked out from the string instead of being fixed per
        // file.
        const bool hasMarks = raw.contains(QLatin1Char('=')) || raw.contains(QLatin1Char('/')) || raw.contains(QLatin1Char('+'));
        EXPECT_EQ(d.text.has_value(), !hasMarks) << name;
        if (d.text) {
            EXPECT_EQ(d.text->plainText(), raw);
        }
    }
}

TEST(KeyedDataDecoding, BytesThatAreNoArchiveTryBothUnarchivers)
{
    // "abcd" is valid Base64 (three bytes) and also plain words.
    const Decoded d = decode(QStringLiteral("abcd"));
    // Two lines more than a successful decode: both unarchivers report their failure before the
    // fallback reports its text.
    ASSERT_EQ(d.lines.size(), 6);
    EXPECT_EQ(d.lines[2], QStringLiteral("🔍 TEXT DEBUG: Base64 data size: 3 bytes"));
    EXPECT_TRUE(d.lines[3].startsWith(QStringLiteral("❌ TEXT DEBUG: Legacy unarchiver failed: "))) << d.lines[3].toStdString();
    EXPECT_TRUE(d.lines[4].startsWith(QStringLiteral("❌ TEXT DEBUG: Modern unarchiver failed: "))) << d.lines[4].toStdString();
    EXPECT_EQ(d.lines[5], QStringLiteral("🔄 TEXT DEBUG: Created fallback text: 4 characters"));
    ASSERT_TRUE(d.text);
    EXPECT_EQ(*d.text, RichText(QStringLiteral("abcd"), RichText::defaultAttributes()));
}

TEST(KeyedDataDecoding, PlainWordsBecomeTextInTheDefaultAttributes)
{
    // The fallback keeps what stands before the first brace, trimmed, so "Hello {there}" gives
    // "Hello". An equals sign, slash or plus anywhere refuses the whole string, even inside the
    // braces: the second row has one after NSFont and gives nothing, while the third has none and
    // keeps its words. Nothing before the brace, or only blanks, gives no text either.
    struct Case {
        QString raw;
        std::optional<QString> text;
    } cases[] = {
        {QStringLiteral("Hello there"), QStringLiteral("Hello there")},
        {QStringLiteral("  Hello there \n{\n    NSFont = \"Helvetica 12.00 pt. P [] (0x1) fobj=0x1, spc=3.33\";\n}"), std::nullopt},
        {QStringLiteral("Hello there\n{\n    NSColor \"black\"\n}"), QStringLiteral("Hello there")},
        {QStringLiteral("Hello {there}"), QStringLiteral("Hello")},
        {QStringLiteral("a+b"), std::nullopt},
        {QStringLiteral("one/two"), std::nullopt},
        {QStringLiteral("{only braces}"), std::nullopt},
        {QStringLiteral(" \n "), std::nullopt},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(c.raw);
        // Must stop the test on a mismatch, because the lines below dereference the decoded text.
        ASSERT_EQ(d.text.has_value(), c.text.has_value()) << c.raw.toStdString();
        if (c.text) {
            EXPECT_EQ(d.text->plainText(), *c.text);
            EXPECT_EQ(d.text->attributesAt(0), RichText::defaultAttributes());
            EXPECT_EQ(d.text->attributesAt(0).size, 13.0);
            EXPECT_EQ(d.lines.last(), QStringLiteral("🔄 TEXT DEBUG: Created fallback text: %1 characters")
                                          .arg(c.text->size()));
            // The log may give the length of the words but not the words themselves.
            EXPECT_FALSE(d.lines.join('\n').contains(*c.text));
        }
    }
}

TEST(KeyedDataDecoding, LengthsCountCharactersAsTheyAreSeen)
{
    // A CR LF pair and an emoji are one character each.
    const Decoded d = decode(QStringLiteral("Hi\r\nthere 😀"));
    ASSERT_GE(d.lines.size(), 2);
    // "Hi" 2, the CR LF pair 1, "there" 5, the space 1 and the emoji 1 make 10, where QString's
    // size would be 12.
    EXPECT_EQ(d.lines[1], QStringLiteral("🔍 TEXT DEBUG: Raw keyedData length: 10"));
    ASSERT_TRUE(d.text);
    EXPECT_EQ(d.text->plainText(), QStringLiteral("Hi\r\nthere 😀"));
}

TEST(KeyedDataDecoding, WhatIsWrittenReadsBack)
{
    RichText::Attributes a;
    a.fontName = QStringLiteral("Helvetica-Bold");
    a.size = 18;
    a.foreground = QColor(10, 20, 30);
    // Units 0 to 5 are "Season", so the italic covers that word alone and the archive has to carry
    // a change of attributes inside the text.
    const RichText text = RichText(QStringLiteral("Season's greetings"), a).withAttributes(0, 6, [](RichText::Attributes& x) { x.italic = true; });
    const QString base64 = KeyedDataDecoding::encodeSiteText(text);
    EXPECT_FALSE(base64.contains(QLatin1Char('\n')));
    const Decoded d = decode(base64);
    ASSERT_TRUE(d.text);
    EXPECT_EQ(*d.text, text);

    // An empty text must be written as a real archive, not as an empty string, which would read
    // back as no text.
    const Decoded empty = decode(KeyedDataDecoding::encodeSiteText(RichText()));
    ASSERT_TRUE(empty.text);
    EXPECT_TRUE(empty.text->isEmpty());
}

TEST(KeyedDataDecoding, LinesFromParallelDecodesStayWhole)
{
    // Documents are read on several threads at once; each message must still
    // come out as a line of its own.
    constexpr int threads = 4;
    constexpr int rounds = 2000;
    testing::internal::CaptureStdout();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            const QString site = QStringLiteral("SITE-%1").arg(t);
            for (int i = 0; i < rounds; ++i)
                KeyedDataDecoding::decodeSiteText(std::nullopt, site);
        });
    }
    // All workers must finish before the capture is taken, or their remaining lines would be
    // missing from it.
    for (std::thread& worker : workers)
        worker.join();
    const QStringList lines = QString::fromStdString(testing::internal::GetCapturedStdout()).split(QLatin1Char('\n'));
    // Empty parts are kept here, so the newline after the last message adds one empty piece: 4 ×
    // 2000 lines give 8001. The loop below stops before that piece.
    ASSERT_EQ(lines.size(), threads * rounds + 1);
    // Anchored at both ends, so two messages run together or one cut short do not match. One digit
    // is enough while there are at most ten threads.
    const QRegularExpression whole(QStringLiteral("^🔍 TEXT DEBUG: No rawKeyedDataBase64 for site SITE-[0-9]$"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        ASSERT_TRUE(whole.match(lines.at(i)).hasMatch()) << "line " << i << ": " << lines.at(i).toStdString();
}
