#include "library/BackupService.h"

#include "library/BackupInfo.h"
#include "library/FutureSupport.h"
#include "library/LibraryClearer.h"
#include "library/LibraryFiles.h"
#include "library/LibraryLocation.h"
#include "library/LibraryPath.h"
#include "library/SOAPService.h"
#include "platform/DiagnosticLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPromise>

#include <cstdio>

const QList<BackupService::RequiredFile>& BackupService::requiredFiles()
{
    static const QList<RequiredFile> rows = [] {
        const QString line = QLatin1String(SOAPService::standardProductLine);
        const int catalogue = SOAPService::catalogueProductID;
        return QList<RequiredFile>{
            {QStringLiteral("Graphics/Basic Shapes/Triangle.pdf"), 0, line},
            {QStringLiteral("Graphics/Basic Shapes/Circle.pdf"), 0, line},
            {QStringLiteral("Graphics/Basic Shapes/Square.pdf"), 0, line},
            {QStringLiteral("Graphics/Basic Shapes/Square, Outline 1.pdf"), 0, line},
            {QStringLiteral("Graphics/Basic Shapes/Line, Thin 1.pdf"), 0, line},
            {QStringLiteral("Graphics/ContentTree.xml"), catalogue, line},
            {QStringLiteral("Layouts/ContentTree.xml"), catalogue, line},
            {QStringLiteral("Blanks/ContentTree.xml"), catalogue, line},
        };
    }();
    return rows;
}

BackupService::BackupService(SOAPService* soap, BackupInfoStore* record, QObject* parent)
    : QObject(parent), soap_(soap), record_(record)
{
    Q_ASSERT(soap_);
    if (!record_) {
        ownRecord_ = std::make_unique<BackupInfoStore>();
        record_ = ownRecord_.get();
    }
}

BackupService::~BackupService() = default;

std::optional<QString> BackupService::backupFolderURL()
{
    return LibraryLocation::backupFolder();
}

std::optional<QString> BackupService::localFilePath(const ContentCategory& category, ContentType type,
                                                    const ContentFile& file) const
{
    return localFilePathForNames(category.path, type, file.name);
}

std::optional<QString> BackupService::localFilePathForNames(const QString& categoryPath, ContentType type,
                                                            const QString& fileName) const
{
    const auto library = backupFolderURL();
    if (!library)
        return std::nullopt;
    auto path = LibraryPath::resolve(*library, QStringList{contentTypeRawValue(type), categoryPath, fileName});
    if (!path) {
        DiagnosticLog::line(QStringLiteral("❌ BackupService: refusing a path outside the library folder: '%1/%2/%3'")
                    .arg(contentTypeRawValue(type), categoryPath, fileName));
    }
    return path;
}

void BackupService::createBackupFolderIfNeeded()
{
    const auto library = backupFolderURL();
    if (!library)
        throw BackupError(BackupError::Case::invalidBackupFolderURL);
    if (QFileInfo::exists(*library))
        return;
    if (!QDir().mkpath(*library))
        throw BackupError(BackupError::Case::folderCreationFailed);
}

void BackupService::saveFile(const QByteArray& data, const QString& relativePath)
{
    // Without a library folder there is nowhere to save: that is a failure,
    // not a save that silently did nothing.
    const auto library = backupFolderURL();
    if (!library)
        throw FileError(FileError::Code::noLibraryFolder, relativePath);
    if (auto error = LibraryFiles::write(*library, relativePath, data)) {
        if (error->code() == FileError::Code::pathOutsideFolder)
            DiagnosticLog::line(QStringLiteral("❌ BackupService: refusing to save outside the library folder: '%1'").arg(relativePath));
        throw *error;
    }
    record_->record(*library, relativePath, data.size());
}

bool BackupService::checkRequiredFiles()
{
    for (const RequiredFile& row : requiredFiles()) {
        const auto library = backupFolderURL();
        if (!library)
            return false;
        const auto path = LibraryPath::resolve(*library, row.appPath);
        if (!path || !QFileInfo(*path).isFile())
            return false;
    }
    QMetaObject::invokeMethod(this, [this] { setRequiredFilesDownloaded(); }, Qt::QueuedConnection);
    return true;
}

void BackupService::setDownloading(bool value)
{
    isDownloadingRequiredFiles_ = value;
    emit isDownloadingRequiredFilesChanged(value);
}

void BackupService::setRequiredFilesDownloaded()
{
    if (requiredFilesDownloaded_)
        return;
    requiredFilesDownloaded_ = true;
    emit requiredFilesDownloadedChanged(true);
}

QFuture<void> BackupService::downloadRequiredFiles()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // The flags belong to this object's thread; the loop runs there too, one
    // download after another, with the network on the service's own thread.
    QMetaObject::invokeMethod(
        this,
        [this, promise] {
            setDownloading(true);
            if (downloadError_) {
                downloadError_.reset();
                emit downloadErrorChanged();
            }
            downloadStep(0, promise);
        },
        Qt::AutoConnection);
    return future;
}

void BackupService::downloadStep(int row, std::shared_ptr<QPromise<void>> promise)
{
    const auto& rows = requiredFiles();
    for (; row < rows.size(); ++row) {
        const auto library = backupFolderURL();
        const auto path = library ? LibraryPath::resolve(*library, rows[row].appPath) : std::nullopt;
        if (path && QFileInfo(*path).isFile())
            continue;
        const RequiredFile& file = rows[row];
        // The answer is finished on the network thread.
        whenFinished(soap_->downloadImageData(file.productID, file.productLine, file.appPath), this,
                     [this, row, promise, appPath = file.appPath](QFuture<QByteArray> download) {
                         try {
                             saveFile(takeResult(download), appPath);
                         } catch (...) {
                             failDownload(std::current_exception(), promise);
                             return;
                         }
                         downloadStep(row + 1, promise);
                     });
        return;
    }
    setRequiredFilesDownloaded();
    promise->finish();
    QMetaObject::invokeMethod(this, [this] { setDownloading(false); }, Qt::QueuedConnection);
}

void BackupService::failDownload(std::exception_ptr error, std::shared_ptr<QPromise<void>> promise)
{
    std::optional<BackupError> converted;
    try {
        std::rethrow_exception(error);
    } catch (const URLError& e) {
        if (!e.failingURL().isEmpty())
            DiagnosticLog::line(QStringLiteral("Failed to download file at URL: ") + e.failingURL().toString());
        converted = BackupError::network(e);
    } catch (...) {
        converted = BackupError::withCause(BackupError::Case::unknownError, describeException(std::current_exception()));
    }
    downloadError_ = converted;
    emit downloadErrorChanged();
    QMetaObject::invokeMethod(this, [this] { setDownloading(false); }, Qt::QueuedConnection);
    promise->setException(std::make_exception_ptr(*converted));
    promise->finish();
}

QFuture<void> BackupService::clearBackupFolder(bool relaunch)
{
    if (!clearer_) {
        DiagnosticLog::line(QStringLiteral("❌ BackupService: no library clearer – the library folder is kept"));
        return readyFuture();
    }
    return clearer_->clearBackupFolder(relaunch);
}

#include "moc_BackupService.cpp"
