#pragma once

#include "document/DesignMarks.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

// The marks of the designs in some folders of the library (the catalogue's
// calendars), each read from its file once and kept: what a copy of one is
// matched against without reading the catalogue again. Asked again, only
// files new or changed since are read and files gone are dropped; the
// library asks it again at the end of each sync, so that the next ask finds
// it made. Any thread but the window's: an ask walks the folders.
class CatalogueMarksIndex {
public:
    // Every design (".qmrf") under `folders` (absolute paths) with its marks,
    // in the order of the folders, each folder's files in path order.
    QList<MarkedDesign> designsIn(const QStringList& folders);
    // Reads again what changed in the folders last asked for (the library changed).
    void refresh();

private:
    struct Entry {
        qint64 size = -1;
        QDateTime modified;
        DesignMarks marks;
    };
    QList<MarkedDesign> walk(const QStringList& folders);

    QMutex m_mutex;
    QStringList m_folders;
    QHash<QString, Entry> m_entries;
};
