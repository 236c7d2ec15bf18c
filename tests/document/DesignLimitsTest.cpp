/*
 * Checks that numbers and texts beyond what a design may hold are refused or left out with a
 * stated reason, and that those within the limits come back whole. Each test starts from
 * limitsCard, a small document within the limits, and alters part of it. It then either serializes
 * and parses in this process, or writes a file, runs qmrf-tool on it and looks at the exit code,
 * the output and the file left behind. The messages are quoted literally, so rewording one means
 * changing it here as well.
 */
#include "DocumentTestSupport.h"

#include "document/DesignLimits.h"
#include "platform/KeyedArchive.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>

using namespace testdoc;

namespace {

const QString limitsTool = QStringLiteral(QUILLORY_BINARY_DIR "/tools/qmrf-tool/qmrf-tool");

struct LimitsToolRun {
    int code = -1;
    QString err;
    QString out;
};

LimitsToolRun runLimitsTool(const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start(limitsTool, args);
    if (!input.isEmpty())
        process.write(input);
    // Closing the channel after the input tells a tool that reads standard input that nothing more
    // will come; otherwise it could wait for more until the time below runs out.
    process.closeWriteChannel();
    // Five minutes, because some tests hand the tool texts of many millions of characters.
    process.waitForFinished(300000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()),
            QString::fromUtf8(process.readAllStandardOutput())};
}

// A card of 3.5 x 2 inches at 4096 layout units an inch: a text, a shape
// and a picture.
QMRFFile limitsCard()
{
    // Tests rely on the order in which the sites are appended: sites[0] is the text and sites[1]
    // the shape. They also rely on the ids TEXT, SHAPE and PICTURE.
    QMRFFile file;
    auto& card = file.zedocument.greetingCard;
    card.layoutInch = 4096;
    card.dpi = 96;
    Panel panel;
    // This is 14336 layout units, the width quoted by the message expected for a page whose height
    // is no number.
    panel.layoutWidth = 3.5 * 4096;
    panel.layoutHeight = 2 * 4096;
    Site text = plainSite(QStringLiteral("TEXT"));
    text.type = 8;
    text.status = 8;
    RichText::Attributes attributes = RichText::defaultAttributes();
    attributes.size = 14;
    text.keyedData = RichText(QStringLiteral("Mom"), attributes);
    Site shape = plainSite(QStringLiteral("SHAPE"));
    shape.type = 1024;
    shape.status = 1024;
    shape.fillColor = Site::FillColor{0.2, 0.4, 0.6, 1};
    shape.outlineColor = Site::OutlineColor{0, 0, 0, 1};
    shape.outlineThickness = 1;
    panel.sites.append(text);
    panel.sites.append(shape);
    panel.sites.append(plainSite(QStringLiteral("PICTURE")));
    panel.siteCount = 3;
    card.panels.append(panel);
    card.panelCount = 1;
    return file;
}

void writeLimitsDocument(const QString& path, const QMRFFile& file)
{
    QFile out(path);
    // A failed assertion returns from this helper alone; the test that called it carries on with
    // the failure recorded.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(serialized(file));
}

Site& limitsSite(QMRFFile& file, const QString& id)
{
    for (Site& site : file.zedocument.greetingCard.panels[0].sites) {
        if (site.siteUUID == id)
            return site;
    }
    // An unknown id fails the test, but a reference still has to be returned, so the first site
    // stands in for it. The panel must therefore have at least one site.
    ADD_FAILURE() << "no site " << id.toStdString();
    return file.zedocument.greetingCard.panels[0].sites[0];
}

void setLimitsFontSize(QMRFFile& file, double size)
{
    Site& text = limitsSite(file, QStringLiteral("TEXT"));
    // The change covers the text from its first character to its last, so each run gets the new
    // size. The result is assigned back to the site, as withAttributes hands over the changed text
    // rather than altering it in place.
    text.keyedData = text.keyedData->withAttributes(0, text.keyedData->length(),
                                                    [size](RichText::Attributes& a) { a.size = size; });
}

