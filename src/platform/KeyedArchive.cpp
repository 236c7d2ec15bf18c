#include "platform/KeyedArchive.h"

#include "platform/BinaryPlistValidator.h"

#include <plist/plist.h>

#include <QHash>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace KeyedArchive {

namespace {

using Plist = std::unique_ptr<void, decltype(&plist_free)>;

// The archive's object graph is walked by following UIDs; these bound that walk.
constexpr int maxGraphDepth = 32;

const char archiverName[] = "NSKeyedArchiver";
constexpr uint64_t archiveVersion = 100000;

bool isType(plist_t node, plist_type type)
{
    return node && plist_get_node_type(node) == type;
}

// Text the property-list library can store: it keeps strings as C strings
// and drops unpaired surrogates, so both become U+FFFD (lengths unchanged).
// Read text gets the same treatment, so whatever is read can be written back.
QString storable(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.unicode() == 0 || c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

QString stringOf(plist_t node)
{
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? storable(QString::fromUtf8(text, qsizetype(length))) : QString();
}

QByteArray dataOf(plist_t node)
{
    uint64_t length = 0;
    const char* data = plist_get_data_ptr(node, &length);
    return data ? QByteArray(data, qsizetype(length)) : QByteArray();
}

std::optional<double> numberOf(plist_t node)
{
    if (isType(node, PLIST_UINT)) {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return double(int64_t(value)); // eight-byte integers are signed in a property list
    }
    if (isType(node, PLIST_REAL)) {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    if (isType(node, PLIST_BOOLEAN)) {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value ? 1.0 : 0.0;
    }
    return std::nullopt;
}

// Every UID anywhere in the archive must name an entry of $objects. The
// validator has already bounded the nesting, so this recursion is shallow.
bool uidsInRange(plist_t node, uint32_t count)
{
    switch (plist_get_node_type(node)) {
    case PLIST_UID: {
        uint64_t index = 0;
        plist_get_uid_val(node, &index);
        return index < count;
    }
    case PLIST_ARRAY: {
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i)
            if (!uidsInRange(plist_array_get_item(node, i), count))
                return false;
        return true;
    }
    case PLIST_DICT: {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = true;
        for (;;) {
            // Keys are not fetched: libplist asserts on keys holding NUL characters.
            plist_t value = nullptr;
            plist_dict_next_item(node, it, nullptr, &value);
            if (!value)
                break;
            if (!uidsInRange(value, count)) {
                ok = false;
                break;
            }
        }
        free(it);
        return ok;
    }
    default:
        return true;
    }
}

std::optional<QList<double>> components(const QByteArray& ascii, qsizetype minCount, qsizetype maxCount)
{
    QByteArray text = ascii;
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    const QList<QByteArray> parts = text.simplified().split(' ');
    if (parts.size() < minCount || parts.size() > maxCount)
        return std::nullopt;
    QList<double> values;
    for (const QByteArray& part : parts) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        values.append(std::clamp(value, 0.0, 1.0));
    }
    return values;
}

QColor systemColor(const QString& name)
{
    static const QHash<QString, QColor> colors = {
        {QStringLiteral("textColor"), QColor(0, 0, 0)},
        {QStringLiteral("controlTextColor"), QColor(0, 0, 0)},
        {QStringLiteral("labelColor"), QColor(0, 0, 0)},
        {QStringLiteral("headerTextColor"), QColor(0, 0, 0)},
        {QStringLiteral("textBackgroundColor"), QColor(255, 255, 255)},
        {QStringLiteral("controlBackgroundColor"), QColor(255, 255, 255)},
        {QStringLiteral("windowBackgroundColor"), QColor(236, 236, 236)},
        {QStringLiteral("controlColor"), QColor(255, 255, 255)},
        {QStringLiteral("clearColor"), QColor(0, 0, 0, 0)},
    };
    return colors.value(name);
}

class Reader {
public:
    Reader(plist_t objects, const Limits& limits)
        : objects(objects), count(plist_array_get_size(objects)), onPath(count, false), limits(limits)
    {
    }

