/*
 * Exercises the keyed-archive reader, the binary plist validator and the writer, with fixture
 * files and with rich text built in code. The file name sorts the fixtures: those starting with
 * malformed_ must give an error and no rich text, the others must decode and survive encoding and
 * decoding unchanged. One test damages a good archive by cuts and bit flips. Run positions and
 * lengths are in UTF-16 code units, as QString counts them, so an emoji takes two.
 */
#include "RichTextPrinting.h"

#include "platform/BinaryPlistValidator.h"
#include "platform/KeyedArchive.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

const QString fixtureDir = QStringLiteral(QUILLORY_FIXTURES "/richtext");

// A missing file is recorded as a failure but does not stop the caller, which goes on with empty
// bytes.
QByteArray readFixture(const QString& name)
{
    QFile file(fixtureDir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name.toStdString();
    return file.readAll();
}

// Picks by the malformed_ prefix, in name order. A plist added to the folder joins the matching
// tests without a change here.
QStringList fixtures(bool malformed)
{
    QStringList out;
    const QStringList names = QDir(fixtureDir).entryList({QStringLiteral("*.plist")}, QDir::Files, QDir::Name);
    for (const QString& name : names)
        if (name.startsWith(QLatin1String("malformed_")) == malformed)
            out.append(name);
    return out;
}

} // namespace

TEST(KeyedArchiveFixtures, EveryFixtureDecodesAndSurvivesOurWriter)
{
    const QStringList names = fixtures(false);
    // A floor on the count: with a wrong or empty folder the loop would check nothing and still
    // pass.
    ASSERT_GE(names.size(), 11);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const KeyedArchive::DecodeResult result = KeyedArchive::decode(readFixture(name));
        EXPECT_TRUE(result.opened);
        ASSERT_TRUE(result.richText) << result.error.toStdString();
        // The fixture's own bytes are not compared with ours; only the decoded value has to match,
        // and our bytes have to match a second encoding of it.
        const QByteArray ours = KeyedArchive::encode(*result.richText);
        ASSERT_FALSE(ours.isEmpty());
        const std::optional<RichText> back = KeyedArchive::decodeRichText(ours);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, *result.richText);
        EXPECT_EQ(KeyedArchive::encode(*back), ours) << "writing is deterministic";
    }
}

TEST(KeyedArchiveFixtures, WhatTheFixturesHold)
{
    // The full expected values are checked against each fixture's JSON by the
    // plistlib test; these pin the cases the reader is most likely to get wrong.
    const std::optional<RichText> surrogates = KeyedArchive::decodeRichText(readFixture(QStringLiteral("surrogates.plist")));
    ASSERT_TRUE(surrogates);
    EXPECT_EQ(surrogates->plainText(), QStringLiteral("Grüße 😀 café ☕"));
    ASSERT_EQ(surrogates->runs().size(), 5);
    // "Grüße " fills units 0 to 5, so the emoji's run starts at 6 and covers its two surrogates.
    EXPECT_EQ(surrogates->runs()[1].start, 6);
    EXPECT_EQ(surrogates->runs()[1].length, 2);
    EXPECT_EQ(surrogates->runs()[1].attributes.fontName, QStringLiteral("AppleColorEmoji"));
    EXPECT_TRUE(surrogates->runs()[3].attributes.italic);

    const std::optional<RichText> oneRun = KeyedArchive::decodeRichText(readFixture(QStringLiteral("one_run.plist")));
    ASSERT_TRUE(oneRun);
    ASSERT_EQ(oneRun->runs().size(), 1);
    const RichText::Attributes& a = oneRun->runs().first().attributes;
    EXPECT_EQ(a.fontName, QStringLiteral("Helvetica"));
    EXPECT_EQ(a.size, 24.0);
    EXPECT_EQ(a.foreground, QColor(0, 0, 0));
    EXPECT_EQ(a.alignment, RichText::Alignment::Center);

    const std::optional<RichText> missingInfo = KeyedArchive::decodeRichText(readFixture(QStringLiteral("missing_info.plist")));
    ASSERT_TRUE(missingInfo);
    ASSERT_EQ(missingInfo->runs().size(), 1);
    EXPECT_EQ(missingInfo->runs().first().attributes.fontName, QStringLiteral("Helvetica-Bold"));

    const std::optional<RichText> empty = KeyedArchive::decodeRichText(readFixture(QStringLiteral("empty_text.plist")));
    ASSERT_TRUE(empty) << "an empty text is a rich text, not none";
    EXPECT_TRUE(empty->isEmpty());
}

