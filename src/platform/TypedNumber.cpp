/*
 * Turns typed text into a double and a double into field text. Reading rewrites the text,
 * character by character, into a plain form with "-" and ".", and parses that in the C locale,
 * whatever locale it was typed in. Each refusal carries its reason as text, and the numbers shown
 * in a reason go through the writer, so they appear as the locale writes them.
 */
#include "platform/TypedNumber.h"

#include <cmath>

namespace TypedNumber {

namespace {

QString notANumber(const QString& text, const QLocale& locale)
{
    return QStringLiteral("\"%1\" is not a number: type digits, with \"%2\" before any decimals, as in %3.")
        .arg(text, locale.decimalPoint(), write(5.5, 1, 1, locale));
}

} // namespace

Reading read(const QString& text, const QLocale& locale)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return {std::nullopt, QStringLiteral("Type a number.")};
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    QString digits;
    int at = 0;
    if (typed.startsWith(QLatin1Char('-')) || typed.startsWith(QLatin1Char('+'))
        || typed.startsWith(locale.negativeSign())) {
        // A minus, typed as "-" or as the locale's own sign, becomes "-"; a plus is dropped.
        if (!typed.startsWith(QLatin1Char('+')))
            digits += QLatin1Char('-');
        at = typed.startsWith(QLatin1Char('-')) || typed.startsWith(QLatin1Char('+')) ? 1
                                                                                     : int(locale.negativeSign().size());
    }
    QString mark;
    int whole = 0;
    int fraction = 0;
    for (; at < typed.size(); ++at) {
        const QChar c = typed.at(at);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += c;
            (mark.isEmpty() ? whole : fraction) += 1;
            continue;
        }
        // The locale's sign is tried first, and may be longer than one character.
        const QString sign = typed.mid(at, decimal.size()) == decimal ? decimal
                             : c == QLatin1Char('.') || c == QLatin1Char(',') ? QString(c)
                                                                              : QString();
        // A second mark is refused, whatever the first was: "1,234.5" stops at its point.
        if (sign.isEmpty() || !mark.isEmpty())
            return {std::nullopt, notANumber(typed, locale)};
        mark = sign;
        digits += QLatin1Char('.');
        // The loop's own step passes the mark's last character.
        at += int(sign.size()) - 1;
    }
    // Digits on one side of the mark are enough here: "5." and ".5" pass, a lone "-" or "." does
    // not.
    if (whole + fraction == 0)
        return {std::nullopt, notANumber(typed, locale)};
    // The other sign is the locale's grouping sign with a group of three
    // after it: a thousands grouping as much as a decimal.
    if (!mark.isEmpty() && mark != decimal && mark == group && fraction == 3 && whole > 0) {
        // "1,500" in English has become "1.500": 1.5 as it stands, 1500 with the point removed.
        bool ok = false;
        const double asDecimal = QLocale::c().toDouble(digits, &ok);
        const QString grouped = QString(digits).remove(QLatin1Char('.'));
        return {std::nullopt,
                QStringLiteral("\"%1\" could be %2 or %3: type it with \"%4\" as the decimal sign, and no grouping.")
                    .arg(typed, write(asDecimal, 3, 0, locale), write(QLocale::c().toDouble(grouped), 0, 0, locale),
                         decimal)};
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(digits, &ok);
    if (!ok || !std::isfinite(value))
        return {std::nullopt, notANumber(typed, locale)};
    return {value, QString()};
}

QString write(double value, int maxDecimals, int minDecimals, const QLocale& locale)
{
    if (!std::isfinite(value))
        return {};
    QLocale plain = locale;
    // Grouping in the output could make read() refuse it: "1,500" in English is ambiguous, "1500"
    // is not.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(value, 'f', maxDecimals);
    const QString decimal = locale.decimalPoint();
    const qsizetype point = text.indexOf(decimal);
    if (point >= 0) {
        // With minDecimals 1, "5.50" loses one zero and stops at "5.5"; with 0, "2.000" shrinks to
        // "2." and then loses the mark as well.
        while (text.endsWith(QLatin1Char('0')) && text.size() - point - decimal.size() > minDecimals)
            text.chop(1);
        if (text.endsWith(decimal))
            text.chop(decimal.size());
    }
    // -0 is 0.
    if (value > -0.5 * std::pow(10.0, -maxDecimals) && text.startsWith(locale.negativeSign()))
        text.remove(0, locale.negativeSign().size());
    return text;
}

} // namespace TypedNumber
