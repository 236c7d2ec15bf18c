/*
 * Checks a binary property list for bad structure and excessive size without building its objects.
 * The trailer is checked first, then the offset table, each object's extent, the references
 * between objects, and last the size and depth of the expanded tree. The order matters: each step
 * reads memory or indexes arrays on the strength of the bounds proved before it. The result is an
 * empty string when the data passes, otherwise the first problem found.
 */
#include "platform/BinaryPlistValidator.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr qsizetype headerSize = 8;
constexpr qsizetype trailerSize = 32;

// What readObject learns about one object. Fields that do not apply to its kind stay zero, so
// numbers, dates and booleans carry only their kind.
struct Object {
    uint8_t kind = 0;        // high nibble of the marker
    uint64_t refsAt = 0;     // where the references of an array or dictionary start
    uint64_t count = 0;      // array elements or dictionary pairs
    uint64_t payload = 0;    // bytes libplist allocates for a string or data object
    bool holdsNul = false;   // a string with a NUL character in it
};

// Does no bounds check: the caller must have proved that size bytes, at most 8, are readable. The
// bytes 01 02 give 258.
uint64_t readBigEndian(const uint8_t* p, int size)
{
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | p[i];
    return value;
}

// cap + 1 stands for "too much" and sticks: with a cap of 100, 60 + 50 gives 101, and adding more
// still gives 101. Comparing b with cap - a avoids a sum that could wrap. cap itself must be below
// the largest uint64_t.
uint64_t saturatingAdd(uint64_t a, uint64_t b, uint64_t cap)
{
    return (a > cap || b > cap - a) ? cap + 1 : a + b;
}

class Scan {
public:
    // data points into the caller's array without copying, so the array must outlive the scan.
    Scan(const QByteArray& bytes, const BinaryPlistValidator::Limits& limits)
        : data(reinterpret_cast<const uint8_t*>(bytes.constData())), size(uint64_t(bytes.size())), limits(limits)
    {
    }

    QString run()
    {
        if (size > uint64_t(limits.maxBytes))
            return QStringLiteral("the data is too large");
        // The minimum is 8 + 1 + 32 = 41 bytes. Testing it first keeps memcmp and the trailer
        // reads inside the data.
        if (size < uint64_t(headerSize + 1 + trailerSize) || std::memcmp(data, "bplist00", headerSize) != 0)
            return QStringLiteral("not a binary property list");
        const uint8_t* trailer = data + size - trailerSize;
        offsetSize = trailer[6];
        refSize = trailer[7];
        objectCount = readBigEndian(trailer + 8, 8);
        const uint64_t top = readBigEndian(trailer + 16, 8);
        offsetTable = readBigEndian(trailer + 24, 8);
        objectsEnd = offsetTable;
        // A width of at most 8 fits readBigEndian's result, and a width of at least 1 keeps the
        // division below from dividing by zero.
        if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8)
            return QStringLiteral("bad integer sizes in the trailer");
        if (objectCount == 0 || objectCount > limits.maxObjects)
            return QStringLiteral("bad object count");
        if (top >= objectCount)
            return QStringLiteral("the top object is out of range");
        const uint64_t tableEnd = size - trailerSize;
        // Dividing the room avoids a product that could wrap. In a file of 100 bytes the table
        // must end by 68; starting at 60 with 1-byte offsets, it has room for 8 objects.
        if (offsetTable < uint64_t(headerSize + 1) || offsetTable > tableEnd
            || objectCount > (tableEnd - offsetTable) / offsetSize)
            return QStringLiteral("the offset table is out of range");