TEST(KeyedArchiveMalformed, EveryMalformedFixtureGivesNoRichText)
{
    const QStringList names = fixtures(true);
    // As above, guards against a loop that passes because it found no fixtures.
    ASSERT_GE(names.size(), 15);
    for (const QString& name : names) {
        const KeyedArchive::DecodeResult result = KeyedArchive::decode(readFixture(name));
        EXPECT_FALSE(result.richText) << name.toStdString();
        EXPECT_FALSE(result.error.isEmpty()) << name.toStdString();
    }
    // Opened, but the root is something else: the document reader tells these apart.
    EXPECT_TRUE(KeyedArchive::decode(readFixture(QStringLiteral("malformed_root_not_attributed_string.plist"))).opened);
    EXPECT_FALSE(KeyedArchive::decode(readFixture(QStringLiteral("malformed_four_bytes.plist"))).opened);
    EXPECT_FALSE(KeyedArchive::decode(QByteArray()).opened);
}

TEST(KeyedArchiveMalformed, EveryTruncationAndManyBitFlipsAreSurvived)
{
    const QByteArray good = readFixture(QStringLiteral("colors.plist"));
    // Tries each proper prefix, from no bytes up to one short of the whole. A binary plist keeps
    // its trailer at the very end, so a cut at any point loses part of it.
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_FALSE(KeyedArchive::decodeRichText(good.left(n))) << "prefix of " << n << " bytes";

    // Damaged archives may still hold text; what matters is that nothing
    // crashes (the sanitizer build watches) and what is read can be written.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 3000; ++round) {
        // Each round starts from the intact archive, so damage does not build up, and the fixed
        // seed makes a failing round repeatable.
        QByteArray bytes = good;
        // One to three flips, since bounded(3) gives 0 to 2. Two flips may hit the same bit and
        // cancel out, so a round can also leave the archive whole.
        for (int flips = 1 + int(random.bounded(3)); flips > 0; --flips)
            bytes[random.bounded(int(bytes.size()))] ^= char(1 << random.bounded(8));
        const std::optional<RichText> text = KeyedArchive::decodeRichText(bytes);
        if (text) {
            // Compares optionals, so a second read that gives nothing fails too.
            EXPECT_EQ(KeyedArchive::decodeRichText(KeyedArchive::encode(*text)), text);
        }
    }
}

TEST(KeyedArchiveValidator, RefusesWhatLibplistWouldChokeOn)
{
    const QByteArray good = readFixture(QStringLiteral("one_run.plist"));
    // An empty string means accepted; otherwise the result is the reason for refusal.
    EXPECT_EQ(BinaryPlistValidator::check(good), QString());

    BinaryPlistValidator::Limits small;
    // One byte below the size of a file just accepted, so only this limit can be the cause.
    // Resetting the limits before the next two checks keeps each of them on its own.
    small.maxBytes = good.size() - 1;
    EXPECT_FALSE(BinaryPlistValidator::check(good, small).isEmpty());
    small = {};
    small.maxObjects = 5;
    EXPECT_FALSE(BinaryPlistValidator::check(good, small).isEmpty());
    small = {};
    small.maxDepth = 3;
    EXPECT_FALSE(BinaryPlistValidator::check(good, small).isEmpty());

    struct Case {
        const char* fixture;
        const char* reason;
    } cases[] = {
        {"malformed_deep_nesting.plist", "nested too deeply"},
        {"malformed_shared_expansion.plist", "too large"},
        {"malformed_self_reference.plist", "cycle"},
        {"malformed_huge_object_count.plist", "object count"},
        {"malformed_offset_outside.plist", "outside"},
    };
    // Runs with the default limits and looks for a part of the reason, so each fixture must be
    // refused on its own ground and not by some other check.
    for (const Case& c : cases)
        EXPECT_TRUE(BinaryPlistValidator::check(readFixture(QString::fromLatin1(c.fixture))).contains(QLatin1String(c.reason)))
            << c.fixture << ": " << BinaryPlistValidator::check(readFixture(QString::fromLatin1(c.fixture))).toStdString();
}

