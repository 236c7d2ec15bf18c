#include "LibraryTestSupport.h"
#include "library/DesignSyncManager.h"
#include "platform/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// qmrf-tool library search, in a home of its own against the in-process server.
class SearchCommandTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        serveBirthdayLayouts(served);
    }

    ToolRun search(const QStringList& args)
    {
        return runQmrfTool(home, QStringList{"library", "search"} + args + QStringList{"--endpoint", server->endpoint()},
                           {.timeoutMs = 60000});
    }

    QTemporaryDir home;
};

TEST_F(SearchCommandTest, PrintsTheKeptTreeWithItsExpandedCategories)
{
    struct Case {
        const char* text;
        const char* json;
    };
    const Case cases[] = {
        // A category kept for a child alone counts none of its own designs.
        {"KIDS",
         R"([{"children":[{"children":[],"expanded":true,"files":2,"name":"Kids","path":"Birthday/Kids"}],)"
         R"("expanded":true,"files":0,"name":"Birthday","path":"Birthday"}])"},
        {"sled",
         R"([{"children":[{"children":[],"expanded":true,"files":1,"name":"Winter","path":"Holidays/Winter"}],)"
         R"("expanded":true,"files":0,"name":"Holidays","path":"Holidays"}])"},
        {"nothing", "[]"},
        // Several words, in any order and case: the file and its categories
        // hold them all; Kids counts the one design that does.
        {"Pirate  BIRTHDAY",
         R"([{"children":[{"children":[],"expanded":true,"files":1,"name":"Kids","path":"Birthday/Kids"}],)"
         R"("expanded":true,"files":0,"name":"Birthday","path":"Birthday"}])"},
        {"pirate sled", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ToolRun run = search({"Layouts", QString::fromUtf8(c.text)});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        EXPECT_EQ(QJsonDocument::fromJson(run.out.toUtf8()), QJsonDocument::fromJson(QByteArray(c.json)))
            << qPrintable(run.out);
    }
    // An empty text keeps the whole tree, nothing expanded.
    const ToolRun all = search({"Layouts", ""});
    ASSERT_EQ(all.exitCode, 0) << qPrintable(all.err);
    const QJsonArray top = QJsonDocument::fromJson(all.out.toUtf8()).array();
    ASSERT_EQ(top.size(), 2);
    EXPECT_FALSE(top[0].toObject()["expanded"].toBool());
    EXPECT_EQ(top[0].toObject()["children"].toArray().size(), 1);
}

// A design the browser holds back is left out as there, so the tool and the
// window agree (the window's side: DesignBrowserTest); asked for, it is kept.
TEST_F(SearchCommandTest, LeavesOutWhatTheBrowserHoldsBackUnlessAsked)
{
    SettingsStore(home.filePath("config/com.tallowby.tqy2025mac.conf"))
        .setStringList(DesignSyncManager::arcTextDesignIDsKey, {birthdayHeldBackDesign});
    const QByteArray kidsWithOne =
        R"([{"children":[{"children":[],"expanded":true,"files":1,"name":"Kids","path":"Birthday/Kids"}],)"
        R"("expanded":true,"files":0,"name":"Birthday","path":"Birthday"}])";
    struct Case {
        QStringList args;
        QByteArray json;
    };
    const Case cases[] = {
        {{"Layouts", "pirate"}, "[]"},
        {{"Layouts", "kids"}, kidsWithOne},
        {{"Layouts", "pirate", "--include-held-back"}, kidsWithOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.args.join(' ')));
        const ToolRun run = search(c.args);
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        EXPECT_EQ(QJsonDocument::fromJson(run.out.toUtf8()), QJsonDocument::fromJson(c.json)) << qPrintable(run.out);
    }
}

TEST_F(SearchCommandTest, BadArgumentsAndAMissingCatalogue)
{
    for (const QStringList& args : {QStringList{"Layouts"}, QStringList{"Paintings", "x"},
                                    QStringList{"Layouts", "a", "b"}, QStringList{"Layouts", "a", "--size"}}) {
        SCOPED_TRACE(qPrintable(args.join(' ')));
        EXPECT_EQ(search(args).exitCode, 2);
    }
    // The Blanks catalogue is not served: the failure is reported.
    const ToolRun run = search({"Blanks", "x"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.err.isEmpty());
}
