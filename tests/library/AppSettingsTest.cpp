#include "library/AppSettings.h"
#include "platform/SettingsStore.h"

#include <QTemporaryDir>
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
    settings.setRequireInitialDesignSync(false);
    EXPECT_TRUE(store.contains("requireInitialDesignSync"));
    EXPECT_FALSE(store.boolValue("requireInitialDesignSync", true));
}
