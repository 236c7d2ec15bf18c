#pragma once

#include "document/QMRFFile.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <unistd.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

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

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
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

// The colour each fake page is filled with, by panel.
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
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs qmrf-tool with its XDG folders inside `home`. With `withoutOverride`,
// a root user runs it without the right to bypass file permissions, so a
// read-only folder is read-only for it too.
inline ToolRun runQmrfTool(const QTemporaryDir& home, const QStringList& args, bool withoutOverride = false)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    const QString tool = QStringLiteral(QUILLORY_BINARY_DIR "/tools/qmrf-tool/qmrf-tool");
    if (withoutOverride && ::geteuid() == 0) {
        process.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--bounding-set=-dac_override,-dac_read_search,-fowner"),
                                  QStringLiteral("--")}
                          << tool << args);
    } else {
        process.start(tool, args);
    }
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace testexport
