// The keyed record of a site for copy and paste, as a property list.
#include "document/QMRFFile.h"
#include "document/KeyedDataDecoding.h"
#include "platform/BinaryPlistValidator.h"
#include "platform/KeyedArchive.h"
#include "platform/Utf8Text.h"

#include <QXmlStreamReader>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// Releases a whole property-list tree through its root. Only root nodes belong in a PlistPtr: a
// child belongs to its container, so freeing one separately would free it twice.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Writing

void setInteger(plist_t dict, const char* key, qint64 value)
{
    // Negative values wrap to their two's-complement pattern, which Reader::integer undoes with
    // the opposite cast: -1 is stored as 18446744073709551615 and reads back as -1.
    plist_dict_set_item(dict, key, plist_new_uint(static_cast<uint64_t>(value)));
}

// Setting an item hands the new node to the dictionary, so none of these setters frees anything.
void setReal(plist_t dict, const char* key, double value)
{
    plist_dict_set_item(dict, key, plist_new_real(value));
}

void setString(plist_t dict, const char* key, const QString& value)
{
    // The temporary UTF-8 array lives until the end of the statement, long enough for the library
    // to copy it. The text is passed as a C string, so it ends at the first NUL.
    plist_dict_set_item(dict, key, plist_new_string(value.toUtf8().constData()));
}

// Returns a node nobody owns yet; the caller must put it into a dictionary or free it. The same
// holds for the other node builders below.
plist_t pointNode(double x, double y)
{
    plist_t node = plist_new_dict();
    setReal(node, "x", x);
    setReal(node, "y", y);
    return node;
}

// The keys here must match those in readPlacement letter for letter. They begin in lower case,
// unlike the element names of the XML document.
plist_t placementNode(const Site::Placement& p)
{
    plist_t node = plist_new_dict();
    setReal(node, "length", p.length);
    setReal(node, "breadth", p.breadth);
    plist_dict_set_item(node, "pivot", pointNode(p.pivot.x, p.pivot.y));
    setReal(node, "baselineAngle", p.baselineAngle);
    setReal(node, "skew", p.skew);
    setReal(node, "angleRange", p.angleRange);
    setInteger(node, "type", p.type);
    // An unset stretch is left out, so pasting gives back an unset value. The document writer puts
    // 0 in its place, which loses that difference.
    if (p.stretch)
        setInteger(node, "stretch", *p.stretch);
    return node;
}

plist_t cropNode(const Site::Crop& c)
{
    plist_t node = plist_new_dict();
    setReal(node, "left", c.left);
    setReal(node, "right", c.right);
    setReal(node, "top", c.top);
    setReal(node, "bottom", c.bottom);
    return node;
}

// The offset is nested as a point of its own, with the same x and y keys as a pivot, so readPoint
// can read both.
plist_t photoPlacementNode(const Site::PhotoPlacement& p)
{
    plist_t node = plist_new_dict();
    plist_dict_set_item(node, "delta", pointNode(p.delta.x, p.delta.y));
    setReal(node, "scale", p.scale);
    setReal(node, "rotate", p.rotate);
    return node;
}

// Serves both the fill and the outline colour, which need only share the four component names.
// readColour is its counterpart.
template <typename Colour>
plist_t colourNode(const Colour& c)
{
    plist_t node = plist_new_dict();
    setReal(node, "redComponent", c.redComponent);
    setReal(node, "greenComponent", c.greenComponent);
    setReal(node, "blueComponent", c.blueComponent);
    setReal(node, "alphaComponent", c.alphaComponent);
    return node;
}

// Reading: every failure is the decoder's error value naming the key.

QMRFError decodingError(const QString& description)
{
    return {QStringLiteral("PropertyListDecodingError"), -1, description};
}

// Typed access to one dictionary that keeps only the first error. Reads go on after a failure and
// give empty values, so a caller may read all its fields in a row, but must check error before
// using a required one.
class Reader {
public:
    // The dictionary is borrowed: the tree it belongs to has to outlive the reader.
    explicit Reader(plist_t dict) : m_dict(dict) {}

    std::optional<QMRFError> error;

