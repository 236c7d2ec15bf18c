#include "library/DesignClassifier.h"
#include "library/DesignSyncManager.h"

#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <numeric>

#include <map>
#include <mutex>

namespace {

QByteArray designBytes(const QString& id, bool arc)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><ZEDocument><GreetingCard>"
                          "<Panel><LayoutWidth>20480.0</LayoutWidth><LayoutHeight>28672.0</LayoutHeight>"
                          "<Site><Placement><AngleRange>%1</AngleRange></Placement></Site></Panel>"
                          "</GreetingCard><ExProps><dict><key>searchText</key><string>words of %2 &amp; more</string>"
                          "</dict></ExProps></ZEDocument>")
        .arg(arc ? QStringLiteral("30.0") : QStringLiteral("0.0"), id)
        .toUtf8();
}

// Designs d0000, d0001, ... in two categories; every seventh has arc text.
QList<DesignReference> catalogue(int count)
{
    QList<DesignReference> out;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("d%1").arg(i, 4, 10, QLatin1Char('0'));
        out.append({id, (i % 2 ? QStringLiteral("Birthday/Kids/") : QStringLiteral("Birthday/")) + id + ".qmrf"});
    }
    return out;
}

bool isArc(const QString& id) { return id.mid(1).toInt() % 7 == 0; }

// Holds the sync's writers or recorders that reach it until the test opens it.
class Gate {
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Has `writing` count into `written` the files each of its writes stores.
void countWrites(DesignSyncManager::Writing& writing, std::atomic<int>& written)
{
    writing.writeFiles = [&written, write = writing.writeFiles](const QList<QPair<QString, QByteArray>>& files,
                                                                QList<QPair<QString, qint64>>* saved) {
        const auto error = write(files, saved);
        written += int(files.size());
        return error;
    };
}

// A content service in the test: answers every batch from the catalogue,
// except where told otherwise, on a later turn of the event loop.
struct FakeService {
    std::map<QString, QByteArray> files; // server path -> bytes
    std::function<std::optional<QString>(const QStringList&, int attempt)> fail = [](const QStringList&, int) {
        return std::nullopt;
    };
    bool holdAnswers = false;
    // The first files of each answer, handed over as they are read, ahead
    // of the answer (whether or not it is held).
    int handOverFirst = 0;
    // Files the answer ends with beside those asked for (a path named again).
    DesignSyncManager::Files appended;

    QList<QStringList> requests;
    int outstanding = 0;
    int peakOutstanding = 0;
    std::map<QString, int> attempts; // first path of a batch -> requests seen
    QList<std::function<void()>> held;

    void add(const QList<DesignReference>& designs)
    {
        for (const DesignReference& d : designs)
            files[QStringLiteral("Layouts/") + d.path] = designBytes(d.id, isArc(d.id));
    }

    DesignSyncManager::BatchDownloader downloader()
    {
        return [this](const QStringList& paths, std::function<void()> received,
                      std::function<void(DesignSyncManager::Files)> arrived,
                      std::function<void(DesignSyncManager::BatchAnswer)> done) {
            requests.append(paths);
            peakOutstanding = std::max(peakOutstanding, ++outstanding);
            const int attempt = ++attempts[paths.value(0)];
            DesignSyncManager::BatchAnswer answer;
            DesignSyncManager::Files first;
            for (const QString& p : paths) {
                if (auto it = files.find(p); it != files.end())
                    (first.size() < handOverFirst ? first : answer.files).append({p, it->second});
            }
            answer.files += appended;
            if (!first.isEmpty())
                QTimer::singleShot(0, [arrived, first] { arrived(first); });
            answer.error = fail(paths, attempt);
            if (answer.error)
                answer.files.clear();
            auto reply = [this, received, done, answer] {
                --outstanding;
                if (!answer.error)
                    received();
                done(answer);
            };
            if (holdAnswers)
                held.append(reply);
            else
                QTimer::singleShot(0, reply);
        };
    }

    void releaseOne()
    {
        if (!held.isEmpty())
            held.takeFirst()();
    }
};

class DesignSync : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString library = dir.path() + QStringLiteral("/Backup");
    SettingsStore settings{dir.path() + QStringLiteral("/settings.conf")};
    FakeService service;
    bool require = true;
    bool filter = true;
    bool completed = false;
    QList<std::chrono::milliseconds> pauses;
    std::mutex saveMutex;
    std::function<std::optional<QString>(const QString&)> saveFails = [](const QString&) { return std::nullopt; };
    int notifications = 0;
    NotificationCenter center;
    QObject observerContext;
    QList<DesignSyncManager::SearchTextMap> applied;
    QList<int> recorded; // files per record update
    int runsWriting = 0;  // runs that began writing
    bool keepOffDisk = false; // the writer reports files saved without putting them in the library folder

    void SetUp() override
    {
        center.addObserver(
            QLatin1String(DesignSyncManager::completedNotificationName), &observerContext,
            [this](const Notification&) { ++notifications; });
    }

