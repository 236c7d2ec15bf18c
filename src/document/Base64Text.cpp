/*
 * Keeps Base64 text as the bytes it encodes for as long as encoding them again gives exactly the
 * same characters. append() decodes whole groups of four into m_bytes and holds an unfinished
 * group in m_tail. The first character that breaks the pattern makes toText() write out everything
 * read so far, and the value then grows as a plain string in m_text. m_isText tells which form is
 * in use, and m_complete that the bytes end in a padded group, after which no further character
 * fits.
 */
#include "document/Base64Text.h"

#include "platform/MemoryPages.h"

#include <QLatin1StringView>

#include <array>
#include <cstring>

namespace {

// Digits use the low six bits, so these two flags survive when several values are combined with
// OR, and one test covers a whole group.
constexpr unsigned char padding = 0x40;
constexpr unsigned char invalid = 0x80;

// Value of each byte as a Base64 digit; `padding` for "=", `invalid` otherwise.
constexpr std::array<unsigned char, 256> digitValues = [] {
    std::array<unsigned char, 256> table{};
    for (auto& value : table)
        value = invalid;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned char i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    table['='] = padding;
    return table;
}();

constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two digits of every 12-bit value, so that three bytes take two look-ups.
constexpr std::array<std::array<char, 2>, 4096> digitPairs = [] {
    std::array<std::array<char, 2>, 4096> table{};
    // For example 77 gives 1 and 13, the pair "BN".
    for (unsigned v = 0; v < 4096; ++v)
        table[v] = {digits[v >> 6], digits[v & 0x3f]};
    return table;
}();

} // namespace

Base64Text Base64Text::fromBytes(QByteArray bytes)
{
    Base64Text text;
    // A length that is not a multiple of 3 encodes with "=" at the end: 4 bytes are complete, 6
    // can still be continued. It is read before the bytes are moved away.
    text.m_complete = bytes.size() % 3 != 0;
    text.m_bytes = std::move(bytes);
    return text;
}

QString Base64Text::toString() const
{
    return m_isText ? m_text : QString::fromLatin1(toLatin1());
}

QByteArray Base64Text::toLatin1() const
{
    if (m_isText)
        return m_text.toLatin1();
    QByteArray encoded;
    appendEncodedTo(encoded);
    return encoded;
}

qsizetype Base64Text::size() const
{
    if (m_isText)
        return m_text.size();
    // Computed without encoding: 6 bytes and 2 waiting digits give 8 + 2 = 10 characters.
    return (m_bytes.size() + 2) / 3 * 4 + m_tailSize;
}

std::optional<QByteArray> Base64Text::bytes() const
{
    // Digits still waiting in the tail belong to the text but have no bytes yet, so the bytes
    // alone would not be the whole value.
    if (m_isText || m_tailSize != 0)
        return std::nullopt;
    return m_bytes;
}

void Base64Text::append(QStringView text)
{
    if (m_isText) {
        m_text.append(text);
        return;
    }
    // Only the leading ASCII part can be Base64; the first character beyond it turns the value
    // into text, and the rest is appended unchanged.
    qsizetype ascii = 0;
    while (ascii < text.size() && text[ascii].unicode() < 0x80)
        ++ascii;
    const QByteArray latin1 = text.first(ascii).toLatin1();
    const char* p = latin1.constData();
    const char* end = p + latin1.size();
    while (p < end) {
        // This stops before a space or control character, which appendCharacter() then takes. As
        // no such character is a digit, a line break switches to text and is kept exactly.
        p += appendAsciiWord(p, end - p);
        if (p < end)
            appendCharacter(static_cast<unsigned char>(*p++));
    }
    if (ascii < text.size()) {
        toText();
        m_text.append(text.sliced(ascii));
    }
}

namespace {

bool endsWord(unsigned char c)
{
    return c <= 0x20 || c >= 0x80;
}

} // namespace

// Returns how many characters were taken, which is 0 when the first one ends a word.
qsizetype Base64Text::appendAsciiWord(const char* text, qsizetype length)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(text);
    const auto* end = begin + length;
    const auto* in = begin;
    while (in < end) {
        // Also reached when appendCharacter() has switched forms mid-word: the rest of the word is
        // then added in one piece.
        if (m_isText) {
            const auto* word = in;
            while (in < end && !endsWord(*in))
                ++in;
            m_text.append(QLatin1StringView(reinterpret_cast<const char*>(word), in - word));
            break;
        }
        // Decoding in bulk needs a group boundary and no padding so far. In "QUJDRA==" the first
        // group is decoded here, and "RA==" goes through appendCharacter() one character at a
        // time.
        if (m_tailSize == 0 && !m_complete && end - in >= 4) {
            // Whole groups of four digits, decoded in place.
            const qsizetype groups = (end - in) / 4;
            const qsizetype start = m_bytes.size();
            m_bytes.resize(start + groups * 3);
            auto* out = reinterpret_cast<unsigned char*>(m_bytes.data()) + start;
            // An embedded image arrives as one word: its new buffer backed at
            // once, not page by page as it is decoded.
            MemoryPages::backForWriting(out, groups * 3);
            qsizetype done = 0;
            for (; done < groups; ++done, in += 4, out += 3) {
                const unsigned a = digitValues[in[0]], b = digitValues[in[1]], c = digitValues[in[2]],
                               d = digitValues[in[3]];
                if ((a | b | c | d) & (padding | invalid))
                    break;
                // "TWFu" has the values 19, 22, 5 and 46, which make 0x4D616E, the bytes of "Man".
                const unsigned v = a << 18 | b << 12 | c << 6 | d;
                out[0] = static_cast<unsigned char>(v >> 16);
                out[1] = static_cast<unsigned char>(v >> 8);
                out[2] = static_cast<unsigned char>(v);
            }
            // Drops the room reserved for groups that were not decoded; `in` still points at the
            // first of them.
            m_bytes.truncate(start + done * 3);
            if (in == end)
                break;
        }
        if (endsWord(*in))
            break;
        appendCharacter(*in++);
    }
    return in - begin;
}