    // A missing key is an error only when it is required. The node returned still belongs to the
    // dictionary and must not be freed.
    plist_t node(const char* key, bool required)
    {
        plist_t item = plist_dict_get_item(m_dict, key);
        if (!item && required && !error)
            error = decodingError(QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)));
        return item;
    }

    // Also called for optional keys: such a key may be absent, but if it is present with the wrong
    // type the whole decoding fails.
    void mismatch(const char* key, const char* kind)
    {
        if (!error)
            error = decodingError(QStringLiteral("Expected to decode %1 for key \"%2\" but found another kind of value.")
                                      .arg(QLatin1String(kind), QLatin1String(key)));
    }

    std::optional<qint64> integer(const char* key, bool required = true)
    {
        plist_t item = node(key, required);
        if (!item)
            return std::nullopt;
        if (plist_get_node_type(item) != PLIST_UINT) {
            mismatch(key, "Int");
            return std::nullopt;
        }
        uint64_t value = 0;
        plist_get_uint_val(item, &value);
        // Turns the stored bit pattern back into a signed number, the reverse of setInteger.
        return static_cast<qint64>(value);
    }

    // Reals; a whole number stored as an integer reads as well.
    std::optional<double> real(const char* key, bool required = true)
    {
        plist_t item = node(key, required);
        if (!item)
            return std::nullopt;
        if (plist_get_node_type(item) == PLIST_REAL) {
            double value = 0;
            plist_get_real_val(item, &value);
            return value;
        }
        if (plist_get_node_type(item) == PLIST_UINT) {
            uint64_t value = 0;
            plist_get_uint_val(item, &value);
            // The step through the signed type matters for negative whole numbers: a stored -1
            // becomes -1.0 here, where a direct conversion would give about 1.8e19.
            return static_cast<double>(static_cast<qint64>(value));
        }
        mismatch(key, "Double");
        return std::nullopt;
    }

    // Strings are optional throughout the record, so a missing one gives an empty optional without
    // an error, while an empty string gives a value.
    std::optional<QString> string(const char* key)
    {
        plist_t item = node(key, false);
        if (!item)
            return std::nullopt;
        if (plist_get_node_type(item) != PLIST_STRING) {
            mismatch(key, "String");
            return std::nullopt;
        }
        // By pointer and length: the copying accessor asserts on a NUL
        // inside the string. NUL becomes U+FFFD, as in rich text, since the
        // coding writes strings as C strings.
        uint64_t length = 0;
        const char* value = plist_get_string_ptr(item, &length);
        // The pointer refers to memory inside the node, so nothing is freed here. A null pointer
        // is read as length 0.
        QString text = Utf8Text::decode(QByteArrayView(value, value ? qsizetype(length) : 0));
        text.replace(QChar(0), QChar::ReplacementCharacter);
        return text;
    }

    std::optional<QByteArray> data(const char* key)
    {
        plist_t item = node(key, false);
        if (!item)
            return std::nullopt;
        if (plist_get_node_type(item) != PLIST_DATA) {
            mismatch(key, "Data");
            return std::nullopt;
        }
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(item, &bytes, &length);
        // The library hands out its own allocated copy of the data. It is copied once more into
        // the byte array before being freed.
        QByteArray value(bytes, static_cast<qsizetype>(length));
        std::free(bytes);
        return value;
    }

    // A value of another kind gives null even for an optional key, with the error recorded, so
    // callers can treat null as nothing to read.
    plist_t dictionary(const char* key, bool required)
    {
        plist_t item = node(key, required);
        if (item && plist_get_node_type(item) != PLIST_DICT) {
            mismatch(key, "Dictionary");
            return nullptr;
        }
        return item;
    }

    // Reads a nested record with `read`, passing its errors up.
    template <typename T, typename Read>
    std::optional<T> record(const char* key, bool required, Read read)
    {
        plist_t item = dictionary(key, required);
        if (!item)
            return std::nullopt;
        // The nested reader collects its own error, and any error discards the whole record. The
        // message names the innermost key: a fillColor without redComponent is reported as a
        // missing "redComponent".
        Reader nested(item);
        T value = read(nested);
        if (nested.error) {
            if (!error)
                error = nested.error;
            return std::nullopt;
        }
        return value;
    }

private:
    plist_t m_dict;
};

// The zeros only fill the gap after a failed read; record throws the point away in that case, so
// they never reach a site. The same goes for the zeros in the readers below.
Site::Placement::Pivot readPoint(Reader& r)
{
    return {r.real("x").value_or(0), r.real("y").value_or(0)};
}

Site::Placement readPlacement(Reader& r)
{
    Site::Placement p;
    p.length = r.real("length").value_or(0);
    p.breadth = r.real("breadth").value_or(0);
    // A failed pivot has already put its error into r, so the default point only lets the
    // remaining reads go on.
    p.pivot = r.record<Site::Placement::Pivot>("pivot", true, readPoint).value_or(Site::Placement::Pivot{});
    p.baselineAngle = r.real("baselineAngle").value_or(0);
    p.skew = r.real("skew").value_or(0);
    p.angleRange = r.real("angleRange").value_or(0);
    p.type = r.integer("type").value_or(0);
    // The only optional key of a placement; when absent it stays unset instead of becoming 0.
    p.stretch = r.integer("stretch", false);
    return p;
}