    QString error;

    std::optional<RichText> attributedString(plist_t rootReference);

private:
    bool failed() const { return !error.isEmpty(); }
    void fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
    }

    // Marks an object as being decoded, so that a reference back to it is a cycle.
    class Visit {
    public:
        Visit(Reader& reader, uint64_t index) : reader(reader), index(index)
        {
            if (reader.onPath[index]) {
                reader.fail(QStringLiteral("the objects refer to each other in a cycle"));
            } else if (reader.depth >= maxGraphDepth) {
                reader.fail(QStringLiteral("the objects are nested too deeply"));
            } else {
                entered = true;
                reader.onPath[index] = true;
                ++reader.depth;
            }
        }
        ~Visit()
        {
            if (entered) {
                reader.onPath[index] = false;
                --reader.depth;
            }
        }
        bool ok() const { return entered; }

    private:
        Reader& reader;
        uint64_t index;
        bool entered = false;
    };

    // The object a UID names; null for $null or on failure (then `error` is set).
    plist_t resolve(plist_t reference, uint64_t* indexOut = nullptr)
    {
        if (!isType(reference, PLIST_UID)) {
            fail(QStringLiteral("a reference is not a UID"));
            return nullptr;
        }
        uint64_t index = 0;
        plist_get_uid_val(reference, &index);
        if (index >= count) {
            fail(QStringLiteral("a UID is out of range"));
            return nullptr;
        }
        if (++work > limits.maxWork) {
            fail(QStringLiteral("the archive takes too much work to decode"));
            return nullptr;
        }
        if (indexOut)
            *indexOut = index;
        return index == 0 ? nullptr : plist_array_get_item(objects, uint32_t(index));
    }

    // The class name of an archived object; empty when it is not one.
    QString className(plist_t object)
    {
        if (!isType(object, PLIST_DICT))
            return QString();
        plist_t classReference = plist_dict_get_item(object, "$class");
        if (!classReference)
            return QString();
        plist_t description = resolve(classReference);
        if (failed())
            return QString();
        plist_t name = isType(description, PLIST_DICT) ? plist_dict_get_item(description, "$classname") : nullptr;
        if (!isType(name, PLIST_STRING)) {
            fail(QStringLiteral("a class description has no class name"));
            return QString();
        }
        return stringOf(name);
    }

    // A string: a plain string object or an NSString/NSMutableString.
    std::optional<QString> string(plist_t reference)
    {
        plist_t object = resolve(reference);
        if (failed())
            return std::nullopt;
        if (isType(object, PLIST_STRING))
            return stringOf(object);
        const QString cls = className(object);
        if (cls == QLatin1String("NSString") || cls == QLatin1String("NSMutableString")) {
            plist_t value = plist_dict_get_item(object, "NS.string");
            if (isType(value, PLIST_STRING))
                return stringOf(value);
            plist_t bytes = plist_dict_get_item(object, "NS.bytes");
            if (isType(bytes, PLIST_DATA))
                return storable(QString::fromUtf8(dataOf(bytes)));
        }
        fail(QStringLiteral("expected a string"));
        return std::nullopt;
    }

    // Data stored inline, behind a UID, or as an NSData object.
    std::optional<QByteArray> data(plist_t node)
    {
        if (isType(node, PLIST_DATA))
            return dataOf(node);
        plist_t object = resolve(node);
        if (failed())
            return std::nullopt;
        if (isType(object, PLIST_DATA))
            return dataOf(object);
        const QString cls = className(object);
        if (cls == QLatin1String("NSData") || cls == QLatin1String("NSMutableData")) {
            plist_t bytes = plist_dict_get_item(object, "NS.data");
            if (isType(bytes, PLIST_DATA))
                return dataOf(bytes);
        }
        fail(QStringLiteral("expected data"));
        return std::nullopt;
    }

