/*
 * Checks which relative paths may be joined to a root folder and which are refused, by their text
 * or by where the links on the way lead. Paths are resolved one at a time against the root's path,
 * or through an object that keeps the root over many lookups, and the last test holds the two
 * against each other. Temporary folders with real links stand in for the library and the world
 * outside it.
 */
#include "library/LibraryPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(LibraryPathTest, UnsafeRelativePathsAreRefused)
{
    QTemporaryDir root;
    // Refusal goes by the text, not by where the path would end up: "a/./b" and "a//b" stay inside
    // and are refused all the same, as are backslashes and an embedded null character.
    const QString refused[] = {
        "", ".", "..", "../x", "a/../../x", "a/./b", "/etc/passwd", "a//b", "a/", "a\\b", "..\\x",
        QString("a") + QChar(0) + "b",
    };
    for (const QString& path : refused)
        EXPECT_FALSE(LibraryPath::resolve(root.path(), path)) << qPrintable(path);
    // Two dots are a problem only as a whole component; "..a" and "b.." are ordinary names.
    const QString accepted[] = {"a", "Layouts/Birthday/Card 1.qmrf", "Graphics/Basic Shapes/Square, Outline 1.pdf",
                                "..a/b..", "a/.hidden", "x:y"};
    for (const QString& path : accepted)
        EXPECT_EQ(LibraryPath::resolve(root.path(), path), root.path() + "/" + path) << qPrintable(path);
    EXPECT_FALSE(LibraryPath::resolve(root.path(), QStringList{"Layouts", "", "x"}));
    // Elements of a list are checked like whole paths: one may hold a slash, as "A/B" does below,
    // but no ".." component.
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
    // The link itself is refused as the last component too, not just as a folder on the way.
    EXPECT_FALSE(LibraryPath::resolve(root.path(), "out"));
    // A link to nothing yet: a file made through it would land outside.
    ASSERT_TRUE(QFile::link(outside.filePath("missing"), root.filePath("gone")));
    EXPECT_FALSE(LibraryPath::resolve(root.path(), "gone/file"));
    EXPECT_FALSE(LibraryPath::resolve(root.path(), "gone"));
    EXPECT_TRUE(LibraryPath::resolve(root.path(), "alias/file"));
    // Folders that do not exist yet are accepted here, unlike with the Root opened for reading in
    // the next test.
    EXPECT_TRUE(LibraryPath::resolve(root.path(), "in/new/deeper/file"));
}

// A root resolved once gives the same answers as resolving each path alone.
TEST(LibraryPathTest, RootResolvedOnceAgreesWithResolvingEachPath)
{
    QTemporaryDir root;
    QTemporaryDir outside;
    ASSERT_TRUE(QDir(root.path()).mkpath("in/deeper"));
    ASSERT_TRUE(QFile::link(outside.path(), root.filePath("out")));
    ASSERT_TRUE(QFile::link(root.filePath("in"), root.filePath("alias")));
    // A link to a file rather than a folder, so the last component has to be checked as well.
    ASSERT_TRUE(QFile::link(outside.filePath("file"), root.filePath("in/link-out")));
    ASSERT_TRUE(QFile::link(root.filePath("in/deeper"), root.filePath("in/link-in")));
    QFile(outside.filePath("file")).open(QIODevice::WriteOnly);

    LibraryPath::Root once(root.path(), LibraryPath::Root::Mode::read);
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"in/deeper/x.qmrf", true}, {"alias/deeper/x.qmrf", true}, {"in/link-in/x.qmrf", true}, {"x", true},
        {"out/file", false},        {"out", false},                {"in/link-out", false},     {"../x", false},
        {"in/../../x", false},      {"", false},
    };
    for (int round = 0; round < 2; ++round) { // the second time from what the first found
        for (const auto& c : cases) {
            // Each case is put to both forms, so a difference between them shows which one departs
            // from the expected answer.
            EXPECT_EQ(LibraryPath::resolve(root.path(), c.path).has_value(), c.inside) << c.path;
            EXPECT_EQ(once.resolve(c.path).has_value(), c.inside) << c.path;
        }
    }
    // Reading makes nothing, and a folder that is not there is not inside yet.
    EXPECT_FALSE(once.resolve("missing/x.qmrf"));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("missing")));
    // Root answers with links in the root's own path resolved, hence the canonical path here,
    // whereas the first test expects the root's path as it was given.
    EXPECT_EQ(once.resolve("in/deeper/x.qmrf"), QFileInfo(root.path()).canonicalFilePath() + "/in/deeper/x.qmrf");
}
