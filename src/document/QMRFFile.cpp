/*
 * Gives the document tree its behaviour beyond plain data: page sizes, preview lookup, site
 * identity, the kinds behind stored numbers, and content comparison. Comparison runs down the tree
 * from the file through its card and panels to the sites, and stops at the first difference.
 * Doubles go through the same() overloads, other fields mostly through their own ==. Site's own ==
 * looks at ids alone, which is why hasSameFields exists.
 */
#include "document/QMRFFile.h"

#include <cmath>

using Site = QMRFFile::GreetingCard::Panel::Site;

QString QMRFFile::defaultNamespace()
{
    return QStringLiteral("http://schemas.tallowby.com/qmrf/2025/1");
}

QMRFFile::Pages QMRFFile::pages() const
{
    const GreetingCard& card = zedocument.greetingCard;
    Pages pages{card.layoutInch, card.dpi, {}};
    pages.sizes.reserve(card.panels.size());
    for (const GreetingCard::Panel& panel : card.panels)
        pages.sizes.append({panel.layoutWidth, panel.layoutHeight});
    return pages;
}

// Preview lookup

std::optional<Base64Text> QMRFFile::Resource::thumbnailBase64(qint64 n) const
{
    // Ids are searched before positions, so with layout entries of ids 5 and 1, n = 1 gives the
    // second entry by its id, while n = 0 matches no id and gives the first by position.
    for (const Thumbnail& thumbnail : thumbnails) {
        if (thumbnail.id == n)
            return thumbnail.image.text;
    }
    if (!layoutThumbnail)
        return std::nullopt;
    for (const Data& entry : layoutThumbnail->data) {
        if (entry.id == n)
            return entry.dataBase64;
    }
    // The range check keeps at() within the list: with two entries, n = 2 or n = -1 ends as no
    // preview.
    if (n >= 0 && n < layoutThumbnail->data.size())
        return layoutThumbnail->data.at(n).dataBase64;
    return std::nullopt;
}

// Sites

QString Site::newUUIDText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

Site::Site() : siteUUID(newUUIDText()) {}

Site::Site(qint64 type, qint64 status, Placement placement, Crop crop,
           std::optional<qint64> alignment, std::optional<qint64> category,
           SharedOptional<QString> miscGraphicName, SharedOptional<QString> miscGraphicFile,
           std::optional<qint64> userGraphicFlag, std::optional<qint64> graphicCrc,
           std::optional<QString> siteUUID, SharedOptional<QString> originalPath,
           std::optional<qint64> refType, std::optional<RichText> keyedData,
           SharedOptional<QString> photoPath, SharedOptional<QString> photoOriginalPath,
           SharedOptional<QString> photoUUID, std::optional<qint64> photoCrc,
           SharedOptional<PhotoPlacement> photoPlacement, std::optional<double> outlineThickness,
           SharedOptional<FillColor> fillColor, SharedOptional<OutlineColor> outlineColor)
    : type(type)
    , status(status)
    , placement(placement)
    , crop(crop)
    , alignment(alignment)
    , category(category)
    , miscGraphicName(std::move(miscGraphicName))
    , miscGraphicFile(std::move(miscGraphicFile))
    , userGraphicFlag(userGraphicFlag)
    , graphicCrc(graphicCrc)
    , siteUUID(std::move(siteUUID))
    , originalPath(std::move(originalPath))
    , refType(refType)
    , keyedData(std::move(keyedData))
    , photoPath(std::move(photoPath))
    , photoOriginalPath(std::move(photoOriginalPath))
    , photoUUID(std::move(photoUUID))
    , photoCrc(photoCrc)
    , photoPlacement(std::move(photoPlacement))
    , outlineThickness(outlineThickness)
    , fillColor(std::move(fillColor))
    , outlineColor(std::move(outlineColor))
{
    // The parameter has the same name as the field and was moved from above, so this-> is needed
    // to test and set the stored text.
    if (!this->siteUUID || this->siteUUID->isEmpty())
        this->siteUUID = newUUIDText();
}

