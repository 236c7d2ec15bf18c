// The writer of ".qmrf" documents: the single-line form, built directly so
// that line feeds and runs of spaces inside values survive a save.
#include "document/DesignLimits.h"
#include "document/QMRFFile.h"
#include "document/QMRFValueText.h"
#include "platform/KeyedArchive.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

namespace {

using Resource = QMRFFile::Resource;
using Panel = QMRFFile::GreetingCard::Panel;
using Site = Panel::Site;

// Builds the document in a reused buffer and hands it to the device in chunks
// of about `chunkSize`, so a large document is never held whole in memory.
// The first failed device write is the error of the whole save.
class Writer {
public:
    static constexpr qsizetype chunkSize = 1 << 20;
    // Large values are escaped or encoded a slice at a time, so one of them
    // adds at most about this much to the buffer before it is flushed.
    static constexpr qsizetype sliceSize = 64 * 1024;

    explicit Writer(QIODevice& device) : m_device(device) { m_out.reserve(chunkSize + 8 * sliceSize); }

    bool failed() const { return m_error.has_value(); }
    const QMRFError& error() const { return *m_error; }
    void fail(const QMRFError& error)
    {
        if (!m_error)
            m_error = error;
    }

    // Hands the buffer to the device once it holds a chunk's worth.
    void maybeFlush()
    {
        if (m_out.size() >= chunkSize)
            flush();
    }
    // Hands whatever the buffer holds to the device; the buffer keeps its
    // memory for the next chunk. After a failure nothing more is written.
    void flush()
    {
        // A device may take less than it is given; only a write that takes
        // nothing is a failure.
        for (qsizetype at = 0; at < m_out.size() && !failed();) {
            const qint64 written = m_device.write(m_out.constData() + at, m_out.size() - at);
            if (written <= 0)
                fail(QMRFError::serialization(QStringLiteral("Failed to write the document: %1").arg(m_device.errorString())));
            else
                at += written;
        }
        m_out.resize(0);
    }

    void raw(const char* text) { m_out.append(text); }
    void raw(const QByteArray& text) { m_out.append(text); }

    void open(const char* name)
    {
        m_out.append('<');
        m_out.append(name);
        m_out.append('>');
    }
    void close(const char* name)
    {
        m_out.append("</", 2);
        m_out.append(name);
        m_out.append('>');
    }

    void element(const char* name, const QByteArray& value)
    {
        open(name);
        m_out.append(value);
        close(name);
    }
    // Numbers are written straight into the buffer: a design of many sites
    // writes millions of them.
    void integer(const char* name, qint64 value)
    {
        open(name);
        char digits[24];
        m_out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
        close(name);
    }
    void real(const char* name, double value)
    {
        open(name);
        QMRFValueText::appendDouble(m_out, value);
        close(name);
    }
    void text(const char* name, QStringView value)
    {
        open(name);
        escaped(value, false);
        close(name);
    }

    // A Base64 text. Held decoded, it is encoded straight into the output a
    // slice of whole groups at a time (a slice's text is exactly its part of
    // the whole text); otherwise its characters are escaped like any text.
    void payload(const Base64Text& value)
    {
        const std::optional<QByteArray> bytes = value.bytes();
        if (!bytes) {
            if (!value.appendEncodedTo(m_out))
                escaped(value.toString(), false);
            maybeFlush();
            return;
        }
        constexpr qsizetype sliceBytes = sliceSize / 4 * 3;
        for (qsizetype at = 0; at < bytes->size(); at += sliceBytes) {
            const qsizetype length = std::min(sliceBytes, bytes->size() - at);
            Base64Text::fromBytes(QByteArray::fromRawData(bytes->constData() + at, length)).appendEncodedTo(m_out);
            maybeFlush();
        }
    }
    void payload(const char* name, const Base64Text& value)
    {
        open(name);
        payload(value);
        close(name);
    }

    // Attribute value between double quotes.
    void attribute(const char* name, QStringView value)
    {
        m_out.append(' ');
        m_out.append(name);
        m_out.append("=\"", 2);
        escaped(value, true);
        m_out.append('"');
    }

    // Escapes the five special characters, and keeps what an XML reader would
    // otherwise normalise away (carriage returns; tabs and line feeds in
    // attributes) as character references. Characters no XML document can
    // carry are left out; an unpaired surrogate cannot be converted at all.
    void escaped(QStringView value, bool inAttribute)
    {
        // A slice never ends between the two halves of a surrogate pair.
        while (value.size() > sliceSize) {
            qsizetype length = sliceSize;
            if (value[length - 1].isHighSurrogate())
                --length;
            escapedSlice(value.first(length), inAttribute);
            value = value.sliced(length);
            maybeFlush();
        }
        escapedSlice(value, inAttribute);
    }

