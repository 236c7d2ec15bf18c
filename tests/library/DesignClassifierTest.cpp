/*
 * Holds the quick text scan of a design (classify and its helpers) against the full parse of the
 * same bytes. Documents are built as text by design or savedDesign, altered by replacing bytes,
 * and run through tables of named cases. Most of the tables end in expectOneReadingAgrees, which
 * ties classifyUsable to classify and to whether the design can be used. The last two tests take
 * that answer from QMRFFile::parse and impossiblePagesReason, so the library offers what the
 * window would open.
 */
#include "document/DrawablePages.h"
#include "document/QMRFFile.h"
#include "library/DesignClassifier.h"

#include "SavedDesign.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The sides of a page of five by seven inches at the default layout scale.
#define PAGE_SIDES "<LayoutWidth>20480.0</LayoutWidth><LayoutHeight>28672.0</LayoutHeight>"

// A design document in the saved single-line form, with one site per angle,
// all of `siteType` (8: text).
QByteArray design(const QStringList& angles, const QString& exProps, int siteType = 8)
{
    QString sites;
    for (const QString& angle : angles) {
        // The angle goes in as text, so malformed numbers such as 1.2.3 can be tried. Each arg
        // call fills the lowest marker left: the angle takes %1 and the site type then takes %2,
        // although %2 stands first.
        sites += QStringLiteral("<Site><Type>%2</Type><Status>0</Status><Placement><Length>100.0</Length>"
                                "<Breadth>20.0</Breadth><Pivot><x>1.0</x><y>2.0</y></Pivot>"
                                "<BaselineAngle>0.0</BaselineAngle><Skew>0.0</Skew><AngleRange>%1</AngleRange>"
                                "<Type>0</Type><Stretch>0</Stretch></Placement></Site>")
                     .arg(angle)
                     .arg(siteType);
    }
    // With no LayoutInch in the text the default scale applies: 20480 / 5 and 28672 / 7 both give
    // 4096 units to the inch. The sites and exProps are passed in one arg call, so a percent sign
    // in one is not taken for the marker of the other. The exProps land after the card; the page
    // has an empty ExProps of its own.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
                          "<ZEDocument xmlns=\"x\" version=\"1\" modelType=\"ZEGC\"><Resource></Resource>"
                          "<GreetingCard><Panel>" PAGE_SIDES "<SiteCount>%1</SiteCount>%2<ExProps><dict /></ExProps></Panel>"
                          "</GreetingCard>%3</ZEDocument>")
        .arg(angles.size())
        .arg(sites, exProps)
        .toUtf8();
}

// The inner text is not escaped, so that a case can put entities and broken references straight
// into the document.
QString searchProps(const QString& inner)
{
    return QStringLiteral("<ExProps><dict><key>searchText</key><string>%1</string></dict></ExProps>").arg(inner);
}

// The classification taken in the one reading that also checks the design is
// usable is the scan's, and is given exactly when the design is `usable`.
void expectOneReadingAgrees(const QByteArray& bytes, bool usable)
{
    // The counter is a running total, so the difference is what counts. It is checked before
    // classify is called again below, and that call cannot disturb it.
    const qint64 before = DesignClassifier::documentReads();
    const std::optional<DesignClassification> once = DesignClassifier::classifyUsable(bytes);
    EXPECT_EQ(DesignClassifier::documentReads() - before, 1);
    if (usable)
        EXPECT_EQ(once, DesignClassifier::classify(bytes));
    else
        EXPECT_EQ(once, std::nullopt);
}

// An absent search means that no search text is found, which is also the answer for text of
// nothing but white space.
struct Case {
    const char* name;
    QByteArray bytes;
    bool arc;
    std::optional<QString> search;
    bool usable = true; // reads as a design with a page
};

