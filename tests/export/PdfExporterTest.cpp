// The document window's PDF export and e-mail: the key window alone acts,
// the file is asked for first and written whole, every failure has its
// alerts, and the attachment goes to the desktop's mail composer.
#include "ExportTestSupport.h"

#include "editing/EditingServices.h"
#include "canvas/DocumentPageSource.h"
#include "editing/EditorWindowLink.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "export/PdfExporter.h"
#include "library/SiteArtwork.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUndoStack>
#include <QWindow>

using namespace testexport;
using Presentation = PdfExporter::AlertPresentation;

namespace {

struct ShownAlert {
    QString title;
    QString text;
    Presentation presentation;
    bool operator==(const ShownAlert&) const = default;
};

void PrintTo(const ShownAlert& a, std::ostream* os)
{
    *os << (a.presentation == Presentation::sheet ? "sheet " : "modal ") << '"' << a.title.toStdString() << "\" / \""
        << a.text.toStdString() << '"';
}

// Shows `window` and waits until it is Qt's focus window.
bool makeKey(QWindow& window)
{
    if (!window.isVisible())
        window.show();
    window.requestActivate();
    return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &window; });
}

// PATH holds only the given folder while it lives.
class PathOverride {
public:
    explicit PathOverride(const QString& folder) : m_old(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(folder)); }
    ~PathOverride() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

const QString generationFailed = QStringLiteral("PDF Generation Failed");
const QString notGenerated = QStringLiteral("Could not generate PDF document from the current design.");

class Exporter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(documents());
        link = std::make_unique<EditorWindowLink>(services, wrapper, &stack, &window);
        handler.setQmrfFile(letterDocument(3));
        exporter = std::make_unique<PdfExporter>(*link, [this] { return designName; }, environment());
        ASSERT_TRUE(makeKey(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return link->isKeyEditor(); }));
    }

    QString documents() const { return dir.filePath(QStringLiteral("Documents")); }
    QString mailFolder() const { return dir.filePath(QStringLiteral("mail")); }

    PdfExporter::Environment environment()
    {
        PdfExporter::Environment env;
        // Pages are drawn from what the document was when the request came.
        env.pagesOf = [this](std::shared_ptr<const QMRFFile> document,
                             std::function<void(int, const QString&)> note) -> PageSource {
            const QSet<int> fails = failing;
            const QMap<int, QString> pieces = undrawn;
            const int panels = int(document->zedocument.greetingCard.panels.size());
            const auto delay = pageDelay;
            return [fails, pieces, note, panels, delay](int panel, double dotsPerInch) {
                QThread::msleep(static_cast<unsigned long>(delay.count()));
                EXPECT_EQ(dotsPerInch, 300.0);
                EXPECT_LT(panel, panels);
                // A piece that cannot be drawn is told, as the document's
                // pages tell it, and fails its page.
                if (pieces.contains(panel) && note) {
                    note(panel, pieces[panel]);
                    return QImage();
                }
                return fails.contains(panel) ? QImage() : letterPage(panel);
            };
        };
        env.chooseSaveFile = [this](const QString& suggested) {
            suggestions << suggested;
            if (duringDialog)
                duringDialog();
            return answer;
        };
        env.showAlert = [this](const ExportAlert& alert, Presentation presentation) {
            alerts.append({alert.messageText, alert.informativeText, presentation});
        };
        env.documentsFolder = documents();
        env.attachmentFolder = mailFolder();
        return env;
    }

    // The exporter draws the pages as the application does, from a document's
    // page source over the library the test's shapes are put in.
    void exportDocumentPages()
    {
        PdfExporter::Environment env = environment();
        env.pagesOf = [this](std::shared_ptr<const QMRFFile> document, std::function<void(int, const QString&)> note) {
            return documentPages.pages(std::move(document), SiteArtwork::Download::never, std::move(note));
        };
        exporter = std::make_unique<PdfExporter>(*link, [this] { return designName; }, env);
    }

    // Runs one request and waits until it has ended; false when it did not
    // end (the key window did not act).
    bool run(void (PdfExporter::*request)())
    {
        QSignalSpy finished(exporter.get(), &PdfExporter::finished);
        (exporter.get()->*request)();
        if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000))
            return false;
        kept = finished.first().first().toString();
        return true;
    }

    QStringList attachments() const
    {
        return QDir(mailFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    NotificationCenter center;
    EditingServices services{center};
    QMRFFileHandler handler{services};
    std::shared_ptr<EditorWrapper> wrapper = std::make_shared<EditorWrapper>(
        [h = QPointer<QMRFFileHandler>(&handler)] { return h.data(); }, services.panelState(),
        services.selectionManager(), services.positionManager(), services.guideManager());
    QUndoStack stack;
    QWindow window;
    std::unique_ptr<EditorWindowLink> link;
    std::unique_ptr<PdfExporter> exporter;
    // The library as the application finds it.
    const SiteArtwork libraryArtwork{{[]() -> std::optional<QString> {
                                          return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                                 + QStringLiteral("/Tallowby Quillory v23/Backup");
                                      },
                                      {}}};
    DocumentPageSource documentPages{&libraryArtwork};

    QString designName = QStringLiteral("a/b");
    QSet<int> failing;
    QMap<int, QString> undrawn; // page index -> the piece it cannot draw
    std::chrono::milliseconds pageDelay{0}; // each page takes this long to draw
    std::optional<QString> answer;
    QStringList suggestions;
    std::function<void()> duringDialog;
    QList<ShownAlert> alerts;
    QString kept;
};

} // namespace

