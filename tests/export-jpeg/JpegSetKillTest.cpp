// A set of JPEG pages stays whole when its export is killed between two of
// its renames. A kill at that moment is not something a test can time, so
// this binary stands in for the C library's rename (its own definition comes
// first and hands on to the real one) and, in a child run of its own, ends
// the process the way a kill would right after the first page took its name.
#include "export/ExportTemporaryFiles.h"
#include "export/JpegExport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto next = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
    const int result = next(from, to);
    if (result == 0 && qEnvironmentVariableIsSet("QUILLORY_KILL_AFTER_FIRST_PAGE")
        && QByteArray(to).endsWith("_Page1.jpg"))
        ::_exit(137);
    return result;
}

namespace {

PageSource pagesOf(QColor colour)
{
    return [colour](int, double) {
        QImage page(60, 80, QImage::Format_RGB32);
        page.fill(colour);
        return page;
    };
}

// Whether page `number` of the set at `base` is mostly red (the new set) or
// blue (the old one).
char colourOf(const QString& base, int number)
{
    const QImage page(JpegExport::pageFilePath(base, number));
    if (page.isNull())
        return '?';
    const QColor centre = page.pixelColor(page.rect().center());
    return centre.red() > 200 ? 'R' : centre.blue() > 200 ? 'B' : '?';
}

QStringList hiddenFiles(const QString& folder)
{
    QStringList hidden = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    hidden.removeIf([](const QString& name) { return !name.startsWith(QLatin1Char('.')); });
    return hidden;
}

} // namespace

// The export that is killed, run only by the test below in a process of its own.
TEST(JpegSetKill, DISABLED_ExportsANewSet)
{
    JpegExporter::exportPages(3, pagesOf(Qt::red), qEnvironmentVariable("QUILLORY_JPEG_BASE"));
}

TEST(JpegSetKill, ASetCutShortIsCompletedByTheNextExportOrStart)
{
    struct Case {
        const char* what;
        std::function<void(const QString& base)> next;
    };
    const Case cases[] = {
        {"the next export, which draws nothing",
         [](const QString& base) {
             EXPECT_EQ(JpegExporter::exportPages(3, [](int, double) { return QImage(); }, base).status,
                       JpegExportOutcome::Status::nothingRendered);
         }},
        {"the next start",
         [](const QString& base) {
             ExportTemporaryFiles::finishInterruptedWrites({QFileInfo(base).absolutePath()});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("p"));
        ASSERT_TRUE(JpegExporter::exportPages(3, pagesOf(Qt::blue), base).failedPages.isEmpty());
        ASSERT_EQ(QString() + colourOf(base, 1) + colourOf(base, 2) + colourOf(base, 3), QStringLiteral("BBB"));

        QProcess killed;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLORY_KILL_AFTER_FIRST_PAGE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QUILLORY_JPEG_BASE"), base);
        killed.setProcessEnvironment(environment);
        killed.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=JpegSetKill.DISABLED_ExportsANewSet"),
                      QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(killed.waitForFinished(60000));
        ASSERT_EQ(killed.exitCode(), 137) << killed.readAllStandardOutput().toStdString();
        ASSERT_EQ(colourOf(base, 1), 'R') << "killed right after the first page took its name";

        c.next(base);
        EXPECT_EQ(QString() + colourOf(base, 1) + colourOf(base, 2) + colourOf(base, 3), QStringLiteral("RRR"));
        EXPECT_EQ(hiddenFiles(dir.path()), QStringList()) << "no record and no page left aside";
    }
}
