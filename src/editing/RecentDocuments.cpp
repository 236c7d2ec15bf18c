#include "editing/RecentDocuments.h"

#include "platform/SettingsStore.h"

#include <QFileInfo>

RecentDocuments::RecentDocuments(SettingsStore& store) : m_store(store) {}

QStringList RecentDocuments::paths() const
{
    return m_store.stringListValue(QLatin1String(settingsKey));
}

void RecentDocuments::note(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = paths();
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > maximumCount)
        list.removeLast();
    m_store.setStringList(QLatin1String(settingsKey), list);
}

void RecentDocuments::clear()
{
    m_store.remove(QLatin1String(settingsKey));
}
