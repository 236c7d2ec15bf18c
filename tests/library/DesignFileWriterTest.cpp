#include "library/BackupInfo.h"
#include "library/DesignFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DesignFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString library = dir.filePath(QStringLiteral("Backup"));
    QString outside = dir.filePath(QStringLiteral("Outside"));
    BackupInfoStore store;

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
    EXPECT_EQ(info->files.size(), 1);
}

} // namespace