void Base64Text::appendCharacter(char16_t c)
{
    if (m_isText) {
        m_text.append(QChar(c));
        return;
    }
    const unsigned char value = c < 0x80 ? digitValues[c] : invalid;
    const int k = m_tailSize;
    // A digit may stand anywhere before padding; "=" only in the last two places.
    const bool fits = value < 64 ? (k < 3 || m_tail[2] != '=') : value == padding && k >= 2;
    if (m_complete || !fits) {
        // The switch comes first, so that the waiting digits are written before this character.
        toText();
        m_text.append(QChar(c));
        return;
    }
    m_tail[m_tailSize++] = static_cast<char>(c);
    // A refused group stays in the tail, where toText() finds its four characters.
    if (m_tailSize == 4 && !decodeTail())
        toText();
}

// Turns a full tail into one, two or three bytes. "QQ==" gives 16 << 2 | 16 >> 4 = 65, one byte.
// "QR==" is refused because its low bits are not zero: the same byte would be written back as
// "QQ==".
bool Base64Text::decodeTail()
{
    const unsigned v0 = digitValues[static_cast<unsigned char>(m_tail[0])];
    const unsigned v1 = digitValues[static_cast<unsigned char>(m_tail[1])];
    if (m_tail[2] == '=') {
        // Bits of the last digit beyond the one byte would be lost on writing.
        if (v1 & 0x0f)
            return false;
        m_bytes.append(static_cast<char>(v0 << 2 | v1 >> 4));
        m_complete = true;
    } else {
        const unsigned v2 = digitValues[static_cast<unsigned char>(m_tail[2])];
        if (m_tail[3] == '=') {
            if (v2 & 0x03)
                return false;
            const char pair[2] = {static_cast<char>(v0 << 2 | v1 >> 4), static_cast<char>((v1 & 0x0f) << 4 | v2 >> 2)};
            m_bytes.append(pair, 2);
            m_complete = true;
        } else {
            const unsigned v = v0 << 18 | v1 << 12 | v2 << 6 | digitValues[static_cast<unsigned char>(m_tail[3])];
            const char triple[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
            m_bytes.append(triple, 3);
        }
    }
    m_tailSize = 0;
    return true;
}

void Base64Text::toText()
{
    if (m_isText)
        return;
    // Encoding has to precede the clearing below and the setting of m_isText, which would make
    // appendEncodedTo() write nothing.
    QByteArray encoded;
    appendEncodedTo(encoded);
    m_text = QString::fromLatin1(encoded);
    m_bytes = QByteArray();
    m_tailSize = 0;
    m_complete = false;
    m_isText = true;
}

bool Base64Text::appendEncodedTo(QByteArray& out) const
{
    if (m_isText)
        return false;
    const qsizetype n = m_bytes.size();
    const qsizetype start = out.size();
    // Sized once for the bytes and the tail, after whatever `out` already holds; the rest writes
    // through the pointer.
    out.resize(start + (n + 2) / 3 * 4 + m_tailSize);
    const auto* in = reinterpret_cast<const unsigned char*>(m_bytes.constData());
    char* p = out.data() + start;
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3, p += 4) {
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        // The upper and lower 12 bits each give two characters: 0x4D616E splits into 0x4D6, "TW",
        // and 0x16E, "Fu".
        std::memcpy(p, digitPairs[v >> 12].data(), 2);
        std::memcpy(p + 2, digitPairs[v & 0xfff].data(), 2);
    }
    if (n - i == 1) {
        const unsigned v = unsigned(in[i]) << 16;
        p[0] = digits[v >> 18];
        p[1] = digits[(v >> 12) & 0x3f];
        p[2] = '=';
        p[3] = '=';
        p += 4;
    } else if (n - i == 2) {
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8;
        p[0] = digits[v >> 18];
        p[1] = digits[(v >> 12) & 0x3f];
        p[2] = digits[(v >> 6) & 0x3f];
        p[3] = '=';
        p += 4;
    }
    // Digits wait only behind whole groups of three bytes, so the tail never follows padding
    // written above.
    std::memcpy(p, m_tail, m_tailSize);
    return true;
}

bool operator==(const Base64Text& a, const Base64Text& b)
{
    // append() chooses the form from the characters alone, however they were split into calls, so
    // values it built in different forms differ.
    if (a.m_isText != b.m_isText)
        return false;
    if (a.m_isText)
        return a.m_text == b.m_text;
    // Only the first m_tailSize characters count, as those of an earlier group may remain behind
    // them.
    if (a.m_tailSize != b.m_tailSize || std::memcmp(a.m_tail, b.m_tail, a.m_tailSize) != 0
        || a.m_bytes.size() != b.m_bytes.size())
        return false;
    // Copies of one document share their pictures' bytes: those are equal
    // without reading them (a page's picture can be megabytes).
    return a.m_bytes.constData() == b.m_bytes.constData() || a.m_bytes == b.m_bytes;
}
