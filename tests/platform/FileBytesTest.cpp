// Whole files read for a parser: the bytes as they are on disk whatever the
// size (a large file is read into memory of its own), and a reason when the
// file cannot be read.
#include "platform/FileBytes.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(FileBytes, GivesTheFileAsItIsOnDiskWhateverItsSize)
{
    QTemporaryDir dir;
    const qsizetype large = FileBytes::largeFileBytes;
    struct Case {
        const char* what;
        qsizetype size;
    } cases[] = {
        {"empty", 0},
        {"small", 1000},
        {"one byte short of large", large - 1},
        {"exactly large", large},
        // Not a whole number of pages, and past the first huge page.
        {"large and odd", 2 * large + 4097},
    };
    QRandomGenerator random(47);
    for (const Case& c : cases) {
        QByteArray content(c.size, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(random.bounded(256));
        const QString path = dir.filePath(QString::fromLatin1(c.what));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(content) == c.size) << c.what;
        out.close();

        QString error;
        std::optional<FileBytes> read = FileBytes::read(path, &error);
        ASSERT_TRUE(read) << c.what << ": " << error.toStdString();
        EXPECT_EQ(read->size(), c.size) << c.what;
        EXPECT_TRUE(read->bytes() == content) << c.what;
        // The bytes stay with the object they were moved into.
        FileBytes moved = std::move(*read);
        read.reset();
        EXPECT_TRUE(moved.bytes() == content) << c.what;
    }
}

TEST(FileBytes, AFileThatCannotBeReadGivesTheReason)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(FileBytes::read(dir.filePath(QStringLiteral("missing.qmrf")), &error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));
    error.clear();
    EXPECT_FALSE(FileBytes::read(dir.path(), &error)) << "a folder is not a file";
    EXPECT_FALSE(error.isEmpty());
}
