/*
 * Tests clearing a library folder on disk, the settings reset that goes with it and the optional
 * restart of the program. A fixture supplies a temporary folder, a settings file and an
 * environment of callbacks that count or record calls instead of starting programs or quitting.
 * Each clearing test awaits the returned future, and those that check queued work then drain the
 * fixture's queue by hand, so delays are recorded but not waited for. The last test calls the
 * restart directly, with a real process start.
 */
#include "library/LibraryClearer.h"
#include "TestFiles.h"

#include "library/FutureSupport.h"
#include "library/LibraryServices.h"
#include "platform/SettingsStore.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class ClearLibrary : public ::testing::Test {
protected:
    // Declared first because the paths and the settings file below are built from it, and members
    // are initialised in declaration order. It also keeps the test settings apart from the user's
    // own.
    QTemporaryDir dir;
    QString library = dir.path() + QStringLiteral("/Backup");
    QString outside = dir.path() + QStringLiteral("/Outside");
    SettingsStore settings{dir.path() + QStringLiteral("/settings.conf")};
    QStringList started;
    bool startSucceeds = true;
    int quits = 0;
    int classificationResets = 0;
    // Stays filled after the queue is drained, so a test can still check which delays were asked
    // for, and in what order.
    QList<std::chrono::milliseconds> delays;
    QList<std::function<void()>> scheduled;

    // The callbacks capture the fixture, so changing a member such as startSucceeds later still
    // takes effect. Folder removal is not set here and keeps its default; a test can override any
    // entry in its copy.
    LibraryClearer::Environment environment()
    {
        LibraryClearer::Environment env;
        env.settings = &settings;
        env.libraryFolder = [this] { return library; };
        env.resetClassification = [this] {
            ++classificationResets;
            // Stores an empty list rather than removing the key, a difference the first test
            // checks.
            settings.setStringList(QStringLiteral("arcTextDesignIDs"), {});
            settings.setStringList(QStringLiteral("safeDesignIDs"), {});
        };
        env.resetSyncSettings = [this] {
            settings.setBool(QStringLiteral("requireInitialDesignSync"), true);
            settings.setBool(QStringLiteral("hasCompletedInitialDesignSync"), false);
        };
        env.startProcess = [this](const QString& program, const QStringList& args) {
            // Program and arguments are joined into one string; with no arguments the entry ends
            // in a bare bar.
            started << program + u'|' + args.join(u' ');
            return startSucceeds;
        };
        env.executable = [] { return QStringLiteral("/opt/quillory/tallowby-quillory"); };
        env.quit = [this] { ++quits; };
        env.schedule = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            delays.append(delay);
            scheduled.append(std::move(work));
        };
        return env;
    }

    // Takes each entry off the queue before calling it, so work that schedules more work is safe
    // and the new entry runs in the same loop.
    void runScheduled()
    {
        while (!scheduled.isEmpty())
            scheduled.takeFirst()();
    }

    void fillSettings()
    {
        for (const QString& key : LibraryClearer::resetKeys)
            settings.setString(key, QStringLiteral("old"));
        settings.setBool(QStringLiteral("hasCompletedInitialDesignSync"), true);
        settings.setStringList(QStringLiteral("arcTextDesignIDs"), {QStringLiteral("a")});
        settings.setString(QStringLiteral("unrelated"), QStringLiteral("kept"));
    }
};

