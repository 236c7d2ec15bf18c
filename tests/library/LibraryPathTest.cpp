#include "library/LibraryPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(LibraryPathTest, UnsafeRelativePathsAreRefused)
{
    QTemporaryDir root;
    const QString refused[] = {
        "", ".", "..", "../x", "a/../../x", "a/./b", "/etc/passwd", "a//b", "a/", "a\\b", "..\\x",
        QString("a") + QChar(0) + "b",
    };
    for (const QString& path : refused)
        EXPECT_FALSE(LibraryPath::resolve(root.path(), path)) << qPrintable(path);
    const QString accepted[] = {"a", "Layouts/Birthday/Card 1.qmrf", "Graphics/Basic Shapes/Square, Outline 1.pdf",
                                "..a/b..", "a/.hidden", "x:y"};
    for (const QString& path : accepted)
        EXPECT_EQ(LibraryPath::resolve(root.path(), path), root.path() + "/" + path) << qPrintable(path);
    EXPECT_FALSE(LibraryPath::resolve(root.path(), QStringList{"Layouts", "", "x"}));
    EXPECT_FALSE(LibraryPath::resolve(root.path(), QStringList{"Layouts", "a/../..", "x"}));
    EXPECT_EQ(LibraryPath::resolve(root.path(), QStringList{"Layouts", "A/B", "x"}), root.path() + "/Layouts/A/B/x");
}

TEST(LibraryPathTest, LinksLeadingOutAreRefused)
{
    QTemporaryDir root;
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.path(), root.filePath("out")));
    ASSERT_TRUE(QDir(root.path()).mkdir("in"));
    ASSERT_TRUE(QFile::link(root.filePath("in"), root.filePath("alias")));
    EXPECT_FALSE(LibraryPath::resolve(root.path(), "out/file"));
    EXPECT_FALSE(LibraryPath::resolve(root.path(), "out"));
    EXPECT_TRUE(LibraryPath::resolve(root.path(), "alias/file"));
    EXPECT_TRUE(LibraryPath::resolve(root.path(), "in/new/deeper/file"));
}
