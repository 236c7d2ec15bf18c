#include "document/QMRFValueText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace QMRFValueText {

namespace {

// formatDouble's text written into `out` (at least 32 bytes); its length.
// Built on the stack: a document writes a great many numbers.
std::size_t formatDoubleInto(double value, char* out)
{
    auto put = [out](const char* text) {
        const std::size_t n = std::strlen(text);
        std::memcpy(out, text, n);
        return n;
    };
    if (std::isnan(value))
        return put("nan");
    if (std::isinf(value))
        return put(value < 0 ? "-inf" : "inf");
    if (value == 0.0)
        return put(std::signbit(value) ? "-0.0" : "0.0");

    // Shortest round-trip digits, then laid out the way the format expects:
    // positional for exponents -4..15, scientific otherwise.
    char scientific[64];
    const auto result = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    const char* p = scientific;
    std::size_t n = 0;
    if (*p == '-') {
        out[n++] = '-';
        ++p;
    }
    char digits[32];
    std::size_t count = 0;
    for (; p < result.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            digits[count++] = *p;
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, exponent);

    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out[n++] = '0';
            out[n++] = '.';
            for (int i = 0; i < -exponent - 1; ++i)
                out[n++] = '0';
            std::memcpy(out + n, digits, count);
            n += count;
        } else {
            const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
            if (count <= intDigits) {
                std::memcpy(out + n, digits, count);
                n += count;
                for (std::size_t i = count; i < intDigits; ++i)
                    out[n++] = '0';
                out[n++] = '.';
                out[n++] = '0';
            } else {
                std::memcpy(out + n, digits, intDigits);
                n += intDigits;
                out[n++] = '.';
                std::memcpy(out + n, digits + intDigits, count - intDigits);
                n += count - intDigits;
            }
        }
    } else {
        out[n++] = digits[0];
        if (count > 1) {
            out[n++] = '.';
            std::memcpy(out + n, digits + 1, count - 1);
            n += count - 1;
        }
        out[n++] = 'e';
        out[n++] = exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10)
            out[n++] = '0';
        n = static_cast<std::size_t>(std::to_chars(out + n, out + 32, magnitude).ptr - out);
    }
    return n;
}

} // namespace

QByteArray formatDouble(double value)
{
    char text[32];
    return QByteArray(text, static_cast<qsizetype>(formatDoubleInto(value, text)));
}

void appendDouble(QByteArray& out, double value)
{
    char text[32];
    out.append(text, static_cast<qsizetype>(formatDoubleInto(value, text)));
}

QByteArray formatInteger(qint64 value)
{
    return QByteArray::number(value);
}

std::optional<qint64> parseInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Read into a buffer on the stack: a document holds a great many numbers.
    // Past 64 bits no text can be in range, so a longer one needs no buffer
    // of its own to fail; leading zeros are what could make it long.
    while (i + 1 < text.size() && text[i] == u'0')
        ++i;
    char digits[24];
    std::size_t length = 0;
    if (negative)
        digits[length++] = '-';
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        if (length == sizeof digits)
            return std::nullopt;
        digits[length++] = static_cast<char>(u);
    }
    qint64 value = 0;
    const auto result = std::from_chars(digits, digits + length, value);
    if (result.ec != std::errc() || result.ptr != digits + length)
        return std::nullopt;
    return value;
}

std::optional<double> parseReal(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The usual number fits a buffer on the stack; a longer text gets one of its own.
    char small[64];
    std::string large;
    char* bytes = small;
    if (text.size() >= qsizetype(sizeof small)) {
        large.resize(static_cast<std::size_t>(text.size()) + 1);
        bytes = large.data();
    }
    qsizetype length = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // strtod only ever consumes ASCII; anything else cannot be consumed to the end.
        if (u == 0 || u > 0x7f)
            return std::nullopt;
        bytes[length++] = static_cast<char>(u);
    }
    bytes[length] = '\0';
    if (std::isspace(static_cast<unsigned char>(bytes[0])))
        return std::nullopt;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    const double value = strtod_l(bytes, &end, cLocale);
    if (end != bytes + length)
        return std::nullopt;
    return value;
}

} // namespace QMRFValueText
