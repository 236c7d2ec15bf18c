#pragma once

// Which of Qt's image format plugins this process has loaded: once loaded, a
// plugin and the libraries it brings stay mapped for the rest of the run.

#include <QByteArray>
#include <QFile>
#include <QStringList>

// The file names of the image format plugins mapped into this process now.
inline QStringList loadedImageFormatPlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QStringList found;
    if (!maps.open(QIODevice::ReadOnly))
        return found;
    const QByteArray folder("/imageformats/");
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf(folder);
        if (at < 0)
            continue;
        const QString name = QString::fromLocal8Bit(line.mid(at + folder.size()));
        if (!found.contains(name))
            found.append(name);
    }
    return found;
}
