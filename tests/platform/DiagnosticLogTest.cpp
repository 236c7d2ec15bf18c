/*
 * Checks which diagnostic lines get through under given logging rules, and on which stream they
 * arrive. Qt keeps these rules for the whole process, so a scoped object sets them for one block
 * and clears them at its end. Within the block a test either asks for the decision by source path,
 * or runs code that logs and reads back what reached standard output or standard error. The path
 * of the writing file picks the category, so the paths in the tables matter more than the code
 * behind them.
 */
#include "platform/DiagnosticLog.h"
#include "platform/SettingsStore.h"

#include "CapturedOutput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

namespace {

// Rules set for one test, and the process's own put back after it.
class Rules {
public:
    explicit Rules(const QString& rules) { QLoggingCategory::setFilterRules(rules); }
    ~Rules() { QLoggingCategory::setFilterRules(QString()); }
};

} // namespace

TEST(DiagnosticLog, OneFoldersLinesCanBeTurnedOnAlone)
{
    const char* library = "/home/someone/quillory/src/library/Catalogue.cpp";
    const char* editing = "/home/someone/quillory/src/editing/EditUndo.cpp";
    const char* main = "/home/someone/quillory/src/main.cpp";
    // A checkout below a folder named src, and a file a level further down.
    const char* camera = "/home/someone/src/quillory/src/browsers/camera/CameraService.cpp";
    // No src folder in this path, so no folder rule can turn it on; it follows
    // quillory.diagnostics alone.
    const char* tool = "/home/someone/quillory/tools/qmrf-tool/main.cpp";
    // A line is on when quillory.diagnostics is on or its own folder's category is. With the first
    // off, a folder stays off until a rule names it, as rows two and three show. A file directly
    // in src answers to quillory.app, and with two src folders in the path the later one counts,
    // giving browsers for the camera file. In the last row the wildcard must come first, because
    // later rules win in Qt.
    struct Case {
        const char* rules;
        bool library, editing, main, camera, tool;
    } cases[] = {
        {"", true, true, true, true, true},
        {"quillory.diagnostics.info=false", false, false, false, false, false},
        {"quillory.diagnostics.info=false\nquillory.library.info=true", true, false, false, false, false},
        // The lines of all folders stay on while the whole is.
        {"quillory.library.info=false", true, true, true, true, true},
        {"quillory.*.info=false\nquillory.browsers.info=true\nquillory.app.info=true", false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        // Lives for one pass of the loop, so no row inherits the rules of the row before.
        const Rules rules(QString::fromLatin1(c.rules));
        EXPECT_EQ(DiagnosticLog::enabledFor(library), c.library);
        EXPECT_EQ(DiagnosticLog::enabledFor(editing), c.editing);
        EXPECT_EQ(DiagnosticLog::enabledFor(main), c.main);
        EXPECT_EQ(DiagnosticLog::enabledFor(camera), c.camera);
        EXPECT_EQ(DiagnosticLog::enabledFor(tool), c.tool);
    }
}

TEST(DiagnosticLog, EveryFolderOfTheSourcesHasItsCategory)
{
    // Reads the real source tree when the test runs, so a new folder without a category fails
    // here.
    QDir src(QStringLiteral(QUILLORY_SOURCE_DIR "/src"));
    const QStringList folders = src.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_FALSE(folders.isEmpty());
    for (const QString& folder : folders) {
        // The file name is made up; only the folder in the path matters.
        const QByteArray file = src.filePath(folder + QStringLiteral("/Any.cpp")).toUtf8();
        const QLoggingCategory* category = DiagnosticLog::folderCategory(file.constData());
        ASSERT_NE(category, nullptr) << qPrintable(folder);
        EXPECT_EQ(QLatin1String(category->categoryName()), QStringLiteral("quillory.") + folder);
    }
    // The loop finds folders without a category; this comparison also finds categories without a
    // folder. Sorting matches the name order of the listing.
    QStringList named = DiagnosticLog::folders();
    named.sort();
    EXPECT_EQ(named, folders) << "a category for a folder that is gone";
}

TEST(DiagnosticLog, ALineGoesUnderTheFolderOfTheFileThatWritesIt)
{
    // The settings store (platform/) logs a file it cannot write.
    QTemporaryDir dir;
    // A plain file stands where the settings path needs a folder, so the write fails whatever the
    // user's permissions.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = dir.filePath(QStringLiteral("blocker/settings.conf"));
    // Produces two lines from different places: one from the store in platform/, one from this
    // test file.
    auto failedWrite = [&] {
        return capturedOutput([&] {
            SettingsStore store(unwritable);
            store.setBool(QStringLiteral("k"), true);
            store.sync();
            DiagnosticLog::line("a line of the tests");
        });
    };
    {
        const Rules rules(QStringLiteral("quillory.diagnostics.info=false\nquillory.platform.info=true"));
        const QString out = failedWrite();
        EXPECT_TRUE(out.contains(unwritable)) << qPrintable(out);
        EXPECT_FALSE(out.contains(QStringLiteral("a line of the tests"))) << "the tests are in no folder of src/";
    }
    {
        const Rules rules(QStringLiteral("quillory.diagnostics.info=false\nquillory.library.info=true"));
        // Neither line belongs to library/, so nothing at all may be written.
        EXPECT_EQ(failedWrite(), QString());
    }
    {
        const Rules rules(QStringLiteral("quillory.diagnostics.info=true"));
        const QString out = failedWrite();
        EXPECT_TRUE(out.contains(unwritable) && out.contains(QStringLiteral("a line of the tests\n"))) << qPrintable(out);
    }
}

// A warning a user can act on reaches the terminal (standard error) whatever
// the diagnostic lines' rules; a rule of its own silences it.
TEST(DiagnosticLog, WarningsReachStandardErrorWhateverTheDiagnosticRules)
{
    const auto warned = [] {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        DiagnosticLog::warning(QStringLiteral("could not store /photos/snap.jpg: No space left on device"));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "");
        return QString::fromStdString(testing::internal::GetCapturedStderr());
    };
    {
        const Rules rules(QStringLiteral("quillory.diagnostics.info=false"));
        const QString err = warned();
        // Only the end is compared, since the line carries a prefix before the message.
        EXPECT_TRUE(err.endsWith(QStringLiteral(": could not store /photos/snap.jpg: No space left on device\n")))
            << qPrintable(err);
    }
    {
        const Rules rules(QStringLiteral("quillory.warnings.warning=false"));
        EXPECT_EQ(warned(), QString());
    }
}

// Qt's own lines that tell the user nothing stay off the terminal; its
// other warnings still come through.
TEST(DiagnosticLogQtNoise, QtsNoiseIsLeftOutAndItsOtherWarningsStay)
{
    DiagnosticLog::silenceByDefault();
    // Empties the stdio buffer first, so that earlier text does not land in the capture file.
    std::fflush(stderr);
    QTemporaryFile sink;
    ASSERT_TRUE(sink.open());
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(sink.handle(), STDERR_FILENO);
    qWarning("Unable to detect a web browser to launch '%s'", "file:///help/index.html");
    qWarning("QAccessibleTable::child: Invalid index at:  3 0");
    qWarning("a warning of Qt's that stays");
    // Must come before the descriptor is restored, or buffered warnings would go to the terminal
    // and be missing from the file.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    sink.seek(0);
    const QString written = QString::fromUtf8(sink.readAll());
    EXPECT_FALSE(written.contains("web browser")) << qPrintable(written);
    EXPECT_FALSE(written.contains("QAccessibleTable")) << qPrintable(written);
    EXPECT_TRUE(written.contains("a warning of Qt's that stays")) << qPrintable(written);
    QLoggingCategory::setFilterRules(QString());
}
