/*
 * Turns copied sites into one binary property list and back, and works out which graphic data
 * entries a site draws from. Encoding starts from the first site's own record and hangs the
 * further sites, the groups and the pictures on that dictionary under extra keys. Decoding checks
 * the bytes, lifts those keys out one after another, and reads what is left as a plain site.
 * Groups name sites by position, 0 for the first and i + 1 for item i of the carried array, so
 * both directions must number alike.
 */
#include "document/SiteClipboard.h"

#include "platform/BinaryPlistValidator.h"
#include "platform/Utf8Text.h"

#include <plist/plist.h>

#include <limits>
#include <memory>

namespace {

// Freeing the root frees the whole tree, so a node attached to it must not be freed again, and one
// not yet attached must be freed by hand.
struct ClipboardPlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using ClipboardPlist = std::unique_ptr<void, ClipboardPlistDeleter>;

// Failures found here share one domain and code and differ only in the description; errors from
// Site::encode and Site::decode are passed on as they came.
QMRFError clipboardError(const QString& description)
{
    return QMRFError{QStringLiteral("DataCorrupted"), -1, description};
}


// Read as the site's own strings are, so the id a site names matches its
// picture's: every character kept, a U+FEFF at the start too, and NUL (which
// neither the property list written again nor the document can carry) as
// U+FFFD.
QString stringOf(plist_t node)
{
    // A key missing from the dictionary arrives as a null node and reads as empty text, the same
    // as a node of another type.
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return {};
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (!value)
        return {};
    // Decoding goes by the stored length, not up to the first NUL, so text after a NUL is kept.
    QString text = Utf8Text::decode(QByteArrayView(value, qsizetype(length)));
    text.replace(QChar(0), QChar::ReplacementCharacter);
    return text;
}

} // namespace

// Ids come in field order without duplicates. DocumentSaver::write drops the entries whose id is
// not found through here, so a new site field that refers to a picture has to be read here too, or
// its picture is missing from the saved file.
QStringList SiteClipboard::pictureIDs(const Site& site)
{
    QStringList ids;
    for (const SharedOptional<QString>* path : {&site.miscGraphicFile, &site.miscGraphicName, &site.originalPath,
                                               &site.photoPath, &site.photoOriginalPath}) {
        if (const std::optional<QString> id = SiteClipboard::embeddedPictureID(*path); id && !ids.contains(*id))
            ids << *id;
    }
    // This field holds the id itself rather than a path, so there is no marker to look for.
    if (site.photoUUID && !site.photoUUID->isEmpty() && !ids.contains(*site.photoUUID))
        ids << *site.photoUUID;
    return ids;
}

QList<SiteClipboard::Picture> SiteClipboard::picturesOf(const Site& site, const QMRFFile& document)
{
    return picturesOf(QList<Site>{site}, document);
}

QList<SiteClipboard::Picture> SiteClipboard::picturesOf(const QList<Site>& sites, const QMRFFile& document)
{
    QSet<QString> ids;
    for (const Site& site : sites) {
        for (const QString& id : pictureIDs(site))
            ids.insert(id);
    }
    QList<Picture> pictures;
    // Walking the entries rather than the ids gives the pictures in document order; an id without
    // an entry adds nothing.
    for (const Picture& entry : document.zedocument.resource.graphicData.entries) {
        if (ids.contains(entry.resID))
            pictures << entry;
    }
    return pictures;
}

