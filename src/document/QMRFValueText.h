#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The text forms of numbers in documents.
namespace QMRFValueText {

// Shortest text that reads back as the same number, always with a fraction
// or an exponent: 96.0, 0.5, -12.25, 1e-05, 1e+16, inf, nan.
QByteArray formatDouble(double value);
// formatDouble's text appended to `out`.
void appendDouble(QByteArray& out, double value);

// Decimal digits with a leading "-" for negative numbers.
QByteArray formatInteger(qint64 value);

// An optional sign and one or more decimal digits, nothing else, within 64 bits.
std::optional<qint64> parseInteger(QStringView text);

// The whole text as strtod reads it in the C locale (hexadecimal, infinity and
// NaN forms included); leading white space or unconsumed characters fail.
std::optional<double> parseReal(QStringView text);

} // namespace QMRFValueText
