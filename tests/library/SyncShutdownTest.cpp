// Quitting in the middle of the first-run synchronisation: qmrf-tool library
// sync is stopped by a signal while batches are on their way or being written.
// The process must end promptly and cleanly (in the sanitizer build too), and
// the library folder must hold only whole files, each one recorded complete.
#include "LibraryTestSupport.h"
#include "SampleCatalogue.h"

#include "library/BackupInfo.h"
#include "library/ContentTreeService.h"
#include "library/LibraryServices.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

class SyncShutdown : public LibraryTest {
protected:
    QTemporaryDir home;
    SampleCatalogue::Catalogue catalogue;

    void SetUp() override
    {
        LibraryTest::SetUp();
        SampleCatalogue::Options options;
        options.designs = 2000; // four batches
        options.payloadBytes = 512;
        catalogue = SampleCatalogue::write(served.path(), options);
        ASSERT_EQ(catalogue.designs.size(), 2000);
        // Required files and catalogues first, so that every request of the
        // synchronisation itself is a batch request.
        const ToolRun fetched = runQmrfTool(home, {"library", "fetch-required", "--endpoint", server->endpoint()});
        ASSERT_EQ(fetched.exitCode, 0) << qPrintable(fetched.out + fetched.err);
    }

    QString toolLibrary() const { return home.filePath("data/Tallowby Quillory v23/Backup"); }

    // Every file below the library folder is one the application writes, whole.
    void expectOnlyWholeRecordedFiles(const QString& library, int* designsPresent)
    {
        QSet<QString> designPaths;
        for (const DesignReference& design : catalogue.designs)
            designPaths.insert(QStringLiteral("Layouts/") + design.path);
        QSet<QString> known = {QStringLiteral("backup_info.plist"), QStringLiteral("DesignSearchTexts.json"),
                               QStringLiteral("DesignKindTexts.json")};
        for (const BackupService::RequiredFile& row : BackupService::requiredFiles())
            known.insert(row.appPath);

        *designsPresent = 0;
        for (const QString& file : filesBelow(library)) {
            if (designPaths.contains(file)) {
                ++*designsPresent;
                EXPECT_EQ(readAll(library + u'/' + file), readAll(served.filePath(file))) << "half written: " << qPrintable(file);
            } else {
                EXPECT_TRUE(known.contains(file)) << "left behind: " << qPrintable(file);
            }
        }
        // Every design written is recorded, every design recorded is there whole.
        const QString recordPath = BackupInfoStore::recordPath(library);
        if (!QFile::exists(recordPath)) {
            EXPECT_EQ(*designsPresent, 0) << "designs written but none recorded";
            return;
        }
        const auto record = BackupInfo::decode(readAll(recordPath));
        ASSERT_TRUE(record.has_value()) << "the record of downloads is whole";
        for (auto it = record->files.cbegin(); it != record->files.cend(); ++it) {
            const QFileInfo file(library + u'/' + it.key());
            EXPECT_TRUE(file.isFile()) << "recorded but missing: " << qPrintable(it.key());
            EXPECT_EQ(file.size(), it->size) << "recorded with another size: " << qPrintable(it.key());
        }
        for (const QString& path : designPaths) {
            if (QFileInfo::exists(library + u'/' + path)) {
                EXPECT_TRUE(record->files.contains(path)) << "written but not recorded: " << qPrintable(path);
            }
        }
    }
};

TEST_F(SyncShutdown, ASignalMidSyncEndsTheToolCleanlyAndLeavesOnlyWholeFiles)
{
    struct Case {
        const char* what;
        int signal;
        std::chrono::milliseconds answerDelay; // every batch answer waits this long
        std::chrono::milliseconds answerStep;  // and each later one this much longer
        const char* sendAfter;                  // the output line after which the signal goes
    } cases[] = {
        // The answers come a second apart: the signal finds the later ones
        // still on their way, however late this test reads the output.
        {"answers arriving and being written", SIGTERM, std::chrono::milliseconds(900), std::chrono::milliseconds(1000),
         "  downloaded 500/"},
        {"every answer held back by the server", SIGINT, std::chrono::milliseconds(60000), std::chrono::milliseconds(0),
         "Catalogue: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A first start again, with the required files and catalogues in place.
        for (const DesignReference& design : catalogue.designs)
            QFile::remove(toolLibrary() + "/Layouts/" + design.path);
        QFile::remove(toolLibrary() + "/backup_info.plist");
        QFile::remove(toolLibrary() + "/DesignSearchTexts.json");
        QFile::remove(home.filePath("config/com.tallowby.tqy2025mac.conf"));
        setFaults([&](ContentServer::Faults& f) {
            f.delay = c.answerDelay;
            f.delayStep = c.answerStep;
        });

        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(QUILLORY_BINARY_DIR "/tools/qmrf-tool/qmrf-tool"),
                   {"library", "sync", "--endpoint", server->endpoint()});
        ASSERT_TRUE(tool.waitForStarted());

        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (!out.contains(c.sendAfter) && tool.state() == QProcess::Running && clock.elapsed() < 60000) {
            tool.waitForReadyRead(100);
            out += tool.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains(c.sendAfter)) << out.constData() << tool.readAllStandardError().constData();
        if (c.answerDelay > std::chrono::seconds(1))
            QTest::qWait(300); // the batch requests are out
        ASSERT_EQ(tool.state(), QProcess::Running) << "the synchronisation ended before it could be interrupted";
        ::kill(tool.processId(), c.signal);

        // Promptly: no waiting for held-back answers or for their time limit.
        clock.restart();
        const bool ended = tool.waitForFinished(30000);
        if (!ended) {
            tool.kill();
            tool.waitForFinished();
        }
        out += tool.readAllStandardOutput();
        const QByteArray err = tool.readAllStandardError();
        ASSERT_TRUE(ended) << "the tool hung after the signal";
        EXPECT_LT(clock.elapsed(), 20000);
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << err.constData();
        EXPECT_EQ(tool.exitCode(), 128 + c.signal) << out.constData() << err.constData();
        EXPECT_TRUE(err.contains("qmrf-tool: interrupted")) << err.constData();
        for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "ThreadSanitizer"})
            EXPECT_FALSE(err.contains(report)) << err.constData();

        int present = 0;
        expectOnlyWholeRecordedFiles(toolLibrary(), &present);
        EXPECT_LT(present, 2000) << "the signal came after the end";
        if (c.answerDelay < std::chrono::seconds(1)) {
            EXPECT_GE(present, 500) << "the batches answered before the signal are kept";
        }

        // The next run fetches what is missing and completes the library.
        setFaults([](ContentServer::Faults&) {});
        const ToolRun again = runQmrfTool(home, {"library", "sync", "--endpoint", server->endpoint()});
        EXPECT_EQ(again.exitCode, 0) << qPrintable(again.out + again.err);
        EXPECT_TRUE(again.out.contains("hasCompletedInitialDesignSync true")) << qPrintable(again.out);
        expectOnlyWholeRecordedFiles(toolLibrary(), &present);
        EXPECT_EQ(present, 2000);
    }
}

