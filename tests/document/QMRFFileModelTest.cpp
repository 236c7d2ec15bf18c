/*
 * Checks the in-memory document on its own, without going through XML: the codes behind its enums,
 * how a site is identified and classified, how thumbnails and sites are looked up, and that copies
 * do not affect each other. Each test builds its document by hand and shares no state with the
 * others. Sites come from two places: plainSite assigns fields one by one, while siteWith calls
 * the full constructor, which is the code that fills in a missing UUID.
 */
#include "DocumentTestSupport.h"

#include "document/SiteLookup.h"

#include <functional>

using namespace testdoc;

namespace {

bool isCanonicalUUID(const QString& text)
{
    // Compiled once and reused by later calls. Only upper-case hexadecimal digits match, in groups
    // of 8, 4, 4, 4 and 12.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return pattern.match(text).hasMatch();
}

// The constructor's arguments are positional and the UUID is the eleventh, so a parameter added
// ahead of it needs a matching argument here.
Site siteWith(std::optional<QString> uuid, qint64 type = 8)
{
    return Site(type, 4104, {}, {}, {}, {}, {}, {}, {}, {}, std::move(uuid), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {});
}

} // namespace

TEST(DocumentTypes, RawValuesAreExact)
{
    EXPECT_EQ(ModelTypes::fromRawValue("ZEGC"), ModelType::greetingCard);
    EXPECT_EQ(ModelTypes::fromRawValue("sEPH"), ModelType::photoGreetingCardStationery);
    // Matching is exact: letter case, surrounding spaces and the empty text all make a code
    // unknown, and an unknown code gives an empty result rather than a default case.
    for (const char* bad : {"zegc", " ZEGC", "ZEGC ", "", "ZEXX"})
        EXPECT_FALSE(ModelTypes::fromRawValue(QString::fromLatin1(bad))) << bad;

    EXPECT_EQ(ProjectTypes::fromRawValue("Greeting Card"), ProjectType::greetingCard);
    EXPECT_EQ(ProjectTypes::fromRawValue("T-Shirt"), ProjectType::tShirt);
    for (const char* bad : {"GreetingCard", "Email greeting", "greeting card"})
        EXPECT_FALSE(ProjectTypes::fromRawValue(QString::fromLatin1(bad))) << bad;

    EXPECT_EQ(CardTypes::fromRawValue(-1), CardType::invalidCard);
    EXPECT_EQ(CardTypes::fromRawValue(6), CardType::fnordCard);
    EXPECT_FALSE(CardTypes::fromRawValue(7));
    EXPECT_FALSE(CardTypes::fromRawValue(-2));

    // Every code reads back to its own case, and the list is in declared order.
    for (std::size_t i = 0; i < ModelTypes::allCases().size(); ++i) {
        const ModelType type = ModelTypes::allCases()[i];
        // Ties each enumerator's number to its place in the list, so reordering one without the
        // other fails here.
        EXPECT_EQ(static_cast<std::size_t>(type), i);
        EXPECT_EQ(ModelTypes::fromRawValue(ModelTypes::rawValue(type)), type);
    }
    for (ProjectType type : ProjectTypes::allCases())
        EXPECT_EQ(ProjectTypes::fromRawValue(ProjectTypes::rawValue(type)), type);
}

TEST(DocumentTypes, ModelTypeProjectTypesAndSheetLayouts)
{
    EXPECT_EQ(ModelTypes::rawValue(ModelType::newsletter), "ZENL");
    EXPECT_EQ(ModelTypes::rawValue(ModelType::envelopeStationery), "sEEN");
    EXPECT_EQ(ModelTypes::projectType(ModelType::newsletterStationery), ProjectType::newsletter);
    EXPECT_EQ(ModelTypes::projectType(ModelType::eGreeting), ProjectType::emailGreeting);
    EXPECT_EQ(ModelTypes::projectType(ModelType::sign), ProjectType::posterSign);
    EXPECT_EQ(ModelTypes::projectType(ModelType::envelope), ProjectType::envelope);
    EXPECT_EQ(ProjectTypes::rawValue(ProjectType::emailGreeting), "Email Greeting");

    int sheets = 0;
    // A true result adds one, so the sum is the number of project types laid out as sheets. Adding
    // another such type means raising the 4 below.
    for (ProjectType type : ProjectTypes::allCases())
        sheets += ProjectTypes::isSheetLayout(type);
    EXPECT_EQ(sheets, 4);
    EXPECT_TRUE(ProjectTypes::isSheetLayout(ProjectType::photoCard));
    EXPECT_FALSE(ProjectTypes::isSheetLayout(ProjectType::photoGreetingCard));
    EXPECT_FALSE(ProjectTypes::isSheetLayout(ProjectType::calendar));
}

