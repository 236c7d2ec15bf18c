// Our keyed archives against an independent reader: Python's plistlib runs
// check_richtext_archives.py over the rich-text fixtures through qmrf-tool.
// Without Python or its plistlib the check cannot run, and says so.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(RichTextArchives, AgreeWithPlistlib)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not on PATH: our archives are not checked against plistlib";
    QProcess probe;
    // Finding python3 does not prove that plistlib loads, so a trial import decides between
    // skipping and checking. The last line of its error output usually names the exception.
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import plistlib")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "Python's plistlib cannot be imported (" << probe.readAllStandardError().trimmed().split('\n').last().toStdString()
                     << "): our archives are not checked against it";

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QProcess check;
    // Errors and normal output come back as one text, so a failure message shows both.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(python, {QStringLiteral(QUILLORY_SOURCE_DIR "/tests/platform/check_richtext_archives.py"),
                         QStringLiteral(QUILLORY_BINARY_DIR "/tools/qmrf-tool/qmrf-tool"),
                         QStringLiteral(QUILLORY_FIXTURES "/richtext"), work.path()});
    ASSERT_TRUE(check.waitForFinished(280000)) << "the check did not finish";
    const QString output = QString::fromUtf8(check.readAll());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    ASSERT_EQ(check.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(check.exitCode(), 0) << output.toStdString();
    // A zero exit code alone is not enough; the summary must appear too. The leading comma and
    // space keep "10 failures" from matching.
    EXPECT_TRUE(output.contains(QStringLiteral(", 0 failures"))) << output.toStdString();
}