QString Site::id() const
{
    // A site whose siteUUID was cleared after construction gets a different id on each call, so ==
    // does not find it equal even to itself.
    return siteUUID ? *siteUUID : newUUIDText();
}

std::optional<Site::SiteType> Site::siteTypeFromRawValue(qint64 raw)
{
    // Strict, unlike siteType(): 2049 gives unknown, but an unlisted number such as 7 gives no
    // value at all.
    switch (raw) {
    case 512: return SiteType::graphic;
    case 8: return SiteType::text;
    case 1024: return SiteType::shape;
    case 2560: return SiteType::frame;
    case 2048: return SiteType::group;
    case 2049: return SiteType::unknown;
    default: return std::nullopt;
    }
}

std::optional<Site::Placement::ArcType> Site::Placement::arcTypeFromRawValue(qint64 raw)
{
    // 0 is a listed number and gives unknown, whereas 3 is not listed and gives none.
    switch (raw) {
    case 1: return ArcType::none;
    case 2: return ArcType::arcUp;
    case 4: return ArcType::arcDown;
    case 0: return ArcType::unknown;
    default: return std::nullopt;
    }
}

Site::SiteType Site::siteType() const
{
    switch (type) {
    case 8: return SiteType::text;
    case 512: return SiteType::graphic;
    case 1024: return SiteType::shape;
    case 2048: return SiteType::group;
    case 2560: return SiteType::frame;
    default: return SiteType::unknown;
    }
}

Site::SiteType Site::statusSiteType() const
{
    // The graphic and text numbers are those of `type` plus 4096 (512 + 4096 = 4608, 8 + 4096 =
    // 4104), while shape and frame use the bare number. A status of 512 therefore falls through to
    // group.
    switch (status) {
    case 4608: return SiteType::graphic;
    case 4104: return SiteType::text;
    case 1024: return SiteType::shape;
    case 2560: return SiteType::frame;
    default: return SiteType::group;
    }
}

// Content comparison: doubles compare equal when both are NaN, so a document
// read twice compares equal whatever numbers it holds.

