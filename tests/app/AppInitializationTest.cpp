// The preparation of the library at launch, against a stand-in for the library
// folder service's flags and, for a broken catalogue, the real catalogue service.
#include "app/AppInitializationService.h"
#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "library/LibraryLocation.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using testwait::waitFor;

// The library folder service's two published flags, set by the test.
class FakeLibraryFlags : public QObject {
    Q_OBJECT
public:
    // Written directly, before the service exists, this sets the starting state without a signal;
    // the setters are for changes made while the service is following.
    bool downloading = false;
    bool present = false;

    // The field is written before the signal goes out, so a slot that reads it sees the new value.
    // The signal goes out even when the value has not changed, so a test can report the same state
    // twice.
    void setDownloading(bool value)
    {
        downloading = value;
        emit downloadingChanged(value);
    }
    void setPresent(bool value)
    {
        present = value;
        emit presentChanged(value);
    }

signals:
    void downloadingChanged(bool);
    void presentChanged(bool);
};

// What the service asked of its environment, in call order. The environment's functions hold it by
// reference, so it must be declared before the service and outlive it.
struct Recorder {
    QStringList messages;
    QList<ContentType> loads;
    QList<QList<DesignReference>> syncs;
    QStringList lines;
};

AppInitializationService::Environment fakeEnvironment(FakeLibraryFlags& flags, Recorder& record)
{
    AppInitializationService::Environment env;
    // Connects first and then reports the current value at once, so the follower starts from the
    // present state. With the context as receiver, the connection ends when that object is
    // destroyed.
    env.followDownloading = [&flags](QObject* context, std::function<void(bool)> changed) {
        QObject::connect(&flags, &FakeLibraryFlags::downloadingChanged, context, changed);
        changed(flags.downloading);
    };
    env.followFilesPresent = [&flags](QObject* context, std::function<void(bool)> changed) {
        QObject::connect(&flags, &FakeLibraryFlags::presentChanged, context, changed);
        changed(flags.present);
    };
    // Each catalogue loads a moment later, as a real read off the main thread would.
    env.loadContentTree = [&record](ContentType type) {
        record.loads << type;
        // A QPromise can only be moved and has to outlive this call, so the timer's function
        // shares ownership of it. The future finishes only once events are processed.
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QTimer::singleShot(5, [promise] { promise->finish(); });
        return promise->future();
    };
    env.allDesignFiles = [] { return QList<DesignReference>{{"a", "Cards/a.qmrf"}, {"b", "Cards/b.qmrf"}}; };
    env.beginInitialSync = [&record](const QList<DesignReference>& files) { record.syncs << files; };
    env.printLine = [&record](const QString& line) { record.lines << line; };
    return env;
}

const QString initializing = QLatin1String(AppInitializationService::initializingMessage);
const QString downloading = QLatin1String(AppInitializationService::downloadingMessage);
const QString loading = QLatin1String(AppInitializationService::loadingLibraryMessage);

} // namespace