Site::Crop readCrop(Reader& r)
{
    return {r.real("left").value_or(0), r.real("right").value_or(0), r.real("top").value_or(0),
            r.real("bottom").value_or(0)};
}

Site::PhotoPlacement readPhotoPlacement(Reader& r)
{
    Site::PhotoPlacement p;
    // The offset is read as a pivot, since both are stored as x and y, and then converted to the
    // type of delta.
    const auto delta = r.record<Site::Placement::Pivot>("delta", true, readPoint);
    if (delta)
        p.delta = {delta->x, delta->y};
    p.scale = r.real("scale").value_or(0);
    p.rotate = r.real("rotate").value_or(0);
    return p;
}

template <typename Colour>
Colour readColour(Reader& r)
{
    Colour c;
    c.redComponent = r.real("redComponent").value_or(0);
    c.greenComponent = r.real("greenComponent").value_or(0);
    c.blueComponent = r.real("blueComponent").value_or(0);
    c.alphaComponent = r.real("alphaComponent").value_or(0);
    return c;
}

// The XML form is read by a parser of libplist that recurses once per nested
// element: it is handed over only when it is well-formed XML no deeper than
// a site's record ever is (which QXmlStreamReader checks without recursing).
bool isShallowXml(const QByteArray& bytes)
{
    // Leaves ample room: the deepest value of a site is a pivot coordinate at level 5, namely
    // plist, dict, placement dict, pivot dict and real. Sixteen nested elements pass and the
    // seventeenth is refused.
    constexpr int maximumDepth = 16;
    QXmlStreamReader xml(bytes);
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > maximumDepth)
            return false;
        // An element such as <dict/> also reports a start and an end, so siblings never add up to
        // depth.
        if (token == QXmlStreamReader::EndElement)
            --depth;
        // The usual DOCTYPE line of a property list declares no entities itself and passes; a
        // document that brings its own is refused.
        if (token == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty())
            return false;
    }
    // The loop also stops at the first syntax error, so reaching the end proves nothing until the
    // error state is checked. Truncated input is caught here.
    return !xml.hasError();
}

} // namespace

