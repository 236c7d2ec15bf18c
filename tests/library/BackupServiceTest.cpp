/*
 * Runs the backup service against a test server and a temporary library folder, and checks what is
 * asked for, what ends up on disk and what the record file says. Tests first set the served
 * contents and faults, then start a download or save, and afterwards compare the server's
 * requests, the files and backup_info.plist. Some state is published through the event loop, so
 * tests process events before checking it. Other tests save directly, from one thread or several,
 * to check path limits and that no record entry is lost.
 */
#include "LibraryTestSupport.h"

#include "library/BackupInfo.h"
#include "library/DesignFileWriter.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>

namespace {

// Serves the eight required files, each with its own bytes.
QHash<QString, QByteArray> serveRequiredFiles(LibraryTest& test, const std::function<void(QString, QByteArray)>& serve)
{
    (void)test;
    // Each file's bytes contain its own path, so contents stored under the wrong name show up when
    // compared with this map.
    QHash<QString, QByteArray> contents;
    for (const auto& row : BackupService::requiredFiles()) {
        const QByteArray bytes = "content of " + row.appPath.toUtf8();
        contents.insert(row.appPath, bytes);
        serve(row.appPath, bytes);
    }
    return contents;
}

// backup_info.plist read with Python's plistlib, independent of the writer:
// path -> {path, size, age in seconds}, plus "lastCheckAge".
std::optional<QJsonObject> readRecordIndependently(const QString& plistPath)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Without Python the result is empty and the caller skips its checks of the record. A record
    // that Python cannot read is different: it adds a failure and gives an empty object.
    if (python.isEmpty())
        return std::nullopt;
    // The first eight bytes tell a binary property list from an XML one, and the file is rewound
    // because plistlib must read from the start. plistlib gives dates in UTC without a time zone,
    // so they are subtracted from utcnow(), which has none either.
    const char* script = R"(
import json, plistlib, sys, datetime
with open(sys.argv[1], 'rb') as f:
    head = f.read(8)
    f.seek(0)
    data = plistlib.load(f)
now = datetime.datetime.utcnow()
out = {'binary': head == b'bplist00', 'lastCheckAge': (now - data['lastCheck']).total_seconds(), 'files': {}}
for key, value in data['files'].items():
    out['files'][key] = {'path': value['path'], 'size': value['size'],
                         'age': (now - value['lastModified']).total_seconds()}
print(json.dumps(out))
)";
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), plistPath});
    if (!process.waitForFinished(20000) || process.exitCode() != 0) {
        ADD_FAILURE() << "plistlib could not read the record: " << process.readAllStandardError().constData();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// Delivers what was queued for the event loop. The second pass is there in case handlers run by
// the first one queue something more.
void processEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Waits for the future and hands back its exception instead of letting it end the test, so the
// caller can go on to check the state left behind. A null pointer means the future succeeded.
template <typename T>
std::exception_ptr failureOf(QFuture<T> future)
{
    try {
        awaitFuture(future);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

// Follows a first run from an empty library to a complete one, then repeats it to show that
// present files are not fetched again.
TEST_F(LibraryTest, RequiredFilesAreFetchedOnceAndRecorded)
{
    const auto contents = serveRequiredFiles(*this, [this](QString p, QByteArray b) { serve(p, b); });
    BackupService backup(&soap);
    EXPECT_FALSE(backup.checkRequiredFiles());

    // Connected before the run starts, so the list holds every change of the flag; a single true
    // means it was announced once.
    QList<bool> downloadedSeen;
    QObject::connect(&backup, &BackupService::requiredFilesDownloadedChanged, [&](bool v) { downloadedSeen << v; });
    awaitFuture(backup.downloadRequiredFiles());
    EXPECT_TRUE(backup.requiredFilesDownloaded());
    processEvents();
    EXPECT_FALSE(backup.isDownloadingRequiredFiles());
    EXPECT_EQ(downloadedSeen, QList<bool>{true});
    EXPECT_FALSE(backup.downloadError());

    // One request per row, with the row's product id; they go out side by
    // side, so in any order.
    QHash<QString, ContentServer::Request> requests;
    // Keyed by path because the order of arrival is not fixed. A repeated request would disappear
    // in the map, which is why the server's own count is checked as well.
    for (const auto& request : server->requests())
        requests.insert(request.paths.value(0), request);
    ASSERT_EQ(server->requestCount(), 8);
    for (const auto& row : BackupService::requiredFiles()) {
        ASSERT_TRUE(requests.contains(row.appPath)) << qPrintable(row.appPath);
        const auto& request = requests.value(row.appPath);
        EXPECT_EQ(request.paths, QStringList{row.appPath});
        EXPECT_EQ(request.productID, QString::number(row.productID));
        EXPECT_EQ(request.productLine, "TQY2022MAC");
        EXPECT_EQ(readAll(libraryFile(row.appPath)), contents.value(row.appPath)) << qPrintable(row.appPath);
    }
    // The loop above compares requests with the same table they were made from, so a wrong product
    // id in it would go unnoticed. These two rows are therefore checked against fixed numbers.
    EXPECT_EQ(BackupService::requiredFiles()[5].productID, 5706);
    EXPECT_EQ(BackupService::requiredFiles()[0].productID, 0);

    // The record, read by an independent reader.
    const auto record = readRecordIndependently(libraryFile("backup_info.plist"));
    if (record) {
        EXPECT_TRUE(record->value("binary").toBool());
        const QJsonObject files = record->value("files").toObject();
        EXPECT_EQ(files.size(), 8);
        for (const auto& row : BackupService::requiredFiles()) {
            const QJsonObject entry = files.value(row.appPath).toObject();
            EXPECT_EQ(entry.value("path").toString(), row.appPath);
            EXPECT_EQ(entry.value("size").toInteger(), contents.value(row.appPath).size());
            // The age is checked in both directions. A date off by one hour through a time zone
            // mistake gives 3600 seconds, far beyond 120, while a slow run stays within it.
            EXPECT_LT(std::abs(entry.value("age").toDouble()), 120.0) << "dates are off";
        }
        EXPECT_LT(std::abs(record->value("lastCheckAge").toDouble()), 120.0);
    }

    // A second run finds everything and asks for nothing.
    server->clearRequests();
    // The request log was emptied just before, so a count of zero speaks for this second run
    // alone.
    EXPECT_TRUE(backup.checkRequiredFiles());
    awaitFuture(backup.downloadRequiredFiles());
    EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(LibraryTest, OneMissingRequiredFileMakesOneRequest)
{
    serveRequiredFiles(*this, [this](QString p, QByteArray b) { serve(p, b); });
    for (const auto& row : BackupService::requiredFiles()) {
        // The placeholder text differs from what the server would send, yet these files must be
        // left alone: presence decides, not content.
        if (row.appPath != "Layouts/ContentTree.xml")
            writeFile(libraryFile(row.appPath), "already here");
    }
    BackupService backup(&soap);
    EXPECT_FALSE(backup.checkRequiredFiles());
    awaitFuture(backup.downloadRequiredFiles());
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].paths, QStringList{"Layouts/ContentTree.xml"});
    EXPECT_EQ(readAll(libraryFile("Layouts/ContentTree.xml")), "content of Layouts/ContentTree.xml");
    const auto info = BackupInfo::decode(readAll(libraryFile("backup_info.plist")));
    ASSERT_TRUE(info);
    // The record lists what the service saved itself; the seven files that were already in place
    // are not added.
    EXPECT_EQ(info->files.keys(), QStringList{"Layouts/ContentTree.xml"});
    EXPECT_TRUE(backup.requiredFilesDownloaded());
}

// A server that answers nothing until six requests (the network's limit per
// server) have arrived: the files are asked for side by side, or they never
// arrive; the count rises to 8 of 8.
TEST_F(LibraryTest, RequiredFilesArriveSideBySideWithACount)
{
    serveRequiredFiles(*this, [this](QString p, QByteArray b) { serve(p, b); });
    // With one file in place the count starts at 1 of 8 and seven requests remain.
    writeFile(libraryFile("Graphics/Basic Shapes/Circle.pdf"), "already here");
    setFaults([&](auto& f) { f.holdAnswersUntil = 6; });
    BackupService backup(&soap);
    QStringList texts;
    int askedAtFirstArrival = 0;
    // Runs on both signals, so the same text can come up twice in a row and is kept once. Signals
    // outside a run are ignored, so "8 of 8" must be announced before the running flag drops.
    const auto seen = [&] {
        if (!backup.isDownloadingRequiredFiles())
            return;
        if (texts.isEmpty() || texts.last() != backup.downloadingText())
            texts << backup.downloadingText();
        // One file was there from the start, so a count above 1 marks the first arrival. The
        // number of requests is noted at that moment only; fetching one file after another would
        // give 1 here instead of at least 6.
        if (!askedAtFirstArrival && backup.requiredFilesPresent() > 1)
            askedAtFirstArrival = server->requestCount();
    };
    QObject::connect(&backup, &BackupService::isDownloadingRequiredFilesChanged, seen);
    QObject::connect(&backup, &BackupService::requiredFilesPresentChanged, seen);
    awaitFuture(backup.downloadRequiredFiles());
    EXPECT_EQ(server->requestCount(), 7);
    EXPECT_GE(askedAtFirstArrival, 6) << "the first file came before the others were asked for";
    QStringList expected;
    // The exact list is compared, so the count must rise by one with each file, without skipping
    // or going back.
    for (int present = 1; present <= 8; ++present)
        expected << QStringLiteral("Downloading required files... (%1 of 8)").arg(present);
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(backup.requiredFilesDownloaded());
}

// One file that fails fails the run with its error once the others have
// ended; those that arrived stay, and the next run asks only for the one.
TEST_F(LibraryTest, AFailedFileFailsTheRunAndTheNextRunAsksOnlyForIt)
{
    serveRequiredFiles(*this, [this](QString p, QByteArray b) { serve(p, b); });
    setFaults([](auto& f) { f.failPaths = {"Graphics/Basic Shapes/Circle.pdf"}; });
    BackupService backup(&soap);
    int errorsReported = 0;
    // The signal also fires when an error is cleared, and that adds 0; only a change that leaves
    // an error set is counted.
    QObject::connect(&backup, &BackupService::downloadErrorChanged, [&] { errorsReported += bool(backup.downloadError()); });
    const auto error = failureOf(backup.downloadRequiredFiles());
    ASSERT_TRUE(error);
    try {
        // An exception pointer cannot be looked into directly, so it is thrown again here to reach
        // the error's kind and the network error it carries.
        std::rethrow_exception(error);
    } catch (const BackupError& e) {
        EXPECT_EQ(e.kind(), BackupError::Case::networkError);
        ASSERT_TRUE(e.urlError());
        EXPECT_EQ(e.urlError()->code(), URLError::Code::badServerResponse);
        EXPECT_TRUE(e.localizedDescription().startsWith("Network error: "));
    } catch (...) {
        ADD_FAILURE() << "not a BackupError";
    }
    ASSERT_TRUE(backup.downloadError());
    EXPECT_EQ(backup.downloadError()->kind(), BackupError::Case::networkError);
    EXPECT_EQ(errorsReported, 1);
    EXPECT_FALSE(backup.requiredFilesDownloaded());
    processEvents();
    EXPECT_FALSE(backup.isDownloadingRequiredFiles());
    EXPECT_EQ(backup.requiredFilesPresent(), 7);

    // Eight requests for eight files: the failure neither stops the others nor is tried again
    // within the run.
    EXPECT_EQ(server->requestCount(), 8);
    // The record belongs to the expected files too, since the seven that arrived were written into
    // it. The list is sorted because the comparison depends on order.
    QStringList arrived{"backup_info.plist"};
    for (const auto& row : BackupService::requiredFiles()) {
        if (row.appPath != "Graphics/Basic Shapes/Circle.pdf")
            arrived << row.appPath;
    }
    arrived.sort();
    EXPECT_EQ(filesBelow(library), arrived);

    // The next run starts with a cleared error and fetches the rest.
    server->setFaults({});
    // Both the faults and the request log are reset, so the single request counted below belongs
    // to the second run.
    server->clearRequests();
    awaitFuture(backup.downloadRequiredFiles());
    EXPECT_FALSE(backup.downloadError());
    ASSERT_EQ(server->requestCount(), 1);
    EXPECT_EQ(server->requests().first().paths, QStringList{"Graphics/Basic Shapes/Circle.pdf"});
    EXPECT_TRUE(backup.requiredFilesDownloaded());
}

// Broken or hostile answers to a required file leave nothing behind: no
// empty or partial file, nothing outside the library, and an error.
TEST_F(LibraryTest, BrokenAnswersLeaveNoFile)
{
    serveRequiredFiles(*this, [this](QString p, QByteArray b) { serve(p, b); });
    struct Case {
        const char* name;
        std::function<void(ContentServer::Faults&)> faults;
    };
    const Case cases[] = {
        {"invalid Base64", [](auto& f) { f.invalidBase64 = true; }},
        {"empty data", [](auto& f) { f.emptyData = true; }},
        {"truncated body", [](auto& f) { f.truncate = true; }},
        {"status 500", [](auto& f) { f.httpStatus = 500; }},
        {"stall past the limit", [](auto& f) { f.delay = std::chrono::milliseconds(5000); }},
    };
    // Far shorter than the 5000 ms delay of the stall case, so that case ends by running into the
    // limit and the test stays quick.
    soap.setTransferTimeout(std::chrono::milliseconds(150));
    for (const Case& c : cases) {
        // Removes the folder above the library as well, so nothing from an earlier case is counted
        // and a file written beside the library would be seen.
        QDir(productFolder).removeRecursively();
        setFaults(c.faults);
        BackupService backup(&soap);
        EXPECT_TRUE(failureOf(backup.downloadRequiredFiles())) << c.name;
        ASSERT_TRUE(backup.downloadError()) << c.name;
        EXPECT_EQ(backup.downloadError()->kind(), BackupError::Case::networkError) << c.name;
        // Not even a record file may remain when no required file arrived.
        EXPECT_EQ(filesBelow(productFolder), QStringList{}) << c.name;
    }
}

// A batch answer may name any path; saving under it must stay in the library.
TEST_F(LibraryTest, HostileAnswerPathsAreRefused)
{
    serve("Layouts/Cards/a.qmrf", "design a");
    serve("Layouts/Cards/b.qmrf", "design b");
    serve("Layouts/Cards/c.qmrf", "design c");
    serve("Layouts/Cards/d.qmrf", "design d");
    serve("Layouts/Cards/e.qmrf", "design e");
    const QString outside = QFileInfo(productFolder).absolutePath() + "/escaped.qmrf";
    // Four kinds of path: climbing with "..", absolute, climbing with backslashes, and one with
    // "." and a doubled slash. The last would resolve to Layouts/Cards/d.qmrf inside the library,
    // but is refused all the same because it is not in plain form.
    setFaults([&](auto& f) {
        f.answerPaths = {{"Layouts/Cards/a.qmrf", "Layouts/../../escaped.qmrf"},
                         {"Layouts/Cards/b.qmrf", outside},
                         {"Layouts/Cards/c.qmrf", "Layouts\\..\\..\\escaped.qmrf"},
                         {"Layouts/Cards/d.qmrf", "Layouts/./Cards//d.qmrf"}};
    });
    const auto entries = awaitFuture(soap.downloadImageDataBatch(
        0, "TQY2022MAC",
        {"Layouts/Cards/a.qmrf", "Layouts/Cards/b.qmrf", "Layouts/Cards/c.qmrf", "Layouts/Cards/d.qmrf",
         "Layouts/Cards/e.qmrf"}));
    // The batch download hands over all five entries under the names the server gave; the refusal
    // happens only when they are saved.
    ASSERT_EQ(entries.size(), 5);
    BackupService backup(&soap);
    int refused = 0;
    for (const auto& entry : entries) {
        try {
            backup.saveFile(entry.data, entry.path);
        } catch (const FileError& e) {
            EXPECT_EQ(e.code(), FileError::Code::pathOutsideFolder) << qPrintable(entry.path);
            ++refused;
        }
    }
    EXPECT_EQ(refused, 4);
    EXPECT_FALSE(QFileInfo::exists(outside));
    // Lists the folder above the library, because "Layouts/../../escaped.qmrf" would land there:
    // the first ".." leads back to Backup, the second out of it. The absolute path would land one
    // level higher and is checked separately.
    EXPECT_EQ(filesBelow(productFolder), (QStringList{"Backup/Layouts/Cards/e.qmrf", "Backup/backup_info.plist"}));
}

TEST_F(LibraryTest, SaveFileFollowsNoLinkOutOfTheLibrary)
{
    QTemporaryDir elsewhere;
    QDir().mkpath(libraryFile("Layouts"));
    // The path saved below contains no ".." and looks harmless as text; only following the link
    // shows that it leaves the library.
    ASSERT_TRUE(QFile::link(elsewhere.path(), libraryFile("Layouts/Linked")));
    BackupService backup(&soap);
    EXPECT_THROW(backup.saveFile("x", "Layouts/Linked/evil.qmrf"), FileError);
    EXPECT_EQ(filesBelow(elsewhere.path()), QStringList{});
}

TEST_F(LibraryTest, SaveFileUpdatesTheRecord)
{
    BackupService backup(&soap);
    backup.saveFile("first", "Layouts/A/x.qmrf");
    backup.saveFile("second, longer", "Layouts/A/x.qmrf");
    auto info = BackupInfo::decode(readAll(libraryFile("backup_info.plist")));
    ASSERT_TRUE(info);
    // Saving the same path again replaces its entry. The size must be the 14 bytes of "second,
    // longer", not the 5 of "first".
    ASSERT_EQ(info->files.size(), 1);
    EXPECT_EQ(info->files.value("Layouts/A/x.qmrf").size, 14);
    EXPECT_EQ(readAll(libraryFile("Layouts/A/x.qmrf")), "second, longer");

    // A damaged record is replaced by one holding only the new file.
    writeFile(libraryFile("backup_info.plist"), "this is not a property list");
    backup.saveFile("y", "Layouts/B/y.qmrf");
    info = BackupInfo::decode(readAll(libraryFile("backup_info.plist")));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->files.keys(), QStringList{"Layouts/B/y.qmrf"});
}

TEST_F(LibraryTest, ConcurrentSavesEachLeaveTheirEntry)
{
    // All forty saves go into one record file from up to eight threads. A save working from an
    // outdated copy of the record would drop another's entry, and the count would fall below 40.
    BackupService backup(&soap);
    constexpr int count = 40;
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    for (int i = 0; i < count; ++i) {
        // File i gets i + 1 bytes, so each size identifies its save: 7.qmrf must be recorded with
        // 8.
        pool.start([&backup, i] { backup.saveFile(QByteArray(i + 1, 'x'), QStringLiteral("Layouts/C/%1.qmrf").arg(i)); });
    }
    pool.waitForDone();
    const auto info = BackupInfo::decode(readAll(libraryFile("backup_info.plist")));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->files.size(), count);
    EXPECT_EQ(info->files.value("Layouts/C/7.qmrf").size, 8);
}

