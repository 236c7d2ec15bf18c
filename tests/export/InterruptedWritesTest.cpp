// Every write that a kill can cut short (a save, a Save As into a new folder,
// a PDF, a set of JPEG pages replacing an older set) is finished or undone by
// the next start of the program or of qmrf-tool, in whatever folder it went
// to: no hidden temporary file stays, a file is old or new and whole, and a
// set of pages is all old or all new.
//
// A kill at a chosen moment is not something a test can time: the write runs
// in a child run of this binary, which ends itself as a kill would (no exit
// handlers, nothing finished) at the Nth step the writer reaches
// (WritesUnderWay::step), for every N until the write gets through.
#include "ExportTestSupport.h"
#include "QStringPrinter.h"
#include "QmrfToolRun.h"

#include "document/QMRFFile.h"
#include "editing/DocumentFile.h"
#include "export/ExportTemporaryFiles.h"
#include "export/JpegExport.h"
#include "export/PdfGeneration.h"
#include "platform/WritesUnderWay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The run's XDG data folder, which holds the notes of writes under way: the
// child, this test and the tool started after it share one.
const char* const notesHomeVariable = "QUILLORY_KILLED_WRITE_HOME";

QByteArray bytesOf(const QMRFFile& design)
{
    return design.serialize().value();
}

PageSource pagesOf(QColor colour)
{
    return [colour](int, double) {
        QImage page(60, 80, QImage::Format_RGB32);
        page.fill(colour);
        return page;
    };
}

// 'R' for a red page (the new set), 'B' for a blue one (the old), '?' else.
char colourOf(const QString& path)
{
    const QImage page(path);
    if (page.isNull())
        return '?';
    const QColor centre = page.pixelColor(page.rect().center());
    return centre.red() > 200 ? 'R' : centre.blue() > 200 ? 'B' : '?';
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : QStringLiteral("(none)");
}

// One kind of interruptible write into `folder`: what is there before it, the
// write itself (in the child), and what the folder may hold after the kill
// and the next start ("old" or "new", whole).
struct WriteKind {
    const char* name;
    std::function<void(const QString& folder)> before;
    std::function<void(const QString& folder)> write;
    std::function<QString(const QString& folder)> state;
};

const QString designName = QStringLiteral("Fresh.qmrf");
const QString pdfName = QStringLiteral("Card.pdf");

const std::vector<WriteKind>& writeKinds()
{
    static const std::vector<WriteKind> kinds{
        {"Save As into a new folder", [](const QString& folder) { ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Fresh"))); },
         [](const QString& folder) {
             ASSERT_EQ(DocumentFile::write(testexport::letterDocument(2), folder + QStringLiteral("/Fresh/") + designName),
                       std::nullopt);
         },
         [](const QString& folder) {
             const QString path = folder + QStringLiteral("/Fresh/") + designName;
             if (!QFileInfo::exists(path))
                 return QStringLiteral("old");
             return readAll(path) == QString::fromLatin1(bytesOf(testexport::letterDocument(2)).toHex())
                        ? QStringLiteral("new")
                        : QStringLiteral("torn");
         }},
        {"a save over the design",
         [](const QString& folder) {
             ASSERT_EQ(DocumentFile::write(testexport::letterDocument(1), folder + u'/' + designName),
                       std::nullopt);
         },
         [](const QString& folder) {
             ASSERT_EQ(DocumentFile::write(testexport::letterDocument(2), folder + u'/' + designName),
                       std::nullopt);
         },
         [](const QString& folder) {
             const QString bytes = readAll(folder + u'/' + designName);
             return bytes == QString::fromLatin1(bytesOf(testexport::letterDocument(1)).toHex())   ? QStringLiteral("old")
                    : bytes == QString::fromLatin1(bytesOf(testexport::letterDocument(2)).toHex()) ? QStringLiteral("new")
                                                                                                          : QStringLiteral("torn");
         }},
        {"a PDF over an older one",
         [](const QString& folder) {
             QFile old(folder + u'/' + pdfName);
             ASSERT_TRUE(old.open(QIODevice::WriteOnly));
             old.write("the older PDF");
         },
         [](const QString& folder) {
             const QMRFFile design = testexport::letterDocument(2);
             ASSERT_TRUE(writePDFFile(&design, pagesOf(Qt::red), folder + u'/' + pdfName).succeeded());
         },
         [](const QString& folder) {
             QFile file(folder + u'/' + pdfName);
             if (!file.open(QIODevice::ReadOnly))
                 return QStringLiteral("gone");
             const QByteArray bytes = file.readAll();
             if (bytes == "the older PDF")
                 return QStringLiteral("old");
             return bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF") ? QStringLiteral("new")
                                                                                  : QStringLiteral("torn");
         }},
        {"a JPEG set replacing an older set",
         [](const QString& folder) {
             ASSERT_TRUE(JpegExporter::exportPages(3, pagesOf(Qt::blue), folder + QStringLiteral("/Seasons")).failedPages.isEmpty());
         },
         [](const QString& folder) {
             ASSERT_TRUE(JpegExporter::exportPages(3, pagesOf(Qt::red), folder + QStringLiteral("/Seasons")).failedPages.isEmpty());
         },
         [](const QString& folder) {
             QString colours;
             for (int page = 1; page <= 3; ++page)
                 colours += QLatin1Char(colourOf(JpegExport::pageFilePath(folder + QStringLiteral("/Seasons"), page)));
             return colours == u"BBB" ? QStringLiteral("old") : colours == u"RRR" ? QStringLiteral("new") : colours;
         }},
    };
    return kinds;
}

int stopAtStep = 0;
int stepsReached = 0;

void stopAtChosenStep(const char*)
{
    if (++stepsReached == stopAtStep)
        ::_exit(137);
}

// The hidden files of `folder` and the folders below it.
QStringList hiddenFiles(const QString& folder)
{
    QStringList hidden;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isDir())
            hidden += hiddenFiles(entry.absoluteFilePath());
        else if (entry.fileName().startsWith(QLatin1Char('.')))
            hidden << entry.fileName();
    }
    return hidden;
}

