#include "calendar/CalendarProject.h"

#include <QLatin1String>

namespace {

constexpr QLatin1String blanksFolder{"Backup/Blanks/Calendars"};
constexpr QLatin1String layoutsFolder{"Backup/Layouts/Other Projects/Calendars"};

constexpr QLatin1String monthlyTemplateCodes[] = {QLatin1String("P14_972024"), QLatin1String("998P14_982055e"),
                                                  QLatin1String("P14_972026")};
constexpr QLatin1String yearlyTemplateCodes[] = {QLatin1String("P14_B1148E"), QLatin1String("P14_B3419H")};

struct KindName {
    CalendarKind kind;
    QLatin1String name;
};
constexpr KindName kindNames[] = {{CalendarKind::monthly, QLatin1String("monthly")},
                                  {CalendarKind::yearly, QLatin1String("yearly")},
                                  {CalendarKind::monthlyTemplate, QLatin1String("monthlyTemplate")},
                                  {CalendarKind::yearlyTemplate, QLatin1String("yearlyTemplate")}};

// The template code the path holds, spelt as the table spells it.
QString templateCodeIn(const QString& path)
{
    const QString lower = path.toLower();
    const auto find = [&lower](const auto& codes) {
        for (const QLatin1String& code : codes) {
            if (lower.contains(QString(code).toLower()))
                return QString(code);
        }
        return QString();
    };
    const QString monthly = find(monthlyTemplateCodes);
    return monthly.isEmpty() ? find(yearlyTemplateCodes) : monthly;
}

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

std::optional<StoredCalendar> storedCalendar(const QMRFFile& document)
{
    const std::optional<QMRFFile::CalendarSetup>& stored = document.zedocument.calendarSetup;
    if (!stored)
        return std::nullopt;
    CalendarKind kind = CalendarKind::none;
    for (const KindName& known : kindNames) {
        if (stored->kind == known.name)
            kind = known.kind;
    }
    if (kind == CalendarKind::none)
        return std::nullopt;
    const bool isTemplate = kind == CalendarKind::monthlyTemplate || kind == CalendarKind::yearlyTemplate;
    StoredCalendar calendar;
    // The template's styles are looked up by its design code, as in a path.
    calendar.project = {kind, isTemplate, true, isTemplate ? std::optional<QString>(stored->design) : std::nullopt};
    const QDate start = QDate::fromString(stored->start, QStringLiteral("yyyy-MM"));
    if (start.isValid())
        calendar.startDate = start;
    return calendar;
}

std::optional<QMRFFile::CalendarSetup> calendarSetupToStore(const CalendarProject& project,
                                                            std::optional<QDate> startDate)
{
    for (const KindName& known : kindNames) {
        if (project.kind != known.kind)
            continue;
        QMRFFile::CalendarSetup setup;
        setup.kind = known.name;
        if (project.kind == CalendarKind::monthlyTemplate || project.kind == CalendarKind::yearlyTemplate)
            setup.design = project.path ? templateCodeIn(*project.path) : QString();
        if (startDate && startDate->isValid())
            setup.start = startDate->toString(QStringLiteral("yyyy-MM"));
        return setup;
    }
    return std::nullopt;
}