namespace {

bool same(double a, double b)
{
    // NaN never equals itself under ==, hence the second test. Zero and negative zero still count
    // as equal.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Fallback for types without an overload of their own; it needs T to have ==.
template <typename T>
bool same(const T& a, const T& b)
{
    return a == b;
}

bool same(const Site::Placement& a, const Site::Placement& b)
{
    // Field by field, because Placement's defaulted == would report two NaN values as different.
    // The last two fields are integers, so plain == is enough.
    return same(a.length, b.length) && same(a.breadth, b.breadth) && same(a.pivot.x, b.pivot.x)
        && same(a.pivot.y, b.pivot.y) && same(a.baselineAngle, b.baselineAngle) && same(a.skew, b.skew)
        && same(a.angleRange, b.angleRange) && a.type == b.type && a.stretch == b.stretch;
}

bool same(const Site::Crop& a, const Site::Crop& b)
{
    return same(a.left, b.left) && same(a.right, b.right) && same(a.top, b.top) && same(a.bottom, b.bottom);
}

bool same(const Site::PhotoPlacement& a, const Site::PhotoPlacement& b)
{
    return same(a.delta.x, b.delta.x) && same(a.delta.y, b.delta.y) && same(a.scale, b.scale)
        && same(a.rotate, b.rotate);
}

// A template because fill and outline colours are separate types that share only their component
// names.
template <typename Colour>
bool sameColour(const Colour& a, const Colour& b)
{
    return same(a.redComponent, b.redComponent) && same(a.greenComponent, b.greenComponent)
        && same(a.blueComponent, b.blueComponent) && same(a.alphaComponent, b.alphaComponent);
}

bool same(const Site::FillColor& a, const Site::FillColor& b) { return sameColour(a, b); }
bool same(const Site::OutlineColor& a, const Site::OutlineColor& b) { return sameColour(a, b); }

// The double overload has to stay declared above this template. For a built-in type, the call on
// *a sees only what is declared before this point; otherwise it would pick the generic == and NaN
// values would differ.
template <typename T>
bool same(const std::optional<T>& a, const std::optional<T>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Reached only when both are set or both are empty, so !a means two empty values, which are
    // equal, and otherwise both can be dereferenced.
    return !a || same(*a, *b);
}

template <typename T>
bool same(const SharedOptional<T>& a, const SharedOptional<T>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Copies that still share one value are settled without looking into it. That agrees with the
    // full comparison, since same() finds a value equal to itself even when it holds NaN.
    return !a || a.sharesValueWith(b) || same(*a, *b);
}


} // namespace

bool Site::hasSameFields(const Site& o) const
{
    // A field added to Site must be added here too, or a change to it goes unnoticed. siteUUID
    // takes part, so two sites alike in all else but with different ids are not the same.
    return type == o.type && status == o.status && same(placement, o.placement) && same(crop, o.crop)
        && alignment == o.alignment && category == o.category && miscGraphicName == o.miscGraphicName
        && miscGraphicFile == o.miscGraphicFile && userGraphicFlag == o.userGraphicFlag
        && graphicCrc == o.graphicCrc && siteUUID == o.siteUUID && originalPath == o.originalPath
        && refType == o.refType && keyedData == o.keyedData && photoPath == o.photoPath
        && photoOriginalPath == o.photoOriginalPath && photoUUID == o.photoUUID && photoCrc == o.photoCrc
        && same(photoPlacement, o.photoPlacement) && same(outlineThickness, o.outlineThickness)
        && same(fillColor, o.fillColor) && same(outlineColor, o.outlineColor);
}

bool QMRFFile::GreetingCard::Panel::hasSameContent(const Panel& o) const
{
    // siteCount is the stored number and can differ from the list's length, so both are compared.
    // Equal lengths also keep o.sites.at(i) in range below.
    if (!same(layoutWidth, o.layoutWidth) || !same(layoutHeight, o.layoutHeight) || siteCount != o.siteCount
        || sites.size() != o.sites.size() || !(exProps == o.exProps))
        return false;
    // Sites are paired by position, so the same sites in another order count as different content.
    for (qsizetype i = 0; i < sites.size(); ++i) {
        if (!sites.at(i).hasSameFields(o.sites.at(i)))
            return false;
    }
    return true;
}

bool QMRFFile::GreetingCard::hasSameContent(const GreetingCard& o) const
{
    if (projectType != o.projectType || cardType != o.cardType || !same(layoutInch, o.layoutInch)
        || !same(dpi, o.dpi) || printFlags != o.printFlags || panelCount != o.panelCount
        || panels.size() != o.panels.size())
        return false;
    // hasSameContent rather than ==, so that the sites are compared by their fields and not by
    // their ids.
    for (qsizetype i = 0; i < panels.size(); ++i) {
        if (!panels.at(i).hasSameContent(o.panels.at(i)))
            return false;
    }
    return true;
}

bool QMRFFile::ZEDocument::hasSameContent(const ZEDocument& o) const
{
    // The card needs its own comparison for its doubles and sites; the remaining members hold
    // neither, so == serves them. An absent calendarSetup or arrangement differs from one that is
    // present but empty.
    return resource == o.resource && greetingCard.hasSameContent(o.greetingCard) && exProps == o.exProps
        && calendarSetup == o.calendarSetup && arrangement == o.arrangement && xmlns == o.xmlns && version == o.version && modelType == o.modelType;
}

bool QMRFFile::hasSameContent(const QMRFFile& other) const
{
    return zedocument.hasSameContent(other.zedocument);
}
