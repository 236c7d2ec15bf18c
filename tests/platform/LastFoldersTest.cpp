/*
 * Checks two helpers that decide which folder the user sees: one remembers the folder last used
 * for each kind of file, the other finds the folder names that tell files of one name apart. The
 * first test works on real folders and a settings file in a temporary directory, opening the file
 * through a second store to stand for a later run. The second compares path strings only and needs
 * no files.
 */
#include "platform/LastFolders.h"

#include "platform/DistinctNames.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each kind's folder, kept across runs; once it has gone, the nearest folder
// above it that is still there, and only then the kind's own folder.
TEST(LastFolders, AFolderThatHasGoneGivesItsNearestParentThenTheKindsOwnFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString deep = dir.filePath("cards/2026/spring");
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString settingsFile = dir.filePath("settings.conf");
    for (LastFolders::FileKind kind : {LastFolders::FileKind::design, LastFolders::FileKind::pdf,
                                       LastFolders::FileKind::jpeg, LastFolders::FileKind::picture}) {
        SCOPED_TRACE(int(kind));
        {
            // This store closes at the end of the block without a call to sync, so the folder has
            // to reach the file by then.
            SettingsStore settings(settingsFile);
            EXPECT_EQ(LastFolders::lastFolder(settings, kind), LastFolders::defaultFolder(kind));
            LastFolders::rememberFolder(settings, kind, deep + "/Card.qmrf");
        }
        // Another run.
        SettingsStore settings(settingsFile);
        EXPECT_EQ(LastFolders::lastFolder(settings, kind), deep);
        // Takes spring away together with 2026, so the nearest folder left is cards, two levels
        // up.
        ASSERT_TRUE(QDir(dir.filePath("cards/2026")).removeRecursively());
        EXPECT_EQ(LastFolders::lastFolder(settings, kind), dir.filePath("cards"));
        ASSERT_TRUE(QDir().mkpath(deep));
        // A folder on a disk no longer there: nothing above it but the root.
        settings.setString(LastFolders::lastFolderKey(kind), "/no-such-disk-for-the-test/photos");
        EXPECT_EQ(LastFolders::lastFolder(settings, kind), LastFolders::defaultFolder(kind));
    }
    // Each pass ends with a path that falls back to the default, so two kinds sharing one key
    // would not show in the loop.
    EXPECT_NE(LastFolders::lastFolderKey(LastFolders::FileKind::picture),
              LastFolders::lastFolderKey(LastFolders::FileKind::design));
}

// Files of one name go equally deep: 2025 alone is unique, yet becomes ann/2025 because the two
// 2026 folders need a second level. Equal paths cannot be told apart and keep one folder.
TEST(DistinctNames, FilesOfOneNameAreToldApartByAsFewFoldersAsItTakes)
{
    const struct {
        QStringList paths;
        QStringList folders;
    } cases[] = {
        {{"/home/ann/a/Card.qmrf", "/home/ann/b/Card.qmrf", "/home/ann/Party.qmrf"}, {"a", "b", ""}},
        {{"/home/ann/2026/Card.qmrf", "/home/ann/old/2026/Card.qmrf", "/home/ann/2025/Card.qmrf"},
         {"ann/2026", "old/2026", "ann/2025"}},
        {{"/x/Card.qmrf", "/x/Card.qmrf"}, {"x", "x"}},
        {{"/Card.qmrf", "/a/Card.qmrf"}, {"/", "a"}},
    };
    for (const auto& c : cases) {
        QStringList names;
        for (const QString& path : c.paths)
            names << path.section('/', -1);
        EXPECT_EQ(DistinctNames::distinguishingFolders(c.paths, names), c.folders) << qPrintable(c.paths.join(", "));
    }
    EXPECT_EQ(DistinctNames::withFolder("Card", "a"), "Card — a");
    EXPECT_EQ(DistinctNames::withFolder("Card", ""), "Card");
}