TEST_F(Exporter, ExportWritesTheWholeDocumentWhereTheUserChose)
{
    answer = dir.filePath(QStringLiteral("chosen.pdf"));
    // Requests while the dialog waits for the user are ignored.
    duringDialog = [this] {
        exporter->exportAsPDF();
        exporter->sendByEmail();
    };
    QSignalSpy finished(exporter.get(), &PdfExporter::finished);
    exporter->exportAsPDF();
    // An edit while the pages are drawn does not reach them: the PDF is the
    // document as it was asked for.
    handler.setQmrfFile(letterDocument(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
    kept = finished.first().first().toString();

    // Offered in Documents, a slash of the design name turned into a colon.
    EXPECT_EQ(suggestions, QStringList{documents() + QStringLiteral("/a:b.pdf")});
    EXPECT_EQ(alerts, QList<ShownAlert>());
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(attachments(), QStringList());
    EXPECT_EQ(kept, *answer);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(*answer), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 3);
    for (int page = 0; page < 3; ++page)
        expectPage(pdf, page, {612, 792}, panelColour(page));

    // A cancelled dialog: nothing written, nothing shown.
    duringDialog = {};
    answer.reset();
    const QByteArray before = readFile(dir.filePath(QStringLiteral("chosen.pdf")));
    ASSERT_TRUE(run(&PdfExporter::exportAsPDF));
    EXPECT_EQ(alerts, QList<ShownAlert>());
    EXPECT_EQ(kept, QString());
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("chosen.pdf"))), before);
}

// Quitting while an export draws its pages (the window and its exporter go
// as the application is taken down, from the menu or on a signal): the file
// that was there is replaced only by a whole PDF, and nothing else is left
// beside it.
TEST_F(Exporter, QuittingMidExportLeavesTheOldFileOrAWholeNewOne)
{
    const QString chosen = dir.filePath(QStringLiteral("out/chosen.pdf"));
    QDir().mkpath(QFileInfo(chosen).absolutePath());
    answer = chosen;
    ASSERT_TRUE(run(&PdfExporter::exportAsPDF));
    const QByteArray before = readFile(chosen);
    ASSERT_FALSE(before.isEmpty());

    handler.setQmrfFile(letterDocument(8));
    pageDelay = std::chrono::milliseconds(60);
    exporter->exportAsPDF();
    ASSERT_TRUE(exporter->isBusy());
    QTest::qWait(150); // a few pages are drawn, none written yet
    exporter.reset();

    EXPECT_EQ(QDir(QFileInfo(chosen).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("chosen.pdf")});
    const QByteArray after = readFile(chosen);
    if (after != before) {
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(chosen), QPdfDocument::Error::None);
        EXPECT_EQ(pdf.pageCount(), 8);
    }
    EXPECT_EQ(attachments(), QStringList());
}

