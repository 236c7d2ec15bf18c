#include "library/AppSettings.h"

#include "platform/SettingsStore.h"

AppSettings::AppSettings(SettingsStore& store, QObject* parent)
    : QObject(parent)
    , store_(store)
    , requireInitialDesignSync_(store.boolValue(QLatin1String(requireInitialDesignSyncKey), true))
    , filterOutArcDesigns_(store.boolValue(QLatin1String(filterOutArcDesignsKey), true))
    , hasCompletedInitialDesignSync_(store.boolValue(QLatin1String(hasCompletedInitialDesignSyncKey), false))
{
}

void AppSettings::setRequireInitialDesignSync(bool value)
{
    requireInitialDesignSync_ = value;
    emit requireInitialDesignSyncChanged(value);
    store_.setBool(QLatin1String(requireInitialDesignSyncKey), value);
}

void AppSettings::setFilterOutArcDesigns(bool value)
{
    filterOutArcDesigns_ = value;
    emit filterOutArcDesignsChanged(value);
    store_.setBool(QLatin1String(filterOutArcDesignsKey), value);
}

void AppSettings::setHasCompletedInitialDesignSync(bool value)
{
    hasCompletedInitialDesignSync_ = value;
    emit hasCompletedInitialDesignSyncChanged(value);
    store_.setBool(QLatin1String(hasCompletedInitialDesignSyncKey), value);
}
