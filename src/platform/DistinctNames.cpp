#include "platform/DistinctNames.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace DistinctNames {

namespace {

// The folders above the file, the nearest last.
QStringList foldersOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString lastFolders(const QStringList& folders, qsizetype count)
{
    return folders.mid(std::max<qsizetype>(0, folders.size() - count)).join(QLatin1Char('/'));
}

} // namespace

QStringList distinguishingFolders(const QStringList& paths, const QStringList& names)
{
    QStringList result(paths.size());
    QHash<QString, QList<qsizetype>> byName;
    for (qsizetype i = 0; i < paths.size() && i < names.size(); ++i)
        byName[names[i]].append(i);
    for (const QList<qsizetype>& group : std::as_const(byName)) {
        if (group.size() < 2)
            continue;
        QList<QStringList> folders;
        qsizetype deepest = 0;
        for (qsizetype i : group) {
            folders << foldersOf(paths[i]);
            deepest = std::max(deepest, folders.last().size());
        }
        for (qsizetype count = 1; count <= std::max<qsizetype>(deepest, 1); ++count) {
            QSet<QString> seen;
            QStringList shown;
            for (const QStringList& f : folders) {
                shown << lastFolders(f, count);
                seen.insert(shown.last());
            }
            if (seen.size() == group.size() || count >= deepest) {
                for (qsizetype j = 0; j < group.size(); ++j)
                    result[group[j]] = shown[j].isEmpty() ? QStringLiteral("/") : shown[j];
                break;
            }
        }
    }
    return result;
}

QString withFolder(const QString& name, const QString& folder)
{
    return folder.isEmpty() ? name : name + QStringLiteral(" — ") + folder;
}

} // namespace DistinctNames