// Builds the record as a tree and turns it into the binary form. Unset optional fields are left
// out rather than written as 0 or empty, so decode can restore them as unset.
QMRFResult<QByteArray> Site::encode() const
{
    // The root owns every node added below it, so an early return frees the whole tree.
    PlistPtr root(plist_new_dict());
    plist_t dict = root.get();
    setInteger(dict, "type", type);
    setInteger(dict, "status", status);
    plist_dict_set_item(dict, "placement", placementNode(placement));
    plist_dict_set_item(dict, "crop", cropNode(crop));
    if (alignment)
        setInteger(dict, "alignment", *alignment);
    if (category)
        setInteger(dict, "category", *category);
    if (miscGraphicName)
        setString(dict, "miscGraphicName", *miscGraphicName);
    if (miscGraphicFile)
        setString(dict, "miscGraphicFile", *miscGraphicFile);
    if (userGraphicFlag)
        setInteger(dict, "userGraphicFlag", *userGraphicFlag);
    // The CRC is kept here, whereas the document writer puts a fixed 0 in its place.
    if (graphicCrc)
        setInteger(dict, "graphicCrc", *graphicCrc);
    if (siteUUID)
        setString(dict, "siteUUID", *siteUUID);
    if (originalPath)
        setString(dict, "originalPath", *originalPath);
    if (refType)
        setInteger(dict, "refType", *refType);
    if (photoPath)
        setString(dict, "photoPath", *photoPath);
    if (photoOriginalPath)
        setString(dict, "photoOriginalPath", *photoOriginalPath);
    if (photoUUID)
        setString(dict, "photoUUID", *photoUUID);
    if (photoCrc)
        setInteger(dict, "photoCrc", *photoCrc);
    if (photoPlacement)
        plist_dict_set_item(dict, "photoPlacement", photoPlacementNode(*photoPlacement));
    if (outlineThickness)
        setReal(dict, "outlineThickness", *outlineThickness);
    if (fillColor)
        plist_dict_set_item(dict, "fillColor", colourNode(*fillColor));
    if (outlineColor)
        plist_dict_set_item(dict, "outlineColor", colourNode(*outlineColor));
    // The rich text goes last.
    if (keyedData) {
        // The rich text is embedded as an archive in a data value. An empty archive fails the
        // whole encoding, so a site is never copied with its text silently missing.
        const QByteArray archive = KeyedArchive::encode(*keyedData);
        if (archive.isEmpty())
            return QMRFError{QStringLiteral("KeyedArchiveError"), -1, QStringLiteral("Failed to archive the rich text.")};
        plist_dict_set_item(dict, "keyedData",
                            plist_new_data(archive.constData(), static_cast<uint64_t>(archive.size())));
    }

    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    if (!bytes)
        return QMRFError{QStringLiteral("PropertyListEncodingError"), -1,
                         QStringLiteral("Failed to write the property list.")};
    // Copied out first, because the buffer belongs to the library and has to go back through the
    // library's own release function.
    QByteArray out(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    return out;
}

// Checks the form of the bytes, parses them, then reads every field and looks at the error once. A
// site results only if all required keys are present and each known key has the expected type;
// unknown keys are ignored.
QMRFResult<Site> Site::decode(const QByteArray& propertyList)
{
    // Pasted bytes may come from any program. The property-list library
    // recurses once per nesting level of the binary form and copies shared
    // objects once per reference, so that form is checked before it is read.
    const bool binary = propertyList.startsWith("bplist00");
    // An empty message from the validator means it found no fault. Whatever does not begin with
    // the binary signature must pass as XML, so a JSON text is refused. The size limit keeps the
    // narrowing cast in the parser call exact.
    if (propertyList.isEmpty() || propertyList.size() > std::numeric_limits<int32_t>::max()
        || (binary && !BinaryPlistValidator::check(propertyList).isEmpty()) || (!binary && !isShallowXml(propertyList)))
        return decodingError(QStringLiteral("The data isn't in the correct format."));
    plist_t parsed = nullptr;
    plist_from_memory(propertyList.constData(), static_cast<uint32_t>(propertyList.size()), &parsed);
    PlistPtr root(parsed);
    // The parser's result code is not used: a null tree stands for failure. A root that is an
    // array or a plain value is refused too, since Reader looks keys up in a dictionary.
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT)
        return decodingError(QStringLiteral("The data isn't in the correct format."));

    // Reads from the tree held by root, which therefore has to stay alive until the last field has
    // been read.
    Reader r(parsed);
    const auto type = r.integer("type");
    const auto status = r.integer("status");
    const auto placement = r.record<Placement>("placement", true, readPlacement);
    const auto crop = r.record<Crop>("crop", true, readCrop);
    const auto alignment = r.integer("alignment", false);
    const auto category = r.integer("category", false);
    auto miscGraphicName = r.string("miscGraphicName");
    auto miscGraphicFile = r.string("miscGraphicFile");
    const auto userGraphicFlag = r.integer("userGraphicFlag", false);
    const auto graphicCrc = r.integer("graphicCrc", false);
    auto siteUUID = r.string("siteUUID");
    auto originalPath = r.string("originalPath");
    const auto refType = r.integer("refType", false);
    auto photoPath = r.string("photoPath");
    auto photoOriginalPath = r.string("photoOriginalPath");
    auto photoUUID = r.string("photoUUID");
    const auto photoCrc = r.integer("photoCrc", false);
    const auto photoPlacement = r.record<PhotoPlacement>("photoPlacement", false, readPhotoPlacement);
    const auto outlineThickness = r.real("outlineThickness", false);
    const auto fillColor = r.record<FillColor>("fillColor", false, readColour<FillColor>);
    const auto outlineColor = r.record<OutlineColor>("outlineColor", false, readColour<OutlineColor>);
    const auto archive = r.data("keyedData");
    // This check must stay ahead of the constructor call: type, status, placement and crop are
    // dereferenced there, and they are certain to hold values only when no error was recorded.
    if (r.error)
        return *r.error;

    // Bytes that are no archive of rich text are dropped without a word.
    std::optional<RichText> keyedData;
    // A failure here leaves the text unset and the site is still returned, unlike a keyedData
    // value that is not data, which has already failed above.
    if (archive)
        keyedData = KeyedArchive::decode(*archive, KeyedDataDecoding::siteTextLimits()).richText;

    // The arguments go by position, and neighbours such as userGraphicFlag and graphicCrc, or the
    // three photo strings, share a type, so a swapped pair would compile unnoticed. The rich text
    // stands between refType and photoPath here, although it is read last.
    return Site(*type, *status, *placement, *crop, alignment, category, std::move(miscGraphicName),
                std::move(miscGraphicFile), userGraphicFlag, graphicCrc, std::move(siteUUID), std::move(originalPath),
                refType, std::move(keyedData), std::move(photoPath), std::move(photoOriginalPath),
                std::move(photoUUID), photoCrc, photoPlacement, outlineThickness, fillColor, outlineColor);
}