    // A number stored inline in an object.
    std::optional<double> inlineNumber(plist_t object, const char* key)
    {
        plist_t node = plist_dict_get_item(object, key);
        if (!node)
            return std::nullopt;
        const std::optional<double> value = numberOf(node);
        if (!value || !std::isfinite(*value)) {
            fail(QStringLiteral("%1 is not a number").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return value;
    }

    // An NSNumber object behind a UID.
    std::optional<double> number(plist_t reference)
    {
        plist_t object = resolve(reference);
        if (failed() || !object)
            return std::nullopt;
        const std::optional<double> value = numberOf(object);
        if (!value || !std::isfinite(*value)) {
            fail(QStringLiteral("expected a number"));
            return std::nullopt;
        }
        return value;
    }

    std::optional<QColor> color(plist_t reference);
    void font(plist_t reference, RichText::Attributes& attributes);
    void paragraphStyle(plist_t reference, RichText::Attributes& attributes);
    std::optional<RichText::Attributes> attributeDictionary(plist_t reference);

    plist_t objects;
    uint32_t count;
    std::vector<bool> onPath;
    int depth = 0;
    int work = 0;
    std::unordered_map<uint64_t, RichText::Attributes> dictionaries;
    Limits limits;
};

std::optional<QColor> Reader::color(plist_t reference)
{
    uint64_t index = 0;
    plist_t object = resolve(reference, &index);
    if (failed() || !object)
        return std::nullopt;
    Visit visit(*this, index);
    if (!visit.ok() || className(object) != QLatin1String("NSColor"))
        return std::nullopt;
    const std::optional<double> space = inlineNumber(object, "NSColorSpace");
    if (!space)
        return std::nullopt;
    auto componentsAt = [&](const char* key, qsizetype minCount, qsizetype maxCount) -> std::optional<QList<double>> {
        plist_t node = plist_dict_get_item(object, key);
        if (!node)
            return std::nullopt;
        const std::optional<QByteArray> bytes = data(node);
        return bytes ? components(*bytes, minCount, maxCount) : std::nullopt;
    };
    // Out-of-range spaces fall to the default case rather than overflow the cast.
    switch (*space >= 0 && *space <= 16 ? int(*space) : -1) {
    case 1:
    case 2: {
        std::optional<QList<double>> c = componentsAt("NSRGB", 3, 4);
        if (!c && !failed())
            c = componentsAt("NSComponents", 3, 4);
        if (!c)
            return std::nullopt;
        return QColor::fromRgbF(float(c->at(0)), float(c->at(1)), float(c->at(2)), float(c->value(3, 1.0)));
    }
    case 3:
    case 4: {
        const std::optional<QList<double>> c = componentsAt("NSWhite", 1, 2);
        if (!c)
            return std::nullopt;
        const float w = float(c->at(0));
        return QColor::fromRgbF(w, w, w, float(c->value(1, 1.0)));
    }
    case 5: {
        const std::optional<QList<double>> c = componentsAt("NSCYMK", 4, 5);
        if (!c)
            return std::nullopt;
        return QColor::fromCmykF(float(c->at(0)), float(c->at(1)), float(c->at(2)), float(c->at(3)), float(c->value(4, 1.0))).toRgb();
    }
    case 6: {
        if (plist_t fallback = plist_dict_get_item(object, "NSColor"))
            return color(fallback);
        plist_t name = plist_dict_get_item(object, "NSColorName");
        if (!name)
            return std::nullopt;
        const std::optional<QString> colorName = string(name);
        if (!colorName)
            return std::nullopt;
        const QColor known = systemColor(*colorName);
        return known.isValid() ? std::optional<QColor>(known) : std::nullopt;
    }
    default:
        return std::nullopt; // patterns and other spaces have no plain colour
    }
}

void Reader::font(plist_t reference, RichText::Attributes& attributes)
{
    uint64_t index = 0;
    plist_t object = resolve(reference, &index);
    if (failed() || !object)
        return;
    Visit visit(*this, index);
    if (!visit.ok() || className(object) != QLatin1String("NSFont"))
        return;
    plist_t nameReference = plist_dict_get_item(object, "NSName");
    if (!nameReference)
        return;
    const std::optional<QString> name = string(nameReference);
    const std::optional<double> size = inlineNumber(object, "NSSize");
    if (!name || failed() || name->isEmpty())
        return;
    attributes.fontName = *name;
    attributes.family = RichText::familyFromFontName(*name);
    attributes.bold = RichText::fontNameIsBold(*name);
    attributes.italic = RichText::fontNameIsItalic(*name);
    if (size && *size > 0)
        attributes.size = *size;
}

void Reader::paragraphStyle(plist_t reference, RichText::Attributes& attributes)
{
    uint64_t index = 0;
    plist_t object = resolve(reference, &index);
    if (failed() || !object)
        return;
    Visit visit(*this, index);
    const QString cls = visit.ok() ? className(object) : QString();
    if (cls != QLatin1String("NSParagraphStyle") && cls != QLatin1String("NSMutableParagraphStyle"))
        return;
    // Without NSAlignment the style has the default, natural alignment.
    const double alignment = inlineNumber(object, "NSAlignment").value_or(double(RichText::Alignment::Natural));
    if (!failed() && alignment >= 0 && alignment <= double(RichText::Alignment::Natural) && alignment == std::floor(alignment))
        attributes.alignment = RichText::Alignment(int(alignment));
}

std::optional<RichText::Attributes> Reader::attributeDictionary(plist_t reference)
{
    uint64_t index = 0;
    plist_t object = resolve(reference, &index);
    if (failed())
        return std::nullopt;
    if (!object) {
        fail(QStringLiteral("the attributes are nil"));
        return std::nullopt;
    }
    if (auto it = dictionaries.find(index); it != dictionaries.end())
        return it->second;
    Visit visit(*this, index);
    if (!visit.ok())
        return std::nullopt;
    const QString cls = className(object);
    if (cls != QLatin1String("NSDictionary") && cls != QLatin1String("NSMutableDictionary")) {
        fail(QStringLiteral("the attributes are not a dictionary"));
        return std::nullopt;
    }
    plist_t keys = plist_dict_get_item(object, "NS.keys");
    plist_t values = plist_dict_get_item(object, "NS.objects");
    if (!isType(keys, PLIST_ARRAY) || !isType(values, PLIST_ARRAY) || plist_array_get_size(keys) != plist_array_get_size(values)) {
        fail(QStringLiteral("the attribute dictionary is malformed"));
        return std::nullopt;
    }
    RichText::Attributes attributes;
    const uint32_t size = plist_array_get_size(keys);
    for (uint32_t i = 0; i < size && !failed(); ++i) {
        const std::optional<QString> key = string(plist_array_get_item(keys, i));
        if (!key)
            break;
        plist_t value = plist_array_get_item(values, i);
        if (*key == QLatin1String("NSFont")) {
            font(value, attributes);
        } else if (*key == QLatin1String("NSColor")) {
            attributes.foreground = color(value);
        } else if (*key == QLatin1String("NSBackgroundColor")) {
            attributes.background = color(value);
        } else if (*key == QLatin1String("NSParagraphStyle")) {
            paragraphStyle(value, attributes);
        } else if (*key == QLatin1String("NSUnderline") || *key == QLatin1String("NSStrikethrough")) {
            const std::optional<double> style = number(value);
            const int clamped = style ? int(std::clamp(*style, -1e9, 1e9)) : 0;
            (*key == QLatin1String("NSUnderline") ? attributes.underline : attributes.strikethrough) = clamped;
        } else if (*key == QLatin1String("NSKern")) {
            attributes.kern = number(value);
        } else if (!isType(value, PLIST_UID)) {
            fail(QStringLiteral("an attribute value is not a UID"));
        }
        // Other keys (links, shadows, ligatures, ...) are not needed.
    }
    if (failed())
        return std::nullopt;
    dictionaries.emplace(index, attributes);
    return attributes;
}

std::optional<RichText> Reader::attributedString(plist_t rootReference)
{
    uint64_t index = 0;
    plist_t root = resolve(rootReference, &index);
    if (failed())
        return std::nullopt;
    if (!root) {
        fail(QStringLiteral("the root object is nil"));
        return std::nullopt;
    }
    Visit visit(*this, index);
    if (!visit.ok())
        return std::nullopt;
    const QString cls = className(root);
    if (failed())
        return std::nullopt;
    if (cls != QLatin1String("NSAttributedString") && cls != QLatin1String("NSMutableAttributedString")) {
        fail(cls.isEmpty() ? QStringLiteral("the root object is not an attributed string")
                           : QStringLiteral("the root object is a %1, not an attributed string").arg(cls.left(100)));
        return std::nullopt;
    }
    plist_t stringReference = plist_dict_get_item(root, "NSString");
    if (!stringReference) {
        fail(QStringLiteral("the attributed string has no string"));
        return std::nullopt;
    }
    const std::optional<QString> text = string(stringReference);
    if (!text)
        return std::nullopt;

    QList<RichText::Run> runs;
    plist_t attributesReference = plist_dict_get_item(root, "NSAttributes");
    if (attributesReference && !text->isEmpty()) {
        uint64_t attributesIndex = 0;
        plist_t attributesObject = resolve(attributesReference, &attributesIndex);
        if (failed())
            return std::nullopt;
        const QString attributesClass = className(attributesObject);
        if (failed())
            return std::nullopt;
        if (!attributesObject) {
            // $null attributes: the text carries none.
        } else if (attributesClass == QLatin1String("NSDictionary") || attributesClass == QLatin1String("NSMutableDictionary")) {
            const std::optional<RichText::Attributes> attributes = attributeDictionary(attributesReference);
            if (!attributes)
                return std::nullopt;
            runs.append({0, int(text->size()), *attributes});
        } else if (attributesClass == QLatin1String("NSArray") || attributesClass == QLatin1String("NSMutableArray")) {
            Visit arrayVisit(*this, attributesIndex);
            if (!arrayVisit.ok())
                return std::nullopt;
            plist_t dictionaries = plist_dict_get_item(attributesObject, "NS.objects");
            if (!isType(dictionaries, PLIST_ARRAY)) {
                fail(QStringLiteral("the attribute array is malformed"));
                return std::nullopt;
            }
            const uint32_t dictionaryCount = plist_array_get_size(dictionaries);
            plist_t infoNode = plist_dict_get_item(root, "NSAttributeInfo");
            if (!infoNode) {
                // Without run information the first dictionary covers the text.
                if (dictionaryCount > 0) {
                    const std::optional<RichText::Attributes> attributes = attributeDictionary(plist_array_get_item(dictionaries, 0));
                    if (!attributes)
                        return std::nullopt;
                    runs.append({0, int(text->size()), *attributes});
                }
            } else {
                const std::optional<QByteArray> info = data(infoNode);
                if (!info)
                    return std::nullopt;
                // Pairs of variable-length integers: run length, dictionary index.
                qsizetype at = 0;
                auto varint = [&](uint64_t& out) {
                    out = 0;
                    for (int shift = 0; shift < 63; shift += 7) {
                        if (at >= info->size())
                            return false;
                        const uint8_t byte = uint8_t(info->at(at++));
                        out |= uint64_t(byte & 0x7F) << shift;
                        if (!(byte & 0x80))
                            return true;
                    }
                    return false;
                };
                qint64 position = 0;
                while (at < info->size() && position < text->size()) {
                    uint64_t length = 0, dictionary = 0;
                    if (!varint(length) || !varint(dictionary)) {
                        fail(QStringLiteral("the run information is malformed"));
                        return std::nullopt;
                    }
                    if (dictionary >= dictionaryCount) {
                        fail(QStringLiteral("a run names a missing attribute dictionary"));
                        return std::nullopt;
                    }
                    if (length == 0)
                        continue;
                    if (runs.size() >= limits.maxRuns) {
                        fail(QStringLiteral("the text has too many runs"));
                        return std::nullopt;
                    }
                    const std::optional<RichText::Attributes> attributes =
                        attributeDictionary(plist_array_get_item(dictionaries, uint32_t(dictionary)));
                    if (!attributes)
                        return std::nullopt;
                    const qint64 runLength = qint64(std::min<uint64_t>(length, uint64_t(text->size() - position)));
                    runs.append({int(position), int(runLength), *attributes});
                    position += runLength;
                }
            }
        } else {
            fail(QStringLiteral("the attributes are neither a dictionary nor an array"));
            return std::nullopt;
        }
    }
    return RichText(*text, runs);
}

// --- writing -------------------------------------------------------------

QByteArray componentText(const QList<double>& values)
{
    QByteArray text;
    for (double value : values) {
        if (!text.isEmpty())
            text += ' ';
        text += QByteArray::number(value, 'g', 10);
    }
    text += '\0';
    return text;
}

class Writer {
public:
    Writer() : objects(plist_new_array(), &plist_free) { append(plist_new_string("$null")); }

    QByteArray encode(const RichText& text);

private:
    uint64_t append(plist_t node)
    {
        plist_array_append_item(objects.get(), node);
        return plist_array_get_size(objects.get()) - 1;
    }
    // Objects are numbered in the order the archiver meets them; an object's
    // entry is reserved before its contents are written.
    uint64_t reserve() { return append(plist_new_bool(0)); }
    void fill(uint64_t index, plist_t node) { plist_array_set_item(objects.get(), node, uint32_t(index)); }

    // Each kind of shared object is looked up by its own value; the keys
    // are what the archive would show of it, so equal keys mean equal objects.
    uint64_t string(const QString& text)
    {
        if (auto it = strings.constFind(text); it != strings.cend())
            return *it;
        return strings[text] = append(plist_new_string(storable(text).toUtf8().constData()));
    }

    uint64_t integer(int64_t value)
    {
        if (auto it = integers.find(value); it != integers.end())
            return it->second;
        return integers[value] = append(plist_new_uint(uint64_t(value)));
    }

    // A real's key: its bits, with every NaN as one (they all print alike).
    static uint64_t realKey(double value)
    {
        return std::isnan(value) ? ~uint64_t(0) : std::bit_cast<uint64_t>(value);
    }

    uint64_t real(double value)
    {
        const uint64_t key = realKey(value);
        if (auto it = reals.find(key); it != reals.end())
            return it->second;
        return reals[key] = append(plist_new_real(value));
    }

    // The class description, written once after the first object of the class.
    // The names are literals, so the few classes are told apart by address.
    plist_t classReference(const char* name, std::initializer_list<const char*> superclasses)
    {
        for (const auto& [className, index] : classes) {
            if (className == name || std::strcmp(className, name) == 0)
                return plist_new_uid(index);
        }
        plist_t description = plist_new_dict();
        plist_t chain = plist_new_array();
        plist_array_append_item(chain, plist_new_string(name));
        for (const char* superclass : superclasses)
            plist_array_append_item(chain, plist_new_string(superclass));
        plist_dict_set_item(description, "$classes", chain);
        plist_dict_set_item(description, "$classname", plist_new_string(name));
        const uint64_t index = append(description);
        classes.emplace_back(name, index);
        return plist_new_uid(index);
    }

    uint64_t font(const RichText::Attributes& a)
    {
        const std::pair<QString, uint64_t> key{a.fontName, realKey(a.size)};
        if (auto it = fonts.constFind(key); it != fonts.cend())
            return *it;
        const uint64_t index = reserve();
        plist_t object = plist_new_dict();
        plist_dict_set_item(object, "NSName", plist_new_uid(string(a.fontName)));
        plist_dict_set_item(object, "NSSize", plist_new_real(a.size));
        plist_dict_set_item(object, "NSfFlags", plist_new_uint(16));
        plist_dict_set_item(object, "$class", classReference("NSFont", {"NSObject"}));
        fill(index, object);
        return fonts[key] = index;
    }

    uint64_t color(const QColor& c)
    {
        const QRgba64 rgba = c.toRgb().rgba64();
        const QList<double> values = {rgba.red() / 65535.0, rgba.green() / 65535.0, rgba.blue() / 65535.0, rgba.alpha() / 65535.0};
        const QByteArray text = componentText(values);
        if (auto it = colors.constFind(text); it != colors.cend())
            return *it;
        const uint64_t index = reserve();
        plist_t object = plist_new_dict();
        plist_dict_set_item(object, "NSColorSpace", plist_new_uint(1));
        plist_dict_set_item(object, "NSRGB", plist_new_data(text.constData(), uint64_t(text.size())));
        plist_dict_set_item(object, "$class", classReference("NSColor", {"NSObject"}));
        fill(index, object);
        return colors[text] = index;
    }

    uint64_t paragraphStyle(RichText::Alignment alignment)
    {
        const int key = int(alignment);
        if (auto it = paragraphStyles.constFind(key); it != paragraphStyles.cend())
            return *it;
        const uint64_t index = reserve();
        plist_t object = plist_new_dict();
        plist_dict_set_item(object, "NSAlignment", plist_new_uint(uint64_t(alignment)));
        plist_dict_set_item(object, "$class", classReference("NSParagraphStyle", {"NSObject"}));
        fill(index, object);
        return paragraphStyles[key] = index;
    }

    // Keys are written before values, as the dictionary coder does.
    uint64_t dictionary(const RichText::Attributes& a)
    {
        for (const auto& [attributes, index] : dictionaries)
            if (attributes == a)
                return index;
        const uint64_t index = reserve();
        QList<const char*> keys;
        if (a.foreground)
            keys.append("NSColor");
        if (!a.fontName.isEmpty())
            keys.append("NSFont");
        if (a.alignment)
            keys.append("NSParagraphStyle");
        if (a.background)
            keys.append("NSBackgroundColor");
        if (a.kern)
            keys.append("NSKern");
        if (a.underline != 0)
            keys.append("NSUnderline");
        if (a.strikethrough != 0)
            keys.append("NSStrikethrough");
        plist_t keyArray = plist_new_array();
        for (const char* key : keys)
            plist_array_append_item(keyArray, plist_new_uid(string(QLatin1String(key))));
        plist_t valueArray = plist_new_array();
        for (const char* key : keys) {
            const QLatin1String k(key);
            uint64_t value = 0;
            if (k == QLatin1String("NSColor"))
                value = color(*a.foreground);
            else if (k == QLatin1String("NSFont"))
                value = font(a);
            else if (k == QLatin1String("NSParagraphStyle"))
                value = paragraphStyle(*a.alignment);
            else if (k == QLatin1String("NSBackgroundColor"))
                value = color(*a.background);
            else if (k == QLatin1String("NSKern"))
                value = real(*a.kern);
            else if (k == QLatin1String("NSUnderline"))
                value = integer(a.underline);
            else
                value = integer(a.strikethrough);
            plist_array_append_item(valueArray, plist_new_uid(value));
        }
        plist_t object = plist_new_dict();
        plist_dict_set_item(object, "NS.keys", keyArray);
        plist_dict_set_item(object, "NS.objects", valueArray);
        plist_dict_set_item(object, "$class", classReference("NSDictionary", {"NSObject"}));
        fill(index, object);
        dictionaries.append({a, index});
        return index;
    }

    Plist objects;
    QHash<QString, uint64_t> strings;
    std::unordered_map<int64_t, uint64_t> integers;
    std::unordered_map<uint64_t, uint64_t> reals;
    std::vector<std::pair<const char*, uint64_t>> classes;
    QHash<std::pair<QString, uint64_t>, uint64_t> fonts;
    QHash<QByteArray, uint64_t> colors;
    QHash<int, uint64_t> paragraphStyles;
    QList<std::pair<RichText::Attributes, uint64_t>> dictionaries;
};

QByteArray Writer::encode(const RichText& text)
{
    const uint64_t rootIndex = reserve();
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "NSString", plist_new_uid(string(text.plainText())));
    const QList<RichText::Run>& runs = text.runs();
    if (runs.size() == 1) {
        plist_dict_set_item(root, "NSAttributes", plist_new_uid(dictionary(runs.first().attributes)));
    } else if (runs.size() > 1) {
        const uint64_t arrayIndex = reserve();
        QList<uint64_t> distinct; // dictionary entries in the order first used
        QByteArray info;
        auto varint = [&info](uint64_t value) {
            do {
                uint8_t byte = value & 0x7F;
                value >>= 7;
                if (value)
                    byte |= 0x80;
                info.append(char(byte));
            } while (value);
        };
        for (const RichText::Run& run : runs) {
            const uint64_t entry = dictionary(run.attributes);
            qsizetype position = distinct.indexOf(entry);
            if (position < 0) {
                position = distinct.size();
                distinct.append(entry);
            }
            varint(uint64_t(run.length));
            varint(uint64_t(position));
        }
        plist_t elements = plist_new_array();
        for (uint64_t entry : distinct)
            plist_array_append_item(elements, plist_new_uid(entry));
        plist_t array = plist_new_dict();
        plist_dict_set_item(array, "NS.objects", elements);
        plist_dict_set_item(array, "$class", classReference("NSArray", {"NSObject"}));
        fill(arrayIndex, array);
        plist_dict_set_item(root, "NSAttributes", plist_new_uid(arrayIndex));
        plist_dict_set_item(root, "NSAttributeInfo", plist_new_uid(append(plist_new_data(info.constData(), uint64_t(info.size())))));
    }
    plist_dict_set_item(root, "$class", classReference("NSAttributedString", {"NSObject"}));
    fill(rootIndex, root);

    Plist archive(plist_new_dict(), &plist_free);
    plist_dict_set_item(archive.get(), "$version", plist_new_uint(archiveVersion));
    plist_dict_set_item(archive.get(), "$archiver", plist_new_string(archiverName));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(rootIndex));
    plist_dict_set_item(archive.get(), "$top", top);
    plist_dict_set_item(archive.get(), "$objects", objects.release());

    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(archive.get(), &bytes, &length);
    QByteArray out = bytes ? QByteArray(bytes, qsizetype(length)) : QByteArray();
    plist_to_bin_free(bytes);
    return out;
}

} // namespace