TEST_F(LibraryTest, SingleSavesDuringBatchWritesAreAllRecorded)
{
    // The design synchronisation records whole batches while other files are
    // saved one by one; the record must keep every entry of both.
    BackupInfoStore record;
    // The service and the batch writer are given the same record object, so both kinds of save
    // meet in one place.
    BackupService backup(&soap, &record);
    // A local copy that hides the fixture's member of the same name; a lambda can capture a local
    // by value, but not a member by its name.
    const QString library = *BackupService::backupFolderURL();
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    for (int i = 0; i < 20; ++i) {
        pool.start([&backup, i] { backup.saveFile(QByteArray("x"), QStringLiteral("Graphics/G/%1.png").arg(i)); });
        pool.start([&record, library, i] {
            QList<DesignFileWriter::File> batch;
            for (int j = 0; j < 5; ++j)
                batch.append({QStringLiteral("Layouts/B%1/%2.qmrf").arg(i).arg(j), QByteArray("<ZEDocument/>")});
            EXPECT_FALSE(DesignFileWriter::saveFiles(record, library, batch));
        });
    }
    // The record may be read only after every task has ended; before that, entries could still be
    // missing.
    pool.waitForDone();
    const auto info = BackupInfo::decode(readAll(libraryFile("backup_info.plist")));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->files.size(), 20 + 20 * 5);
}

