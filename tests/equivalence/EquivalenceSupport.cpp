// The equivalence suite's own ways of comparing: pictures by colour, and
// saved designs read by a plain XML reader rather than the document's own
// reader, so a fault of the reader or the writer cannot hide itself.
#include "EquivalenceSupport.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <variant>
#include <cmath>
#include <vector>
#include <limits>

namespace equivalence {

// Paints the picture over white in a 32-bit format, so transparent parts compare as paper and
// callers may read its scan lines as QRgb whatever format the picture came in.
QImage onPaper(const QImage& page)
{
    QImage image(page.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, page);
    return image;
}

namespace {

// Whether pixel (row, col) of `x` lies within `tolerance` of the range each
// channel takes in `y` around the same place (twice that on an edge).
bool explained(const QImage& x, const QImage& y, int row, int col, int tolerance)
{
    // The cast needs the 32-bit image onPaper gives. `row` and `col` must lie inside `x`; in `y`
    // the window below is clamped instead, so a corner pixel is compared with 2 by 2 pixels rather
    // than 3 by 3.
    const QRgb p = reinterpret_cast<const QRgb*>(x.constScanLine(row))[col];
    // Started inside out, so the first neighbour read sets both ends of each range.
    int low[3] = {255, 255, 255};
    int high[3] = {0, 0, 0};
    for (int r = std::max(0, row - 1); r <= std::min(y.height() - 1, row + 1); ++r) {
        const auto* line = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = std::max(0, col - 1); c <= std::min(y.width() - 1, col + 1); ++c) {
            const int channels[3] = {qRed(line[c]), qGreen(line[c]), qBlue(line[c])};
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], channels[k]);
                high[k] = std::max(high[k], channels[k]);
            }
        }
    }
    // On an edge, where the other drawing's neighbourhood itself spans a
    // wide range, a thin line's anti-aliasing may differ more: twice the
    // tolerance there.
    int spread = 0;
    for (int k = 0; k < 3; ++k)
        spread = std::max(spread, high[k] - low[k]);
    // The widest channel decides for all three. With a tolerance of 10, neighbours running from
    // 100 to 180 have a spread of 80, so 20 is allowed and a value from 80 to 200 passes;
    // neighbours from 100 to 150 allow only 90 to 160.
    const int allowed = spread >= 64 ? 2 * tolerance : tolerance;
    const int own[3] = {qRed(p), qGreen(p), qBlue(p)};
    for (int k = 0; k < 3; ++k) {
        if (own[k] < low[k] - allowed || own[k] > high[k] + allowed)
            return false;
    }
    return true;
}

} // namespace

// The share of pixels, from 0 to 1, that differ beyond what a shift of one pixel or edge smoothing
// explains. A plain comparison in place settles a pixel that agrees; the rest go through
// explained(), which looks at the neighbours.
double differingShare(const QImage& a, const QImage& b, int tolerance)
{
    // A picture that could not be made counts as wholly different, never as equal, even when both
    // are missing. It also keeps the division at the end from meeting an image without pixels.
    if (a.isNull() || b.isNull())
        return 1.0;
    QImage other = b;
    // Up to two pixels either way is taken as rounding of the page size and scaled away; a larger
    // gap means another page size, and the pictures count as wholly different.
    if (b.size() != a.size()) {
        if (std::abs(b.width() - a.width()) > 2 || std::abs(b.height() - a.height()) > 2)
            return 1.0;
        other = b.scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QImage x = onPaper(a);
    const QImage y = onPaper(other);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const QRgb u = p[col];
            const QRgb v = q[col];
            if (std::abs(qRed(u) - qRed(v)) <= tolerance && std::abs(qGreen(u) - qGreen(v)) <= tolerance
                && std::abs(qBlue(u) - qBlue(v)) <= tolerance)
                continue;
            // Both directions are needed. Where `x` has a thin black line on white and `y` has
            // none, the white pixel of `y` lies within the range 0 to 255 around it in `x` and is
            // explained; only asking for the black pixel of `x` in the white of `y` shows the
            // loss.
            differing += !explained(x, y, row, col, tolerance) || !explained(y, x, row, col, tolerance);
        }
    }
    // The product is taken in 64 bits, as the pixel count of a large drawing may not fit an int.
    return double(differing) / (qint64(x.width()) * x.height());
}

// Looks for a part of the page that was drawn a pixel or two aside. Each square of `tile` pixels
// holding enough edges is compared with `b` at the 25 shifts of up to two pixels; the first
// square, row by row from the top, that fits clearly better elsewhere is returned with its shift.
// Two null points stand for sizes too far apart to compare. `tile` must be above 0, or the loops
// would not advance.
std::optional<Misplacement> misplaced(const QImage& a, const QImage& b, int tile)
{
    if (a.isNull() || b.isNull())
        return std::nullopt;
    // Drawn at one resolution, one may be a pixel or two larger where the
    // page's size rounds otherwise: their common part, scaled by nothing.
    if (std::abs(a.width() - b.width()) > 2 || std::abs(a.height() - b.height()) > 2)
        return Misplacement{QPoint(), QPoint()};
    const QImage x = onPaper(a);
    const QImage y = onPaper(b);
    // The common part is measured from the top left corner of both, so extra rows or columns at
    // the right and bottom are left out.
    const int width = std::min(x.width(), y.width());
    const int height = std::min(x.height(), y.height());
    // Grey levels: a move shows in the lightness of its edges.
    const auto greys = [width, height](const QImage& image) {
        // Row after row in one flat list, `width` to a row; `at` below reads it by the same rule,
        // so the two must change together.
        std::vector<int> grey(std::size_t(width) * std::size_t(height));
        for (int row = 0; row < height; ++row) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
            for (int col = 0; col < width; ++col)
                grey[std::size_t(row) * std::size_t(width) + std::size_t(col)] = qGray(line[col]);
        }
        return grey;
    };
    const std::vector<int> g = greys(x);
    const std::vector<int> h = greys(y);
    const auto at = [width](const std::vector<int>& v, int col, int row) {
        return v[std::size_t(row) * std::size_t(width) + std::size_t(col)];
    };
    // The squares keep this margin on every side, so the shifted reads of `b`, and the reads one
    // pixel right and down in the edge sum, stay inside the lists without a check of their own.
    constexpr int reach = 2;
    // Only whole squares are looked at. With a width of 100 and a tile of 32, squares start at 2,
    // 34 and 66, the last needing exactly 66 + 32 + 2 = 100; at a width of 99 the third is left
    // out.
    for (int top = reach; top + tile + reach <= height; top += tile) {
        for (int left = reach; left + tile + reach <= width; left += tile) {
            // How much the square of `a` holds edges: flat paper tells nothing.
            qint64 edges = 0;
            for (int row = top; row < top + tile; ++row) {
                for (int col = left; col < left + tile; ++col)
                    edges += std::abs(at(g, col, row) - at(g, col + 1, row)) + std::abs(at(g, col, row) - at(g, col, row + 1));
            }
            // An average of 4 grey levels a pixel is asked for. In a square of 32 that is 4096;
            // one upright border between black and white gives 32 rows of 255, or 8160, and is
            // enough.
            if (edges < qint64(tile) * tile * 4)
                continue;
            // For that border moved one pixel to the right in `b`, the sum in place is 32 * 255 =
            // 8160 and the sum at a shift of one to the right is 0. Then 0 is under a quarter of
            // 8160, and 8160 is over 8160 / 8 = 1020, so the square is reported as moved.
            qint64 inPlace = 0;
            qint64 best = std::numeric_limits<qint64>::max();
            QPoint bestShift;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    qint64 sum = 0;
                    for (int row = top; row < top + tile; ++row) {
                        for (int col = left; col < left + tile; ++col)
                            sum += std::abs(at(g, col, row) - at(h, col + dx, row + dy));
                    }
                    if (dx == 0 && dy == 0)
                        inPlace = sum;
                    // Of equal sums the first tried is kept, not the one in place. A pattern
                    // repeating every two pixels can thus give a shift although nothing moved; it
                    // is not reported, because its sum is no smaller than the one in place and
                    // fails the test for a quarter below.
                    if (sum < best) {
                        best = sum;
                        bestShift = QPoint(dx, dy);
                    }
                }
            }
            // Moved: in place the square differs by its edges, moved hardly
            // (a quarter as much at most) and by more than compression does.
            if (!bestShift.isNull() && best * 4 < inPlace && inPlace > edges / 8)
                return Misplacement{QPoint(left, top), bestShift};
        }
    }
    return std::nullopt;
}

