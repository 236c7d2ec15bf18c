#include "editing/RecentDocuments.h"

#include "platform/SettingsStore.h"

#include <QFileInfo>

namespace {

// A file by its real path, whatever links it was reached through, so one
// file opened by several ways is listed once; a path that names nothing
// (any more) stays as it was written.
QString realPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

RecentDocuments::RecentDocuments(SettingsStore& store) : m_store(store) {}

QStringList RecentDocuments::paths() const
{
    // The file may have been written by hand or by another version: the menu
    // still lists at most the first ten absolute paths, each file once.
    QStringList list;
    for (const QString& path : m_store.stringListValue(QLatin1String(settingsKey))) {
        if (list.size() == maximumCount)
            break;
        if (!QFileInfo(path).isAbsolute())
            continue;
        const QString real = realPath(path);
        if (!list.contains(real))
            list.append(real);
    }
    return list;
}

void RecentDocuments::note(const QString& path)
{
    const QString absolute = realPath(path);
    QStringList list = paths();
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > maximumCount)
        list.removeLast();
    m_store.setStringList(QLatin1String(settingsKey), list);
}

void RecentDocuments::remove(const QString& path)
{
    QStringList list = paths();
    const qsizetype removed = list.removeAll(QFileInfo(path).absoluteFilePath()) + list.removeAll(realPath(path));
    if (removed > 0)
        m_store.setStringList(QLatin1String(settingsKey), list);
}

void RecentDocuments::clear()
{
    m_store.remove(QLatin1String(settingsKey));
}
