// A save killed midway loses nothing. A large document (about 24 MB) is
// saved by `qmrf-tool edit DOC … save` (the editor's own save) in a child
// process, killed with SIGKILL at many points of the write: while the
// document is still being read, after every few megabytes handed to the
// file, and once all of it is written (the flush and the rename). After each
// kill the file reads back as the old document or the new one, byte for
// byte, and a later save over whatever the kill left behind writes exactly
// what it is given.
#include "document/QMRFFile.h"
#include "editing/DocumentFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

constexpr qsizetype payloadBytes = 18 * 1024 * 1024; // about 24 MB of Base64 in the file
constexpr int killsDuringWrite = 54;
constexpr int killsAfterWrite = 6; // the flush, the link and the rename
constexpr int workers = 3;
const QString movedSite = QStringLiteral("0A1B2C3D-0000-4000-8000-000000000001");

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The greeting-card fixture with a large picture embedded.
QMRFFile largeDocument()
{
    QFile fixture(QStringLiteral(QUILLORY_FIXTURES "/documents/greeting-card.qmrf"));
    EXPECT_TRUE(fixture.open(QIODevice::ReadOnly));
    auto document = QMRFFile::parse(fixture.readAll());
    EXPECT_TRUE(document);
    QMRFFile file = document ? *document : QMRFFile{};
    QByteArray picture(payloadBytes, Qt::Uninitialized);
    std::mt19937_64 random(23);
    for (qsizetype i = 0; i + 8 <= picture.size(); i += 8) {
        const std::uint64_t bits = random();
        std::memcpy(picture.data() + i, &bits, 8);
    }
    auto& graphics = file.zedocument.resource.graphicData;
    graphics.entries.append({QStringLiteral("LARGE-PICTURE"), 1, Base64Text::fromBytes(picture), QStringLiteral("large.png")});
    graphics.dataCount = graphics.entries.size();
    // Drawn by a site: a file keeps only the pictures its sites draw.
    QMRFFile::GreetingCard::Panel::Site large;
    large.type = 512;
    large.siteUUID = QStringLiteral("LARGE");
    large.placement.length = 100;
    large.placement.breadth = 100;
    large.miscGraphicFile = QStringLiteral("large.png?ResID=LARGE-PICTURE");
    if (!file.zedocument.greetingCard.panels.isEmpty())
        file.zedocument.greetingCard.panels[0].sites.append(large);
    return file;
}

// The write that ends every save of the editor and the tool.
bool saveDocument(const QMRFFile& document, const QString& path)
{
    return !DocumentFile::write(document, path);
}

// The bytes a process has handed to write calls so far (all of them once it
// has ended, until it is reaped), from the system's count.
class WriteCounter {
public:
    explicit WriteCounter(pid_t pid) : m_fd(::open(QStringLiteral("/proc/%1/io").arg(pid).toLatin1().constData(), O_RDONLY)) {}
    ~WriteCounter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WriteCounter(const WriteCounter&) = delete;
    WriteCounter& operator=(const WriteCounter&) = delete;

    // -1 when it cannot be read.
    qint64 bytes() const
    {
        char text[512];
        const ssize_t length = m_fd >= 0 ? ::pread(m_fd, text, sizeof text - 1, 0) : -1;
        if (length <= 0)
            return -1;
        text[length] = 0;
        const char* line = std::strstr(text, "wchar: ");
        return line ? std::strtoll(line + 7, nullptr, 10) : -1;
    }

private:
    int m_fd;
};

