/*
 * Supplies the default month and year styles as function-local statics, built on the first call,
 * once even when threads call together, and returned by const reference.
 */
#include "calendar/CalendarConfig.h"

namespace {

const QString defaultFont = QStringLiteral("HelveticaNeue-Light");

} // namespace

const MonthlyCalendarConfig& MonthlyCalendarConfig::defaults()
{
    static const MonthlyCalendarConfig config{
        {defaultFont, 24, Qt::black, false},
        {defaultFont, 12, Qt::black, true},
        {defaultFont, 10, Qt::black, true},
        QSizeF(0, 0),
    };
    return config;
}

// Repeats the three text styles of the monthly defaults, so a change to one list does not reach
// the other.
const YearlyCalendarConfig& YearlyCalendarConfig::defaults()
{
    // The system grey of the light appearance.
    static const YearlyCalendarConfig config{
        {defaultFont, 24, Qt::black, false},
        {defaultFont, 12, Qt::black, true},
        {defaultFont, 10, Qt::black, true},
        QSizeF(0, 0),
        QColor::fromRgbF(0.557f, 0.557f, 0.576f),
        3,
        QSizeF(0, 0),
    };
    return config;
}