TEST_F(Exporter, PagesAreDrawnByADocumentsPageSource)
{
    handler.setQmrfFile(colouredDocument(3));
    exportDocumentPages();
    answer = dir.filePath(QStringLiteral("drawn.pdf"));
    ASSERT_TRUE(run(&PdfExporter::exportAsPDF));
    EXPECT_EQ(alerts, QList<ShownAlert>());
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(*answer), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 3);
    for (int page = 0; page < 3; ++page)
        expectColouredPage(pdf, page);
}

// A design whose shape cannot be drawn, exported as the window exports it:
// no PDF, and the generation's alert keeps its texts and names the page, the
// shape and why, as qmrf-tool export-pdf does.
TEST_F(Exporter, AShapeThatCannotBeDrawnIsNamedInTheAlert)
{
    ASSERT_TRUE(installBrokenShape());
    QMRFFile design = colouredDocument(3);
    addBrokenShape(design, 1);
    handler.setQmrfFile(design);
    exportDocumentPages();
    answer = dir.filePath(QStringLiteral("drawn.pdf"));
    ASSERT_TRUE(run(&PdfExporter::exportAsPDF));
    EXPECT_EQ(alerts, (QList<ShownAlert>{
                          {generationFailed,
                           QStringLiteral("Could not render page 2 of 3, so no PDF was made.\nPage 2 could not be drawn: "
                                          "panel 1, site 1: shape \"Basic Shapes/Broken.pdf\": Failed to render PDF"),
                           Presentation::modal},
                          {QStringLiteral("PDF Export Failed"), notGenerated, Presentation::sheet}}));
    EXPECT_FALSE(QFile::exists(*answer));
}

TEST_F(Exporter, FailuresShowTheirAlertsAndKeepNoFile)
{
    struct Case {
        const char* name;
        bool email;
        int panels; // -1: no document
        QSet<int> failing;
        bool asksForFile;
        QList<ShownAlert> alerts;
        QMap<int, QString> undrawn = {};
    };
    const QString heart = QStringLiteral("panel 1, site 0: shape \"Basic Shapes/Heart.pdf\": Failed to render PDF");
    const QString exportFailed = QStringLiteral("PDF Export Failed");
    const QString emailFailed = QStringLiteral("Email PDF Failed");
    const QList<Case> cases = {
        {"export, no document", false, -1, {}, false,
         {{generationFailed, QStringLiteral("Could not access the required document data."), Presentation::modal},
          {exportFailed, notGenerated, Presentation::sheet}}},
        {"export, no panels", false, 0, {}, false,
         {{generationFailed, QStringLiteral("The document contains no pages to generate a PDF from."), Presentation::modal},
          {exportFailed, notGenerated, Presentation::sheet}}},
        {"export, a page fails", false, 3, {1}, true,
         {{generationFailed, QStringLiteral("Could not render page 2 of 3, so no PDF was made."), Presentation::modal},
          {exportFailed, notGenerated, Presentation::sheet}}},
        // The page and the object that failed it are named, with why.
        {"export, an object cannot be drawn", false, 3, {}, true,
         {{generationFailed,
           QStringLiteral("Could not render page 2 of 3, so no PDF was made.\nPage 2 could not be drawn: ") + heart,
           Presentation::modal},
          {exportFailed, notGenerated, Presentation::sheet}},
         {{1, heart}}},
        {"e-mail, an object of the only page cannot be drawn", true, 1, {}, false,
         {{generationFailed,
           QStringLiteral("Could not render any document pages successfully to create the PDF.\n"
                          "Page 1 could not be drawn: panel 0, site 0: shape \"Basic Shapes/Heart.pdf\": Failed to render PDF"),
           Presentation::modal},
          {emailFailed, notGenerated, Presentation::sheet}},
         {{0, QStringLiteral("panel 0, site 0: shape \"Basic Shapes/Heart.pdf\": Failed to render PDF")}}},
        {"e-mail, no panels", true, 0, {}, false,
         {{generationFailed, QStringLiteral("The document contains no pages to generate a PDF from."), Presentation::modal},
          {emailFailed, notGenerated, Presentation::sheet}}},
        {"e-mail, every page fails", true, 2, {0, 1}, false,
         {{generationFailed, QStringLiteral("Could not render any document pages successfully to create the PDF."),
           Presentation::modal},
          {emailFailed, notGenerated, Presentation::sheet}}},
    };
    // An earlier export at the chosen place must survive every failure.
    answer = dir.filePath(QStringLiteral("old.pdf"));
    writeFile(*answer, "the old export");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler.setQmrfFile(c.panels < 0 ? std::nullopt : std::optional<QMRFFile>(letterDocument(c.panels)));
        failing = c.failing;
        undrawn = c.undrawn;
        alerts.clear();
        suggestions.clear();
        ASSERT_TRUE(run(c.email ? &PdfExporter::sendByEmail : &PdfExporter::exportAsPDF));
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(suggestions.size(), c.asksForFile ? 1 : 0);
        EXPECT_EQ(kept, QString());
        EXPECT_EQ(readFile(*answer), QByteArray("the old export"));
        EXPECT_EQ(attachments(), QStringList());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.pdf")});
    }
}