    DesignSyncManager::Environment environment()
    {
        DesignSyncManager::Environment env;
        env.settings = &settings;
        env.notificationCenter = &center;
        env.libraryFolder = [this] { return library; };
        env.createLibraryFolder = [this]() -> std::optional<QString> {
            QDir().mkpath(library);
            return std::nullopt;
        };
        env.downloadBatch = service.downloader();
        env.beginWriting = [this] {
            ++runsWriting;
            DesignSyncManager::Writing writing;
            writing.writeFiles = [this](const QList<QPair<QString, QByteArray>>& files,
                                        QList<QPair<QString, qint64>>* saved) -> std::optional<QString> {
                std::lock_guard lock(saveMutex);
                for (const auto& [relative, data] : files) {
                    if (auto error = saveFails(relative))
                        return error;
                    if (keepOffDisk) {
                        saved->append({relative, data.size()});
                        continue;
                    }
                    const QString target = library + u'/' + relative;
                    QDir().mkpath(QFileInfo(target).absolutePath());
                    QFile out(target);
                    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
                        return out.errorString();
                    saved->append({relative, data.size()});
                }
                return std::nullopt;
            };
            writing.recordFiles = [this](const QList<QPair<QString, qint64>>& saved) -> std::optional<QString> {
                recorded.append(int(saved.size()));
                return std::nullopt;
            };
            return writing;
        };
        env.applySearchTexts = [this](const DesignSyncManager::SearchTextMap& map) { applied.append(map); };
        env.requireInitialDesignSync = [this] { return require; };
        env.filterOutArcDesigns = [this] { return filter; };
        env.hasCompletedInitialDesignSync = [this] { return completed; };
        env.setHasCompletedInitialDesignSync = [this](bool v) { completed = v; };
        env.pause = [this](std::chrono::milliseconds ms, QObject* context, std::function<void()> then) {
            pauses.append(ms);
            QTimer::singleShot(0, context, std::move(then));
        };
        return env;
    }

    // Waits for the one pass that `start` begins to post its notification.
    bool runToFinish(const std::function<void()>& start)
    {
        const int before = notifications;
        start();
        return QTest::qWaitFor([&] { return notifications > before; }, 20000);
    }

    QSet<QString> storedSet(const char* key) const
    {
        const QStringList list = settings.stringListValue(QLatin1String(key), {QStringLiteral("<missing>")});
        return QSet<QString>(list.begin(), list.end());
    }
};

TEST_F(DesignSync, FirstRunDownloadsInBatchesOf500AndClassifiesEverything)
{
    const QList<DesignReference> designs = catalogue(1234);
    service.add(designs);
    DesignSyncManager manager(environment());
    QList<bool> syncing;
    QObject::connect(&manager, &DesignSyncManager::isSyncingChanged, [&](bool v) { syncing.append(v); });

    const qint64 readsBefore = DesignClassifier::documentReads();
    ASSERT_TRUE(runToFinish([&] { manager.beginInitialSyncIfNeeded(designs); }));
    EXPECT_EQ(DesignClassifier::documentReads() - readsBefore, 1234) << "each design is read once";

    ASSERT_EQ(service.requests.size(), 3);
    EXPECT_EQ(service.requests[0].size(), 500);
    EXPECT_EQ(service.requests[1].size(), 500);
    EXPECT_EQ(service.requests[2].size(), 234);
    EXPECT_EQ(service.requests[0].first(), QStringLiteral("Layouts/Birthday/d0000.qmrf"));
    EXPECT_EQ(service.requests[2].last(), QStringLiteral("Layouts/Birthday/Kids/d1233.qmrf"));
    EXPECT_TRUE(pauses.isEmpty());
    // The record of downloads is updated at most once per batch (batches
    // written close together share an update), never once per design.
    EXPECT_LE(recorded.size(), 3);
    EXPECT_EQ(std::accumulate(recorded.begin(), recorded.end(), 0), 1234);
    EXPECT_EQ(runsWriting, 1); // the library folder is taken up once for the whole run

    QSet<QString> arc, safe;
    for (const DesignReference& d : designs)
        (isArc(d.id) ? arc : safe).insert(d.id);
    EXPECT_EQ(manager.designsWithArcText, arc);
    EXPECT_EQ(manager.safeDesignIDs, safe);
    manager.waitForClassificationSaved();
    EXPECT_EQ(storedSet(DesignSyncManager::arcTextDesignIDsKey), arc);
    EXPECT_EQ(storedSet(DesignSyncManager::safeDesignIDsKey), safe);

    EXPECT_TRUE(completed);
    EXPECT_FALSE(manager.isSyncing());
    EXPECT_TRUE(manager.isFinished());
    EXPECT_EQ(syncing, (QList<bool>{true, false}));
    EXPECT_DOUBLE_EQ(manager.progress(), 1.0);
    EXPECT_EQ(manager.downloadProcessed(), 1234);
    EXPECT_EQ(manager.classifyProcessed(), 1234);
    EXPECT_EQ(manager.searchTextByPath().value(QStringLiteral("Birthday/Kids/d0001.qmrf")),
              QStringLiteral("words of d0001 & more"));

    // The map is applied to the catalogue and written on the next turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(manager.searchTextMapURL()); }, 5000));
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0].size(), 1234);
    QFile map(manager.searchTextMapURL());
    ASSERT_TRUE(map.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(map.readAll()).object();
    EXPECT_EQ(json.size(), 1234);
    EXPECT_EQ(json.value(QStringLiteral("Birthday/d0000.qmrf")).toString(), QStringLiteral("words of d0000 & more"));
}