    void escapedSlice(QStringView value, bool inAttribute)
    {
        const qsizetype start = m_out.size();
        m_out.resize(start + value.size() * 6);
        char* p = m_out.data() + start;
        const char16_t* s = value.utf16();
        const char16_t* end = s + value.size();
        auto put = [&p](const char* text, int n) {
            std::memcpy(p, text, static_cast<std::size_t>(n));
            p += n;
        };
        while (s < end) {
            const char16_t u = *s++;
            if (u < 0x80) {
                switch (u) {
                case u'&': put("&amp;", 5); break;
                case u'<': put("&lt;", 4); break;
                case u'>': put("&gt;", 4); break;
                case u'"': put("&quot;", 6); break;
                case u'\'': put("&apos;", 6); break;
                case u'\r': put("&#13;", 5); break;
                case u'\t':
                    if (inAttribute)
                        put("&#9;", 4);
                    else
                        *p++ = '\t';
                    break;
                case u'\n':
                    if (inAttribute)
                        put("&#10;", 5);
                    else
                        *p++ = '\n';
                    break;
                default:
                    if (u >= 0x20)
                        *p++ = static_cast<char>(u);
                    break;
                }
            } else if (u < 0x800) {
                *p++ = static_cast<char>(0xc0 | (u >> 6));
                *p++ = static_cast<char>(0x80 | (u & 0x3f));
            } else if (u >= 0xd800 && u <= 0xdfff) {
                if (u <= 0xdbff && s < end && *s >= 0xdc00 && *s <= 0xdfff) {
                    const char32_t c = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(*s++) - 0xdc00);
                    *p++ = static_cast<char>(0xf0 | (c >> 18));
                    *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
                    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
                    *p++ = static_cast<char>(0x80 | (c & 0x3f));
                } else {
                    fail(QMRFError::serialization(QStringLiteral("Failed to convert XML string to data")));
                }
            } else if (u != 0xfffe && u != 0xffff) {
                *p++ = static_cast<char>(0xe0 | (u >> 12));
                *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
                *p++ = static_cast<char>(0x80 | (u & 0x3f));
            }
        }
        m_out.truncate(p - m_out.constData());
    }

private:
    QIODevice& m_device;
    QByteArray m_out;
    std::optional<QMRFError> m_error;
};

qsizetype expectedSize(const QMRFFile& file)
{
    const Resource& resource = file.zedocument.resource;
    qsizetype size = 4096;
    for (const auto& thumbnail : resource.thumbnails)
        size += thumbnail.image.text.size() + 64;
    if (resource.layoutThumbnail) {
        for (const auto& entry : resource.layoutThumbnail->data)
            size += entry.dataBase64.size() + 64;
    }
    for (const auto& entry : resource.graphicData.entries)
        size += entry.dataBase64.size() + entry.path.size() + entry.resID.size() + 96;
    for (const auto& panel : file.zedocument.greetingCard.panels)
        size += 160 + panel.sites.size() * 1024;
    return size;
}

// The reader gives a document that only has layout thumbnails one thumbnail
// made from the first entry. Such a thumbnail carries nothing of its own, so
// the layout form is written again instead of dropping the other entries.
bool thumbnailsDerivedFromLayout(const Resource& resource)
{
    if (!resource.layoutThumbnail || resource.layoutThumbnail->data.isEmpty() || resource.thumbnails.size() != 1)
        return false;
    const auto& first = resource.layoutThumbnail->data.first();
    const auto& thumbnail = resource.thumbnails.first();
    return thumbnail.id == first.id && thumbnail.image.id == first.id && thumbnail.image.text == first.dataBase64;
}

void resourceXML(Writer& w, const Resource& resource)
{
    if (!resource.thumbnails.isEmpty() && !thumbnailsDerivedFromLayout(resource)) {
        for (const auto& thumbnail : resource.thumbnails) {
            w.raw("<thumbnail id=\"");
            w.raw(QMRFValueText::formatInteger(thumbnail.id));
            w.raw("\"><image id=\"");
            w.raw(QMRFValueText::formatInteger(thumbnail.image.id));
            w.raw("\">");
            w.payload(thumbnail.image.text);
            w.raw("</image></thumbnail>");
            w.maybeFlush();
        }
    } else if (resource.layoutThumbnail) {
        w.open("LayoutThumbnail");
        w.integer("ThumbnailCount", resource.layoutThumbnail->thumbnailCount);
        for (const auto& entry : resource.layoutThumbnail->data) {
            // The id stands as bare text before its parts.
            w.open("Data");
            w.raw(QMRFValueText::formatInteger(entry.id));
            w.integer("size", entry.size);
            w.payload("DataBase64", entry.dataBase64);
            w.close("Data");
            w.maybeFlush();
        }
        w.close("LayoutThumbnail");
    }
}

