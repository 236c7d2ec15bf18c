// qmrf-tool print: documents made in the test, printed to PDF through the
// real page renderer and read back with QtPdf and from the PDF's own bytes.
#include "QmrfToolRun.h"
#include "PrintingTestSupport.h"

#include "document/QMRFFile.h"

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace {

// The tool in a private home, from `workingDirectory`.
ToolRun runTool(const QTemporaryDir& home, const QStringList& args, const QString& workingDirectory = {})
{
    return runQmrfTool(home, QStringList{"print"} + args, {.workingDirectory = workingDirectory});
}

// Prints `document` into `out` (an old one removed first) and checks the tool
// succeeded with the one-line answer `json`.
void expectPrinted(const QTemporaryDir& home, const QString& document, const QStringList& options,
                   const QString& out, const char* json, const char* what)
{
    QFile::remove(out);
    const ToolRun run = runTool(home, QStringList{document, "--pdf", out} + options);
    ASSERT_EQ(run.exitCode, 0) << what << ": " << run.err.toStdString();
    EXPECT_EQ(run.out, QString::fromLatin1(json) + QLatin1Char('\n')) << what;
}

// A document of `panels` empty panels of `inches`, 1000 layout units an inch.
QMRFFile document(ProjectType type, int panels, QSizeF inches, double dpi = 72)
{
    QMRFFile file;
    auto& card = file.zedocument.greetingCard;
    card.projectType = type;
    card.cardType = CardType::tallSideCard;
    card.layoutInch = 1000;
    card.dpi = dpi;
    for (int i = 0; i < panels; ++i) {
        QMRFFile::GreetingCard::Panel panel;
        panel.layoutWidth = inches.width() * 1000;
        panel.layoutHeight = inches.height() * 1000;
        card.panels.append(panel);
    }
    card.panelCount = card.panels.size();
    return file;
}

QString save(const QTemporaryDir& dir, const QString& name, const QMRFFile& file)
{
    const QString path = dir.filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !file.serialize(out))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// Every stream of a PDF, inflated where it is compressed.
QList<QByteArray> pdfStreams(const QByteArray& pdf)
{
    QList<QByteArray> streams;
    qsizetype from = 0;
    while ((from = pdf.indexOf("stream", from)) >= 0) {
        if (from >= 3 && pdf.mid(from - 3, 3) == "end") {
            from += 6;
            continue;
        }
        qsizetype start = from + 6;
        if (pdf.mid(start, 2) == "\r\n")
            start += 2;
        else if (pdf.at(start) == '\n')
            start += 1;
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            break;
        const QByteArray raw = pdf.mid(start, end - start);
        QByteArray inflated(raw.size() * 20 + 4096, '\0');
        uLongf length = uLongf(inflated.size());
        if (uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                       reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size())) == Z_OK)
            streams << inflated.left(qsizetype(length));
        else
            streams << raw;
        from = end + 9;
    }
    return streams;
}

// How many times an image is drawn in the PDF's content.
int imagesDrawn(const QByteArray& pdf)
{
    static const QRegularExpression drawImage(QStringLiteral("/Im\\d+\\s+Do"));
    int count = 0;
    for (const QByteArray& stream : pdfStreams(pdf)) {
        auto it = drawImage.globalMatch(QString::fromLatin1(stream));
        while (it.hasNext()) {
            it.next();
            ++count;
        }
    }
    return count;
}

