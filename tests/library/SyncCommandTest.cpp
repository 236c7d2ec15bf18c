// qmrf-tool library sample and library sync, run as a user would.
#include "LibraryTestSupport.h"
#include "SampleCatalogue.h"

#include "library/DesignSyncManager.h"
#include "platform/SettingsStore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

class SyncCommand : public LibraryTest {
protected:
    QTemporaryDir home;

    QPair<int, QString> tool(const QStringList& args)
    {
        const ToolRun run = runQmrfTool(home, args);
        return {run.exitCode, run.out + run.err};
    }
};

TEST_F(SyncCommand, SynchronisesAGeneratedCatalogueOnceAndAgainWhenForced)
{
    auto [code, out] = tool({"library", "sample", served.path(), "--designs", "120", "--payload", "64"});
    ASSERT_EQ(code, 0) << qPrintable(out);
    EXPECT_TRUE(out.contains("120 designs (18 with arc text")) << qPrintable(out);

    std::tie(code, out) = tool({"library", "sync", "--verbose", "--endpoint", server->endpoint()});
    ASSERT_EQ(code, 0) << qPrintable(out);
    EXPECT_TRUE(out.contains("Catalogue: 120 designs")) << qPrintable(out);
    EXPECT_TRUE(out.contains("  downloaded 120/120"));
    EXPECT_TRUE(out.contains("✅ classify done 120/120"));
    EXPECT_TRUE(out.contains("arc-text designs 18, safe designs 102, search texts 120, "
                             "hasCompletedInitialDesignSync true"))
        << qPrintable(out);

    const QString library = home.filePath("data/Tallowby Quillory v23/Backup");
    QFile map(library + "/DesignSearchTexts.json");
    ASSERT_TRUE(map.open(QIODevice::ReadOnly));
    const QJsonObject texts = QJsonDocument::fromJson(map.readAll()).object();
    EXPECT_EQ(texts.size(), 120);
    EXPECT_EQ(texts.value("Cards/Birthday/QD00000.qmrf").toString(), QStringLiteral("Birthday balloons & balloons #0"));
    SettingsStore settings(home.filePath("config/com.tallowby.tqy2025mac.conf"));
    EXPECT_EQ(settings.stringListValue(QLatin1String(DesignSyncManager::arcTextDesignIDsKey)).size(), 18);

    // Done once: a second run has nothing to do and asks the server nothing.
    const int requests = server->requestCount();
    std::tie(code, out) = tool({"library", "sync", "--verbose", "--endpoint", server->endpoint()});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out.contains("nothing to do")) << qPrintable(out);
    EXPECT_EQ(server->requestCount(), requests);

    // Forced, it runs again in full.
    std::tie(code, out) = tool({"library", "sync", "--verbose", "--endpoint", server->endpoint(), "--force"});
    EXPECT_EQ(code, 0) << qPrintable(out);
    EXPECT_TRUE(out.contains("  downloaded 120/120")) << qPrintable(out);
    EXPECT_TRUE(out.contains("hasCompletedInitialDesignSync true"));

    std::tie(code, out) = tool({"library", "sync", "--bogus"});
    EXPECT_NE(code, 0);
}

TEST_F(SyncCommand, FailedBatchesExitNonZero)
{
    SampleCatalogue::Options options;
    options.designs = 10;
    options.payloadBytes = 16;
    SampleCatalogue::write(served.path(), options);
    // Everything but the batch answers works.
    ASSERT_EQ(tool({"library", "fetch-required", "--endpoint", server->endpoint()}).first, 0);
    setFaults([](ContentServer::Faults& f) { f.httpStatus = 500; });
    const auto [code, out] = tool({"library", "sync", "--verbose", "--endpoint", server->endpoint(), "--retry-pause", "0"});
    EXPECT_EQ(code, 1) << qPrintable(out);
    EXPECT_TRUE(out.contains("⚠️ Batch attempt 3 failed")) << qPrintable(out);
    EXPECT_TRUE(out.contains("hasCompletedInitialDesignSync false"));
}

} // namespace