void dataEntryXML(Writer& w, const Resource::GraphicData::DataEntry& entry)
{
    w.open("Data");
    w.text("ResID", entry.resID);
    w.integer("Category", entry.category);
    w.payload("DataBase64", entry.dataBase64);
    w.text("Path", entry.path);
    w.close("Data");
}

void graphicDataXML(Writer& w, const Resource::GraphicData& graphicData)
{
    if (graphicData.entries.isEmpty())
        return;
    w.open("GraphicData");
    w.integer("DataCount", graphicData.dataCount);
    for (const auto& entry : graphicData.entries) {
        dataEntryXML(w, entry);
        w.maybeFlush();
    }
    w.close("GraphicData");
}

void photoPlacementXML(Writer& w, const Site::PhotoPlacement& placement)
{
    w.open("PhotoPlacement");
    w.open("Delta");
    w.real("x", placement.delta.x);
    w.real("y", placement.delta.y);
    w.close("Delta");
    w.real("scale", placement.scale);
    w.real("rotate", placement.rotate);
    w.close("PhotoPlacement");
}

template <typename Colour>
void colourXML(Writer& w, const char* name, const Colour& colour)
{
    w.open(name);
    w.real("RedComponent", colour.redComponent);
    w.real("GreenComponent", colour.greenComponent);
    w.real("BlueComponent", colour.blueComponent);
    w.real("AlphaComponent", colour.alphaComponent);
    w.close(name);
}

void fillColorXML(Writer& w, const Site::FillColor& colour) { colourXML(w, "FillColor", colour); }
void outlineColorXML(Writer& w, const Site::OutlineColor& colour) { colourXML(w, "OutlineColor", colour); }

void siteXML(Writer& w, const Site& site)
{
    w.open("Site");
    w.integer("Type", site.type);
    w.integer("Status", site.status);

    const auto& placement = site.placement;
    w.open("Placement");
    w.real("Length", placement.length);
    w.real("Breadth", placement.breadth);
    w.open("Pivot");
    w.real("x", placement.pivot.x);
    w.real("y", placement.pivot.y);
    w.close("Pivot");
    w.real("BaselineAngle", placement.baselineAngle);
    w.real("Skew", placement.skew);
    w.real("AngleRange", placement.angleRange);
    w.integer("Type", placement.type);
    w.integer("Stretch", placement.stretch.value_or(0));
    w.close("Placement");

    w.open("Crop");
    w.real("Left", site.crop.left);
    w.real("Right", site.crop.right);
    w.real("Top", site.crop.top);
    w.real("Bottom", site.crop.bottom);
    w.close("Crop");

    if (site.alignment)
        w.integer("Alignment", *site.alignment);
    if (site.category)
        w.integer("Category", *site.category);
    if (site.miscGraphicName)
        w.text("MiscGraphicName", *site.miscGraphicName);
    if (site.miscGraphicFile)
        w.text("MiscGraphicFile", *site.miscGraphicFile);
    if (site.userGraphicFlag)
        w.integer("UserGraphicFlag", *site.userGraphicFlag);
    // The stored CRC is not carried through: the format always says 0.
    w.raw("<GraphicCrc>0</GraphicCrc>");
    if (site.siteUUID)
        w.text("SiteUUID", *site.siteUUID);
    if (site.originalPath)
        w.text("OriginalPath", *site.originalPath);
    if (site.refType)
        w.integer("RefType", *site.refType);
    if (site.keyedData) {
        // The Base64 text of the archive, as KeyedDataDecoding::encodeSiteText
        // gives it, encoded straight into the output; a text the reader could
        // not take back is refused before a byte of it is written.
        if (const std::optional<QString> unstorable = DesignLimits::unstorableTextReason(*site.keyedData)) {
            w.fail(QMRFError::serialization(QStringLiteral("A text cannot be saved: its %1.").arg(*unstorable)));
            return;
        }
        QByteArray archive = KeyedArchive::encode(*site.keyedData);
        if (archive.isEmpty()) {
            // Saving without the text would lose it for good; fail the save instead.
            w.fail(QMRFError::serialization(QStringLiteral("Failed to encode KeyedData of site %1")
                                                .arg(site.siteUUID.value_or(QStringLiteral("unknown")))));
        } else {
            w.payload("KeyedData", Base64Text::fromBytes(std::move(archive)));
        }
    }
    if (site.photoPath)
        w.text("PhotoPath", *site.photoPath);
    if (site.photoOriginalPath)
        w.text("PhotoOriginalPath", *site.photoOriginalPath);
    if (site.photoUUID)
        w.text("PhotoUUID", *site.photoUUID);
    if (site.photoCrc)
        w.integer("PhotoCrc", *site.photoCrc);
    if (site.photoPlacement)
        photoPlacementXML(w, *site.photoPlacement);
    if (site.outlineThickness)
        w.real("OutlineThickness", *site.outlineThickness);
    if (site.fillColor)
        fillColorXML(w, *site.fillColor);
    if (site.outlineColor)
        outlineColorXML(w, *site.outlineColor);
    w.close("Site");
}

