/*
 * Lists the design files below some folders with their marks, parsing a file only when its size or
 * time differs from the kept entry. Both public calls hold the mutex for the whole walk, so a
 * second caller waits and then finds the entries made. Each walk also drops entries of files it
 * did not meet, so asking for other folders forgets the earlier ones.
 */
#include "library/CatalogueMarksIndex.h"

#include "document/QMRFFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

QList<MarkedDesign> CatalogueMarksIndex::designsIn(const QStringList& folders)
{
    const QMutexLocker lock(&m_mutex);
    m_folders = folders;
    return walk(folders);
}

void CatalogueMarksIndex::refresh()
{
    const QMutexLocker lock(&m_mutex);
    if (!m_folders.isEmpty())
        walk(m_folders);
}

QList<MarkedDesign> CatalogueMarksIndex::walk(const QStringList& folders)
{
    QList<MarkedDesign> designs;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        for (const QString& path : designFilesBelow(folder)) {
            const QFileInfo info(path);
            seen.insert(path);
            auto entry = m_entries.find(path);
            // Read once per version of the file: its size and time tell it.
            if (entry == m_entries.end() || entry->size != info.size() || entry->modified != info.lastModified()) {
                QFile file(path);
                // The path already counts as seen, so an older entry survives a failed open, but
                // the design is left out of this answer.
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QMRFResult<QMRFFile> design = QMRFFile::parse(file.readAll());
                if (!design) {
                    // Without an entry, a file that does not parse is read again on every walk.
                    m_entries.remove(path);
                    continue;
                }
                entry = m_entries.insert(path, Entry{info.size(), info.lastModified(), DesignMarks::of(*design)});
            }
            designs.append({path, entry->marks});
        }
    }
    // What is no longer there is forgotten.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!seen.contains(it.key()))
            it = m_entries.erase(it);
        else
            ++it;
    }
    return designs;
}
