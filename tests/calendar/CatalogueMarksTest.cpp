// A copy of a catalogue calendar is known through the library's index of
// the catalogue's marks: each design of the calendar folders is read once
// per version of its file, a new one is read when it comes, one gone is
// forgotten, and the copy is matched against the marks alone.
#include "calendar/CalendarProject.h"
#include "document/QMRFFile.h"
#include "library/CatalogueMarksIndex.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// A one-page calendar project searched for by `words`, with one object `id`.
QMRFFile calendarDesign(const QString& words, const QString& id)
{
    QMRFFile design;
    auto& card = design.zedocument.greetingCard;
    card.projectType = ProjectType::calendar;
    QMRFFile::GreetingCard::Panel page;
    page.layoutWidth = 4400;
    page.layoutHeight = 3400;
    Site site;
    site.type = 1024;
    site.siteUUID = id;
    site.placement.length = 100;
    site.placement.breadth = 100;
    page.sites.append(site);
    page.siteCount = 1;
    card.panels.append(page);
    card.panelCount = 1;
    design.zedocument.exProps.dict.string = words;
    return design;
}

void write(const QString& path, const QMRFFile& design)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_GT(file.write(*design.serialize()), 0);
}

} // namespace

TEST(CatalogueMarks, ACopyIsKnownByTheIndexWhichReadsEachDesignOncePerVersion)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The library folder, as the calendar folders lie in it.
    const QString library = home.filePath(QStringLiteral("Backup"));
    const QStringList folders = catalogueCalendarFolders(library);
    ASSERT_EQ(folders.size(), 2);
    const QString monthly = folders[0] + QStringLiteral("/Monthly Calendar.qmrf");
    const QString yearly = folders[0] + QStringLiteral("/Yearly Calendar.qmrf");
    write(monthly, calendarDesign(QStringLiteral("monthly family"), QStringLiteral("M-1")));
    write(yearly, calendarDesign(QStringLiteral("yearly planner"), QStringLiteral("Y-1")));

    CatalogueMarksIndex index;
    const QMRFFile copyOfMonthly = calendarDesign(QStringLiteral("monthly family"), QStringLiteral("OTHER"));
    const QMRFFile copyOfYearly = calendarDesign(QString(), QStringLiteral("Y-1"));
    const QMRFFile ownDesign = calendarDesign(QStringLiteral("our trip"), QStringLiteral("MINE"));
    const auto kindOf = [&](const QMRFFile& design) {
        const std::optional<CalendarProject> found = catalogueCalendarAmong(design, index.designsIn(folders));
        return found ? found->kind : CalendarKind::none;
    };
    EXPECT_EQ(kindOf(copyOfMonthly), CalendarKind::monthly) << "by its words";
    EXPECT_EQ(kindOf(copyOfYearly), CalendarKind::yearly) << "by an object of its own";
    EXPECT_EQ(kindOf(ownDesign), CalendarKind::none) << "a calendar of the same pages that shares nothing";
    EXPECT_EQ(catalogueCalendarOf(copyOfMonthly, library)->kind, CalendarKind::monthly)
        << "as the folders read anew find it";

    // The file's bytes changed behind the index, its size and time kept:
    // what was read of it stands, so it was read once.
    const QDateTime modified = QFileInfo(monthly).lastModified();
    {
        QFile file(monthly);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray garbage(file.size(), 'x');
        ASSERT_EQ(file.write(garbage), garbage.size());
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(kindOf(copyOfMonthly), CalendarKind::monthly);

    // A new version (another size, another time) is read again; a design
    // gone is forgotten; one new is read.
    write(monthly, calendarDesign(QStringLiteral("monthly family, new edition"), QStringLiteral("M-2")));
    {
        QFile file(monthly);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified.addSecs(60), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(kindOf(copyOfMonthly), CalendarKind::none);
    ASSERT_TRUE(QFile::remove(yearly));
    EXPECT_EQ(kindOf(copyOfYearly), CalendarKind::none);
    write(folders[1] + QStringLiteral("/Harvest 998P14_982055e.qmrf"),
          calendarDesign(QStringLiteral("harvest"), QStringLiteral("Y-1")));
    EXPECT_EQ(kindOf(copyOfYearly), CalendarKind::monthlyTemplate);
    EXPECT_EQ(index.designsIn(folders).size(), 2);
}
