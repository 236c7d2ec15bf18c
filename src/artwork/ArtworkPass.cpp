#include "artwork/ArtworkPass.h"

#include <QDateTime>
#include <QFileInfo>

QString ArtworkPass::stamp(const QString& file)
{
    auto known = m_stamps.constFind(file);
    if (known == m_stamps.cend())
        known = m_stamps.insert(file, fileStamp(file));
    return *known;
}

QString ArtworkPass::fileStamp(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return QStringLiteral("%1\n%2\n%3")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}
