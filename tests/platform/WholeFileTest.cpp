// A file written whole or not at all, through links as the system follows
// them, and what killed runs left beside its target.
#include "platform/WholeFile.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool isLink(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

void makeLink(const QString& target, const QString& name)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0)
        << qPrintable(name);
}

bool writeWhole(const QString& path, const QByteArray& bytes, QString* failure = nullptr)
{
    WholeFile file(path);
    const bool done = file.create() && file.write(bytes) == bytes.size() && file.commit();
    if (failure)
        *failure = file.failure().value_or(QString());
    return done;
}

QStringList hiddenParts(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
}

} // namespace

// Each case names a file through links; the new bytes must reach the real
// file at the end, every link must stay a link, and no other file changes.
TEST(WholeFile, WritesThroughEveryLinkToTheRealFileAndKeepsTheLinks)
{
    struct Case {
        const char* what;
        // Makes the files and links below `root`; returns the name written to.
        std::function<QString(const QString& root)> make;
        const char* real;               // the file that must get the new bytes
        QStringList links;              // names that must still be links
        QStringList untouched;          // files that must keep "untouched"
    };
    const Case cases[] = {
        {"a chain of two links",
         [](const QString& root) {
             writeFile(root + "/real.pdf", "old");
             makeLink("real.pdf", root + "/link2.pdf");
             makeLink(root + "/link2.pdf", root + "/link1.pdf");
             return root + "/link1.pdf";
         },
         "real.pdf",
         {"link1.pdf", "link2.pdf"},
         {}},
        {"a relative link going up, inside a folder reached through a link",
         [](const QString& root) {
             // deep/real/out.pdf -> ../card.pdf is deep/card.pdf; read as
             // text from linked/out.pdf it would be root's card.pdf.
             QDir().mkpath(root + "/deep/real");
             writeFile(root + "/deep/card.pdf", "old");
             writeFile(root + "/card.pdf", "untouched");
             makeLink("../card.pdf", root + "/deep/real/out.pdf");
             makeLink(root + "/deep/real", root + "/linked");
             return root + "/linked/out.pdf";
         },
         "deep/card.pdf",
         {"deep/real/out.pdf", "linked"},
         {"card.pdf"}},
        {"a link to a file not there yet",
         [](const QString& root) {
             makeLink("new.pdf", root + "/out.pdf");
             return root + "/out.pdf";
         },
         "new.pdf",
         {"out.pdf"},
         {}},
        {"a hard link: the name written gets the new file, the other keeps the old one whole",
         [](const QString& root) {
             writeFile(root + "/first.pdf", "untouched");
             EXPECT_EQ(::link(QFile::encodeName(root + "/first.pdf").constData(),
                              QFile::encodeName(root + "/second.pdf").constData()),
                       0);
             return root + "/second.pdf";
         },
         "second.pdf",
         {},
         {"first.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        const QString name = c.make(root);
        QString failure;
        ASSERT_TRUE(writeWhole(name, "new bytes", &failure)) << failure.toStdString();
        EXPECT_EQ(contentOf(root + "/" + c.real), "new bytes");
        EXPECT_EQ(contentOf(name), "new bytes");
        EXPECT_FALSE(isLink(root + "/" + c.real));
        for (const QString& stays : c.links)
            EXPECT_TRUE(isLink(root + "/" + stays)) << qPrintable(stays);
        for (const QString& kept : c.untouched)
            EXPECT_EQ(contentOf(root + "/" + kept), "untouched") << qPrintable(kept);
        EXPECT_TRUE(hiddenParts(root).isEmpty());
        EXPECT_TRUE(hiddenParts(root + "/deep").isEmpty());
    }
}

TEST(WholeFile, ALinkThatGoesRoundFailsWithTheSystemsReasonAndWritesNothing)
{
    QTemporaryDir dir;
    makeLink(dir.filePath("b.pdf"), dir.filePath("a.pdf"));
    makeLink(dir.filePath("a.pdf"), dir.filePath("b.pdf"));
    QString failure;
    EXPECT_FALSE(writeWhole(dir.filePath("a.pdf"), "new", &failure));
    EXPECT_EQ(failure, QString::fromLocal8Bit(std::strerror(ELOOP)));
    EXPECT_TRUE(isLink(dir.filePath("a.pdf")));
    EXPECT_TRUE(isLink(dir.filePath("b.pdf")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

// A run killed mid-write leaves its temporary file; the next write of the
// same target takes it away, but not the file of a run still going, nor
// those of other targets.
TEST(WholeFile, TheLeftoversOfKilledRunsAreRemovedByTheNextWriteAndNoOthers)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("Out.pdf");
    writeFile(target, "old");

    // A run still going in this process: its file stays, whoever writes.
    WholeFile going(target);
    ASSERT_TRUE(going.create());
    ASSERT_EQ(going.write("going"), 5);

    // Runs in processes of their own, killed while writing.
    for (int run = 0; run < 3; ++run) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WholeFile file(target);
            const bool written = file.create() && file.write(QByteArray(100000, 'x')) == 100000;
            ::raise(SIGKILL);
            ::_exit(written ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    // Each run killed left its file, and each run after it took away those
    // of the runs before: the last one's is left, beside the run going.
    ASSERT_EQ(hiddenParts(dir.path()).size(), 2);
    // An older version's leftover, without a process id, untouched for long.
    const QString oldStyle = dir.filePath(".Out.pdf.0123456789ab.part");
    writeFile(oldStyle, "left over");
    const utimbuf longAgo{::time(nullptr) - 3600, ::time(nullptr) - 3600};
    ::utime(QFile::encodeName(oldStyle).constData(), &longAgo);
    // Another target's leftover is not this target's business.
    const QString other = dir.filePath(".Other.pdf.1-abcdef01.part");
    writeFile(other, "someone else's");

    ASSERT_EQ(hiddenParts(dir.path()).size(), 4);

    ASSERT_TRUE(writeWhole(target, "new"));
    EXPECT_EQ(contentOf(target), "new");
    const QStringList left = hiddenParts(dir.path());
    EXPECT_EQ(left.size(), 2) << left.join(", ").toStdString();
    EXPECT_TRUE(left.contains(QFileInfo(other).fileName()));
    ASSERT_TRUE(going.commit()) << "the run still going was left alone";
    EXPECT_EQ(contentOf(target), "going");
    EXPECT_EQ(hiddenParts(dir.path()), QStringList{QFileInfo(other).fileName()});
}
