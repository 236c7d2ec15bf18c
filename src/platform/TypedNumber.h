#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// Numbers the user types into a field and the fields show: one rule for every
// field. A number is written with the locale's decimal sign and no grouping;
// typed, it may use the locale's decimal sign or the other of "." and ",",
// except where that other sign is also the locale's grouping sign and three
// digits follow it ("1,500" in English, "1.500" in German), which could be
// either reading. A text refused says why in words.
namespace TypedNumber {

struct Reading {
    std::optional<double> value;
    // Why there is no value, to be shown beside the field; empty with a value.
    QString refusal;
};

// `text` as typed in `locale`: an optional sign, digits and at most one
// decimal sign, spaces around it ignored.
Reading read(const QString& text, const QLocale& locale = QLocale());

// `value` with the locale's decimal sign and no grouping, rounded to
// `maxDecimals` places, trailing zeros dropped down to `minDecimals`.
QString write(double value, int maxDecimals, int minDecimals = 0, const QLocale& locale = QLocale());

} // namespace TypedNumber
