/*
 * Recognises calendars and records what is known of them. There are three sources: the path a
 * document was opened from, the setup stored inside it, and a comparison of its marks with the
 * designs in the library's calendar folders. Each yields a CalendarProject, which
 * calendarSetupToStore turns back into the stored form. The folder names, template codes and kind
 * names below are shared by these routes, so a change to one of them affects both reading and
 * writing.
 */
#include "calendar/CalendarProject.h"

#include <QFile>
#include <QLatin1String>
#include <QRegularExpression>
#include <QSet>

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
// These names are written into documents and read back, so renaming one makes files saved with it
// unreadable as calendars. CalendarKind::none is left out on purpose: a lookup that finds no entry
// means none.
constexpr KindName kindNames[] = {{CalendarKind::monthly, QLatin1String("monthly")},
                                  {CalendarKind::yearly, QLatin1String("yearly")},
                                  {CalendarKind::monthlyTemplate, QLatin1String("monthlyTemplate")},
                                  {CalendarKind::yearlyTemplate, QLatin1String("yearlyTemplate")}};

// The template code the path holds, spelt as the table spells it.
QString templateCodeIn(const QString& path)
{
    // Both sides are lower-cased for the search, yet the table's spelling is returned, so a path
    // holding "p14_972024" gives "P14_972024". Monthly codes are tried before yearly ones, and an
    // empty string means no code was found.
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

// The caller must pass a path already in lower case; only the codes are lowered here.
bool containsAnyLowerCased(const QString& lowerPath, const auto& codes)
{
    for (const QLatin1String& code : codes) {
        if (lowerPath.contains(QString(code).toLower()))
            return true;
    }
    return false;
}

CalendarKind storedKind(const QMRFFile::CalendarSetup& stored)
{
    for (const KindName& known : kindNames) {
        // The comparison is exact, so "Monthly" is not a known kind.
        if (stored.kind == known.name)
            return known.kind;
    }
    return CalendarKind::none;
}

// "YYYY-MM" of a year from 1 on. Qt's own reading takes "-2027-05" for a
// year before the common era, whose weeks and names the grids do not draw.
std::optional<QDate> storedMonth(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{4})-([0-9]{2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern checks only the digits, so "2027-13" gets this far and is turned away by isValid
    // below. The day is fixed to the first of the month.
    const QDate month(match.captured(1).toInt(), match.captured(2).toInt(), 1);
    if (!month.isValid() || month.year() < 1)
        return std::nullopt;
    return month;
}

} // namespace

QStringList catalogueCalendarFolders(const QString& backupFolder)
{
    QStringList folders;
    if (backupFolder.isEmpty())
        return folders;
    for (const QLatin1String folder : {blanksFolder, layoutsFolder}) {
        // The library folder is "…/Backup"; the calendar folders lie inside it.
        folders << backupFolder + QLatin1Char('/') + QString(folder).mid(int(qstrlen("Backup/")));
    }
    return folders;
}

std::optional<CalendarProject> catalogueCalendarAmong(const QMRFFile& document, const QList<MarkedDesign>& catalogue)
{
    if (document.zedocument.greetingCard.projectType != ProjectType::calendar)
        return std::nullopt;
    const DesignMarks copy = DesignMarks::of(document);
    std::optional<CalendarProject> found;
    for (const MarkedDesign& design : catalogue) {
        const CalendarProject candidate = CalendarProject::forOpenedPath(design.path);
        // The kind comes from the design's own path in the catalogue, not from the document's,
        // since a copy may lie anywhere under any name.
        if (candidate.kind == CalendarKind::none || !design.marks.madeCopy(copy))
            continue;
        // Two calendars that draw differently and both match: neither is known.
        if (found && (found->kind != candidate.kind || templateCodeIn(*found->path) != templateCodeIn(design.path)))
            return std::nullopt;
        // Matches that agree in kind and template code draw alike, so the last one simply replaces
        // the earlier.
        found = candidate;
    }
    return found;
}

QList<MarkedDesign> catalogueCalendarsIn(const QString& backupFolder)
{
    QList<MarkedDesign> catalogue;
    for (const QString& folder : catalogueCalendarFolders(backupFolder)) {
        for (const QString& path : designFilesBelow(folder)) {
            // The path is tested before the file is opened, so designs of no known kind cost no
            // reading or parsing.
            if (CalendarProject::forOpenedPath(path).kind == CalendarKind::none)
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // A file that cannot be opened or parsed is passed over, and the rest of the catalogue
            // is still gathered.
            if (const QMRFResult<QMRFFile> original = QMRFFile::parse(file.readAll()))
                catalogue.append({path, DesignMarks::of(*original)});
        }
    }
    return catalogue;
}

std::optional<CalendarProject> catalogueCalendarOf(const QMRFFile& document, const QString& backupFolder)
{
    // catalogueCalendarAmong tests the project type again; testing it here first avoids reading
    // the whole catalogue for a document that cannot match.
    if (document.zedocument.greetingCard.projectType != ProjectType::calendar || backupFolder.isEmpty())
        return std::nullopt;
    return catalogueCalendarAmong(document, catalogueCalendarsIn(backupFolder));
}

bool mayBeCopyOfMissingCalendar(const QMRFFile& document, const QList<MarkedDesign>& catalogue)
{
    // With calendars to compare it with, a calendar that matches none is the
    // user's own. A catalogue calendar is one page, its grid drawn for each
    // month; a planner keeps its months on pages of its own.
    return catalogue.isEmpty() && document.zedocument.greetingCard.projectType == ProjectType::calendar
        && document.zedocument.greetingCard.panels.size() == 1;
}

QString missingCatalogueOriginalMessage(const QString& name)
{
    return QStringLiteral("%1 is a copy of a calendar of the catalogue whose original is not in the library, so its "
                          "month grid cannot be drawn; the next sync of the library brings the original, and the "
                          "grid with it")
        .arg(name);
}

CalendarKind calendarKind(const std::optional<QString>& path)
{
    if (!path)
        return CalendarKind::none;
    const QString lower = path->toLower();
    // Outside the two calendar folders nothing counts, so a file merely called "monthly budget"
    // elsewhere is no calendar.
    if (!lower.contains(QString(blanksFolder).toLower()) && !lower.contains(QString(layoutsFolder).toLower()))
        return CalendarKind::none;
    // The order decides: the words win over the template codes, and "monthly" wins over "yearly"
    // when a path holds both.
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
    // The leading :: is needed, because inside the class isCalendarGridTemplate and
    // isCalendarProject name the bool members, which cannot be called.
    return {::calendarKind(path), ::isCalendarGridTemplate(path), ::isCalendarProject(path), path};
}

std::optional<StoredCalendar> storedCalendar(const QMRFFile& document)
{
    const std::optional<QMRFFile::CalendarSetup>& stored = document.zedocument.calendarSetup;
    if (!stored)
        return std::nullopt;
    const CalendarKind kind = storedKind(*stored);
    if (kind == CalendarKind::none)
        return std::nullopt;
    const bool isTemplate = kind == CalendarKind::monthlyTemplate || kind == CalendarKind::yearlyTemplate;
    StoredCalendar calendar;
    // The template's styles are looked up by its design code, as in a path.
    calendar.project = {kind, isTemplate, true, isTemplate ? std::optional<QString>(stored->design) : std::nullopt};
    calendar.startDate = storedMonth(stored->start);
    return calendar;
}

bool hasUnusableCalendarSetup(const QMRFFile& document)
{
    const std::optional<QMRFFile::CalendarSetup>& stored = document.zedocument.calendarSetup;
    // A document with no setup at all gives false here; storedCalendar returns nothing in both
    // cases, so this test tells them apart.
    return stored && storedKind(*stored) == CalendarKind::none;
}

QString unusableCalendarSetupMessage(const QString& name)
{
    return QStringLiteral("%1 is a calendar of a kind this program does not know, so it cannot be drawn").arg(name);
}

std::optional<QMRFFile::CalendarSetup> calendarSetupToStore(const CalendarProject& project,
                                                            std::optional<QDate> startDate)
{
    for (const KindName& known : kindNames) {
        if (project.kind != known.kind)
            continue;
        QMRFFile::CalendarSetup setup;
        setup.kind = known.name;
        // Only the code is kept, not the path, so the template is still known after the file
        // moves. The plain grids store no design.
        if (project.kind == CalendarKind::monthlyTemplate || project.kind == CalendarKind::yearlyTemplate)
            setup.design = project.path ? templateCodeIn(*project.path) : QString();
        // The day is dropped: 2027-05-17 is stored as "2027-05" and read back as 2027-05-01.
        // Without a valid date the field keeps its initial value.
        if (startDate && startDate->isValid())
            setup.start = startDate->toString(QStringLiteral("yyyy-MM"));
        return setup;
    }
    // Reached for CalendarKind::none, which has no entry in the table.
    return std::nullopt;
}