constexpr double limitsNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Whatever text the writer writes, the reader reads back whole: a long text
// in ASCII, a long one beyond it (spelt in UTF-16 inside), and one with the
// most runs and formattings a text may have.
TEST(DesignLimits, EveryTextTheWriterWritesIsReadBack)
{
    RichText::Attributes plain = RichText::defaultAttributes();
    QList<RichText::Run> runs;
    const int styles = int(DesignLimits::maximumTextStyles);
    const int runCount = int(DesignLimits::maximumTextRuns);
    for (int i = 0; i < runCount; ++i) {
        RichText::Attributes a = plain;
        // Size and kerning together make each style distinct: style 1 is 9 pt with kerning 0, and
        // style 91 is 9 pt again but with kerning 0.25. Neighbouring runs take successive styles,
        // so they do not look alike and cannot be joined into fewer.
        const int style = i % styles;
        a.size = 8 + style % 90;
        a.foreground = QColor::fromRgb(QRgb(0xff000000u | quint32(style) * 2654435761u));
        a.kern = (style / 90) * 0.25;
        // Run i covers the two characters from i * 2 on, so the runs follow each other without a
        // gap and fill a text of 2 * runCount characters exactly.
        runs.append({i * 2, 2, a});
    }
    const struct {
        const char* name;
        RichText text;
    } cases[] = {
        {"9,000,000 ASCII characters", RichText(QString(9'000'000, QLatin1Char('x')), plain)},
        {"5,000,000 characters beyond ASCII", RichText(QString(5'000'000, QChar(0x00e9)), plain)},
        {"the most runs and formattings", RichText(QString(2 * runCount, QLatin1Char('y')), runs)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text must count as storable to begin with, or the round trip below would prove
        // nothing about the limits.
        ASSERT_FALSE(DesignLimits::unstorableTextReason(c.text).has_value());
        QMRFFile file = limitsCard();
        file.zedocument.greetingCard.panels[0].sites[0].keyedData = c.text;
        const auto read = QMRFFile::parse(serialized(file));
        ASSERT_TRUE(read);
        const auto& text = read->zedocument.greetingCard.panels[0].sites[0].keyedData;
        // A document can parse well and still come back without its text, so a successful read is
        // not enough.
        ASSERT_TRUE(text.has_value()) << "the text was lost";
        EXPECT_EQ(text->length(), c.text.length());
        EXPECT_TRUE(*text == c.text);
    }
}

// `qmrf-tool edit`'s text: a text of 9,000,000 characters is saved and read
// back whole; one longer than any text may be is refused with its reason
// before anything changes, and the file keeps what it had.
TEST(DesignLimits, TheToolsTextIsSavedWholeOrRefusedWithItsReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.qmrf"));
    writeLimitsDocument(path, limitsCard());
    const QByteArray longest(9'000'000, 'w');
    // The commands go to standard input, one to a line; the file changes through the save at the
    // end.
    LimitsToolRun run = runLimitsTool({QStringLiteral("edit"), path}, "text TEXT " + longest + "\nsave\n");
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto read = QMRFFile::parse(file.readAll());
    file.close();
    ASSERT_TRUE(read);
    const auto& text = read->zedocument.greetingCard.panels[0].sites[0].keyedData;
    ASSERT_TRUE(text.has_value()) << "the text was lost";
    EXPECT_EQ(text->length(), 9'000'000);

    // So is any edit that would leave a number no design may hold.
    const QByteArray tooLong(DesignLimits::maximumTextLength + 1, 'w');
    // Both edits are meant to be refused, and the save still follows. The file read back below
    // must therefore hold the earlier text and the earlier outline.
    run = runLimitsTool({QStringLiteral("edit"), path},
                        "text TEXT " + tooLong + "\nshape-style SHAPE #FF0000FF #000000FF 1e308\nsave\n");
    // The length named is one above the 16777216 allowed. Just the start of the output is shown on
    // a failure, to keep the report short.
    EXPECT_TRUE(run.out.contains(QLatin1String("the text cannot be held: its text is 16777217 characters long")))
        << run.out.left(400).toStdString();
    EXPECT_TRUE(run.out.contains(QLatin1String(
        "site SHAPE would be left out: its outline thickness is not a number of points an outline can have")))
        << run.out.left(400).toStdString();
    // The file was closed after the first read; opening it anew reads what the second run left on
    // disk.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    read = QMRFFile::parse(file.readAll());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->zedocument.greetingCard.panels[0].sites[0].keyedData->length(), 9'000'000);
    // The thickness is still the 1 that limitsCard gave the shape, not the 1e308 asked for.
    EXPECT_EQ(read->zedocument.greetingCard.panels[0].sites[1].outlineThickness, 1.0);
}

// A text beyond what the reader takes is refused by the writer with its
// reason, before anything is written, rather than saved to be lost.
TEST(DesignLimits, TheWriterRefusesATextTheReaderCouldNotTake)
{
    QMRFFile file = limitsCard();
    file.zedocument.greetingCard.panels[0].sites[0].keyedData =
        RichText(QString(DesignLimits::maximumTextLength + 1, QLatin1Char('x')), RichText::defaultAttributes());
    const auto bytes = file.serialize();
    // The refusal comes back as an error in the result, with no bytes at all rather than a
    // document lacking its text.
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().description,
              QStringLiteral("A text cannot be saved: its text is 16777217 characters long, more than the 16777216 a "
                             "text can hold."));
}

