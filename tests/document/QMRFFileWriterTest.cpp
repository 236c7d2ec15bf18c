/*
 * Pins the exact bytes a QMRFFile is written as, along with the number texts the format uses. Most
 * tests start from minimalSign(), set a few fields, pass the file to serialized() and compare the
 * complete output, one element cut out by slice(), or fragments found with contains(). The
 * expectations are literal XML, so element order, the lack of white space between elements and the
 * form of each number count as behaviour. Two tests also parse the written bytes again to show
 * that the values survive, and the last calls serialize() itself because it needs the error.
 */
#include "DocumentTestSupport.h"

#include "document/QMRFValueText.h"

#include <limits>

using namespace testdoc;

namespace {

// The root element follows directly on this text, with no line break between them.
const QByteArray declaration = R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)";

// Only the two root attributes are set, so all else the writer puts out for this file comes from
// the model's defaults. Changing a default therefore changes the expected bytes in the first test.
QMRFFile minimalSign()
{
    QMRFFile file;
    file.zedocument.xmlns = QStringLiteral("urn:test");
    file.zedocument.version = QStringLiteral("1.2");
    return file;
}

// The part of `bytes` from the first `<from` up to and including the matching `</to>`.
QByteArray slice(const QByteArray& bytes, const QByteArray& from, const QByteArray& to)
{
    // The name is matched as a prefix, so a caller adds the closing bracket where longer names
    // exist: "Site>" skips the <SiteCount> that stands before the first <Site>.
    const qsizetype start = bytes.indexOf("<" + from);
    // This takes the first closing tag after the start, which is the matching one only while the
    // element holds no other of the same name.
    const qsizetype end = bytes.indexOf("</" + to + ">", start);
    // An empty result differs from each non-empty expectation, so a missing element shows up as a
    // failed comparison.
    if (start < 0 || end < 0)
        return {};
    // The 3 counts the characters of "</" and ">" around the name. For "Site" the slice runs 4 + 3
    // = 7 characters past the start of the closing tag, which takes in all of </Site>.
    return bytes.mid(start, end + to.size() + 3 - start);
}

} // namespace

TEST(QMRFFileWriter, MinimalSignDocumentIsWrittenByteForByte)
{
    // The adjacent literals join into one before the + is applied. Note the two number styles:
    // LayoutInch and DPI use the short form with ".0", while the guide diameters have six
    // decimals. Resource and the search text are written as an open and close pair even when
    // empty.
    const QByteArray expected = declaration
        + R"(<ZEDocument xmlns="urn:test" version="1.2" modelType="ZESN"><Resource></Resource>)"
          R"(<SignDocument><ProjectType>PosterSign</ProjectType><CardType>2</CardType>)"
          R"(<LayoutInch>4096.0</LayoutInch><DPI>96.0</DPI><PrintFlags>0</PrintFlags>)"
          R"(<HasOverlay>0</HasOverlay><GuideColor>0</GuideColor>)"
          R"(<GuideOuterDiameter>4.500000</GuideOuterDiameter><GuideInnerDiameter>1.600000</GuideInnerDiameter>)"
          R"(<PanelCount>0</PanelCount></SignDocument>)"
          R"(<ExProps><dict><key>searchText</key><string></string></dict></ExProps></ZEDocument>)";
    EXPECT_EQ(serialized(minimalSign()), expected);
}

