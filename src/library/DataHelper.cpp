/*
 * Turns a catalogue entry into a local file, downloading it if the library folder lacks it, and
 * announces it for insertion. insertContentFile carries two paths side by side, the local one and
 * the one the service knows; both get the same change of extension, so the file is looked for,
 * fetched and written under one name. The announcement is queued on the notification center, and
 * only once the file is in place. The checksum and path helpers are static and touch no state of
 * the object.
 */
#include "library/DataHelper.h"

#include "library/BackupService.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/LibraryFiles.h"
#include "library/NotificationNames.h"
#include "library/SOAPService.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedWorkers.h"

#include <QFileInfo>
#include <QThreadPool>
#include <QVariant>

#include <zlib.h>

#include <cstdio>

DataHelper::DataHelper(SOAPService* soap, BackupService* backup, NotificationCenter& center, QThreadPool* pool)
    : soap_(soap), backup_(backup), center_(&center), pool_(pool ? pool : &SharedWorkers::pool())
{
    Q_ASSERT(soap_ && backup_);
}

QFuture<std::optional<QString>> DataHelper::insertContentFile(const QString& categoryPath, ContentType type,
                                                             const ContentFile& file, SiteType siteType,
                                                             bool skipNotification)
{
    using Result = std::optional<QString>;
    if (categoryPath.isEmpty())
        return readyFuture<Result>(std::nullopt);

    QString servicePath = contentTypeRawValue(type) + QLatin1Char('/') + categoryPath + QLatin1Char('/') + file.name;
    // Tells apart the two reasons for a missing local path: with a library folder the names were
    // refused and the call fails, without one the call goes on and ends with none.
    const bool haveLibrary = BackupService::backupFolderURL().has_value();
    std::optional<QString> localPath = backup_->localFilePathForNames(categoryPath, type, file.name);
    if (haveLibrary && !localPath) {
        // Names from the catalogue that would lead outside the library folder.
        return failedFuture<Result>(FileError(FileError::Code::pathOutsideFolder, servicePath));
    }

    const QString extension = siteType == SiteType::shape ? QStringLiteral("pdf")
        : siteType == SiteType::frame                     ? QStringLiteral("png")
                                                          : QString();
    // A frame listed as "Frames/gold.jpg" is looked for and fetched as "Frames/gold.png". Other
    // kinds of site keep the catalogue's name.
    if (!extension.isEmpty()) {
        if (localPath)
            localPath = replacingPathExtension(*localPath, extension);
        servicePath = replacingPathExtension(servicePath, extension);
    }

    // A file already there is used as it is, without asking the service. A folder of that name
    // does not count as one.
    if (localPath && QFileInfo(*localPath).isFile()) {
        if (!skipNotification)
            postInsertGraphic(*center_, *localPath, type, siteType);
        return readyFuture<Result>(localPath);
    }

    // Written where it was looked for: into the library folder of the request,
    // at the path the service knows it by.
    const QString library = BackupService::backupFolderURL().value_or(QString());
    // The continuation captures copies and not `this`. If the download fails it is skipped, and
    // the error passes on to the returned future.
    return soap_->downloadImageData(0, QLatin1String(SOAPService::standardProductLine), servicePath, [](double) {})
        .then(pool_,
              [library, servicePath, localPath, type, siteType, skipNotification,
               center = center_](const QByteArray& data) -> Result {
                  if (!localPath)
                      return std::nullopt;
                  // Throwing inside the continuation makes the returned future fail. It happens
                  // before the post, so a file that was not written is not announced.
                  if (auto error = LibraryFiles::write(library, servicePath, data))
                      throw *error;
                  if (!skipNotification)
                      postInsertGraphic(*center, *localPath, type, siteType);
                  return localPath;
              });
}

void DataHelper::postInsertGraphic(NotificationCenter& center, const QString& filePath, ContentType type,
                                   SiteType siteType)
{
    // Built in the calling thread and copied into the queued closure, so the caller's arguments
    // may be gone when it is delivered.
    const QVariantMap userInfo{
        {QStringLiteral("filePath"), filePath},
        {QStringLiteral("contentType"), QVariant::fromValue(type)},
        {QStringLiteral("siteType"), QVariant::fromValue(siteType)},
    };
    // Posted from any thread; delivered on the main thread after the caller
    // has its result.
    QMetaObject::invokeMethod(
        &center, [&center, userInfo] { center.post(QLatin1String(NotificationNames::InsertGraphic), userInfo); },
        Qt::QueuedConnection);
}

quint32 DataHelper::crc32(const QByteArray& data)
{
    // Called with no buffer, zlib returns the start value of the checksum, which is also the
    // result for empty data.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const auto* bytes = reinterpret_cast<const Bytef*>(data.constData());
    qsizetype remaining = data.size();
    while (remaining > 0) {
        // zlib takes the length as a uInt, which can be narrower than qsizetype, so large data
        // goes in pieces of at most 1 << 30 bytes, each continuing the checksum of the last. 2.5
        // GiB takes three rounds: 1, 1 and 0.5 GiB.
        const uInt chunk = uInt(std::min<qsizetype>(remaining, 1 << 30));
        crc = ::crc32(crc, bytes, chunk);
        bytes += chunk;
        remaining -= chunk;
    }
    return quint32(crc);
}

QString DataHelper::resIDPath(const QString& filePath, const QString& resourceID, int componentCount)
{
    QStringList components;
    if (filePath.startsWith(QLatin1Char('/')))
        components << QStringLiteral("/");
    for (const QString& part : filePath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        components << part;
    const int keep = std::max(0, componentCount);
    // "/lib/Graphics/a.png" has four components, "/" included; a count of 2 and the id "7" give
    // "/Graphics/a.png?ResID=7". A count above the total keeps them all, and a negative one counts
    // as 0.
    const QStringList kept = components.mid(std::max<qsizetype>(0, components.size() - keep));
    return QLatin1Char('/') + kept.join(QLatin1Char('/')) + QStringLiteral("?ResID=") + resourceID;
}

QString DataHelper::replacingPathExtension(const QString& path, const QString& extension)
{
    const QString ext = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    // Only the last component's suffix: a "." in a folder name is not an extension.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the first character of the last component. "a.b/file" with "pdf" has
    // its dot before the slash and gives "a.b/file.pdf"; a name that starts with its only dot,
    // such as ".png", is kept whole and becomes ".png.pdf". Without a slash, lastIndexOf gives -1
    // and the same test holds.
    const QString stem = dot > slash + 1 ? path.left(dot) : path;
    return stem + QLatin1Char('.') + ext;
}
