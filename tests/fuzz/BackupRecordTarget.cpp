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
    if (!back || !(*back == *info))
        return QStringLiteral("the record changed on the way through its coding");
    return {};
}