namespace {

// A saved design as a plain XML reader sees it: each element holding text,
// by its path ("GreetingCard/Panel[2]/Site[3]/Placement/Pivot/x", places
// from 1), with its text, in the order of the file.
struct Leaf {
    // Made by leaves(), which numbers the elements so that no two leaves of a file share a path;
    // Holder uses it as a key.
    QString path;
    QString text;
};

// Reads the file as a stream with two stacks: the path of the open elements, and for each of them
// the count of its children by name. An element is listed when it closes without having had a
// child. Attributes are not read, so a difference in them alone does not show in this list.
std::optional<QList<Leaf>> leaves(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QList<Leaf> all;
    // `seen` holds one entry more than `path`: its first counts the root element itself.
    QStringList path;
    // How many elements of each name each open element holds so far.
    QList<QHash<QString, int>> seen(1);
    QString text;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString name = reader.name().toString();
            // Counted in the parent's entry, so it must be read before this element's own entry is
            // appended below.
            const int place = ++seen.last()[name];
            // Panels and sites carry their number even when there is one only, because
            // savedDisagreement asks for "Panel[1]" and "Site[1]". Others get one from the second
            // on: "Pivot", then "Pivot[2]".
            path << (place > 1 || name == u"Panel" || name == u"Site" ? QStringLiteral("%1[%2]").arg(name).arg(place)
                                                                      : name);
            seen.append(QHash<QString, int>());
            // Cleared at each start and end tag, so the line breaks and indents between elements
            // do not end up in the next leaf's text.
            text.clear();
            break;
        }
        // Appended, as the reader may hand out the text of one element in several pieces.
        case QXmlStreamReader::Characters: text += reader.text(); break;
        case QXmlStreamReader::EndElement:
            // No child was counted, so this is a leaf. The path still ends in this element here;
            // both stacks are popped only afterwards.
            if (seen.last().isEmpty())
                all.append(Leaf{path.join(u'/'), text});
            seen.removeLast();
            path.removeLast();
            text.clear();
            break;
        default: break;
        }
    }
    // An error also ends the loop, a file cut short included, so what was gathered until then is
    // dropped rather than taken for the whole.
    if (reader.hasError())
        return std::nullopt;
    return all;
}

// A leaf's path for a report: the id of the object it belongs to named.
std::string described(const QList<Leaf>& all, const QString& path)
{
    // Below 0 for a field of the page or the document; the report then names no object.
    const qsizetype site = path.indexOf(QLatin1String("/Site["));
    // For reading: "Card/Panel[1]/Site[2]/Type" becomes "Card / Panel 1 / Site 2 / Type".
    QString shown = QString(path).replace(u'/', QLatin1String(" / ")).replace(u'[', u' ').remove(u']');
    if (site >= 0) {
        // The path up to the end of "Site[n]". The id is then looked for under it in `all`, which
        // must be the list the path was taken from, since the other file may hold another object
        // at that place.
        const QString owner = path.left(path.indexOf(u'/', site + 1));
        for (const Leaf& leaf : all) {
            if (leaf.path == owner + QLatin1String("/SiteUUID")) {
                shown += QStringLiteral(" (object %1)").arg(leaf.text);
                break;
            }
        }
    }
    return shown.toStdString();
}

// At most 60 characters, with an ellipsis when cut, as a field may hold a whole picture or text
// archive in base64.
std::string shortened(const QString& text)
{
    return (text.size() > 60 ? text.left(60) + QStringLiteral("…") : text).toStdString();
}

// Names the first line in which the files part, for files that do not parse or whose fields all
// agree. value(i) gives an empty line past the end of the shorter file, so both can be walked to
// the length of the longer.
std::string lineDifference(const QByteArray& a, const QByteArray& b)
{
    const QList<QByteArray> x = a.split('\n');
    const QList<QByteArray> y = b.split('\n');
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        if (x.value(i) == y.value(i))
            continue;
        // From a little before where the lines part.
        qsizetype at = 0;
        while (at < x.value(i).size() && at < y.value(i).size() && x.value(i)[at] == y.value(i)[at])
            ++at;
        // Lines may be very long, so 120 bytes are shown, starting 40 before the difference. Lines
        // parting at place 100 are shown from 60; near the start of a line the cut begins at 0.
        const qsizetype from = std::max<qsizetype>(0, at - 40);
        return "line " + std::to_string(i + 1) + ", character " + std::to_string(at + 1) + ": "
               + x.value(i).mid(from, 120).toStdString() + " | " + y.value(i).mid(from, 120).toStdString();
    }
    return {};
}

} // namespace

