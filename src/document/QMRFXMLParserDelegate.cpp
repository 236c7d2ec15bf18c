/*
 * Builds a QMRFFile from a stream of element starts, character data and element ends. The open
 * elements are kept as a path of tags with a count per tag, and that path decides what a name
 * shared by several parents, such as Type, x or Data, refers to. A start tag opens a working
 * record, text fills its fields, and the end tag hands the finished record to its parent;
 * didEndDocument then assembles the parts. Text is held back until the next tag, so both tag
 * handlers call flushText before they touch the path or the records. Base64 text instead streams
 * straight into its field through feedBase64.
 */
#include "document/QMRFXMLParserDelegate.h"

#include "document/KeyedDataDecoding.h"
#include "document/QMRFValueText.h"
#include "platform/Utf8Text.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <array>
#include <bit>
#include <cstring>

using Tag = QMRFXMLParserDelegate::Tag;

namespace {

using QMRFValueText::parseInteger;
using QMRFValueText::parseReal;

bool isLineBreak(QChar c)
{
    // The range covers line feed, vertical tab, form feed and carriage return; the others are the
    // Unicode line and paragraph breaks. Spaces and tabs do not count, so trimmedLineBreaks leaves
    // them in a value.
    const char16_t u = c.unicode();
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString trimmedLineBreaks(const QString& s)
{
    // Cuts from both ends but leaves inner breaks alone: "\n Ab\nc \n" becomes " Ab\nc ". Text
    // made up of line breaks alone comes out empty, as begin then meets end.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isLineBreak(s.at(begin)))
        ++begin;
    while (end > begin && isLineBreak(s.at(end - 1)))
        --end;
    // With nothing to cut, the string itself is returned, which shares its characters instead of
    // copying them.
    return (begin == 0 && end == s.size()) ? s : s.mid(begin, end - begin);
}

template <typename Optional>
void append(Optional& field, const QString& text)
{
    // The first piece creates the value and later pieces extend it, so an element repeated within
    // one site has its texts joined.
    if (field)
        field->append(text);
    else
        field = text;
}

template <typename T>
void setIf(std::optional<T> value, T& field)
{
    // A value that did not parse leaves the field as it was, at its default or at what an earlier
    // element gave it.
    if (value)
        field = *value;
}

template <typename T>
void setIf(std::optional<T> value, std::optional<T>& field)
{
    // Needed for fields that are optional themselves: the overload above cannot match them, since
    // T would have to be both the number and its optional.
    if (value)
        field = *value;
}

const char* attribute(const char* const* attributes, const char* name)
{
    // Names and values alternate and a null name ends the list, hence the step of two. A null list
    // counts as having no attributes.
    for (const char* const* a = attributes; a && a[0]; a += 2) {
        if (std::strcmp(a[0], name) == 0)
            return a[1];
    }
    return nullptr;
}

std::optional<qint64> integerAttribute(const char* const* attributes, const char* name)
{
    // An absent attribute and one that is not a plain integer both give nullopt. Nothing is
    // trimmed here, so " 5" fails.
    const char* value = attribute(attributes, name);
    if (!value)
        return std::nullopt;
    return parseInteger(QString::fromUtf8(value));
}

// The attribute under its own name, or else under the underscored name.
const char* rootAttribute(const char* const* attributes, const char* name)
{
    if (const char* value = attribute(attributes, name))
        return value;
    // For "version" this looks for "_version". The pointer returned is to the attribute's value,
    // not into this temporary string, so it outlives the function.
    const std::string underscored = std::string("_") + name;
    return attribute(attributes, underscored.c_str());
}

// The colour read, as the one read last when it has the very same bits (a
// page of copies of one shape), which then holds it once for all of them.
// Bits, not values: -0.0 and 0.0 are written differently.
template <typename Colour>
SharedOptional<Colour> sharedColour(SharedOptional<Colour>& last, const Colour& read)
{
    // Comparing bits also lets a NaN match an identical NaN, which comparing doubles with == would
    // not.
    const auto bits = [](const Colour& c) {
        return std::array{std::bit_cast<quint64>(c.redComponent), std::bit_cast<quint64>(c.greenComponent),
                          std::bit_cast<quint64>(c.blueComponent), std::bit_cast<quint64>(c.alphaComponent)};
    };
    // Just the colour read last is remembered: for A, A, B, A the second A reuses the first, while
    // B and the last A each become a new value.
    if (!last || bits(*std::as_const(last)) != bits(read))
        last = read;
    return last;
}

} // namespace

namespace {

// Element names are looked up once per element of every document read (a
// sync reads thousands): by a small open table keyed on the name's length
// and three of its characters, each probe checked by one comparison, rather
// than by hashing every byte of the name.
struct TagName {
    // Points at a string literal in the names table, so it needs no storage of its own.
    std::string_view name;
    QMRFXMLParserDelegate::Tag tag;
};

// Must stay a power of two, because the slot arithmetic wraps with a mask of tagSlots - 1.
constexpr std::size_t tagSlots = 512;

// Needs at least one character, since it reads the first and the last. For "key": 3 * 67 + 107 *
// 31 + 121 * 7 + 101 = 4466, which masked to 0..511 gives slot 370. The table is filled and
// searched through this same function, so a change to the sum moves both together.
std::size_t tagSlot(const char* name, std::size_t size)
{
    // Going through unsigned char gives the same slot whether plain char is signed or not.
    const auto at = [name](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(name[i])); };
    return (size * 67 + at(0) * 31 + at(size - 1) * 7 + at(size / 2)) & (tagSlots - 1);
}

} // namespace

