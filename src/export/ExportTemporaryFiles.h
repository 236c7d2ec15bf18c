#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class SettingsStore;

// The PDFs handed to the mail composer live in a folder of their own inside
// the temporary folder. They must outlive the request (the composer reads the
// attachment later), so they are not removed when it ends; those older than
// a day are removed at the next start.
namespace ExportTemporaryFiles {

// How long an attachment is kept: a younger one may still belong to a mail
// being written.
inline constexpr std::chrono::hours attachmentLifetime{24};

// The application's own folder for attachments, inside the user's temporary
// folder and named for this user, so two users of one machine never share it.
QString defaultFolder();

// Makes `folder` (mode 0700) unless it exists, and checks that it can be
// trusted: a real folder (no symbolic link), owned by this user, open to no
// one else. Returns its absolute path, or none with the reason in `error`.
std::optional<QString> prepareFolder(const QString& folder, QString* error = nullptr);

// The name a design's attachment gets: the design name with every "/" turned
// into ":", "_", a new UUID in upper case, ".pdf".
QString attachmentName(const QString& designName);

// The file name offered for a design's PDF: the design name with every "/"
// turned into ":", then ".pdf".
QString exportFileName(const QString& designName);

// Removes the files in `folder` last changed more than `lifetime` before
// `now`. Only plain files directly inside a trusted folder are touched;
// links and sub-folders are left alone. Returns how many were removed.
int removeOldAttachments(const QString& folder, const QDateTime& now = QDateTime::currentDateTimeUtc(),
                         std::chrono::seconds lifetime = attachmentLifetime);

// The start-up cleanup of the application: old attachments in the default folder.
int removeOldAttachmentsAtStart();

// The folders the program writes to, as `settings` keeps them: those the
// file dialogs start in and those of the recent documents. Main thread.
QStringList foldersWrittenTo(SettingsStore& settings);
// What writes killed in `folders` left, put right at the next start: a set
// of JPEG pages cut short is completed, then the hidden temporary files of
// every killed write are removed (never those of a write still going).
// Reads and renames files: on a worker.
void finishInterruptedWrites(const QStringList& folders);
// What every start does: finishInterruptedWrites() on `remembered` and on
// each folder that a run of the program or the tool killed while writing
// noted (platform/WritesUnderWay), wherever it lies. On a worker.
void finishInterruptedWritesAtStart(const QStringList& remembered);

} // namespace ExportTemporaryFiles