TEST_F(LibraryTest, WithoutALibraryFolder)
{
    // An empty support folder means there is no place for a library, so paths come back empty and
    // operations that need the folder must fail.
    LibraryLocation::setApplicationSupportProvider([] { return QString(); });
    BackupService backup(&soap);
    EXPECT_FALSE(BackupService::backupFolderURL());
    EXPECT_FALSE(backup.localFilePathForNames("Basic Shapes", ContentType::graphics, "Circle.pdf"));
    EXPECT_FALSE(backup.checkRequiredFiles());
    try {
        backup.createBackupFolderIfNeeded();
        ADD_FAILURE();
    } catch (const BackupError& e) {
        EXPECT_EQ(e.localizedDescription(), "Could not determine backup folder URL");
    }
    // Saving reports the absent folder as a FileError, whereas creating the folder above reports a
    // BackupError.
    EXPECT_THROW(backup.saveFile("x", "Layouts/x.qmrf"), FileError);

    // The server could answer every request, so a count of zero shows that the run gave up before
    // asking, not that the answers failed.
    serveRequiredFiles(*this, [this](QString p, QByteArray b) { serve(p, b); });
    const auto error = failureOf(backup.downloadRequiredFiles());
    EXPECT_TRUE(error);
    EXPECT_EQ(server->requestCount(), 0); // nowhere to keep them: nothing is asked for
}

