/*
 * Checks that a Site keeps its fields through the property list it is copied as, that damaged or
 * oddly shaped payloads give an error, and that the clipboard form carries pictures, several sites
 * and their groups. A test usually encodes fullSite() or plainSite(), may alter the bytes through
 * edited(), and decodes the result. edited() opens the bytes with libplist, hands over the root
 * dictionary and writes it back as binary; keysOf() borrows it merely to look inside. The
 * clipboard tests at the end use SiteClipboard, whose output Site::decode can also read.
 */
#include "DocumentTestSupport.h"

#include "document/SiteClipboard.h"

#include <plist/plist.h>

#include <cstdlib>
#include <functional>

using namespace testdoc;

namespace {

Site fullSite()
{
    Site site = plainSite(QStringLiteral("COPY-1"));
    site.type = 2560;
    site.status = 2560;
    site.placement.stretch = 2;
    site.placement.baselineAngle = -12.25;
    site.crop = {0.125, 0, 1e-05, 0.5};
    site.alignment = 1;
    site.category = 12;
    site.miscGraphicName = QStringLiteral("Oval & round");
    // A U+FEFF first in a string is a character like any other, not a byte order mark.
    site.miscGraphicFile = QChar(0xfeff) + QStringLiteral("oval.pdf");
    site.userGraphicFlag = 1;
    // A negative checksum here and the largest unsigned 32-bit value in photoCrc below make sure
    // that neither sign nor size is lost on the way.
    site.graphicCrc = -559038737;
    site.originalPath = QStringLiteral("/o/oval.pdf");
    site.refType = 3;
    RichText::Attributes bold = RichText::defaultAttributes();
    bold.bold = true;
    bold.foreground = QColor(255, 0, 0);
    // Each run is a start and a length: 0 + 2 = 2 is where the second begins, and 2 + 6 = 8 is the
    // length of the text, so the runs cover it without a gap.
    site.keyedData = RichText(QStringLiteral("Hi there"),
                              QList<RichText::Run>{{0, 2, bold}, {2, 6, RichText::defaultAttributes()}});
    site.photoPath = QStringLiteral("p.jpg");
    site.photoOriginalPath = QStringLiteral("/o/p.jpg");
    site.photoUUID = QStringLiteral("PH-1");
    site.photoCrc = 4294967295;
    site.photoPlacement = Site::PhotoPlacement{{-4.5, 12}, 1.75, 90};
    site.outlineThickness = 2.5;
    site.fillColor = Site::FillColor{1, 0.5, 0, 1};
    site.outlineColor = Site::OutlineColor{0, 0, 0.25, 0.75};
    return site;
}

QByteArray encoded(const Site& site)
{
    const auto result = site.encode();
    if (!result) {
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and the caller goes on with empty bytes.
        ADD_FAILURE() << result.error().description.toStdString();
        return {};
    }
    return result.value();
}

// Changes the encoded dictionary with `edit` and writes it again.
QByteArray edited(const QByteArray& bytes, const std::function<void(plist_t)>& edit)
{
    // The root must start as null, since that is how a failed read is recognised below.
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) {
        ADD_FAILURE() << "not a property list";
        return {};
    }
    // The callback only borrows the tree and must not free it. Nodes it inserts belong to the tree
    // from then on and go with plist_free.
    edit(root);
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &out, &length);
    // The bytes are copied with their explicit length, because binary property lists contain
    // zeros, and before the library's buffer is released.
    QByteArray result(out, static_cast<qsizetype>(length));
    std::free(out);
    plist_free(root);
    return result;
}

QStringList keysOf(const QByteArray& bytes, const char* nested = nullptr)
{
    QStringList keys;
    // Nothing is changed and the rewritten bytes are discarded; the call serves to open and free
    // the tree.
    edited(bytes, [&](plist_t root) {
        plist_t dict = nested ? plist_dict_get_item(root, nested) : root;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(dict, &it);
        for (;;) {
            char* key = nullptr;
            plist_dict_next_item(dict, it, &key, nullptr);
            // The iterator signals its end by leaving the key null. Each key it does return is a
            // separate allocation, freed once copied.
            if (!key)
                break;
            keys << QString::fromUtf8(key);
            std::free(key);
        }
        std::free(it);
    });
    // Sorting removes any dependence on dictionary order, so expected lists must be given in
    // alphabetical order.
    keys.sort();
    return keys;
}

} // namespace

TEST(QMRFSiteCoding, SiteRoundTripsFieldForField)
{
    const Site site = fullSite();
    const auto back = Site::decode(encoded(site));
    ASSERT_TRUE(back) << back.error().description.toStdString();
    EXPECT_TRUE(back->hasSameFields(site));
    EXPECT_EQ(back->keyedData, site.keyedData);

    Site empty = plainSite();
    // Rich text that is present but empty must stay distinct from none at all, so the optional has
    // to come back filled.
    empty.keyedData = RichText();
    const auto emptyBack = Site::decode(encoded(empty));
    ASSERT_TRUE(emptyBack);
    ASSERT_TRUE(emptyBack->keyedData);
    EXPECT_TRUE(emptyBack->keyedData->isEmpty());
}