TEST_F(DesignSync, FewBatchesInFlightAtOnce)
{
    const QList<DesignReference> designs = catalogue(3100); // 7 batches
    service.add(designs);
    service.holdAnswers = true;
    DesignSyncManager manager(environment());
    const int before = notifications;
    manager.beginInitialSyncIfNeeded(designs);
    while (notifications == before) {
        QTest::qWait(1);
        EXPECT_LE(service.outstanding, 3);
        service.releaseOne();
        QCoreApplication::processEvents();
        ASSERT_LT(service.requests.size(), 8);
    }
    EXPECT_EQ(service.requests.size(), 7);
    EXPECT_EQ(service.peakOutstanding, 3);
    EXPECT_TRUE(completed);
}

TEST_F(DesignSync, FailedBatchIsTriedThreeTimesAndFetchedAgainAtTheNextStart)
{
    const QList<DesignReference> designs = catalogue(1234);
    service.add(designs);
    const QString secondBatch = QStringLiteral("Layouts/") + designs[500].path;
    bool serverDown = true;
    service.fail = [&](const QStringList& paths, int) -> std::optional<QString> {
        if (serverDown && paths.first() == secondBatch)
            return QStringLiteral("The server is down");
        return std::nullopt;
    };

    {
        DesignSyncManager manager(environment());
        ASSERT_TRUE(runToFinish([&] { manager.beginInitialSyncIfNeeded(designs); }));
        EXPECT_EQ(service.attempts[secondBatch], 3);
        EXPECT_EQ(pauses, (QList<std::chrono::milliseconds>(3, std::chrono::milliseconds(1000))));
        EXPECT_EQ(manager.downloadProcessed(), 734) << "only what was stored counts as downloaded";
        EXPECT_EQ(manager.designsWithArcText.size() + manager.safeDesignIDs.size(), 734);
        EXPECT_FALSE(completed) << "a failed batch must not mark the synchronisation complete";
        EXPECT_EQ(manager.failure(), std::optional<QString>(QStringLiteral("The server is down")));
        EXPECT_TRUE(manager.isFinished());

        // Within the same run nothing starts again.
        const int requests = int(service.requests.size());
        manager.beginInitialSyncIfNeeded(designs);
        QTest::qWait(0);
        EXPECT_EQ(service.requests.size(), requests);
    }

    // The next start: a new manager reads the stored sets and fetches only the missing batch.
    serverDown = false;
    service.requests.clear();
    DesignSyncManager next(environment());
    ASSERT_TRUE(runToFinish([&] { next.beginInitialSyncIfNeeded(designs); }));
    ASSERT_EQ(service.requests.size(), 1);
    QStringList expected;
    for (int i = 500; i < 1000; ++i)
        expected << QStringLiteral("Layouts/") + designs[i].path;
    EXPECT_EQ(service.requests[0], expected);
    EXPECT_TRUE(completed);
    EXPECT_EQ(next.designsWithArcText.size() + next.safeDesignIDs.size(), 1234);
}

TEST_F(DesignSync, BatchSucceedingOnItsLastAttemptCounts)
{
    const QList<DesignReference> designs = catalogue(20);
    service.add(designs);
    service.fail = [](const QStringList&, int attempt) -> std::optional<QString> {
        if (attempt < 3)
            return QStringLiteral("timed out");
        return std::nullopt;
    };
    DesignSyncManager manager(environment());
    ASSERT_TRUE(runToFinish([&] { manager.performSync(designs); }));
    EXPECT_EQ(service.requests.size(), 3);
    EXPECT_EQ(pauses.size(), 2);
    EXPECT_TRUE(completed);
    EXPECT_EQ(manager.safeDesignIDs.size() + manager.designsWithArcText.size(), 20);
}

TEST_F(DesignSync, FailedWriteRetriesTheBatch)
{
    const QList<DesignReference> designs = catalogue(10);
    service.add(designs);
    int failures = 0;
    saveFails = [&](const QString& path) -> std::optional<QString> {
        if (path.endsWith(QLatin1String("d0004.qmrf")) && failures < 1) {
            ++failures;
            return QStringLiteral("No space left on device");
        }
        return std::nullopt;
    };
    DesignSyncManager manager(environment());
    ASSERT_TRUE(runToFinish([&] { manager.performSync(designs); }));
    EXPECT_EQ(service.requests.size(), 2);
    EXPECT_EQ(pauses.size(), 1);
    EXPECT_TRUE(completed);
}