TEST_F(LibraryTest, FolderAndPaths)
{
    EXPECT_TRUE(library.endsWith("/Tallowby Quillory v23/Backup"));
    BackupService backup(&soap);
    EXPECT_FALSE(QFileInfo::exists(library));
    backup.createBackupFolderIfNeeded();
    EXPECT_TRUE(QFileInfo(library).isDir());
    // Calling it again on an existing folder must do nothing and must not throw.
    backup.createBackupFolderIfNeeded();

    ContentCategory shapes;
    shapes.path = "Basic Shapes";
    ContentFile circle(QUuid::createUuid(), "Circle.pdf", "Circle.pdf", ContentFileType::document, {}, 0);
    EXPECT_EQ(backup.localFilePath(shapes, ContentType::graphics, circle), library + "/Graphics/Basic Shapes/Circle.pdf");
    // Neither the category nor the file name may lead out. In the second call three ".." undo
    // Basic Shapes, Graphics and Backup in turn, which ends beside the library.
    EXPECT_FALSE(backup.localFilePathForNames("../..", ContentType::graphics, "Circle.pdf"));
    EXPECT_FALSE(backup.localFilePathForNames("Basic Shapes", ContentType::graphics, "../../../Circle.pdf"));
    EXPECT_FALSE(backup.localFilePathForNames("/etc", ContentType::graphics, "passwd"));
}