TEST(QMRFFileWriter, BodyElementFollowsTheModelTypeOnly)
{
    // Model and project are paired so that they disagree in places: greetingCardStationery with a
    // posterSign project still gives GreetingCard, and invitation with a greetingCard project
    // gives SignDocument. A writer that looked at the project type would fail those rows.
    struct Case {
        ModelType model;
        ProjectType project;
        const char* body;
    };
    const Case cases[] = {
        {ModelType::greetingCard, ProjectType::greetingCard, "GreetingCard"},
        {ModelType::greetingCardStationery, ProjectType::posterSign, "GreetingCard"},
        {ModelType::invitation, ProjectType::greetingCard, "SignDocument"},
        {ModelType::calendarStationery, ProjectType::calendar, "SignDocument"},
    };
    for (const Case& c : cases) {
        QMRFFile file = minimalSign();
        file.zedocument.modelType = c.model;
        file.zedocument.greetingCard.projectType = c.project;
        const QByteArray bytes = serialized(file);
        // The copy into a QByteArray is what lets + join the tag text below; two plain C strings
        // cannot be added.
        const QByteArray body = c.body;
        // Searching for the body tag and ProjectType as one piece also fixes ProjectType as the
        // first child.
        EXPECT_TRUE(bytes.contains("<" + body + "><ProjectType>" + ProjectTypes::rawValue(c.project).toUtf8()))
            << bytes.toStdString();
        EXPECT_TRUE(bytes.contains("</PanelCount></" + body + ">"));
        EXPECT_TRUE(bytes.contains("modelType=\"" + ModelTypes::rawValue(c.model).toUtf8() + "\""));
    }
}

TEST(QMRFFileWriter, DoubleForms)
{
    // The rows sit on both sides of each switch of form. Plain decimals run from 0.0001 up to
    // 9999999999999998.0, the last double below 1e16; 1e16 and -9.5e-5 take an exponent with a
    // sign and at least two digits. Whole values get ".0" only in the decimal form. The ends of
    // the range, 5e-324 and the lowest double, are covered too.
    const std::pair<double, const char*> cases[] = {
        {96.0, "96.0"}, {4096.0, "4096.0"}, {72.0, "72.0"}, {0.5, "0.5"}, {-12.25, "-12.25"},
        {1e-05, "1e-05"}, {0.0, "0.0"}, {-0.0, "-0.0"}, {0.0001, "0.0001"}, {1.5e-07, "1.5e-07"},
        {0.1, "0.1"}, {1.0 / 3.0, "0.3333333333333333"}, {123456789.125, "123456789.125"},
        {1e15, "1000000000000000.0"}, {1e16, "1e+16"}, {-2.5e100, "-2.5e+100"},
        {9999999999999998.0, "9999999999999998.0"}, {-0.00012345, "-0.00012345"}, {1.25e-300, "1.25e-300"},
        {0.95686274766922, "0.95686274766922"}, {-1.7976931348623157e308, "-1.7976931348623157e+308"},
        {5e-324, "5e-324"}, {123.0, "123.0"}, {1e-4, "0.0001"}, {-9.5e-5, "-9.5e-05"},
    };
    for (const auto& [value, text] : cases) {
        // The text comparison is what pins the sign of -0.0, since the check after it would accept
        // either zero: 0.0 and -0.0 compare equal.
        EXPECT_EQ(QMRFValueText::formatDouble(value), QByteArray(text)) << value;
        EXPECT_EQ(QMRFValueText::parseReal(QString::fromLatin1(text)), value) << text;
    }
}

