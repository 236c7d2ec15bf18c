#pragma once

#include "library/ContentFile.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

// One category of a catalogue with its subcategories and files. A plain value:
// copying one copies its whole subtree; nothing refers back to a parent.
// Identified by `id`, a UUID made when the catalogue is read.
struct ContentCategory {
    QUuid id;
    QString name;                      // display name
    QString path;                      // relative folder path as the catalogue gives it
    QList<ContentCategory> children;   // subcategories in catalogue order
    QList<ContentFile> contentFiles;   // own files in catalogue order
    int xmlOrderIndex = 0;             // position among its siblings

    bool operator==(const ContentCategory& other) const { return id == other.id; }
};

inline size_t qHash(const ContentCategory& category, size_t seed = 0) noexcept
{
    return qHash(category.id, seed);
}

Q_DECLARE_METATYPE(ContentCategory)