TEST(AppInitialization, MessagesFollowTheLibraryAndThePreloadRunsOnce)
{
    struct Case {
        const char* what;
        bool presentAtStart;
        std::function<void(FakeLibraryFlags&)> afterStart;
        QStringList messages;
    } cases[] = {
        {"files present at launch", true, [](FakeLibraryFlags&) {}, {initializing, loading}},
        {"files missing, then downloaded", false,
         [](FakeLibraryFlags& f) {
             // The files are reported present while the download flag is still set, and no event
             // runs between the three changes.
             f.setDownloading(true);
             f.setPresent(true);
             f.setDownloading(false);
         },
         {initializing, downloading, loading}},
        {"a second report of the files present", true,
         [](FakeLibraryFlags& f) {
             // Both changes come before any event is processed, so no timed load can have finished
             // when the files are reported present again.
             f.setPresent(false);
             f.setPresent(true);
         },
         {initializing, loading}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLibraryFlags flags;
        flags.present = c.presentAtStart;
        Recorder record;
        AppInitializationService service(fakeEnvironment(flags, record));
        // The signal is connected only after construction, so the starting message is read by
        // hand. With files present at launch the list still begins with the initializing message,
        // so the change to the loading message has to come later, from the event loop.
        record.messages << service.loadingMessage();
        QObject::connect(&service, &AppInitializationService::loadingMessageChanged,
                         [&record](const QString& message) { record.messages << message; });
        c.afterStart(flags);
        ASSERT_TRUE(waitFor([&] { return service.hasPreloaded(); }));
        // Anything more after the preload moves nothing.
        flags.setDownloading(true);
        flags.setDownloading(false);
        flags.setPresent(true);
        // Runs what the service may have queued in answer to the late changes, so that a second
        // preload would show in the record.
        QCoreApplication::processEvents();

        EXPECT_EQ(record.messages, c.messages);
        EXPECT_EQ(service.loadingMessage(), loading) << "never set back";
        EXPECT_FALSE(service.isPreloading());
        // The comparison covers the order of the three catalogues and that none is loaded twice.
        EXPECT_EQ(record.loads, (QList<ContentType>{ContentType::layouts, ContentType::graphics, ContentType::blanks}));
        ASSERT_EQ(record.syncs.size(), 1);
        EXPECT_EQ(record.syncs[0].size(), 2);
        EXPECT_TRUE(record.lines.isEmpty());
    }
}

// Shows that the end of a download is not taken as a sign that the files have arrived: only the
// report of their presence starts the preload.
TEST(AppInitialization, DownloadEndingWithoutTheFilesLeavesTheMessageAndLoadsNothing)
{
    FakeLibraryFlags flags;
    Recorder record;
    AppInitializationService service(fakeEnvironment(flags, record));
    QList<bool> preloading;
    QObject::connect(&service, &AppInitializationService::isPreloadingChanged,
                     [&preloading](bool value) { preloading << value; });
    flags.setDownloading(true);
    flags.setDownloading(false); // the download failed
    QCoreApplication::processEvents();
    EXPECT_EQ(service.loadingMessage(), downloading);
    EXPECT_FALSE(service.isPreloading());
    EXPECT_TRUE(record.loads.isEmpty());
    EXPECT_TRUE(record.syncs.isEmpty());

    // Another try that succeeds: the preload follows as usual.
    flags.setDownloading(true);
    flags.setPresent(true);
    flags.setDownloading(false);
    ASSERT_TRUE(waitFor([&] { return service.hasPreloaded(); }));
    // The list was connected before the failed try, so a single true and false mean that the
    // failed try never began a preload.
    EXPECT_EQ(preloading, (QList<bool>{true, false}));
    EXPECT_EQ(record.syncs.size(), 1);
}

TEST(AppInitialization, UnreadableLayoutsStopThePreloadAndSyncNothing)
{
    LibraryLocation::setApplicationSupportProvider(nullptr);
    const QString library = *BackupService::backupFolderURL();
    // Starts from an empty folder, so that no catalogue left by an earlier test can be read.
    QDir(library).removeRecursively();
    const auto write = [&library](const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(library + QLatin1Char('/') + relative).absolutePath());
        QFile file(library + QLatin1Char('/') + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Cut off inside a start tag, so it is not well-formed XML. The other two catalogues are
    // whole, so their absence later means they were not loaded, not that they could not be read.
    write(QStringLiteral("Layouts/ContentTree.xml"), "<ContentTree><Category name=\"Cards\"");
    const QByteArray good = "<?xml version=\"1.0\"?><ContentTree><Category name=\"All\" path=\"All\"/></ContentTree>";
    write(QStringLiteral("Graphics/ContentTree.xml"), good);
    write(QStringLiteral("Blanks/ContentTree.xml"), good);

    ContentTreeService trees;
    FakeLibraryFlags flags;
    flags.present = true;
    Recorder record;
    AppInitializationService::Environment env = fakeEnvironment(flags, record);
    // The real load takes the place of the timed one, and the order of the requests is still
    // recorded.
    env.loadContentTree = [&](ContentType type) {
        record.loads << type;
        return trees.loadContentTree(type);
    };
    env.allDesignFiles = [&trees] { return trees.allDesignFiles(); };
    AppInitializationService service(std::move(env));
    QList<bool> preloading;
    QObject::connect(&service, &AppInitializationService::isPreloadingChanged,
                     [&preloading](bool value) { preloading << value; });
    // A preload that failed counts as done too, so this wait ends for the broken catalogue.
    ASSERT_TRUE(waitFor([&] { return service.hasPreloaded(); }));
    EXPECT_EQ(preloading, (QList<bool>{true, false}));

    ASSERT_EQ(record.lines.size(), 1);
    EXPECT_TRUE(record.lines[0].startsWith(QStringLiteral("❌ Error preloading content tree: "))) << qPrintable(record.lines[0]);
    // Longer than the bare prefix, so some text of the error itself must follow it.
    EXPECT_GT(record.lines[0].size(), QStringLiteral("❌ Error preloading content tree: ").size());
    EXPECT_EQ(record.loads, QList<ContentType>{ContentType::layouts});
    EXPECT_FALSE(trees.tree(ContentType::graphics).has_value());
    EXPECT_FALSE(trees.tree(ContentType::blanks).has_value());
    EXPECT_FALSE(service.isPreloading());
    EXPECT_EQ(service.loadingMessage(), loading);
    // The sync is still begun once, with the list the unloaded trees give, which is empty.
    ASSERT_EQ(record.syncs.size(), 1);
    EXPECT_TRUE(record.syncs[0].isEmpty());
}

#include "AppInitializationTest.moc"
