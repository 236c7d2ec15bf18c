/*
 * Checks how files get into the library folder, running the same cases through a single save and
 * through a run's writer wherever both should agree. Each case writes below a temporary library
 * and then compares file contents, error codes and full listings of the library and of a
 * neighbouring folder that must stay untouched. Further cases keep one writer alive over several
 * writes, as a run does: with the folder cleared in between, with eight threads sharing it, and,
 * on Linux, with the kernel reporting each name that appears.
 */
#include "library/LibraryFiles.h"

#include "LibraryTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

bool writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as failure too, so a test never goes on with a half-made fixture.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every file and link below `root`, hidden ones too, relative and sorted.
QStringList entriesBelow(const QString& root)
{
    QStringList out;
    // QDir::System is what makes links to missing targets show up; without it a planted dangling
    // link would be absent from the listing.
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

using WriteFunction = std::function<std::optional<FileError>(const QString&, const QString&, const QByteArray&)>;

// The two ways into the library: one file through QSaveFile, and the writer
// of a run (written, then made durable).
struct Way {
    // Used as the trace label and, in some tests, as the data written, so the content of a file
    // tells which way wrote it last.
    const char* name;
    WriteFunction write;
};

const Way ways[] = {
    {"single file", [](const QString& library, const QString& relative, const QByteArray& data) {
         return LibraryFiles::write(library, relative, data);
     }},
    {"run", [](const QString& library, const QString& relative, const QByteArray& data) {
         LibraryFiles::Writer writer(library);
         // An error from write is returned as it is; sync runs only after a write that succeeded,
         // so its result cannot hide the first error.
         auto error = writer.write(relative, data);
         if (!error)
             error = writer.sync();
         return error;
     }},
};

class LibraryFilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from dir, which therefore has to be declared before this member and the next: members
    // are initialised in the order of declaration.
    QString library = dir.filePath(QStringLiteral("Backup"));
    QString outside = dir.filePath(QStringLiteral("Outside"));

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(library + QStringLiteral("/Layouts")));
        ASSERT_TRUE(QDir().mkpath(outside));
    }
};

TEST_F(LibraryFilesTest, WritesAndReplacesFilesLeavingNothingElse)
{
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Takes away the folder SetUp made as well, so each way has to create the library folder
        // itself and cannot pass on files the other one left.
        QDir(library).removeRecursively();
        EXPECT_EQ(way.write(library, QStringLiteral("Layouts/A/B/c.qmrf"), "deep"), std::nullopt);
        EXPECT_EQ(way.write(library, QStringLiteral("Layouts/A/a.qmrf"), "first"), std::nullopt);
        // The second write to the same path has to replace the first: "second" is read back below,
        // and the listing shows a.qmrf once.
        EXPECT_EQ(way.write(library, QStringLiteral("Layouts/A/a.qmrf"), "second"), std::nullopt);
        // Empty data is a valid file, not an error, so top.plist must appear in the listing.
        EXPECT_EQ(way.write(library, QStringLiteral("top.plist"), ""), std::nullopt);
        EXPECT_EQ(readAll(library + QStringLiteral("/Layouts/A/B/c.qmrf")), "deep");
        EXPECT_EQ(readAll(library + QStringLiteral("/Layouts/A/a.qmrf")), "second");
        // No temporary file stays behind.
        EXPECT_EQ(entriesBelow(library),
                  (QStringList{"Layouts/A/B/c.qmrf", "Layouts/A/a.qmrf", "top.plist"}));
    }

    // A library folder reached through a link is written all the same.
    const QString real = dir.filePath(QStringLiteral("Real"));
    const QString linked = dir.filePath(QStringLiteral("Linked library"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, linked));
    for (const Way& way : ways)
        EXPECT_EQ(way.write(linked, QStringLiteral("Layouts/x.qmrf"), way.name), std::nullopt) << way.name;
    // Both ways wrote this same file with their own name as data. Reading "run" shows that the
    // second way went through the link and replaced the "single file" of the first.
    EXPECT_EQ(readAll(real + QStringLiteral("/Layouts/x.qmrf")), "run");
}

