// qmrf-tool library sample and library sync, run as a user would.
#include "LibraryTestSupport.h"
#include "SampleCatalogue.h"

#include "library/DesignSyncManager.h"
#include "platform/SettingsStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Runs the library commands of qmrf-tool against the fixture's content server and judges them by
// exit code, printed text, the requests the server saw and the files left behind. A test first
// writes a catalogue into the served folder, then syncs, often with faults set on the server, and
// syncs again. All runs of one test share one home directory, so the order of runs matters: each
// finds the designs, settings and completion mark the last one left.
class SyncCommand : public LibraryTest {
protected:
    // Lives as long as one test: gtest builds a new fixture for each TEST_F, so nothing stored
    // here reaches the next test.
    QTemporaryDir home;

    QPair<int, QString> tool(const QStringList& args)
    {
        // Both streams are joined so a check need not know where a line was printed. Error output
        // comes after all standard output, whatever the real order was.
        const ToolRun run = runQmrfTool(home, args);
        return {run.exitCode, run.out + run.err};
    }
};

// The designs a run's result line counts as classified, with arc text or without.
int classifiedDesigns(const QString& out)
{
    // Takes the first match and adds both numbers: "arc-text designs 18, safe designs 102," gives
    // 120. Without such a line the result is -1, which no expected count can equal by accident.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("arc-text designs (\\d+), safe designs (\\d+),")).match(out);
    return match.hasMatch() ? match.captured(1).toInt() + match.captured(2).toInt() : -1;
}

TEST_F(SyncCommand, SynchronisesAGeneratedCatalogueOnceAndAgainWhenForced)
{
    // The catalogue must be written before the first sync, since the server answers from this
    // folder. Its 18 arc-text designs of 120 are the source of the numbers below: 120 - 18 leaves
    // 102 safe ones.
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

    // The printed result is not taken on trust: the search text file and the settings file the run
    // left in home are opened and must hold the same counts, 120 texts and 18 arc-text ids.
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
    // Same arguments and same home, so only the completion mark differs from the first run. The
    // equal request count below rules out even a request for the catalogue.
    std::tie(code, out) = tool({"library", "sync", "--verbose", "--endpoint", server->endpoint()});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out.contains("nothing to do")) << qPrintable(out);
    EXPECT_EQ(server->requestCount(), requests);

    // Forced, it runs again in full.
    std::tie(code, out) = tool({"library", "sync", "--verbose", "--endpoint", server->endpoint(), "--force"});
    // All 120 designs are already stored at this point, so "120/120" shows that a forced run
    // fetches them again instead of skipping what it has.
    EXPECT_EQ(code, 0) << qPrintable(out);
    EXPECT_TRUE(out.contains("  downloaded 120/120")) << qPrintable(out);
    EXPECT_TRUE(out.contains("hasCompletedInitialDesignSync true"));

    // An unknown option must end in an error; only a non-zero code is required, not a particular
    // one.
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
    // Set after fetch-required, so the required files are already in place and the failure below
    // can only come from the design batches.
    setFaults([](ContentServer::Faults& f) { f.httpStatus = 500; });
    // A pause of 0 keeps the retries from slowing the test. The text for attempt 3 shows that the
    // run did not give up after its first or second failure.
    const auto [code, out] = tool({"library", "sync", "--verbose", "--endpoint", server->endpoint(), "--retry-pause", "0"});
    EXPECT_EQ(code, 1) << qPrintable(out);
    EXPECT_TRUE(out.contains("⚠️ Batch attempt 3 failed")) << qPrintable(out);
    EXPECT_TRUE(out.contains("hasCompletedInitialDesignSync false"));
}