DecodeResult decode(const QByteArray& bytes)
{
    return decode(bytes, Limits());
}

DecodeResult decode(const QByteArray& bytes, const Limits& limits)
{
    DecodeResult result;
    if (const QString problem = BinaryPlistValidator::check(bytes, limits.plist); !problem.isEmpty()) {
        result.error = problem;
        return result;
    }
    plist_t parsed = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &parsed);
    Plist archive(parsed, &plist_free);
    if (!archive) {
        result.error = QStringLiteral("the property list cannot be read");
        return result;
    }
    plist_t archiver = isType(archive.get(), PLIST_DICT) ? plist_dict_get_item(archive.get(), "$archiver") : nullptr;
    plist_t objects = archiver ? plist_dict_get_item(archive.get(), "$objects") : nullptr;
    plist_t top = archiver ? plist_dict_get_item(archive.get(), "$top") : nullptr;
    if (!isType(archiver, PLIST_STRING) || stringOf(archiver) != QLatin1String(archiverName)
        || !isType(objects, PLIST_ARRAY) || plist_array_get_size(objects) == 0 || !isType(top, PLIST_DICT)) {
        result.error = QStringLiteral("the data is not a keyed archive");
        return result;
    }
    const uint32_t count = plist_array_get_size(objects);
    if (!uidsInRange(objects, count) || !uidsInRange(top, count)) {
        result.error = QStringLiteral("the archive refers to objects it does not hold");
        return result;
    }
    result.opened = true;
    plist_t rootReference = plist_dict_get_item(top, "root");
    if (!rootReference) {
        result.error = QStringLiteral("the archive has no root object");
        return result;
    }
    Reader reader(objects, limits);
    result.richText = reader.attributedString(rootReference);
    if (!result.richText)
        result.error = reader.error;
    return result;
}

std::optional<RichText> decodeRichText(const QByteArray& bytes)
{
    return decode(bytes).richText;
}

QByteArray encode(const RichText& text)
{
    return Writer().encode(text);
}

} // namespace KeyedArchive