// A batch's slot is free once its files are written; making them durable and
// recording them goes on meanwhile, and the download ends only when every
// batch is recorded. Records waiting for the disk take none of the writing
// threads: with a single one, every batch is still written.
TEST_F(DesignSync, RecordingHoldsUpTheEndButNotTheNextRequest)
{
    const QList<DesignReference> designs = catalogue(2500); // five batches, three in flight
    service.add(designs);
    Gate gate;
    std::atomic<int> waiting = 0;
    std::atomic<int> written = 0;
    int recordFailures = 0;
    int failedFiles = 0;
    DesignSyncManager::Environment env = environment();
    env.beginWriting = [&, inner = env.beginWriting] {
        DesignSyncManager::Writing writing = inner();
        countWrites(writing, written);
        writing.recordFiles = [&, record = writing.recordFiles](const QList<QPair<QString, qint64>>& saved)
            -> std::optional<QString> {
            ++waiting;
            gate.pass();
            if (recordFailures++ == 0) {
                failedFiles = int(saved.size());
                return QStringLiteral("The disk could not be synced");
            }
            return record(saved);
        };
        return writing;
    };
    env.writeThreads = 1;
    DesignSyncManager manager(env);
    // Before the manager waits for its threads, also when a check fails.
    const auto openOnExit = qScopeGuard([&] { gate.open(); });
    manager.beginInitialSyncIfNeeded(designs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting >= 1 && written == 2500; }, 20000));
    EXPECT_EQ(service.requests.size(), 5);
    QTest::qWait(20);
    EXPECT_EQ(manager.downloadProcessed(), 0);
    EXPECT_EQ(notifications, 0);
    gate.open();
    // The batches whose record failed (the first written, with any written
    // beside it) are fetched again, within the limit of three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications == 1; }, 20000));
    const int failedBatches = failedFiles / DesignSyncManager::batchSize;
    EXPECT_GE(failedBatches, 1);
    EXPECT_EQ(service.requests.size(), 5 + failedBatches);
    EXPECT_EQ(pauses.size(), failedBatches);
    EXPECT_LE(service.peakOutstanding, 3);
    EXPECT_EQ(manager.downloadProcessed(), 2500);
    EXPECT_TRUE(completed);
}

// Batches written while the disk is busy making an earlier one durable wait
// for it, then are made durable and recorded together in one update; when
// that update fails, every batch it held is asked for again.
TEST_F(DesignSync, BatchesWrittenWhileTheDiskIsBusyAreRecordedTogether)
{
    for (const bool secondUpdateFails : {false, true}) {
        SCOPED_TRACE(secondUpdateFails);
        QDir(library).removeRecursively();
        completed = false;
        recorded.clear();
        service = FakeService();
        pauses.clear();
        const QList<DesignReference> designs = catalogue(2500); // five batches
        service.add(designs);
        Gate gate;
        std::atomic<int> calls = 0;
        std::atomic<int> written = 0;
        DesignSyncManager::Environment env = environment();
        env.beginWriting = [&, inner = env.beginWriting] {
            DesignSyncManager::Writing writing = inner();
            countWrites(writing, written);
            // The first update waits until every batch is written.
            writing.recordFiles = [&, record = writing.recordFiles](const QList<QPair<QString, qint64>>& saved)
                -> std::optional<QString> {
                const int call = ++calls;
                if (call == 1)
                    gate.pass();
                const auto error = record(saved);
                if (call == 2 && secondUpdateFails)
                    return QStringLiteral("The disk could not be synced");
                return error;
            };
            return writing;
        };
        DesignSyncManager manager(env);
        // Before the manager waits for its threads, also when a check fails.
        const auto openOnExit = qScopeGuard([&] { gate.open(); });
        const int before = notifications;
        manager.performSync(designs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1 && written == 2500; }, 20000));
        QTest::qWait(20);
        EXPECT_EQ(calls, 1) << "no second update while the first waits for the disk";
        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return notifications > before; }, 20000));
        // The first batch written (with any written beside it) alone, all
        // those written behind it together.
        ASSERT_GE(recorded.size(), 2);
        EXPECT_LT(recorded[0], 2500);
        EXPECT_EQ(recorded[0] + recorded[1], 2500);
        const int askedAgain = secondUpdateFails ? recorded[1] : 0;
        EXPECT_EQ(std::accumulate(recorded.begin() + 2, recorded.end(), 0), askedAgain);
        EXPECT_EQ(service.requests.size(), 5 + askedAgain / DesignSyncManager::batchSize);
        EXPECT_EQ(pauses.size(), askedAgain / DesignSyncManager::batchSize);
        EXPECT_EQ(manager.downloadProcessed(), 2500);
        EXPECT_TRUE(completed);
    }
}

// While answers wait to be written, the next requests still go out, but the
// answers held stay a few: with writing stalled, six of ten batches are asked
// for (three being written, three out), and the rest once writing goes on.
TEST_F(DesignSync, StalledWritingBoundsTheAnswersHeld)
{
    const QList<DesignReference> designs = catalogue(5000); // ten batches
    service.add(designs);
    Gate gate;
    DesignSyncManager::Environment env = environment();
    env.beginWriting = [&, inner = env.beginWriting] {
        DesignSyncManager::Writing writing = inner();
        writing.writeFiles = [&, write = writing.writeFiles](const QList<QPair<QString, QByteArray>>& files,
                                                            QList<QPair<QString, qint64>>* saved) {
            gate.pass();
            return write(files, saved);
        };
        return writing;
    };
    DesignSyncManager manager(env);
    // Before the manager waits for its threads, also when a check fails.
    const auto openOnExit = qScopeGuard([&] { gate.open(); });
    manager.beginInitialSyncIfNeeded(designs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.requests.size() == 6; }, 20000));
    QTest::qWait(50);
    EXPECT_EQ(service.requests.size(), 6);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications == 1; }, 20000));
    EXPECT_EQ(service.requests.size(), 10);
    EXPECT_LE(service.peakOutstanding, 3);
    EXPECT_EQ(manager.downloadProcessed(), 5000);
    EXPECT_TRUE(completed);
}

