#pragma once

#include <QString>
#include <QStringList>

class SettingsStore;

// The list of recently opened and saved documents, kept in the settings store
// under "recentDocuments": absolute paths, the most recent first, each file
// once by its real path (links resolved).
class RecentDocuments {
public:
    static constexpr const char* settingsKey = "recentDocuments";
    static constexpr int maximumCount = 10;

    // `store` must outlive this object.
    explicit RecentDocuments(SettingsStore& store);

    QStringList paths() const;
    // Puts `path` first (moving it when listed), keeping at most maximumCount.
    void note(const QString& path);
    // Takes `path` off the list (a file found missing).
    void remove(const QString& path);
    void clear();

private:
    SettingsStore& m_store;
};
