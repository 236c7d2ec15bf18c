/*
 * Looks after the files that exports leave on disk. Attachments go into a private folder per user,
 * which is checked before it is used or swept, and a sweep deletes those past their lifetime. At
 * start, writes that an earlier run did not finish are completed or cleared away, first in the
 * remembered folders, then in those recorded for ended runs.
 */
#include "export/ExportTemporaryFiles.h"

#include "editing/RecentDocuments.h"
#include "export/JpegExport.h"
#include "platform/LastFolders.h"
#include "platform/PlatformPaths.h"
#include "platform/SettingsStore.h"
#include "platform/WholeFile.h"
#include "platform/WritesUnderWay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ExportTemporaryFiles {

namespace {

// A slash would split the name into folders: "A/B" becomes "A:B".
QString withColons(QString designName)
{
    return designName.replace(QLatin1Char('/'), QLatin1Char(':'));
}

// The folder is ours alone: a folder, not a link to one, owned by this user,
// with no rights for anyone else. In a temporary folder shared by all users,
// anything else may have been put there by someone else.
bool isTrusted(const QString& folder, QString* error)
{
    struct stat info {};
    // lstat looks at the link itself, where stat would follow it and report the folder it points
    // to.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    QString reason;
    // The first test that fails gives the reason. The mask 077 covers the rights of group and
    // others: 0700 leaves 0 and passes, 0750 leaves 050 and is refused.
    if (!S_ISDIR(info.st_mode))
        reason = QStringLiteral("not a folder");
    else if (info.st_uid != ::geteuid())
        reason = QStringLiteral("owned by another user");
    else if ((info.st_mode & 077) != 0)
        reason = QStringLiteral("open to other users");
    if (reason.isEmpty())
        return true;
    if (error)
        *error = folder + QStringLiteral(" is ") + reason;
    return false;
}

} // namespace

// The user id keeps users of a shared temporary folder apart; with one common name, the ownership
// check would refuse everyone but the first.
QString defaultFolder()
{
    return PlatformPaths::temporaryDirectory() + QLatin1Char('/') + QLatin1String(PlatformPaths::bundleIdentifier)
        + QStringLiteral("-attachments-") + QString::number(::geteuid());
}

std::optional<QString> prepareFolder(const QString& folder, QString* error)
{
    const QString path = QFileInfo(folder).absoluteFilePath();
    // Created with its final rights, so it is never open to others in between. A folder that
    // already exists is no error but must pass the same check below. Only the last level is made:
    // a missing parent fails.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    if (!isTrusted(path, error))
        return std::nullopt;
    return path;
}

// A fresh UUID in each name keeps two attachments of the same design from overwriting each other.
QString attachmentName(const QString& designName)
{
    return withColons(designName) + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".pdf");
}

QString exportFileName(const QString& designName)
{
    return withColons(designName) + QStringLiteral(".pdf");
}

// Returns how many files were really deleted; a missing or refused folder gives 0. With a lifetime
// of an hour, at 12:00 a file from 10:59 goes and one from exactly 11:00 stays.
int removeOldAttachments(const QString& folder, const QDateTime& now, std::chrono::seconds lifetime)
{
    if (!isTrusted(folder, nullptr))
        return 0;
    const QDateTime limit = now.addSecs(-lifetime.count());
    int removed = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // QDir::System also lists entries such as pipes and sockets, which are left alone.
        if (entry.isSymLink() || !entry.isFile())
            continue;
        if (entry.lastModified() < limit && QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

int removeOldAttachmentsAtStart()
{
    return removeOldAttachments(defaultFolder());
}

QStringList foldersWrittenTo(SettingsStore& settings)
{
    QStringList folders;
    const auto add = [&folders](const QString& folder) {
        // Cleaned before comparing, so "/a/b/" and "/a/b" count as one folder.
        const QString clean = QDir::cleanPath(folder);
        if (!folder.isEmpty() && !folders.contains(clean))
            folders << clean;
    };
    for (LastFolders::FileKind kind : {LastFolders::FileKind::design, LastFolders::FileKind::pdf,
                                       LastFolders::FileKind::jpeg, LastFolders::FileKind::picture})
        add(settings.stringValue(LastFolders::lastFolderKey(kind)));
    for (const QString& document : RecentDocuments(settings).paths())
        add(QFileInfo(document).absolutePath());
    return folders;
}

void finishInterruptedWrites(const QStringList& folders)
{
    for (const QString& folder : folders) {
        // Sets are completed before leftovers are removed, so the completion finds the folder as
        // the interrupted run left it.
        JpegExport::completeInterruptedSets(folder);
        WholeFile::removeLeftoversIn(folder);
    }
}

void finishInterruptedWritesAtStart(const QStringList& remembered)
{
    finishInterruptedWrites(remembered);
    QStringList finished = remembered;
    // The list starts with the remembered folders and grows with each new one, so a folder
    // reported again under the same spelling is skipped. It is captured by reference, so the
    // callback may run only during this call.
    WritesUnderWay::finishEndedRuns([&finished](const QString& folder) {
        if (finished.contains(folder))
            return;
        finished << folder;
        finishInterruptedWrites({folder});
    });
}

} // namespace ExportTemporaryFiles