        // Allocated only now that the count is known to fit both the limit and the file.
        objects.resize(objectCount);
        for (uint64_t i = 0; i < objectCount; ++i) {
            const uint64_t offset = readBigEndian(data + offsetTable + i * offsetSize, offsetSize);
            if (offset < uint64_t(headerSize) || offset >= objectsEnd)
                return QStringLiteral("object %1 lies outside the object area").arg(i);
            if (QString error = readObject(offset, objects[i]); !error.isEmpty())
                return QStringLiteral("object %1: %2").arg(i).arg(error);
        }
        // A second pass, because a reference may point to a later object and the kind of a key is
        // known only once all objects are read.
        for (const Object& object : objects) {
            if (object.kind != 0xA && object.kind != 0xD)
                continue;
            // A dictionary stores all its key references first, then its values: with 3 pairs,
            // references 0 to 2 are keys and 3 to 5 are values.
            const uint64_t refs = object.kind == 0xD ? object.count * 2 : object.count;
            for (uint64_t j = 0; j < refs; ++j) {
                const uint64_t ref = reference(object, j);
                if (ref >= objectCount)
                    return QStringLiteral("a reference is out of range");
                if (object.kind == 0xD && j < object.count && objects[ref].kind != 0x5 && objects[ref].kind != 0x6)
                    return QStringLiteral("a dictionary key is not a string");
                if (!limits.nulInKeys && object.kind == 0xD && j < object.count && objects[ref].holdsNul)
                    return QStringLiteral("a dictionary key holds a NUL character");
            }
        }
        // measure uses references as indexes unchecked, relying on the loop above.
        return measure(top);
    }