// The images of a PDF as pdfimages lists them: page, pixel size and the
// resolution each is drawn at on the paper, one line per image.
QStringList imageList(const QString& pdf)
{
    QProcess run;
    run.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    if (!run.waitForFinished(30000) || run.exitCode() != 0) {
        ADD_FAILURE() << "pdfimages -list failed: " << run.readAllStandardError().toStdString();
        return {};
    }
    QStringList images;
    const QStringList lines = QString::fromLocal8Bit(run.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines.mid(2)) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() >= 14)
            images << QStringList{fields[0], fields[3], fields[4], fields[12], fields[13]}.join(QLatin1Char(' '));
    }
    return images;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(QmrfToolPrint, PrintsEachKindOfDocumentOnItsSheets)
{
    QTemporaryDir home;
    QTemporaryDir dir;
    const QString card = save(dir, QStringLiteral("card.qmrf"), document(ProjectType::greetingCard, 4, {5.5, 8.5}));
    const QString label = save(dir, QStringLiteral("label.qmrf"), document(ProjectType::label, 1, {4, 2}, 300));
    const QString calendar = save(dir, QStringLiteral("calendar.qmrf"), document(ProjectType::calendar, 12, {8.5, 11}));
    const QString businessCard =
        save(dir, QStringLiteral("business.qmrf"), document(ProjectType::businessCard, 2, {3.5, 2}));
    struct Case {
        const char* what;
        QString document;
        QStringList options;
        const char* json;
        int pdfPages;
        QSizeF paper;
        int imagesDrawn;
    } cases[] = {
        {"card, single fold", card, {}, R"({"route": "layout", "sheets": 2, "paper": [612, 792]})", 2, {612, 792}, 4},
        {"card, quarter fold", card, {"--format", "quarter-fold"},
         R"({"route": "layout", "sheets": 1, "paper": [612, 792]})", 1, {612, 792}, 4},
        {"card, landscape", card, {"--landscape"}, R"({"route": "layout", "sheets": 2, "paper": [792, 612]})", 2,
         {792, 612}, 4},
        {"card, A4", card, {"--paper", "a4"}, R"({"route": "layout", "sheets": 2, "paper": [595, 842]})", 2,
         {595, 842}, 4},
        {"label", label, {}, R"({"route": "layout", "sheets": 1, "paper": [612, 792]})", 1, {612, 792}, 10},
        {"label, one", label, {"--no-fill"}, R"({"route": "layout", "sheets": 1, "paper": [612, 792]})", 1,
         {612, 792}, 1},
        // Twelve fixed months: pages printed as they are, no grid to set a month for.
        {"calendar of fixed pages", calendar, {},
         R"({"route": "direct", "sheets": 12, "paper": [612, 792]})", 12, {612, 792}, 12},
        {"two-page business card", businessCard, {}, R"({"route": "direct", "sheets": 2, "paper": [612, 792]})", 2,
         {612, 792}, 2},
    };
    for (const Case& c : cases) {
        const QString out = dir.filePath(QStringLiteral("out.pdf"));
        ASSERT_NO_FATAL_FAILURE(expectPrinted(home, c.document, c.options, out, c.json, c.what));
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(out), QPdfDocument::Error::None) << c.what;
        EXPECT_EQ(pdf.pageCount(), c.pdfPages) << c.what;
        for (int i = 0; i < pdf.pageCount(); ++i) {
            EXPECT_NEAR(pdf.pagePointSize(i).width(), c.paper.width(), 0.5) << c.what;
            EXPECT_NEAR(pdf.pagePointSize(i).height(), c.paper.height(), 0.5) << c.what;
        }
        pdf.close();
        EXPECT_EQ(imagesDrawn(readAll(out)), c.imagesDrawn) << c.what;
    }
}

TEST(QmrfToolPrint, AThreeHundredDpiPageIsEmbeddedAtThreeHundredDpi)
{
    QTemporaryDir home;
    QTemporaryDir dir;
    // A relative path, from the document's folder.
    save(dir, QStringLiteral("sign.qmrf"), document(ProjectType::posterSign, 1, {8.5, 11}, 300));
    const ToolRun run = runTool(home, {"sign.qmrf", "--pdf", "sign.pdf"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("{\"route\": \"direct\", \"sheets\": 1, \"paper\": [612, 792]}\n"));
    const QString bytes = QString::fromLatin1(readAll(dir.filePath(QStringLiteral("sign.pdf"))));
    const QRegularExpressionMatch image =
        QRegularExpression(QStringLiteral("/Width (\\d+)\\s*/Height (\\d+)")).match(bytes);
    ASSERT_TRUE(image.hasMatch());
    EXPECT_EQ(image.captured(1).toInt(), 2550) << "Letter at 300 dpi, not resampled";
    EXPECT_EQ(image.captured(2).toInt(), 3300);
}

// Every document saved is converted to 96 dpi, so a print at the document's
// resolution was soft beside the 300-dpi PDF export of the same card. Its
// pages now reach the paper at 300 pixels an inch, laid out as a card made at
// 300 dpi is.
TEST(QmrfToolPrint, ASingleFoldCardOfNinetySixDpiPrintsItsPagesAtThreeHundred)
{
    QTemporaryDir home;
    QTemporaryDir dir;
    QStringList listed[2];
    const double resolutions[] = {96, 300};
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("card%1").arg(resolutions[i]);
        const QString path = save(dir, name + QStringLiteral(".qmrf"),
                                  document(ProjectType::greetingCard, 4, {5.5, 8.5}, resolutions[i]));
        const QString out = dir.filePath(name + QStringLiteral(".pdf"));
        const ToolRun run = runTool(home, {path, "--pdf", out});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, QStringLiteral("{\"route\": \"layout\", \"sheets\": 2, \"paper\": [612, 792]}\n"));
        listed[i] = imageList(out);
    }
    ASSERT_EQ(listed[0].size(), 4) << listed[0].join(QLatin1Char('|')).toStdString();
    for (const QString& image : std::as_const(listed[0])) {
        const QStringList fields = image.split(QLatin1Char(' '));
        EXPECT_EQ(fields[1] + QLatin1Char(' ') + fields[2], QStringLiteral("1650 2550")) << "5.5 x 8.5 inches at 300 dpi";
        EXPECT_GE(fields[3].toInt(), 300) << image.toStdString();
        EXPECT_GE(fields[4].toInt(), 300) << image.toStdString();
    }
    EXPECT_EQ(listed[0], listed[1]) << "the same sheets, pages and placements whatever the document's resolution";
}

