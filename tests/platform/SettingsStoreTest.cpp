/*
 * Checks a typed key and value store kept in a settings file. Reads take a default, which is
 * returned when the key is missing or holds another kind of value. Writes reach the file in the
 * background, and sync reports whether writing succeeded. The tests reopen the file with a second
 * store or read it directly, so they see what was really saved and not what the first store
 * remembers.
 */
#include "platform/SettingsStore.h"

#include "CapturedOutput.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

// GoogleTest makes a new fixture for each test, so every test starts with its own empty folder and
// no settings file.
class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("settings.conf"); }
};

TEST_F(SettingsStoreTest, MissingKeysGiveDefaults)
{
    SettingsStore s(path());
    EXPECT_TRUE(s.boolValue("none", true));
    EXPECT_FALSE(s.boolValue("none", false));
    EXPECT_EQ(s.integerValue("none", 7), 7);
    EXPECT_DOUBLE_EQ(s.doubleValue("none", 1.5), 1.5);
    EXPECT_EQ(s.stringValue("none", "Helvetica"), "Helvetica");
    EXPECT_EQ(s.stringListValue("none", {"x"}), QStringList({"x"}));
}

TEST_F(SettingsStoreTest, WrongKindsGiveDefaults)
{
    SettingsStore s(path());
    s.setString("word", "hello");
    s.setStringList("list", {"a", "b"});
    s.setBool("flag", true);
    EXPECT_TRUE(s.boolValue("word", true));
    EXPECT_FALSE(s.boolValue("word", false));
    EXPECT_EQ(s.integerValue("word", 3), 3);
    EXPECT_DOUBLE_EQ(s.doubleValue("list", 2.0), 2.0);
    EXPECT_EQ(s.stringValue("list", "d"), "d");
    EXPECT_EQ(s.stringListValue("word", {"d"}), QStringList({"d"}));
    // A stored true is not read as the integer 1; the default comes back.
    EXPECT_EQ(s.integerValue("flag", 9), 9);
}

TEST_F(SettingsStoreTest, ValuesRoundTripThroughTheFile)
{
    {
        SettingsStore s(path());
        s.setBool("t", true);
        s.setBool("f", false);
        s.setInteger("i", -42);
        s.setDouble("d", 0.25);
        s.setString("s", "Inches, and more");
        // An empty list is a value of its own: reading it must give an empty list and not the
        // default.
        s.setStringList("empty", {});
        s.setStringList("one", {"only"});
        // The comma inside "b,c" must not split that item in two when the list is read back.
        s.setStringList("many", {"a", "b,c", "d"});
        // The length is given because the data begins with a zero byte, which would otherwise end
        // the literal at once.
        s.setData("bytes", QByteArray("\x00\x01\xff", 3));
        s.sync();
    }
    SettingsStore s(path());
    EXPECT_TRUE(s.boolValue("t", false));
    EXPECT_FALSE(s.boolValue("f", true));
    EXPECT_EQ(s.integerValue("i", 0), -42);
    EXPECT_DOUBLE_EQ(s.doubleValue("d", 0), 0.25);
    EXPECT_EQ(s.stringValue("s"), "Inches, and more");
    EXPECT_EQ(s.stringListValue("empty", {"default"}), QStringList());
    EXPECT_EQ(s.stringListValue("one"), QStringList({"only"}));
    EXPECT_EQ(s.stringListValue("many"), QStringList({"a", "b,c", "d"}));
    EXPECT_EQ(s.dataValue("bytes"), QByteArray("\x00\x01\xff", 3));
}

// The file is written away from the thread that changed a setting: here that
// thread turns no event loop at all, and each change still reaches the file,
// a removal too.
TEST_F(SettingsStoreTest, AChangeReachesTheFileWithoutTheChangingThreadsEventLoop)
{
    // Polls the file for up to about ten seconds and compares whole lines. It only sleeps between
    // tries, so it turns no event loop that could help the write along.
    const auto fileHolds = [&](const QByteArray& line) {
        for (int waited = 0; waited < 10000; waited += 10) {
            QFile file(path());
            if (file.open(QIODevice::ReadOnly) && file.readAll().split('\n').contains(line))
                return true;
            QThread::msleep(10);
        }
        return false;
    };
    SettingsStore s(path());
    s.setString("place", "left");
    s.setBool("gone", true);
    EXPECT_TRUE(fileHolds("place=left"));
    EXPECT_TRUE(fileHolds("gone=true"));
    s.remove("gone");
    s.setString("place", "right");
    // The removal came before this change, so once "right" is in the file, "gone" must have left
    // it.
    EXPECT_TRUE(fileHolds("place=right"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("gone"));
}

TEST_F(SettingsStoreTest, RemoveForgetsTheKey)
{
    SettingsStore s(path());
    s.setBool("k", false);
    EXPECT_TRUE(s.contains("k"));
    s.remove("k");
    EXPECT_FALSE(s.contains("k"));
    EXPECT_TRUE(s.boolValue("k", true));
}

TEST_F(SettingsStoreTest, AFileThatCannotBeWrittenIsReportedOnce)
{
    // The settings file's folder would have to be made inside a plain file.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = dir.filePath("blocker/settings.conf");

    // Lets the category's info messages through, so that the report can be captured; the rules are
    // reset afterwards for the tests that follow.
    QLoggingCategory::setFilterRules(QStringLiteral("quillory.diagnostics.info=true"));
    // Both start as true, so the checks for false pass only if sync really returned false.
    bool first = true;
    bool second = true;
    const QString out = capturedOutput([&] {
        // The store lives inside the captured call, so anything logged by its destructor is
        // counted too.
        SettingsStore s(unwritable);
        s.setBool("k", true);
        first = s.sync();
        s.setBool("k", false);
        second = s.sync();
    });
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(first);
    EXPECT_FALSE(second) << "the failure stays a failure";
    EXPECT_TRUE(out.contains(QStringLiteral("SettingsStore")) && out.contains(unwritable)) << qPrintable(out);
    EXPECT_EQ(out.count(unwritable), 1) << "logged once, not on every write: " << qPrintable(out);

    // A store on a usable path must still write after another one has failed.
    SettingsStore good(path());
    good.setBool("k", true);
    EXPECT_TRUE(good.sync());
}