// The notes of runs other than this one.
QStringList notesOfOtherRuns()
{
    QStringList notes = QDir(WritesUnderWay::noteFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    notes.removeIf([](const QString& name) { return name.startsWith(QString::number(::getpid()) + u'-'); });
    return notes;
}

// A start of the program (its root's clean-up, which remembers no folder
// here) or of the tool, with or without the application's root.
enum class Start { program, toolWithRoot, toolFilesOnly };

void startAgain(Start start, const QTemporaryDir& home)
{
    switch (start) {
    case Start::program:
        ExportTemporaryFiles::finishInterruptedWritesAtStart({});
        return;
    case Start::toolWithRoot:
        EXPECT_EQ(runQmrfTool(home, {QStringLiteral("version")}).exitCode, 0);
        return;
    case Start::toolFilesOnly: {
        const QString in = home.filePath(QStringLiteral("in.qmrf"));
        ASSERT_EQ(DocumentFile::write(testexport::letterDocument(1), in), std::nullopt);
        const ToolRun run = runQmrfTool(home, {QStringLiteral("roundtrip"), in, home.filePath(QStringLiteral("out.qmrf"))});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return;
    }
    }
}

} // namespace

// The write that is killed, run only by the test below in a process of its own.
TEST(InterruptedWrites, DISABLED_WriteStoppedAtAStep)
{
    qputenv("XDG_DATA_HOME", qgetenv(notesHomeVariable));
    const QString kind = qEnvironmentVariable("QUILLORY_WRITE_KIND");
    stopAtStep = qEnvironmentVariableIntValue("QUILLORY_STOP_AT_STEP");
    WritesUnderWay::watchSteps(stopAtChosenStep);
    for (const WriteKind& write : writeKinds()) {
        if (kind == QLatin1String(write.name))
            write.write(qEnvironmentVariable("QUILLORY_WRITE_FOLDER"));
    }
}

TEST(InterruptedWrites, AKillAtAnyStepIsPutRightByTheNextStartWhereverItWrote)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray dataHome = QFile::encodeName(home.filePath(QStringLiteral("data")));
    const QByteArray ownDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome);
    for (const WriteKind& kind : writeKinds()) {
        int steps = 0;
        for (int step = 1;; ++step) {
            SCOPED_TRACE(std::string(kind.name) + ", killed at step " + std::to_string(step));
            ASSERT_LT(step, 100) << "the write never got through";
            // A fresh folder each time, none the settings remember.
            QTemporaryDir folder;
            kind.before(folder.path());
            const QString old = kind.state(folder.path());

            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(notesHomeVariable), QFile::decodeName(dataHome));
            environment.insert(QStringLiteral("QUILLORY_WRITE_KIND"), QString::fromLatin1(kind.name));
            environment.insert(QStringLiteral("QUILLORY_WRITE_FOLDER"), folder.path());
            environment.insert(QStringLiteral("QUILLORY_STOP_AT_STEP"), QString::number(step));
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=InterruptedWrites.DISABLED_WriteStoppedAtAStep"),
                         QStringLiteral("--gtest_also_run_disabled_tests")});
            ASSERT_TRUE(child.waitForFinished(60000));
            const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
            if (child.exitCode() == 0) {
                // Through without a kill: new and whole, nothing aside, no note.
                EXPECT_EQ(kind.state(folder.path()), QStringLiteral("new"));
                EXPECT_EQ(hiddenFiles(folder.path()), QStringList());
                EXPECT_EQ(notesOfOtherRuns(), QStringList());
                break;
            }
            ASSERT_EQ(child.exitCode(), 137) << output.toStdString();
            ++steps;

            // Mostly the program's start; at one step of each kind, the
            // tool's, with its root and without.
            const Start start = step == 3 ? Start::toolWithRoot : step == 4 ? Start::toolFilesOnly : Start::program;
            startAgain(start, home);
            const QString state = kind.state(folder.path());
            EXPECT_TRUE(state == QStringLiteral("new") || state == old) << state.toStdString();
            EXPECT_EQ(hiddenFiles(folder.path()), QStringList());
            EXPECT_EQ(notesOfOtherRuns(), QStringList()) << "the killed run's note is dropped once finished";
        }
        EXPECT_GE(steps, 4) << kind.name;
    }
    qputenv("XDG_DATA_HOME", ownDataHome);
}