TEST(QMRFFileModel, SiteInitializerAndIdentity)
{
    // An absent UUID and a present but empty one are treated alike by the constructor: both are
    // replaced by a generated one. Any other text is kept, even one like abc that has no UUID
    // form.
    for (const std::optional<QString>& uuid : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const Site site = siteWith(uuid);
        ASSERT_TRUE(site.siteUUID);
        EXPECT_TRUE(isCanonicalUUID(*site.siteUUID)) << site.siteUUID->toStdString();
    }
    EXPECT_EQ(siteWith(QStringLiteral("abc")).siteUUID, QStringLiteral("abc"));

    // Identity is the UUID alone.
    EXPECT_EQ(siteWith(QStringLiteral("same"), 8), siteWith(QStringLiteral("same"), 512));
    EXPECT_FALSE(siteWith(QStringLiteral("one")) == siteWith(QStringLiteral("two")));
    EXPECT_FALSE(siteWith(QStringLiteral("same"), 8).hasSameFields(siteWith(QStringLiteral("same"), 512)));

    // Clearing the field after construction is different from leaving it out: id() then makes up a
    // new value on each call, so the site is not even equal to itself. A present but empty UUID is
    // returned as it is, because only the constructor replaces it.
    Site cleared = siteWith(QStringLiteral("x"));
    cleared.siteUUID.reset();
    EXPECT_NE(cleared.id(), cleared.id());
    EXPECT_FALSE(cleared == cleared);
    Site empty = siteWith(QStringLiteral("x"));
    empty.siteUUID = QString();
    EXPECT_EQ(empty.id(), QString());
}

TEST(QMRFFileModel, SiteKindsFromTypeAndStatus)
{
    using SiteType = Site::SiteType;
    // The type must match a known value exactly: 2049 and 2561, each one above a known value, are
    // unknown, and so is 0.
    const std::pair<qint64, SiteType> types[] = {
        {8, SiteType::text}, {512, SiteType::graphic}, {1024, SiteType::shape}, {2048, SiteType::group},
        {2560, SiteType::frame}, {2049, SiteType::unknown}, {2561, SiteType::unknown}, {0, SiteType::unknown},
    };
    for (const auto& [raw, kind] : types) {
        Site site;
        site.type = raw;
        EXPECT_EQ(site.siteType(), kind) << raw;
    }
    // The status has its own table and another fallback: a value it does not list counts as a
    // group, not as unknown. So 2561 is unknown as a type but a group as a status.
    const std::pair<qint64, SiteType> statuses[] = {
        {4608, SiteType::graphic}, {4104, SiteType::text}, {1024, SiteType::shape}, {2560, SiteType::frame},
        {2561, SiteType::group}, {1, SiteType::group}, {0, SiteType::group},
    };
    for (const auto& [raw, kind] : statuses) {
        Site site;
        site.status = raw;
        EXPECT_EQ(site.statusSiteType(), kind) << raw;
    }
    EXPECT_FALSE(Site::Placement::arcTypeFromRawValue(3));
    EXPECT_EQ(Site::Placement::arcTypeFromRawValue(0), Site::Placement::ArcType::unknown);
    // The raw lookup keeps two answers apart that siteType() merges: 0 has no case at all, while
    // 2049 has one, and that case is unknown.
    EXPECT_FALSE(Site::siteTypeFromRawValue(0));
    EXPECT_EQ(Site::siteTypeFromRawValue(2049), SiteType::unknown);
}

TEST(QMRFFileModel, PreviewLookup)
{
    QMRFFile::Resource resource;
    for (qint64 n : {-1, 0, 1, 2})
        EXPECT_FALSE(resource.thumbnailBase64(n));

    // A number is tried as an id first and then as a position counted from zero. Here 6 is the id
    // of the second entry, 1 is no id but is that entry's position, and 2 is neither, though it
    // equals the stated count.
    resource.layoutThumbnail = QMRFFile::Resource::LayoutThumbnail{2, {{5, 1, "five"}, {6, 1, "six"}}};
    EXPECT_EQ(resource.thumbnailBase64(6), QStringLiteral("six"));  // by id
    EXPECT_EQ(resource.thumbnailBase64(1), QStringLiteral("six"));  // by position
    EXPECT_EQ(resource.thumbnailBase64(5), QStringLiteral("five"));
    EXPECT_FALSE(resource.thumbnailBase64(2));
    EXPECT_FALSE(resource.thumbnailBase64(-1));

    // The document's own thumbnails come before the layout entries: 2 now has an answer where it
    // had none above.
    resource.thumbnails = {{{1, "t1"}, 1}, {{2, "t2"}, 2}};
    EXPECT_EQ(resource.thumbnailBase64(2), QStringLiteral("t2"));
    EXPECT_EQ(resource.thumbnailBase64(6), QStringLiteral("six")); // falls through to the layout entries
}