// "Actual size": --no-fill prints a folded card's pages at the design's own
// size, 300 pixels an inch on the paper; without it they grow to fit the fold.
TEST(QmrfToolPrint, NoFillPrintsAFoldedCardAtItsOwnSize)
{
    QTemporaryDir home;
    QTemporaryDir dir;
    const QString card =
        save(dir, QStringLiteral("card.qmrf"), document(ProjectType::greetingCard, 4, {4, 5}, 300));
    struct Case {
        const char* what;
        QStringList options;
        bool ownSize;
    } cases[] = {
        {"single fold, actual size", {"--no-fill"}, true},
        {"quarter fold, actual size", {"--format", "quarter-fold", "--no-fill"}, true},
        {"single fold, fitted", {}, false},
        {"quarter fold, fitted", {"--format", "quarter-fold"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = dir.filePath(QStringLiteral("card.pdf"));
        const ToolRun run = runTool(home, QStringList{card, "--pdf", out} + c.options);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QStringList images = imageList(out);
        ASSERT_EQ(images.size(), 4) << images.join(QLatin1Char('|')).toStdString();
        for (const QString& image : images) {
            const int ppi = image.split(QLatin1Char(' '))[3].toInt();
            if (c.ownSize)
                EXPECT_NEAR(ppi, 300, 1) << image.toStdString();
            else
                EXPECT_LT(ppi, 290) << image.toStdString();
        }
    }
}

// A drawing inserted through the tool prints at the size it states in
// inches, on Letter and on A4, the card (small enough for either fold) at
// its actual size.
TEST(QmrfToolPrint, ADrawingPrintsAtItsOwnSizeOnLetterAndA4)
{
    QTemporaryDir home;
    QTemporaryDir dir;
    const QString card = save(dir, QStringLiteral("card.qmrf"), document(ProjectType::greetingCard, 4, {5, 7}));
    // In the user's home: a picture of the user's own, embedded in the design.
    const QString drawing = QDir(home.path()).filePath(QStringLiteral("halves.svg"));
    {
        QFile file(drawing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in" viewBox="0 0 200 100">)"
                   R"(<rect width="100" height="100" fill="#ff0000"/>)"
                   R"(<rect x="100" width="100" height="100" fill="#0000ff"/></svg>)");
    }
    const ToolRun edit = runQmrfTool(home, {"edit", card},
                                     {.input = QStringLiteral("insert-image %1\nwait\nsave\n").arg(drawing).toUtf8()});
    ASSERT_EQ(edit.exitCode, 0) << edit.err.toStdString();
    for (const char* paper : {"letter", "a4"}) {
        SCOPED_TRACE(paper);
        const QString out = dir.filePath(QStringLiteral("card.pdf"));
        const ToolRun run = runTool(home, {card, "--pdf", out, "--paper", paper, "--no-fill"});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(out), QPdfDocument::Error::None);
        constexpr double dpi = 100;
        const QImage page = pdf.render(0, (pdf.pagePointSize(0) * dpi / 72).toSize());
        // The box of its red and blue, whichever way the page is turned on the sheet.
        QRect drawn;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                if (c.green() < 60 && std::max(c.red(), c.blue()) > 200)
                    drawn |= QRect(x, y, 1, 1);
            }
        }
        EXPECT_NEAR(std::max(drawn.width(), drawn.height()), 2 * dpi, 3);
        EXPECT_NEAR(std::min(drawn.width(), drawn.height()), 1 * dpi, 3);
    }
}