// One impossible number of each kind, too small, too large or no number:
// `qmrf-tool roundtrip` leaves the object out and names it (with what the
// window says), or refuses the pages with their reason; it never writes the
// number back.
TEST(DesignLimits, RoundtripLeavesOutOrRefusesEveryImpossibleNumber)
{
    // Each case damages a fresh card. An impossible number in a site costs that site alone, and
    // the tool ends with 0; one in the pages or their scale affects the whole document, so the
    // tool ends with 1 and writes no file.
    const struct Case {
        const char* name;
        std::function<void(QMRFFile&)> damage;
        const char* says; // the word on standard error
        bool refused;     // the pages: nothing is written
    } cases[] = {
        {"turn no number", [](QMRFFile& f) { limitsSite(f, "TEXT").placement.baselineAngle = limitsNaN; },
         "1 text was left out: its turn or slant is not a number or is larger than any angle.", false},
        {"turn too large", [](QMRFFile& f) { limitsSite(f, "SHAPE").placement.baselineAngle = 1e308; },
         "1 shape was left out: its turn or slant is not a number or is larger than any angle.", false},
        {"turn too small", [](QMRFFile& f) { limitsSite(f, "SHAPE").placement.baselineAngle = -1e308; },
         "1 shape was left out: its turn or slant", false},
        {"skew no number", [](QMRFFile& f) { limitsSite(f, "PICTURE").placement.skew = limitsNaN; },
         "1 picture was left out: its turn or slant", false},
        {"skew too large", [](QMRFFile& f) { limitsSite(f, "PICTURE").placement.skew = 1e308; },
         "1 picture was left out: its turn or slant", false},
        {"skew too small", [](QMRFFile& f) { limitsSite(f, "PICTURE").placement.skew = -1e308; },
         "1 picture was left out: its turn or slant", false},
        {"widths below 0",
         [](QMRFFile& f) {
             // Turning the sign on all three sites also checks how the message counts several
             // kinds in one sentence.
             for (Site& site : f.zedocument.greetingCard.panels[0].sites)
                 site.placement.length = -site.placement.length;
         },
         "1 text, 1 picture and 1 shape were left out: their width or height is below 0.", false},
        {"font size too large", [](QMRFFile& f) { setLimitsFontSize(f, 1e308); },
         "1 text was left out: its font size (1e+308 pt) is not between 1 and 10000 pt.", false},
        {"font size larger than type", [](QMRFFile& f) { setLimitsFontSize(f, 100000); },
         "1 text was left out: its font size (100000 pt) is not between 1 and 10000 pt.", false},
        // (A size of 0 or below is no size: the archive's reader gives such a
        // run the default size.)
        {"font size too small", [](QMRFFile& f) { setLimitsFontSize(f, 0.01); },
         "1 text was left out: its font size (0.01 pt) is not between 1 and 10000 pt.", false},
        {"colour no number", [](QMRFFile& f) { limitsSite(f, "SHAPE").fillColor->greenComponent = limitsNaN; },
         "1 shape was left out: its colour has a component that is not a number between 0 and 1.", false},
        {"colour too large", [](QMRFFile& f) { limitsSite(f, "SHAPE").outlineColor->redComponent = 1e308; },
         "1 shape was left out: its colour has a component", false},
        {"colour too small", [](QMRFFile& f) { limitsSite(f, "SHAPE").fillColor->blueComponent = -1; },
         "1 shape was left out: its colour has a component", false},
        {"resolution and scale beyond any page",
         [](QMRFFile& f) {
             // Both numbers are impossible here, and the message expected is the one about the
             // resolution.
             f.zedocument.greetingCard.dpi = 1e308;
             f.zedocument.greetingCard.layoutInch = 1e-308;
         },
         "its resolution (DPI 1e+308) is not between 1 and 10000", true},
        {"resolution no number", [](QMRFFile& f) { f.zedocument.greetingCard.dpi = limitsNaN; },
         "its resolution (DPI nan) is not above 0", true},
        {"resolution too small", [](QMRFFile& f) { f.zedocument.greetingCard.dpi = 0.5; },
         "its resolution (DPI 0.5) is not between 1 and 10000", true},
        {"scale too small", [](QMRFFile& f) { f.zedocument.greetingCard.layoutInch = 1e-308; },
         "its layout scale (LayoutInch 1e-308) is not between 1 and 1e+06", true},
        {"scale too large", [](QMRFFile& f) { f.zedocument.greetingCard.layoutInch = 1e12; },
         "its layout scale (LayoutInch 1e+12) is not between 1 and 1e+06", true},
        {"page too large", [](QMRFFile& f) { f.zedocument.greetingCard.panels[0].layoutWidth = 100000.0 * 4096; },
         "page 1 is 100000 by 2 inches, larger than any page can be", true},
        {"page too small",
         [](QMRFFile& f) {
             // Sides are stored in layout units, 4096 to the inch on this card, so this is the
             // 0.001 inches that the message names.
             f.zedocument.greetingCard.panels[0].layoutWidth = 0.001 * 4096;
             f.zedocument.greetingCard.panels[0].layoutHeight = 0.001 * 4096;
         },
         "page 1 is 0.001 by 0.001 inches, smaller than any page can be (0.1 inches a side at the least)", true},
        {"page no number", [](QMRFFile& f) { f.zedocument.greetingCard.panels[0].layoutHeight = limitsNaN; },
         "page 1 is 14336 by nan layout units: a page's sides must be above 0", true},
    };
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.qmrf"));
    const QString out = dir.filePath(QStringLiteral("out.qmrf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by the case before would make a refused case look as if it had written
        // something.
        QFile::remove(out);
        QMRFFile file = limitsCard();
        c.damage(file);
        writeLimitsDocument(in, file);
        const LimitsToolRun roundtrip = runLimitsTool({QStringLiteral("roundtrip"), in, out});
        EXPECT_TRUE(roundtrip.err.contains(QLatin1String(c.says))) << roundtrip.err.toStdString();
        // Dumping gives the same message but ends with 0 even for the cases where roundtrip
        // refuses to write, since dump has no document to save.
        const LimitsToolRun dump = runLimitsTool({QStringLiteral("dump"), in});
        EXPECT_EQ(dump.code, 0);
        EXPECT_TRUE(dump.err.contains(QLatin1String(c.says))) << dump.err.toStdString();
        if (c.refused) {
            EXPECT_EQ(roundtrip.code, 1);
            EXPECT_FALSE(QFile::exists(out));
            continue;
        }
        EXPECT_EQ(roundtrip.code, 0);
        QFile written(out);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const auto read = QMRFFile::parse(written.readAll());
        ASSERT_TRUE(read);
        const auto& sites = read->zedocument.greetingCard.panels[0].sites;
        // At least one of the card's three sites must be gone; where all widths are negative, none
        // is left and the loop below has nothing to check.
        EXPECT_LT(sites.size(), 3);
        for (const Site& site : sites)
            EXPECT_EQ(DesignLimits::impossibleSiteReason(site), QString()) << site.id().toStdString();
    }
    // A card within every limit goes through untouched and unremarked.
    writeLimitsDocument(in, limitsCard());
    const LimitsToolRun clean = runLimitsTool({QStringLiteral("roundtrip"), in, out});
    EXPECT_EQ(clean.code, 0);
    // Standard error must be wholly empty, so a needless warning about a good card fails here too.
    EXPECT_EQ(clean.err, QString());
}

namespace {

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table.
quint32 limitsCrc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        // The cast keeps a byte such as 0x89 from being widened as a negative number, which would
        // also flip the upper 24 bits.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header states `side` by `side` pixels (its data is one pixel's).
QByteArray pngStating(quint32 side)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG");
    // In a PNG the width stands at byte 16 and the height at byte 20, after the 8-byte signature
    // and the header chunk's length and type. Both have four bytes, highest first: 65000 is
    // written as 00 00 FD E8.
    for (int at : {16, 20}) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((side >> (24 - 8 * i)) & 0xff);
    }
    // The checksum covers the chunk's type and its 13 bytes of data, 17 bytes from byte 12 on, and
    // is stored right after them at byte 29. Without a new one, a decoder could turn the picture
    // down for a damaged header before its size mattered.
    const quint32 crc = limitsCrc32(png.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    return png;
}

} // namespace