TEST(DesignClassifier, TableOfDesigns)
{
    const QString birthday = searchProps(QStringLiteral("Birthday"));
    // The stray byte goes in just before the closing tag of the search text. The angle of 12.5
    // would count as arc text, yet the case expects none: bytes that are not UTF-8 yield no
    // classification at all.
    QByteArray latin1 = design({QStringLiteral("12.5")}, searchProps(QStringLiteral("Caf")));
    latin1.insert(latin1.indexOf("</string>"), "\xe9"); // "é" in Latin-1: not UTF-8

    // An angle counts when it is above zero and written as digits with at most one point, so 5.
    // and .5 match while 1.5e+20 does not. One such site is enough, whatever stands before it. In
    // the search text references are decoded once and trimming comes after, so &#32; leaves
    // nothing, and &amp;lt; becomes &lt; and stays so. The x of a hexadecimal reference must be
    // small. Unknown references are kept by the scan but make the document unreadable, hence not
    // usable.
    const std::vector<Case> cases = {
        {"all angles zero", design({"0.0", "0.0"}, birthday), false, QStringLiteral("Birthday")},
        {"one angle 12.5 among zeros", design({"0.0", "12.5", "0.0"}, birthday), true, QStringLiteral("Birthday")},
        {"negative angle does not match", design({"-10"}, birthday), false, QStringLiteral("Birthday")},
        {"negative then positive", design({"-10.0", "3.0"}, birthday), true, QStringLiteral("Birthday")},
        {"exponent form does not match", design({"1e-05"}, birthday), false, QStringLiteral("Birthday")},
        {"exponent with mantissa", design({"1.5e+20"}, birthday), false, QStringLiteral("Birthday")},
        {"two points are no number", design({"1.2.3"}, birthday), false, QStringLiteral("Birthday")},
        {"a point alone is no number", design({"."}, birthday), false, QStringLiteral("Birthday")},
        {"trailing point", design({"5."}, birthday), true, QStringLiteral("Birthday")},
        {"leading point", design({".5"}, birthday), true, QStringLiteral("Birthday")},
        {"bad value then good one", design({"1.2.3", "0.25"}, birthday), true, QStringLiteral("Birthday")},
        {"no search key", design({"0.0"}, QString()), false, std::nullopt},
        {"blank search text", design({"7.0"}, searchProps(QStringLiteral(" \n\t "))), true, std::nullopt},
        {"trimmed search text", design({}, searchProps(QStringLiteral("  Birthday balloons\n"))), false,
         QStringLiteral("Birthday balloons")},
        {"entities decoded", design({}, searchProps(QStringLiteral("Cats &amp; dogs &lt;3 &quot;hi&quot; &apos;x&apos; &gt;"))),
         false, QStringLiteral("Cats & dogs <3 \"hi\" 'x' >")},
        {"character references", design({}, searchProps(QStringLiteral("Caf&#233; &#x1F382; &#X41;"))), false,
         QStringLiteral("Café \U0001F382 &#X41;")},
        {"decoded once only", design({}, searchProps(QStringLiteral("a &amp;lt; b"))), false, QStringLiteral("a &lt; b")},
        {"unknown and broken references kept", design({}, searchProps(QStringLiteral("&nbsp; &#0; &#xD800; & x; &#12a;"))),
         false, QStringLiteral("&nbsp; &#0; &#xD800; & x; &#12a;"), false},
        {"reference to a space is trimmed", design({}, searchProps(QStringLiteral("&#32;"))), false, std::nullopt},
        {"not UTF-8", latin1, false, std::nullopt, false},
        {"empty bytes", QByteArray(), false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DesignClassification result = DesignClassifier::classify(c.bytes);
        EXPECT_EQ(result.hasArcText, c.arc);
        EXPECT_EQ(result.searchText, c.search);
        expectOneReadingAgrees(c.bytes, c.usable);
    }
}

// A design is found by its kind and fold as its document names them: a
// folded card by the folds it prints with and its own, other kinds by their
// name as it reads.
TEST(DesignClassifier, KindTextFromTheProjectAndCardType)
{
    // A null argument leaves its element out altogether, which is not the same as an empty one.
    const auto body = [](const char* project, const char* cardType) {
        return QByteArray("<?xml version=\"1.0\"?><ZEDocument modelType=\"ZEGC\"><Resource></Resource><GreetingCard>")
               + (project ? QByteArray("<ProjectType>") + project + "</ProjectType>" : QByteArray())
               + (cardType ? QByteArray("<CardType>") + cardType + "</CardType>" : QByteArray())
               + "<PanelCount>1</PanelCount><Panel>" PAGE_SIDES "<SiteCount>0</SiteCount></Panel></GreetingCard></ZEDocument>";
    };
    const QString folds = QStringLiteral(" folded card single fold half fold quarter fold");
    struct KindCase {
        const char* name;
        QByteArray bytes;
        std::optional<QString> kind;
    };
    // Card type 1 adds the top fold and 2 the side fold; 4, or no type, adds neither but keeps the
    // shared folds. The type matters for folded kinds alone: a Postcard of type 2 stays a plain
    // Postcard. A kind that is not known gives no text, not its raw name.
    const KindCase cases[] = {
        {"a tall top-fold greeting card", body("Greeting Card", "1"), "Greeting Card" + folds + " top fold"},
        {"a wide side-fold invitation", body("Invitation", "2"), "Invitation" + folds + " side fold"},
        {"a half card folds as the others", body("PhotoGreetingCard", "4"), "Photo Greeting Card" + folds},
        {"a folded card of no card type", body("Greeting Card", nullptr), "Greeting Card" + folds},
        {"a postcard has no fold", body("Postcard", "2"), QStringLiteral("Postcard")},
        {"two words run together read apart", body("PhotoCard", "2"), QStringLiteral("Photo Card")},
        {"an entity in the kind", body("Business&#32;Card", "2"), QStringLiteral("Business Card")},
        {"an unknown kind", body("Poster", "1"), std::nullopt},
        {"no kind at all", body(nullptr, "1"), std::nullopt},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesignClassifier::classify(c.bytes).kindText, c.kind);
        // Holds for the unknown and the missing kind too: having no kind text does not keep a
        // design from being offered.
        ASSERT_TRUE(DesignClassifier::classifyUsable(c.bytes).has_value());
        expectOneReadingAgrees(c.bytes, true);
    }
    // The texts of the table of designs above name no kind.
    EXPECT_EQ(DesignClassifier::classify(design({"0.0"}, searchProps("x"))).kindText, std::nullopt);
}