// Empty for equal bytes. Otherwise the first field that differs is named, in the order of the
// file; the comparison by lines steps in when either side does not parse, or when the difference
// lies outside the fields' texts.
std::string firstDifference(const QByteArray& a, const QByteArray& b)
{
    if (a == b)
        return {};
    const auto x = leaves(a);
    const auto y = leaves(b);
    if (!x || !y)
        return lineDifference(a, b);
    for (qsizetype i = 0; i < std::min(x->size(), y->size()); ++i) {
        const Leaf& left = x->at(i);
        const Leaf& right = y->at(i);
        // Checked before the text: once a field is missing on one side, all later places pair
        // unrelated fields, and comparing their texts would mislead.
        if (left.path != right.path)
            return described(*x, left.path) + " | " + described(*y, right.path) + ": a field present on one side only";
        if (left.text != right.text)
            return described(*x, left.path) + ": " + shortened(left.text) + " | " + shortened(right.text);
    }
    // All the common places agree, so the first field beyond the shorter list is the one too many.
    // It is described from the longer list, which alone holds it and its object's id.
    if (x->size() != y->size()) {
        const bool longer = x->size() > y->size();
        const Leaf& extra = longer ? x->at(y->size()) : y->at(x->size());
        return described(longer ? *x : *y, extra.path) + ": only on the " + (longer ? "left" : "right");
    }
    // Every field has the same path and text, so the bytes differ elsewhere: in an attribute, a
    // comment or the space between elements.
    return lineDifference(a, b);
}

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// A binary property list read by the suite itself, not by the library the
// program writes it with: each object by its index in the offset table.
class BinaryPlist {
public:
    // One decoded object. `kind` tells which of the other fields is set; the rest keep their
    // defaults.
    struct Object {
        // `other` stands for a marker this reader does not decode, such as a date; it is no error,
        // so an archive holding one can still be read.
        enum class Kind { null, boolean, integer, real, data, string, uid, array, dict, other };
        Kind kind = Kind::other;
        qint64 integer = 0; // a boolean's, an integer's, a UID's
        double real = 0;
        QByteArray data;
        QString string;
        // These are indexes to give to object(). They are not the UIDs of a keyed archive, which
        // count places in its $objects array and need one more step.
        QList<quint64> refs; // an array's elements; a dictionary's keys, then its values
    };

    // Checks the header, the trailer and the offset table, and nothing beyond: objects are decoded
    // when asked for. None when a size, a count or an offset does not fit the bytes.
    static std::optional<BinaryPlist> read(const QByteArray& bytes)
    {
        if (!bytes.startsWith("bplist00") || bytes.size() < 8 + 32)
            return std::nullopt;
        BinaryPlist plist;
        plist.m_bytes = bytes;
        // The last 32 bytes say how to read the rest: the width of an offset at byte 6, of a
        // reference at byte 7, then three 8-byte numbers. In a file of 200 bytes the trailer
        // starts at 168, and the count of objects is at 176.
        const qsizetype trailer = bytes.size() - 32;
        const int offsetSize = quint8(bytes[trailer + 6]);
        plist.m_refSize = quint8(bytes[trailer + 7]);
        const auto count = plist.number(trailer + 8, 8);
        const auto top = plist.number(trailer + 16, 8);
        const auto table = plist.number(trailer + 24, 8);
        // Each offset takes at least one byte, so a count above the file's size cannot be true,
        // and refusing it bounds the loop below. The root's index being below the count also rules
        // out a file of no objects.
        if (!count || !top || !table || offsetSize < 1 || offsetSize > 8 || plist.m_refSize < 1 || plist.m_refSize > 8
            || *count > quint64(bytes.size()) || *top >= *count)
            return std::nullopt;
        for (quint64 i = 0; i < *count; ++i) {
            const auto offset = plist.number(qsizetype(*table + i * quint64(offsetSize)), offsetSize);
            // An offset must point before the trailer; object() relies on this when it reads the
            // marker there without a check.
            if (!offset || *offset >= quint64(trailer))
                return std::nullopt;
            plist.m_offsets << *offset;
        }
        plist.m_top = *top;
        return plist;
    }

    quint64 top() const { return m_top; }

    // Decodes one object by its marker byte: the high four bits give the kind, the low four a size
    // or a length. References are returned as numbers and not followed, so objects referring to
    // each other cannot make it run in circles.
    std::optional<Object> object(quint64 index) const
    {
        if (index >= quint64(m_offsets.size()))
            return std::nullopt;
        qsizetype at = qsizetype(m_offsets[qsizetype(index)]);
        const quint8 marker = quint8(m_bytes[at++]);
        const int info = marker & 0xF;
        Object o;
        using Kind = Object::Kind;
        switch (marker >> 4) {
        case 0x0:
            o.kind = info == 0 ? Kind::null : Kind::boolean;
            // Within this group, 9 is true; the other values that are not null read as false.
            o.integer = info == 9;
            return o;
        case 0x1: {
            // The low bits are a power of two: marker 0x11 means 2 bytes, 0x14 means 16. Of a
            // number wider than 8 bytes the last 8 are read, which hold its low end.
            const int size = 1 << info;
            const auto value = number(at + (size > 8 ? size - 8 : 0), std::min(size, 8));
            if (!value)
                return std::nullopt;
            o.kind = Kind::integer;
            o.integer = size == 8 ? qint64(*value) : qint64(*value); // unsigned below 8 bytes
            return o;
        }
        case 0x2: {
            const auto value = number(at, 1 << info);
            // Only the 4-byte and 8-byte forms are taken as reals; other widths are refused rather
            // than read as something else.
            if (!value || (info != 2 && info != 3))
                return std::nullopt;
            o.kind = Kind::real;
            if (info == 2) {
                const quint32 bits = quint32(*value);
                float f;
                // The number was put together from its bytes as an integer; copying the bits gives
                // the float they stand for, whatever the byte order of the machine.
                std::memcpy(&f, &bits, sizeof f);
                o.real = f;
            } else {
                const quint64 bits = *value;
                std::memcpy(&o.real, &bits, sizeof o.real);
            }
            return o;
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            const auto length = lengthAt(at, info);
            const qsizetype bytes = (marker >> 4) == 0x6 ? qsizetype(*length) * 2 : qsizetype(length.value_or(0));
            if (!length || at + bytes > m_bytes.size())
                return std::nullopt;
            const QByteArray raw = m_bytes.mid(at, bytes);
            if ((marker >> 4) == 0x4) {
                o.kind = Kind::data;
                o.data = raw;
            } else if ((marker >> 4) == 0x5) {
                o.kind = Kind::string;
                o.string = QString::fromLatin1(raw);
            } else {
                o.kind = Kind::string;
                // Two bytes a unit, the high one first: 0x00 0x41 is "A". A character outside the
                // basic plane stays two units, as QString holds it.
                for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
                    o.string += QChar(char16_t((quint8(raw[i]) << 8) | quint8(raw[i + 1])));
            }
            return o;
        }
        case 0x8: {
            // A UID's width is stored less one: marker 0x80 is followed by one byte, 0x81 by two.
            const auto value = number(at, info + 1);
            if (!value)
                return std::nullopt;
            o.kind = Kind::uid;
            o.integer = qint64(*value);
            return o;
        }
        case 0xA:
        case 0xC:
        case 0xD: {
            // Moves `at` past a length kept outside the marker, so the references are read from
            // the right byte in both cases.
            const auto length = lengthAt(at, info);
            if (!length)
                return std::nullopt;
            // A dictionary's length counts pairs: one of 3 entries holds 6 references, the 3 keys
            // first.
            const quint64 refs = (marker >> 4) == 0xD ? 2 * *length : *length;
            // Every reference takes at least a byte, so more of them than the file has bytes is
            // refused before the loop starts.
            if (refs > quint64(m_bytes.size()))
                return std::nullopt;
            for (quint64 i = 0; i < refs; ++i) {
                const auto ref = number(at + qsizetype(i) * m_refSize, m_refSize);
                if (!ref)
                    return std::nullopt;
                o.refs << *ref;
            }
            o.kind = (marker >> 4) == 0xD ? Kind::dict : Kind::array;
            return o;
        }
        default: return o;
        }
    }