TEST_F(Exporter, AFileThatCannotBeWrittenGivesTheSystemsReason)
{
    answer = dir.filePath(QStringLiteral("no such folder/out.pdf"));
    ASSERT_TRUE(run(&PdfExporter::exportAsPDF));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].title, QStringLiteral("PDF Export Failed"));
    EXPECT_EQ(alerts[0].presentation, Presentation::sheet);
    const QString lead = QStringLiteral("Could not save the PDF file to the selected location.\nError: ");
    EXPECT_TRUE(alerts[0].text.startsWith(lead)) << alerts[0].text.toStdString();
    EXPECT_GT(alerts[0].text.size(), lead.size());
    EXPECT_FALSE(QFile::exists(*answer));
}

TEST_F(Exporter, AFullDiskKeepsTheOldFileAndTheAlertSaysWhy)
{
    answer = dir.filePath(QStringLiteral("old.pdf"));
    struct Case {
        const char* name;
        void (PdfExporter::*request)();
        ShownAlert alert;
    };
    const QList<Case> cases = {
        {"export", &PdfExporter::exportAsPDF,
         {QStringLiteral("PDF Export Failed"),
          QStringLiteral("Could not save the PDF file to the selected location.\nError: File too large"),
          Presentation::sheet}},
        {"e-mail", &PdfExporter::sendByEmail,
         {QStringLiteral("Email PDF Failed"),
          QStringLiteral("Could not create temporary PDF file for email attachment.\nError: File too large"),
          Presentation::sheet}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        writeFile(*answer, "the old export");
        {
            // Room for the PDF's start only: a page's image does not fit.
            FileSizeLimit limit(2048);
            ASSERT_TRUE(run(c.request));
        }
        EXPECT_EQ(alerts, QList<ShownAlert>{c.alert});
        EXPECT_EQ(kept, QString());
        EXPECT_EQ(readFile(*answer), QByteArray("the old export"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.pdf")});
        EXPECT_EQ(attachments(), QStringList());
    }
}

TEST_F(Exporter, OnlyTheKeyWindowActsOnTheMenusRequests)
{
    answer = dir.filePath(QStringLiteral("menu.pdf"));
    QSignalSpy finished(exporter.get(), &PdfExporter::finished);

    // Another window is key: neither the menu's requests nor direct calls act.
    QWindow other;
    ASSERT_TRUE(makeKey(other));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->isKeyEditor(); }));
    center.post(NotificationNames::requestExportAsPDF);
    center.post(NotificationNames::requestSendByEmail);
    exporter->exportAsPDF();
    exporter->sendByEmail();
    QCoreApplication::processEvents();
    EXPECT_EQ(suggestions, QStringList());
    EXPECT_EQ(alerts, QList<ShownAlert>());
    EXPECT_TRUE(finished.isEmpty());

    // Key again: the menu's request reaches this window's export.
    ASSERT_TRUE(makeKey(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->isKeyEditor(); }));
    center.post(NotificationNames::requestExportAsPDF);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
    EXPECT_EQ(suggestions.size(), 1);
    EXPECT_TRUE(QFile::exists(*answer));
}

