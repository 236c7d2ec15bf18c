#pragma once

// What the oracles of the suite share: designs built from numbers the test
// chooses (pages of known sizes, solid marks at known places), so that what a
// user must get on the canvas, in a file and on paper can be worked out in
// the test from those numbers alone; the ink of a colour found in a drawing;
// the page boxes a PDF file states, read from its bytes.

#include "document/QMRFFile.h"
#include "platform/RichText.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>

#include <cmath>

namespace oracle {

using Site = QMRFFile::GreetingCard::Panel::Site;

inline constexpr double mmPerInch = 25.4;

// Paper as a ruler measures it, portrait, in millimetres: the suite's own
// table, not the program's.
struct RulerPaper {
    const char* name;
    double widthMm;
    double heightMm;
};
inline constexpr RulerPaper letterPaper{"Letter", 215.9, 279.4};
inline constexpr RulerPaper a4Paper{"A4", 210.0, 297.0};

// A design made of numbers: pages of `pageInches`, its layout units
// `layoutInch` to the inch, and what the test places on them, each given by
// its box in inches from the page's top left corner.
struct MarkedTestDesign {
    QMRFFile file;
    double inch;
    int marks = 0;

    MarkedTestDesign(QSizeF pageInches, int pages, double layoutInch = 4096, ProjectType project = ProjectType::posterSign,
                 CardType card = CardType::wideSideCard)
        : inch(layoutInch)
    {
        auto& body = file.zedocument.greetingCard;
        body.projectType = project;
        body.cardType = card;
        body.layoutInch = layoutInch;
        body.dpi = 96;
        for (int i = 0; i < pages; ++i) {
            QMRFFile::GreetingCard::Panel panel;
            panel.layoutWidth = pageInches.width() * layoutInch;
            panel.layoutHeight = pageInches.height() * layoutInch;
            body.panels.append(panel);
        }
        body.panelCount = pages;
    }

    QSizeF pageInches(int page = 0) const
    {
        const auto& panel = file.zedocument.greetingCard.panels[page];
        return QSizeF(panel.layoutWidth / inch, panel.layoutHeight / inch);
    }

    // The placement of a box of `inches` on `page`: its centre measured from
    // the page's centre, y down, in layout units.
    Site::Placement placement(int page, const QRectF& inches) const
    {
        const QSizeF size = pageInches(page);
        Site::Placement p;
        p.length = inches.width() * inch;
        p.breadth = inches.height() * inch;
        p.pivot.x = (inches.center().x() - size.width() / 2) * inch;
        p.pivot.y = (inches.center().y() - size.height() / 2) * inch;
        p.type = 1;
        return p;
    }

    Site& add(int page, Site site)
    {
        auto& sites = file.zedocument.greetingCard.panels[page].sites;
        sites.append(site);
        return sites.last();
    }

    // A picture of one solid colour filling `inches`.
    Site& mark(int page, const QColor& colour, const QRectF& inches)
    {
        QImage solid(16, 16, QImage::Format_RGB32);
        solid.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        solid.save(&buffer, "PNG");
        const QString id = QStringLiteral("MARK-%1").arg(++marks);
        QMRFFile::Resource::GraphicData::DataEntry entry;
        entry.resID = id;
        entry.category = 2;
        entry.dataBase64 = Base64Text::fromBytes(png);
        entry.path = QStringLiteral("mark.png?ResID=") + id;
        auto& data = file.zedocument.resource.graphicData;
        data.entries.append(entry);
        data.dataCount = data.entries.size();
        Site site;
        site.type = 512;
        site.status = 4608;
        site.placement = placement(page, inches);
        site.miscGraphicName = QStringLiteral("mark");
        site.miscGraphicFile = entry.path;
        return add(page, site);
    }

    // One of the library's basic shapes ("Square", "Circle", ...).
    Site& shape(int page, const QString& name, const QRectF& inches, const QColor& fill, const QColor& outline = {},
                double outlineWidth = 0)
    {
        Site site;
        site.type = 1024;
        site.status = 1024;
        site.placement = placement(page, inches);
        site.miscGraphicName = name;
        site.miscGraphicFile = QStringLiteral("/Basic Shapes/") + name + QStringLiteral(".pdf");
        site.originalPath = QStringLiteral("[**REL**]/Basic Shapes/") + name + QStringLiteral(".pdf");
        site.graphicCrc = 0;
        site.fillColor = Site::FillColor{fill.redF(), fill.greenF(), fill.blueF(), fill.alphaF()};
        if (outline.isValid()) {
            site.outlineColor = Site::OutlineColor{outline.redF(), outline.greenF(), outline.blueF(), outline.alphaF()};
            site.outlineThickness = outlineWidth;
        }
        return add(page, site);
    }

    Site& text(int page, const RichText& text, const QRectF& inches, int alignment = 0)
    {
        Site site;
        site.type = 8;
        site.status = 4104;
        site.placement = placement(page, inches);
        site.alignment = alignment;
        site.keyedData = text;
        return add(page, site);
    }

    QByteArray bytes() const
    {
        const QMRFResult<QByteArray> written = file.serialize();
        return written ? *written : QByteArray();
    }
};

// Colours within `tolerance` of each other on every channel.
inline bool sameColour(QRgb a, const QColor& b, int tolerance)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
           && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// The box around every pixel of `image` of `colour` (within `tolerance`),
// in pixels, as the edges of the pixels: empty when none is. A box of fewer
// than `least` pixels in a row or column is stray anti-aliasing and left out.
inline QRectF inkOf(const QImage& image, const QColor& colour, int tolerance = 40, int least = 3)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QList<int> rows(rgb.height(), 0);
    QList<int> columns(rgb.width(), 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (sameColour(line[x], colour, tolerance)) {
                ++rows[y];
                ++columns[x];
            }
        }
    }
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int y = 0; y < rows.size(); ++y) {
        if (rows[y] >= least) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    for (int x = 0; x < columns.size(); ++x) {
        if (columns[x] >= least) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    if (top < 0 || left < 0)
        return {};
    return QRectF(left, top, right - left + 1, bottom - top + 1);
}

// The page boxes a PDF file states, in points, page by page in the order its
// page objects come (the order the pages are numbered in a file written
// straight through, as every file of ours is): read from the bytes, not by
// any code of the program.
inline QList<QSizeF> pdfPageBoxes(const QByteArray& pdf)
{
    QList<QSizeF> boxes;
    static const QRegularExpression box(
        QStringLiteral(R"(/MediaBox\s*\[\s*(-?[\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+)\s*\])"));
    auto found = box.globalMatch(QString::fromLatin1(pdf));
    while (found.hasNext()) {
        const auto m = found.next();
        boxes << QSizeF(m.captured(3).toDouble() - m.captured(1).toDouble(),
                        m.captured(4).toDouble() - m.captured(2).toDouble());
    }
    return boxes;
}

inline double pointsToMm(double points) { return points / 72.0 * mmPerInch; }

} // namespace oracle