TEST(QMRFSiteCoding, AbsentFieldsAreLeftOut)
{
    const Site site = plainSite(QStringLiteral("P"));
    const QByteArray bytes = encoded(site);
    // Only the required keys remain. The placement has no "stretch" key either, whereas the XML
    // writer puts out 0 for it.
    EXPECT_EQ(keysOf(bytes), QStringList({"crop", "placement", "siteUUID", "status", "type"}));
    EXPECT_EQ(keysOf(bytes, "placement"),
              QStringList({"angleRange", "baselineAngle", "breadth", "length", "pivot", "skew", "type"}));
    const auto back = Site::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->hasSameFields(site));
    EXPECT_FALSE(back->keyedData);
    EXPECT_FALSE(back->placement.stretch);
    EXPECT_FALSE(back->photoPlacement);
    EXPECT_TRUE(keysOf(encoded(fullSite())).contains("keyedData"));
}

TEST(QMRFSiteCoding, EmptyOrMissingUUIDGetsANewOne)
{
    Site site = plainSite();
    site.siteUUID = QString();
    const QByteArray bytes = encoded(site);
    EXPECT_TRUE(keysOf(bytes).contains("siteUUID"));
    // Two payloads are tried: the one encoded from a site without an identifier, and the same with
    // its key removed. Both must decode with an identifier filled in.
    for (const QByteArray& payload : {bytes, edited(bytes, [](plist_t d) { plist_dict_remove_item(d, "siteUUID"); })}) {
        const auto back = Site::decode(payload);
        ASSERT_TRUE(back);
        // 36 characters is the hyphenated form without braces: 32 hexadecimal digits and 4
        // hyphens.
        EXPECT_EQ(back->siteUUID->size(), 36);
    }
}

TEST(QMRFSiteCoding, MissingOrMistypedKeysFail)
{
    const QByteArray bytes = encoded(fullSite());
    // Each edit is applied to a fresh copy of a complete site, so a failure has one cause. Numbers
    // are not read from text, and an optional key may be absent but not of the wrong type. A
    // colour needs all its components.
    const std::pair<const char*, std::function<void(plist_t)>> cases[] = {
        {"no crop", [](plist_t d) { plist_dict_remove_item(d, "crop"); }},
        {"no placement", [](plist_t d) { plist_dict_remove_item(d, "placement"); }},
        {"no type", [](plist_t d) { plist_dict_remove_item(d, "type"); }},
        {"no status", [](plist_t d) { plist_dict_remove_item(d, "status"); }},
        {"no pivot", [](plist_t d) { plist_dict_remove_item(plist_dict_get_item(d, "placement"), "pivot"); }},
        {"type as text", [](plist_t d) { plist_dict_set_item(d, "type", plist_new_string("8")); }},
        {"optional name as number", [](plist_t d) { plist_dict_set_item(d, "miscGraphicName", plist_new_uint(1)); }},
        {"keyedData as text", [](plist_t d) { plist_dict_set_item(d, "keyedData", plist_new_string("x")); }},
        {"fill colour without alpha",
         [](plist_t d) { plist_dict_remove_item(plist_dict_get_item(d, "fillColor"), "alphaComponent"); }},
    };
    for (const auto& [name, edit] : cases) {
        const auto result = Site::decode(edited(bytes, edit));
        EXPECT_FALSE(result) << name;
    }
    EXPECT_FALSE(Site::decode(QByteArray("not a plist")));
    EXPECT_FALSE(Site::decode(QByteArray()));
}

TEST(QMRFSiteCoding, GarbageRichTextIsDroppedSilently)
{
    const QByteArray bytes = edited(encoded(fullSite()), [](plist_t d) {
        // The value has the right type, data, and only its content is unreadable. That costs the
        // rich text alone, while a keyedData of another type fails the whole site in the test
        // above.
        plist_dict_set_item(d, "keyedData", plist_new_data("\x01\x02\x03\x04", 4));
    });
    const auto back = Site::decode(bytes);
    ASSERT_TRUE(back) << back.error().description.toStdString();
    EXPECT_FALSE(back->keyedData);
    EXPECT_EQ(back->miscGraphicName, QStringLiteral("Oval & round"));
}