TEST(QMRFFileModel, SiteLookupsAgreeOnTheFirstSiteOfAnId)
{
    // Page 0: A, an unnamed site, B; page 1: A again (a copy's id), C.
    QMRFFile file;
    auto& panels = file.zedocument.greetingCard.panels;
    panels.resize(2);
    Site unnamed = plainSite();
    unnamed.siteUUID.reset();
    panels[0].sites = {plainSite(QStringLiteral("A")), unnamed, plainSite(QStringLiteral("B"))};
    panels[1].sites = {plainSite(QStringLiteral("A")), plainSite(QStringLiteral("C"))};

    const auto all = siteLocations(file);
    // Five sites give three entries: the unnamed one has no key, and the second A does not replace
    // the first.
    EXPECT_EQ(all.size(), 3);
    for (const char* id : {"A", "B", "C"}) {
        const QString name = QString::fromLatin1(id);
        ASSERT_TRUE(locateSite(name, file)) << id;
        EXPECT_EQ(all.value(name), *locateSite(name, file)) << id;
        EXPECT_TRUE(siteStandsAt(file, *locateSite(name, file), name)) << id;
    }
    EXPECT_EQ(*locateSite(QStringLiteral("A"), file), (SiteLocation{0, 0}));
    EXPECT_FALSE(locateSite(QStringLiteral("D"), file));

    const struct {
        SiteLocation at;
        const char* id;
        bool stands;
    } places[] = {
        {{1, 0}, "A", true},  // a later site of the same id is still that id
        {{0, 2}, "B", true},
        {{0, 1}, "B", false}, // the unnamed site
        {{0, 0}, "B", false}, // another id there
        {{0, 3}, "B", false}, // past the page's sites
        {{2, 0}, "A", false}, // past the pages
        {{-1, 0}, "A", false},
        {{0, -1}, "A", false},
    };
    for (const auto& place : places)
        EXPECT_EQ(siteStandsAt(file, place.at, QString::fromLatin1(place.id)), place.stands)
            << place.at.panelIndex << "," << place.at.siteIndex << " " << place.id;
}

TEST(QMRFFileModel, CopiesAreIndependentValues)
{
    QMRFFile a;
    Panel panel;
    panel.sites = {plainSite("S")};
    a.zedocument.greetingCard.panels = {panel};
    QMRFFile b = a;
    // Writes through several nested lists of the copy, which must separate at every level for the
    // original to keep its 100.
    b.zedocument.greetingCard.panels[0].sites[0].placement.length = 1;
    EXPECT_EQ(a.zedocument.greetingCard.panels[0].sites[0].placement.length, 100);
    EXPECT_FALSE(a.hasSameContent(b));
    b.zedocument.greetingCard.panels[0].sites[0].placement.length = 100;
    EXPECT_TRUE(a.hasSameContent(b));
}

TEST(QMRFFileModel, SitesAreCompactAndTheirCopiesIndependent)
{
    // Pages of a hundred thousand sites, and an edit's copy of them: the
    // fields most sites leave out cost a pointer each.
    EXPECT_LE(sizeof(Site), 384u);

    Site original = plainSite("S");
    original.miscGraphicFile = QStringLiteral("/Shapes/Balloon.pdf");
    original.photoPlacement = Site::PhotoPlacement{{1.0, 2.0}, 3.0, 4.0};
    original.fillColor = Site::FillColor{1.0, 0.5, 0.0, 1.0};
    const Site before = original;
    // Each entry writes to an optional field by a different route: through the arrow, the star,
    // value(), reset, assignment or emplace. A route that failed to separate shared storage would
    // change the original as well.
    const std::function<void(Site&)> writes[] = {
        [](Site& s) { s.miscGraphicFile->append(QStringLiteral("?x")); },
        [](Site& s) { *s.miscGraphicFile = QStringLiteral("/Shapes/Other.pdf"); },
        [](Site& s) { s.miscGraphicFile.reset(); },
        [](Site& s) { s.photoPlacement->delta.x = 9.0; },
        [](Site& s) { s.photoPlacement.value().scale = 2.0; },
        [](Site& s) { s.fillColor->redComponent = 0.0; },
        [](Site& s) { s.fillColor = std::nullopt; },
        [](Site& s) { s.outlineColor.emplace(Site::OutlineColor{0.0, 0.0, 0.0, 1.0}); },
        [](Site& s) { s.photoUUID = QStringLiteral("P"); },
    };
    for (std::size_t i = 0; i < std::size(writes); ++i) {
        SCOPED_TRACE(i);
        // The copy starts out sharing with the original; the write must then show in the copy
        // alone.
        Site copy = original;
        writes[i](copy);
        EXPECT_FALSE(copy.hasSameFields(original));
        EXPECT_TRUE(original.hasSameFields(before));
        // The same write is now made to the original, set back first so that both started from
        // equal fields. The two must end up equal again, which shows that the write itself did
        // what it should and not merely something different.
        writes[i](original = before);
        EXPECT_TRUE(copy.hasSameFields(original));
        original = before;
    }
}
