#include "editing/RecentDocuments.h"

#include "platform/SettingsStore.h"

#include <QFileInfo>

RecentDocuments::RecentDocuments(SettingsStore& store) : m_store(store) {}

QStringList RecentDocuments::paths() const
{
    // The file may have been written by hand or by another version: the menu
    // still lists at most the first ten absolute paths, each once.
    QStringList list;
    for (const QString& path : m_store.stringListValue(QLatin1String(settingsKey))) {
        if (list.size() == maximumCount)
            break;
        if (QFileInfo(path).isAbsolute() && !list.contains(path))
            list.append(path);
    }
    return list;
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

void RecentDocuments::remove(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = paths();
    if (list.removeAll(absolute) > 0)
        m_store.setStringList(QLatin1String(settingsKey), list);
}

void RecentDocuments::clear()
{
    m_store.remove(QLatin1String(settingsKey));
}