std::optional<QString> SiteClipboard::embeddedPictureID(const std::optional<QString>& path)
{
    static const QString marker = QStringLiteral("?ResID=");
    if (!path)
        return std::nullopt;
    // What follows the first marker, to the end of the path, is the id: in "pic?ResID=A1" the
    // marker is at 3 and 7 characters long, so the id starts at 10 and is "A1". A path that ends
    // with the marker names no picture.
    const qsizetype at = path->indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const QString id = path->mid(at + marker.size());
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

QSet<QString> SiteClipboard::usedPictureIDs(const QMRFFile& document)
{
    QSet<QString> ids;
    for (const auto& panel : document.zedocument.greetingCard.panels) {
        for (const Site& site : panel.sites) {
            for (const QString& id : pictureIDs(site))
                ids.insert(id);
        }
    }
    return ids;
}

QMRFResult<QByteArray> SiteClipboard::encode(const Site& site, const QList<Picture>& pictures)
{
    return encode(QList<Site>{site}, {}, pictures);
}

QMRFResult<QByteArray> SiteClipboard::encode(const QList<Site>& sites, const QList<QList<int>>& groups,
                                             const QList<Picture>& pictures)
{
    if (sites.isEmpty())
        return clipboardError(QStringLiteral("No site to copy."));
    QMRFResult<QByteArray> own = sites.first().encode();
    // A lone site without pictures goes out as its own record, with no extra keys; a failed encode
    // leaves here too.
    if (!own || (pictures.isEmpty() && sites.size() == 1))
        return own;
    plist_t parsed = nullptr;
    plist_from_memory(own->constData(), static_cast<uint32_t>(own->size()), &parsed);
    // From here root owns the tree and parsed is only a borrowed pointer to it, so the early
    // returns below need not free it.
    ClipboardPlist root(parsed);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT)
        return clipboardError(QStringLiteral("The copied site could not be read back."));

    if (sites.size() > 1) {
        // Not part of the root's tree until it is set under its key below, so the failure returns
        // in the loop free it themselves, along with the records already appended.
        plist_t more = plist_new_array();
        for (qsizetype i = 1; i < sites.size(); ++i) {
            const QMRFResult<QByteArray> bytes = sites[i].encode();
            if (!bytes) {
                plist_free(more);
                return bytes.error();
            }
            plist_t record = nullptr;
            plist_from_memory(bytes->constData(), static_cast<uint32_t>(bytes->size()), &record);
            if (!record || plist_get_node_type(record) != PLIST_DICT) {
                if (record)
                    plist_free(record);
                plist_free(more);
                return clipboardError(QStringLiteral("The copied site could not be read back."));
            }
            plist_array_append_item(more, record);
        }
        plist_dict_set_item(parsed, sitesKey, more);

        plist_t carriedGroups = plist_new_array();
        for (const QList<int>& group : groups) {
            // Indices outside the sites and repeats are left out before the group is measured:
            // with three sites, {0, 2, 2, 5} becomes {0, 2}, while {1, 7} shrinks to {1} and is
            // dropped.
            QList<int> members;
            for (int index : group) {
                if (index >= 0 && index < sites.size() && !members.contains(index))
                    members << index;
            }
            if (members.size() < 2)
                continue;
            plist_t node = plist_new_array();
            for (int index : members)
                plist_array_append_item(node, plist_new_uint(static_cast<uint64_t>(index)));
            plist_array_append_item(carriedGroups, node);
        }
        plist_dict_set_item(parsed, groupsKey, carriedGroups);
    }

    if (!pictures.isEmpty()) {
        plist_t carried = plist_new_array();
        qsizetype total = 0;
        bool tooMuch = false;
        for (const Picture& picture : pictures) {
            const std::optional<QByteArray> bytes = picture.dataBase64.bytes();
            // A picture without bytes is skipped and adds nothing to the total.
            if (!bytes || bytes->isEmpty())
                continue;
            total += bytes->size();
            // Tested before the entry is built, so stopping here leaves no loose node behind.
            // Exactly 48 MiB still passes; two pictures of 30 MiB reach 60 at the second, and the
            // first is given up as well.
            if (total > maxCarriedBytes) {
                tooMuch = true;
                break;
            }
            plist_t entry = plist_new_dict();
            plist_dict_set_item(entry, "resID", plist_new_string(picture.resID.toUtf8().constData()));
            plist_dict_set_item(entry, "category", plist_new_uint(static_cast<uint64_t>(picture.category)));
            plist_dict_set_item(entry, "path", plist_new_string(picture.path.toUtf8().constData()));
            // The raw bytes are carried, not the Base64 text the document holds; decode turns them
            // back into Base64.
            plist_dict_set_item(entry, "data",
                                plist_new_data(bytes->constData(), static_cast<uint64_t>(bytes->size())));
            plist_array_append_item(carried, entry);
        }
        // A copy of more carries none of them.
        if (tooMuch)
            plist_free(carried);
        else
            plist_dict_set_item(parsed, picturesKey, carried);
    }
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(parsed, &out, &length);
    if (!out)
        return clipboardError(QStringLiteral("Failed to write the property list."));
    // Copies the library's buffer, which can then be released.
    QByteArray result(out, static_cast<qsizetype>(length));
    plist_to_bin_free(out);
    return result;
}

