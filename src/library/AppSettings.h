#pragma once

#include <QObject>

class SettingsStore;

// The application's settings object, as far as the content library uses it:
// three Booleans read from the settings store at creation (a number counts
// as a Boolean, 0 false; missing or anything else gives the default) and stored under their own names on every change.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool requireInitialDesignSync READ requireInitialDesignSync WRITE setRequireInitialDesignSync NOTIFY
                   requireInitialDesignSyncChanged)
    Q_PROPERTY(bool filterOutArcDesigns READ filterOutArcDesigns WRITE setFilterOutArcDesigns NOTIFY
                   filterOutArcDesignsChanged)
    Q_PROPERTY(bool hasCompletedInitialDesignSync READ hasCompletedInitialDesignSync WRITE
                   setHasCompletedInitialDesignSync NOTIFY hasCompletedInitialDesignSyncChanged)

public:
    static constexpr const char* requireInitialDesignSyncKey = "requireInitialDesignSync";
    static constexpr const char* filterOutArcDesignsKey = "filterOutArcDesigns";
    static constexpr const char* hasCompletedInitialDesignSyncKey = "hasCompletedInitialDesignSync";


    explicit AppSettings(SettingsStore& store, QObject* parent = nullptr);

    bool requireInitialDesignSync() const { return requireInitialDesignSync_; }
    bool filterOutArcDesigns() const { return filterOutArcDesigns_; }
    bool hasCompletedInitialDesignSync() const { return hasCompletedInitialDesignSync_; }

    // Each setter publishes the value, then stores it, even when unchanged
    // (clearing the library relies on storing a value whose key was removed).
    void setRequireInitialDesignSync(bool value);
    void setFilterOutArcDesigns(bool value);
    void setHasCompletedInitialDesignSync(bool value);

signals:
    void requireInitialDesignSyncChanged(bool value);
    void filterOutArcDesignsChanged(bool value);
    void hasCompletedInitialDesignSyncChanged(bool value);

private:
    SettingsStore& store_;
    bool requireInitialDesignSync_;
    bool filterOutArcDesigns_;
    bool hasCompletedInitialDesignSync_;
};
