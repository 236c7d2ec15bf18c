#include "editor/ResourceIcons.h"

#include <QCoreApplication>
#include <QHash>

namespace {

QHash<QString, QIcon>& table()
{
    static QHash<QString, QIcon> icons;
    return icons;
}

void clearTable()
{
    // Icon engines come from plugins: they go with the application, not at exit.
    table().clear();
}

} // namespace

QIcon ResourceIcons::icon(const QString& path)
{
    QHash<QString, QIcon>& icons = table();
    auto found = icons.constFind(path);
    if (found != icons.constEnd())
        return *found;
    if (icons.isEmpty())
        qAddPostRoutine(clearTable);
    return *icons.insert(path, QIcon(path));
}