// What the reader takes for a number, at the edges of the forms: signs,
// leading zeros however many, the ends of 64 bits, white space, and texts
// longer than a number usually is.
TEST(QMRFFileWriter, NumberTextsReadBack)
{
    const QString zeros(70, u'0');
    // The largest value plus one must give no value rather than wrap or saturate, while the
    // negative side reaches one further. White space is not trimmed, hexadecimal is refused, and
    // U+0663, a digit in Unicode but not in ASCII, does not count as one.
    const std::pair<QString, std::optional<qint64>> integers[] = {
        {"0", 0}, {"-0", 0}, {"+12", 12}, {"-007", -7}, {zeros + "1", 1}, {"-" + zeros + "42", -42},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()}, {"9223372036854775808", std::nullopt},
        {"123456789012345678901234567890", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
        {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1a", std::nullopt}, {"0x10", std::nullopt},
        {QStringLiteral("\u0663"), std::nullopt},
    };
    for (const auto& [text, value] : integers)
        EXPECT_EQ(QMRFValueText::parseInteger(text), value) << text.toStdString();
    // Unlike integers, reals may be hexadecimal: 0x1p3 is 1 times 2 to the power 3, so 8. Seventy
    // zeros after the point put the 5 in the 71st place, hence 5e-71. The long text ending in x
    // shows that length does not hide trailing characters.
    const std::pair<QString, std::optional<double>> reals[] = {
        {"1.5", 1.5}, {"-0.25", -0.25}, {"1e3", 1000.0}, {"0x1p3", 8.0}, {zeros + "1.25", 1.25},
        {"0." + zeros + "5", 5e-71}, {" 1.5", std::nullopt}, {"1.5 ", std::nullopt}, {"", std::nullopt},
        {"1e", std::nullopt}, {zeros + "1.25x", std::nullopt}, {QStringLiteral("1.5\u00e9"), std::nullopt},
    };
    for (const auto& [text, value] : reals)
        EXPECT_EQ(QMRFValueText::parseReal(text), value) << text.toStdString();
}

TEST(QMRFFileWriter, CountsAndFixedElements)
{
    QMRFFile file = minimalSign();
    auto& card = file.zedocument.greetingCard;
    card.cardType = CardType::invalidCard;
    card.layoutInch = 72;
    // The stored panel count is written as it is, although the card holds two panels; the checks
    // below expect 3 beside two <Panel> elements.
    card.panelCount = 3;
    Panel panel;
    panel.layoutWidth = 612;
    panel.layoutHeight = 792.5;
    // In contrast to the panel count, this number is ignored: the writer counts the sites
    // themselves, so 7 becomes 2.
    panel.siteCount = 7;
    panel.sites = {plainSite("A"), plainSite("B")};
    card.panels = {panel, Panel{}};

    const QByteArray bytes = serialized(file);
    EXPECT_TRUE(bytes.contains("<CardType>-1</CardType><LayoutInch>72.0</LayoutInch>"));
    EXPECT_TRUE(bytes.contains("<PanelCount>3</PanelCount><Panel>"));
    EXPECT_EQ(bytes.count("<Panel>"), 2);
    EXPECT_TRUE(bytes.contains("<Panel><LayoutWidth>612.0</LayoutWidth><LayoutHeight>792.5</LayoutHeight>"
                               "<SiteCount>2</SiteCount><Site>"));
    // This is the default-made second panel: with no sites it still gets its count and an ExProps
    // element, whose empty dict is written in the short form with a space before the slash.
    EXPECT_TRUE(bytes.contains("<SiteCount>0</SiteCount><ExProps><dict /></ExProps></Panel>"));
    // No line breaks and no double spaces means no indentation anywhere, as none of the values
    // here contains either.
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains("  "));
}

TEST(QMRFFileWriter, SiteWithoutOptionalFields)
{
    QMRFFile file = minimalSign();
    Panel panel;
    Site site = plainSite("S1");
    site.graphicCrc = 123456; // never written: the format always says 0
    panel.sites = {site};
    file.zedocument.greetingCard.panels = {panel};

    // Optional fields that are unset leave no element behind, with Stretch as an exception: it is
    // written as 0 within Placement. The bracket in "Site>" keeps the slice from starting at
    // SiteCount.
    EXPECT_EQ(slice(serialized(file), "Site>", "Site"),
              QByteArray("<Site><Type>512</Type><Status>4608</Status>"
                         "<Placement><Length>100.0</Length><Breadth>50.0</Breadth><Pivot><x>10.0</x><y>20.0</y></Pivot>"
                         "<BaselineAngle>0.0</BaselineAngle><Skew>0.0</Skew><AngleRange>0.0</AngleRange>"
                         "<Type>0</Type><Stretch>0</Stretch></Placement>"
                         "<Crop><Left>0.0</Left><Right>0.0</Right><Top>0.0</Top><Bottom>0.0</Bottom></Crop>"
                         "<GraphicCrc>0</GraphicCrc><SiteUUID>S1</SiteUUID></Site>"));
}