TEST(KeyedArchiveWriter, EveryAttributeReadsBackEqual)
{
    RichText::Attributes title = font(QStringLiteral("Georgia-BoldItalic"), 30.5);
    title.foreground = QColor(12, 34, 56, 78);
    title.background = QColor(250, 240, 230);
    title.alignment = RichText::Alignment::Center;
    title.kern = -0.75;
    RichText::Attributes body = font(QStringLiteral("Helvetica"), 11);
    body.underline = 9;
    body.strikethrough = 1;
    body.kern = 0.0;
    body.alignment = RichText::Alignment::Natural;
    RichText::Attributes bare; // no attributes at all
    const QString text = QStringLiteral("Title\nbody text ünïcödé 😀\nplain");
    const RichText original(text, QList<RichText::Run>{{0, 6, title}, {6, 21, body}, {27, 5, bare}});
    ASSERT_EQ(original.runs().size(), 3);

    const std::optional<RichText> back = KeyedArchive::decodeRichText(KeyedArchive::encode(original));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, original);

    // The edges: no text at all, text without attributes, and a single character with many.
    for (const RichText& value : {RichText(), RichText(QStringLiteral("one"), bare), RichText(QStringLiteral("x"), title)}) {
        const std::optional<RichText> again = KeyedArchive::decodeRichText(KeyedArchive::encode(value));
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, value);
    }
}

TEST(KeyedArchiveWriter, ManyRunsAndLongRunsUseTheArrayForm)
{
    // 300 alternating runs, a run longer than one varint byte, and two
    // dictionaries shared by all of them.
    const RichText::Attributes a = font(QStringLiteral("Helvetica"), 12);
    const RichText::Attributes b = font(QStringLiteral("Helvetica-Bold"), 12);
    QList<RichText::Run> runs;
    QString text;
    // Neighbouring runs alternate between the two fonts, so they stay 300 separate runs. Lengths
    // cycle through 1, 2 and 3, except for run 7 with 1000, which is beyond the 127 that one
    // varint byte holds.
    for (int i = 0; i < 300; ++i) {
        const int length = i == 7 ? 1000 : 1 + i % 3;
        // The start is the text's length before this run's letters are added, so the append has to
        // come second.
        runs.append({int(text.size()), length, i % 2 ? b : a});
        text += QString(length, QLatin1Char('a' + i % 26));
    }
    const RichText original(text, runs);
    ASSERT_EQ(original.runs().size(), 300);
    const QByteArray bytes = KeyedArchive::encode(original);
    // The text is 1598 ASCII characters, so the limit is 3598 bytes. The spare 2000 would leave
    // under 7 bytes for each of 300 runs, too few for a dictionary apiece.
    EXPECT_LT(bytes.size(), text.size() + 2000) << "dictionaries are shared, not repeated";
    const std::optional<RichText> back = KeyedArchive::decodeRichText(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, original);
}

TEST(KeyedArchiveWriter, TextTheLibraryCannotStoreKeepsItsLength)
{
    // NUL characters and unpaired surrogates cannot pass through libplist's
    // strings; they come back as U+FFFD so that every run stays in place.
    QString text = QStringLiteral("a_b_c");
    text[1] = QChar(0);
    text[3] = QChar(0xD800);
    // The first run ends with the NUL and the second holds the lone surrogate. Each is replaced by
    // exactly one unit; dropping the NUL instead would shift the second run.
    const RichText original(text, QList<RichText::Run>{{0, 2, font(QStringLiteral("Helvetica"), 12)},
                                                       {2, 3, font(QStringLiteral("Helvetica-Bold"), 12)}});
    const std::optional<RichText> back = KeyedArchive::decodeRichText(KeyedArchive::encode(original));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->plainText(), QStringLiteral("a\uFFFDb\uFFFDc"));
    EXPECT_EQ(back->runs(), original.runs());
}