// The application itself, ended by the session (SIGTERM) while its first-run
// synchronisation writes batches: no quit review, the writes in hand are
// finished, the process exits normally and the next start completes.
TEST_F(SyncShutdown, ASignalMidSyncEndsTheApplicationCleanly)
{
    setFaults([](ContentServer::Faults& f) { f.delay = std::chrono::milliseconds(700); });
    QDir().mkpath(home.filePath("runtime"));
    QFile::setPermissions(home.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUILLORY_CONTENT_SERVICE_URL", server->endpoint());
    env.insert("QT_LOGGING_RULES", "quillory.diagnostics.info=true");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(QUILLORY_BINARY_DIR "/src/tallowby-quillory"), {});
    ASSERT_TRUE(app.waitForStarted());

    // Batches are being written: the first design is there, not the last.
    const QString first = toolLibrary() + "/Layouts/" + catalogue.designs.first().path;
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(first) && app.state() == QProcess::Running && clock.elapsed() < 60000) {
        app.waitForReadyRead(20);
        out += app.readAll();
    }
    ASSERT_TRUE(QFileInfo::exists(first)) << out.constData();
    ASSERT_EQ(app.state(), QProcess::Running) << out.constData();
    ::kill(app.processId(), SIGTERM);

    clock.restart();
    const bool ended = app.waitForFinished(30000);
    if (!ended) {
        app.kill();
        app.waitForFinished();
    }
    out += app.readAll();
    ASSERT_TRUE(ended) << "the application hung after the signal";
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << out.constData();
    EXPECT_EQ(app.exitCode(), 128 + SIGTERM) << out.constData();
    EXPECT_TRUE(out.contains("quitting on signal 15")) << out.constData();

    int present = 0;
    expectOnlyWholeRecordedFiles(toolLibrary(), &present);
    EXPECT_GE(present, 1);
    EXPECT_LT(present, 2000) << "the signal came after the end";

    setFaults([](ContentServer::Faults&) {});
    const ToolRun again = runQmrfTool(home, {"library", "sync", "--endpoint", server->endpoint()});
    EXPECT_EQ(again.exitCode, 0) << qPrintable(again.out + again.err);
    expectOnlyWholeRecordedFiles(toolLibrary(), &present);
    EXPECT_EQ(present, 2000);
}

TEST_F(SyncShutdown, TheRootTakenDownMidBatchFinishesItsWritesFirst)
{
    // The application's own path: the root's synchroniser is running when the
    // main loop ends, and the root is taken down with answers being written.
    QTemporaryDir settingsFolder;
    SettingsStore settings(settingsFolder.filePath(QStringLiteral("settings.conf")));
    NotificationCenter center;
    auto services = std::make_unique<LibraryServices>(settings, center);
    services->soap().setEndpoint(server->endpoint());
    services->backup().createBackupFolderIfNeeded();
    awaitFuture(services->backup().downloadRequiredFiles());
    awaitFuture(services->contentTree().loadContentTree(ContentType::layouts));
    const QList<DesignReference> designs = services->contentTree().allDesignFiles();
    ASSERT_EQ(designs.size(), 2000);

    // The batches' answers come ten seconds apart: the later ones are still
    // held back when the root goes, however slowly this test sees the first.
    setFaults([](ContentServer::Faults& f) {
        f.delay = std::chrono::milliseconds(250);
        f.delayStep = std::chrono::milliseconds(10000);
    });
    DesignSyncManager& sync = services->designSync();
    sync.beginInitialSyncIfNeeded(designs);
    // The last file of the first batch is there: its 500 files have all
    // been handed to the writers as its answer was read, and may be being
    // written right now, their record still to come.
    const QString lastOfFirstBatch = libraryFile(QStringLiteral("Layouts/") + designs[DesignSyncManager::batchSize - 1].path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(lastOfFirstBatch); }, 60000));
    ASSERT_TRUE(sync.isSyncing());

    QElapsedTimer clock;
    clock.start();
    services.reset();
    EXPECT_LT(clock.elapsed(), 20000) << "taking the root down waited for held-back answers";
    // The process may make its next root.
    LibraryServices next(settings, center);

    int present = 0;
    expectOnlyWholeRecordedFiles(library, &present);
    EXPECT_GE(present, 500);
    EXPECT_LT(present, 2000) << "the synchronisation ended before the root was taken down";
    // Nothing that stayed queued for the main thread may touch what is gone.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
