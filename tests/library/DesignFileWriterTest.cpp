/*
 * Runs DesignFileWriter::saveFiles and BackupInfoStore on a library in a temporary folder and
 * judges them by what is on disk. A batch is written file by file, the disk is synced, and then
 * the record takes in the new paths and sizes; hooks into the sync let the tests look at the
 * folder at that very moment. The BackupRecord tests leave files aside and check the encoded
 * record itself, through its own decoder and through Python.
 */
#include "library/BackupInfo.h"
#include "library/DesignFileWriter.h"
#include "library/LibraryFiles.h"

#include "LibraryTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The folder must be declared first, since both paths are made from it as the members are
// initialised. Neither path exists until a test creates it, and both go when the temporary folder
// does.
class DesignFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString library = dir.filePath(QStringLiteral("Backup"));
    QString outside = dir.filePath(QStringLiteral("Outside"));
    BackupInfoStore store;

    // Decodes the file anew on each call, so a test sees what is on disk and not what the store
    // may hold.
    std::optional<BackupInfo> record() const
    {
        return BackupInfo::decode(readAll(BackupInfoStore::recordPath(library)));
    }
};

TEST_F(DesignFiles, WritesEveryFileAndRecordsThemOnce)
{
    ASSERT_TRUE(QDir().mkpath(library));
    const QList<DesignFileWriter::File> first = {{QStringLiteral("Layouts/A/a.qmrf"), QByteArray("aaa")},
                                                 {QStringLiteral("Layouts/A/B/b.qmrf"), QByteArray("bb")}};
    EXPECT_EQ(DesignFileWriter::saveFiles(store, library, first), std::nullopt);
    EXPECT_EQ(DesignFileWriter::saveFiles(store, library, {{QStringLiteral("Layouts/A/a.qmrf"), QByteArray("new")}}),
              std::nullopt);

    EXPECT_EQ(readAll(library + QStringLiteral("/Layouts/A/a.qmrf")), QByteArray("new"));
    EXPECT_EQ(readAll(library + QStringLiteral("/Layouts/A/B/b.qmrf")), QByteArray("bb"));
    const auto info = record();
    ASSERT_TRUE(info.has_value());
    // Two entries, not three: the path is the key, so the second save replaces the entry of
    // a.qmrf, and b.qmrf stays although that save did not name it.
    ASSERT_EQ(info->files.size(), 2);
    EXPECT_EQ(info->files.value(QStringLiteral("Layouts/A/a.qmrf")).size, 3);
    EXPECT_EQ(info->files.value(QStringLiteral("Layouts/A/B/b.qmrf")).size, 2);
    // Nothing but the files and the record: no temporary files left behind.
    EXPECT_EQ(QDir(library + QStringLiteral("/Layouts/A")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.qmrf")});
}

TEST_F(DesignFiles, NeverWritesOutsideTheLibrary)
{
    ASSERT_TRUE(QDir().mkpath(library + QStringLiteral("/Layouts")));
    ASSERT_TRUE(QDir().mkpath(outside));
    // A link planted inside the library that points out of it.
    ASSERT_TRUE(QFile::link(outside, library + QStringLiteral("/Layouts/Linked")));

    // The order is part of the test: the refusal of the second file must leave the first in place
    // and stop before the third.
    const QList<DesignFileWriter::File> files = {
        {QStringLiteral("Layouts/ok.qmrf"), QByteArray("ok")},
        {QStringLiteral("Layouts/Linked/evil.qmrf"), QByteArray("evil")},
        {QStringLiteral("Layouts/later.qmrf"), QByteArray("later")},
    };
    const auto error = DesignFileWriter::saveFiles(store, library, files);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QLatin1String("outside"))) << qPrintable(*error);
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("/evil.qmrf")));
    EXPECT_FALSE(QFile::exists(library + QStringLiteral("/Layouts/later.qmrf")));
    // What was written before the refusal is recorded all the same.
    const auto info = record();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->files.keys(), QStringList{QStringLiteral("Layouts/ok.qmrf")});

    // The last path goes down one folder and up two, so it ends beside the library although it
    // starts inside.
    for (const QString& bad : {QStringLiteral("../x.qmrf"), QStringLiteral("/etc/x"), QStringLiteral("Layouts/../../x")}) {
        EXPECT_TRUE(DesignFileWriter::saveFiles(store, library, {{bad, QByteArray("x")}}).has_value()) << qPrintable(bad);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.qmrf"))));
    EXPECT_TRUE(DesignFileWriter::saveFiles(store, QString(), {{QStringLiteral("a"), QByteArray("x")}}).has_value());
}