// The match is exact and case-sensitive, and a name not in the table gives Tag::Other. A new
// element needs an entry here as well as its enumerator, or its handling is never reached.
Tag QMRFXMLParserDelegate::tagOf(QByteArrayView name)
{
    static constexpr TagName names[] = {
        {"ZEDocument", Tag::ZEDocument}, {"Resource", Tag::Resource}, {"thumbnail", Tag::thumbnail},
        {"image", Tag::image}, {"LayoutThumbnail", Tag::LayoutThumbnail}, {"ThumbnailCount", Tag::ThumbnailCount},
        {"Data", Tag::Data}, {"size", Tag::size}, {"DataBase64", Tag::DataBase64}, {"GraphicData", Tag::GraphicData},
        {"DataCount", Tag::DataCount}, {"ResID", Tag::ResID}, {"Category", Tag::Category}, {"Path", Tag::Path},
        {"ProjectType", Tag::ProjectType}, {"CardType", Tag::CardType}, {"LayoutInch", Tag::LayoutInch},
        {"DPI", Tag::DPI}, {"PrintFlags", Tag::PrintFlags}, {"PanelCount", Tag::PanelCount}, {"Panel", Tag::Panel},
        {"LayoutWidth", Tag::LayoutWidth}, {"LayoutHeight", Tag::LayoutHeight}, {"SiteCount", Tag::SiteCount},
        {"Site", Tag::Site}, {"Type", Tag::Type}, {"Status", Tag::Status}, {"Placement", Tag::Placement},
        {"Length", Tag::Length}, {"Breadth", Tag::Breadth}, {"Pivot", Tag::Pivot}, {"x", Tag::x}, {"y", Tag::y},
        {"BaselineAngle", Tag::BaselineAngle}, {"Skew", Tag::Skew}, {"AngleRange", Tag::AngleRange},
        {"Stretch", Tag::Stretch}, {"Crop", Tag::Crop}, {"Left", Tag::Left}, {"Right", Tag::Right},
        {"Top", Tag::Top}, {"Bottom", Tag::Bottom}, {"Alignment", Tag::Alignment},
        {"MiscGraphicName", Tag::MiscGraphicName}, {"MiscGraphicFile", Tag::MiscGraphicFile},
        {"UserGraphicFlag", Tag::UserGraphicFlag}, {"GraphicCrc", Tag::GraphicCrc}, {"SiteUUID", Tag::SiteUUID},
        {"OriginalPath", Tag::OriginalPath}, {"RefType", Tag::RefType}, {"KeyedData", Tag::KeyedData},
        {"PhotoPath", Tag::PhotoPath}, {"PhotoOriginalPath", Tag::PhotoOriginalPath}, {"PhotoUUID", Tag::PhotoUUID},
        {"PhotoCrc", Tag::PhotoCrc}, {"PhotoPlacement", Tag::PhotoPlacement}, {"Delta", Tag::Delta},
        {"scale", Tag::scale}, {"rotate", Tag::rotate}, {"OutlineThickness", Tag::OutlineThickness},
        {"FillColor", Tag::FillColor}, {"OutlineColor", Tag::OutlineColor}, {"RedComponent", Tag::RedComponent},
        {"GreenComponent", Tag::GreenComponent}, {"BlueComponent", Tag::BlueComponent},
        {"AlphaComponent", Tag::AlphaComponent}, {"ExProps", Tag::ExProps}, {"dict", Tag::dict}, {"key", Tag::key},
        {"string", Tag::string}, {"CalendarSetup", Tag::CalendarSetup}, {"Arrangement", Tag::Arrangement},
        {"Stacked", Tag::Stacked}, {"Group", Tag::Group}, {"Member", Tag::Member}
    };
    // Each slot holds an index into names plus one; 0: empty.
    static const auto byslot = [] {
        // Filled once, on the first call, by linear probing: a name whose slot is taken moves on
        // to the next free one, wrapping from 511 to 0.
        std::array<unsigned char, tagSlots> made{};
        for (std::size_t i = 0; i < std::size(names); ++i) {
            std::size_t slot = tagSlot(names[i].name.data(), names[i].name.size());
            while (made[slot] != 0)
                slot = (slot + 1) & (tagSlots - 1);
            made[slot] = static_cast<unsigned char>(i + 1);
        }
        return made;
    }();
    // The first bound keeps index plus one within an unsigned char. The second leaves over half
    // the slots empty, which is what ends both probing loops.
    static_assert(std::size(names) < 255 && std::size(names) < tagSlots / 2);
    const auto size = static_cast<std::size_t>(name.size());
    // An empty name has no first or last character for tagSlot to read.
    if (size == 0)
        return Tag::Other;
    // An empty slot ends the search, because filling the table would have put the name there or
    // earlier. Different names may share a slot, so length and bytes are compared before a tag is
    // accepted.
    for (std::size_t slot = tagSlot(name.data(), size); byslot[slot] != 0; slot = (slot + 1) & (tagSlots - 1)) {
        const TagName& candidate = names[byslot[slot] - 1];
        if (candidate.name.size() == size && std::memcmp(candidate.name.data(), name.data(), size) == 0)
            return candidate.tag;
    }
    return Tag::Other;
}

// The namespace and version set here hold just until a ZEDocument element starts, which overwrites
// both. The input size serves to limit how much room a stated SiteCount may reserve.
QMRFXMLParserDelegate::QMRFXMLParserDelegate(qsizetype inputBytes)
    : m_inputBytes(inputBytes)
    , xmlns(QMRFFile::defaultNamespace())
    , version(QStringLiteral("1.2"))
{
}

bool QMRFXMLParserDelegate::takesText(Tag tag)
{
    // Lists the elements whose own text is ignored, mostly the white space used to indent their
    // children. Data is not among them, because it can carry an id, Base64 or a count as bare
    // text. A tag added to the enumeration takes text unless it is listed here.
    switch (tag) {
    case Tag::Other:
    case Tag::ZEDocument:
    case Tag::thumbnail:
    case Tag::LayoutThumbnail:
    case Tag::GraphicData:
    case Tag::Panel:
    case Tag::Site:
    case Tag::Placement:
    case Tag::Pivot:
    case Tag::Crop:
    case Tag::PhotoPlacement:
    case Tag::Delta:
    case Tag::FillColor:
    case Tag::OutlineColor:
    case Tag::ExProps:
    case Tag::dict:
    case Tag::CalendarSetup:
    case Tag::Arrangement:
    case Tag::Stacked:
    case Tag::Group:
    case Tag::Member:
        return false;
    default:
        return true;
    }
}

