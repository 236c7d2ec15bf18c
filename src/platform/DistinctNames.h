#pragma once

#include <QStringList>

// What tells files of one name apart where only their names are shown (the
// titles of windows, the Open Recent menu).
namespace DistinctNames {

// For each of `paths`, the fewest of its last folders ("Cards/2026") that
// tell it apart from the other paths of the same file name (`names`, one per
// path); empty for a name no other path shares. Paths of one file give their
// whole folder.
QStringList distinguishingFolders(const QStringList& paths, const QStringList& names);

// `name` followed by `folder` when there is one: "Card — Cards/2026".
QString withFolder(const QString& name, const QString& folder);

} // namespace DistinctNames