// The search works on loose text and needs no well-formed document. The key is matched with its
// exact case, and a string left open gives nothing, not the rest of the text.
TEST(DesignClassifier, SearchTextMarkersAreLookedForInOrder)
{
    // The first <string> after the key, wherever it stands; a string before the key is not it.
    EXPECT_EQ(DesignClassifier::searchText(QStringLiteral("<string>no</string><key>searchText</key><x/><string>yes</string>")),
              QStringLiteral("yes"));
    EXPECT_EQ(DesignClassifier::searchText(QStringLiteral("<key>searchText</key><string>open")), std::nullopt);
    EXPECT_EQ(DesignClassifier::searchText(QStringLiteral("<key>SearchText</key><string>x</string>")), std::nullopt);
}

// The number must run from the opening tag right up to the closing one, so a single space after
// 12.5 spoils the match, as does a tag in another case. A failed start does not end the scan: in
// the last line the second opening tag still matches.
TEST(DesignClassifier, AngleRangeMustBeClosedDirectly)
{
    EXPECT_FALSE(DesignClassifier::hasArcText(QStringLiteral("<AngleRange>12.5 </AngleRange>")));
    EXPECT_FALSE(DesignClassifier::hasArcText(QStringLiteral("<AngleRange>12.5</anglerange>")));
    EXPECT_FALSE(DesignClassifier::hasArcText(QStringLiteral("<angleRange>12.5</angleRange>")));
    EXPECT_TRUE(DesignClassifier::hasArcText(QStringLiteral("<AngleRange><AngleRange>0.01</AngleRange>")));
}