QMRFResult<SiteClipboard::Decoded> SiteClipboard::decode(const QByteArray& bytes)
{
    // The parser also takes other property list formats, while the validator below is for the
    // binary one, so anything else is turned away first.
    if (!bytes.startsWith("bplist00"))
        return clipboardError(QStringLiteral("The data isn't in the correct format."));
    BinaryPlistValidator::Limits limits;
    // The pictures, and the records of a page's worth of sites beside them.
    limits.maxBytes = maxCarriedBytes + 64 * 1024 * 1024;
    // With 48 MiB for pictures and 64 for the sites, this allows 112 MiB of input and 224 MiB for
    // the tree.
    limits.maxTreeBytes = limits.maxBytes * 2;
    // Must come before parsing. The size test also keeps the narrowing to 32 bits below from
    // cutting the length; an empty answer from the validator means it accepted the bytes.
    if (bytes.size() > std::numeric_limits<int32_t>::max() || !BinaryPlistValidator::check(bytes, limits).isEmpty())
        return clipboardError(QStringLiteral("The data isn't in the correct format."));
    plist_t parsed = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &parsed);
    ClipboardPlist root(parsed);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT)
        return clipboardError(QStringLiteral("The data isn't in the correct format."));

    QList<Picture> pictures;
    QList<Site> more;
    // The index among the carried further sites of each that decoded.
    QList<int> kept;
    // Kept as the raw indices read; they can be translated only once it is known which further
    // sites decoded.
    QList<QList<int>> groups;
    QByteArray siteBytes = bytes;
    // Set when one of the extra keys is present, even with a value of the wrong type, since the
    // key is taken out either way and the record must then be written again. Otherwise the bytes
    // received are decoded as they are.
    bool carriesMore = false;
    if (plist_t carried = plist_dict_get_item(parsed, sitesKey)) {
        carriesMore = true;
        if (plist_get_node_type(carried) == PLIST_ARRAY) {
            const uint32_t count = plist_array_get_size(carried);
            for (uint32_t i = 0; i < count; ++i) {
                plist_t record = plist_array_get_item(carried, i);
                if (!record || plist_get_node_type(record) != PLIST_DICT)
                    continue;
                char* out = nullptr;
                uint32_t length = 0;
                // Site::decode takes bytes, not a node, so each record is written out as a
                // property list of its own.
                plist_to_bin(record, &out, &length);
                if (!out)
                    continue;
                QMRFResult<Site> further = Site::decode(QByteArray(out, static_cast<qsizetype>(length)));
                plist_to_bin_free(out);
                if (!further)
                    continue;
                more << std::move(further).value();
                // Grows in step with the decoded sites: entry n holds the carried position of site
                // n, which lets groups be renumbered when a record between was skipped.
                kept << int(i);
            }
        }
        // Frees the carried nodes, so whatever is needed from them has to be copied out before
        // this.
        plist_dict_remove_item(parsed, sitesKey);
    }
    if (plist_t carried = plist_dict_get_item(parsed, groupsKey)) {
        carriesMore = true;
        if (plist_get_node_type(carried) == PLIST_ARRAY) {
            const uint32_t count = plist_array_get_size(carried);
            for (uint32_t i = 0; i < count; ++i) {
                plist_t node = plist_array_get_item(carried, i);
                if (!node || plist_get_node_type(node) != PLIST_ARRAY)
                    continue;
                QList<int> group;
                const uint32_t members = plist_array_get_size(node);
                for (uint32_t m = 0; m < members; ++m) {
                    plist_t member = plist_array_get_item(node, m);
                    if (!member || plist_get_node_type(member) != PLIST_UINT)
                        continue;
                    uint64_t index = 0;
                    plist_get_uint_val(member, &index);
                    // Without this bound a huge index could wrap to a small one when narrowed:
                    // 4294967296 would become 0 and name the first site.
                    if (index <= uint64_t(std::numeric_limits<int>::max()))
                        group << int(index);
                }
                groups << group;
            }
        }
        plist_dict_remove_item(parsed, groupsKey);
    }
    if (plist_t carried = plist_dict_get_item(parsed, picturesKey)) {
        carriesMore = true;
        if (plist_get_node_type(carried) == PLIST_ARRAY) {
            const uint32_t count = plist_array_get_size(carried);
            for (uint32_t i = 0; i < count; ++i) {
                plist_t entry = plist_array_get_item(carried, i);
                if (!entry || plist_get_node_type(entry) != PLIST_DICT)
                    continue;
                plist_t data = plist_dict_get_item(entry, "data");
                if (!data || plist_get_node_type(data) != PLIST_DATA)
                    continue;
                uint64_t length = 0;
                const char* value = plist_get_data_ptr(data, &length);
                Picture picture;
                picture.resID = stringOf(plist_dict_get_item(entry, "resID"));
                picture.path = stringOf(plist_dict_get_item(entry, "path"));
                if (plist_t category = plist_dict_get_item(entry, "category");
                    category && plist_get_node_type(category) == PLIST_UINT) {
                    uint64_t number = 0;
                    plist_get_uint_val(category, &number);
                    picture.category = qint64(number);
                }
                // An entry no site could name, or one with nothing to draw, is dropped; a missing
                // path or category does not drop it.
                if (picture.resID.isEmpty() || !value || length == 0)
                    continue;
                // The bytes are copied because the pointer leads into the tree, which is freed
                // with the root.
                picture.dataBase64 = Base64Text::fromBytes(QByteArray(value, qsizetype(length)));
                pictures << picture;
            }
        }
        plist_dict_remove_item(parsed, picturesKey);
    }
    if (carriesMore) {
        // The site is read as any reader of the site alone reads it.
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_bin(parsed, &out, &length);
        if (!out)
            return clipboardError(QStringLiteral("The data isn't in the correct format."));
        siteBytes = QByteArray(out, static_cast<qsizetype>(length));
        plist_to_bin_free(out);
    }
    QMRFResult<Site> site = Site::decode(siteBytes);
    if (!site)
        return site.error();
    Decoded decoded{std::move(site).value(), std::move(pictures), std::move(more), {}};
    // Counts the first site and the further ones that decoded. The local list has been moved from
    // by now, so the size is read from the result.
    const int count = int(decoded.more.size()) + 1;
    for (const QList<int>& group : groups) {
        // Carried indices become positions among the sites that decoded. If the second of three
        // further sites failed, kept is {0, 2}: in the group {0, 2, 3}, 0 stays 0, 2 is not found
        // and 3 becomes 2, giving {0, 2}.
        QList<int> members;
        for (int index : group) {
            // An index into a further site that did not decode names nothing.
            const int at = index == 0 ? 0 : int(kept.indexOf(index - 1)) + 1;
            // A failed search also yields 0, the first site's position, so only a carried index of
            // 0 may produce it.
            if ((index == 0 || at > 0) && at < count && !members.contains(at))
                members << at;
        }
        // Losing a site can leave a group with a single member, which is no longer a group.
        if (members.size() >= 2)
            decoded.groups << members;
    }
    return decoded;
}
