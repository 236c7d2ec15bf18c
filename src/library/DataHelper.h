#pragma once

#include "document/QMRFFile.h"
#include "library/ContentFile.h"
#include "library/ContentType.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

class BackupService;
class NotificationCenter;
class QThreadPool;
class SOAPService;

// Fetches catalogue files for insertion into a document, and the checksum and
// resource path of images embedded in documents.
class DataHelper {
public:
    using SiteType = QMRFFile::GreetingCard::Panel::Site::SiteType;

    // `soap`, `backup` and `center` must outlive this object. Downloaded
    // files are written on `pool` (the global pool when none), which the
    // owner drains before they go. InsertGraphic is posted on `center`.
    DataHelper(SOAPService* soap, BackupService* backup, NotificationCenter& center, QThreadPool* pool = nullptr);
    virtual ~DataHelper() = default;

    // Makes sure the catalogue file is in the library folder (downloading it,
    // product id 0, when missing; shapes as ".pdf", frames as ".png") and,
    // unless `skipNotification`, posts InsertGraphic on the main thread. The
    // result is the local file path, or none for an empty category path or
    // without a library folder. Fails with the download's URLError or a
    // FileError (names that would leave the library folder, a failed write);
    // nothing is posted then.
    virtual QFuture<std::optional<QString>> insertContentFile(const QString& categoryPath, ContentType type,
                                                              const ContentFile& file, SiteType siteType,
                                                              bool skipNotification);

    // Posts "com.tallowby.tqy2025mac.InsertGraphic" with "filePath" (QString),
    // "contentType" (ContentType) and "siteType" (SiteType) on `center`, from
    // any thread; delivered on the main thread after the caller has its result.
    static void postInsertGraphic(NotificationCenter& center, const QString& filePath, ContentType type,
                                  SiteType siteType);

    // The CRC-32 of zlib (ISO-HDLC); 0 for no bytes.
    static quint32 crc32(const QByteArray& data);

    // "/" + the last `componentCount` components of the file path joined by
    // "/" + "?ResID=" + `resourceID`; an absolute path counts "/" as its first
    // component.
    static QString resIDPath(const QString& filePath, const QString& resourceID, int componentCount);

    // The path with the suffix of its last component replaced by `extension`
    // (a leading "." of which is dropped), or appended when it has none.
    static QString replacingPathExtension(const QString& path, const QString& extension);

private:
    SOAPService* soap_;
    BackupService* backup_;
    NotificationCenter* center_;
    QThreadPool* pool_;
};