void panelXML(Writer& w, const Panel& panel)
{
    w.open("Panel");
    w.real("LayoutWidth", panel.layoutWidth);
    w.real("LayoutHeight", panel.layoutHeight);
    // The number of sites written, not the stored count.
    w.integer("SiteCount", panel.sites.size());
    for (const auto& site : panel.sites) {
        siteXML(w, site);
        if (w.failed())
            return;
        w.maybeFlush();
    }
    w.raw("<ExProps><dict /></ExProps>");
    w.close("Panel");
}

} // namespace

QMRFResult<void> QMRFFile::serialize(QIODevice& out) const
{
    const ZEDocument& doc = zedocument;
    Writer w(out);

    w.raw("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>");
    w.raw("<ZEDocument");
    w.attribute("xmlns", doc.xmlns);
    w.attribute("version", doc.version);
    w.attribute("modelType", ModelTypes::rawValue(doc.modelType));
    w.raw(">");

    w.open("Resource");
    resourceXML(w, doc.resource);
    graphicDataXML(w, doc.resource.graphicData);
    w.close("Resource");

    const char* body = ModelTypes::projectType(doc.modelType) == ProjectType::greetingCard ? "GreetingCard"
                                                                                            : "SignDocument";
    const GreetingCard& card = doc.greetingCard;
    w.open(body);
    w.text("ProjectType", ProjectTypes::rawValue(card.projectType));
    w.integer("CardType", CardTypes::rawValue(card.cardType));
    w.real("LayoutInch", card.layoutInch);
    w.real("DPI", card.dpi);
    w.integer("PrintFlags", card.printFlags);
    w.raw("<HasOverlay>0</HasOverlay><GuideColor>0</GuideColor>"
          "<GuideOuterDiameter>4.500000</GuideOuterDiameter><GuideInnerDiameter>1.600000</GuideInnerDiameter>");
    w.integer("PanelCount", card.panelCount);
    for (const auto& panel : card.panels) {
        panelXML(w, panel);
        if (w.failed())
            return w.error();
    }
    w.close(body);

    w.open("ExProps");
    w.open("dict");
    w.text("key", doc.exProps.dict.key.isEmpty() ? QStringLiteral("searchText") : doc.exProps.dict.key);
    w.text("string", doc.exProps.dict.string);
    w.close("dict");
    w.close("ExProps");
    if (const auto& calendar = doc.calendarSetup) {
        // Attributes of an empty element: nothing in it a reader that does not
        // know the element could take for one of its own.
        w.raw("<CalendarSetup");
        w.attribute("kind", calendar->kind);
        if (!calendar->design.isEmpty())
            w.attribute("design", calendar->design);
        if (!calendar->start.isEmpty())
            w.attribute("start", calendar->start);
        w.raw("/>");
    }
    if (const auto& arrangement = doc.arrangement) {
        w.open("Arrangement");
        for (const QString& id : arrangement->order) {
            w.raw("<Stacked");
            w.attribute("site", id);
            w.raw("/>");
            w.maybeFlush();
        }
        for (const auto& group : arrangement->groups) {
            w.raw("<Group");
            w.attribute("id", group.id);
            w.raw(">");
            for (const QString& id : group.members) {
                w.raw("<Member");
                w.attribute("site", id);
                w.raw("/>");
            }
            w.close("Group");
            w.maybeFlush();
        }
        w.close("Arrangement");
    }
    w.close("ZEDocument");
    w.flush();

    if (w.failed())
        return w.error();
    return {};
}

QMRFResult<QByteArray> QMRFFile::serialize() const
{
    QByteArray bytes;
    bytes.reserve(expectedSize(*this));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (auto written = serialize(buffer); !written)
        return written.error();
    buffer.close();
    return bytes;
}