namespace {

// A binary property list whose top object is `depth` arrays, each holding
// the next: short bytes that a recursive reader cannot get through.
QByteArray nestedArrays(int depth)
{
    // The layout is header, objects, offset table, trailer. With depth 2 the objects start at 8,
    // 13 and 18 and the table at 20.
    QByteArray bytes("bplist00");
    QList<quint32> offsets;
    auto putBigEndian = [&bytes](quint64 value, int size) {
        for (int i = size - 1; i >= 0; --i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    };
    for (int i = 0; i < depth; ++i) {
        offsets << quint32(bytes.size());
        // Each array is five bytes: a marker for one element, then the four-byte index of the next
        // object. Two-byte indexes would end at 65535, too few for the depth used below.
        bytes.append(char(0xA1));
        putBigEndian(quint64(i + 1), 4);
    }
    offsets << quint32(bytes.size());
    // The innermost array needs something to hold, so the chain ends in a small integer.
    bytes.append("\x10\x01", 2);
    const quint64 table = quint64(bytes.size());
    for (quint32 offset : offsets)
        putBigEndian(offset, 4);
    // The trailer must be 32 bytes: 6 of padding, the widths of offsets and indexes, then the
    // object count, the top object's index and the table's position at 8 bytes each. Index 0 makes
    // the outermost array the top object.
    bytes.append(QByteArray(6, '\0'));
    bytes.append(char(4));
    bytes.append(char(4));
    putBigEndian(quint64(offsets.size()), 8);
    putBigEndian(0, 8);
    putBigEndian(table, 8);
    return bytes;
}

} // namespace

TEST(QMRFSiteCoding, HostilePayloadIsRefusedNotFollowed)
{
    // Pasted bytes come from other programs; deep nesting must give an error.
    EXPECT_FALSE(Site::decode(nestedArrays(200'000)));
    // The same idea in the XML form, with every array closed again, so the text is well formed and
    // not merely cut short.
    EXPECT_FALSE(Site::decode("<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(300'000)
                              + QByteArray("</array>").repeated(300'000) + "</plist>"));

    // The XML form still reads.
    plist_t root = nullptr;
    const QByteArray binary = encoded(fullSite());
    plist_from_memory(binary.constData(), uint32_t(binary.size()), &root);
    ASSERT_TRUE(root);
    char* xml = nullptr;
    uint32_t length = 0;
    // Site::encode gives the binary form, so the XML one is made here by converting the tree.
    plist_to_xml(root, &xml, &length);
    const QByteArray xmlBytes(xml, qsizetype(length));
    std::free(xml);
    plist_free(root);
    const auto back = Site::decode(xmlBytes);
    ASSERT_TRUE(back) << back.error().description.toStdString();
    EXPECT_TRUE(back->hasSameFields(fullSite()));
}

// The pictures a copied site carries read back under the very ids the site
// names, whatever characters those hold, so a paste finds each one.
TEST(SiteClipboardCoding, CarriedPicturesKeepTheIdsTheirSiteNames)
{
    const QString cases[] = {
        QStringLiteral("LEAF-1"),
        // A U+FEFF first: a character of the id, not a byte order mark.
        QChar(0xfeff) + QStringLiteral("LEAF"),
        QStringLiteral("feuille-\u00e9t\u00e9-\U0001F343"),
    };
    for (const QString& id : cases) {
        SCOPED_TRACE(id.toStdString());
        Site site = plainSite(QStringLiteral("COPY-1"));
        // The site refers to its picture by the text after "?ResID=", which must equal the
        // picture's own resID for the two to be matched.
        site.miscGraphicFile = QStringLiteral("Leaf.png?ResID=") + id;
        SiteClipboard::Picture picture;
        picture.resID = id;
        picture.category = 2;
        picture.path = *site.miscGraphicFile;
        picture.dataBase64 = Base64Text::fromBytes("leaf bytes");
        const QMRFResult<QByteArray> bytes = SiteClipboard::encode(site, {picture});
        ASSERT_TRUE(bytes);
        const auto decoded = SiteClipboard::decode(*bytes);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->pictures.size(), 1);
        EXPECT_EQ(decoded->pictures[0].resID, id);
        EXPECT_EQ(decoded->pictures[0].path, picture.path);
        EXPECT_EQ(decoded->pictures[0].dataBase64.bytes(), QByteArray("leaf bytes"));
        // The id taken out of the decoded site's file name is the one the picture came back under,
        // which is the link a paste relies on.
        EXPECT_EQ(SiteClipboard::pictureIDs(decoded->site), QStringList{id});
    }
}

// Several copied sites travel in their order with the groups among them; a
// group naming a site the copy does not hold, or fewer than two, is left out.
TEST(SiteClipboardCoding, SeveralSitesTravelInOrderWithTheirGroups)
{
    const QList<Site> sites{plainSite(QStringLiteral("A")), plainSite(QStringLiteral("B")),
                            plainSite(QStringLiteral("C"))};
    // Groups are lists of positions in the site list. {0, 1} and {0, 1, 2} overlap and both stay;
    // {2, 7} goes because there are only three sites, and {1} because it has a single member.
    const QMRFResult<QByteArray> bytes = SiteClipboard::encode(sites, {{0, 1}, {0, 1, 2}, {2, 7}, {1}}, {});
    ASSERT_TRUE(bytes);
    // A reader of one site alone reads the bottom one.
    const auto alone = Site::decode(*bytes);
    ASSERT_TRUE(alone);
    const auto decoded = SiteClipboard::decode(*bytes);
    ASSERT_TRUE(decoded);
    QStringList ids;
    for (const Site& site : decoded->all())
        ids << site.siteUUID.value_or(QString());
    // The order of all() must match the order given to encode, since the group positions count on
    // it.
    EXPECT_EQ(ids, QStringList({"A", "B", "C"}));
    EXPECT_EQ(decoded->groups, (QList<QList<int>>{{0, 1}, {0, 1, 2}}));
}
