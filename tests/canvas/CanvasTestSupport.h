#pragma once

#include "QStringPrinter.h"

#include "canvas/PageImageRenderer.h"
#include "document/QMRFFile.h"
#include "library/SiteArtwork.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name(QColor::HexArgb).toStdString(); }

namespace testcanvas {

using Card = QMRFFile::GreetingCard;
using Panel = Card::Panel;
using Site = Panel::Site;

// PNG bytes of an image.
inline QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An image of `size` split into quadrants: top-left, top-right, bottom-left, bottom-right.
inline QImage quadrants(QSize size, QColor tl, QColor tr, QColor bl, QColor br)
{
    QImage image(size, QImage::Format_ARGB32);
    // A clear quadrant is clear, not whatever the memory held.
    image.fill(Qt::transparent);
    QPainter p(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    p.fillRect(0, 0, w, h, tl);
    p.fillRect(w, 0, size.width() - w, h, tr);
    p.fillRect(0, h, w, size.height() - h, bl);
    p.fillRect(w, h, size.width() - w, size.height() - h, br);
    return image;
}

// A one-page PDF of `points` x `points` whose page is filled with `colour`,
// and `square` (in points) on it with `squareColour`.
inline QByteArray solidPdf(QColor colour, double points = 100, QRectF square = {}, QColor squareColour = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(points, points), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter p(&writer);
    p.fillRect(QRectF(0, 0, points, points), colour);
    if (!square.isEmpty())
        p.fillRect(square, squareColour);
    p.end();
    return bytes;
}

// A document of one or more Letter-sized panels whose placements are given in
// points: layout units are points x layoutInch / 72.
struct DocumentBuilder {
    QMRFFile file;
    double layoutInch = 1000;

    explicit DocumentBuilder(double dpi = 300, double inch = 1000, int panels = 1,
                             ProjectType type = ProjectType::posterSign)
        : layoutInch(inch)
    {
        Card& card = file.zedocument.greetingCard;
        card.layoutInch = inch;
        card.dpi = dpi;
        card.projectType = type;
        for (int i = 0; i < panels; ++i) {
            Panel panel;
            panel.layoutWidth = 8.5 * inch;
            panel.layoutHeight = 11 * inch;
            card.panels.append(panel);
        }
        card.panelCount = panels;
    }

    double units(double points) const { return points * layoutInch / 72.0; }

    // A site of `type` whose box is `box` (points, on the 612 x 792 page).
    Site& add(qint64 type, const QRectF& box, int panel = 0)
    {
        Site site;
        site.type = type;
        site.placement.length = units(box.width());
        site.placement.breadth = units(box.height());
        site.placement.pivot = {units(box.center().x() - 306), units(box.center().y() - 396)};
        auto& sites = file.zedocument.greetingCard.panels[panel].sites;
        sites.append(site);
        return sites.last();
    }

    void embed(const QString& resID, const QByteArray& bytes)
    {
        QMRFFile::Resource::GraphicData::DataEntry entry;
        entry.resID = resID;
        entry.category = 2;
        entry.dataBase64 = Base64Text::fromBytes(bytes);
        entry.path = resID;
        auto& data = file.zedocument.resource.graphicData;
        data.entries.append(entry);
        data.dataCount = data.entries.size();
    }
};

// A library folder of our own whose "Graphics" holds the given files.
struct Library {
    QTemporaryDir folder;

    void put(const QString& relative, const QByteArray& bytes)
    {
        const QString path = folder.filePath(QStringLiteral("Graphics/") + relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    SiteArtwork artwork() const
    {
        SiteArtwork::Environment environment;
        const QString root = folder.path();
        environment.libraryFolder = [root] { return std::optional<QString>(root); };
        return SiteArtwork(environment);
    }
};

// The colour at a point given in points of a page drawn at `resolution`.
inline QColor colourAt(const QImage& image, QPointF points, double resolution)
{
    const QPointF pixel = points * (resolution / 72.0);
    return image.pixelColor(int(pixel.x()), int(pixel.y()));
}

// Colours equal within a tolerance on every channel (anti-aliasing, rounding).
inline ::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 24)
{
    const bool ok = std::abs(actual.red() - expected.red()) <= tolerance
                    && std::abs(actual.green() - expected.green()) <= tolerance
                    && std::abs(actual.blue() - expected.blue()) <= tolerance
                    && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.name(QColor::HexArgb).toStdString() << ", expected "
                                         << expected.name(QColor::HexArgb).toStdString();
}

// The share of pixels of two pictures whose colours differ by more than a
// little on some channel; 1 when the sizes differ.
inline double shareOfPixelsApart(const QImage& a, const QImage& b, int tolerance = 48)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differing += !near(a.pixelColor(x, y), b.pixelColor(x, y), tolerance);
    }
    return double(differing) / (qint64(a.width()) * a.height());
}

// What `scene` draws on white once it has nothing left to build or decode
// and `busy` says nothing else is under way: a picture is decoded once a
// paint asks for it, so it paints until nothing is pending.
template <typename Scene, typename Busy>
QImage settledCanvas(Scene& scene, Busy busy)
{
    const auto paint = [&] {
        QImage image(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
        return image;
    };
    const auto pending = [&] { return scene.isBuilding() || scene.hasPendingArtwork() || busy(); };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (pending())
                return false;
            paint();
            return !pending();
        },
        30000))
        << "the canvas never settled";
    return paint();
}

} // namespace testcanvas