private:
    uint64_t reference(const Object& object, uint64_t j) const
    {
        return readBigEndian(data + object.refsAt + j * refSize, refSize);
    }

    // Reads the marker and length of the object at `offset` and checks that
    // all of its bytes lie before the offset table.
    QString readObject(uint64_t offset, Object& object)
    {
        uint64_t at = offset;
        const uint8_t marker = data[at++];
        object.kind = marker >> 4;
        const uint8_t info = marker & 0x0F;
        // at never passes objectsEnd, because it advances only over bytes already checked, so the
        // subtraction cannot wrap.
        auto need = [&](uint64_t bytes) { return bytes <= objectsEnd - at; };
        // A low nibble below 15 is the length itself; 15 means an integer object follows with the
        // length. 5F 11 01 00 announces 256 characters. On success, at is left on the first
        // content byte.
        auto length = [&](uint64_t& out) -> bool {
            if (info != 0x0F) {
                out = info;
                return true;
            }
            if (!need(1))
                return false;
            const uint8_t lengthMarker = data[at++];
            const int bytes = 1 << (lengthMarker & 0x0F);
            if ((lengthMarker >> 4) != 0x1 || bytes > 8 || !need(uint64_t(bytes)))
                return false;
            out = readBigEndian(data + at, bytes);
            at += uint64_t(bytes);
            return true;
        };
        switch (object.kind) {
        case 0x0: // only booleans: a keyed archive holds no null or fill objects
            return info == 0x8 || info == 0x9 ? QString() : QStringLiteral("unsupported marker");
        case 0x1:
            // The low nibble is a power of two: 4 means 16 bytes.
            return info <= 4 && need(uint64_t(1) << info) ? QString() : QStringLiteral("bad integer");
        case 0x2:
            return (info == 2 || info == 3) && need(uint64_t(1) << info) ? QString() : QStringLiteral("bad real");
        case 0x3:
            return info == 3 && need(8) ? QString() : QStringLiteral("bad date");
        case 0x8: // UIDs of 1, 2, 4 or 8 bytes
            return (info == 0 || info == 1 || info == 3 || info == 7) && need(info + 1u) ? QString() : QStringLiteral("bad UID");
        case 0x4:
        case 0x5:
        case 0x6: {
            uint64_t count = 0;
            if (!length(count))
                return QStringLiteral("bad length");
            // For UTF-16 the doubling may wrap on a huge count, which is why the next line tests
            // count itself before trusting bytes.
            const uint64_t bytes = object.kind == 0x6 ? count * 2 : count;
            if ((object.kind == 0x6 && count > objectsEnd) || !need(bytes))
                return QStringLiteral("content runs past the object area");
            // What libplist allocates: a UTF-16 string is converted to UTF-8 in a buffer of 4 bytes per unit.
            object.payload = object.kind == 0x6 ? 4 * (count + 1) : count + 1;
            if (object.kind == 0x5)
                object.holdsNul = std::memchr(data + at, 0, bytes) != nullptr;
            // Looks at whole 2-byte units: 01 00 00 41 has two zero bytes side by side but no NUL
            // character.
            for (uint64_t i = 0; object.kind == 0x6 && i < count && !object.holdsNul; ++i)
                object.holdsNul = data[at + 2 * i] == 0 && data[at + 2 * i + 1] == 0;
            return QString();
        }
        case 0xA:
        case 0xD: {
            uint64_t count = 0;
            if (!length(count))
                return QStringLiteral("bad length");
            const uint64_t refs = object.kind == 0xD ? 2 : 1;
            // Holding count to the object area first stops a huge count from wrapping the product
            // to a small number that would pass.
            if (count > objectsEnd || !need(count * refs * refSize))
                return QStringLiteral("references run past the object area");
            object.refsAt = at;
            object.count = count;
            return QString();
        }
        default:
            return QStringLiteral("unsupported marker");
        }
    }

    // Size and depth of the tree libplist would build from `top`, found by
    // an explicit depth-first walk (no recursion on hostile input).
    QString measure(uint64_t top)
    {
        // open marks objects on the current path, so meeting one again is a cycle. done marks
        // finished objects, whose totals are reused when another parent refers to them, so each
        // object is walked once.
        enum : uint8_t { unseen, open, done };
        std::vector<uint8_t> state(objectCount, unseen);
        std::vector<uint64_t> nodes(objectCount, 0), bytes(objectCount, 0);
        std::vector<uint32_t> depth(objectCount, 0);
        struct Frame {
            uint64_t index;
            uint64_t next; // next reference to visit
        };
        std::vector<Frame> stack;
        stack.push_back({top, 0});
        state[top] = open;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const Object& object = objects[frame.index];
            const uint64_t refs = object.kind == 0xD ? object.count * 2 : (object.kind == 0xA ? object.count : 0);
            if (frame.next < refs) {
                const uint64_t child = reference(object, frame.next++);
                if (state[child] == open)
                    return QStringLiteral("the objects refer to each other in a cycle");
                if (state[child] == unseen) {
                    // The stack length is the depth of the current object: with maxDepth 3, a
                    // fourth level is refused.
                    if (stack.size() >= size_t(limits.maxDepth))
                        return QStringLiteral("the objects are nested too deeply");
                    state[child] = open;
                    // push_back may move the stack's storage, so frame must not be used after
                    // this; next was already advanced above.
                    stack.push_back({child, 0});
                }
                continue;
            }
            // Reached only when all children are done. A shared child is added once per reference,
            // as in an expanded tree: a number counts 1, an array naming it ten times 11, and an
            // array naming that array ten times 111.
            uint64_t n = 1, b = object.payload;
            uint32_t d = 1;
            for (uint64_t j = 0; j < refs; ++j) {
                const uint64_t child = reference(object, j);
                n = saturatingAdd(n, nodes[child], limits.maxTreeNodes);
                b = saturatingAdd(b, bytes[child], limits.maxTreeBytes);
                d = std::max(d, depth[child] + 1);
            }
            if (n > limits.maxTreeNodes || b > limits.maxTreeBytes)
                return QStringLiteral("the expanded objects are too large");
            // The stack test misses depth added through a finished child. With maxDepth 3, let top
            // refer to C and then A, where C holds D and A holds C: the stack never exceeds 3, yet
            // top gets depth 4.
            if (d > uint32_t(limits.maxDepth))
                return QStringLiteral("the objects are nested too deeply");
            nodes[frame.index] = n;
            bytes[frame.index] = b;
            depth[frame.index] = d;
            state[frame.index] = done;
            stack.pop_back();
        }
        // Objects that top does not reach are not measured; run has checked only their bounds and
        // references.
        return QString();
    }

    const uint8_t* data;
    uint64_t size;
    BinaryPlistValidator::Limits limits;
    int offsetSize = 0;
    int refSize = 0;
    uint64_t objectCount = 0;
    uint64_t offsetTable = 0;
    uint64_t objectsEnd = 0;
    std::vector<Object> objects;
};

} // namespace

QString BinaryPlistValidator::check(const QByteArray& bytes, const Limits& limits)
{
    return Scan(bytes, limits).run();
}
