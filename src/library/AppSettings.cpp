/*
 * Holds three switches in memory and keeps them in step with a settings store. The constructor
 * reads each one once through `switchValue`, which accepts the several forms a stored switch can
 * take; after that the getters answer from the members and the store is not read again. A setter
 * changes the member, signals, then writes to the store. The store is held by reference, so it
 * must outlive this object.
 */
#include "library/AppSettings.h"

#include "platform/SettingsStore.h"

#include <QVariant>

namespace {

// A stored Boolean, or a number as one (0 is false), as the switches were
// kept where they come from; in the file a number comes back as text.
// Anything else gives the default.
bool switchValue(const SettingsStore& store, const char* key, bool defaultValue)
{
    const QVariant value = store.value(QLatin1String(key));
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: return value.toDouble() != 0;
    case QMetaType::QString: {
        const QString text = value.toString();
        // The two words are matched exactly, since neither parses as a number. Other text must be
        // a whole number to count: "0" and "0.0" give false, "1" gives true, "True" or "" gives
        // the default.
        if (text == QLatin1String("true") || text == QLatin1String("false"))
            return text == QLatin1String("true");
        bool number = false;
        const double n = text.toDouble(&number);
        return number ? n != 0 : defaultValue;
    }
    default: return defaultValue;
    }
}

} // namespace

AppSettings::AppSettings(SettingsStore& store, QObject* parent)
    : QObject(parent)
    , store_(store)
    , requireInitialDesignSync_(switchValue(store, requireInitialDesignSyncKey, true))
    , filterOutArcDesigns_(switchValue(store, filterOutArcDesignsKey, true))
    , hasCompletedInitialDesignSync_(switchValue(store, hasCompletedInitialDesignSyncKey, false))
{
}

void AppSettings::setRequireInitialDesignSync(bool value)
{
    // The member changes before the signal, so a directly connected slot that calls the getter
    // sees the new value, while the store still holds the former one.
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

#include "moc_AppSettings.cpp"