TEST_F(DesignSync, AnswerLackingDesignsCountsWhatItStoredAndLaterDuplicateWins)
{
    const QList<DesignReference> designs = catalogue(5);
    service.add(designs);
    service.files.erase(QStringLiteral("Layouts/") + designs[2].path);
    DesignSyncManager::Environment env = environment();
    auto inner = service.downloader();
    env.downloadBatch = [inner, &designs](const QStringList& paths, auto received, auto arrived, auto done) {
        inner(paths, received, arrived, [done, &designs](DesignSyncManager::BatchAnswer answer) {
            // The first design is named twice; the second copy has arc text.
            answer.files.append({QStringLiteral("Layouts/") + designs[0].path, designBytes(QStringLiteral("x"), true)});
            done(answer);
        });
    };
    DesignSyncManager manager(env);
    ASSERT_TRUE(runToFinish([&] { manager.performSync(designs); }));
    EXPECT_EQ(manager.downloadProcessed(), 4);
    EXPECT_EQ(manager.unusableCount(), 1);
    // A design missing is named and left out; the library is usable and
    // complete without it, and it is asked for again later.
    EXPECT_FALSE(manager.failure());
    EXPECT_TRUE(manager.isUnusable(designs[2].id));
    EXPECT_EQ(manager.unusableDesignIDs().size(), 1);
    EXPECT_FALSE(QFile::exists(library + QStringLiteral("/Layouts/") + designs[2].path));
    EXPECT_TRUE(manager.designsWithArcText.contains(designs[0].id));
    EXPECT_EQ(manager.designsWithArcText.size() + manager.safeDesignIDs.size(), 4); // the missing one stays unknown
    EXPECT_EQ(manager.unclassifiedFiles(designs), QList<DesignReference>{designs[2]});
    EXPECT_TRUE(completed);
}

// Files handed over while their answer is still coming are classified and
// written before it ends; a path the answer names again is stored as its
// later copy, and files written from an answer that then fails are recorded
// and asked for again.
TEST_F(DesignSync, FilesHandedOverAreWrittenBeforeTheAnswerEnds)
{
    const QList<DesignReference> designs = catalogue(6);
    service.add(designs);
    service.handOverFirst = 4;
    service.holdAnswers = true;
    // The first design again, now with arc text (it had none).
    ASSERT_FALSE(isArc(designs[1].id));
    service.appended = {{QStringLiteral("Layouts/") + designs[1].path, designBytes(designs[1].id, true)}};
    const auto stored = [&](int i) { return QFile::exists(library + QStringLiteral("/Layouts/") + designs[i].path); };
    DesignSyncManager manager(environment());
    manager.beginInitialSyncIfNeeded(designs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored(0) && stored(1) && stored(2) && stored(3); }, 5000));
    EXPECT_FALSE(stored(4));
    EXPECT_TRUE(recorded.isEmpty()); // made durable and recorded once, for the whole batch
    ASSERT_EQ(service.held.size(), 1);
    ASSERT_TRUE(runToFinish([&] { service.releaseOne(); }));
    EXPECT_EQ(manager.downloadProcessed(), 6);
    EXPECT_EQ(recorded, QList<int>{7}); // the later copy is written once the first is
    EXPECT_TRUE(manager.designsWithArcText.contains(designs[1].id));
    EXPECT_EQ(manager.designsWithArcText.size() + manager.safeDesignIDs.size(), 6);
    QFile file(library + QStringLiteral("/Layouts/") + designs[1].path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), designBytes(designs[1].id, true));
    EXPECT_TRUE(completed);

    // An answer that fails after handing files over: they stay recorded,
    // the batch is asked for again, and the run fails after its attempts.
    QDir(library).removeRecursively();
    recorded.clear();
    service.holdAnswers = false;
    service.appended.clear();
    service.fail = [](const QStringList&, int) { return std::optional<QString>(QStringLiteral("cut short")); };
    completed = false;
    DesignSyncManager again(environment());
    ASSERT_TRUE(runToFinish([&] { again.performSync(designs); }));
    EXPECT_EQ(again.failure(), QStringLiteral("cut short"));
    EXPECT_EQ(recorded, (QList<int>{4, 4, 4}));
    EXPECT_TRUE(stored(3));
    EXPECT_FALSE(stored(4));
    EXPECT_FALSE(completed);
    // What arrived whole is kept and counted: downloaded and classified.
    EXPECT_EQ(again.downloadProcessed(), 4);
    EXPECT_EQ(again.designsWithArcText.size() + again.safeDesignIDs.size(), 4);
    EXPECT_EQ(again.unusableCount(), 0) << "a run cut short names no design unusable";
}

TEST_F(DesignSync, PathsLeavingTheLibraryAreNeitherWrittenNorRead)
{
    QList<DesignReference> designs = catalogue(2);
    designs.append({QStringLiteral("evil"), QStringLiteral("../../evil.qmrf")});
    service.add(designs);
    DesignSyncManager manager(environment());
    ASSERT_TRUE(runToFinish([&] { manager.performSync(designs); }));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/evil.qmrf")));
    EXPECT_FALSE(QFile::exists(library + QStringLiteral("/../evil.qmrf")));
    EXPECT_FALSE(manager.safeDesignIDs.contains(QStringLiteral("evil")));
    EXPECT_EQ(manager.safeDesignIDs.size() + manager.designsWithArcText.size(), 2);
}