TEST(QMRFFileWriter, SiteWithEveryField)
{
    QMRFFile file = minimalSign();
    Panel panel;
    Site site = plainSite("S2");
    site.placement.stretch = 3;
    site.placement.angleRange = 0.5;
    site.alignment = 2;
    site.category = 7;
    site.miscGraphicName = QStringLiteral("Rose");
    site.miscGraphicFile = QStringLiteral("rose.pdf");
    site.userGraphicFlag = 1;
    site.originalPath = QStringLiteral("/p/rose.pdf");
    site.refType = -4;
    site.keyedData = RichText(QStringLiteral("Hi"), RichText::defaultAttributes());
    site.photoPath = QStringLiteral("photo.jpg");
    site.photoOriginalPath = QStringLiteral("/o/photo.jpg");
    site.photoUUID = QStringLiteral("P-1");
    site.photoCrc = 42;
    // The parts are the delta, then scale, then rotate. The whole numbers -2 and 90 are still
    // written as reals, -2.0 and 90.0.
    site.photoPlacement = Site::PhotoPlacement{{1.5, -2}, 1.25, 90};
    site.outlineThickness = 0.5;
    site.fillColor = Site::FillColor{1, 0.5, 0, 1};
    site.outlineColor = Site::OutlineColor{0, 0, 0.25, 0.75};
    panel.sites = {site};
    file.zedocument.greetingCard.panels = {panel};

    const QByteArray bytes = serialized(file);
    // The expected text comes from the encoder itself, so this test fixes where KeyedData stands
    // and that it is written unchanged, not how rich text is encoded. The check below keeps an
    // empty encoding from matching an empty element.
    const QByteArray keyed = KeyedDataDecoding::encodeSiteText(*site.keyedData).toLatin1();
    ASSERT_FALSE(keyed.isEmpty());
    // One long fragment is used because order matters: Alignment to UserGraphicFlag go between
    // Crop and GraphicCrc, and the remaining optional fields follow SiteUUID.
    EXPECT_TRUE(bytes.contains(
        "<Type>0</Type><Stretch>3</Stretch></Placement>"
        "<Crop><Left>0.0</Left><Right>0.0</Right><Top>0.0</Top><Bottom>0.0</Bottom></Crop>"
        "<Alignment>2</Alignment><Category>7</Category><MiscGraphicName>Rose</MiscGraphicName>"
        "<MiscGraphicFile>rose.pdf</MiscGraphicFile><UserGraphicFlag>1</UserGraphicFlag>"
        "<GraphicCrc>0</GraphicCrc><SiteUUID>S2</SiteUUID><OriginalPath>/p/rose.pdf</OriginalPath>"
        "<RefType>-4</RefType><KeyedData>" + keyed + "</KeyedData>"
        "<PhotoPath>photo.jpg</PhotoPath><PhotoOriginalPath>/o/photo.jpg</PhotoOriginalPath>"
        "<PhotoUUID>P-1</PhotoUUID><PhotoCrc>42</PhotoCrc>"
        "<PhotoPlacement><Delta><x>1.5</x><y>-2.0</y></Delta><scale>1.25</scale><rotate>90.0</rotate></PhotoPlacement>"
        "<OutlineThickness>0.5</OutlineThickness>"
        "<FillColor><RedComponent>1.0</RedComponent><GreenComponent>0.5</GreenComponent>"
        "<BlueComponent>0.0</BlueComponent><AlphaComponent>1.0</AlphaComponent></FillColor>"
        "<OutlineColor><RedComponent>0.0</RedComponent><GreenComponent>0.0</GreenComponent>"
        "<BlueComponent>0.25</BlueComponent><AlphaComponent>0.75</AlphaComponent></OutlineColor></Site>"))
        << bytes.toStdString();
}

