/*
 * Builds a file's stamp from its path, size and modification time, and remembers it so repeated
 * asks skip the disk.
 */
#include "artwork/ArtworkPass.h"

#include <QDateTime>
#include <QFileInfo>

#include <atomic>

QString ArtworkPass::stamp(const QString& file)
{
    auto known = m_stamps.constFind(file);
    // A missing file's empty stamp is kept too, so a file appearing later goes unseen until
    // forget().
    if (known == m_stamps.cend())
        known = m_stamps.insert(file, fileStamp(file));
    return *known;
}

namespace {
std::atomic<quint64> lookupsOnDisk{0};
} // namespace

quint64 ArtworkPass::diskLookups()
{
    return lookupsOnDisk.load(std::memory_order_relaxed);
}

QString ArtworkPass::fileStamp(const QString& path)
{
    // Counted before the check, so missing files count as well.
    lookupsOnDisk.fetch_add(1, std::memory_order_relaxed);
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return QStringLiteral("%1\n%2\n%3")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}