TEST_F(DesignFiles, DamagedRecordIsStartedAfresh)
{
    ASSERT_TRUE(QDir().mkpath(library));
    QFile damaged(BackupInfoStore::recordPath(library));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a property list");
    damaged.close();
    EXPECT_EQ(DesignFileWriter::saveFiles(store, library, {{QStringLiteral("Layouts/a.qmrf"), QByteArray("a")}}), std::nullopt);
    const auto info = record();
    ASSERT_TRUE(info.has_value());
    // A record that cannot be decoded does not block the save; the new one starts from this file
    // alone.
    EXPECT_EQ(info->files.size(), 1);
}

// The record of files not yet durable: its new form waits beside it, whole,
// while the disk is synced (so one sync covers the files and the record), and
// replaces it only when that sync succeeded.
TEST_F(DesignFiles, RecordOfUnsyncedFilesTakesPlaceOnlyAfterTheSync)
{
    const QString first = QStringLiteral("Layouts/a.qmrf");
    const QString second = QStringLiteral("Layouts/b.qmrf");
    for (const bool syncFails : {false, true}) {
        SCOPED_TRACE(syncFails ? "the sync fails" : "the sync succeeds");
        // Starts the second round with an empty library, so that the record of the first cannot
        // stand in for its result.
        ASSERT_TRUE(QDir(library).removeRecursively() || !QDir(library).exists());
        ASSERT_TRUE(QDir().mkpath(library));
        store.record(library, first, 1);

        bool synced = false;
        // Called by the store in the middle of record, while the new form is waiting. The returned
        // error makes the store throw. The waiting file is hidden by its leading dot, so it has to
        // be listed with QDir::Hidden.
        const auto sync = [&]() -> std::optional<FileError> {
            synced = true;
            // Still the old record in place; the new one whole beside it.
            const auto current = record();
            EXPECT_TRUE(current && !current->files.contains(second));
            const QStringList aside = QDir(library).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
            EXPECT_EQ(aside.size(), 1);
            // EXPECT does not stop the function, so this guards first against an empty list.
            if (aside.size() == 1) {
                const auto pending = BackupInfo::decode(readAll(library + QLatin1Char('/') + aside.first()));
                EXPECT_TRUE(pending && pending->files.contains(first) && pending->files.contains(second));
            }
            if (syncFails)
                return FileError(FileError::Code::writeFailed, library, QStringLiteral("disk gone"));
            return std::nullopt;
        };
        bool threw = false;
        try {
            store.record(library, {{second, 2}}, sync);
        } catch (const FileError& error) {
            threw = true;
            EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("disk gone")));
        }
        EXPECT_TRUE(synced);
        EXPECT_EQ(threw, syncFails);
        const auto info = record();
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->files.contains(second), !syncFails);
        EXPECT_TRUE(info->files.contains(first));
        // After a failed sync, too, the waiting form is gone and no partial file remains.
        EXPECT_EQ(QDir(library).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("backup_info.plist")});
    }
}

// What a sync records is durable first: the library's file system is synced
// after the batch's files are written and before the record names them.
TEST_F(DesignFiles, ABatchIsMadeDurableBeforeItIsRecorded)
{
    ASSERT_TRUE(QDir().mkpath(library));
    const QList<DesignFileWriter::File> batch = {{QStringLiteral("Layouts/a.qmrf"), QByteArray("aaa")},
                                                 {QStringLiteral("Layouts/B/b.qmrf"), QByteArray("bb")}};
    int syncs = 0;
    // The observer holds references to locals of this test, so it must be taken out again before
    // they go. For that reason no ASSERT, which would leave the test early, stands between here
    // and the reset.
    LibraryFiles::setSyncObserver([&](const QString&) {
        ++syncs;
        for (const auto& [relative, bytes] : batch)
            EXPECT_EQ(readAll(library + QLatin1Char('/') + relative), bytes) << "synced before it was written";
        const auto recorded = record();
        EXPECT_FALSE(recorded && recorded->files.contains(batch.first().first)) << "recorded before the sync";
    });
    const std::optional<QString> error = DesignFileWriter::saveFiles(store, library, batch);
    LibraryFiles::setSyncObserver(nullptr);
    EXPECT_EQ(error, std::nullopt);
    // One sync serves both files, though they lie in different folders.
    EXPECT_EQ(syncs, 1);
    const auto info = record();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->files.size(), 2);
}