TEST(QMRFFileWriter, PreviewForms)
{
    QMRFFile file = minimalSign();
    auto& resource = file.zedocument.resource;
    // The first number in each entry becomes bare text ahead of <size>, not an element. Count and
    // sizes are written as given: 1200 stands beside a text of four characters.
    resource.layoutThumbnail = QMRFFile::Resource::LayoutThumbnail{2, {{3, 1200, "QUJD"}, {4, 9, "REVG"}}};

    EXPECT_EQ(slice(serialized(file), "Resource>", "Resource"),
              QByteArray("<Resource><LayoutThumbnail><ThumbnailCount>2</ThumbnailCount>"
                         "<Data>3<size>1200</size><DataBase64>QUJD</DataBase64></Data>"
                         "<Data>4<size>9</size><DataBase64>REVG</DataBase64></Data>"
                         "</LayoutThumbnail></Resource>"));

    // Thumbnails take precedence: the layout thumbnail is then not written.
    resource.thumbnails = {{{7, "aW1n"}, 1}, {{8, "b3Ro"}, 2}};
    // The layout thumbnail set above is still in place here, so its absence from the output shows
    // the choice being made.
    EXPECT_EQ(slice(serialized(file), "Resource>", "Resource"),
              QByteArray("<Resource><thumbnail id=\"1\"><image id=\"7\">aW1n</image></thumbnail>"
                         "<thumbnail id=\"2\"><image id=\"8\">b3Ro</image></thumbnail></Resource>"));
}

TEST(QMRFFileWriter, GraphicDataIsWrittenOnlyWithEntries)
{
    QMRFFile file = minimalSign();
    auto& graphics = file.zedocument.resource.graphicData;
    // A count alone does not bring out the element; the list of entries decides.
    graphics.dataCount = 5;
    EXPECT_TRUE(serialized(file).contains("<Resource></Resource>"));

    // With an entry present the count is written as stored, so 0 stands beside one Data element.
    graphics.dataCount = 0;
    graphics.entries = {{"R1", 12, "R0lG", "art/a&b.png"}};
    EXPECT_EQ(slice(serialized(file), "Resource>", "Resource"),
              QByteArray("<Resource><GraphicData><DataCount>0</DataCount><Data><ResID>R1</ResID>"
                         "<Category>12</Category><DataBase64>R0lG</DataBase64><Path>art/a&amp;b.png</Path>"
                         "</Data></GraphicData></Resource>"));
}

TEST(QMRFFileWriter, Base64TextsAreWrittenAsTheyStand)
{
    // Decoded bytes are encoded again; any other text is escaped like the rest.
    QMRFFile file = minimalSign();
    auto& resource = file.zedocument.resource;
    // The first entry is built from bytes and comes out as padded Base64. The second, "QR== & <",
    // is not proper Base64 and must keep its characters, with only & and < escaped.
    resource.graphicData.entries = {{"R1", 2, Base64Text::fromBytes("ABCD"), "p"}, {"R2", 2, "QR== & <", "q"}};
    // Neither text is tidied: "QUJ" gets no padding and the line break in the other stays.
    resource.thumbnails = {{{1, "QUJ"}, 1}, {{2, "Q\nR"}, 2}};
    const QByteArray bytes = serialized(file);
    EXPECT_TRUE(bytes.contains("<DataBase64>QUJDRA==</DataBase64>"));
    EXPECT_TRUE(bytes.contains("<DataBase64>QR== &amp; &lt;</DataBase64>"));
    EXPECT_TRUE(bytes.contains("<image id=\"1\">QUJ</image>"));
    EXPECT_TRUE(bytes.contains("<image id=\"2\">Q\nR</image>"));
    const auto back = QMRFFile::parse(bytes);
    ASSERT_TRUE(back);
    // Comparing the whole resource shows that reading undoes the escaping and that odd texts come
    // back equal to what was set.
    EXPECT_EQ(back->zedocument.resource, resource);
}

