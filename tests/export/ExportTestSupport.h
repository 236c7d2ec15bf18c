#pragma once

#include "QStringPrinter.h"
#include "TestFiles.h"

#include "QmrfToolRun.h"
#include "document/Base64Text.h"
#include "document/QMRFFile.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <ostream>
#include <sys/resource.h>
#include <unistd.h>


namespace testexport {

// US Letter in layout units of 1000 a inch.
constexpr double letterWidth = 8500;
constexpr double letterHeight = 11000;

// A document of `panels` Letter panels, without sites: the fake page
// sources draw the pages.
inline QMRFFile letterDocument(int panels)
{
    QMRFFile file;
    auto& card = file.zedocument.greetingCard;
    card.layoutInch = 1000;
    card.dpi = 72;
    for (int i = 0; i < panels; ++i) {
        QMRFFile::GreetingCard::Panel panel;
        panel.layoutWidth = letterWidth;
        panel.layoutHeight = letterHeight;
        card.panels.append(panel);
    }
    card.panelCount = panels;
    return file;
}

// The colour each fake page is filled with, by panel.
inline QColor panelColour(int panel);

// Where the coloured square of a panel of colouredDocument() lies, in points.
inline const QRectF colouredBox(72, 72, 216, 216);

// A document of `panels` Letter panels, each holding one graphic: a square of
// the panel's colour (embedded PNG) one inch from the top left corner, 3
// inches wide, on white.
inline QMRFFile colouredDocument(int panels)
{
    QMRFFile file = letterDocument(panels);
    auto units = [](double points) { return points * 1000 / 72; };
    for (int i = 0; i < panels; ++i) {
        QImage square(30, 30, QImage::Format_RGB32);
        square.fill(panelColour(i));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        square.save(&buffer, "PNG");
        const QString id = QStringLiteral("P%1").arg(i);
        QMRFFile::Resource::GraphicData::DataEntry entry;
        entry.resID = id;
        entry.category = 2;
        entry.dataBase64 = Base64Text::fromBytes(png);
        entry.path = id;
        file.zedocument.resource.graphicData.entries.append(entry);

        QMRFFile::GreetingCard::Panel::Site site;
        site.type = 512;
        site.siteUUID = QStringLiteral("site-%1").arg(i);
        site.placement.length = units(colouredBox.width());
        site.placement.breadth = units(colouredBox.height());
        site.placement.pivot = {units(colouredBox.center().x() - 306), units(colouredBox.center().y() - 396)};
        site.miscGraphicFile = QStringLiteral("p%1.png?ResID=%1").arg(id);
        file.zedocument.greetingCard.panels[i].sites.append(site);
        file.zedocument.greetingCard.panels[i].siteCount = 1;
    }
    file.zedocument.resource.graphicData.dataCount = file.zedocument.resource.graphicData.entries.size();
    return file;
}

// Checks a page of colouredDocument() in a loaded PDF: Letter, the square in
// the panel's colour at its place, white beside and below it.
inline void expectColouredPage(QPdfDocument& pdf, int page)
{
    SCOPED_TRACE(testing::Message() << "page " << page);
    const QSizeF size = pdf.pagePointSize(page);
    EXPECT_NEAR(size.width(), 612, 0.5);
    EXPECT_NEAR(size.height(), 792, 0.5);
    const QImage drawn = pdf.render(page, QSize(612, 792));
    ASSERT_FALSE(drawn.isNull());
    struct Probe {
        QPoint at;
        QColor colour;
    };
    const Probe probes[] = {{{80, 80}, panelColour(page)},
                            {{280, 280}, panelColour(page)},
                            {{180, 180}, panelColour(page)},
                            {{60, 180}, Qt::white},
                            {{180, 300}, Qt::white},
                            {{450, 600}, Qt::white}};
    for (const Probe& probe : probes) {
        const QColor seen = drawn.pixelColor(probe.at);
        EXPECT_TRUE(std::abs(seen.red() - probe.colour.red()) <= 12 && std::abs(seen.green() - probe.colour.green()) <= 12
                    && std::abs(seen.blue() - probe.colour.blue()) <= 12)
            << "at " << probe.at.x() << "," << probe.at.y() << ": " << seen.name().toStdString() << " instead of "
            << probe.colour.name().toStdString();
    }
}

// A shape whose artwork cannot be drawn: a PDF that opens and says it has a
// page, but whose page is not there to draw.
inline QByteArray pageLessPdf()
{
    return "%PDF-1.4\n"
           "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [] /Count 1 >> endobj\n"
           "trailer << /Root 1 0 R >>\n"
           "%%EOF\n";
}

// Puts pageLessPdf() in the library as "Basic Shapes/Broken.pdf".
inline bool installBrokenShape()
{
    const QString shape = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                          + QStringLiteral("/Tallowby Quillory v23/Backup/Graphics/Basic Shapes/Broken.pdf");
    QFile file(shape);
    const QByteArray bytes = pageLessPdf();
    return QDir().mkpath(QFileInfo(shape).absolutePath()) && file.open(QIODevice::WriteOnly)
           && file.write(bytes) == bytes.size();
}

// Adds a shape of that artwork over the first site of `panel`, as its
// second site ("panel P, site 1").
inline void addBrokenShape(QMRFFile& document, int panel)
{
    auto& page = document.zedocument.greetingCard.panels[panel];
    QMRFFile::GreetingCard::Panel::Site broken;
    broken.type = 1024;
    broken.placement = page.sites.first().placement;
    broken.miscGraphicFile = QStringLiteral("Basic Shapes/Broken.pdf");
    broken.siteUUID = QStringLiteral("broken");
    page.sites.append(broken);
    page.siteCount = page.sites.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void saveDocument(const QMRFFile& document, const QString& path)
{
    const auto bytes = document.serialize();
    ASSERT_TRUE(bytes.hasValue());
    writeFile(path, *bytes);
}

inline QColor panelColour(int panel)
{
    static const QColor colours[] = {QColor(220, 30, 30), QColor(30, 160, 60), QColor(40, 70, 210),
                                     QColor(230, 200, 20), QColor(120, 30, 160), QColor(20, 170, 190)};
    return colours[panel % 6];
}

// A page as the renderer gives it: `pixels` at `dotsPerInch`, filled with the
// panel's colour, with a black square one inch from the top left corner
// (half an inch wide), which shows which way up the page is placed.
inline QImage fakePage(int panel, QSize pixels, double dotsPerInch)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(panelColour(panel));
    QPainter painter(&image);
    const double inch = dotsPerInch;
    painter.fillRect(QRectF(inch, inch, inch / 2, inch / 2), Qt::black);
    painter.end();
    const int dotsPerMeter = int(std::lround(dotsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

// Letter at 300 dpi.
inline QImage letterPage(int panel) { return fakePage(panel, QSize(2550, 3300), 300); }

inline bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Checks one page of a loaded PDF: its size in points, and, drawn at 72 dpi,
// the panel's colour in the middle and the black square at 1.25 inches from
// the top left corner.
inline void expectPage(QPdfDocument& pdf, int page, QSizeF points, QColor colour)
{
    SCOPED_TRACE(testing::Message() << "page " << page);
    const QSizeF size = pdf.pagePointSize(page);
    EXPECT_NEAR(size.width(), points.width(), 0.5);
    EXPECT_NEAR(size.height(), points.height(), 0.5);
    const QImage drawn = pdf.render(page, QSize(qRound(points.width()), qRound(points.height())));
    ASSERT_FALSE(drawn.isNull());
    const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    EXPECT_TRUE(near(middle, colour)) << middle.name().toStdString() << " for " << colour.name().toStdString();
    const QColor marker = drawn.pixelColor(90, 90);
    EXPECT_TRUE(near(marker, Qt::black)) << marker.name().toStdString();
    const QColor beside = drawn.pixelColor(60, 90);
    EXPECT_TRUE(near(beside, colour)) << beside.name().toStdString();
}

// A finished run of qmrf-tool.
// Runs qmrf-tool with its XDG folders inside `home`. With `withoutOverride`,
// a root user runs it without the right to bypass file permissions, so a
// read-only folder is read-only for it too.
inline ToolRun runExportTool(const QTemporaryDir& home, const QStringList& args, bool withoutOverride = false)
{
    ToolRunOptions options;
    if (withoutOverride && ::geteuid() == 0)
        options.launcher = {QStringLiteral("setpriv"),
                            QStringLiteral("--bounding-set=-dac_override,-dac_read_search,-fowner"), QStringLiteral("--")};
    return runQmrfTool(home, args, options);
}

// While it lives, no file this process writes grows past `bytes`: a write
// beyond fails with EFBIG ("File too large") as one on a full disk fails with
// ENOSPC, part of it written first, and the process is not stopped for it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Runs qmrf-tool as runExportTool does, with every file it writes limited
// to `bytes` as FileSizeLimit does in this process.
inline ToolRun runExportToolWithFileLimit(const QTemporaryDir& home, const QStringList& args, qint64 bytes)
{
    ToolRunOptions options;
    // An ignored signal stays ignored across exec.
    options.launcher = {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        QStringLiteral("trap '' XFSZ; exec prlimit --fsize=%1 -- \"$@\"").arg(bytes),
                        QStringLiteral("sh")};
    return runQmrfTool(home, args, options);
}

} // namespace testexport