// A picture inside a design that states more pixels than any picture may
// have is named as the design opens, in the tool as in the window, rather
// than left out with no word but the image library's.
TEST(DesignLimits, APictureTooLargeToDrawIsNamed)
{
    QTemporaryDir dir;
    QMRFFile file = limitsCard();
    Site& picture = limitsSite(file, QStringLiteral("PICTURE"));
    // The ResID in this path matches the resID of the entry added below; that ties the site to the
    // embedded picture.
    picture.miscGraphicFile = QStringLiteral("/Photos/big.png?ResID=BIG");
    QMRFFile::Resource::GraphicData::DataEntry entry;
    entry.resID = QStringLiteral("BIG");
    entry.dataBase64 = Base64Text::fromBytes(pngStating(65000));
    file.zedocument.resource.graphicData.entries.append(entry);
    file.zedocument.resource.graphicData.dataCount = 1;
    const QString in = dir.filePath(QStringLiteral("big.qmrf"));
    writeLimitsDocument(in, file);
    const LimitsToolRun render =
        runLimitsTool({QStringLiteral("render"), in, dir.filePath(QStringLiteral("page.png"))});
    // A picture that cannot be drawn does not make rendering fail: the tool ends with 0 and
    // reports it on standard error.
    EXPECT_EQ(render.code, 0) << render.err.toStdString();
    EXPECT_TRUE(render.err.contains(
        QLatin1String("1 picture cannot be drawn: it is 65000 by 65000 pixels, more than the 130000000 a picture may have.")))
        << render.err.toStdString();

    // One within the limit is drawn without a word.
    file.zedocument.resource.graphicData.entries[0].dataBase64 = Base64Text::fromBytes(pngStating(1));
    // The header now states the one pixel the data really has, so the stated size is what sets
    // this file apart from the first.
    writeLimitsDocument(in, file);
    const LimitsToolRun small = runLimitsTool({QStringLiteral("render"), in, dir.filePath(QStringLiteral("page.png"))});
    EXPECT_EQ(small.code, 0);
    EXPECT_FALSE(small.err.contains(QLatin1String("cannot be drawn"))) << small.err.toStdString();
}