TEST_F(DesignSync, DecisionsAtStart)
{
    const QList<DesignReference> designs = catalogue(3);
    service.add(designs);

    struct Case {
        const char* name;
        bool require, completed, classified, withArc, withMap;
        bool expectDownload, expectVerify;
    };
    const Case cases[] = {
        {"sync not required", false, false, false, false, false, false, false},
        {"already completed", true, true, false, false, false, false, false},
        {"unclassified designs", true, false, false, false, false, true, false},
        {"everything known", true, true, true, true, true, false, false},
        {"known but no arc designs", false, true, true, false, true, false, true},
        {"known but no search texts", false, true, true, true, false, false, true},
        // A run that failed after storing and classifying every design: what
        // is stored is judged again, and the mark follows.
        {"everything known but never marked complete", true, false, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.remove(QLatin1String(DesignSyncManager::arcTextDesignIDsKey));
        settings.remove(QLatin1String(DesignSyncManager::safeDesignIDsKey));
        QDir(library).removeRecursively();
        if (c.classified) {
            QDir().mkpath(library + QStringLiteral("/Layouts/Birthday/Kids"));
            for (const DesignReference& d : designs) {
                QFile f(library + QStringLiteral("/Layouts/") + d.path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(designBytes(d.id, d.id == QLatin1String("d0000")));
            }
            settings.setStringList(QLatin1String(DesignSyncManager::arcTextDesignIDsKey),
                                   c.withArc ? QStringList{"d0000"} : QStringList{});
            settings.setStringList(QLatin1String(DesignSyncManager::safeDesignIDsKey),
                                   c.withArc ? QStringList{"d0001", "d0002"} : QStringList{"d0000", "d0001", "d0002"});
            if (c.withMap) {
                QFile map(library + QStringLiteral("/DesignSearchTexts.json"));
                ASSERT_TRUE(map.open(QIODevice::WriteOnly));
                map.write(R"({"Birthday/d0000.qmrf":"old words"})");
            }
        }
        require = c.require;
        completed = c.completed;
        service.requests.clear();
        const int before = notifications;

        DesignSyncManager manager(environment());
        manager.beginInitialSyncIfNeeded(designs);
        EXPECT_DOUBLE_EQ(manager.progress(), c.expectDownload ? 0.3 : c.expectVerify ? 0.0 : 0.15);
        EXPECT_EQ(manager.isSyncing(), c.expectDownload || c.expectVerify);
        if (c.expectDownload || c.expectVerify) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return notifications > before; }, 10000));
            EXPECT_TRUE(completed);
        } else {
            QTest::qWait(0);
            EXPECT_EQ(notifications, before);
        }
        EXPECT_EQ(service.requests.size(), c.expectDownload ? 1 : 0);
        if (c.expectVerify) {
            EXPECT_EQ(manager.designsWithArcText, QSet<QString>{QStringLiteral("d0000")});
            EXPECT_EQ(manager.searchTextByPath().size(), 3);
        }
    }
}

TEST_F(DesignSync, ClassificationIsStoredSortedOnceATurn)
{
    const auto stored = [&](const char* key) {
        return settings.stringListValue(QLatin1String(key), {QStringLiteral("<missing>")});
    };
    {
        DesignSyncManager manager(environment());
        manager.designsWithArcText = {"d2", "d10", "d1"};
        manager.saveClassification();
        // The sets are taken when the main loop turns, so later changes of the turn count too.
        manager.safeDesignIDs = {"s"};
        manager.saveClassification();
        EXPECT_EQ(stored(DesignSyncManager::arcTextDesignIDsKey), QStringList{"<missing>"});
        manager.waitForClassificationSaved();
        EXPECT_EQ(stored(DesignSyncManager::arcTextDesignIDsKey), QStringList({"d1", "d10", "d2"}));
        EXPECT_EQ(stored(DesignSyncManager::safeDesignIDsKey), QStringList{"s"});

        manager.designsWithArcText.remove("d10");
        manager.saveClassification();
        ASSERT_TRUE(QTest::qWaitFor([&] { return stored(DesignSyncManager::arcTextDesignIDsKey).size() == 2; }, 5000));

        // A save still due when the manager goes is written before it is gone.
        manager.designsWithArcText = {"last"};
        manager.saveClassification();
    }
    EXPECT_EQ(stored(DesignSyncManager::arcTextDesignIDsKey), QStringList{"last"});
    SettingsStore reread(settings.filePath());
    EXPECT_EQ(reread.stringListValue(QLatin1String(DesignSyncManager::arcTextDesignIDsKey)), QStringList{"last"})
        << "the file itself is written";
}

TEST_F(DesignSync, ClassificationOffStillFinishes)
{
    const QList<DesignReference> designs = catalogue(4);
    service.add(designs);
    filter = false;
    DesignSyncManager manager(environment());
    ASSERT_TRUE(runToFinish([&] { manager.beginInitialSyncIfNeeded(designs); }));
    EXPECT_TRUE(manager.designsWithArcText.isEmpty());
    EXPECT_TRUE(manager.safeDesignIDs.isEmpty());
    EXPECT_TRUE(manager.searchTextByPath().isEmpty());
    EXPECT_TRUE(QFile::exists(library + QStringLiteral("/Layouts/") + designs[3].path));
    EXPECT_TRUE(completed);
}

