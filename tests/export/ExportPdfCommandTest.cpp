// qmrf-tool export-pdf: its command line, and a failure that writes no file
// and says why in one line.
#include "ExportTestSupport.h"

#include <QDir>
#include <QRegularExpression>

using namespace testexport;

namespace {

class ExportPdfCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(work.isValid());
        saveDocument(letterDocument(3), doc);
    }

    QTemporaryDir home;
    QTemporaryDir work;
    QString doc = work.filePath(QStringLiteral("three.qmrf"));
    QString out = work.filePath(QStringLiteral("out.pdf"));
};

} // namespace

TEST_F(ExportPdfCommand, ACommandLineItCannotFollowIsAUsageError)
{
    struct Case {
        QStringList args;
        const char* says;
    };
    const QList<Case> cases = {
        {{}, "missing DOC and OUT.pdf"},
        {{doc}, "missing OUT.pdf"},
        {{doc, out, QStringLiteral("more")}, "unexpected argument \"more\""},
        {{doc, out, QStringLiteral("--calendar-start")}, "--calendar-start needs a month"},
        {{doc, out, QStringLiteral("--calendar-start"), QStringLiteral("2015-13")}, "\"2015-13\" is not a month"},
        {{doc, out, QStringLiteral("--calendar-start"), QStringLiteral("15-02")}, "\"15-02\" is not a month"},
        {{doc, out, QStringLiteral("--page"), QStringLiteral("1")}, "unknown option \"--page\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ToolRun run = runExportTool(home, QStringList{QStringLiteral("export-pdf")} + c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String("usage: qmrf-tool export-pdf DOC OUT.pdf"))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(ExportPdfCommand, NoPdfMeansNoFileAndOneLineSayingWhy)
{
    const QString notADocument = work.filePath(QStringLiteral("text.qmrf"));
    writeFile(notADocument, "not a document");
    const QString empty = work.filePath(QStringLiteral("empty.qmrf"));
    saveDocument(letterDocument(0), empty);
    // The second panel is a thousandth of an inch square, no page at all: the
    // design is refused before anything is written. (A panel of any size the
    // program accepts is exported, a large one a band at a time.)
    const QString flat = work.filePath(QStringLiteral("flat.qmrf"));
    QMRFFile flatDocument = colouredDocument(3);
    flatDocument.zedocument.greetingCard.panels[1].layoutWidth = 1;
    flatDocument.zedocument.greetingCard.panels[1].layoutHeight = 1;
    saveDocument(flatDocument, flat);
    struct Case {
        QString doc;
        QString line;
    };
    const QList<Case> cases = {
        {work.filePath(QStringLiteral("missing.qmrf")),
         QStringLiteral("PDF Generation Failed: Could not access the required document data.\n")},
        {notADocument, QStringLiteral("PDF Generation Failed: Could not access the required document data.\n")},
        {empty, QStringLiteral("PDF Generation Failed: The document contains no pages to generate a PDF from.\n")},
        {flat, QStringLiteral("PDF Generation Failed: Could not access the required document data.\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc.toStdString());
        const ToolRun run = runExportTool(home, {QStringLiteral("export-pdf"), c.doc, out});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.line);
        EXPECT_EQ(run.out, QString());
        EXPECT_EQ(QDir(work.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST_F(ExportPdfCommand, AReadOnlyFolderKeepsItsOldFile)
{
    const QString folder = work.filePath(QStringLiteral("read-only"));
    QDir().mkpath(folder);
    const QString old = folder + QStringLiteral("/design.pdf");
    writeFile(old, "the old export");
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);

    const ToolRun run = runExportTool(home, {QStringLiteral("export-pdf"), doc, old}, true);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith(
        QLatin1String("PDF Export Failed: Could not save the PDF file to the selected location. Error: ")))
        << run.err.toStdString();
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(readFile(old), QByteArray("the old export"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("design.pdf")});
}

// A folder the user may write into but not list (mode 0333): the new file
// takes the old one's place, and the folder cannot then be opened to sync
// the new name. The file is written; saying it was not would be false, and
// the old one is gone already.
TEST_F(ExportPdfCommand, AFileWrittenIntoAFolderThatCannotBeListedIsReportedWritten)
{
    saveDocument(colouredDocument(2), doc);
    const QString folder = work.filePath(QStringLiteral("drop-box"));
    QDir().mkpath(folder);
    struct Case {
        const char* what;
        QStringList args;
        QString file;
    };
    const QList<Case> cases = {
        {"export-pdf", {QStringLiteral("export-pdf"), doc, folder + "/out.pdf"}, folder + "/out.pdf"},
        {"print to a PDF file", {QStringLiteral("print"), doc, QStringLiteral("--pdf"), folder + "/printed.pdf"},
         folder + "/printed.pdf"},
        {"export-jpeg", {QStringLiteral("export-jpeg"), doc, folder + "/Card"}, folder + "/Card_Page2.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(c.file, "the old file");
        QFile::setPermissions(folder, QFile::WriteOwner | QFile::ExeOwner | QFile::WriteGroup | QFile::ExeGroup
                                          | QFile::WriteOther | QFile::ExeOther);
        const ToolRun run = runExportTool(home, c.args, true);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QLatin1String("Failed"))) << run.err.toStdString();
        EXPECT_NE(readFile(c.file), QByteArray("the old file"));
        EXPECT_GT(readFile(c.file).size(), 1000);
    }
}

TEST_F(ExportPdfCommand, AFullDiskFailsWithTheReasonAndKeepsTheOldFile)
{
    // A good export first: the file a failed export must not destroy.
    saveDocument(colouredDocument(3), doc);
    ASSERT_EQ(runExportTool(home, {QStringLiteral("export-pdf"), doc, out}).exitCode, 0);
    const QByteArray good = readFile(out);
    ASSERT_GT(good.size(), 4096);

    // Room for half of it: a write is cut short there, and those after it fail.
    const ToolRun run = runExportToolWithFileLimit(home, {QStringLiteral("export-pdf"), doc, out}, good.size() / 2);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QStringLiteral("PDF Export Failed: Could not save the PDF file to the selected location. "
                                      "Error: File too large\n"));
    EXPECT_EQ(readFile(out), good);
    EXPECT_EQ(QDir(work.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("out.pdf")});
}

TEST_F(ExportPdfCommand, ThreePanelsGiveThreeLetterPagesEachDrawnAt300Dpi)
{
    saveDocument(colouredDocument(3), doc);
    const ToolRun run = runExportTool(home, {QStringLiteral("export-pdf"), doc, out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QString());
    EXPECT_EQ(run.out, QString());

    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(out), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 3);
    for (int page = 0; page < 3; ++page)
        expectColouredPage(pdf, page);

    // Each page is one image of the whole Letter page at 300 pixels an inch.
    const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    ASSERT_FALSE(pdfimages.isEmpty()) << "pdfimages (poppler-utils, installed by dev.sh) is needed";
    QProcess list;
    list.start(pdfimages, {QStringLiteral("-list"), out});
    ASSERT_TRUE(list.waitForFinished(60000));
    QStringList rows = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    ASSERT_EQ(rows.size(), 3) << rows.join(QLatin1Char('\n')).toStdString();
    for (int page = 0; page < 3; ++page) {
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
        const QStringList fields = rows[page].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        ASSERT_GE(fields.size(), 14) << rows[page].toStdString();
        EXPECT_EQ(fields[0], QString::number(page + 1));
        EXPECT_EQ(fields[3], QStringLiteral("2550"));
        EXPECT_EQ(fields[4], QStringLiteral("3300"));
        EXPECT_EQ(fields[12], QStringLiteral("300"));
        EXPECT_EQ(fields[13], QStringLiteral("300"));
    }
}