// Records of every shape the encoder must get right: counts and lengths that
// need an extra length field, text beyond ASCII, sizes beyond 32 bits, dates
// before 2001 (libplist cannot read those back; plistlib can), and enough
// files for wider object references.
QList<BackupInfo> sampleRecords(bool before2001 = true)
{
    // The 535 milliseconds make sure that fractions of a second survive the encoding.
    const QDateTime base(QDate(2025, 3, 14), QTime(15, 9, 26, 535), Qt::UTC);
    QList<BackupInfo> records;
    records.append(BackupInfo{{}, base});
    BackupInfo shapes{{}, before2001 ? QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 1), Qt::UTC) : base};
    for (const QString& path : {QStringLiteral("a"), QStringLiteral("Layouts/Cards/Birthday/Fünf Kerzen – 5.qmrf"),
                                QStringLiteral("Graphics/\u6f22\u5b57/\U0001F388.png"), QString(200, QLatin1Char('x'))}) {
        // The path a has length 1 and gets the size 1 << 33, or 8589934592. The cast comes before
        // the shift so that it is done in 64 bits.
        shapes.files.insert(path, BackupFile{path, base.addMSecs(path.size()), qint64(path.size()) << 33});
    }
    records.append(shapes);
    BackupInfo many{{}, base};
    // File 8, for example, is Layouts/C1/QD00008.qmrf with a size of 8007. Nine thousand files go
    // far beyond the 255 objects that references of one byte can number.
    for (int i = 0; i < 9000; ++i) {
        const QString path = QStringLiteral("Layouts/C%1/QD%2.qmrf").arg(i % 7).arg(i, 5, 10, QLatin1Char('0'));
        many.files.insert(path, BackupFile{path, base.addSecs(i), i * 1000 + 7});
    }
    records.append(many);
    return records;
}

TEST(BackupRecord, EncodedRecordsReadBackWhole)
{
    // Leaves out the date before 2001, which the decoder could not read back.
    for (const BackupInfo& info : sampleRecords(false)) {
        const QByteArray bytes = info.encode();
        ASSERT_TRUE(bytes.startsWith("bplist00"));
        EXPECT_EQ(BackupInfo::decode(bytes), info) << info.files.size() << " files";
    }
}

// The same records through an independent reader of property lists.
TEST(BackupRecord, PythonsPlistlibReadsTheRecord)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed: the record is not checked against plistlib";
    // plistlib gives dates in UTC without a time zone, so they are counted from an epoch of the
    // same kind; timestamp() would take them for local time. The unicode_escape form keeps the
    // output in ASCII whatever the encoding of the console.
    const char* script = R"(
import plistlib, sys, datetime
record = plistlib.loads(sys.stdin.buffer.read())
epoch = datetime.datetime(1970, 1, 1)
def ms(d): return round((d - epoch).total_seconds() * 1000)
print(ms(record["lastCheck"]))
for key, entry in sorted(record["files"].items()):
    print(key.encode("unicode_escape").decode(), entry["path"] == key, ms(entry["lastModified"]), entry["size"])
)";
    for (const BackupInfo& info : sampleRecords()) {
        QProcess process;
        process.start(python, {QStringLiteral("-c"), QString::fromUtf8(script)});
        ASSERT_TRUE(process.waitForStarted());
        process.write(info.encode());
        // The script reads to the end of its input, so without this it would wait until the
        // timeout.
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        QStringList expected{QString::number(info.lastCheck.toMSecsSinceEpoch())};
        QStringList keys = info.files.keys();
        // QString orders by UTF-16 units, which would put a character beyond U+FFFF, such as the
        // balloon, before one at U+FF01; Python orders by code point.
        std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
            return a.toUcs4() < b.toUcs4(); // Python's order of text
        });
        for (const QString& key : keys) {
            QString escaped;
            for (char32_t c : key.toUcs4()) {
                escaped += c < 0x80       ? (c == '\\' ? QStringLiteral("\\\\") : QString(QChar(c)))
                    : c < 0x100           ? QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'))
                    : c < 0x10000         ? QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'))
                                          : QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
            }
            const BackupFile& file = info.files[key];
            expected << QStringLiteral("%1 True %2 %3").arg(escaped).arg(file.lastModified.toMSecsSinceEpoch()).arg(file.size);
        }
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')), expected)
            << info.files.size() << " files";
    }
}

} // namespace