TEST_F(ClearLibrary, RemovesEverythingResetsSettingsAndRelaunches)
{
    writeFile(library + QStringLiteral("/Layouts/A/B/x.qmrf"), "x");
    writeFile(library + QStringLiteral("/Layouts/A/y.qmrf"), "x");
    // A hidden entry is missed by a plain directory listing, and would then keep the folder from
    // being removed.
    writeFile(library + QStringLiteral("/.hidden"), "x");
    writeFile(outside + QStringLiteral("/keep.txt"), "x");
    // Links out of the library are removed as links; their targets stay.
    ASSERT_TRUE(QFile::link(outside, library + QStringLiteral("/Layouts/A/linked-folder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), library + QStringLiteral("/linked-file")));
    fillSettings();

    awaitFuture(LibraryClearer(environment()).clearBackupFolder(true));

    EXPECT_FALSE(QFileInfo::exists(library));
    // The exists check follows links and is also false for a dangling one, so a leftover link
    // needs its own check.
    EXPECT_FALSE(QFileInfo(library).isSymLink());
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(started.isEmpty()) << "the restart waits for its delay";
    for (const QString& key : LibraryClearer::resetKeys)
        EXPECT_FALSE(settings.contains(key)) << qPrintable(key);

    runScheduled();
    // Two pieces of work are queued with no delay, then the restart with 500 ms.
    EXPECT_EQ(delays, (QList<std::chrono::milliseconds>{std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                                       std::chrono::milliseconds(500)}));
    EXPECT_EQ(started, QStringList{QStringLiteral("/opt/quillory/tallowby-quillory|")});
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(classificationResets, 1);
    EXPECT_EQ(settings.value(QStringLiteral("requireInitialDesignSync")).toString(), QStringLiteral("true"));
    EXPECT_EQ(settings.value(QStringLiteral("hasCompletedInitialDesignSync")).toString(), QStringLiteral("false"));
    EXPECT_TRUE(settings.contains(QStringLiteral("arcTextDesignIDs")));
    // The fallback "x" would come back if the key were missing; an empty result shows that an
    // empty list is really stored.
    EXPECT_TRUE(settings.stringListValue(QStringLiteral("arcTextDesignIDs"), {QStringLiteral("x")}).isEmpty());
    for (const char* key : {"measurements", "defaultFont", "showWelcomScreen", "showPrintTipDialog", "filterOutArcDesigns"})
        EXPECT_FALSE(settings.contains(QLatin1String(key))) << key;
    EXPECT_EQ(settings.stringValue(QStringLiteral("unrelated")), QStringLiteral("kept"));
}

// Holds the removal on its worker thread between two semaphores, so the state during deletion can
// be examined without relying on timing.
TEST_F(ClearLibrary, DeletionRunsOffTheMainThreadAndTheRestartWaitsForIt)
{
    writeFile(library + QStringLiteral("/Layouts/A/x.qmrf"), "x");
    fillSettings();
    QSemaphore entered;
    QSemaphore release;
    QThread* deletingThread = nullptr;
    LibraryClearer::Environment env = environment();
    env.removeFolder = [&](const QString& folder, QString* error) {
        // Written before entered is released and read only after the test has acquired it, which
        // orders the two threads' access.
        deletingThread = QThread::currentThread();
        entered.release();
        release.acquire(); // held until the test has looked
        return LibraryClearer::removeTree(folder, error);
    };

    // The clearer is a temporary that is gone after this statement while the removal still runs,
    // so the pending work cannot rely on that object.
    QFuture<void> cleared = LibraryClearer(env).clearBackupFolder(true);
    // Back on the main thread while the folder is still being deleted.
    ASSERT_TRUE(entered.tryAcquire(1, 10000));
    EXPECT_NE(deletingThread, QThread::currentThread());
    EXPECT_FALSE(cleared.isFinished());
    for (const QString& key : LibraryClearer::resetKeys)
        EXPECT_FALSE(settings.contains(key)) << "the settings are reset at once: " << qPrintable(key);
    // Gives a restart queued too early the chance to show up; only the two undelayed entries may
    // be there.
    QCoreApplication::processEvents();
    runScheduled();
    EXPECT_EQ(classificationResets, 1);
    EXPECT_EQ(delays.size(), 2) << "no restart scheduled before the folder is gone";
    EXPECT_TRUE(QFileInfo::exists(library));

    // Must come before the wait, since the worker is blocked on this semaphore and the future
    // could not finish.
    release.release();
    awaitFuture(cleared);
    EXPECT_FALSE(QFileInfo::exists(library));
    runScheduled();
    EXPECT_EQ(delays.last(), LibraryClearer::relaunchDelay);
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(ClearLibrary, WithoutRelaunchNothingIsStarted)
{
    writeFile(library + QStringLiteral("/Layouts/ContentTree.xml"), "x");
    awaitFuture(LibraryClearer(environment()).clearBackupFolder(false));
    runScheduled();
    EXPECT_FALSE(QFileInfo::exists(library));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(classificationResets, 1);
}

// The library folder is never created here, so this also shows that a missing folder does not stop
// the restart attempt.
TEST_F(ClearLibrary, FailedStartDoesNotQuit)
{
    startSucceeds = false;
    awaitFuture(LibraryClearer(environment()).clearBackupFolder(true));
    runScheduled();
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(quits, 0);
}

TEST_F(ClearLibrary, LibraryFolderThatIsALinkLeavesItsTargetAlone)
{
    writeFile(outside + QStringLiteral("/Layouts/x.qmrf"), "x");
    ASSERT_TRUE(QFile::link(outside, library));
    awaitFuture(LibraryClearer(environment()).clearBackupFolder(false));
    // Looks at the link itself, not at the folder it points to.
    EXPECT_FALSE(QFileInfo(library).isSymLink());
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/Layouts/x.qmrf")));
}

// With an empty location nothing is deleted and no restart follows, although one is requested; the
// settings are reset all the same.
TEST_F(ClearLibrary, NoLibraryLocationResetsSettingsOnly)
{
    fillSettings();
    writeFile(library + QStringLiteral("/x"), "x");
    LibraryClearer::Environment env = environment();
    env.libraryFolder = [] { return QString(); };
    awaitFuture(LibraryClearer(env).clearBackupFolder(true));
    runScheduled();
    EXPECT_TRUE(QFile::exists(library + QStringLiteral("/x")));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(settings.contains(QStringLiteral("measurements")));
    EXPECT_EQ(classificationResets, 1);
}

TEST_F(ClearLibrary, RealProcessStartIsDetached)
{
    // The default process start really starts a program (here `true`).
    LibraryClearer::Environment env = environment();
    NotificationCenter center;
    // Only the start function is taken from the real services; quitting still goes to the
    // fixture's counter, so the test process keeps running.
    env.startProcess = LibraryServices(SettingsStore::standard(), center).clearerEnvironment().startProcess;
    env.executable = [] { return QStringLiteral("/bin/true"); };
    LibraryClearer(env).relaunchApplication();
    EXPECT_EQ(quits, 1);
    // The path lies in the temporary folder and does not exist, so the start fails and the count
    // stays at 1.
    env.executable = [this] { return dir.path() + QStringLiteral("/no-such-program"); };
    LibraryClearer(env).relaunchApplication();
    EXPECT_EQ(quits, 1);
}

} // namespace