    // The value under `key` of the dictionary `dict`.
    std::optional<Object> member(const Object& dict, const QString& key) const
    {
        if (dict.kind != Object::Kind::dict)
            return std::nullopt;
        // Key i belongs to the value half + i: among 3 pairs the key at 1 has its value at 4. The
        // first key that matches is taken; none when the object is no dictionary or lacks the key.
        const qsizetype half = dict.refs.size() / 2;
        for (qsizetype i = 0; i < half; ++i) {
            const auto name = object(dict.refs[i]);
            if (name && name->kind == Object::Kind::string && name->string == key)
                return object(dict.refs[half + i]);
        }
        return std::nullopt;
    }

private:
    // A number of 1 to 8 bytes with the high byte first: 0x01 0x02 reads as 258. None when any of
    // it would lie outside the file, so callers can pass places taken from the file.
    std::optional<quint64> number(qsizetype at, int size) const
    {
        if (at < 0 || size < 1 || size > 8 || at + size > m_bytes.size())
            return std::nullopt;
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | quint8(m_bytes[at + i]);
        return value;
    }
    // A length kept in the marker, or in the integer after it; `at` moves past that.
    std::optional<quint64> lengthAt(qsizetype& at, int info) const
    {
        // Lengths up to 14 fit the marker; 0xF says that an integer object follows with the
        // length. In the bytes 5F 10 14 the string's length is the one-byte integer 0x14, or 20,
        // and `at` moves on by 2 to the first character.
        if (info != 0xF)
            return quint64(info);
        if (at >= m_bytes.size() || (quint8(m_bytes[at]) >> 4) != 0x1)
            return std::nullopt;
        const int size = 1 << (quint8(m_bytes[at]) & 0xF);
        const auto value = number(at + 1, size);
        at += 1 + size;
        return value;
    }

    QByteArray m_bytes;
    int m_refSize = 1;
    // Where each object's marker byte lies, by the object's index; all checked by read() to be
    // before the trailer.
    QList<quint64> m_offsets;
    quint64 m_top = 0;
};

// A text's attributes as its keyed archive stores them, in the archive's
// own terms: the font's name and size, colours as their components, the
// paragraph's alignment, underline, strikethrough and kerning.
struct ArchivedAttributes {
    // Empty when the archive gives no font, or a font without a name.
    QString fontName;
    std::optional<double> size;
    // Red, green, blue and opacity, from 0 to 1; a grey is spread over the three colours and a
    // missing opacity becomes 1 when read.
    std::optional<QList<double>> foreground;
    std::optional<QList<double>> background;
    // None without a paragraph style. A style that stores no alignment is read as 4, so the two
    // cases stay apart.
    std::optional<qint64> alignment;
    qint64 underline = 0;
    qint64 strikethrough = 0;
    std::optional<double> kern;
};

// A run has no start of its own: it begins where the lengths before it end, so the order of the
// list matters. Lengths count UTF-16 units, as QString does.
struct ArchivedRun {
    int length = 0;
    ArchivedAttributes attributes;
};

// No runs at all means the string was stored without attributes, which differs from one run of
// empty attributes.
struct ArchivedText {
    QString text;
    QList<ArchivedRun> runs;
};