TEST_F(LibraryTest, CheckRequiredFilesPublishesOnlyWhenAllArePresent)
{
    // Seven of the eight files are put in place first. Events are processed after the failed check
    // too, so a late and wrong announcement would be caught.
    BackupService backup(&soap);
    for (const auto& row : BackupService::requiredFiles()) {
        if (row.appPath != "Blanks/ContentTree.xml")
            writeFile(libraryFile(row.appPath), "x");
    }
    EXPECT_FALSE(backup.checkRequiredFiles());
    processEvents();
    EXPECT_FALSE(backup.requiredFilesDownloaded());
    writeFile(libraryFile("Blanks/ContentTree.xml"), "x");
    // The return value is current at once, but the property follows only when events are
    // processed; code that needs the answer immediately must use the return value.
    EXPECT_TRUE(backup.checkRequiredFiles());
    EXPECT_FALSE(backup.requiredFilesDownloaded()); // published on the event loop
    processEvents();
    EXPECT_TRUE(backup.requiredFilesDownloaded());
}

TEST(BackupErrors, Texts)
{
    // Without a cause the text stands alone; with one, the cause follows after a colon. A network
    // error takes its cause from the text of the URLError it wraps.
    EXPECT_EQ(BackupError(BackupError::Case::folderCreationFailed).localizedDescription(), "Failed to create backup folder");
    EXPECT_EQ(BackupError::withCause(BackupError::Case::unknownError, "disk full").localizedDescription(),
              "Unknown error: disk full");
    EXPECT_EQ(BackupError::withCause(BackupError::Case::fileSaveFailed, "x").localizedDescription(), "Failed to save file: x");
    const auto network = BackupError::network(URLError(URLError::Code::timedOut));
    EXPECT_EQ(network.localizedDescription(), "Network error: The request timed out.");
}
