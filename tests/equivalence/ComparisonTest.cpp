// The suite's own ways of comparing are held to what they must see: a colour
// changed at the same grey, a glyph moved, a saved field that is not the
// document's, and where two saved designs part.
#include "EquivalenceSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFont>
#include <QRegularExpression>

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

// The first text of the first page given another text.
void retext(QMRFFile& d, const std::function<RichText(const RichText&)>& change)
{
    auto& sites = d.zedocument.greetingCard.panels[0].sites;
    for (qsizetype i = 0; i < sites.size(); ++i) {
        if (sites[i].keyedData && sites[i].keyedData->length() > 3) {
            sites[i].keyedData = change(*sites[i].keyedData);
            return;
        }
    }
    ADD_FAILURE() << "the sample design has no text";
}

// Characters [start, start + length) of that text restyled; all of them for a length of -1.
void restyle(QMRFFile& d, int start, int length, const std::function<void(RichText::Attributes&)>& change)
{
    retext(d, [&](const RichText& t) { return t.withAttributes(start, length < 0 ? t.length() : length, change); });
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
        {"KeyedData: the saved text is",
         [](QMRFFile& d) { retext(d, [](const RichText& t) {
             return RichText(t.plainText() + QStringLiteral("\nand a line more"), t.runs().first().attributes);
         }); }},
        {"KeyedData: the font at character 2",
         [](QMRFFile& d) { restyle(d, 1, 2, [](RichText::Attributes& a) { a.fontName += QStringLiteral("-Bold"); }); }},
        {"KeyedData: the font size at character 1",
         [](QMRFFile& d) { restyle(d, 0, -1, [](RichText::Attributes& a) { a.size += 2; }); }},
        {"KeyedData: the text colour at character 3",
         [](QMRFFile& d) { restyle(d, 2, 1, [](RichText::Attributes& a) { a.foreground = QColor(200, 10, 10); }); }},
        {"KeyedData: the alignment at character 1",
         [](QMRFFile& d) {
             restyle(d, 0, -1, [](RichText::Attributes& a) {
                 a.alignment = a.alignment == RichText::Alignment::Right ? RichText::Alignment::Left
                                                                         : RichText::Alignment::Right;
             });
         }},
        {"KeyedData: the underline or strikethrough at character 2",
         [](QMRFFile& d) { restyle(d, 1, 1, [](RichText::Attributes& a) { a.underline = 1 - std::min(a.underline, 1); }); }},
        {"ProjectType", [](QMRFFile& d) { d.zedocument.greetingCard.projectType = ProjectType::postcard; }},
        {"Placement/Stretch", [](QMRFFile& d) { d.zedocument.greetingCard.panels[0].sites[1].placement.stretch = 3; }},
        {"ExProps/dict/string", [](QMRFFile& d) { d.zedocument.exProps.dict.string += QStringLiteral(" more words"); }},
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

// A known disagreement is one comparison of one design: a line matches
// neither another design whose path holds its design's, nor a comparison
// whose name starts with its own.
TEST(EquivalenceComparison, AKnownDisagreementSilencesOnlyTheComparisonItNames)
{
    const std::vector<KnownDisagreement> known = {
        {"Layouts/Cards/Balloons.qmrf", "canvas vs PDF export", "a fault being mended"}};
    EXPECT_TRUE(knownIn(known, QStringLiteral("Layouts/Cards/Balloons.qmrf"), "canvas vs PDF export"));
    EXPECT_FALSE(knownIn(known, QStringLiteral("Layouts/Cards/Balloons.qmrf"), "canvas vs PDF export at 300 dpi"));
    EXPECT_FALSE(knownIn(known, QStringLiteral("Layouts/Cards/Balloons.qmrf"), "canvas vs PDF"));
    EXPECT_FALSE(knownIn(known, QStringLiteral("Cards/Balloons.qmrf"), "canvas vs PDF export"));
    EXPECT_FALSE(knownIn(known, QStringLiteral("Layouts/Cards/Balloons.qmrf.old"), "canvas vs PDF export"));
    EXPECT_FALSE(knownIn({{"", "canvas vs PDF export", "every design"}}, QStringLiteral("Layouts/Cards/Balloons.qmrf"),
                         "canvas vs PDF export"));
}

namespace {

const QString keptDigests = QStringLiteral(QUILLORY_SOURCE_DIR "/tests/equivalence/sample-designs.sha256");

// What tells a design's bytes from others: its digest, without the bytes of
// its pictures (drawn by the generator with the system's fonts and JPEG
// encoder, which are no code of ours). Every field the writer writes counts.
QByteArray designDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression pictures(QStringLiteral("(<(image|DataBase64)(?:\\s[^>]*)?>)[^<]*(</\\2>)"));
    const QString text = QString::fromUtf8(file.readAll()).replace(pictures, QStringLiteral("\\1\\3"));
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
}

} // namespace

// The sample designs every comparison of the suite starts from are built by
// the sample content's generator, which writes them with the program's own
// document writer and text archiver: a fault there would be in the designs
// before any comparison ran, on every side of it. So the designs are held to
// digests of the bytes the generator wrote before, kept with the suite. A
// change to the sample content that is meant is kept by writing the list
// again: QUILLORY_KEEP_SAMPLE_DIGESTS=1 equivalence_tests
// --gtest_filter=EquivalenceSamples.*
TEST(EquivalenceSamples, AreTheDesignsKeptWithTheSuite)
{
    const QStringList designs = sampleDesigns();
    ASSERT_FALSE(designs.isEmpty()) << "build the sample-content target";
    if (qEnvironmentVariableIsSet("QUILLORY_KEEP_SAMPLE_DIGESTS")) {
        QFile out(keptDigests);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(keptDigests);
        out.write("# sha256 of each sample design as the generator writes it, its pictures' bytes left out:\n"
                  "# see EquivalenceSamples.AreTheDesignsKeptWithTheSuite\n");
        for (const QString& design : designs)
            out.write(designDigest(sampleRoot() + QLatin1Char('/') + design) + "  " + design.toUtf8() + "\n");
        std::printf("kept the digests of %lld designs in %s\n", static_cast<long long>(designs.size()),
                    qPrintable(keptDigests));
        return;
    }
    QFile in(keptDigests);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << qPrintable(keptDigests);
    QHash<QString, QByteArray> kept;
    for (const QByteArray& line : in.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype gap = line.indexOf("  ");
        ASSERT_GT(gap, 0) << line.toStdString();
        kept.insert(QString::fromUtf8(line.mid(gap + 2)), line.left(gap));
    }
    for (const QString& design : designs) {
        SCOPED_TRACE(qPrintable(design));
        ASSERT_TRUE(kept.contains(design)) << "a sample design the kept list does not hold";
        EXPECT_EQ(designDigest(sampleRoot() + QLatin1Char('/') + design), kept.value(design))
            << "the design is not written as it was: a fault of the writer, or a change to the sample content "
               "that is to be kept (then write the list again)";
    }
    EXPECT_EQ(kept.size(), designs.size()) << "a kept design is no longer built";
}
