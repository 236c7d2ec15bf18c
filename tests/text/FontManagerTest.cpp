#include "text/FontManager.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString writeList(const QTemporaryDir& dir, const QByteArray& body)
{
    // The file name is fixed, so a second call with the same folder replaces the first list.
    const QString path = dir.filePath(QStringLiteral("ToolModeFontList.plist"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n");
    return path;
}

FontManager::Environment environment(const QString& listPath, QStringList installed, QStringList standIns = {})
{
    FontManager::Environment e;
    e.fontListPath = listPath;
    // Both lists are captured by value, because the functions outlive this call's parameters.
    e.availableFontFamilies = [installed] { return installed; };
    e.hasStandIn = [standIns](const QString& family) { return standIns.contains(family); };
    return e;
}

} // namespace

TEST(FontManager, OffersTheListedFamiliesThatCanBeDrawn)
{
    QTemporaryDir dir;
    const QString list = writeList(
        dir, "<key>kToolModeFontLimited</key><array><string>Times</string><string>Arial</string>"
             "<string>Zapfino</string><string>Georgia</string></array>");
    const struct {
        const char* what;
        QStringList installed, standIns, offered;
    } cases[] = {
        {"installed families, sorted", {"Arial", "Times", "DejaVu Sans"}, {}, {"Arial", "Times"}},
        {"a family drawn by its stand-in counts", {"Times"}, {"Georgia"}, {"Georgia", "Times"}},
        {"nothing installed", {}, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FontManager(environment(list, c.installed, c.standIns)).availableFamilyNames, c.offered) << c.what;
}

TEST(FontManager, AnUnusableListAllowsEveryInstalledFamily)
{
    QTemporaryDir dir;
    const QStringList installed{"american", "Zapf", "Arial"};
    const QStringList sorted{"Arial", "Zapf", "american"}; // plain comparison: upper case first
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"a string instead of an array", writeList(dir, "<key>kToolModeFontLimited</key><string>Arial</string>")},
        {"no such file", dir.filePath(QStringLiteral("missing.plist"))},
    };
    for (const auto& c : cases) {
        FontManager manager(environment(c.path, installed));
        EXPECT_EQ(manager.loadToolModeFontList(), sorted) << c.what;
        EXPECT_EQ(manager.availableFamilyNames, sorted) << c.what;
    }
}

TEST(FontManager, FilteringKeepsListOrderAndDuplicates)
{
    // The filter drops Zapfino but neither sorts nor removes the second Times; the sorted order of
    // availableFamilyNames comes from another step.
    EXPECT_EQ(FontManager::filterInstalledFamilies({"Times", "Arial", "Times", "Zapfino"}, {"Arial", "Times"}),
              (QStringList{"Times", "Arial", "Times"}));
}

TEST(FontManager, EveryFamilyOfTheShippedListIsOffered)
{
    // The set-up script's font packages and our stand-ins cover the whole list.
    FontManager manager;
    const QStringList listed = manager.loadToolModeFontList();
    // With an empty list the comparison below could pass without checking a single family.
    ASSERT_GE(listed.size(), 13);
    QStringList sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(manager.availableFamilyNames, sorted);
}