TEST(QmrfToolPrint, APageThatCannotBeRenderedOrNoPagesPrintsNothing)
{
    QTemporaryDir home;
    QTemporaryDir dir;
    QMRFFile broken = document(ProjectType::greetingCard, 4, {5.5, 8.5});
    // A page of a thousandth of an inch is no page: the design is refused
    // with that reason before anything is printed. (A page of any size the
    // program accepts prints, drawn at the resolution its sheet needs.)
    broken.zedocument.greetingCard.panels[2].layoutWidth = 1;
    broken.zedocument.greetingCard.panels[2].layoutHeight = 1;
    // A calendar prints its pages as its sheets come; its page 5 is refused alike.
    QMRFFile calendar = document(ProjectType::calendar, 12, {8.5, 11});
    calendar.zedocument.greetingCard.panels[4].layoutWidth = 1;
    calendar.zedocument.greetingCard.panels[4].layoutHeight = 1;
    struct Case {
        const char* what;
        QString document;
        const char* message;
    } cases[] = {
        {"page 3 fails", save(dir, QStringLiteral("broken.qmrf"), broken), "page 3 is 0.001 by 0.001 inches, smaller than any page can be"},
        {"calendar page 5 fails", save(dir, QStringLiteral("calendar.qmrf"), calendar),
         "page 5 is 0.001 by 0.001 inches, smaller than any page can be"},
        {"no pages", save(dir, QStringLiteral("empty.qmrf"), document(ProjectType::greetingCard, 0, {5.5, 8.5})),
         "has no pages"},
    };
    for (const Case& c : cases) {
        const QString out = dir.filePath(QStringLiteral("never.pdf"));
        const ToolRun run = runTool(home, {c.document, "--pdf", out});
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_TRUE(run.out.isEmpty()) << c.what;
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << c.what << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.message))) << c.what << ": " << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << c.what;
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.part")}).isEmpty()) << c.what;
    }
}

// Printing into a file on a disk that fills up (a file-size limit stands in
// for it: a write beyond fails as a full disk's does, part of it written
// first): the old PDF stays whole, the tool exits 1 with the system's reason
// in one line, nothing is left beside it, and the next print works. Through
// both routes: the pages as they are (a calendar) and the layout (a card).
TEST(QmrfToolPrint, AFullDiskKeepsTheOldFileSaysWhyAndTheNextPrintWorks)
{
    QTemporaryDir home;
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QString document;
    } cases[] = {
        {"calendar", save(dir, QStringLiteral("calendar.qmrf"), document(ProjectType::calendar, 3, {8.5, 11}, 300))},
        {"card", save(dir, QStringLiteral("card.qmrf"), document(ProjectType::greetingCard, 4, {5.5, 8.5}, 300))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = dir.filePath(QStringLiteral("Card.pdf"));
        QFile::remove(out);
        ToolRun run = runTool(home, {c.document, "--pdf", out});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QByteArray old = readAll(out);
        ASSERT_GT(old.size(), 4096);

        ToolRunOptions limited;
        // An ignored signal stays ignored across exec.
        limited.launcher = {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                            QStringLiteral("trap '' XFSZ; exec prlimit --fsize=%1 -- \"$@\"").arg(old.size() / 2),
                            QStringLiteral("sh")};
        run = runQmrfTool(home, QStringList{"print", c.document, "--pdf", out}, limited);
        EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << run.err.toStdString();
        EXPECT_EQ(readAll(out), old) << "the old file stays as it was";
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());

        QFile::remove(out);
        run = runTool(home, {c.document, "--pdf", out});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QPdfDocument pdf;
        EXPECT_EQ(pdf.load(out), QPdfDocument::Error::None);
        EXPECT_GT(pdf.pageCount(), 0);
    }
}