// Answers that come but hold nothing usable: every design's data is no
// Base64, or every design is named otherwise than asked (up and out of the
// library, or absolute). Nothing is stored, so the run fails as a dropped
// connection does and the next run tries again; a run that stores some says
// how many could not be used.
TEST_F(SyncCommand, ARunThatStoresNothingFailsAndIsTriedAgain)
{
    SampleCatalogue::Options options;
    options.designs = 15;
    options.payloadBytes = 16;
    // The returned references are used both to build the faults and to look for stored files, so
    // the two agree on every path.
    const QList<DesignReference> designs = SampleCatalogue::write(served.path(), options).designs;
    ASSERT_EQ(designs.size(), 15);
    ASSERT_EQ(tool({"library", "fetch-required", "--endpoint", server->endpoint()}).first, 0);
    const QString library = home.filePath("data/Tallowby Quillory v23/Backup");
    // Counts files by existence alone, adding 1 for each true. That is enough here, where the
    // expected number is 0, 6 or 15 and a rejected design must leave no file at all.
    const auto storedDesigns = [&] {
        int count = 0;
        for (const DesignReference& design : designs)
            count += QFileInfo::exists(library + "/Layouts/" + design.path);
        return count;
    };
    struct Case {
        const char* what;
        std::function<void(ContentServer::Faults&)> fault;
        // Cases that give no text of their own only need some failure line; the two that do also
        // pin the number of designs that arrived.
        const char* says = "Failed: ";
    };
    const Case cases[] = {
        {"invalid Base64 in every design", [](ContentServer::Faults& f) { f.invalidBase64 = true; }},
        {"every design named up and out of the library",
         [&](ContentServer::Faults& f) {
             // The key is the path the tool asks for, the value the name the server puts in its
             // answer.
             for (const DesignReference& design : designs)
                 f.answerPaths.insert("Layouts/" + design.path, "../../" + design.id + ".qmrf");
         }},
        {"every design named by an absolute path",
         [&](ContentServer::Faults& f) {
             for (const DesignReference& design : designs)
                 f.answerPaths.insert("Layouts/" + design.path, "/tmp/" + design.id + ".qmrf");
         }},
        {"every design cut in half, in valid Base64",
         [&](ContentServer::Faults& f) {
             for (const DesignReference& design : designs) {
                 // Half of the real file is sent, so the transfer itself is sound and only the
                 // content of the design can give the damage away.
                 const QByteArray whole = readAll(served.filePath("Layouts/" + design.path));
                 f.answerData.insert("Layouts/" + design.path, whole.left(whole.size() / 2));
             }
         }},
        {"bytes that are no design",
         [&](ContentServer::Faults& f) {
             for (const DesignReference& design : designs)
                 f.answerData.insert("Layouts/" + design.path, "no design at all");
         },
         "Failed: None of the 15 designs that arrived could be used."},
        {"five left out, the others no design",
         [&](ContentServer::Faults& f) {
             for (int i = 0; i < designs.size(); ++i) {
                 // The first five are never sent and the other ten arrive as an unfinished
                 // document, so the message must say 10, not 15: it counts what arrived, not what
                 // was asked for.
                 if (i < 5)
                     f.omitPaths.insert("Layouts/" + designs[i].path);
                 else
                     f.answerData.insert("Layouts/" + designs[i].path, "<ZEDocument>");
             }
         },
         "Failed: None of the 10 designs that arrived could be used."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setFaults(c.fault);
        // From the second case on, --force is needed: the sound run that ended the case before
        // marked the library as done, and a plain sync would have nothing to do.
        auto [code, out] = tool({"library", "sync", "--endpoint", server->endpoint(), "--retry-pause", "0", "--force"});
        EXPECT_EQ(code, 1) << qPrintable(out);
        EXPECT_FALSE(out.contains("downloaded 15/15")) << qPrintable(out);
        EXPECT_TRUE(out.contains(QLatin1String(c.says))) << qPrintable(out);
        EXPECT_TRUE(out.contains("hasCompletedInitialDesignSync false")) << qPrintable(out);
        EXPECT_EQ(storedDesigns(), 0);
        EXPECT_FALSE(QFileInfo::exists(home.filePath("data/Tallowby Quillory v23/escaped.qmrf")));

        // Not marked done: the next run (a next start) asks again.
        setFaults([](ContentServer::Faults&) {});
        // Read after the failed run, so the growth checked below belongs to the next run alone.
        const int requests = server->requestCount();
        // Run without --force on purpose: it downloads only if the failed run cleared the
        // completion mark that an earlier case had set.
        std::tie(code, out) = tool({"library", "sync", "--endpoint", server->endpoint()});
        EXPECT_EQ(code, 0) << qPrintable(out);
        EXPECT_TRUE(out.contains("  downloaded 15/15")) << qPrintable(out);
        EXPECT_TRUE(out.contains("hasCompletedInitialDesignSync true")) << qPrintable(out);
        EXPECT_GT(server->requestCount(), requests);
        EXPECT_EQ(storedDesigns(), 15);
        // Clears the stored designs so that the next case, and the mixed run after the loop, start
        // from none; otherwise the check for 0 would count this case's files.
        QDir(library + "/Layouts").removeRecursively();
    }

    // Some usable, some not: the library is complete and usable without the
    // unusable ones, a note names them, and the next run asks for them alone.
    QSet<QString> broken;
    // Design 0 gets a wrong name, design 1 is left out, and 2, 4 up to 14 are cut in half: 1 + 1 +
    // 7 = 9 unusable. The six left are 3, 5, 7, 9, 11 and 13. The set is filled in the same
    // function as the faults and must be kept in step with them.
    setFaults([&](ContentServer::Faults& f) {
        f.answerPaths.insert("Layouts/" + designs[0].path, "../../" + designs[0].id + ".qmrf");
        f.omitPaths.insert("Layouts/" + designs[1].path);
        for (int i = 2; i < designs.size(); i += 2) {
            const QByteArray whole = readAll(served.filePath("Layouts/" + designs[i].path));
            f.answerData.insert("Layouts/" + designs[i].path, whole.left(whole.size() / 2));
        }
        for (int i = 0; i < designs.size(); i += 2)
            broken.insert("Layouts/" + designs[i].path);
        broken.insert("Layouts/" + designs[1].path);
    });
    auto [code, out] = tool({"library", "sync", "--endpoint", server->endpoint(), "--force"});
    EXPECT_EQ(code, 0) << qPrintable(out);
    EXPECT_TRUE(out.contains("  downloaded 6/15")) << qPrintable(out);
    EXPECT_TRUE(out.contains("  9 designs could not be used")) << qPrintable(out);
    EXPECT_FALSE(out.contains("Failed: ")) << qPrintable(out);
    // chopped(5) removes ".qmrf", as the note shows names without it. Only the first name in the
    // note is checked.
    EXPECT_TRUE(out.contains("Note: 9 designs could not be used (they arrived damaged or not at all) and are left out "
                             "of the library: \u201C" + designs[0].path.chopped(5) + "\u201D"))
        << qPrintable(out);
    // Classification covers just the six stored designs, not all 15 in the catalogue.
    EXPECT_EQ(classifiedDesigns(out), 6) << qPrintable(out);
    EXPECT_TRUE(out.contains("hasCompletedInitialDesignSync true")) << qPrintable(out);
    EXPECT_EQ(storedDesigns(), 6);

    setFaults([](ContentServer::Faults&) {});
    // Empties the request log so that the paths gathered below come from the next run only.
    server->clearRequests();
    // No --force, though the last run was marked complete: missing designs alone must be enough to
    // make it ask. The total is then 9, the number still wanted, while classification covers all
    // 15 again.
    std::tie(code, out) = tool({"library", "sync", "--endpoint", server->endpoint()});
    EXPECT_EQ(code, 0) << qPrintable(out);
    EXPECT_TRUE(out.contains("  downloaded 9/9")) << qPrintable(out);
    EXPECT_EQ(classifiedDesigns(out), 15) << qPrintable(out);
    EXPECT_TRUE(out.contains("hasCompletedInitialDesignSync true")) << qPrintable(out);
    QSet<QString> asked;
    for (const ContentServer::Request& request : server->requests()) {
        if (request.operation == QLatin1String("DownloadImageDataMAC2"))
            asked += QSet<QString>(request.paths.begin(), request.paths.end());
    }
    // Equality works both ways: no stored design is fetched again, and none of the nine is
    // forgotten. A path asked for twice would not show, as this is a set.
    EXPECT_EQ(asked, broken);
    EXPECT_EQ(storedDesigns(), 15);
}

// Server answers that repeat a design, are cut off midway, or list odd names:
// a design is judged by what is stored, every design that arrived whole is
// kept, and the run prints one count and one verdict.
TEST_F(SyncCommand, EveryDesignThatArrivedWholeIsKeptAndJudgedByWhatIsStored)
{
    SampleCatalogue::Options options;
    options.designs = 15;
    options.payloadBytes = 16;
    const QList<DesignReference> designs = SampleCatalogue::write(served.path(), options).designs;
    ASSERT_EQ(designs.size(), 15);
    ASSERT_EQ(tool({"library", "fetch-required", "--endpoint", server->endpoint()}).first, 0);
    const QString library = home.filePath("data/Tallowby Quillory v23/Backup");
    // Designs stored byte for byte as served.
    const auto storedWhole = [&] {
        // Stricter than a test for existence: a file that is cut short or replaced by a broken
        // copy does not count, and neither does an empty read.
        int count = 0;
        for (const DesignReference& design : designs) {
            const QByteArray stored = readAll(library + "/Layouts/" + design.path);
            count += !stored.isEmpty() && stored == readAll(served.filePath("Layouts/" + design.path));
        }
        return count;
    };
    const auto whole = [&](int i) { return readAll(served.filePath("Layouts/" + designs[i].path)); };
    struct Case {
        const char* what;
        std::function<void(ContentServer::Faults&)> fault;
        int exitCode;
        // A lower bound, because how many designs get through a cut-off answer depends on where
        // the cut falls. The exact number is compared with the printed one further down.
        int storedAtLeast;
        QStringList says;
        QStringList neverSays;
    };
    const Case cases[] = {
        {"every design followed by a broken copy under its name",
         [&](ContentServer::Faults& f) {
             // The sound copy comes first and the bad one second under the same name, so a later
             // bad copy must neither replace the stored file nor count as a failure.
             for (const DesignReference& design : designs)
                 f.repeatPaths.insert("Layouts/" + design.path, "no design at all");
         },
         0, 15, {"  downloaded 15/15", "Result: synchronised", "hasCompletedInitialDesignSync true"},
         {"could not be used", "Failed: "}},
        {"one design followed by a copy cut in half",
         [&](ContentServer::Faults& f) { f.repeatPaths.insert("Layouts/" + designs[4].path, whole(4).left(20)); },
         0, 15, {"  downloaded 15/15", "hasCompletedInitialDesignSync true"}, {"could not be used"}},
        {"a design cut in half, then whole",
         [&](ContentServer::Faults& f) {
             // The reverse order: 20 bytes first, then the whole file. A bad first copy must not
             // rule out a good one that follows.
             f.answerData.insert("Layouts/" + designs[4].path, whole(4).left(20));
             f.repeatPaths.insert("Layouts/" + designs[4].path, whole(4));
         },
         0, 15, {"  downloaded 15/15", "hasCompletedInitialDesignSync true"}, {"could not be used"}},
        {"the answer cut off midway", [](ContentServer::Faults& f) { f.truncateBatches = true; }, 1, 3,
         {"Failed: ", "Result: failed", "hasCompletedInitialDesignSync false"}, {"Result: synchronised"}},
        {"the answer cut off midway, with designs that are no design",
         [&](ContentServer::Faults& f) {
             // Two faults at once: the even designs, 8 of 15, are no design, and the answer also
             // breaks off. The run must report the failure only, without also saying that designs
             // could not be used.
             f.truncateBatches = true;
             for (int i = 0; i < designs.size(); i += 2)
                 f.answerData.insert("Layouts/" + designs[i].path, "no design at all");
         },
         1, 1, {"Failed: ", "Result: failed"}, {"Result: synchronised", "could not be used"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case ends with all 15 designs stored and the library marked done, so the folder is
        // emptied here and the sync below is forced.
        QDir(library + "/Layouts").removeRecursively();
        setFaults(c.fault);
        auto [code, out] = tool({"library", "sync", "--endpoint", server->endpoint(), "--retry-pause", "0", "--force"});
        EXPECT_EQ(code, c.exitCode) << qPrintable(out);
        EXPECT_GE(storedWhole(), c.storedAtLeast) << qPrintable(out);
        for (const QString& said : c.says)
            EXPECT_TRUE(out.contains(said)) << qPrintable(said) << "\n" << qPrintable(out);
        for (const QString& said : c.neverSays)
            EXPECT_FALSE(out.contains(said)) << qPrintable(said) << "\n" << qPrintable(out);
        // What was stored counts as downloaded, even when the run failed.
        const QRegularExpressionMatch downloaded =
            QRegularExpression(QStringLiteral("downloaded (\\d+)/15\n(?![\\s\\S]*downloaded)")).match(out);
        // The pattern picks the last progress line, since its lookahead refuses a match with
        // "downloaded" anywhere after it: of "downloaded 3/15" and then "downloaded 5/15" it takes
        // 5. Any later text with that word, error output included, would leave no match.
        ASSERT_TRUE(downloaded.hasMatch()) << qPrintable(out);
        EXPECT_EQ(downloaded.captured(1).toInt(), storedWhole()) << qPrintable(out);

        // A sound server afterwards completes what is missing and marks it.
        setFaults([](ContentServer::Faults&) {});
        // Not forced: after a failed case it has to fetch the rest by itself, and after a good one
        // it must leave all 15 files whole.
        std::tie(code, out) = tool({"library", "sync", "--endpoint", server->endpoint()});
        EXPECT_EQ(code, 0) << qPrintable(out);
        EXPECT_TRUE(out.contains("hasCompletedInitialDesignSync true")) << qPrintable(out);
        EXPECT_EQ(storedWhole(), 15);
    }
}

} // namespace
