/*
 * Turns a frame site's stored photo data into the values the canvas draws with. A site leads by
 * its photo id to an embedded entry, whose bytes become a picture or reuse the previous one;
 * placement is then converted separately, so it is kept even when no photo is found.
 */
#include "canvas/FrameAttributes.h"

#include "library/SiteArtwork.h"

#include <numbers>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// Returns a pointer into the document's own entries, valid only while they stay unchanged; with
// duplicate ids the first wins.
const QMRFFile::Resource::GraphicData::DataEntry* photoEntry(const Site& site, const QMRFFile& document)
{
    if (!site.photoUUID)
        return nullptr;
    for (const auto& entry : document.zedocument.resource.graphicData.entries) {
        if (entry.resID == *site.photoUUID)
            return &entry;
    }
    return nullptr;
}

// Reuse needs the same shared buffer, not merely equal content. Empty arrays are excluded because
// they can share storage without being the same photo.
std::optional<SitePicture> decodePhoto(const QMRFFile::Resource::GraphicData::DataEntry& entry,
                                       const std::optional<SitePicture>& previous)
{
    const std::optional<QByteArray> bytes = entry.dataBase64.bytes();
    if (!bytes)
        return std::nullopt;
    // Reading a PDF photo's page size opens it: a site drawn again (a zoom,
    // an edit elsewhere on the page) keeps the photo it had.
    if (previous && !bytes->isEmpty()
        && (previous->imageBytes.isSharedWith(*bytes) || previous->pdfBytes.isSharedWith(*bytes)))
        return previous;
    return SitePicture::fromBytes(*bytes);
}

} // namespace

FrameAttributes FrameAttributes::fromSite(const Site* site, const QMRFFile* document, double scaleX, double scaleY,
                                          const FrameAttributes* previous)
{
    FrameAttributes attributes;
    if (!site || site->siteType() != Site::SiteType::frame)
        return attributes;
    if (document) {
        if (const auto* entry = photoEntry(*site, *document)) {
            attributes.placedImage =
                decodePhoto(*entry, previous ? previous->placedImage : std::optional<SitePicture>());
            // The path is read only once an embedded entry has matched, even if its bytes failed
            // to decode.
            const QUrl url(site->photoPath.value_or(QString()));
            if (url.isValid() && !url.isEmpty())
                attributes.imageURL = url;
        }
    }
    if (site->photoPlacement) {
        const auto& placement = *site->photoPlacement;
        attributes.offset = QSizeF(placement.delta.x * scaleX, placement.delta.y * scaleY);
        attributes.scale = placement.scale;
        // Stored degrees become radians: 90 gives about 1.571.
        attributes.rotation = placement.rotate * std::numbers::pi / 180.0;
    }
    return attributes;
}

bool FrameAttributes::operator==(const FrameAttributes& other) const
{
    // QSizeF compares offsets approximately, while scale and rotation must match exactly.
    return placedImage == other.placedImage && imageURL == other.imageURL && offset == other.offset
           && scale == other.scale && rotation == other.rotation;
}