// A file holding a text longer than any text may be (made by another
// program: the reader takes it) is not written again by `roundtrip` with it,
// nor without a word: the text is left out and named, as the window does.
TEST(DesignLimits, RoundtripNamesATextTooLongToHold)
{
    QTemporaryDir dir;
    const RichText huge(QString(DesignLimits::maximumTextLength + 1, QLatin1Char('h')), RichText::defaultAttributes());
    const struct {
        const char* name;
        QByteArray keyedData;
        int code;
        const char* says;
    } cases[] = {
        {"too long", KeyedArchive::encode(huge).toBase64(), 0,
         "1 text was left out: its text is 16777217 characters long, more than the 16777216 a text can hold."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The writer refuses a text this long, so a good card is serialized first and the
        // oversized archive is then put into its bytes in place of the card's own text.
        QByteArray bytes = serialized(limitsCard());
        // sizeof counts the closing null of the literal, hence the 1 taken off: the text begins 11
        // characters after the start of the tag.
        const qsizetype start = bytes.indexOf("<KeyedData>") + qsizetype(sizeof("<KeyedData>") - 1);
        const qsizetype end = bytes.indexOf("</KeyedData>");
        // This also catches tags that are not there: both searches give -1 then, which makes start
        // 10 and end -1.
        ASSERT_GT(end, start);
        bytes.replace(start, end - start, c.keyedData);
        const QString in = dir.filePath(QStringLiteral("text.qmrf"));
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const QString out = dir.filePath(QStringLiteral("out.qmrf"));
        QFile::remove(out);
        const LimitsToolRun run = runLimitsTool({QStringLiteral("roundtrip"), in, out});
        EXPECT_EQ(run.code, c.code);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
        EXPECT_EQ(QFile::exists(out), c.code == 0);
    }
}
