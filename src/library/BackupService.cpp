/*
 * Keeps a fixed set of files present in the library folder and saves other files there. A download
 * run moves to this object's thread, finds which files are missing on disk, asks the SOAP service
 * for each, and saves every answer through `saveFile`, which writes the file and then enters it in
 * the backup record. A shared `DownloadRun` counts the answers, and the last one settles the
 * promise. Flags, count and error are published by signals along the way.
 */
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

// `appPath` serves twice: it is the path asked of the service and the path under the library
// folder where the answer is saved. The five shapes carry product ID 0, the three content trees
// the catalogue's ID.
const QList<BackupService::RequiredFile>& BackupService::requiredFiles()
{
    // Built once and never changed, which lets `missingRequiredFiles` hand out pointers to its
    // rows.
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
    // A record passed in stays the caller's and must outlive this object; sharing one puts all
    // savers under the same lock. Without one, a private record is made and owned here.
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
    // The file lies at type, category path, then name below the library folder. A category path or
    // name that would lead outside gives no path.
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
    // Recorded only after the write succeeded, so a failed write leaves no entry. When recording
    // itself throws, the caller sees a failed save although the file is already written.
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
    // Queued, so the flag changes on this object's thread whichever thread asked. A caller on that
    // thread that gets true may still read the flag as unset until the event loop runs.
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
    // The flag is only ever raised here, so the signal is emitted once however many checks and
    // runs succeed.
    if (requiredFilesDownloaded_)
        return;
    requiredFilesDownloaded_ = true;
    emit requiredFilesDownloadedChanged(true);
}

// One call of downloadRequiredFiles: its promise, the downloads still out
// and the first failure among them.
struct BackupService::DownloadRun {
    std::shared_ptr<QPromise<void>> promise;
    // While downloads are being started this includes one extra, which `startDownloads` gives back
    // at its end.
    int outstanding = 0;
    std::exception_ptr firstError;
};

// Looks at the disk on every call. Without a library folder every row counts as missing.
QList<const BackupService::RequiredFile*> BackupService::missingRequiredFiles() const
{
    const auto library = backupFolderURL();
    QList<const RequiredFile*> missing;
    for (const RequiredFile& row : requiredFiles()) {
        const auto path = library ? LibraryPath::resolve(*library, row.appPath) : std::nullopt;
        if (!path || !QFileInfo(*path).isFile())
            missing << &row;
    }
    return missing;
}

QString BackupService::downloadingText() const
{
    return QStringLiteral("Downloading required files... (%1 of %2)").arg(requiredFilesPresent_).arg(requiredFileCount());
}

void BackupService::setRequiredFilesPresent(int present)
{
    if (requiredFilesPresent_ == present)
        return;
    requiredFilesPresent_ = present;
    emit requiredFilesPresentChanged(present);
}

QFuture<void> BackupService::downloadRequiredFiles()
{
    // Shared by the callbacks of all the downloads, so the run and its promise live until the last
    // of them is gone.
    auto run = std::make_shared<DownloadRun>();
    run->promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = run->promise->future();
    run->promise->start();
    // The flags and the count belong to this object's thread; the downloads
    // are started and saved there too, with the network on the service's own
    // thread.
    QMetaObject::invokeMethod(
        this,
        [this, run] {
            // An earlier failure is cleared before the new attempt. Called on this object's
            // thread, all this runs before `downloadRequiredFiles` returns, so with nothing
            // missing the future is already finished; from another thread it is queued.
            if (downloadError_) {
                downloadError_.reset();
                emit downloadErrorChanged();
            }
            startDownloads(run);
        },
        Qt::AutoConnection);
    return future;
}

void BackupService::startDownloads(std::shared_ptr<DownloadRun> run)
{
    // Nowhere to keep the files: nothing is asked for.
    if (!backupFolderURL()) {
        // The flag is raised even here, since the failure path lowers it again. `outstanding` is
        // still 0, so `downloadEnded` settles the run at once.
        setDownloading(true);
        run->firstError = std::make_exception_ptr(FileError(FileError::Code::noLibraryFolder, requiredFiles().first().appPath));
        downloadEnded(run, nullptr);
        return;
    }
    const QList<const RequiredFile*> missing = missingRequiredFiles();
    // The count is set before the flag, so the first text shown has it.
    setRequiredFilesPresent(requiredFileCount() - int(missing.size()));
    setDownloading(true);
    if (missing.isEmpty()) {
        downloadEnded(run, nullptr);
        return;
    }
    // Every download is asked for at once; the network holds back those over
    // its limit per server until one ends.
    run->outstanding = int(missing.size()) + 1;
    for (const RequiredFile* file : missing) {
        // The answer is finished on the network thread.
        whenFinished(soap_->downloadImageData(file->productID, file->productLine, file->appPath), this,
                     [this, run, appPath = file->appPath](QFuture<QByteArray> download) {
                         try {
                             // Whatever is thrown, by the download or by the saving, ends just
                             // this download; the others go on and their files are still saved.
                             saveFile(takeResult(download), appPath);
                         } catch (...) {
                             downloadEnded(run, std::current_exception());
                             return;
                         }
                         // Counted on the disk: a second download running
                         // beside this one may have brought some.
                         setRequiredFilesPresent(requiredFileCount() - int(missingRequiredFiles().size()));
                         downloadEnded(run, nullptr);
                     });
    }
    // Held until every download has been asked for: one that fails at once
    // does not end the run before the others are out.
    downloadEnded(run, nullptr);
}

void BackupService::downloadEnded(const std::shared_ptr<DownloadRun>& run, std::exception_ptr error)
{
    if (error && !run->firstError)
        run->firstError = error;
    // With three files missing the count starts at 4: giving back the extra one leaves 3, and the
    // third answer brings it to 0 and settles the run. A run that asked for nothing has 0 already
    // and passes straight through.
    if (run->outstanding > 0 && --run->outstanding > 0)
        return;
    if (run->firstError) {
        failDownload(run->firstError, run->promise);
        return;
    }
    setRequiredFilesDownloaded();
    run->promise->finish();
    // Lowered from the event loop, thus after the promise has finished and the current call has
    // returned.
    QMetaObject::invokeMethod(this, [this] { setDownloading(false); }, Qt::QueuedConnection);
}

void BackupService::failDownload(std::exception_ptr error, std::shared_ptr<QPromise<void>> promise)
{
    // Both handlers below fill this, so it is set when read. A `URLError` stays a network error;
    // anything else, such as a `FileError` from saving, becomes `unknownError` with its
    // description.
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
    // The error is published before the promise fails, so whoever waits on the future finds it
    // already set.
    downloadError_ = converted;
    emit downloadErrorChanged();
    QMetaObject::invokeMethod(this, [this] { setDownloading(false); }, Qt::QueuedConnection);
    promise->setException(std::make_exception_ptr(*converted));
    promise->finish();
}

QFuture<void> BackupService::clearBackupFolder(bool relaunch)
{
    // `relaunch` is passed on untouched and has no effect when there is no clearer.
    if (!clearer_) {
        DiagnosticLog::line(QStringLiteral("❌ BackupService: no library clearer – the library folder is kept"));
        return readyFuture();
    }
    return clearer_->clearBackupFolder(relaunch);
}

#include "moc_BackupService.cpp"
