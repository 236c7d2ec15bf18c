#pragma once

#include "library/ContentCategory.h"
#include "library/ContentType.h"
#include "library/LibraryError.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class BackupInfoStore;
class LibraryClearer;
class SOAPService;

// The library folder: its location, the eight required files, saving files
// with their record in "backup_info.plist", and the local path of a
// catalogue file.
//
// Every path built from catalogue or server names is checked to stay inside
// the library folder; a path that would not is refused (nothing written, an
// error logged). Files are written atomically.
class BackupService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDownloadingRequiredFiles READ isDownloadingRequiredFiles NOTIFY isDownloadingRequiredFilesChanged)
    Q_PROPERTY(bool requiredFilesDownloaded READ requiredFilesDownloaded NOTIFY requiredFilesDownloadedChanged)

public:
    struct RequiredFile {
        QString appPath; // relative to the library folder; also the server path
        int productID;
        QString productLine;
    };

    // The eight required files, asked for in this order (five basic shapes, then
    // the Graphics, Layouts and Blanks catalogues).
    static const QList<RequiredFile>& requiredFiles();


    // `soap` downloads the required files; `record` keeps "backup_info.plist"
    // (a store of this object's own when none). Both must outlive this object.
    explicit BackupService(SOAPService* soap, BackupInfoStore* record = nullptr, QObject* parent = nullptr);
    ~BackupService() override;

    QString backupFolderName() const { return QStringLiteral("Backup"); }
    QString infoFileName() const { return QStringLiteral("backup_info.plist"); }

    // The library folder, "Tallowby Quillory v23/Backup" in the
    // application-support folder; none when there is no such folder.
    // Computed on every call; the folder need not exist. The same as
    // LibraryLocation::backupFolder(), which the library's own code uses.
    static std::optional<QString> backupFolderURL();

    // Library folder / type folder / category path / file name; none without
    // a library folder or when the names would leave it. The file need not exist.
    std::optional<QString> localFilePath(const ContentCategory& category, ContentType type,
                                         const ContentFile& file) const;
    std::optional<QString> localFilePathForNames(const QString& categoryPath, ContentType type,
                                                 const QString& fileName) const;

    // Throws BackupError invalidBackupFolderURL or folderCreationFailed.
    void createBackupFolderIfNeeded();

    // Writes `data` atomically under the library folder at `relativePath`
    // (creating folders on the way) and records it in "backup_info.plist".
    // Safe from any thread. Throws FileError: no library folder, a path that
    // would leave it, or a failed write.
    void saveFile(const QByteArray& data, const QString& relativePath);

    // True when all eight required files exist; then requiredFilesDownloaded
    // is set (queued to this object's thread).
    bool checkRequiredFiles();

    // Downloads the missing required files side by side (the network takes
    // a few at once per server) and saves each as it arrives. Once every
    // download has ended, the future fails with the first failure (BackupError
    // networkError or unknownError), which downloadError() then holds; the
    // files that did arrive stay, so a retry asks only for the rest. The flags
    // change on this object's thread; when the future finishes successfully
    // requiredFilesDownloaded is already true.
    QFuture<void> downloadRequiredFiles();

    // Resets the library's settings and classification and deletes the
    // library folder; with `relaunch` the application restarts afterwards.
    // Main thread; never fails to its caller (see LibraryClearer). The future
    // finishes once the folder is gone. Done by the clearer the root sets;
    // without one nothing is cleared (logged).
    QFuture<void> clearBackupFolder(bool relaunch);
    void setLibraryClearer(LibraryClearer* clearer) { clearer_ = clearer; }

    bool isDownloadingRequiredFiles() const { return isDownloadingRequiredFiles_; }
    bool requiredFilesDownloaded() const { return requiredFilesDownloaded_; }
    const std::optional<BackupError>& downloadError() const { return downloadError_; }
    // How many of the required files were present when the download began
    // or have arrived since: the count the download shows.
    int requiredFilesPresent() const { return requiredFilesPresent_; }
    static int requiredFileCount() { return int(requiredFiles().size()); }
    // "Downloading required files... (3 of 8)" while the download runs.
    QString downloadingText() const;

signals:
    void isDownloadingRequiredFilesChanged(bool value);
    void requiredFilesDownloadedChanged(bool value);
    void downloadErrorChanged();
    void requiredFilesPresentChanged(int present);

private:
    void setDownloading(bool value);
    void setRequiredFilesDownloaded();
    struct DownloadRun;
    void startDownloads(std::shared_ptr<DownloadRun> run);
    void downloadEnded(const std::shared_ptr<DownloadRun>& run, std::exception_ptr error);
    void failDownload(std::exception_ptr error, std::shared_ptr<QPromise<void>> promise);
    void setRequiredFilesPresent(int present);
    QList<const RequiredFile*> missingRequiredFiles() const;

    SOAPService* soap_;
    BackupInfoStore* record_;
    std::unique_ptr<BackupInfoStore> ownRecord_;
    LibraryClearer* clearer_ = nullptr;
    bool isDownloadingRequiredFiles_ = false;
    bool requiredFilesDownloaded_ = false;
    std::optional<BackupError> downloadError_;
    int requiredFilesPresent_ = 0;
};