// The attributed string a keyed archive holds, read by the suite's own
// reader; or why it cannot be read.
std::variant<ArchivedText, std::string> readArchivedText(const QByteArray& archive)
{
    using Object = BinaryPlist::Object;
    using Kind = Object::Kind;
    const std::optional<BinaryPlist> plist = BinaryPlist::read(archive);
    if (!plist)
        return std::string("no binary property list");
    // A keyed archive's root dictionary: $objects lists every archived object, and $top names the
    // one to begin with.
    const auto top = plist->object(plist->top());
    const auto objects = top ? plist->member(*top, QStringLiteral("$objects")) : std::nullopt;
    const auto topKeys = top ? plist->member(*top, QStringLiteral("$top")) : std::nullopt;
    if (!objects || objects->kind != Kind::array || !topKeys)
        return std::string("no keyed archive");
    // A reference between archived objects: a UID, an index of $objects.
    const auto resolve = [&](const std::optional<Object>& value) -> std::optional<Object> {
        // A value that is no UID is passed on as it stands, so callers need not know whether a
        // field was stored in place or by reference. A UID of 5 means the element 5 of $objects,
        // whose reference then leads to the object.
        if (!value || value->kind != Kind::uid)
            return value;
        if (value->integer < 0 || value->integer >= objects->refs.size())
            return std::nullopt;
        return plist->object(objects->refs[qsizetype(value->integer)]);
    };
    // Takes an absent dictionary and gives none, so lookups can be nested and the outcome checked
    // once at the end.
    const auto member = [&](const std::optional<Object>& dict, const char* key) {
        return dict ? resolve(plist->member(*dict, QLatin1String(key))) : std::nullopt;
    };
    const auto number = [](const std::optional<Object>& value) -> std::optional<double> {
        if (value && value->kind == Kind::real)
            return value->real;
        if (value && (value->kind == Kind::integer || value->kind == Kind::boolean))
            return double(value->integer);
        return std::nullopt;
    };
    // A string may be stored plainly or as an object that keeps its characters under NS.string;
    // both read alike. The same goes for bytes and NS.data below.
    const auto text = [&](const std::optional<Object>& value) -> std::optional<QString> {
        if (value && value->kind == Kind::string)
            return value->string;
        if (const auto inner = member(value, "NS.string"); inner && inner->kind == Kind::string)
            return inner->string;
        return std::nullopt;
    };
    const auto bytes = [&](const std::optional<Object>& value) -> std::optional<QByteArray> {
        if (value && value->kind == Kind::data)
            return value->data;
        if (const auto inner = member(value, "NS.data"); inner && inner->kind == Kind::data)
            return inner->data;
        return std::nullopt;
    };
    const auto colour = [&](const std::optional<Object>& value) -> std::optional<QList<double>> {
        const auto components = [](const QByteArray& data) {
            QList<double> all;
            // Components are written as text, perhaps closed by a zero byte. Turned into a space,
            // that byte falls away when the spaces are trimmed: "0.5 0.25 1" with its zero gives
            // three numbers.
            for (const QByteArray& part : QByteArray(data).replace('\0', ' ').simplified().split(' '))
                all << part.toDouble();
            return all;
        };
        if (const auto rgb = bytes(member(value, "NSRGB"))) {
            QList<double> c = components(*rgb);
            if (c.size() == 3)
                c << 1.0;
            return c;
        }
        if (const auto white = bytes(member(value, "NSWhite"))) {
            const QList<double> w = components(*white);
            // One grey level serves as all three colours: "0.5 0.8" becomes 0.5, 0.5, 0.5 with an
            // opacity of 0.8.
            return QList<double>{w.value(0), w.value(0), w.value(0), w.size() > 1 ? w[1] : 1.0};
        }
        return std::nullopt;
    };
    const auto attributes = [&](const std::optional<Object>& dict) -> std::optional<ArchivedAttributes> {
        // An archived dictionary keeps two arrays of equal length, keys and values at matching
        // places. None is returned for anything else, which is also how the code below tells a
        // single dictionary from an array of them.
        const auto keys = member(dict, "NS.keys");
        const auto values = member(dict, "NS.objects");
        if (!keys || !values || keys->kind != Kind::array || values->kind != Kind::array
            || keys->refs.size() != values->refs.size())
            return std::nullopt;
        ArchivedAttributes a;
        for (qsizetype i = 0; i < keys->refs.size(); ++i) {
            // The elements of both arrays are UIDs, so each takes two steps: the object behind the
            // reference, then the one its UID names. Keys not listed below are passed over and so
            // never compared.
            const std::optional<QString> key = text(resolve(plist->object(keys->refs[i])));
            const std::optional<Object> value = resolve(plist->object(values->refs[i]));
            if (!key || !value)
                return std::nullopt;
            if (*key == u"NSFont") {
                a.fontName = text(member(value, "NSName")).value_or(QString());
                a.size = number(member(value, "NSSize"));
            } else if (*key == u"NSColor") {
                a.foreground = colour(value);
            } else if (*key == u"NSBackgroundColor") {
                a.background = colour(value);
            } else if (*key == u"NSParagraphStyle") {
                a.alignment = qint64(number(member(value, "NSAlignment")).value_or(4));
            } else if (*key == u"NSUnderline") {
                a.underline = qint64(number(value).value_or(0));
            } else if (*key == u"NSStrikethrough") {
                a.strikethrough = qint64(number(value).value_or(0));
            } else if (*key == u"NSKern") {
                a.kern = number(value);
            }
        }
        return a;
    };

    const auto root = member(topKeys, "root");
    ArchivedText read;
    const std::optional<QString> string = text(member(root, "NSString"));
    if (!root || !string)
        return std::string("no attributed string");
    read.text = *string;
    const auto stored = member(root, "NSAttributes");
    if (!stored)
        return read;
    // With the same attributes throughout, the archive holds one dictionary and no run table; it
    // becomes one run over the whole text.
    if (const auto whole = attributes(stored)) {
        read.runs << ArchivedRun{int(read.text.size()), *whole};
        return read;
    }
    // Otherwise NSAttributes is an array of the different dictionaries, and NSAttributeInfo a
    // packed table that says which one applies for how many characters.
    const auto list = member(stored, "NS.objects");
    const auto info = bytes(member(root, "NSAttributeInfo"));
    if (!list || list->kind != Kind::array || !info)
        return std::string("attributes that are neither one dictionary nor runs");
    // Kept in the archive's order, since the run table refers to them by place.
    QList<ArchivedAttributes> distinct;
    for (const quint64 ref : list->refs) {
        const auto a = attributes(resolve(plist->object(ref)));
        if (!a)
            return std::string("an attribute dictionary that does not read");
        distinct << *a;
    }
    // Each number is stored in groups of 7 bits, the lowest first, with the high bit set on every
    // byte but the last: 0xAC 0x02 is 44 + 2 * 128 = 300.
    QList<quint64> numbers;
    quint64 value = 0;
    int shift = 0;
    for (const char c : *info) {
        value |= quint64(quint8(c) & 0x7F) << shift;
        shift += 7;
        if (!(quint8(c) & 0x80)) {
            numbers << value;
            value = 0;
            shift = 0;
        }
    }
    if (numbers.size() % 2)
        return std::string("runs of an odd count of numbers");
    // The numbers come in pairs, a length and a dictionary's place: 5, 0, 3, 1 means five
    // characters with the first dictionary, then three with the second.
    for (qsizetype i = 0; i < numbers.size(); i += 2) {
        if (numbers[i + 1] >= quint64(distinct.size()))
            return std::string("a run of a dictionary that is not there");
        read.runs << ArchivedRun{int(numbers[i]), distinct[qsizetype(numbers[i + 1])]};
    }
    return read;
}

