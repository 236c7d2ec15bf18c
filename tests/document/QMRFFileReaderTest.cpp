/*
 * Feeds documents to QMRFFile::parse and checks what arrives in the model: values and their
 * contexts, repairs, fallbacks, errors, and how much memory the result shares. Most inputs are
 * small XML texts put together by document() and siteDocument(), which supply the surroundings a
 * value needs to be kept; others are fixtures, or the writer's own output with parts replaced.
 * parsed() turns a failed read into a test failure and hands back an empty document, and
 * onlySite() does likewise for a missing site, so later checks still run. The tables run case by
 * case under SCOPED_TRACE, which names the case in each failure.
 */
#include "DocumentTestSupport.h"

#include <QRandomGenerator>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>
#include <tuple>

using namespace testdoc;

namespace {

// The opening is 111 bytes long and has no line break. The truncated case and the expected error
// column further down depend on that length.
const QByteArray head = R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)"
                        R"(<ZEDocument xmlns="urn:t" version="1.2" modelType="ZESN">)";

QByteArray document(const QByteArray& resource, const QByteArray& bodyInner, const QByteArray& tail = {})
{
    // The body is a SignDocument, in keeping with the ZESN model type in the opening. The tail
    // lands inside the root but after the body, where ExProps belongs.
    return head + "<Resource>" + resource + "</Resource><SignDocument>" + bodyInner + "</SignDocument>" + tail
        + "</ZEDocument>";
}

// One panel holding one complete site with `inner` after its placement and crop.
QByteArray siteDocument(const QByteArray& inner, const QByteArray& placementInner = {}, const QByteArray& resource = {})
{
    // Pivot and Crop are there because the reader leaves out a site that lacks either one. There
    // is no SiteUUID, so unless the caller's part brings one, the reader makes one up.
    return document(resource, "<Panel><Site><Type>8</Type><Placement><Pivot><x>1</x><y>2</y></Pivot>" + placementInner
                            + "</Placement><Crop></Crop>" + inner + "</Site></Panel>");
}

QMRFFile parsed(const QByteArray& bytes)
{
    auto result = QMRFFile::parse(bytes);
    if (!result) {
        // The input is printed along with the error, since most of these documents are assembled
        // from pieces and cannot be looked up as a whole.
        ADD_FAILURE() << "parse failed: " << result.error().description.toStdString() << "\n" << bytes.toStdString();
        return {};
    }
    return std::move(result).value();
}

const QMRFFile::GreetingCard& card(const QMRFFile& file) { return file.zedocument.greetingCard; }

// The result refers into the file that was passed in, so a temporary document may be used only
// within the same expression. With any other number of panels or sites the test fails and a static
// empty site is returned, which keeps the reference valid.
const Site& onlySite(const QMRFFile& file)
{
    static const Site none;
    const auto& panels = file.zedocument.greetingCard.panels;
    if (panels.size() != 1 || panels[0].sites.size() != 1) {
        ADD_FAILURE() << "expected exactly one site";
        return none;
    }
    return panels[0].sites[0];
}

struct ReadCase {
    const char* name;
    QByteArray bytes;
    // Called with the parsed document. An ASSERT inside it returns from this function only, so the
    // remaining cases still run.
    std::function<void(const QMRFFile&)> check;
};

} // namespace

