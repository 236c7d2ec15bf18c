// The suite's own ways of comparing are held to what they must see: a colour
// changed at the same grey, a glyph moved, a saved field that is not the
// document's, and where two saved designs part.
#include "EquivalenceSupport.h"

#include <QBuffer>
#include <QFont>

#include <gtest/gtest.h>

using namespace equivalence;

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

QImage page(const std::function<void(QPainter&)>& draw)
{
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    draw(painter);
    return image;
}

QImage band(const QColor& colour)
{
    return page([&](QPainter& p) { p.fillRect(QRectF(20, 20, 260, 80), colour); });
}

QImage words(double down, double right = 0, bool smooth = true)
{
    return page([&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, smooth);
        p.setRenderHint(QPainter::TextAntialiasing, smooth);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        p.setFont(font);
        p.setPen(QColor(20, 30, 110));
        p.drawText(QPointF(20 + right, 60 + down), QStringLiteral("Happy Birthday"));
        p.setBrush(QColor(200, 160, 40));
        p.drawEllipse(QPointF(150 + right, 140 + down), 40, 25);
    });
}

} // namespace

TEST(EquivalenceComparison, PicturesDifferByColourAndPlaceNotByTheirEdges)
{
    const struct {
        const char* what;
        QImage a;
        QImage b;
        bool differs;
    } cases[] = {
        {"navy to black", band(QColor(20, 30, 110)), band(Qt::black), true},
        {"gold to mauve, the same grey", band(QColor(212, 175, 55)), band(QColor(190, 150, 220)), true},
        {"a colour a little lighter", band(QColor(20, 30, 110)), band(QColor(28, 38, 118)), false},
        {"drawn again the same", words(0), words(0), false},
        {"edges half a pixel apart", words(0), words(0.5, 0.5), false},
        {"moved three pixels down", words(0), words(3), true},
        {"moved three pixels right", words(0), words(0, 3), true},
    };
    for (const auto& c : cases) {
        const double share = differingShare(c.a, c.b);
        if (c.differs)
            EXPECT_GT(share, 0.01) << c.what;
        else
            EXPECT_LE(share, 0.01) << c.what;
    }
}

// At an output's own resolution: text a pixel lower or to the right is a
// move; text drawn without anti-aliasing, a JPEG's losses and nothing moved
// are not.
TEST(EquivalenceComparison, APageDrawnAPixelAwayIsSeenMovedAtFullResolution)
{
    const auto jpeg = [](const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 90);
        return QImage::fromData(bytes, "JPEG");
    };
    const struct {
        const char* what;
        QImage b;
        QPoint shift; // none: not moved
    } cases[] = {
        {"drawn again the same", words(0), QPoint()},
        {"drawn without anti-aliasing", words(0, 0, false), QPoint()},
        {"saved as a JPEG", jpeg(words(0)), QPoint()},
        {"a pixel lower", words(1), QPoint(0, 1)},
        {"a pixel to the right", words(0, 1), QPoint(1, 0)},
        {"two pixels higher", words(-2), QPoint(0, -2)},
    };
    for (const auto& c : cases) {
        const std::optional<Misplacement> moved = misplaced(words(0), c.b, 24);
        if (c.shift.isNull()) {
            EXPECT_FALSE(moved) << c.what << ": moved " << moved->shift.x() << ", " << moved->shift.y();
        } else {
            ASSERT_TRUE(moved) << c.what;
            EXPECT_EQ(moved->shift, c.shift) << c.what;
        }
    }
}

namespace {

QMRFFile sampleDocument()
{
    QFile file(sampleRoot() + QStringLiteral("/Layouts/Greeting Cards/Birthday/Balloons.qmrf"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    auto read = QMRFFile::parse(file.readAll());
    EXPECT_TRUE(read);
    QMRFFile document = read ? *read : QMRFFile();
    // A site with every kind of field the comparisons read.
    Site& site = document.zedocument.greetingCard.panels[0].sites[1];
    site.fillColor = Site::FillColor{0.1, 0.2, 0.3, 1};
    site.outlineColor = Site::OutlineColor{0.4, 0.5, 0.6, 1};
    site.photoPlacement = Site::PhotoPlacement{{12, -7}, 1.5, 0.25};
    return document;
}

QByteArray saved(const QMRFFile& document)
{
    const auto bytes = document.serialize();
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : QByteArray();
}

} // namespace

// What a plain XML reader finds saved is held against the document, field
// by field; the first field that disagrees is named.
TEST(EquivalenceComparison, TheSavedFileIsHeldAgainstTheDocumentFieldByField)
{
    const QMRFFile document = sampleDocument();
    ASSERT_FALSE(document.zedocument.greetingCard.panels.isEmpty());
    const QByteArray xml = saved(document);
    EXPECT_EQ(savedDisagreement(xml, document), std::nullopt);

    const struct {
        const char* named;
        std::function<void(QMRFFile&)> change;
    } cases[] = {
        {"Site[2]/Placement/Pivot/y", [](QMRFFile& d) { d.zedocument.greetingCard.panels[0].sites[1].placement.pivot.y += 1; }},
        {"Site[2]/FillColor/RedComponent",
         [](QMRFFile& d) { d.zedocument.greetingCard.panels[0].sites[1].fillColor->redComponent = 0.9; }},
        {"Site[2]/PhotoPlacement/scale",
         [](QMRFFile& d) { d.zedocument.greetingCard.panels[0].sites[1].photoPlacement->scale = 1; }},
        {"Panel[1]/SiteCount", [](QMRFFile& d) { d.zedocument.greetingCard.panels[0].sites.removeLast(); }},
        {"pages saved", [](QMRFFile& d) { d.zedocument.greetingCard.panels.append(d.zedocument.greetingCard.panels[0]); }},
        {"KeyedData: the saved text lacks the line \"and a line more\"",
         [](QMRFFile& d) {
             for (Site& site : d.zedocument.greetingCard.panels[0].sites) {
                 if (site.keyedData) {
                     site.keyedData = RichText(site.keyedData->plainText() + QStringLiteral("\nand a line more"),
                                               RichText::defaultAttributes());
                     return;
                 }
             }
         }},
    };
    for (const auto& c : cases) {
        QMRFFile changed = document;
        c.change(changed);
        const std::optional<std::string> found = savedDisagreement(xml, changed);
        ASSERT_TRUE(found) << c.named;
        EXPECT_NE(found->find(c.named), std::string::npos) << c.named << ": " << *found;
    }
}

// A saved design is one line: a difference names the field, its object and
// both values rather than the start of the line.
TEST(EquivalenceComparison, TwoSavedDesignsPartAtTheFieldNamed)
{
    const QMRFFile document = sampleDocument();
    ASSERT_FALSE(document.zedocument.greetingCard.panels.isEmpty());
    QMRFFile moved = document;
    Site& site = moved.zedocument.greetingCard.panels[0].sites[2];
    site.placement.pivot.x += 250;
    const std::string difference = firstDifference(saved(document), saved(moved));
    EXPECT_NE(difference.find("Panel 1 / Site 3 / Placement / Pivot / x"), std::string::npos) << difference;
    EXPECT_NE(difference.find(site.siteUUID->toStdString()), std::string::npos) << difference;
    EXPECT_NE(difference.find(" | "), std::string::npos) << "both values: " << difference;
    EXPECT_EQ(firstDifference(saved(document), saved(document)), "");
}