// Where the document's text `held` and the one the archive stores differ,
// character by character: the text itself, then at every place where a run
// of either starts, the font's name and size, colours, alignment, underline,
// strikethrough and kerning. Empty when they agree.
std::string textDifference(const RichText& held, const ArchivedText& stored)
{
    // Compared first, because places in the runs mean nothing when the texts differ.
    const QString plain = held.plainText();
    if (plain != stored.text)
        return "the saved text is \"" + shortened(stored.text) + "\", the document holds \"" + shortened(plain) + "\"";
    qsizetype covered = 0;
    for (const ArchivedRun& run : stored.runs)
        covered += run.length;
    // Runs that end too early or too late would leave characters without attributes or shift them.
    // A text stored without runs passes here and is compared place by place below.
    if (!stored.runs.isEmpty() && covered != plain.size())
        return "the saved runs cover " + std::to_string(covered) + " characters of " + std::to_string(plain.size());
    // None where no run of the document covers the character. The document's runs carry their
    // start, whereas storedAt has to add up the lengths.
    const auto heldAt = [&](int p) -> const RichText::Attributes* {
        for (const RichText::Run& run : held.runs()) {
            if (p >= run.start && p < run.start + run.length)
                return &run.attributes;
        }
        return nullptr;
    };
    const auto storedAt = [&](int p) -> const ArchivedAttributes* {
        int start = 0;
        for (const ArchivedRun& run : stored.runs) {
            if (p >= start && p < start + run.length)
                return &run.attributes;
            start += run.length;
        }
        return nullptr;
    };
    // Within a run the attributes do not change, so looking where a run of either side starts is
    // enough while runs follow without gaps. Document runs at 0 and 5 and saved runs at 0 and 3
    // are compared at 0, 3 and 5; a place on both lists is just looked at twice.
    QList<int> starts;
    for (const RichText::Run& run : held.runs())
        starts << run.start;
    int start = 0;
    for (const ArchivedRun& run : stored.runs) {
        starts << start;
        start += run.length;
    }
    // In the order of the text, so the difference reported is the first one a reader would meet.
    std::sort(starts.begin(), starts.end());
    // A millionth of the second value, but never less than a millionth, so values near 0 are not
    // held to an impossible precision.
    const auto close = [](double a, double b) { return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b)); };
    const auto sameColour = [&](const std::optional<QColor>& colour, const std::optional<QList<double>>& saved) {
        if (!colour || !saved)
            return !colour && !saved;
        // Taken to RGB first, as the colour may be held in another model. The components have 16
        // bits, steps of about 0.000015, so the 0.0001 allowed below covers the rounding of the
        // written numbers.
        const QRgba64 c = colour->toRgb().rgba64();
        const double want[4] = {c.red() / 65535.0, c.green() / 65535.0, c.blue() / 65535.0, c.alpha() / 65535.0};
        if (saved->size() != 4)
            return false;
        for (int k = 0; k < 4; ++k) {
            if (std::abs(want[k] - saved->at(k)) > 1e-4)
                return false;
        }
        return true;
    };
    for (const int p : starts) {
        // A run may start at the end of the text, as the run of an empty text does; there is no
        // character to compare there.
        if (p < 0 || p >= plain.size())
            continue;
        const RichText::Attributes* a = heldAt(p);
        const ArchivedAttributes* b = storedAt(p);
        const std::string at = " at character " + std::to_string(p + 1);
        if (!a || !b) {
            if (a || b)
                return "the text has attributes" + at + " on one side only";
            continue;
        }
        if (a->fontName != b->fontName)
            return "the font" + at + " is saved as \"" + b->fontName.toStdString() + "\", the document holds \""
                   + a->fontName.toStdString() + "\"";
        // The size counts only where the document names a font; without one, a saved size is not
        // looked at.
        if (!a->fontName.isEmpty() && (!b->size || !close(*b->size, a->size)))
            return "the font size" + at + " is saved as " + (b->size ? std::to_string(*b->size) : std::string("none"))
                   + ", the document holds " + std::to_string(a->size);
        if (!sameColour(a->foreground, b->foreground))
            return "the text colour" + at + " is saved otherwise than the document holds it";
        if (!sameColour(a->background, b->background))
            return "the highlight" + at + " is saved otherwise than the document holds it";
        const std::optional<qint64> alignment =
            a->alignment ? std::optional<qint64>(qint64(*a->alignment)) : std::nullopt;
        if (alignment != b->alignment)
            return "the alignment" + at + " is saved as " + (b->alignment ? std::to_string(*b->alignment) : "none")
                   + ", the document holds " + (alignment ? std::to_string(*alignment) : "none");
        if (a->underline != b->underline || a->strikethrough != b->strikethrough)
            return "the underline or strikethrough" + at + " is saved otherwise than the document holds it";
        if (a->kern.has_value() != b->kern.has_value() || (a->kern && !close(*b->kern, *a->kern)))
            return "the kerning" + at + " is saved otherwise than the document holds it";
    }
    return {};
}

// Holds the saved fields by path and checks them against what the document holds. The first
// disagreement is kept and later checks do nothing, so a caller can list its checks in a row and
// read `failure` once.
class Holder {
public:
    explicit Holder(const QList<Leaf>& all)
    {
        for (const Leaf& leaf : all)
            m_values.insert(leaf.path, leaf.text);
    }

    std::optional<std::string> failure;

    void number(const QString& path, double expected)
    {
        if (failure)
            return;
        const auto found = m_values.constFind(path);
        if (found == m_values.cend()) {
            failure = path.toStdString() + ": missing, the document holds " + std::to_string(expected);
            return;
        }
        bool ok = false;
        const double value = found->toDouble(&ok);
        // The text must be a number and lie within a millionth of the expected value, or of 1 if
        // that is larger: 0.002 for 2000, 0.000001 for 0.5. This leaves room for the rounding of
        // written decimals.
        if (!ok || std::abs(value - expected) > 1e-6 * std::max(1.0, std::abs(expected)))
            failure = path.toStdString() + ": saved " + found->toStdString() + ", the document holds "
                      + QString::number(expected, 'g', 12).toStdString();
    }
    // No expected text means the field must be absent; an expected empty text means it must be
    // there and empty. The two are kept apart.
    void text(const QString& path, const std::optional<QString>& expected)
    {
        if (failure)
            return;
        const auto found = m_values.constFind(path);
        if (!expected) {
            if (found != m_values.cend())
                failure = path.toStdString() + ": saved " + shortened(*found) + ", the document holds none";
            return;
        }
        if (found == m_values.cend() || *found != *expected)
            failure = path.toStdString() + ": saved "
                      + (found == m_values.cend() ? std::string("nothing") : shortened(*found))
                      + ", the document holds " + shortened(*expected);
    }
    // A field the document may leave out: saved when it holds one, and then as it is.
    template <typename Number>
    void optionalNumber(const QString& path, const std::optional<Number>& expected)
    {
        // A value the document holds makes the field compulsory, so leaving it out of the file
        // fails as well as saving it wrongly.
        if (expected)
            number(path, double(*expected));
        else if (!failure && has(path))
            failure = path.toStdString() + ": saved " + shortened(value(path)) + ", the document holds none";
    }
    // Knows leaves only: an element with children is not found by its own path, which is why
    // callers ask for one of its fields.
    bool has(const QString& path) const { return m_values.contains(path); }
    // Empty when the field is missing; ask has() where that must be told from an empty field.
    QString value(const QString& path) const { return m_values.value(path); }
    void fail(const std::string& what)
    {
        if (!failure)
            failure = what;
    }

private:
    QHash<QString, QString> m_values;
};

// Compares the four components of a colour the document holds. For one it does not hold, the red
// component stands for the whole element, as Holder knows no path of an element with children.
template <typename Colour>
void holdColour(Holder& h, const QString& at, const SharedOptional<Colour>& colour)
{
    if (!colour) {
        if (h.has(at + QLatin1String("/RedComponent")))
            h.fail(at.toStdString() + ": saved, the document holds none");
        return;
    }
    h.number(at + QLatin1String("/RedComponent"), colour->redComponent);
    h.number(at + QLatin1String("/GreenComponent"), colour->greenComponent);
    h.number(at + QLatin1String("/BlueComponent"), colour->blueComponent);
    h.number(at + QLatin1String("/AlphaComponent"), colour->alphaComponent);
}