TEST_F(Exporter, MailIsComposedWithTheAttachmentByTheDesktopsComposer)
{
    // A stand-in composer that records its arguments, one per line.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString record = dir.filePath(QStringLiteral("composer.txt"));
    QDir().mkpath(bin);
    const QString composer = bin + QStringLiteral("/xdg-email");
    writeFile(composer, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" '--' >> '%1'\n").arg(record).toUtf8());
    QFile::setPermissions(composer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PathOverride path(bin);

    ASSERT_TRUE(run(&PdfExporter::sendByEmail));
    const QString first = kept;
    ASSERT_TRUE(run(&PdfExporter::sendByEmail));
    const QString second = kept;
    EXPECT_EQ(alerts, QList<ShownAlert>());

    // Two mails of one design: two attachments, each named with its own UUID.
    const QRegularExpression name(
        QStringLiteral("^a:b_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.pdf$"));
    EXPECT_NE(first, second);
    for (const QString& attachment : {first, second}) {
        EXPECT_EQ(QFileInfo(attachment).absolutePath(), QFileInfo(mailFolder()).absoluteFilePath());
        EXPECT_TRUE(name.match(QFileInfo(attachment).fileName()).hasMatch()) << attachment.toStdString();
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(attachment), QPdfDocument::Error::None);
        EXPECT_EQ(pdf.pageCount(), 3);
    }
    EXPECT_EQ(attachments().size(), 2);

    // The subject keeps the slash; the attachment is the file as written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(record).count("--\n") == 2; }, 30000));
    const QStringList lines = QString::fromUtf8(readFile(record)).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.mid(0, 5), (QStringList{QStringLiteral("--subject"), QStringLiteral("Design: a/b"),
                                            QStringLiteral("--attach"), first, QStringLiteral("--")}));
    EXPECT_EQ(lines.mid(5, 5), (QStringList{QStringLiteral("--subject"), QStringLiteral("Design: a/b"),
                                            QStringLiteral("--attach"), second, QStringLiteral("--")}));
}

TEST_F(Exporter, WithoutAComposerTheUserIsToldAndTheAttachmentGoes)
{
    const QString empty = dir.filePath(QStringLiteral("empty-bin"));
    QDir().mkpath(empty);
    PathOverride path(empty);

    ASSERT_TRUE(run(&PdfExporter::sendByEmail));
    EXPECT_EQ(alerts, (QList<ShownAlert>{{QStringLiteral("Email Not Available"),
                                         QStringLiteral("Could not access the email sharing service."),
                                         Presentation::sheet}}));
    EXPECT_EQ(kept, QString());
    EXPECT_EQ(attachments(), QStringList());
}

TEST_F(Exporter, AnAttachmentFolderSomeoneElseCouldReachIsNotUsed)
{
    // Open to other users: a file there could be swapped before the mail is sent.
    QDir().mkpath(mailFolder());
    QFile::setPermissions(mailFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteOther
                                            | QFile::ExeOther);
    ASSERT_TRUE(run(&PdfExporter::sendByEmail));
    EXPECT_EQ(alerts, (QList<ShownAlert>{{QStringLiteral("Email PDF Failed"),
                                         QStringLiteral("Could not create temporary PDF file for email attachment."),
                                         Presentation::sheet}}));
    EXPECT_EQ(attachments(), QStringList());
}
