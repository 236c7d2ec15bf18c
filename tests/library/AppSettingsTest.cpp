/*
 * Checks how three on/off switches take their values from a settings store and write changes back
 * to it. Each test opens a store on a file in its own temporary folder and puts values there
 * before constructing the AppSettings that must see them. Values that cannot be read as a boolean
 * must leave the default in place, and merely reading must store nothing.
 */
#include "library/AppSettings.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

TEST(AppSettingsTest, DefaultsStoredValuesAndChanges)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("settings.conf"));
    {
        AppSettings settings(store);
        EXPECT_TRUE(settings.requireInitialDesignSync());
        EXPECT_TRUE(settings.filterOutArcDesigns());
        EXPECT_FALSE(settings.hasCompletedInitialDesignSync());
    }
    // Text that is no boolean counts as no value: the default true must still come out below,
    // while the properly stored false is taken.
    store.setString("filterOutArcDesigns", "not a bool");
    store.setBool("requireInitialDesignSync", false);
    AppSettings settings(store);
    EXPECT_FALSE(settings.requireInitialDesignSync());
    EXPECT_TRUE(settings.filterOutArcDesigns());

    QList<bool> seen;
    QObject::connect(&settings, &AppSettings::hasCompletedInitialDesignSyncChanged, [&](bool v) { seen << v; });
    settings.setHasCompletedInitialDesignSync(true);
    EXPECT_EQ(seen, QList<bool>{true});
    EXPECT_TRUE(store.boolValue("hasCompletedInitialDesignSync", false));

    // Setting an unchanged value stores it again (its key may have been removed).
    store.remove("requireInitialDesignSync");
    // The switch is already false, so a setter that returned early on an equal value would leave
    // the key missing. The read below passes true as its default, so false can only come from the
    // store.
    settings.setRequireInitialDesignSync(false);
    EXPECT_TRUE(store.contains("requireInitialDesignSync"));
    EXPECT_FALSE(store.boolValue("requireInitialDesignSync", true));
}

// What a stored value gives each switch, before and after the file is read
// again (numbers come back as text); an empty store is never written to.
TEST(AppSettingsTest, StoredKindsAndAnEmptyStore)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.conf");
    {
        // The store is gone when this block ends, so the check for the file also covers anything
        // written on closing.
        SettingsStore store(file);
        AppSettings settings(store);
        EXPECT_TRUE(settings.requireInitialDesignSync());
        EXPECT_TRUE(settings.filterOutArcDesigns());
        EXPECT_FALSE(settings.hasCompletedInitialDesignSync());
        for (const char* key : {AppSettings::requireInitialDesignSyncKey, AppSettings::filterOutArcDesignsKey,
                                AppSettings::hasCompletedInitialDesignSyncKey})
            EXPECT_FALSE(store.contains(QLatin1String(key))) << key;
    }
    EXPECT_FALSE(QFile::exists(file));

    struct Case {
        const char* name;
        std::function<void(SettingsStore&)> store;
        bool require, filter, completed;
    };
    // In the first row 0 gives false and 1 gives true, while the untouched filter keeps its
    // default true. In the last row "no" and "yes" are not understood, so the defaults true and
    // false stand.
    const QList<Case> cases{
        {"number 0 and 1", [](SettingsStore& s) {
             s.setInteger(AppSettings::requireInitialDesignSyncKey, 0);
             s.setInteger(AppSettings::hasCompletedInitialDesignSyncKey, 1);
         }, false, true, true},
        {"text 0", [](SettingsStore& s) { s.setString(AppSettings::requireInitialDesignSyncKey, "0"); },
         false, true, false},
        {"words", [](SettingsStore& s) {
             s.setString(AppSettings::filterOutArcDesignsKey, "no");
             s.setString(AppSettings::hasCompletedInitialDesignSyncKey, "yes");
         }, true, true, false},
    };
    for (const Case& c : cases) {
        QFile::remove(file);
        // The first pass reads from the store that was just written; the second stores nothing and
        // depends on the sync having put the values in the file.
        for (bool reread : {false, true}) {
            SettingsStore store(file);
            if (!reread) {
                c.store(store);
                store.sync();
            }
            AppSettings settings(store);
            EXPECT_EQ(settings.requireInitialDesignSync(), c.require) << c.name << reread;
            EXPECT_EQ(settings.filterOutArcDesigns(), c.filter) << c.name << reread;
            EXPECT_EQ(settings.hasCompletedInitialDesignSync(), c.completed) << c.name << reread;
        }
    }
}