TEST(QMRFFileReader, ElementValuesAndContexts)
{
    // Made by the project's own encoder, so the case below tests the trimming around the text and
    // not the decoding of foreign archives.
    const QString keyed = KeyedDataDecoding::encodeSiteText(RichText(QStringLiteral("Hello"), RichText::defaultAttributes()));
    const ReadCase cases[] = {
        {"Type in Site and in Placement",
         siteDocument("<Status>4104</Status>", "<Type>3</Type>"),
         [](const QMRFFile& f) {
             // The element around a Type decides which field it fills: 8 is the site's, from
             // siteDocument, and 3 is the placement's. The later one must not overwrite the other.
             EXPECT_EQ(onlySite(f).type, 8);
             EXPECT_EQ(onlySite(f).status, 4104);
             EXPECT_EQ(onlySite(f).placement.type, 3);
         }},
        {"x and y in Pivot and in Delta; scale and rotate inside Delta ignored",
         siteDocument("<PhotoPlacement><Delta><x>-4.5</x><y>12</y><scale>9</scale></Delta><scale>2</scale>"
                      "<rotate>45</rotate></PhotoPlacement><x>99</x>"),
         [](const QMRFFile& f) {
             const Site& s = onlySite(f);
             // The 99 stands directly under Site, so it must reach neither the pivot nor the
             // delta. The same goes for the scale of 9 inside Delta, which loses to the 2 outside
             // it.
             EXPECT_EQ(s.placement.pivot, (Site::Placement::Pivot{1, 2}));
             ASSERT_TRUE(s.photoPlacement);
             EXPECT_EQ(*s.photoPlacement, (Site::PhotoPlacement{{-4.5, 12}, 2, 45}));
         }},
        {"Category in Site and in a graphics entry; DataCount is read",
         document("<GraphicData><DataCount>2</DataCount><Data><ResID>R</ResID><Category>5</Category>"
                  "<DataBase64> QUJD </DataBase64><Path>p</Path></Data></GraphicData>",
                  "<Panel><Site><Placement><Pivot></Pivot></Placement><Crop></Crop><Category>9</Category>"
                  "</Site></Panel>"),
         [](const QMRFFile& f) {
             const auto& graphics = f.zedocument.resource.graphicData;
             // The stated 2 is kept although only one entry follows.
             EXPECT_EQ(graphics.dataCount, 2);
             ASSERT_EQ(graphics.entries.size(), 1);
             // The spaces around the Base64 text are gone, and the 5 stays with the entry while
             // the site has its own 9.
             EXPECT_EQ(graphics.entries[0], (QMRFFile::Resource::GraphicData::DataEntry{"R", 5, "QUJD", "p"}));
             EXPECT_EQ(onlySite(f).category, 9);
         }},
        {"photo placement defaults: scale 1 and rotate 0",
         siteDocument("<PhotoPlacement><Delta><x>1</x><y>2</y></Delta></PhotoPlacement>"),
         [](const QMRFFile& f) {
             EXPECT_EQ(onlySite(f).photoPlacement, (Site::PhotoPlacement{{1, 2}, 1.0, 0.0}));
         }},
        {"photo placement without Delta stays absent",
         siteDocument("<PhotoPlacement><scale>2</scale></PhotoPlacement>"),
         [](const QMRFFile& f) { EXPECT_FALSE(onlySite(f).photoPlacement); }},
        {"numbers: strict integers, strtod reals, line feeds trimmed, spaces not",
         document({}, "<LayoutInch>4096</LayoutInch><DPI> 96.0</DPI><PanelCount>4.500000</PanelCount>"
                      "<PrintFlags>+7</PrintFlags><CardType>7</CardType>"),
         [](const QMRFFile& f) {
             EXPECT_EQ(card(f).layoutInch, 4096.0);
             // The space before 96.0 does no harm, as strtod skips leading white space.
             EXPECT_EQ(card(f).dpi, 96.0);
             // A fraction is not cut down to 4: the text is not an integer, so the field stays at
             // 0. A leading plus sign, as in +7, is accepted.
             EXPECT_EQ(card(f).panelCount, 0);
             EXPECT_EQ(card(f).printFlags, 7);
             // 7 is an integer but no known card type, which gives invalidCard; a text that is no
             // integer at all is handled differently, as a later case shows.
             EXPECT_EQ(card(f).cardType, CardType::invalidCard);
         }},
        {"DPI followed by a line feed; hexadecimal real; card type 6; unknown project type",
         document({}, "<DPI>72.0\n</DPI><LayoutInch>0x1p4</LayoutInch><CardType>6</CardType>"
                      "<ProjectType>greeting card</ProjectType>"),
         [](const QMRFFile& f) {
             EXPECT_EQ(card(f).dpi, 72.0);
             // Hexadecimal notation with a binary exponent: 1 times 2 to the power of 4 is 16.
             EXPECT_EQ(card(f).layoutInch, 16.0);
             EXPECT_EQ(card(f).cardType, CardType::fnordCard);
             // Project type names are compared with their case, so the lower-case greeting card is
             // not recognised.
             EXPECT_EQ(card(f).projectType, ProjectType::posterSign);
         }},
        {"card type that is not an integer leaves the default; fixed elements change nothing",
         document({}, "<CardType>two</CardType><ProjectType>Greeting Card</ProjectType>"
                      "<HasOverlay>1</HasOverlay><GuideOuterDiameter>9</GuideOuterDiameter>"),
         [](const QMRFFile& f) {
             // Compare the 7 above: a word instead of a number does not make the card invalid but
             // leaves the field untouched.
             EXPECT_EQ(card(f).cardType, CardType::wideSideCard);
             EXPECT_EQ(card(f).projectType, ProjectType::greetingCard);
         }},
        {"appended texts keep spaces; Base64 texts are trimmed",
         siteDocument("<MiscGraphicName> a b </MiscGraphicName><MiscGraphicName>c</MiscGraphicName>"
                      "<SiteUUID>U1</SiteUUID><KeyedData>  " + keyed.toLatin1() + "\n </KeyedData>"),
         [](const QMRFFile& f) {
             // A repeated element appends to the text instead of replacing it: a b with its
             // spaces, then c.
             EXPECT_EQ(onlySite(f).miscGraphicName, QStringLiteral(" a b c"));
             ASSERT_TRUE(onlySite(f).keyedData);
             EXPECT_EQ(onlySite(f).keyedData->plainText(), QStringLiteral("Hello"));
         }},
        {"text split at entities is taken whole, set fields included",
          siteDocument("<SiteUUID>Mom &amp; Dad</SiteUUID><MiscGraphicName>A &lt;B&gt;</MiscGraphicName>"),
         [](const QMRFFile& f) {
             EXPECT_EQ(onlySite(f).siteUUID, QStringLiteral("Mom & Dad"));
             EXPECT_EQ(onlySite(f).miscGraphicName, QStringLiteral("A <B>"));
         }},
        {"search text split at an entity",
         document({}, {}, "<ExProps><dict><key>searchText</key><string>fish &amp; chips</string></dict></ExProps>"),
         [](const QMRFFile& f) { EXPECT_EQ(f.zedocument.exProps.dict.string, QStringLiteral("fish & chips")); }},
        {"colours: missing alpha is 0; components outside a colour are ignored",
         siteDocument("<RedComponent>1</RedComponent><FillColor><RedComponent>0.5</RedComponent></FillColor>"
                      "<OutlineColor><BlueComponent>0.25</BlueComponent><AlphaComponent>1</AlphaComponent>"
                      "</OutlineColor>"),
         [](const QMRFFile& f) {
             // A component that is not given counts as 0, alpha included. The red of 1 written
             // directly under Site belongs to no colour and must not leak into the next one
             // opened.
             EXPECT_EQ(onlySite(f).fillColor, (Site::FillColor{0.5, 0, 0, 0}));
             EXPECT_EQ(onlySite(f).outlineColor, (Site::OutlineColor{0, 0, 0.25, 1}));
         }},
        {"counts are stored as written",
         document({}, "<PanelCount>5</PanelCount><Panel><SiteCount>7</SiteCount></Panel>"),
         [](const QMRFFile& f) {
             // Stated counts are not reconciled with the lists: 5 panels are claimed and one is
             // there, 7 sites are claimed and none is there.
             EXPECT_EQ(card(f).panelCount, 5);
             ASSERT_EQ(card(f).panels.size(), 1);
             EXPECT_EQ(card(f).panels[0].siteCount, 7);
             EXPECT_TRUE(card(f).panels[0].sites.isEmpty());
         }},
        {"a site outside any panel, and an incomplete site, are left out",
         document({}, "<Site><Placement><Pivot></Pivot></Placement><Crop></Crop></Site>"
                      "<Panel><Site><Placement></Placement><Crop></Crop></Site>"
                      "<Site><Placement><Pivot></Pivot></Placement></Site></Panel>"),
         [](const QMRFFile& f) {
             // Three sites are dropped for three reasons: the first is outside a panel, the second
             // has no Pivot, the third has no Crop. The panel itself stays, though it ends up
             // empty.
             ASSERT_EQ(card(f).panels.size(), 1);
             EXPECT_TRUE(card(f).panels[0].sites.isEmpty());
         }},
        {"a site without UUID gets one; stretch is optional",
         siteDocument({}, "<Stretch>2</Stretch>"),
         [](const QMRFFile& f) {
             // 32 hexadecimal digits and four hyphens.
             EXPECT_EQ(onlySite(f).siteUUID->size(), 36);
             EXPECT_EQ(onlySite(f).placement.stretch, 2);
         }},
        {"document ExProps; a panel's dict changes nothing",
         document({}, "<Panel><ExProps><dict><key>k</key><string>s</string></dict></ExProps></Panel>"),
         [](const QMRFFile& f) {
             EXPECT_EQ(f.zedocument.exProps.dict, (QMRFFile::ExProps::Dict{}));
         }},
        {"thumbnail without id opens nothing; image without id keeps 0",
         document("<thumbnail><image id=\"3\">QUFB</image></thumbnail>"
                  "<thumbnail id=\"2\"><image> QkJC </image></thumbnail>",
                  {}),
         [](const QMRFFile& f) {
             const auto& thumbnails = f.zedocument.resource.thumbnails;
             // The first thumbnail has no id, so the image inside it has nowhere to go, even
             // though it carries an id of its own.
             ASSERT_EQ(thumbnails.size(), 1);
             EXPECT_EQ(thumbnails[0], (QMRFFile::Resource::Thumbnail{{0, "QkJC"}, 2}));
             // Plain thumbnails do not bring a layout thumbnail into being; the next case shows
             // that the other direction does happen.
             EXPECT_FALSE(f.zedocument.resource.layoutThumbnail);
         }},
        {"layout thumbnails: bare id, id attribute, size 0 and empty Base64 dropped, first made a thumbnail",
         document("<LayoutThumbnail><ThumbnailCount>9</ThumbnailCount>"
                  "<Data>3<size>1200</size><DataBase64>QUJD</DataBase64></Data>"
                  "<Data id=\"4\"><size>5</size>7</Data>"
                  "<Data>5<size>0</size><DataBase64>WA==</DataBase64></Data>"
                  "<Data>6<size>10</size><DataBase64></DataBase64></Data>"
                  "<Data>\n    8<size>2</size><DataBase64>\n  RA== \n</DataBase64>\n</Data></LayoutThumbnail>",
                  {}),
         [](const QMRFFile& f) {
             const auto& resource = f.zedocument.resource;
             ASSERT_TRUE(resource.layoutThumbnail);
             EXPECT_EQ(resource.layoutThumbnail->thumbnailCount, 9);
             // Three of the five entries are kept. The second takes its id from the attribute, so
             // its bare 7 is read as the data instead of the id. Ids 5 and 6 are dropped for a
             // size of 0 and for empty data, and the last one shows that line breaks and
             // indentation around the id and the data are ignored.
             const QList<QMRFFile::Resource::Data> expected = {{3, 1200, "QUJD"}, {4, 5, "7"}, {8, 2, "RA=="}};
             EXPECT_EQ(resource.layoutThumbnail->data, expected);
             ASSERT_EQ(resource.thumbnails.size(), 1);
             // The document has no thumbnail element, so the first layout entry was turned into
             // one, with 3 as the id of both the thumbnail and its image.
             EXPECT_EQ(resource.thumbnails[0], (QMRFFile::Resource::Thumbnail{{3, "QUJD"}, 3}));
         }},
        {"root attributes, with the underscored names as fallback",
         QByteArray(R"(<?xml version="1.0"?><ZEDocument _xmlns="urn:u" _version="1.1" _modelType="ZEGC">)"
                    "</ZEDocument>"),
         [](const QMRFFile& f) {
             EXPECT_EQ(f.zedocument.xmlns, QStringLiteral("urn:u"));
             EXPECT_EQ(f.zedocument.version, QStringLiteral("1.1"));
             EXPECT_EQ(f.zedocument.modelType, ModelType::greetingCard);
             EXPECT_EQ(f.zedocument.exProps.dict, (QMRFFile::ExProps::Dict{}));
         }},
        {"unknown model type reads as sign; missing attributes as empty texts",
         QByteArray(R"(<ZEDocument modelType="zegc"/>)"),
         [](const QMRFFile& f) {
             EXPECT_EQ(f.zedocument.modelType, ModelType::sign);
             // A null and an empty QString compare equal, so this accepts either.
             EXPECT_EQ(f.zedocument.xmlns, QString());
             EXPECT_EQ(f.zedocument.version, QString());
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(parsed(c.bytes));
    }
}

TEST(QMRFFileReader, AmpersandRepairsAndCharacterReferences)
{
    // An ampersand that does not start a reference XML defines is kept as text. Names are
    // case-sensitive and only a lower-case x marks a hexadecimal reference, so the upper-case
    // forms come through letter by letter, as do nbsp and copy, which are HTML names.
    const std::pair<QByteArray, QString> cases[] = {
        {"Tom & Jerry", QStringLiteral("Tom & Jerry")},
        {"Tom &amp; Jerry", QStringLiteral("Tom & Jerry")},
        {"&#65;&#x42;", QStringLiteral("AB")},
        {"&#X43;", QStringLiteral("&#X43;")},
        {"&nbsp;&copy;", QStringLiteral("&nbsp;&copy;")},
        {"&AMP;", QStringLiteral("&AMP;")},
        {"🎉 & 🎈&", QStringLiteral("🎉 & 🎈&")},
        {"a&#;b", QStringLiteral("a&#;b")},
    };
    for (const auto& [text, expected] : cases) {
        // MiscGraphicName serves as the probe because its text is taken over without being decoded
        // or having its spaces trimmed.
        const QMRFFile file = parsed(siteDocument("<MiscGraphicName>" + text + "</MiscGraphicName>"));
        EXPECT_EQ(onlySite(file).miscGraphicName, expected) << text.toStdString();
    }
}

TEST(QMRFFileReader, KeyedDataDecodingAndFallbacks)
{
    const RichText hello(QStringLiteral("Hello"), RichText::defaultAttributes());
    const QByteArray valid = KeyedDataDecoding::encodeSiteText(hello).toLatin1();
    // An archive is decoded. Text that is none may still be kept as plain words, up to the line
    // where RTF begins. The last two inputs are taken for remains of something else and give no
    // text at all.
    const std::pair<QByteArray, std::optional<QString>> cases[] = {
        {valid, QStringLiteral("Hello")},
        {"Plain words here", QStringLiteral("Plain words here")},
        {"Plain words here\n{\\rtf1 more", QStringLiteral("Plain words here")},
        {"NSFont = Helvetica; size 12", std::nullopt},
        {"a/b", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const QMRFFile file = parsed(siteDocument("<KeyedData>" + text + "</KeyedData>"));
        const auto& keyed = onlySite(file).keyedData;
        // Presence is compared first, and the texts only if both exist, so a mismatch is reported
        // without dereferencing an empty optional.
        EXPECT_EQ(keyed.has_value(), expected.has_value()) << text.toStdString();
        if (keyed && expected) {
            EXPECT_EQ(keyed->plainText(), *expected);
        }
    }
    // Compares the whole rich text, attributes included, where the loop looked at the characters
    // alone.
    EXPECT_EQ(onlySite(parsed(siteDocument("<KeyedData>" + valid + "</KeyedData>"))).keyedData, hello);
}

TEST(QMRFFileReader, BadInputFailsWithAnError)
{
    // The truncated input is cut at 120 bytes: nine past the opening, in the middle of the
    // Resource start tag. The stray byte 0xff matters because an ampersand can be repaired only in
    // text that decodes as UTF-8.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"not XML", QByteArray("hello world")},
        {"truncated", document({}, "<Panel>").left(120)},
        {"wrong root", QByteArray("<?xml version=\"1.0\"?><ContentTree><Site/></ContentTree>")},
        {"bare ampersand in bytes that are not UTF-8", siteDocument("<MiscGraphicName>a \xff & b</MiscGraphicName>")},
        {"document type", QByteArray("<!DOCTYPE ZEDocument [<!ENTITY a \"aaaa\">]><ZEDocument/>")},
        {"mismatched tags", QByteArray("<ZEDocument><Resource></ZEDocument>")},
        {"invalid character reference", siteDocument("<MiscGraphicName>&#0;</MiscGraphicName>")},
    };
    for (const auto& [name, bytes] : cases) {
        const auto result = QMRFFile::parse(bytes);
        EXPECT_FALSE(result) << name;
        if (!result) {
            // Both sides must be true or both false: the code -1 and the reader's own domain go
            // together, and errors from elsewhere carry neither.
            EXPECT_EQ(result.error().code == -1, result.error().domain == "QMRFParsingError") << name;
            EXPECT_FALSE(result.error().domain.isEmpty()) << name;
        }
    }
    // Where the reader stopped counts every character before it, also those
    // of a long Base64 text.
    const auto mismatched = QMRFFile::parse(document(QByteArray("<GraphicData><Data><DataBase64>")
                                                     + QByteArray("QUJD").repeated(40) + "</Data>", {}));
    ASSERT_FALSE(mismatched);
    // The opening takes 111 characters, the four start tags 41, the Base64 text 160 and the
    // opening of the end tag 2. That makes 314, so the mismatched name begins at column 315. A
    // reader that skipped over the long text without counting it would report a smaller column.
    EXPECT_EQ(mismatched.error().description.toStdString(), "mismatched tag (line 1, column 315)");
    // Well-formed XML, so it is the reader itself, not the XML parser, that turns it down.
    const auto wrongRoot = QMRFFile::parse("<ContentTree/>");
    ASSERT_FALSE(wrongRoot);
    EXPECT_EQ(wrongRoot.error().domain, QStringLiteral("QMRFParsingError"));
    EXPECT_EQ(wrongRoot.error().code, -1);
}

TEST(QMRFFileReader, RichTextOfAFixtureArchive)
{
    // The fixture's archive is made by the generator, not by our archiver.
    const QMRFFile file = parsed(readFixture("greeting-card.qmrf"));
    const Site& site = card(file).panels[0].sites[0];
    ASSERT_TRUE(site.keyedData);
    EXPECT_EQ(site.keyedData->plainText(), QStringLiteral("Happy Birthday Mom & Dad"));
    // Two runs: position 0 is in the large red one, and position 5, the space after Happy, is
    // already in the second.
    ASSERT_EQ(site.keyedData->runs().size(), 2);
    const RichText::Attributes first = site.keyedData->attributesAt(0);
    EXPECT_TRUE(first.bold);
    EXPECT_EQ(first.size, 36.0);
    EXPECT_EQ(first.foreground, QColor(255, 0, 0));
    EXPECT_EQ(first.alignment, RichText::Alignment::Center);
    EXPECT_EQ(site.keyedData->attributesAt(5).size, 18.0);

    const QMRFFile repairs = parsed(readFixture("repairs.qmrf"));
    const auto& sites = card(repairs).panels[0].sites;
    ASSERT_EQ(sites.size(), 3);
    ASSERT_TRUE(sites[1].keyedData);
    EXPECT_EQ(sites[1].keyedData->plainText(), QStringLiteral("Plain words here"));
    // Words recovered without an archive have no formatting of their own and get the default
    // attributes.
    EXPECT_EQ(sites[1].keyedData->attributesAt(0), RichText::defaultAttributes());
    EXPECT_FALSE(sites[2].keyedData);
}

TEST(QMRFFileReader, PrettyPrintedTwinReadsToEqualFields)
{
    const QMRFFile single = parsed(readFixture("greeting-card.qmrf"));
    const QMRFFile pretty = parsed(readFixture("greeting-card-pretty.qmrf"));
    // Line breaks and indentation between elements must leave no trace in any field, or the two
    // documents would differ.
    EXPECT_TRUE(single.hasSameContent(pretty));
    EXPECT_EQ(card(single).panels.size(), 4);
    EXPECT_EQ(single.zedocument.exProps.dict.string, QStringLiteral("birthday balloons mom & dad"));
}

TEST(QMRFFileReader, Base64TextsWhateverTheirPieces)
{
    // The parser hands a text over in pieces (at references, CDATA sections,
    // comments, child elements); each piece between two tags is trimmed as a
    // whole, and texts in the writers' form are decoded.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"QU&#74;D", "QUJD", true},
        {"<![CDATA[QUJD]]>REVG", "QUJDREVG", true},
        {"QUJD<!-- note -->REVG", "QUJDREVG", true},
        {"\n    QUJD\n  ", "QUJD", true},
        {"&#xA0;QUJD&#x2028; ", "QUJD", true},
        {" QUJD <x/> REVG ", "QUJDREVG", true},
        {"QQ==<x/>QUJD", "QQ==QUJD", false},
        {" QU JD ", "QU JD", false},
        {"QUJD&#xA0;REVG", "QUJD\u00a0REVG", false},
        {"QUJD \xc3\xa9\t", "QUJD \u00e9", false},
        {"QUJD&amp;", "QUJD&", false},
        {"&#xA0;\xc3\xa9 QUJD", "\u00e9 QUJD", false},
    };
    // The same after a long run of Base64, which the reader takes in one go.
    const QByteArray run = QByteArray("QUJD").repeated(40);
    // Collects each case as it stands and, where that makes sense, once more behind 160 characters
    // of Base64.
    std::vector<std::tuple<QByteArray, QByteArray, bool>> texts;
    for (const auto& [inner, text, decoded] : cases) {
        texts.emplace_back(inner, text, decoded);
        // Cases that begin with white space or a reference are not repeated behind the run. What
        // is trimmed at the start of a text would then stand in the middle of it, and the expected
        // text would no longer be the run followed by the old one.
        if (!QChar::isSpace(static_cast<unsigned char>(inner[0])) && inner[0] != '&')
            texts.emplace_back(run + inner, run + text, decoded);
    }
    for (const auto& [inner, text, decoded] : texts) {
        SCOPED_TRACE(inner.constData());
        // The same text goes into all three places that hold Base64. The layout entry states a
        // size of 1 because entries of size 0 are dropped.
        const QMRFFile file = parsed(document(QByteArray("<GraphicData><Data><DataBase64>") + inner
                                                  + "</DataBase64></Data></GraphicData>"
                                                    "<thumbnail id=\"1\"><image id=\"1\">" + inner + "</image></thumbnail>"
                                                    "<LayoutThumbnail><Data>1<size>1</size><DataBase64>" + inner
                                                  + "</DataBase64></Data></LayoutThumbnail>",
                                              {}));
        const auto& resource = file.zedocument.resource;
        ASSERT_EQ(resource.graphicData.entries.size(), 1);
        // Still one: the layout entry adds no second thumbnail next to the one the document has.
        ASSERT_EQ(resource.thumbnails.size(), 1);
        ASSERT_TRUE(resource.layoutThumbnail);
        ASSERT_EQ(resource.layoutThumbnail->data.size(), 1);
        for (const Base64Text& value : {resource.graphicData.entries[0].dataBase64, resource.thumbnails[0].image.text,
                                        resource.layoutThumbnail->data[0].dataBase64}) {
            EXPECT_EQ(value.toString(), QString::fromUtf8(text));
            // The bytes are there only if the text was decoded. The line before requires the same
            // characters either way, so decoding must not lose anything.
            EXPECT_EQ(value.bytes().has_value(), decoded);
        }
    }
}

TEST(QMRFFileReader, ZeroWidthNoBreakSpaceIsKeptWhereverAPieceBegins)
{
    // U+FEFF inside a text is a character, not a byte order mark; the parser
    // hands it over as its own piece after a reference, and a Base64 text
    // turns into plain text at it. Each way it must stay, first or not.
    const QByteArray feff = "\xef\xbb\xbf";
    const QString mark(QChar(0xfeff));
    // In the last case the line feeds at both ends are trimmed but the two marks are not, so
    // trimming must not count U+FEFF as white space.
    const std::pair<QByteArray, QString> cases[] = {
        {"QUJD" + feff + "REVG", "QUJD" + mark + "REVG"},
        {"QUJD&#xFEFF;REVG", "QUJD" + mark + "REVG"},
        {feff + "QUJD", mark + "QUJD"},
        {"&#xFEFF;QUJD", mark + "QUJD"},
        {"QUJD&amp;" + feff, "QUJD&" + mark},
        {"\n" + feff + feff + "\n", mark + mark},
    };
    for (const auto& [inner, text] : cases) {
        SCOPED_TRACE(inner.toStdString());
        // One input goes through both routes, the plain text and the Base64 text, and must come
        // out the same.
        const QMRFFile file = parsed(siteDocument("<MiscGraphicName>" + inner + "</MiscGraphicName>", {},
                                                  "<GraphicData><Data><DataBase64>" + inner
                                                      + "</DataBase64></Data></GraphicData>"));
        ASSERT_EQ(file.zedocument.resource.graphicData.entries.size(), 1);
        EXPECT_EQ(file.zedocument.resource.graphicData.entries[0].dataBase64.toString(), text);
        EXPECT_EQ(onlySite(file).miscGraphicName, text);
    }
}

TEST(QMRFFileReader, LargeBase64TextAcrossTheParsersBuffers)
{
    // Several megabytes: the text reaches the reader in many pieces, split
    // wherever the parser's buffers end.
    QByteArray bytes(3'000'001, Qt::Uninitialized);
    // A fixed seed, so every run uses the same bytes.
    QRandomGenerator random(3);
    for (char& b : bytes)
        b = static_cast<char>(random.bounded(256));
    // 4,000,004 characters. The byte count is one more than a multiple of three, so the text ends
    // in two padding signs.
    const QByteArray text = bytes.toBase64();
    const auto entry = [](const QByteArray& inner) {
        // Taking the entry with value(0) gives a default one if the list is empty, so a failed
        // read shows up as a mismatch and not as an access out of range.
        return parsed(document("<GraphicData><Data><DataBase64>" + inner + "</DataBase64></Data></GraphicData>", {}))
            .zedocument.resource.graphicData.entries.value(0)
            .dataBase64;
    };

    const Base64Text plain = entry(" \n" + text + "\n ");
    EXPECT_EQ(plain.bytes(), bytes);
    // Text decoded piece by piece must equal a value made from the bytes directly.
    EXPECT_EQ(plain, Base64Text::fromBytes(bytes));

    // A line break anywhere, near a buffer boundary or not, keeps the text as it is.
    for (const qsizetype at : {qsizetype(1) << 20, (qsizetype(1) << 20) - 103, qsizetype(2'500'000)}) {
        QByteArray broken = text;
        broken.insert(at, "\r\n");
        const Base64Text kept = entry(broken);
        EXPECT_FALSE(kept.bytes()) << at;
        // XML parsers turn a carriage return and line feed into a single line feed, so that is
        // what the text holds.
        EXPECT_EQ(kept.toString(), QString::fromLatin1(broken).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

// A calendar's setup is an empty element of its own after the root's ExProps:
// written only for a calendar, read only there, and passed over, with
// whatever it holds, by a reader that does not know it, which reads the rest
// of the document exactly as it reads a document without it.
TEST(QMRFFileReader, CalendarSetupIsAnElementReadersThatDoNotKnowItPassOver)
{
    QMRFFile calendar;
    calendar.zedocument.greetingCard.panels << QMRFFile::GreetingCard::Panel{};
    calendar.zedocument.greetingCard.panelCount = 1;
    calendar.zedocument.exProps.dict = {"searchText", "calendar"};
    // The document without a setup is the yardstick for the rest of the test, so it is written
    // before the setup is added.
    const QByteArray without = *calendar.serialize();
    EXPECT_FALSE(without.contains("CalendarSetup"));

    calendar.zedocument.calendarSetup = QMRFFile::CalendarSetup{"monthlyTemplate", "P14_972024", "2027-05"};
    const QByteArray with = *calendar.serialize();
    const QByteArray element = R"(<CalendarSetup kind="monthlyTemplate" design="P14_972024" start="2027-05"/>)";
    EXPECT_TRUE(with.endsWith("</ExProps>" + element + "</ZEDocument>")) << with.toStdString();
    // Taking the element out must give back the earlier bytes exactly, which shows that the setup
    // changes nothing else in the file.
    EXPECT_EQ(QByteArray(with).replace(element, QByteArray()), without);
    EXPECT_TRUE(parsed(with).hasSameContent(calendar));

    // A general XML reader finds a well-formed document.
    QXmlStreamReader xml(with);
    while (!xml.atEnd())
        xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    // What a reader does with elements and attributes it does not know: the
    // same element under a name it does not know, with more attributes and
    // unknown children, changes nothing it reads. Known names are taken
    // wherever they stand, though, which is why the setup is kept in
    // attributes and never in child elements.
    QMRFFile plain = calendar;
    // What a reader that ignores the setup should end up with.
    plain.zedocument.calendarSetup.reset();
    const QByteArray unknown = QByteArray(with).replace(
        element, R"(<CalendarSetupNext kind="x" more="1"><Month>5</Month><Note a="b"/></CalendarSetupNext>)");
    EXPECT_TRUE(parsed(unknown).hasSameContent(plain));
    const QByteArray knownInside =
        QByteArray(with).replace(element, R"(<CalendarSetupNext><PanelCount>9</PanelCount></CalendarSetupNext>)");
    // Being inside an unknown element does not hide a known one: the 9 replaces the count of 1
    // read earlier.
    EXPECT_EQ(parsed(knownInside).zedocument.greetingCard.panelCount, 9);
    // An extra attribute on the setup itself is ignored, and the three known ones are still read.
    EXPECT_TRUE(parsed(QByteArray(with).replace(" start=", " future=\"1\" start=")).hasSameContent(calendar));

    // Only the root's child counts; kept as read, whatever it says.
    const QByteArray nested = QByteArray(without).replace("</Panel>", element + "</Panel>");
    EXPECT_FALSE(parsed(nested).zedocument.calendarSetup);
    EXPECT_TRUE(parsed(nested).hasSameContent(plain));
    const QMRFFile odd = parsed(QByteArray(with).replace(element, R"(<CalendarSetup kind="weekly &amp; more"/>)"));
    // An unfamiliar kind is kept with its ampersand resolved, and the missing design and start
    // read as empty texts.
    EXPECT_EQ(odd.zedocument.calendarSetup, (QMRFFile::CalendarSetup{"weekly & more", {}, {}}));
}

// How the sites are arranged is kept as empty elements with attributes
// after the root's ExProps: read back as written, ids with markup in them
// included; everything before them is the file a document without them
// writes; a reader that does not know them takes nothing of them.
TEST(QMRFFileReader, TheArrangementIsReadBackAndPassedOverByReadersThatDoNotKnowIt)
{
    // This local hides the helper function card() for the rest of the test.
    QMRFFile card;
    card.zedocument.greetingCard.panels << QMRFFile::GreetingCard::Panel{};
    card.zedocument.greetingCard.panelCount = 1;
    card.zedocument.exProps.dict = {"searchText", "card"};
    const QByteArray without = *card.serialize();
    EXPECT_FALSE(without.contains("Arrangement"));

    QMRFFile::Arrangement arrangement;
    // The second id has every character that needs escaping in an attribute, so an escape missed
    // by the writer or the reader would show.
    arrangement.order = {"sun", "a<&\"'>b", "text"};
    // The inner group's members are also in the outer one, and the outer one lists them in another
    // order than the arrangement does. Both must survive as written.
    arrangement.groups = {{"outer", {"sun", "text", "a<&\"'>b"}}, {"inner", {"sun", "text"}}};
    card.zedocument.arrangement = arrangement;
    const QByteArray with = *card.serialize();
    const qsizetype at = with.indexOf("<Arrangement>");
    ASSERT_GT(at, 0);
    // Up to the new element the bytes equal the earlier file without its closing root tag, so
    // adding an arrangement moves or alters nothing before it.
    EXPECT_EQ(with.left(at), without.left(without.indexOf("</ZEDocument>")));
    EXPECT_TRUE(with.endsWith("</Arrangement></ZEDocument>"));
    EXPECT_EQ(parsed(with).zedocument.arrangement, arrangement);
    EXPECT_TRUE(parsed(with).hasSameContent(card));

    // The same entries under names a reader does not know, or away from the
    // root, are nothing to it.
    QMRFFile plain = card;
    plain.zedocument.arrangement.reset();
    // Cuts out the whole element, from its start tag up to the closing root tag.
    const QByteArray arranged = with.mid(at, with.size() - at - qsizetype(strlen("</ZEDocument>")));
    // The name followed by the closing bracket occurs in the start tag and in the end tag, so one
    // replacement renames both and the document stays well formed.
    const QByteArray unknown = QByteArray(with).replace("Arrangement>", "ArrangementNext>");
    EXPECT_TRUE(parsed(unknown).hasSameContent(plain));
    const QByteArray nested = QByteArray(without).replace("</Panel>", arranged + "</Panel>");
    EXPECT_FALSE(parsed(nested).zedocument.arrangement);
    EXPECT_TRUE(parsed(nested).hasSameContent(plain));
}

// A panel of many sites is read into room made once for the count it
// states, rather than into lists outgrown and copied again and again as it
// fills. The count is a claim from outside: believed only as far as the
// document's bytes could hold that many sites, and never what decides how
// many sites are read.
TEST(QMRFFileReader, APanelsSitesAreReadIntoRoomMadeOnceForItsStatedCount)
{
    // 138 bytes for a complete site, well above the 64 bytes a site that the capacity check below
    // allows for.
    const QByteArray oneSite = "<Site><Type>1024</Type><Placement><Pivot><x>1</x><y>2</y></Pivot></Placement>"
                               "<Crop></Crop><MiscGraphicName>Square</MiscGraphicName></Site>";
    struct Case {
        const char* name;
        QByteArray statedCount;
        int sites;
    };
    const Case cases[] = {
        {"as stated", "3000", 3000},
        {"far more stated than the bytes could hold", "1000000000", 3},
        {"fewer stated than there are", "1", 50},
        {"a count below zero", "-5", 2},
        {"no count at all", {}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray panel = "<Panel>";
        // A null array means that no count is written at all, which is not the same as an empty
        // SiteCount element.
        if (!c.statedCount.isNull())
            panel += "<SiteCount>" + c.statedCount + "</SiteCount>";
        for (int i = 0; i < c.sites; ++i)
            panel += oneSite;
        const QByteArray bytes = document({}, panel + "</Panel>");
        const QMRFFile file = parsed(bytes);
        ASSERT_EQ(card(file).panels.size(), 1);
        const auto& sites = card(file).panels[0].sites;
        ASSERT_EQ(sites.size(), c.sites);
        EXPECT_EQ(sites.last().miscGraphicName, QStringLiteral("Square"));
        // The room may exceed the real number of sites only as far as the document's size allows.
        // With a billion stated and three sites the document has 636 bytes, so the capacity may be
        // 9 at most.
        EXPECT_LE(sites.capacity(), std::max<qsizetype>(c.sites, bytes.size() / 64));
        if (c.statedCount == "3000") {
            // The general bound is looser than this for 3000 sites, so the exact figure is checked
            // apart: room was made once, for the stated count, and the list never grew past it.
            EXPECT_EQ(sites.capacity(), 3000);
        }
    }
}

TEST(QMRFFileReader, SitesOfOneColourInARowShareItWhereItsBitsAgree)
{
    // Only the id and the red component differ between sites. The outline is the same for each, so
    // its sharing can be checked even where the fills differ.
    const auto site = [](const QByteArray& uuid, const QByteArray& red) {
        return "<Site><Type>1024</Type><Placement><Pivot><x>1</x><y>2</y></Pivot></Placement><Crop></Crop>"
               "<SiteUUID>"
            + uuid + "</SiteUUID><FillColor><RedComponent>" + red
            + "</RedComponent><GreenComponent>0.5</GreenComponent><BlueComponent>0.0</BlueComponent>"
              "<AlphaComponent>1.0</AlphaComponent></FillColor><OutlineColor><RedComponent>0.25</RedComponent>"
              "</OutlineColor></Site>";
    };
    const QMRFFile file =
        parsed(document({}, "<Panel>" + site("A", "0.0") + site("B", "0.0") + site("C", "-0.0") + "</Panel>"));
    // Held by const reference, so the address comparisons below use reading access only.
    const auto& sites = card(file).panels[0].sites;
    ASSERT_EQ(sites.size(), 3);
    // Equal addresses mean one stored colour used by both sites, not two equal ones.
    EXPECT_EQ(&*sites[0].fillColor, &*sites[1].fillColor);
    EXPECT_EQ(&*sites[0].outlineColor, &*sites[2].outlineColor);
    // Equal values, other bits: each keeps its own, and is written as read.
    EXPECT_NE(&*sites[0].fillColor, &*sites[2].fillColor);
    // 0.0 and -0.0 compare equal, so a reader that shared by value would hand the third site the
    // first one's colour and lose the sign.
    EXPECT_TRUE(std::signbit(sites[2].fillColor->redComponent));
    EXPECT_FALSE(std::signbit(sites[1].fillColor->redComponent));
}

TEST(QMRFFileReader, SitesNamingOneGraphicShareItsNameAndPaths)
{
    // The sites differ in their id and, for C, in the graphic's file; the other texts are repeated
    // word for word.
    const auto site = [](const QByteArray& uuid, const QByteArray& file) {
        return "<Site><Type>512</Type><Placement><Pivot><x>1</x><y>2</y></Pivot></Placement><Crop></Crop>"
               "<MiscGraphicName>Balloon</MiscGraphicName><MiscGraphicFile>"
            + file + "</MiscGraphicFile><SiteUUID>" + uuid
            + "</SiteUUID><OriginalPath>[**REL**]/Celebrations/Balloon.png</OriginalPath>"
              "<PhotoPath>/photos/a.jpg</PhotoPath><PhotoOriginalPath>/photos/b.jpg</PhotoOriginalPath></Site>";
    };
    const QMRFFile file = parsed(document({}, "<Panel>" + site("A", "/Shapes/Balloon.pdf") + site("B", "/Shapes/Balloon.pdf")
                                                  + site("C", "/Shapes/Other.pdf") + "</Panel>"));
    ASSERT_EQ(card(file).panels.size(), 1);
    const auto& sites = card(file).panels[0].sites;
    ASSERT_EQ(sites.size(), 3);
    using Field = SharedOptional<QString> Site::*;
    // The fields are named by member pointer so that the same checks run on each. The first and
    // third sites are compared, so sharing has to last over the site between them and despite C's
    // different file.
    const std::pair<const char*, Field> shared[] = {
        {"name", &Site::miscGraphicName},
        {"original path", &Site::originalPath},
        {"photo path", &Site::photoPath},
        {"photo's original path", &Site::photoOriginalPath},
    };
    for (const auto& [name, field] : shared) {
        SCOPED_TRACE(name);
        ASSERT_TRUE((sites[0].*field).has_value());
        EXPECT_EQ(sites[0].*field, sites[2].*field);
        // One text in memory, not one per site, nor one record of it per site.
        EXPECT_EQ((sites[0].*field)->constData(), (sites[2].*field)->constData());
        EXPECT_EQ(&*(sites[0].*field), &*(sites[2].*field));
    }
    EXPECT_EQ(sites[0].miscGraphicFile->constData(), sites[1].miscGraphicFile->constData());
    // A differing value ends the sharing for that field alone, and the site gets its own text.
    EXPECT_EQ(sites[2].miscGraphicFile, QStringLiteral("/Shapes/Other.pdf"));
    EXPECT_EQ(sites[0].siteUUID, QStringLiteral("A"));
    EXPECT_EQ(sites[1].siteUUID, QStringLiteral("B"));
}