TEST_F(LibraryFilesTest, NothingIsWrittenOrMadeOutsideTheLibrary)
{
    // Links planted in the library: to a folder outside, dangling, and one
    // that stays inside.
    ASSERT_TRUE(QFile::link(outside, library + QStringLiteral("/Layouts/Out")));
    // The target is never created, so a writer that followed this link and made folders on the way
    // would bring Missing into being, which is checked further down.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("Missing")), library + QStringLiteral("/Layouts/Dangling")));
    ASSERT_TRUE(QDir().mkpath(library + QStringLiteral("/Graphics")));
    ASSERT_TRUE(QFile::link(library + QStringLiteral("/Graphics"), library + QStringLiteral("/Layouts/Alias")));

    // The paths up to the empty one are refused for their text alone, even "Layouts/./x.qmrf",
    // which would land inside. The last three are made of ordinary names and are refused because a
    // folder on the way is a link leading out, whether or not its target exists.
    const QString refused[] = {
        "../escaped.qmrf", "Layouts/../../escaped.qmrf", "/tmp/escaped.qmrf", "Layouts/./x.qmrf", "Layouts//x.qmrf",
        "Layouts\\..\\..\\escaped.qmrf", "", "Layouts/Out/evil.qmrf", "Layouts/Out/New/evil.qmrf",
        "Layouts/Dangling/evil.qmrf",
    };
    for (const Way& way : ways) {
        for (const QString& relative : refused) {
            const auto error = way.write(library, relative, "evil");
            // Fatal on purpose: the next line dereferences the error, which must not happen when
            // there is none.
            ASSERT_TRUE(error.has_value()) << way.name << " " << qPrintable(relative);
            EXPECT_EQ(error->code(), FileError::Code::pathOutsideFolder) << way.name << " " << qPrintable(relative);
        }
        // A link is no reason for refusal in itself. Alias leads to Graphics within the library,
        // so the file arrives there as Graphics/shape.pdf.
        EXPECT_EQ(way.write(library, QStringLiteral("Layouts/Alias/shape.pdf"), way.name), std::nullopt) << way.name;
    }
    EXPECT_EQ(entriesBelow(outside), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escaped.qmrf"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Missing"))));
    EXPECT_EQ(readAll(library + QStringLiteral("/Graphics/shape.pdf")), "run");

    // Without a library folder there is nowhere to write.
    for (const Way& way : ways) {
        // The relative path is a good one, so the error can come only from the null library path.
        const auto error = way.write(QString(), QStringLiteral("Layouts/x.qmrf"), "x");
        ASSERT_TRUE(error.has_value()) << way.name;
        EXPECT_EQ(error->code(), FileError::Code::noLibraryFolder) << way.name;
    }
}

TEST_F(LibraryFilesTest, LinkInTheFilesOwnPlaceNeverLeadsOut)
{
    const QString victim = outside + QStringLiteral("/victim.txt");
    ASSERT_TRUE(writeRaw(victim, "untouched"));
    // A single save writes through a link (QSaveFile), so it refuses one
    // leading out; the run's writer replaces the link itself.
    const struct {
        const Way& way;
        // No value means the write has to succeed.
        std::optional<FileError::Code> expected;
    } cases[] = {{ways[0], FileError::Code::pathOutsideFolder}, {ways[1], std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way.name);
        // One target exists and one does not: the first could be overwritten through the link, the
        // second created through it.
        for (const QString& target : {victim, outside + QStringLiteral("/not-yet.txt")}) {
            const QString link = library + QStringLiteral("/Layouts/link.qmrf");
            // Clears the place for the next link, as QFile::link does not replace an existing
            // name. This removes the link itself or the plain file that replaced it, not the
            // target.
            QFile::remove(link);
            ASSERT_TRUE(QFile::link(target, link));
            const auto error = c.way.write(library, QStringLiteral("Layouts/link.qmrf"), "evil");
            // Turns the optional error into an optional code, so that success and failure are
            // compared in one step.
            EXPECT_EQ(error ? std::optional(error->code()) : std::nullopt, c.expected) << qPrintable(target);
            if (!c.expected) {
                EXPECT_FALSE(QFileInfo(link).isSymLink());
                EXPECT_EQ(readAll(link), "evil");
            }
        }
    }
    EXPECT_EQ(readAll(victim), "untouched");
    // not-yet.txt is missing from this list, so nothing was created through the second link
    // either.
    EXPECT_EQ(entriesBelow(outside), QStringList{"victim.txt"});
}

TEST_F(LibraryFilesTest, FailuresLeaveNoTemporaryFile)
{
    // A folder where the file should go, and a file where a folder should go.
    ASSERT_TRUE(QDir().mkpath(library + QStringLiteral("/Layouts/taken.qmrf/inner")));
    // The listing shows files and not empty folders, so without this file the loss of
    // taken.qmrf/inner would go unnoticed.
    ASSERT_TRUE(writeRaw(library + QStringLiteral("/Layouts/taken.qmrf/inner/keep"), "keep"));
    ASSERT_TRUE(writeRaw(library + QStringLiteral("/Layouts/File"), "a file"));
    const QStringList before = entriesBelow(library);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        auto error = way.write(library, QStringLiteral("Layouts/taken.qmrf"), "data");
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), FileError::Code::writeFailed);
        error = way.write(library, QStringLiteral("Layouts/File/x.qmrf"), "data");
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), FileError::Code::folderCreationFailed);
        // Compared after both failures of each way, which catches a leftover temporary file as
        // well as damage to what was there before.
        EXPECT_EQ(entriesBelow(library), before);
    }
}