TEST(DesignClassifier, TheTwoDefinitionsOfArcTextSideBySide)
{
    // The synchronisation's scan and the grid's parse agree on ordinary
    // designs and differ where DesignClassifier.h says.
    QByteArray exponent = savedDesign({{8, 0.0}, {8, 0.25}});
    const QByteArray quarter = "<AngleRange>0.25</AngleRange>";
    // Without this check a changed number format in savedDesign would leave the replacement
    // without effect, and the exponent case would test the plain form.
    ASSERT_TRUE(exponent.contains(quarter));
    exponent.replace(quarter, "<AngleRange>2.5e-01</AngleRange>");

    struct ArcCase {
        const char* what;
        QByteArray bytes;
        bool scan;
        std::optional<bool> parse;
        bool usable = true;
    };
    // The scan takes an angle from a site of whatever type, the parse from text alone, so the bent
    // graphic and shape divide them. 2.5e-01 is the same 0.25 to the parse, but the scan does not
    // match an exponent. Bytes that are no document give the parse no answer, while the scan still
    // finds the 5.
    const std::vector<ArcCase> cases = {
        {"flat text", savedDesign({{8, 0.0}, {512, 0.0}}), false, false},
        {"flat and bent text", savedDesign({{8, 0.0}, {8, 12.5}}), true, true},
        {"negative angle", savedDesign({{8, -3.0}}), false, false},
        {"a bent graphic and shape", savedDesign({{512, 12.5}, {1024, 3.0}}), true, false},
        {"exponent form", exponent, false, true},
        {"not a document", QByteArray("<html><AngleRange>5</AngleRange>"), true, std::nullopt, false},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DesignClassifier::classify(c.bytes).hasArcText, c.scan);
        EXPECT_EQ(DesignClassifier::documentHasArcText(c.bytes), c.parse);
        expectOneReadingAgrees(c.bytes, c.usable);
    }
}

// Designs at the edge of reading: the pages read without building the
// document are the pages a full reading gives, it fails where that fails,
// and the design is offered exactly when the window opens it onto a page.
TEST(DesignClassifier, PagesAreReadAsAFullReadingFindsThem)
{
    const QByteArray whole = savedDesign({{8, 12.5}, {512, 0.0}});
    // Replaces each occurrence, so a change to <Panel> reaches both pages. The check makes sure
    // that there was something to replace; it is an EXPECT because an ASSERT cannot stand in a
    // function that returns a value.
    const auto withBody = [&](const QByteArray& from, const QByteArray& to) {
        QByteArray bytes = whole;
        EXPECT_TRUE(bytes.contains(from)) << from.constData();
        return bytes.replace(from, to);
    };

    struct PageCase {
        const char* name;
        QByteArray bytes;
        std::optional<qsizetype> pages; // none: does not read
    };
    // The added 8 is the length of </Panel>, so that case ends right after the last page with the
    // outer tags still open. A page counts wherever it stands in the document, which is why one
    // before the card makes 3. In the resolution in pieces, &#55; is the digit 7, so 0 stands
    // before the inner tag and 72 after it. A resolution of 0 still reads as two pages; whether
    // the design opens is decided separately below.
    const std::vector<PageCase> cases = {
        {"two pages", whole, 2},
        {"no page", design({}, QString()).replace("<Panel>" PAGE_SIDES "<SiteCount>0</SiteCount><ExProps><dict /></ExProps></Panel>", ""), 0},
        {"cut short", whole.left(whole.size() * 2 / 3), std::nullopt},
        {"cut after its last page", whole.left(whole.lastIndexOf("</Panel>") + 8), std::nullopt},
        // Each page holding one inside it gives way to the one inside.
        {"a page inside each page", withBody("<Panel>", "<Panel><Panel></Panel>"), 2},
        {"an empty page", withBody("<PanelCount>", "<Panel/><PanelCount>"), 3},
        {"a page under another name is none", design({}, QString()).replace("Panel>", "x:Panel>").replace("<ZEDocument", "<ZEDocument xmlns:x=\"y\""), 0},
        {"a page outside the card", withBody("<Resource>", "<Panel></Panel><Resource>"), 3},
        {"values that are no numbers", withBody("<SiteCount>2</SiteCount>", "<SiteCount>many</SiteCount>"), 2},
        {"a site naming a file that is not there",
         withBody("<Site>", "<Site><MiscGraphicFile>Graphics/none/missing.pdf</MiscGraphicFile>"), 2},
        {"text keyed in data that does not decode", withBody("<Site>", "<Site><KeyedData>!!not Base64!!</KeyedData>"), 2},
        {"a bare ampersand", withBody("<Site>", "<Site><SiteUUID>Mom & Dad</SiteUUID>"), 2},
        {"another root", QByteArray("<Card><Panel></Panel></Card>"), std::nullopt},
        {"a document type", QByteArray("<!DOCTYPE ZEDocument><ZEDocument><Panel/></ZEDocument>"), std::nullopt},
        {"nothing", QByteArray(), std::nullopt},
        // The values of the pages as the reader takes them.
        {"no resolution nor scale", withBody("<DPI>96.0</DPI>", "").replace("<LayoutInch>4096.0</LayoutInch>", ""), 2},
        {"a resolution that is no number", withBody("<DPI>96.0</DPI>", "<DPI>high</DPI>"), 2},
        {"a resolution of 0", withBody("<DPI>96.0</DPI>", "<DPI>0</DPI>"), 2},
        {"a resolution in pieces around a tag", withBody("<DPI>96.0</DPI>", "<DPI>0<x/>&#55;2</DPI>"), 2},
        {"a resolution taken from its last piece", withBody("<DPI>96.0</DPI>", "<DPI>72<x/></DPI>"), 2},
        {"a resolution with line breaks", withBody("<DPI>96.0</DPI>", "<DPI>\n0\n</DPI>"), 2},
        {"the sides of no page", withBody("<Resource>", "<LayoutWidth>0</LayoutWidth><Resource>"), 2},
        {"sides inside a site", withBody("<Site>", "<Site><LayoutHeight>-1</LayoutHeight>"), 2},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pages = QMRFFile::readPages(c.bytes);
        const auto read = QMRFFile::parse(c.bytes);
        // Both readings must agree on success before value or error is taken from either. On
        // failure they must also give the same error.
        ASSERT_EQ(read.hasValue(), c.pages.has_value());
        ASSERT_EQ(pages.hasValue(), c.pages.has_value());
        if (c.pages) {
            EXPECT_EQ(read.value().zedocument.greetingCard.panels.size(), *c.pages);
            EXPECT_EQ(pages.value(), read.value().pages());
        } else {
            EXPECT_TRUE(pages.error() == read.error()) << qPrintable(pages.error().description);
        }
        // The order matters: the value may be touched only once the parse has succeeded. A
        // document that reads but has no page does not open, so it must not be offered.
        const bool opens = read.hasValue() && !read.value().zedocument.greetingCard.panels.isEmpty()
                           && !impossiblePagesReason(read.value());
        expectOneReadingAgrees(c.bytes, opens);
    }
}