// What tells one stored picture from another: its bytes, but for a PDF's
// creation date. Two conversions of one photo differ in nothing else, so a
// photo stored twice is seen as such even when its conversions were made in
// different seconds.
QByteArray pictureKey(const QByteArray& base64)
{
    QByteArray bytes = QByteArray::fromBase64(base64);
    // Other pictures keep their base64 text as key. It can never equal the key of a PDF, which
    // begins with "%", a sign base64 does not use.
    if (!bytes.startsWith("%PDF"))
        return base64;
    static const QByteArray date("/CreationDate (");
    // Only what stands between the brackets is removed, so the label stays; the search goes on one
    // byte later, or it would find the same label for ever.
    for (qsizetype at = bytes.indexOf(date); at >= 0; at = bytes.indexOf(date, at + 1)) {
        const qsizetype end = bytes.indexOf(')', at + date.size());
        if (end < 0)
            break;
        bytes.remove(at + date.size(), end - at - date.size());
    }
    return bytes;
}

} // namespace

// Reads the ids of the objects in the order the Arrangement element lists them. None means there
// is no such element or the file does not parse; an empty list means the element is there and
// lists nothing.
std::optional<QStringList> savedStackingOrder(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    std::optional<QStringList> order;
    QStringList path;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            path << reader.name().toString();
            // The list comes into being only with the element at this exact place, so elements of
            // that name deeper in the file do not count.
            if (path == QStringList{QStringLiteral("ZEDocument"), QStringLiteral("Arrangement")})
                order.emplace();
            else if (order && path.size() == 3 && path[1] == u"Arrangement" && path[2] == u"Stacked")
                order->append(reader.attributes().value(QLatin1String("site")).toString());
            break;
        case QXmlStreamReader::EndElement: path.removeLast(); break;
        default: break;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return order;
}

// Gathers from a saved file which ids each picture is stored under and which ids the objects refer
// to. documentPictures gathers the same from the document in memory, with the same key, so
// picturesStoredAmiss can weigh either.
std::optional<SavedPictures> savedPictures(const QByteArray& xml)
{
    const auto all = leaves(xml);
    if (!all)
        return std::nullopt;
    SavedPictures pictures;
    // A picture's parts, in the order written: its id, then its bytes.
    QString id;
    // Finds picture ids inside longer texts: in "a?ResID=abc&b" the id is "abc", ending at the
    // next separator.
    static const QRegularExpression embedded(QStringLiteral("\\?ResID=([^&?#/]+)"));
    for (const Leaf& leaf : *all) {
        const qsizetype data = leaf.path.indexOf(QLatin1String("/GraphicData/Data"));
        if (data >= 0 && leaf.path.endsWith(QLatin1String("/ResID"))) {
            // Remembered until the bytes come by, so a picture's id has to stand before its data
            // in the file.
            id = leaf.text;
        } else if (data >= 0 && leaf.path.endsWith(QLatin1String("/DataBase64"))) {
            // Equal pictures share a key, so a second id in one list shows a picture stored twice.
            pictures.idsOf[pictureKey(leaf.text.toLatin1())] << id;
        } else if (leaf.path.contains(QLatin1String("/Site["))) {
            // Only what objects refer to counts as use, either by the photo's field or by an id
            // within any other text of the object.
            if (leaf.path.endsWith(QLatin1String("/PhotoUUID")) && !leaf.text.isEmpty())
                pictures.inUse.insert(leaf.text);
            for (auto match = embedded.globalMatch(leaf.text); match.hasNext();)
                pictures.inUse.insert(match.next().captured(1));
        }
    }
    return pictures;
}

SavedPictures documentPictures(const QMRFFile& file)
{
    SavedPictures pictures;
    for (const auto& entry : file.zedocument.resource.graphicData.entries)
        pictures.idsOf[pictureKey(entry.dataBase64.toLatin1())] << entry.resID;
    for (const auto& panel : file.zedocument.greetingCard.panels) {
        for (const auto& site : panel.sites) {
            for (const QString& id : SiteClipboard::pictureIDs(site))
                pictures.inUse.insert(id);
        }
    }
    return pictures;
}

// All the ids under which anything is stored, used or not.
QSet<QString> SavedPictures::ids() const
{
    QSet<QString> all;
    for (const QStringList& stored : idsOf)
        all.unite(QSet<QString>(stored.cbegin(), stored.cend()));
    return all;
}

// Looks for a picture stored more often than needed and for a new one nobody uses, and describes
// the first found; empty when there is neither. `start` is the state when opened, `last` the one
// before `now`.
QString picturesStoredAmiss(const SavedPictures& now, const SavedPictures& start, const SavedPictures& last)
{
    const QSet<QString> storedBefore = last.ids();
    for (auto it = now.idsOf.cbegin(); it != now.idsOf.cend(); ++it) {
        // Copies the design already had are accepted: one opened with a picture under 2 ids may
        // keep both, and a third is reported. A picture new since opening may have one id.
        const qsizetype allowed = std::max<qsizetype>(1, start.idsOf.value(it.key()).size());
        if (it.value().size() > allowed)
            return QStringLiteral("a picture of %1 bytes is stored under %2 ids (%3), %4 when opened")
                .arg(it.key().size())
                .arg(it.value().size())
                .arg(it.value().join(QLatin1String(", ")))
                .arg(start.idsOf.value(it.key()).size());
        for (const QString& id : it.value()) {
            // Only ids that were not there at the last look are held to this; a picture stored
            // earlier may stay after its object is gone.
            if (!storedBefore.contains(id) && !now.inUse.contains(id))
                return QStringLiteral("picture %1 is stored anew and no object draws it").arg(id);
        }
    }
    return {};
}