TEST(QmrfToolPrint, ACalendarPrintsTheGridsOfTheMonthAndLocaleGiven)
{
    QTemporaryDir home;
    QTemporaryDir dir;
    // A monthly calendar lies in the library's calendar folder.
    const QString folder = dir.filePath(QStringLiteral("Backup/Layouts/Other Projects/Calendars"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString calendar = folder + QStringLiteral("/Monthly Calendar.qmrf");
    QFile::copy(save(dir, QStringLiteral("calendar.qmrf"), document(ProjectType::calendar, 1, {8.5, 11})), calendar);

    auto printed = [&](const QStringList& options) {
        const QString out = dir.filePath(QStringLiteral("calendar.pdf"));
        QFile::remove(out);
        const ToolRun run = runTool(home, QStringList{calendar, "--pdf", out} + options);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QPdfDocument pdf;
        if (pdf.load(out) != QPdfDocument::Error::None)
            return QImage();
        return pdf.render(0, QSize(306, 396));
    };
    const QImage february = printed({"--calendar-start", "2015-02", "--locale", "en_US"});
    const QImage march = printed({"--calendar-start", "2015-03", "--locale", "en_US"});
    const QImage german = printed({"--calendar-start", "2015-02", "--locale", "de_DE"});
    ASSERT_FALSE(february.isNull());
    EXPECT_NE(february, march) << "the start month reaches the printed grid";
    EXPECT_NE(february, german) << "the locale reaches the printed grid";
    EXPECT_EQ(february, printed({"--calendar-start", "2015-02", "--locale", "en_US"}));

    // Without a month given or kept there is no calendar to print.
    const QString never = dir.filePath(QStringLiteral("never.pdf"));
    const ToolRun run = runTool(home, QStringList{calendar, "--pdf", never});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("--calendar-start")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(never));
}

// Without --landscape a page printed as it is goes on paper turned as the
// editor's print dialog starts: landscape for a certificate or a calendar of
// 11 x 8.5 inches. --portrait and --landscape turn it, and the page is shrunk
// to fit, never cut; the help says so.
TEST(QmrfToolPrint, APagePrintedAsItIsTakesTheOrientationTheEditorWould)
{
    QTemporaryDir home;
    QTemporaryDir dir;
    const QString certificate =
        save(dir, QStringLiteral("certificate.qmrf"), document(ProjectType::certificate, 1, {11, 8.5}));
    const QString calendar =
        save(dir, QStringLiteral("calendar.qmrf"), document(ProjectType::calendar, 12, {11, 8.5}));
    const QString poster = save(dir, QStringLiteral("poster.qmrf"), document(ProjectType::posterSign, 1, {8.5, 11}));
    const QString card = save(dir, QStringLiteral("card.qmrf"), document(ProjectType::greetingCard, 4, {4.25, 5.5}));
    struct Case {
        const char* what;
        QString document;
        QStringList options;
        const char* json;
    } cases[] = {
        {"certificate", certificate, {}, R"({"route": "direct", "sheets": 1, "paper": [792, 612]})"},
        {"certificate, A4", certificate, {"--paper", "a4"}, R"({"route": "direct", "sheets": 1, "paper": [842, 595]})"},
        {"certificate, portrait", certificate, {"--portrait"},
         R"({"route": "direct", "sheets": 1, "paper": [612, 792]})"},
        {"landscape calendar", calendar, {}, R"({"route": "direct", "sheets": 12, "paper": [792, 612]})"},
        {"portrait poster", poster, {}, R"({"route": "direct", "sheets": 1, "paper": [612, 792]})"},
        {"portrait poster, landscape", poster, {"--landscape"},
         R"({"route": "direct", "sheets": 1, "paper": [792, 612]})"},
        {"card: the layout options start in portrait", card, {},
         R"({"route": "layout", "sheets": 2, "paper": [612, 792]})"},
    };
    for (const Case& c : cases) {
        const QString out = dir.filePath(QStringLiteral("out.pdf"));
        ASSERT_NO_FATAL_FAILURE(expectPrinted(home, c.document, c.options, out, c.json, c.what));
    }
    const ToolRun help = runQmrfTool(home, {"help"});
    EXPECT_TRUE(help.out.contains(QStringLiteral("[--landscape|--portrait]"))) << help.out.toStdString();
}