// A design whose pages the window refuses to draw is never offered, like
// one that does not read; the same design with sane pages is.
TEST(DesignClassifier, DesignsWithImpossiblePagesAreNotOffered)
{
    const QByteArray good = savedDesign({{8, 0.0}});
    // Unlike withBody above, this changes the first occurrence alone, so a single bad value has to
    // be enough for a refusal.
    const auto with = [&](const QByteArray& from, const QByteArray& to) {
        QByteArray bytes = good;
        EXPECT_TRUE(bytes.contains(from)) << from.constData();
        return bytes.replace(bytes.indexOf(from), from.size(), to);
    };
    // Each case spoils one value of a design that is otherwise good. The width of 1e15 at 4096
    // units to the inch would be about 244 billion inches, against 5 in the good design.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"a resolution of 0", with("<DPI>96.0</DPI>", "<DPI>0.0</DPI>")},
        {"a layout scale below 0", with("<LayoutInch>4096.0</LayoutInch>", "<LayoutInch>-4096.0</LayoutInch>")},
        {"a page of negative width", with("<LayoutWidth>20480.0</LayoutWidth>", "<LayoutWidth>-20480.0</LayoutWidth>")},
        {"a page of no height", with("<LayoutHeight>28672.0</LayoutHeight>", "<LayoutHeight>0.0</LayoutHeight>")},
        {"a page too large", with("<LayoutWidth>20480.0</LayoutWidth>", "<LayoutWidth>1e15</LayoutWidth>")},
        {"a page of no number", with("<LayoutHeight>28672.0</LayoutHeight>", "<LayoutHeight>nan</LayoutHeight>")},
    };
    // The unchanged design is usable, so each refusal below comes from the one value replaced.
    ASSERT_TRUE(DesignClassifier::classifyUsable(good).has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = QMRFFile::parse(c.bytes);
        // The document itself still reads, even with nan as a height; the refusal must come from
        // its pages.
        ASSERT_TRUE(read.hasValue());
        ASSERT_TRUE(impossiblePagesReason(read.value()).has_value()); // the window refuses it
        expectOneReadingAgrees(c.bytes, false);
    }
}

} // namespace