// Start tags

std::optional<double> QMRFXMLParserDelegate::realValue(const QString& text)
{
    // parseReal refuses leading white space, so line breaks around the number have to go first.
    // Text from handleText is trimmed already and passes through unchanged.
    const QString t = trimmedLineBreaks(text);
    return t.isEmpty() ? std::nullopt : parseReal(t);
}

void QMRFXMLParserDelegate::didStartElement(QByteArrayView name, const char* const* attributes)
{
    // Must come before the path changes: the pending text belongs to the parent, which is still
    // the innermost open element.
    flushText();
    const Tag n = tagOf(name);
    currentPath.push_back(n);
    // Raised with each push and lowered with each pop in didEndElement. A count instead of a flag
    // keeps an element nested in its own kind marked as open until the outer one ends.
    ++m_pathCounts[static_cast<std::size_t>(n)];
    currentElement = n;

    // The new element is already on the path here, so a size of 2 means a child of the root, and
    // the parent sits at size() - 2.
    switch (n) {
    case Tag::ZEDocument: {
        const char* ns = rootAttribute(attributes, "xmlns");
        const char* ver = rootAttribute(attributes, "version");
        const char* model = rootAttribute(attributes, "modelType");
        // A root without the attribute gets an empty string, not the default from the constructor.
        xmlns = ns ? Utf8Text::decode(ns) : QString();
        version = ver ? Utf8Text::decode(ver) : QString();
        // An absent modelType and one with an unknown value both give ModelType::sign.
        modelType = model ? ModelTypes::fromRawValue(QString::fromUtf8(model)).value_or(ModelType::sign)
                          : ModelType::sign;
        break;
    }
    case Tag::thumbnail:
        // LayoutThumbnail also lies under Resource, so it has to be ruled out to keep its contents
        // from being taken for a plain thumbnail.
        if (pathContains(Tag::Resource) && !pathContains(Tag::LayoutThumbnail)) {
            // A record is begun only when the id reads as an integer. Its image id starts at 0 and
            // stays so if the image element has no readable id.
            if (const auto id = integerAttribute(attributes, "id"))
                currentResourceThumbnail = ResourceThumbnailRecord{*id, 0, QString()};
        }
        break;
    case Tag::image:
        if (pathContains(Tag::thumbnail) && pathContains(Tag::Resource) && !pathContains(Tag::LayoutThumbnail)
            && currentResourceThumbnail) {
            if (const auto id = integerAttribute(attributes, "id"))
                currentResourceThumbnail->imageId = *id;
        }
        break;
    case Tag::LayoutThumbnail:
        if (pathContains(Tag::Resource)) {
            // The entry's working values are cleared along with the record, so nothing from an
            // earlier LayoutThumbnail leaks into this one.
            currentLayoutThumbnail = QMRFFile::Resource::LayoutThumbnail{};
            currentLayoutThumbnailDataIndex = 0;
            currentLayoutThumbnailDataSize = 0;
            currentLayoutThumbnailDataBase64.clear();
        }
        break;
    case Tag::Panel:
        // Here and in the cases below a fresh record replaces whatever was left over, so values
        // from an element that was never handed on do not show up in the next.
        currentPanel = PanelRecord{};
        break;
    case Tag::Site:
        currentSite = SiteRecord{};
        break;
    case Tag::Placement:
        currentPlacement = PlacementRecord{};
        break;
    case Tag::Pivot:
        currentPivot = Site::Placement::Pivot{};
        break;
    case Tag::Crop:
        currentCrop = Site::Crop{};
        break;
    case Tag::dict:
        // Only a dict directly inside ExProps gets a record; key and string texts elsewhere then
        // find none and are ignored.
        if (currentPath.size() >= 2 && currentPath[currentPath.size() - 2] == Tag::ExProps)
            currentExProps = QMRFFile::ExProps::Dict{};
        break;
    case Tag::CalendarSetup:
        // Only as a child of the root; its attributes are kept as read.
        if (currentPath.size() == 2 && currentPath.front() == Tag::ZEDocument) {
            const auto value = [attributes](const char* name) {
                const char* text = attribute(attributes, name);
                return text ? Utf8Text::decode(text) : QString();
            };
            calendarSetup = QMRFFile::CalendarSetup{value("kind"), value("design"), value("start")};
        }
        break;
    // The arrangement, only as a child of the root, its entries only where
    // they are written; an entry without its site is passed over.
    case Tag::Arrangement:
        // A second Arrangement under the root starts over and drops what the first one gathered.
        if (currentPath.size() == 2 && currentPath.front() == Tag::ZEDocument)
            arrangement = QMRFFile::Arrangement{};
        break;
    case Tag::Stacked:
        // The path must be the root, Arrangement, Stacked. The root's tag needs no second check,
        // as arrangement is set only under ZEDocument.
        if (arrangement && currentPath.size() == 3 && currentPath[1] == Tag::Arrangement) {
            if (const char* site = attribute(attributes, "site"))
                arrangement->order.append(Utf8Text::decode(site));
        }
        break;
    case Tag::Group:
        if (arrangement && currentPath.size() == 3 && currentPath[1] == Tag::Arrangement) {
            const char* id = attribute(attributes, "id");
            // Unlike an entry without its site, a group without an id is kept, with an empty id.
            arrangement->groups.append({id ? Utf8Text::decode(id) : QString(), {}});
        }
        break;
    case Tag::Member:
        // At depth 4 under a Group, the last group in the list is the one still open, since its
        // start tag has just appended it.
        if (arrangement && !arrangement->groups.isEmpty() && currentPath.size() == 4
            && currentPath[1] == Tag::Arrangement && currentPath[2] == Tag::Group) {
            if (const char* site = attribute(attributes, "site"))
                arrangement->groups.last().members.append(Utf8Text::decode(site));
        }
        break;
    case Tag::GraphicData:
        // The entries and the count start afresh, so a later GraphicData replaces an earlier one.
        // The entries stay here after the end tag until didEndDocument takes them.
        isParsingGraphicData = true;
        currentGraphicDataEntries.clear();
        graphicDataCount = 0;
        break;
    case Tag::Data:
        // Data means a graphic entry under GraphicData and a thumbnail entry under
        // LayoutThumbnail; elsewhere its start needs no preparation.
        if (pathContains(Tag::GraphicData)) {
            currentDataEntry = QMRFFile::Resource::GraphicData::DataEntry{};
        } else if (pathContains(Tag::LayoutThumbnail)) {
            currentLayoutThumbnailDataBase64.clear();
            currentLayoutThumbnailDataSize = 0;
            // Without an id attribute the index stays 0, which lets handleText take the id from
            // bare text instead.
            if (const auto id = integerAttribute(attributes, "id"))
                currentLayoutThumbnailDataIndex = *id;
        }
        break;
    case Tag::PhotoPlacement:
        // The parts are collected apart from the site and combined at the end tag. They are
        // cleared here because an element without a Delta leaves its scale and rotation behind.
        tempDeltaForPhotoPlacement.reset();
        tempScaleForPhotoPlacement.reset();
        tempRotateForPhotoPlacement.reset();
        currentDelta.reset();
        break;
    case Tag::Delta:
        if (pathContains(Tag::PhotoPlacement))
            currentDelta = Site::Delta{};
        break;
    case Tag::FillColor:
        currentFillColor = ColourRecord{};
        break;
    case Tag::OutlineColor:
        currentOutlineColor = ColourRecord{};
        break;
    default:
        break;
    }
}