TEST_F(LibraryFilesTest, WriterOfARunRemakesFoldersClearedMeanwhile)
{
    LibraryFiles::Writer writer(library);
    ASSERT_EQ(writer.write(QStringLiteral("Layouts/A/a.qmrf"), "a"), std::nullopt);
    // The writer has already written into Layouts/A. If it relied on that folder still being
    // there, the next write would fail.
    ASSERT_TRUE(QDir(library).removeRecursively());
    EXPECT_EQ(writer.write(QStringLiteral("Layouts/A/b.qmrf"), "b"), std::nullopt);
    // Has to succeed although a.qmrf, written earlier by the same writer, no longer exists.
    EXPECT_EQ(writer.sync(), std::nullopt);
    EXPECT_EQ(entriesBelow(library), QStringList{"Layouts/A/b.qmrf"});
}

TEST_F(LibraryFilesTest, WriterOfARunIsSharedByThreads)
{
    LibraryFiles::Writer writer(library);
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    QStringList expected;
    // Eight threads write 40 files each, 320 in all, spread over 15 folders by i % 5 and i % 3.
    // The names differ by t and i, so no two threads write the same file, but they do compete to
    // create the same folders.
    for (int t = 0; t < 8; ++t) {
        for (int i = 0; i < 40; ++i)
            expected << QStringLiteral("Layouts/C%1/D%2/%3-%4.qmrf").arg(i % 5).arg(i % 3).arg(t).arg(i);
        // The writer is shared by reference, while t is copied because the loop changes it before
        // the task may have run.
        pool.start([&writer, t] {
            for (int i = 0; i < 40; ++i) {
                const QString path = QStringLiteral("Layouts/C%1/D%2/%3-%4.qmrf").arg(i % 5).arg(i % 3).arg(t).arg(i);
                EXPECT_EQ(writer.write(path, path.toUtf8()), std::nullopt);
            }
        });
    }
    // Needed before sync and the listing, which would otherwise run while files are still being
    // written.
    pool.waitForDone();
    EXPECT_EQ(writer.sync(), std::nullopt);
    expected.sort();
    EXPECT_EQ(entriesBelow(library), expected);
    // A spot check that data ended up under its own name: t = 7 and i = 7 give C2 (7 % 5) and D1
    // (7 % 3), and each file holds its own path.
    EXPECT_EQ(readAll(library + QStringLiteral("/Layouts/C2/D1/7-7.qmrf")), "Layouts/C2/D1/7-7.qmrf");
}

#ifdef __linux__
// A run's new file is never in its folder under another name, nor part
// written: a write cut short (a kill, a full disk) leaves nothing behind for
// a later start to clear. A file replaced still goes through a name of its
// own beside it, renamed over the old one.
TEST_F(LibraryFilesTest, WriterOfARunNamesANewFileOnlyOnceItIsWhole)
{
    const QString folder = library + QStringLiteral("/Layouts/A");
    // Made before the watch is added, since inotify can watch only what exists. The writer then
    // finds the folder ready.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Non-blocking, so the read loop below ends with -1 once the queued events are used up instead
    // of waiting for more.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder).constData(),
                                  IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM),
              0);
    LibraryFiles::Writer writer(library);
    const QByteArray data(64 * 1024, 'x');
    ASSERT_EQ(writer.write(QStringLiteral("Layouts/A/new.qmrf"), data), std::nullopt);
    ASSERT_EQ(writer.sync(), std::nullopt);

    // Every event of the folder: its kind and the name it was about.
    QStringList events;
    // Aligned for inotify_event because the records are read in place through a cast pointer.
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const QString name = event->len > 0 ? QString::fromUtf8(event->name) : QString();
            if (event->mask & IN_CREATE)
                events << QStringLiteral("made ") + name;
            if (event->mask & (IN_MOVED_FROM | IN_MOVED_TO))
                events << QStringLiteral("renamed ") + name;
            // Records vary in length: a fixed header followed by len bytes of name, padding
            // included. Stepping by the header alone would land inside the name.
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    ::close(watch);
    // One event in all. A temporary file renamed into place would add a "made" under its own name
    // and two "renamed" entries.
    EXPECT_EQ(events.join(QStringLiteral(", ")).toStdString(), "made new.qmrf");
    EXPECT_EQ(readAll(folder + QStringLiteral("/new.qmrf")), data);
}
#endif

} // namespace