// The downloaded designs are classified from the bytes of the answer while
// they are written, not read back from the library folder afterwards; a
// batch whose write failed once is classified from its successful attempt.
TEST_F(DesignSync, DownloadedDesignsAreClassifiedFromTheirBytes)
{
    const QList<DesignReference> designs = catalogue(1100); // three batches
    service.add(designs);
    keepOffDisk = true;
    const QString failsOnce = QStringLiteral("Layouts/") + designs[700].path;
    std::atomic<int> failures{0};
    saveFails = [&](const QString& relative) -> std::optional<QString> {
        if (relative == failsOnce && failures++ == 0)
            return QStringLiteral("disk full");
        return std::nullopt;
    };
    DesignSyncManager manager(environment());
    QList<int> classified;
    QObject::connect(&manager, &DesignSyncManager::classifyProcessedChanged, [&](int n) { classified.append(n); });
    ASSERT_TRUE(runToFinish([&] { manager.beginInitialSyncIfNeeded(designs); }));

    EXPECT_FALSE(QFile::exists(library + QStringLiteral("/Layouts/") + designs[0].path));
    EXPECT_EQ(failures.load(), 2);
    QSet<QString> arc, safe;
    for (const DesignReference& d : designs)
        (isArc(d.id) ? arc : safe).insert(d.id);
    EXPECT_EQ(manager.designsWithArcText, arc);
    EXPECT_EQ(manager.safeDesignIDs, safe);
    EXPECT_EQ(manager.searchTextByPath().size(), 1100);
    EXPECT_EQ(manager.searchTextByPath().value(designs[700].path), QStringLiteral("words of d0700 & more"));
    // The classification stage still reports its progress, chunk by chunk.
    EXPECT_EQ(manager.classifyProcessed(), 1100);
    EXPECT_GE(classified.size(), 11);
    EXPECT_TRUE(completed);
}

TEST_F(DesignSync, StoresAreLoadedOnlyWhenWellFormed)
{
    QDir().mkpath(library);
    const auto writeMap = [&](const QByteArray& json) {
        QFile map(library + QStringLiteral("/DesignSearchTexts.json"));
        ASSERT_TRUE(map.open(QIODevice::WriteOnly | QIODevice::Truncate));
        map.write(json);
    };

    // A stored list with one element that is not a string is ignored whole.
    const QString file = dir.path() + QStringLiteral("/other.conf");
    {
        QSettings raw(file, QSettings::IniFormat);
        raw.setValue(QLatin1String(DesignSyncManager::arcTextDesignIDsKey), QVariantList{QStringLiteral("a"), QStringLiteral("b")});
        raw.setValue(QLatin1String(DesignSyncManager::safeDesignIDsKey), QVariantList{QStringLiteral("c"), 3});
    }
    SettingsStore stored(file);
    writeMap(R"({"A/a.qmrf":"one","A/b.qmrf":"two"})");
    {
        DesignSyncManager::Environment env = environment();
        env.settings = &stored;
        DesignSyncManager manager(env);
        EXPECT_EQ(manager.designsWithArcText, (QSet<QString>{"a", "b"}));
        EXPECT_TRUE(manager.safeDesignIDs.isEmpty());
        EXPECT_EQ(manager.searchTextByPath().value(QStringLiteral("A/b.qmrf")), QStringLiteral("two"));
    }
    for (const QByteArray& damaged : {QByteArray(R"({"A/a.qmrf":1})"), QByteArray("[\"x\"]"), QByteArray("{not json")}) {
        writeMap(damaged);
        DesignSyncManager manager(environment());
        EXPECT_TRUE(manager.searchTextByPath().isEmpty()) << damaged.constData();
    }
}

TEST_F(DesignSync, SearchTextMapIsReplacedWhole)
{
    DesignSyncManager manager(environment());
    manager.setSearchTextByPath({{QStringLiteral("A/a.qmrf"), QStringLiteral("Cats & \"dogs\"")}});
    manager.saveSearchTextMap();
    manager.setSearchTextByPath({{QStringLiteral("B/b.qmrf"), QStringLiteral("second")}});
    manager.saveSearchTextMap();
    QDir folder(library);
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("DesignSearchTexts.json")});
    DesignSyncManager reread(environment());
    EXPECT_EQ(reread.searchTextByPath(), manager.searchTextByPath());
}

// Whatever a design's search text holds reads back from the map file as it
// was: quotes, control characters, every plane of Unicode, and even a lone
// half of a surrogate pair.
TEST_F(DesignSync, SearchTextMapKeepsEveryTextExactly)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("Cats & \"dogs\" \\ back/slash"),
        QStringLiteral("tab\tline\nreturn\r\bform\f"),
        QString::fromUtf16(u"\u0001\u001f\u007f end"),
        QString::fromUtf16(u"caf\u00e9 \u00ff \u07ff \u0800 \u65e5\u672c \uffff"),
        QString::fromUtf16(u"\U0001F389 party \U0010FFFF"),
        QString::fromUtf16(u"lone \xd800 high, lone \xdc00 low, high at the end \xdbff"),
    };
    DesignSyncManager::SearchTextMap map;
    for (int i = 0; i < int(std::size(texts)); ++i)
        map.insert(QStringLiteral("A/%1.qmrf").arg(i), texts[i]);
    map.insert(QString::fromUtf16(u"B/\u00e9t\u00e9 \"quoted\".qmrf"), QStringLiteral("key with quotes"));
    {
        DesignSyncManager manager(environment());
        manager.setSearchTextByPath(map);
        manager.saveSearchTextMap();
    }
    DesignSyncManager reread(environment());
    const DesignSyncManager::SearchTextMap back = reread.searchTextByPath();
    ASSERT_EQ(back.size(), map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        EXPECT_EQ(back.value(it.key()), it.value()) << it.key().toStdString();
}

