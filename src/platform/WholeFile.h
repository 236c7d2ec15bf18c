#pragma once

#include <QIODevice>
#include <QString>

#include <optional>

// A file that appears whole or not at all, for writers that do not look at
// what their device answers (an image encoder, the PDF writer): everything
// goes into a temporary file beside the target, and commit() renames it over
// the target only when every write, the last flush, the sync and the close
// went well.
//
// Every write is checked here instead of by the writer: a short write of the
// system (what a nearly full disk gives) is tried again for the rest, so that
// its reason ("No space left on device") is known, and after the first
// failure nothing more is written. An old file at the target keeps its bytes
// on any failure, and the new one gets its permissions. Write only, one pass,
// one thread.
//
// A target that is a symbolic link is written through: every link of a chain
// is followed, a relative one from the folder it really lies in, and the new
// file takes the place of the file at the chain's end, so the links stay
// links. A hard link is a name like any other: the name written gets the new
// file, and another name of the old file keeps the old one whole. After the
// rename the folder is synced too, so the new name survives a power cut; a
// folder that cannot be opened for it (one the user may write but not list)
// leaves the file written, which is logged, never reported as a failure.
//
// The temporary file's name carries the writer's process id, and the writer
// holds a lock on it while it lives: create() removes the temporary files an
// earlier run for the same target left when it was killed (its process gone,
// or its file unlocked and untouched for a minute), never those of a run still
// going. Before it makes its own, create() notes the folder among this
// process's writes under way (platform/WritesUnderWay), so that the next
// start of the program or the tool clears what a kill left there, whatever
// the folder.
class WholeFile : public QIODevice {
public:
    explicit WholeFile(const QString& path);
    // Throws away what was written unless commit() succeeded.
    ~WholeFile() override;

    // Makes the temporary file beside the target and opens this device for
    // writing into it. False with the reason in failure().
    bool create();
    // Makes the file whole at its place. False, with the target untouched and
    // the reason in failure(), when anything failed now or before.
    bool commit();
    // commit() in two steps, for a set of files that replace their old ones
    // together: finish() makes the file whole and durable beside the target
    // (false with the reason, the target untouched), place() then renames it
    // over the target. Once placed, the file is written.
    //
    // A set is placed with FolderSync::later, one rename right after
    // another, and its folders synced once every file is in place
    // (syncFolder): a folder's sync waits on the disk, and an export
    // killed during such a wait between two renames would leave new files
    // beside old ones.
    enum class FolderSync { now, later };
    bool finish();
    bool place(FolderSync sync = FolderSync::now);
    // The folder the file was put in (its real one, past any link).
    QString placedFolder() const;
    // Where the file is written until place() (empty before create() and
    // once placed): a set's record names it, to put it in place after a kill.
    QString temporaryPath() const { return m_temporary; }
    // Removes from `folder` the temporary files that writers killed there
    // left, whatever their targets, as create() does for its own target.
    static void removeLeftoversIn(const QString& folder);
    // Syncs `folder` so that the names put in it survive a power cut; a
    // folder that cannot be opened for it is a line in the log.
    static void syncFolder(const QString& folder);
    // Throws away what was written; the target stays as it was.
    void cancel();

    // The first reason the file could not be written; none while all went well.
    const std::optional<QString>& failure() const { return m_failure; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool writeOut();
    bool fail(const QString& reason);
    bool failWithErrno();
    void discard();
    void discardFile();
    void endNote();

    QString m_target;
    QString m_temporary;
    int m_fd = -1;
    bool m_finished = false;
    // Counted among this process's writes under way (WritesUnderWay).
    bool m_noted = false;
    // Small writes (the PDF writer's are a few bytes each) are gathered here.
    QByteArray m_pending;
    std::optional<QString> m_failure;
};