TEST(QMRFFileWriter, EscapesEveryTextAndKeepsWhiteSpaceInsideValues)
{
    QMRFFile file = minimalSign();
    file.zedocument.xmlns = QStringLiteral("urn:a\"b");
    file.zedocument.exProps.dict = {QStringLiteral("searchText"), QStringLiteral("Mom & Dad <3")};
    Panel panel;
    Site site = plainSite(QStringLiteral("id'1"));
    // The text already contains "&amp;", whose ampersand must be escaped again to "&amp;amp;";
    // otherwise it would read back as a single &.
    site.miscGraphicName = QStringLiteral("&'\"<> &amp;");
    site.originalPath = QStringLiteral("two  spaces\nnew line > <");
    // An XML reader turns a literal carriage return into a line feed, so it is written as a
    // character reference to survive. A line feed needs no such care and stands as it is.
    site.photoPath = QStringLiteral("cr\rhere");
    panel.sites = {site};
    file.zedocument.greetingCard.panels = {panel};

    const QByteArray bytes = serialized(file);
    EXPECT_TRUE(bytes.contains("xmlns=\"urn:a&quot;b\""));
    EXPECT_TRUE(bytes.contains("<MiscGraphicName>&amp;&apos;&quot;&lt;&gt; &amp;amp;</MiscGraphicName>"));
    EXPECT_TRUE(bytes.contains("<SiteUUID>id&apos;1</SiteUUID>"));
    EXPECT_TRUE(bytes.contains("<OriginalPath>two  spaces\nnew line &gt; &lt;</OriginalPath>"));
    EXPECT_TRUE(bytes.contains("<PhotoPath>cr&#13;here</PhotoPath>"));
    EXPECT_TRUE(bytes.contains("<string>Mom &amp; Dad &lt;3</string>"));
    EXPECT_EQ(bytes.count('\n'), 1); // only the one inside the value
}

TEST(QMRFFileWriter, CharactersNoXMLCanCarryAreLeftOut)
{
    // A control character (say from a pasted site) would make the saved file
    // unreadable; it is dropped and the rest of the text kept.
    QMRFFile file = minimalSign();
    Panel panel;
    Site site = plainSite();
    // The literal is split after \x01 because a hexadecimal escape takes in all hex digits that
    // follow, and b is one. Both control characters and U+FFFE are outside what XML 1.0 allows;
    // the tab is allowed and must stay.
    site.miscGraphicName = QStringLiteral("a\x01" "b\x1f") + QChar(0xfffe) + QStringLiteral("c\td");
    panel.sites = {site};
    file.zedocument.greetingCard.panels = {panel};
    const QByteArray bytes = serialized(file);
    EXPECT_TRUE(bytes.contains("<MiscGraphicName>abc\td</MiscGraphicName>"));
    const auto back = QMRFFile::parse(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->zedocument.greetingCard.panels[0].sites[0].miscGraphicName, QStringLiteral("abc\td"));
}

TEST(QMRFFileWriter, KeyAndNonAsciiText)
{
    QMRFFile file = minimalSign();
    // The key is taken from the model, not fixed to searchText. Characters beyond ASCII, including
    // one that needs a surrogate pair in a QString, are written as UTF-8 and not as character
    // references.
    file.zedocument.exProps.dict = {QStringLiteral("other"), QStringLiteral("Grüße 🎉")};
    const QByteArray bytes = serialized(file);
    EXPECT_TRUE(bytes.contains("<key>other</key><string>Grüße 🎉</string>"));
}

TEST(QMRFFileWriter, TextThatCannotBeEncodedFailsTheSave)
{
    QMRFFile file = minimalSign();
    // Half of a surrogate pair has no UTF-8 form. Unlike the control characters above, it is not
    // dropped: the whole save returns an error and no bytes.
    file.zedocument.exProps.dict.string = QString(QChar(0xd800)) + QStringLiteral("x");
    const auto result = file.serialize();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), QMRFError::serialization(QStringLiteral("Failed to convert XML string to data")));
}