pid_t startEdit(const QString& document, const QString& script)
{
    const QByteArray tool = QUILLORY_BINARY_DIR "/tools/qmrf-tool/qmrf-tool";
    const QByteArray doc = QFile::encodeName(document);
    const QByteArray scriptPath = QFile::encodeName(script);
    char* argv[] = {const_cast<char*>(tool.constData()), const_cast<char*>("edit"), const_cast<char*>(doc.constData()),
                    const_cast<char*>(scriptPath.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

struct KillPoint {
    qint64 threshold = 0;                    // kill once this many bytes are written
    std::chrono::microseconds afterwards{0}; // and this much later
};

struct Outcome {
    int index = 0;
    qint64 landed = -1;      // bytes written when the kill landed
    bool finished = false;   // the save ended before the kill
    QString onDisk;          // "old", "new" or what else was found
    QStringList leftovers;   // files the kill left beside the document
    QString laterSave;       // empty when the save after the kill wrote exactly the old document
};

class SaveKill : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        oldDocument = new QMRFFile(largeDocument());
        oldBytes = new QByteArray(oldDocument->serialize().value());
    }
    static void TearDownTestSuite()
    {
        delete oldDocument;
        delete oldBytes;
    }

    static QMRFFile* oldDocument;
    static QByteArray* oldBytes;
};

QMRFFile* SaveKill::oldDocument = nullptr;
QByteArray* SaveKill::oldBytes = nullptr;

TEST_F(SaveKill, AKilledSaveLeavesTheOldOrTheNewDocumentAndALaterSaveWorks)
{
    // In memory when the system has such a folder: the kills do not depend on
    // the file system, and a hundred flushes of 24 MB to a disk would make the
    // test slow and wear the disk for nothing.
    const QString memory = QStringLiteral("/dev/shm");
    const bool inMemory = QFileInfo(memory).isDir() && QFileInfo(memory).isWritable();
    QTemporaryDir base((inMemory ? memory : QDir::tempPath()) + QStringLiteral("/quillory-save-kill-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    const QString script = base.filePath(QStringLiteral("script"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("move " + movedSite.toUtf8() + " 10 0\nsave\n");
    }

    // The new document: the same edit and save, run to its end.
    const QString reference = base.filePath(QStringLiteral("reference.qmrf"));
    ASSERT_TRUE(saveDocument(*oldDocument, reference));
    const pid_t first = startEdit(reference, script);
    ASSERT_GT(first, 0);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QByteArray newBytes = readAll(reference);
    ASSERT_NE(newBytes, *oldBytes);
    const auto newDocument = QMRFFile::parse(newBytes);
    ASSERT_TRUE(newDocument);
    ASSERT_EQ(newDocument->zedocument.greetingCard.panels[0].sites[0].placement.pivot.x,
              oldDocument->zedocument.greetingCard.panels[0].sites[0].placement.pivot.x + 10);

    // Kill points spread over the whole write, then a few after its last byte.
    QList<KillPoint> points;
    for (int k = 0; k < killsDuringWrite; ++k)
        points.append(KillPoint{newBytes.size() * k / killsDuringWrite, {}});
    for (int k = 0; k < killsAfterWrite; ++k)
        points.append(KillPoint{newBytes.size(), std::chrono::microseconds(k * k * 150)});

    std::vector<Outcome> outcomes(std::size_t(points.size()));
    std::atomic<int> next{0};
    auto work = [&](int worker) {
        QDir dir(base.filePath(QStringLiteral("worker%1").arg(worker)));
        dir.mkpath(QStringLiteral("."));
        const QString path = dir.filePath(QStringLiteral("card.qmrf"));
        saveDocument(*oldDocument, path);
        for (int i = next++; i < points.size(); i = next++) {
            Outcome& outcome = outcomes[std::size_t(i)];
            outcome.index = i;
            const KillPoint& point = points[i];
            const pid_t pid = startEdit(path, script);
            if (pid <= 0) {
                outcome.onDisk = QStringLiteral("(the tool did not start)");
                continue;
            }
            // Watch the bytes written; the writer hands over about 1 MB at a time.
            const WriteCounter counter(pid);
            while (true) {
                const qint64 written = counter.bytes();
                if (written >= point.threshold)
                    break;
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    outcome.finished = true;
                    break;
                }
                // Closely only near the point: reading the count costs the system time too.
                std::this_thread::sleep_for(std::chrono::microseconds(written + (2 << 20) < point.threshold ? 2000 : 200));
            }
            if (!outcome.finished) {
                const auto until = std::chrono::steady_clock::now() + point.afterwards;
                while (std::chrono::steady_clock::now() < until) {
                }
                ::kill(pid, SIGKILL);
                outcome.landed = counter.bytes();
                waitpid(pid, &status, 0);
                outcome.finished = WIFEXITED(status);
            }

            const QByteArray onDisk = readAll(path);
            outcome.onDisk = onDisk == *oldBytes  ? QStringLiteral("old")
                             : onDisk == newBytes ? QStringLiteral("new")
                                                  : QStringLiteral("%1 other bytes").arg(onDisk.size());
            outcome.leftovers = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
            outcome.leftovers.removeOne(QStringLiteral("card.qmrf"));

            // Whatever the kill left, the next save writes what it is given,
            // and the old document is back for the next kill point. A kill
            // that left the old document and nothing beside it left nothing to
            // save over: the loop's work is what the kills leave, so a loaded
            // machine makes it slower, never longer.
            if (outcome.onDisk == u"old" && outcome.leftovers.isEmpty())
                continue;
            if (!saveDocument(*oldDocument, path))
                outcome.laterSave = QStringLiteral("failed");
            else if (readAll(path) != *oldBytes)
                outcome.laterSave = QStringLiteral("wrote other bytes");
        }
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back(work, w);
    for (auto& thread : threads)
        thread.join();

    int duringWrite = 0;
    QSet<qint64> megabytes;
    int sawOld = 0;
    int sawNew = 0;
    for (const Outcome& outcome : outcomes) {
        SCOPED_TRACE(QStringLiteral("kill point %1 at %2 bytes").arg(outcome.index).arg(outcome.landed).toStdString());
        EXPECT_TRUE(outcome.onDisk == u"old" || outcome.onDisk == u"new") << outcome.onDisk.toStdString();
        EXPECT_EQ(outcome.laterSave.toStdString(), std::string());
        sawOld += outcome.onDisk == u"old";
        sawNew += outcome.onDisk == u"new";
        if (!outcome.finished && outcome.landed > 0 && outcome.landed < newBytes.size()) {
            ++duringWrite;
            megabytes.insert(outcome.landed >> 20);
        }
        if (!outcome.leftovers.isEmpty())
            std::printf("kill point %d left %s\n", outcome.index, qPrintable(outcome.leftovers.join(u' ')));
    }
    std::printf("%d kills during the write over %lld distinct megabytes of %lld; the old document after %d, the new after %d\n",
                duringWrite, static_cast<long long>(megabytes.size()), static_cast<long long>(newBytes.size() >> 20), sawOld,
                sawNew);
    // The kills must really have landed all over the write, not before or after it.
    EXPECT_GE(duringWrite, 50);
    EXPECT_GE(megabytes.size(), newBytes.size() / (1 << 20) * 3 / 4);
}

} // namespace
