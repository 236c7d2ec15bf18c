#include "calendar/CalendarProject.h"

#include <QLatin1String>

namespace {

constexpr QLatin1String blanksFolder{"Backup/Blanks/Calendars"};
constexpr QLatin1String layoutsFolder{"Backup/Layouts/Other Projects/Calendars"};

constexpr QLatin1String monthlyTemplateCodes[] = {QLatin1String("P14_972024"), QLatin1String("998P14_982055e"),
                                                  QLatin1String("P14_972026")};
constexpr QLatin1String yearlyTemplateCodes[] = {QLatin1String("P14_B1148E"), QLatin1String("P14_B3419H")};

bool containsAnyLowerCased(const QString& lowerPath, const auto& codes)
{
    for (const QLatin1String& code : codes) {
        if (lowerPath.contains(QString(code).toLower()))
            return true;
    }
    return false;
}

} // namespace

CalendarKind calendarKind(const std::optional<QString>& path)
{
    if (!path)
        return CalendarKind::none;
    const QString lower = path->toLower();
    if (!lower.contains(QString(blanksFolder).toLower()) && !lower.contains(QString(layoutsFolder).toLower()))
        return CalendarKind::none;
    if (lower.contains(QLatin1String("monthly")))
        return CalendarKind::monthly;
    if (lower.contains(QLatin1String("yearly")))
        return CalendarKind::yearly;
    if (containsAnyLowerCased(lower, monthlyTemplateCodes))
        return CalendarKind::monthlyTemplate;
    if (containsAnyLowerCased(lower, yearlyTemplateCodes))
        return CalendarKind::yearlyTemplate;
    return CalendarKind::none;
}

bool isCalendarGridTemplate(const std::optional<QString>& path)
{
    if (!path)
        return false;
    for (const QLatin1String& code : monthlyTemplateCodes) {
        if (path->contains(code))
            return true;
    }
    for (const QLatin1String& code : yearlyTemplateCodes) {
        if (path->contains(code))
            return true;
    }
    return false;
}

bool isCalendarProject(const std::optional<QString>& path)
{
    return path && (path->contains(blanksFolder) || path->contains(layoutsFolder));
}

CalendarProject CalendarProject::forOpenedPath(const std::optional<QString>& path)
{
    return {::calendarKind(path), ::isCalendarGridTemplate(path), ::isCalendarProject(path), path};
}