// One design that cannot be used (cut short, without a page, or missing from
// the server though listed) never locks the library: it is named once, left
// out, asked for again quietly at each later start, and taken once whole.
TEST_F(DesignSync, AnUnusableDesignIsNamedOnceAskedForAgainQuietlyAndTakenWhenWhole)
{
    const QList<DesignReference> designs = catalogue(15);
    const DesignReference& bad = designs[6];
    const QString badPath = QStringLiteral("Layouts/") + bad.path;
    const QByteArray whole = designBytes(bad.id, isArc(bad.id));
    struct Case {
        const char* what;
        std::function<void(FakeService&)> breakIt;
    };
    const Case cases[] = {
        {"cut in half", [&](FakeService& s) { s.files[badPath] = whole.left(whole.size() / 2); }},
        {"without a page",
         [&](FakeService& s) {
             s.files[badPath] = "<?xml version=\"1.0\"?><ZEDocument><GreetingCard></GreetingCard></ZEDocument>";
         }},
        {"with a page the window cannot draw",
         [&](FakeService& s) {
             s.files[badPath] = QByteArray(whole).replace("<LayoutWidth>20480.0</LayoutWidth>", "<LayoutWidth>0</LayoutWidth>");
         }},
        {"listed but gone from the server", [&](FakeService& s) { s.files.erase(badPath); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(library).removeRecursively();
        settings.remove(QLatin1String(DesignSyncManager::unusableDesignIDsKey));
        settings.remove(QLatin1String(DesignSyncManager::arcTextDesignIDsKey));
        settings.remove(QLatin1String(DesignSyncManager::safeDesignIDsKey));
        completed = false;
        service = FakeService();
        service.add(designs);
        c.breakIt(service);
        {
            DesignSyncManager first(environment());
            ASSERT_TRUE(runToFinish([&] { first.beginInitialSyncIfNeeded(designs); }));
            EXPECT_FALSE(first.failure()) << first.failure().value_or(QString()).toStdString();
            EXPECT_TRUE(completed);
            EXPECT_EQ(first.designsWithArcText.size() + first.safeDesignIDs.size(), 14);
            EXPECT_TRUE(first.isUnusable(bad.id));
            ASSERT_TRUE(first.notice());
            EXPECT_EQ(*first.notice(),
                      QStringLiteral("The design \u201CBirthday/d0006\u201D could not be used (it arrived damaged or "
                                     "not at all) and is left out of the library; it is asked for again at the next "
                                     "start."));
        }
        // A later start, the design still bad: asked for alone, showing
        // nothing, failing nothing, naming nothing again.
        service.requests.clear();
        {
            DesignSyncManager later(environment());
            EXPECT_TRUE(later.isUnusable(bad.id));
            bool shown = false;
            QObject::connect(&later, &DesignSyncManager::isSyncingChanged, [&](bool on) { shown |= on; });
            ASSERT_TRUE(runToFinish([&] { later.beginInitialSyncIfNeeded(designs); }));
            ASSERT_EQ(service.requests.size(), 1);
            EXPECT_EQ(service.requests[0], QStringList{badPath});
            EXPECT_FALSE(shown);
            EXPECT_FALSE(later.failure());
            EXPECT_FALSE(later.notice());
            EXPECT_TRUE(later.isUnusable(bad.id));
            EXPECT_TRUE(completed);
        }
        // Whole at last: taken, classified, no longer left out.
        service.files[badPath] = whole;
        service.requests.clear();
        {
            DesignSyncManager mended(environment());
            ASSERT_TRUE(runToFinish([&] { mended.beginInitialSyncIfNeeded(designs); }));
            EXPECT_EQ(service.requests.size(), 1);
            EXPECT_FALSE(mended.isUnusable(bad.id));
            EXPECT_TRUE(mended.unclassifiedFiles(designs).isEmpty());
        }
        DesignSyncManager after(environment());
        EXPECT_TRUE(after.unusableDesignIDs().isEmpty());
    }
}

// With nothing usable in the library a run fails and says so, its counts
// read right for one.
TEST_F(DesignSync, NothingUsableFailsInWordsRightForOne)
{
    struct Case {
        int designs;
        bool arrives;
        const char* says;
    };
    const Case cases[] = {
        {1, true, "The 1 design that arrived could not be used."},
        {3, true, "None of the 3 designs that arrived could be used."},
        {1, false, "The 1 design asked for did not arrive."},
        {3, false, "None of the 3 designs asked for arrived."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        service = FakeService();
        const QList<DesignReference> designs = catalogue(c.designs);
        if (c.arrives) {
            for (const DesignReference& d : designs)
                service.files[QStringLiteral("Layouts/") + d.path] = "<ZEDocument>";
        }
        DesignSyncManager manager(environment());
        ASSERT_TRUE(runToFinish([&] { manager.performSync(designs); }));
        ASSERT_TRUE(manager.failure());
        EXPECT_EQ(*manager.failure(), QString::fromUtf8(c.says));
        EXPECT_FALSE(completed);
    }
}

} // namespace