// Character data: taken while its element is the innermost open one and
// handled as a whole at the next tag, so text split by the parser (at
// entities, say) is never cut short. The Base64 texts, most of a document's
// bytes, are decoded as they arrive instead; their trimming is done on the
// way, with the same result as trimming the whole text.

namespace {

bool isAsciiSpace(unsigned char c)
{
    // These are exactly the ASCII characters that QChar::isSpace accepts, so trimming byte by byte
    // agrees with QString::trimmed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// `s` without white space at its end.
QStringView trimmedEnd(QStringView s)
{
    // White space at the start is kept, because in flushText it can separate this text from
    // content already stored.
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

} // namespace

void QMRFXMLParserDelegate::foundCharacters(const char* utf8, qsizetype length)
{
    const Tag element = lastInPath();
    // Text straight inside a container is dropped before any buffer sees it.
    if (!takesText(element))
        return;
    // One text may arrive in several calls, but no tag comes between them, so the target found at
    // the first call stays right for the rest.
    if (!m_textStarted) {
        m_textStarted = true;
        m_base64Target = base64Target(element);
    }
    // Once feedBase64 has met a byte beyond ASCII, the remaining pieces of this text bypass it and
    // are gathered for flushText.
    if (m_base64Target && !m_base64Collecting)
        feedBase64(utf8, length);
    else
        m_pendingText.append(utf8, length);
}

// The field that the text of `element` is appended to after trimming white
// space at both ends, as handleText would; null for every other text.
Base64Text* QMRFXMLParserDelegate::base64Target(Tag element)
{
    // The pointer leads into a working record. It stays valid because flushText clears
    // m_base64Target before the tag handlers move or reset that record.
    switch (element) {
    case Tag::DataBase64:
        // Inside GraphicData the layout thumbnail is not considered, even when there is no open
        // entry to take the text.
        if (isParsingGraphicData)
            return currentDataEntry ? &currentDataEntry->dataBase64 : nullptr;
        return pathContains(Tag::LayoutThumbnail) ? &currentLayoutThumbnailDataBase64 : nullptr;
    case Tag::image:
        if (pathContains(Tag::thumbnail) && pathContains(Tag::Resource) && !pathContains(Tag::LayoutThumbnail)
            && currentResourceThumbnail)
            return &currentResourceThumbnail->imageText;
        return nullptr;
    default:
        return nullptr;
    }
}

void QMRFXMLParserDelegate::feedBase64(const char* utf8, qsizetype length)
{
    // Can be called many times for one text, cut at any byte; what must survive a cut sits in
    // m_base64Spaces and m_base64Content. Given " QU", "JD \n" and "RA== ", it drops the first
    // space, stores QUJD, holds back the space and line break, stores them once RA== follows, and
    // leaves the last space held for flushText to discard.
    const char* p = utf8;
    const char* end = utf8 + length;
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (isAsciiSpace(c)) {
            // Leading white space is dropped; later white space waits to see
            // whether it is trailing.
            const char* spaces = p;
            while (p < end && isAsciiSpace(static_cast<unsigned char>(*p)))
                ++p;
            // Before any content the run is leading and is dropped. Afterwards it is kept,
            // possibly into the next call, until the following byte shows whether it was inside
            // the text.
            if (m_base64Content)
                m_base64Spaces.append(spaces, p - spaces);
            continue;
        }
        if (c >= 0x80) {
            // White space beyond ASCII counts too: the rest is trimmed at the
            // next tag, as text.
            m_base64Collecting = true;
            // The held white space goes in front of the rest, so the order is kept and flushText
            // can decide what is trailing.
            m_pendingText = std::exchange(m_base64Spaces, QByteArray());
            m_pendingText.append(p, end - p);
            return;
        }
        // Content follows the held white space, so it was not trailing and has to be stored first.
        if (!m_base64Spaces.isEmpty()) {
            m_base64Target->append(QString::fromLatin1(m_base64Spaces));
            m_base64Spaces.clear();
        }
        m_base64Content = true;
        // Control characters other than white space go in one at a time; appendAsciiWord is given
        // a start above 0x20 and below 0x80.
        if (c < 0x20) {
            m_base64Target->append(QString(QChar(c)));
            ++p;
        } else {
            // The loop advances by the returned count, so appendAsciiWord must take at least one
            // byte here or the loop would not end.
            p += m_base64Target->appendAsciiWord(p, end - p);
        }
    }
}

void QMRFXMLParserDelegate::flushText()
{
    // The whole text state is reset before any return, so the next element starts clean whichever
    // way this one ends.
    Base64Text* const target = std::exchange(m_base64Target, nullptr);
    const bool content = std::exchange(m_base64Content, false);
    const bool collecting = std::exchange(m_base64Collecting, false);
    m_textStarted = false;
    // White space still held at this point was trailing, so it is thrown away. When collecting
    // began, it had already moved into m_pendingText.
    m_base64Spaces.clear();
    if (target) {
        if (collecting) {
            // Decoding waits until the text is complete, so a UTF-8 sequence split between two
            // calls is whole again.
            const QString rest = Utf8Text::decode(m_pendingText);
            m_pendingText.clear();
            // What came before the collected part is in the field already.
            target->append(content ? trimmedEnd(rest) : QStringView(rest).trimmed());
        }
        return;
    }
    if (m_pendingText.isEmpty())
        return;
    // Most texts are short ASCII (numbers, names): they are made text in a
    // buffer kept from one element to the next, and both buffers keep their
    // memory, so a document of many sites is not an allocation per value.
    const bool ascii = std::all_of(m_pendingText.cbegin(), m_pendingText.cend(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && m_text.isDetached()) {
        m_text.resize(0);
        m_text.append(QLatin1StringView(m_pendingText));
    } else if (ascii) {
        // A field keeps the last text: this one gets memory of its own.
        m_text = QString::fromLatin1(m_pendingText);
    } else {
        m_text = Utf8Text::decode(m_pendingText);
    }
    // Shrinking to zero keeps the memory for the next element, where clear() would give it up.
    m_pendingText.resize(0);
    // Both tag handlers flush before changing the path, so its last entry is still the element
    // this text belongs to.
    handleText(lastInPath(), m_text);
}

void QMRFXMLParserDelegate::handleText(Tag element, const QString& s)
{
    // Runs once per stretch of text between two tags, so an element with children, such as Data,
    // can come here several times. Only line breaks are trimmed: spaces survive in names and
    // paths, and a number with a space before or after it does not parse and leaves its field
    // alone.
    const QString t = trimmedLineBreaks(s);
    if (t.isEmpty())
        return;
    // White-space-trimmed form for Base64 and image text.
    auto w = [&s] { return s.trimmed(); };

    switch (element) {
    case Tag::size:
        if (pathContains(Tag::LayoutThumbnail) && pathContains(Tag::Data))
            setIf(parseInteger(t), currentLayoutThumbnailDataSize);
        break;
    case Tag::ThumbnailCount:
        if (pathContains(Tag::LayoutThumbnail) && currentLayoutThumbnail)
            setIf(parseInteger(t), currentLayoutThumbnail->thumbnailCount);
        break;
    case Tag::ProjectType:
        // An unknown project type becomes posterSign, so no text here leaves the field at its
        // earlier value.
        projectType = ProjectTypes::fromRawValue(t).value_or(ProjectType::posterSign);
        break;
    case Tag::CardType:
        // The two failures differ: text that is not an integer leaves cardType as it was, while an
        // unknown number sets invalidCard.
        if (const auto raw = parseInteger(t))
            cardType = CardTypes::fromRawValue(*raw).value_or(CardType::invalidCard);
        break;
    case Tag::LayoutInch:
        setIf(realValue(t), layoutInch);
        break;
    case Tag::DPI:
        setIf(realValue(t), dpi);
        break;
    case Tag::PrintFlags:
        setIf(parseInteger(t), printFlags);
        break;
    case Tag::PanelCount:
        setIf(parseInteger(t), panelCount);
        break;
    case Tag::LayoutWidth:
        if (currentPanel)
            setIf(realValue(t), currentPanel->layoutWidth);
        break;
    case Tag::LayoutHeight:
        if (currentPanel)
            setIf(realValue(t), currentPanel->layoutHeight);
        break;
    case Tag::SiteCount:
        if (currentPanel) {
            setIf(parseInteger(t), currentPanel->siteCount);
            // Room for the stated sites at once, so a panel of many is not
            // moved to a larger list again and again as it is read. A count
            // is believed only as far as the document's bytes could hold that
            // many sites (the shortest a kept site can be), so a false one
            // reserves no more than the document could fill.
            constexpr qsizetype shortestSiteBytes = 64;
            // For 6400 input bytes at most 100 places are reserved, even if the count says 5000. A
            // negative count gives a negative room, fails the comparison below and reserves
            // nothing.
            const qsizetype room = std::min<qint64>(currentPanel->siteCount, m_inputBytes / shortestSiteBytes);
            if (room > currentPanel->sites.size())
                currentPanel->sites.reserve(room);
        }
        break;
    case Tag::Type:
        // A Placement lies inside a Site, so both are on the path; the inner one has to be tested
        // first or its type would overwrite the site's.
        if (pathContains(Tag::Placement)) {
            if (currentPlacement)
                setIf(parseInteger(t), currentPlacement->type);
        } else if (pathContains(Tag::Site) && currentSite) {
            setIf(parseInteger(t), currentSite->type);
        }
        break;
    case Tag::Status:
        if (currentSite)
            setIf(parseInteger(t), currentSite->status);
        break;
    case Tag::Length:
        if (currentPlacement)
            setIf(parseReal(t), currentPlacement->length);
        break;
    case Tag::Breadth:
        if (currentPlacement)
            setIf(parseReal(t), currentPlacement->breadth);
        break;
    case Tag::x:
    case Tag::y: {
        const bool isX = element == Tag::x;
        // The same two names serve the pivot and the photo's delta, told apart by the open parent.
        // Outside both, the number is ignored.
        if (pathContains(Tag::Pivot)) {
            if (currentPivot)
                setIf(parseReal(t), isX ? currentPivot->x : currentPivot->y);
        } else if (pathContains(Tag::Delta) && pathContains(Tag::PhotoPlacement) && currentDelta) {
            setIf(parseReal(t), isX ? currentDelta->x : currentDelta->y);
        }
        break;
    }
    case Tag::BaselineAngle:
        if (currentPlacement)
            setIf(parseReal(t), currentPlacement->baselineAngle);
        break;
    case Tag::Skew:
        if (currentPlacement)
            setIf(parseReal(t), currentPlacement->skew);
        break;
    case Tag::AngleRange:
        if (currentPlacement)
            setIf(parseReal(t), currentPlacement->angleRange);
        break;
    case Tag::Left:
        if (currentCrop)
            setIf(parseReal(t), currentCrop->left);
        break;
    case Tag::Right:
        if (currentCrop)
            setIf(parseReal(t), currentCrop->right);
        break;
    case Tag::Top:
        if (currentCrop)
            setIf(parseReal(t), currentCrop->top);
        break;
    case Tag::Bottom:
        if (currentCrop)
            setIf(parseReal(t), currentCrop->bottom);
        break;
    case Tag::Alignment:
        if (currentSite)
            setIf(parseInteger(t), currentSite->alignment);
        break;
    case Tag::Category:
        // Category belongs to a site or to a graphic entry, and the path decides which.
        if (pathContains(Tag::Site) && !pathContains(Tag::GraphicData)) {
            if (currentSite)
                setIf(parseInteger(t), currentSite->category);
        } else if ((isParsingGraphicData || pathContains(Tag::GraphicData)) && currentDataEntry) {
            setIf(parseInteger(t), currentDataEntry->category);
        }
        break;
    case Tag::MiscGraphicName:
        // A repeated element extends the name, while a first piece goes through the set of texts
        // shared between sites.
        if (currentSite)
            appendShared(currentSite->miscGraphicName, t);
        break;
    case Tag::MiscGraphicFile:
        if (currentSite)
            appendShared(currentSite->miscGraphicFile, t);
        break;
    case Tag::UserGraphicFlag:
        if (currentSite)
            setIf(parseInteger(t), currentSite->userGraphicFlag);
        break;
    case Tag::GraphicCrc:
        if (currentSite)
            setIf(parseInteger(t), currentSite->graphicCrc);
        break;
    case Tag::SiteUUID:
        // Assigned, not appended: if a site states it twice, the last one wins.
        if (currentSite)
            currentSite->siteUUID = t;
        break;
    case Tag::OriginalPath:
        if (currentSite)
            appendShared(currentSite->originalPath, t);
        break;
    case Tag::RefType:
        if (currentSite)
            setIf(parseInteger(t), currentSite->refType);
        break;
    case Tag::KeyedData:
        if (currentSite)
            append(currentSite->rawKeyedDataBase64, w());
        break;
    case Tag::ResID:
        if (isParsingGraphicData && currentDataEntry)
            currentDataEntry->resID.append(t);
        break;
    case Tag::DataBase64:
    case Tag::image:
        // Taken by feedBase64 wherever they have a field.
        break;
    case Tag::Path:
        if (isParsingGraphicData && currentDataEntry)
            currentDataEntry->path.append(t);
        break;
    case Tag::DataCount:
        if (pathContains(Tag::GraphicData))
            setIf(parseInteger(t), graphicDataCount);
        break;
    case Tag::Data:
        if (pathContains(Tag::LayoutThumbnail)) {
            // Both entry forms: the id as bare text before its parts, or an id
            // attribute with all bare text being Base64.
            const QString trimmed = w();
            // In <Data>3<size>10</size>QUJD</Data> the first text reads as an integer while the
            // index is 0, so it becomes the id; QUJD does not parse and is Base64. With an
            // attribute id="3" the index is already set, so even an all-digit piece such as 1234
            // is taken as Base64.
            const auto id = parseInteger(trimmed);
            if (id && currentLayoutThumbnailDataIndex == 0)
                currentLayoutThumbnailDataIndex = *id;
            else
                currentLayoutThumbnailDataBase64.append(trimmed);
        } else if (pathContains(Tag::Resource) && !pathContains(Tag::GraphicData)) {
            // An older form stating the graphics count as bare text.
            setIf(parseInteger(t), graphicDataCount);
        }
        break;
    case Tag::key:
        if (currentExProps)
            currentExProps->key = t;
        break;
    case Tag::string:
        if (currentExProps)
            currentExProps->string = t;
        break;
    case Tag::PhotoPath:
        if (currentSite)
            appendShared(currentSite->photoPath, t);
        break;
    case Tag::PhotoOriginalPath:
        if (currentSite)
            appendShared(currentSite->photoOriginalPath, t);
        break;
    case Tag::PhotoUUID:
        if (currentSite)
            append(currentSite->photoUUID, t);
        break;
    case Tag::PhotoCrc:
        if (currentSite)
            setIf(parseInteger(t), currentSite->photoCrc);
        break;
    case Tag::scale:
        // Scale and rotation count only as direct parts of the photo's placement, not within its
        // Delta.
        if (pathContains(Tag::PhotoPlacement) && !pathContains(Tag::Delta))
            setIf(parseReal(t), tempScaleForPhotoPlacement);
        break;
    case Tag::rotate:
        if (pathContains(Tag::PhotoPlacement) && !pathContains(Tag::Delta))
            setIf(parseReal(t), tempRotateForPhotoPlacement);
        break;
    case Tag::OutlineThickness:
        if (currentSite)
            setIf(parseReal(t), currentSite->outlineThickness);
        break;
    case Tag::RedComponent:
    case Tag::GreenComponent:
    case Tag::BlueComponent:
    case Tag::AlphaComponent: {
        // FillColor is tried before OutlineColor, and a component outside both is ignored.
        ColourRecord* colour = nullptr;
        if (pathContains(Tag::FillColor) && currentFillColor)
            colour = &*currentFillColor;
        else if (pathContains(Tag::OutlineColor) && currentOutlineColor)
            colour = &*currentOutlineColor;
        if (!colour)
            break;
        // The last branch stands for alpha, as the case labels admit just these four tags. The
        // reference lets one setIf serve them all, and a component that fails to parse keeps its
        // value.
        double& component = element == Tag::RedComponent     ? colour->red
                            : element == Tag::GreenComponent ? colour->green
                            : element == Tag::BlueComponent  ? colour->blue
                                                             : colour->alpha;
        setIf(parseReal(t), component);
        break;
    }
    case Tag::Stretch:
        if (currentPlacement)
            setIf(parseInteger(t), currentPlacement->Stretch);
        break;
    default:
        break;
    }
}

// End tags

void QMRFXMLParserDelegate::closeSite()
{
    // The caller has checked that both the site and the panel exist; both are dereferenced here
    // without another test.
    SiteRecord& r = *currentSite;
    // A site without its own placement (with a pivot) or crop cannot be
    // completed; it is left out rather than given made-up geometry.
    if (!r.placement || !r.crop) {
        currentSite.reset();
        return;
    }
    // Copied before siteUUID is moved into the new site below, so the decoder has a name to go
    // with the text.
    const QString name = r.siteUUID.value_or(QStringLiteral("unknown"));
    std::optional<RichText> keyedData = KeyedDataDecoding::decodeSiteText(r.rawKeyedDataBase64, name);
    // The arguments go by position and several neighbours are plain numbers, so swapping two of
    // them could compile and still mix up the fields.
    currentPanel->sites.emplaceBack(r.type, r.status, *r.placement, *r.crop, r.alignment, r.category,
                                    std::move(r.miscGraphicName), std::move(r.miscGraphicFile), r.userGraphicFlag,
                                    r.graphicCrc, std::move(r.siteUUID), std::move(r.originalPath), r.refType,
                                    std::move(keyedData), std::move(r.photoPath), std::move(r.photoOriginalPath),
                                    std::move(r.photoUUID), r.photoCrc, std::move(r.photoPlacement),
                                    r.outlineThickness, std::move(r.fillColor), std::move(r.outlineColor));
    // Several members have been moved from, so the record is dropped; later site elements then
    // need a new Site start tag to take effect.
    currentSite.reset();
}

void QMRFXMLParserDelegate::appendShared(SharedOptional<QString>& field, const QString& text)
{
    // Only a field's first piece is looked up among the shared texts. A longer text joined from
    // pieces is not entered there.
    if (field) {
        field->append(text);
        return;
    }
    // When an earlier site had the same text, its stored value is assigned instead of making
    // another from the text.
    const auto known = m_sharedTexts.constFind(text);
    if (known != m_sharedTexts.cend()) {
        field = *known;
        return;
    }
    field = text;
    // Enough for every graphic of a large design; a file of ever new names
    // keeps no ever larger set.
    constexpr qsizetype sharedTextsKept = 16384;
    // Once 16384 texts are kept, new ones still reach their field but are no longer remembered;
    // those already known go on being found.
    if (m_sharedTexts.size() < sharedTextsKept)
        m_sharedTexts.insert(*field, field);
}

void QMRFXMLParserDelegate::didEndElement(QByteArrayView name)
{
    // The text belongs to the element now ending, and it must reach the record before the switch
    // below hands that record on.
    flushText();
    // The parser holds elements to their nesting: the one ending is the one
    // last begun, whose tag is at hand without looking the name up again.
    const Tag n = currentPath.empty() ? tagOf(name) : currentPath.back();

    // The ending element stays on the path until after the switch, so the path tests below see it
    // and its parents as still open.
    switch (n) {
    case Tag::image:
        // The thumbnail is finished when its image ends, not at its own end tag. Resetting the
        // record means a second image in the same thumbnail is ignored.
        if (currentResourceThumbnail && pathContains(Tag::thumbnail) && pathContains(Tag::Resource)
            && !pathContains(Tag::LayoutThumbnail)) {
            if (!resourceThumbnails)
                resourceThumbnails.emplace();
            QMRFFile::Resource::Thumbnail thumbnail;
            thumbnail.image = {currentResourceThumbnail->imageId, std::move(currentResourceThumbnail->imageText)};
            thumbnail.id = currentResourceThumbnail->id;
            resourceThumbnails->append(thumbnail);
            currentResourceThumbnail.reset();
        }
        break;
    case Tag::thumbnail:
        if (pathContains(Tag::Resource) && !pathContains(Tag::LayoutThumbnail) && resourceThumbnails)
            currentResourceThumbnail.reset();
        break;
    case Tag::Pivot:
        if (currentPivot && currentPlacement) {
            currentPlacement->pivot = *currentPivot;
            currentPivot.reset();
        }
        break;
    case Tag::Placement:
        if (currentPlacement && currentSite) {
            const PlacementRecord& p = *currentPlacement;
            // Without a pivot the site gets no placement, and closeSite then leaves the whole site
            // out.
            if (p.pivot) {
                currentSite->placement = Site::Placement{p.length, p.breadth, *p.pivot, p.baselineAngle,
                                                         p.skew, p.angleRange, p.type, p.Stretch};
            }
            currentPlacement.reset();
        }
        break;
    case Tag::Crop:
        if (currentCrop && currentSite) {
            currentSite->crop = *currentCrop;
            currentCrop.reset();
        }
        break;
    case Tag::Site:
        if (currentSite && currentPanel)
            closeSite();
        break;
    case Tag::Panel:
        if (currentPanel) {
            QMRFFile::GreetingCard::Panel panel;
            panel.layoutWidth = currentPanel->layoutWidth;
            panel.layoutHeight = currentPanel->layoutHeight;
            // This is the number the document states. It can differ from sites.size(), because
            // closeSite drops incomplete sites.
            panel.siteCount = currentPanel->siteCount;
            panel.sites = std::move(currentPanel->sites);
            panels.append(std::move(panel));
            currentPanel.reset();
        }
        break;
    case Tag::dict:
        if (currentPath.size() >= 2 && currentPath[currentPath.size() - 2] == Tag::ExProps && currentExProps) {
            // Only the path of root, ExProps, dict sets the document's properties, and a later one
            // replaces an earlier one. A dict under a deeper ExProps is read and then dropped.
            if (currentPath.size() == 3 && currentPath[0] == Tag::ZEDocument)
                documentExProps = *currentExProps;
            currentExProps.reset();
        }
        break;
    case Tag::Data:
        if (isParsingGraphicData && pathContains(Tag::GraphicData)) {
            if (currentDataEntry) {
                currentGraphicDataEntries.append(std::move(*currentDataEntry));
                currentDataEntry.reset();
            }
        } else if (pathContains(Tag::LayoutThumbnail)) {
            // A thumbnail entry is kept only with a stated size above 0 and some Base64; otherwise
            // nothing is added and the next Data start clears the working text.
            if (currentLayoutThumbnailDataSize > 0 && !currentLayoutThumbnailDataBase64.isEmpty()
                && currentLayoutThumbnail) {
                currentLayoutThumbnail->data.append({currentLayoutThumbnailDataIndex, currentLayoutThumbnailDataSize,
                                                     std::exchange(currentLayoutThumbnailDataBase64, {})});
                currentLayoutThumbnailDataSize = 0;
            }
            // Back to 0 so the next entry can take its id from bare text, which handleText does
            // only while the index is 0.
            currentLayoutThumbnailDataIndex = 0;
        }
        break;
    case Tag::GraphicData:
        isParsingGraphicData = false;
        currentDataEntry.reset();
        break;
    case Tag::Delta:
        if (pathContains(Tag::PhotoPlacement) && currentDelta) {
            // Set aside until PhotoPlacement ends, because scale and rotate may come before or
            // after the Delta.
            tempDeltaForPhotoPlacement = *currentDelta;
            currentDelta.reset();
        }
        break;
    case Tag::PhotoPlacement:
        // A Delta is required; without one the site gets no photo placement, even if a scale or
        // rotation was read. Missing parts fall back to a scale of 1.0 and no rotation.
        if (pathContains(Tag::Site) && currentSite && tempDeltaForPhotoPlacement) {
            currentSite->photoPlacement = Site::PhotoPlacement{*tempDeltaForPhotoPlacement,
                                                               tempScaleForPhotoPlacement.value_or(1.0),
                                                               tempRotateForPhotoPlacement.value_or(0.0)};
            tempDeltaForPhotoPlacement.reset();
            tempScaleForPhotoPlacement.reset();
            tempRotateForPhotoPlacement.reset();
        }
        break;
    case Tag::FillColor:
        if (currentFillColor && currentSite) {
            const ColourRecord& c = *currentFillColor;
            // Fill and outline each remember their own last colour, so a run of sites with the
            // same pair shares both.
            currentSite->fillColor = sharedColour(m_lastFillColor, Site::FillColor{c.red, c.green, c.blue, c.alpha});
            currentFillColor.reset();
        }
        break;
    case Tag::OutlineColor:
        if (currentOutlineColor && currentSite) {
            const ColourRecord& c = *currentOutlineColor;
            currentSite->outlineColor =
                sharedColour(m_lastOutlineColor, Site::OutlineColor{c.red, c.green, c.blue, c.alpha});
            currentOutlineColor.reset();
        }
        break;
    default:
        break;
    }

    // An end tag with nothing open leaves path and counts untouched, which keeps a count from
    // dropping below zero.
    if (!currentPath.empty()) {
        --m_pathCounts[static_cast<std::size_t>(currentPath.back())];
        currentPath.pop_back();
    }
}

void QMRFXMLParserDelegate::didEndDocument()
{
    // Meant for the end of the document: a panel or site still open is not included, since only
    // end tags hand records on. Most of the gathered parts are moved out, so a second call would
    // not produce the same file.
    QMRFFile file;
    QMRFFile::ZEDocument& doc = file.zedocument;

    // Plain thumbnails take precedence. Without them, the first layout entry stands in, its id
    // serving as both thumbnail id and image id.
    if (resourceThumbnails && !resourceThumbnails->isEmpty()) {
        doc.resource.thumbnails = *resourceThumbnails;
    } else if (currentLayoutThumbnail && !currentLayoutThumbnail->data.isEmpty()) {
        const auto& first = currentLayoutThumbnail->data.first();
        QMRFFile::Resource::Thumbnail thumbnail;
        thumbnail.id = first.id;
        thumbnail.image = {first.id, first.dataBase64};
        doc.resource.thumbnails = {thumbnail};
    }
    // Moved only now, because the fallback above still reads from it.
    doc.resource.layoutThumbnail = std::move(currentLayoutThumbnail);
    // The count is the one the document states, not the number of entries read, and the two may
    // differ.
    doc.resource.graphicData = {graphicDataCount, std::move(currentGraphicDataEntries)};

    QMRFFile::GreetingCard& card = doc.greetingCard;
    card.projectType = projectType;
    card.cardType = cardType;
    card.layoutInch = layoutInch;
    card.dpi = dpi;
    card.printFlags = printFlags;
    card.panelCount = panelCount;
    card.panels = std::move(panels);

    doc.exProps.dict = documentExProps;
    doc.calendarSetup = std::move(calendarSetup);
    doc.arrangement = std::move(arrangement);
    doc.xmlns = xmlns;
    doc.version = version;
    doc.modelType = modelType;
    // Handed over in one step at the end, so qmrfFile is not touched while the elements are still
    // being read.
    qmrfFile = std::move(file);
}
