// The record of files saved into the library ("backup_info.plist"), which is
// read back before every update: any bytes give a record or none, and a
// record read codes and reads back the same.
#include "FuzzTargets.h"

#include "library/BackupInfo.h"

QString fuzz::checkBackupRecord(QByteArrayView bytes)
{
    const auto info = BackupInfo::decode(rawBytes(bytes));
    if (!info)
        return {};
    const QByteArray encoded = info->encode();
    if (encoded.isEmpty())
        return QStringLiteral("a record read does not code");
    const auto back = BackupInfo::decode(encoded);
    if (!back)
        return QStringLiteral("our own coding of a record does not read");
    if (back->lastCheck != info->lastCheck)
        return QStringLiteral("the last check changed: %1 / %2")
            .arg(info->lastCheck.toString(Qt::ISODateWithMs), back->lastCheck.toString(Qt::ISODateWithMs));
    if (back->files.keys() != info->files.keys())
        return QStringLiteral("the files changed: %1 / %2")
            .arg(info->files.keys().join(u'|'), back->files.keys().join(u'|'));
    for (auto it = info->files.cbegin(); it != info->files.cend(); ++it) {
        const BackupFile& again = back->files.value(it.key());
        if (!(again == *it))
            return QStringLiteral("the entry of %1 changed: %2 %3 %4 / %5 %6 %7")
                .arg(it.key(), it->path, it->lastModified.toString(Qt::ISODateWithMs), QString::number(it->size), again.path,
                     again.lastModified.toString(Qt::ISODateWithMs), QString::number(again.size));
    }
    return {};
}