// Checks a saved file field by field against the document it was saved from, and returns the first
// disagreement or none. The page count comes before the pages, and each object's fields before its
// text, which is read by readArchivedText.
std::optional<std::string> savedDisagreement(const QByteArray& xml, const QMRFFile& file)
{
    const auto all = leaves(xml);
    if (!all)
        return std::string("the saved file is no well-formed XML");
    Holder h(*all);
    const auto& card = file.zedocument.greetingCard;
    // The body is named after the kind of project.
    QString body;
    for (const Leaf& leaf : *all) {
        if (leaf.path.endsWith(QLatin1String("/LayoutInch"))) {
            // Drops the last part of the path: "ZEDocument/Card/LayoutInch" gives
            // "ZEDocument/Card", the prefix of all the paths of pages and objects below.
            body = leaf.path.section(u'/', 0, -2);
            break;
        }
    }
    if (body.isEmpty())
        return std::string("the saved file holds no page layout");
    h.number(body + QLatin1String("/LayoutInch"), card.layoutInch);
    // The kind of project by the format's own names, from the suite's table.
    static const char* const projectNames[] = {
        "PosterSign", "Letterhead", "Certificate", "Banner", "Craft", "Fax", "MatchingSet",
        "Envelope", "Email Greeting", "Business Card", "Label", "Postcard", "PhotoCard", "Calendar",
        "Greeting Card", "Invitation", "PhotoGreetingCard", "T-Shirt", "Scrapbook", "Newsletter"};
    // Used as a place in the table above, whose order must therefore follow the values of the
    // enumeration. A negative value becomes very large here, and any value beyond the table
    // expects the field to be absent.
    const auto project = std::size_t(card.projectType);
    h.text(body + QLatin1String("/ProjectType"),
           project < std::size(projectNames) ? std::optional<QString>(QLatin1String(projectNames[project]))
                                             : std::nullopt);
    h.number(body + QLatin1String("/CardType"), double(int(card.cardType)));
    h.number(body + QLatin1String("/DPI"), card.dpi);
    h.number(body + QLatin1String("/PrintFlags"), double(card.printFlags));
    h.text(QStringLiteral("ZEDocument/ExProps/dict/string"), file.zedocument.exProps.dict.string);
    // Counts pages by asking for each number in turn until one has no width. This relies on
    // leaves() numbering even a single page.
    int savedPanels = 0;
    while (h.has(body + QStringLiteral("/Panel[%1]/LayoutWidth").arg(savedPanels + 1)))
        ++savedPanels;
    if (savedPanels != card.panels.size())
        h.fail(std::to_string(savedPanels) + " pages saved, the document has " + std::to_string(card.panels.size()));
    for (qsizetype p = 0; p < card.panels.size() && !h.failure; ++p) {
        const auto& panel = card.panels[p];
        const QString at = body + QStringLiteral("/Panel[%1]").arg(p + 1);
        h.number(at + QLatin1String("/LayoutWidth"), panel.layoutWidth);
        h.number(at + QLatin1String("/LayoutHeight"), panel.layoutHeight);
        h.number(at + QLatin1String("/SiteCount"), double(panel.sites.size()));
        // SiteCount is merely a number in the file, so the objects are probed too: an object one
        // past the last is one too many, and a missing one fails at its Type below.
        if (h.has(at + QStringLiteral("/Site[%1]/Type").arg(panel.sites.size() + 1)))
            h.fail(at.toStdString() + ": more objects saved than the page has");
        for (qsizetype s = 0; s < panel.sites.size() && !h.failure; ++s) {
            const Site& site = panel.sites[s];
            const QString o = at + QStringLiteral("/Site[%1]").arg(s + 1);
            h.number(o + QLatin1String("/Type"), double(site.type));
            h.number(o + QLatin1String("/Status"), double(site.status));
            h.text(o + QLatin1String("/SiteUUID"), site.siteUUID);
            const auto& pl = site.placement;
            h.number(o + QLatin1String("/Placement/Length"), pl.length);
            h.number(o + QLatin1String("/Placement/Breadth"), pl.breadth);
            h.number(o + QLatin1String("/Placement/Pivot/x"), pl.pivot.x);
            h.number(o + QLatin1String("/Placement/Pivot/y"), pl.pivot.y);
            h.number(o + QLatin1String("/Placement/BaselineAngle"), pl.baselineAngle);
            h.number(o + QLatin1String("/Placement/Skew"), pl.skew);
            h.number(o + QLatin1String("/Placement/AngleRange"), pl.angleRange);
            h.number(o + QLatin1String("/Placement/Type"), double(pl.type));
            h.number(o + QLatin1String("/Crop/Left"), site.crop.left);
            h.number(o + QLatin1String("/Crop/Right"), site.crop.right);
            h.number(o + QLatin1String("/Crop/Top"), site.crop.top);
            h.number(o + QLatin1String("/Crop/Bottom"), site.crop.bottom);
            // This field is expected in the file even when the document holds no value; it is then
            // 0, unlike the optional fields that follow.
            h.number(o + QLatin1String("/Placement/Stretch"), double(pl.stretch.value_or(0)));
            h.optionalNumber(o + QLatin1String("/Alignment"), site.alignment);
            h.optionalNumber(o + QLatin1String("/Category"), site.category);
            h.optionalNumber(o + QLatin1String("/UserGraphicFlag"), site.userGraphicFlag);
            h.optionalNumber(o + QLatin1String("/RefType"), site.refType);
            h.optionalNumber(o + QLatin1String("/PhotoCrc"), site.photoCrc);
            h.optionalNumber(o + QLatin1String("/OutlineThickness"), site.outlineThickness);
            h.text(o + QLatin1String("/MiscGraphicName"), site.miscGraphicName);
            h.text(o + QLatin1String("/PhotoOriginalPath"), site.photoOriginalPath);
            h.text(o + QLatin1String("/MiscGraphicFile"), site.miscGraphicFile);
            h.text(o + QLatin1String("/PhotoUUID"), site.photoUUID);
            h.text(o + QLatin1String("/PhotoPath"), site.photoPath);
            h.text(o + QLatin1String("/OriginalPath"), site.originalPath);
            // The scale stands for the whole element: when the document holds no placement,
            // finding a scale means one was saved.
            if (site.photoPlacement) {
                h.number(o + QLatin1String("/PhotoPlacement/Delta/x"), site.photoPlacement->delta.x);
                h.number(o + QLatin1String("/PhotoPlacement/Delta/y"), site.photoPlacement->delta.y);
                h.number(o + QLatin1String("/PhotoPlacement/scale"), site.photoPlacement->scale);
                h.number(o + QLatin1String("/PhotoPlacement/rotate"), site.photoPlacement->rotate);
            } else if (h.has(o + QLatin1String("/PhotoPlacement/scale"))) {
                h.fail(o.toStdString() + "/PhotoPlacement: saved, the document holds none");
            }
            holdColour(h, o + QLatin1String("/FillColor"), site.fillColor);
            holdColour(h, o + QLatin1String("/OutlineColor"), site.outlineColor);
            // Decoding an archive is skipped once something failed, as only the first failure is
            // kept.
            if (site.keyedData && !h.failure) {
                const QByteArray archive = QByteArray::fromBase64(h.value(o + QLatin1String("/KeyedData")).toLatin1());
                // Either the text or the reason it cannot be read; an unreadable archive, or a
                // missing one, which decodes to no bytes, is reported as such and not compared.
                const auto stored = readArchivedText(archive);
                if (const std::string* unread = std::get_if<std::string>(&stored))
                    h.fail(o.toStdString() + "/KeyedData: the saved text does not read: " + *unread);
                else if (const std::string wrong = textDifference(*site.keyedData, std::get<ArchivedText>(stored));
                         !wrong.empty())
                    h.fail(o.toStdString() + "/KeyedData: " + wrong);
            } else if (!site.keyedData && h.has(o + QLatin1String("/KeyedData"))) {
                h.fail(o.toStdString() + "/KeyedData: saved, the document holds no text");
            }
        }
    }
    return h.failure;
}

} // namespace equivalence
