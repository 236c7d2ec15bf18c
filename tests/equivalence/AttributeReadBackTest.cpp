// Every attribute a user sets, set to a value of the test's choosing through
// the commands the window gives, saved, and read back from the file by a
// reader of the test's own: the XML read with a plain stream reader, a
// text's keyed archive walked here from its property list (libplist parses
// the bytes; the archive's objects, runs, fonts, colours and styles are
// read in this file), none of it the program's reader. What can be seen is
// then looked for on the page: a fill's colour inside its shape, an
// outline's on its edge, a text's colour on the part given it.
#include "OracleFixture.h"

#include "editing/EditorWrapper.h"
#include "editing/FramePhoto.h"
#include "editing/NotificationNames.h"

#include <QBuffer>
#include <QPainter>
#include <QUndoStack>
#include <QXmlStreamReader>

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <memory>

using namespace oracle;

namespace {

// --- The test's own reader of a saved design ---------------------------------

struct XmlNode {
    QString name;
    QString text;
    std::vector<std::unique_ptr<XmlNode>> children;

    const XmlNode* child(QStringView of) const
    {
        for (const auto& c : children) {
            if (c->name == of)
                return c.get();
        }
        return nullptr;
    }
    // The text at a path of child names ("Placement/Pivot/x"), if there.
    std::optional<QString> at(const QString& path) const
    {
        const XmlNode* node = this;
        for (const QString& part : path.split(u'/')) {
            node = node->child(part);
            if (!node)
                return std::nullopt;
        }
        return node->text.trimmed();
    }
    double number(const QString& path) const { return at(path).value_or(QStringLiteral("nan")).toDouble(); }
    void collect(QStringView of, QList<const XmlNode*>& found) const
    {
        for (const auto& c : children) {
            if (c->name == of)
                found << c.get();
            else
                c->collect(of, found);
        }
    }
};

std::unique_ptr<XmlNode> readXml(const QByteArray& bytes)
{
    auto root = std::make_unique<XmlNode>();
    std::vector<XmlNode*> open{root.get()};
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            auto node = std::make_unique<XmlNode>();
            node->name = reader.name().toString();
            XmlNode* raw = node.get();
            open.back()->children.push_back(std::move(node));
            open.push_back(raw);
        } else if (reader.isEndElement()) {
            open.pop_back();
        } else if (reader.isCharacters() && open.size() > 1) {
            open.back()->text += reader.text();
        }
    }
    EXPECT_FALSE(reader.hasError()) << qPrintable(reader.errorString());
    return root;
}

// One run of a text as its keyed archive stores it.
struct ReadRun {
    int length = 0;
    QString fontName;
    double size = 0;
    int underline = 0;
    std::optional<QColor> colour;
    std::optional<int> alignment;
};

struct ReadText {
    QString text;
    QList<ReadRun> runs;
};

// A keyed archive's objects, walked by their UIDs.
class Archive {
public:
    explicit Archive(const QByteArray& bytes)
    {
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &m_root);
        if (m_root && plist_get_node_type(m_root) == PLIST_DICT)
            m_objects = plist_dict_get_item(m_root, "$objects");
    }
    ~Archive()
    {
        if (m_root)
            plist_free(m_root);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    std::optional<ReadText> text() const
    {
        if (!m_objects)
            return std::nullopt;
        plist_t top = plist_dict_get_item(m_root, "$top");
        const plist_t root = resolve(top ? plist_dict_get_item(top, "root") : nullptr);
        if (!root || plist_get_node_type(root) != PLIST_DICT)
            return std::nullopt;
        ReadText read;
        const plist_t string = resolve(plist_dict_get_item(root, "NSString"));
        read.text = stringOf(string);
        const plist_t attributes = resolve(plist_dict_get_item(root, "NSAttributes"));
        if (!attributes)
            return std::nullopt;
        const QList<plist_t> dictionaries = arrayOf(attributes);
        if (dictionaries.isEmpty()) {
            ReadRun run = runOf(attributes);
            run.length = int(read.text.size());
            read.runs << run;
            return read;
        }
        // Pairs of variable-length numbers: a run's length, its dictionary.
        const QByteArray info = dataOf(resolve(plist_dict_get_item(root, "NSAttributeInfo")));
        QList<quint64> numbers;
        quint64 value = 0;
        int shift = 0;
        for (const char byte : info) {
            value |= quint64(quint8(byte) & 0x7f) << shift;
            shift += 7;
            if (!(quint8(byte) & 0x80)) {
                numbers << value;
                value = 0;
                shift = 0;
            }
        }
        for (qsizetype i = 0; i + 1 < numbers.size(); i += 2) {
            if (numbers[i + 1] >= quint64(dictionaries.size()))
                return std::nullopt;
            ReadRun run = runOf(dictionaries[numbers[i + 1]]);
            run.length = int(numbers[i]);
            read.runs << run;
        }
        return read;
    }

private:
    plist_t resolve(plist_t node) const
    {
        if (!node || plist_get_node_type(node) != PLIST_UID)
            return node;
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        if (uid == 0 || uid >= plist_array_get_size(m_objects))
            return nullptr;
        return plist_array_get_item(m_objects, uint32_t(uid));
    }

    static QString plainString(plist_t node)
    {
        if (!node || plist_get_node_type(node) != PLIST_STRING)
            return {};
        char* value = nullptr;
        plist_get_string_val(node, &value);
        const QString text = QString::fromUtf8(value);
        free(value);
        return text;
    }

    QString stringOf(plist_t node) const
    {
        if (node && plist_get_node_type(node) == PLIST_DICT)
            return plainString(resolve(plist_dict_get_item(node, "NS.string")));
        return plainString(node);
    }

    QByteArray dataOf(plist_t node) const
    {
        if (node && plist_get_node_type(node) == PLIST_DICT)
            node = resolve(plist_dict_get_item(node, "NS.data"));
        if (!node || plist_get_node_type(node) != PLIST_DATA)
            return {};
        char* value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        const QByteArray bytes(value, qsizetype(length));
        free(value);
        return bytes;
    }

    // The dictionaries an NSArray object lists; none for anything else.
    QList<plist_t> arrayOf(plist_t node) const
    {
        QList<plist_t> items;
        const plist_t objects = node && plist_get_node_type(node) == PLIST_DICT ? plist_dict_get_item(node, "NS.objects") : nullptr;
        if (!objects || plist_dict_get_item(node, "NS.keys"))
            return items;
        for (uint32_t i = 0; i < plist_array_get_size(objects); ++i)
            items << resolve(plist_array_get_item(objects, i));
        return items;
    }

    static double real(plist_t node)
    {
        if (!node)
            return 0;
        if (plist_get_node_type(node) == PLIST_REAL) {
            double v = 0;
            plist_get_real_val(node, &v);
            return v;
        }
        if (plist_get_node_type(node) == PLIST_UINT) {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            return double(int64_t(v));
        }
        return 0;
    }

    ReadRun runOf(plist_t dictionary) const
    {
        ReadRun run;
        const plist_t keys = dictionary ? plist_dict_get_item(dictionary, "NS.keys") : nullptr;
        const plist_t values = dictionary ? plist_dict_get_item(dictionary, "NS.objects") : nullptr;
        if (!keys || !values)
            return run;
        for (uint32_t i = 0; i < plist_array_get_size(keys) && i < plist_array_get_size(values); ++i) {
            const QString key = stringOf(resolve(plist_array_get_item(keys, i)));
            const plist_t value = resolve(plist_array_get_item(values, i));
            if (key == u"NSFont" && value) {
                run.fontName = stringOf(resolve(plist_dict_get_item(value, "NSName")));
                run.size = real(plist_dict_get_item(value, "NSSize"));
            } else if (key == u"NSUnderline") {
                run.underline = int(real(value));
            } else if (key == u"NSColor" && value) {
                const QStringList parts =
                    QString::fromLatin1(dataOf(resolve(plist_dict_get_item(value, "NSRGB")))).remove(QChar(0)).split(
                        u' ', Qt::SkipEmptyParts);
                if (parts.size() >= 3)
                    run.colour = QColor::fromRgbF(parts[0].toFloat(), parts[1].toFloat(), parts[2].toFloat());
            } else if (key == u"NSParagraphStyle" && value) {
                run.alignment = int(real(plist_dict_get_item(value, "NSAlignment")));
            }
        }
        return run;
    }

    plist_t m_root = nullptr;
    plist_t m_objects = nullptr;
};

// The run covering position `at` of a read text.
const ReadRun* runAt(const ReadText& text, int at)
{
    int start = 0;
    for (const ReadRun& run : text.runs) {
        if (at >= start && at < start + run.length)
            return &run;
        start += run.length;
    }
    return nullptr;
}

QByteArray photoJpeg()
{
    QImage photo(240, 180, QImage::Format_RGB32);
    photo.fill(QColor(60, 140, 210));
    QPainter painter(&photo);
    painter.fillRect(0, 0, 120, 90, QColor(230, 200, 40));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 90);
    return bytes;
}

using AttributeReadBack = OracleFixture;

bool closeTo(double a, double b, double within = 1e-6) { return std::abs(a - b) <= within; }

} // namespace

// A text, a shape and a framed photo, each attribute set by its command to a
// value chosen here; saved; what the file holds, read by the test's own
// reader, is each value; the page shows the colours where they were given.
TEST_F(AttributeReadBack, EveryAttributeSetIsSavedAsSetAndDrawn)
{
    MarkedTestDesign design(QSizeF(8, 6), 2, 3000);
    RichText::Attributes plain = RichText::defaultAttributes();
    plain.family = QStringLiteral("DejaVu Sans");
    plain.fontName = QStringLiteral("DejaVuSans");
    plain.size = 20;
    design.text(0, RichText(QStringLiteral("Bold under colour"), plain), QRectF(0.5, 0.5, 5, 1.2));
    design.shape(0, QStringLiteral("Square"), QRectF(0.8, 2.5, 2.4, 2.0), QColor(0, 0, 0));
    Site& frame = design.mark(0, QColor(250, 250, 250), QRectF(4.5, 2.5, 2.5, 2.5));
    frame.type = 2560;
    frame.status = 2560;
    {
        QMRFFile::Resource::GraphicData::DataEntry photo;
        photo.resID = QStringLiteral("PHOTO-1");
        photo.category = 2;
        photo.dataBase64 = Base64Text::fromBytes(photoJpeg());
        photo.path = QStringLiteral("PHOTO-1.JPG?ResID=PHOTO-1");
        design.file.zedocument.resource.graphicData.entries.append(photo);
        design.file.zedocument.resource.graphicData.dataCount = design.file.zedocument.resource.graphicData.entries.size();
        frame.photoPath = photo.path;
        frame.photoUUID = photo.resID;
        frame.photoPlacement = Site::PhotoPlacement{};
    }
    EditorDocument& document = open(design, QStringLiteral("attributes.qmrf"));
    QMRFFileHandler& handler = document.handler();
    QUndoStack* stack = &document.undoStack();
    const auto sites = [&]() -> const ChunkedList<Site>& { return fileOf(document).zedocument.greetingCard.panels[0].sites; };
    const QString textID = sites()[0].id();
    const QString shapeID = sites()[1].id();
    const QString frameID = sites()[2].id();

    // The text: its size and font over all of it; bold and italic, an
    // underline and a colour each on a part; centred.
    const QColor partColour(20, 170, 220);
    {
        RichText text = *sites()[0].keyedData;
        text = text.withAttributes(0, text.length(), [](RichText::Attributes& a) {
            a.size = 26.5;
            a.family = QStringLiteral("Liberation Serif");
            a.fontName = QStringLiteral("LiberationSerif");
            a.alignment = RichText::Alignment::Center;
        });
        text = text.withAttributes(0, 4, [](RichText::Attributes& a) {
            a.bold = true;
            a.italic = true;
        });
        text = text.withAttributes(5, 5, [](RichText::Attributes& a) { a.underline = 1; });
        text = text.withAttributes(11, 6, [&](RichText::Attributes& a) { a.foreground = partColour; });
        ASSERT_TRUE(handler.changeText(0, 0, text, stack,
                                       QSizeF(sites()[0].placement.length, sites()[0].placement.breadth)));
    }
    // The shape: fill, outline colour and width.
    const QColor fill(30, 180, 80);
    const QColor outline(200, 30, 150);
    ASSERT_TRUE(handler.changeShapeStyle(0, 1, fill, outline, 9.5, stack));
    // The framed photo: moved, zoomed and turned in its frame.
    FramePhoto::Attributes photo;
    photo.offset = QSizeF(12, -8);
    photo.scale = 1.75;
    photo.rotation = 0.4;
    ASSERT_TRUE(handler.transformFrameImage(frameID, photo, stack, 400, 300));
    // The shape turned, the frame moved, the text bent up, the page's size.
    ASSERT_TRUE(handler.rotateSite(shapeID, 0.35, stack));
    // The frame moved by half an inch left and a quarter down, in the
    // document's own units.
    const double documentInch = fileOf(document).zedocument.greetingCard.layoutInch;
    ASSERT_TRUE(handler.moveSite(frameID, -0.5 * documentInch, 0.25 * documentInch, stack));
    document.wrapper()->selectionManager().setSelectedSiteIDs({textID});
    ASSERT_TRUE(handler.applyArc(QMRFFileHandler::arcUp, stack));
    document.settle(true);

    const QString saved = home.filePath(QStringLiteral("attributes-saved.qmrf"));
    ASSERT_FALSE(handler.saveAs(saved, document.wrapper().get()));
    if (const QString shots = qEnvironmentVariable("QUILLORY_EQUIVALENCE_SHOTS"); !shots.isEmpty())
        QFile::copy(saved, shots + QStringLiteral("/attributes-saved.qmrf"));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::unique_ptr<XmlNode> xml = readXml(file.readAll());
    QList<const XmlNode*> panels;
    xml->collect(u"Panel", panels);
    ASSERT_EQ(panels.size(), 2);
    QList<const XmlNode*> read;
    panels[0]->collect(u"Site", read);
    ASSERT_EQ(read.size(), 3);
    // The file's own layout units, whatever the document was opened with:
    // every place and size below is worked out in inches and held in those.
    QList<const XmlNode*> inches;
    xml->collect(u"LayoutInch", inches);
    ASSERT_EQ(inches.size(), 1);
    const double inch = inches[0]->text.toDouble();
    ASSERT_GT(inch, 0);
    const auto units = [&](double value) { return value * inch; };
    // Where the test put each object, from the page's middle, in inches.
    const QPointF textAt(3.0 - 4, 1.1 - 3);
    const QPointF shapeAt(2.0 - 4, 3.5 - 3);
    const QPointF frameAt(5.75 - 4, 3.75 - 3);

    // The text.
    const XmlNode& text = *read[0];
    EXPECT_EQ(text.at(QStringLiteral("SiteUUID")), textID);
    EXPECT_EQ(text.number(QStringLiteral("Placement/Type")), 2) << "bent up";
    EXPECT_TRUE(closeTo(text.number(QStringLiteral("Placement/Pivot/x")), units(textAt.x()), 1e-3));
    EXPECT_TRUE(closeTo(text.number(QStringLiteral("Placement/Pivot/y")), units(textAt.y()), 1e-3));
    const Archive archive(QByteArray::fromBase64(text.at(QStringLiteral("KeyedData")).value_or(QString()).toLatin1()));
    const std::optional<ReadText> runs = archive.text();
    ASSERT_TRUE(runs) << "the saved text's archive does not read";
    EXPECT_EQ(runs->text, QStringLiteral("Bold under colour"));
    for (int at = 0; at < 17; ++at) {
        const ReadRun* run = runAt(*runs, at);
        ASSERT_TRUE(run) << "no run at " << at;
        const std::string where = "character " + std::to_string(at);
        EXPECT_TRUE(closeTo(run->size, 26.5)) << where << " of size " << run->size;
        EXPECT_TRUE(run->fontName.startsWith(QStringLiteral("LiberationSerif"))) << where << " in " << qPrintable(run->fontName);
        const bool boldItalic = run->fontName.contains(QStringLiteral("Bold")) && run->fontName.contains(QStringLiteral("Italic"));
        EXPECT_EQ(boldItalic, at < 4) << where << " in " << qPrintable(run->fontName);
        EXPECT_EQ(run->underline, at >= 5 && at < 10 ? 1 : 0) << where;
        const bool coloured = run->colour && std::abs(run->colour->red() - partColour.red()) <= 1
                              && std::abs(run->colour->green() - partColour.green()) <= 1
                              && std::abs(run->colour->blue() - partColour.blue()) <= 1;
        EXPECT_EQ(coloured, at >= 11) << where;
        EXPECT_EQ(run->alignment.value_or(-1), 2) << where << " not centred";
    }

    // The shape.
    const XmlNode& shape = *read[1];
    EXPECT_TRUE(closeTo(shape.number(QStringLiteral("FillColor/RedComponent")), fill.redF(), 1e-4));
    EXPECT_TRUE(closeTo(shape.number(QStringLiteral("FillColor/GreenComponent")), fill.greenF(), 1e-4));
    EXPECT_TRUE(closeTo(shape.number(QStringLiteral("FillColor/BlueComponent")), fill.blueF(), 1e-4));
    EXPECT_TRUE(closeTo(shape.number(QStringLiteral("OutlineColor/RedComponent")), outline.redF(), 1e-4));
    EXPECT_TRUE(closeTo(shape.number(QStringLiteral("OutlineColor/GreenComponent")), outline.greenF(), 1e-4));
    EXPECT_TRUE(closeTo(shape.number(QStringLiteral("OutlineColor/BlueComponent")), outline.blueF(), 1e-4));
    EXPECT_TRUE(closeTo(shape.number(QStringLiteral("OutlineThickness")), 9.5));
    EXPECT_TRUE(closeTo(shape.number(QStringLiteral("Placement/BaselineAngle")), 0.35));
    EXPECT_TRUE(closeTo(shape.number(QStringLiteral("Placement/Length")), units(2.4), 1e-3));
    EXPECT_TRUE(closeTo(shape.number(QStringLiteral("Placement/Breadth")), units(2.0), 1e-3));
    EXPECT_TRUE(closeTo(shape.number(QStringLiteral("Placement/Pivot/x")), units(shapeAt.x()), 1e-3));
    EXPECT_TRUE(closeTo(shape.number(QStringLiteral("Placement/Pivot/y")), units(shapeAt.y()), 1e-3));

    // The frame.
    const XmlNode& framed = *read[2];
    EXPECT_TRUE(closeTo(framed.number(QStringLiteral("PhotoPlacement/scale")), 1.75));
    EXPECT_TRUE(closeTo(framed.number(QStringLiteral("PhotoPlacement/rotate")), 0.4 * 180 / M_PI, 1e-6));
    // Moved in its frame by points of a canvas of 400 x 300 showing the page of 8 x 6 in.
    EXPECT_TRUE(closeTo(framed.number(QStringLiteral("PhotoPlacement/Delta/x")), units(12 * 8 / 400.0), 1e-3));
    EXPECT_TRUE(closeTo(framed.number(QStringLiteral("PhotoPlacement/Delta/y")), units(-8 * 6 / 300.0), 1e-3));
    EXPECT_TRUE(closeTo(framed.number(QStringLiteral("Placement/Pivot/x")), units(frameAt.x() - 0.5), 1e-3));
    EXPECT_TRUE(closeTo(framed.number(QStringLiteral("Placement/Pivot/y")), units(frameAt.y() + 0.25), 1e-3));

    // Drawn: the fill inside the turned square, its outline on its edge, the
    // text's coloured part within its box.
    const double dpi = 72;
    const QImage page = drawnOf(document, 0, dpi);
    const QPointF middle(page.width() / 2.0 + shapeAt.x() * dpi, page.height() / 2.0 + shapeAt.y() * dpi);
    EXPECT_TRUE(sameColour(page.pixel(middle.toPoint()), fill, 30))
        << "the shape's middle is " << QColor(page.pixel(middle.toPoint())).name().toStdString();
    EXPECT_FALSE(inkOf(page, outline, 40, 1).isEmpty()) << "no ink of the outline's colour";
    const QRectF textBox(0.5 * dpi, 0.5 * dpi, 5 * dpi, 1.2 * dpi);
    const QRectF coloured = inkOf(page.copy(textBox.adjusted(-20, -40, 20, 40).toAlignedRect()), partColour, 50, 1);
    EXPECT_FALSE(coloured.isEmpty()) << "no ink of the text's coloured part";

    // A page's size set in inches is what the file holds, on every page.
    ASSERT_TRUE(document.applyPageSize(7.25, 5.5, false, QStringLiteral("in")));
    document.settle(true);
    ASSERT_FALSE(handler.saveAs(saved, document.wrapper().get()));
    QFile again(saved);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    const std::unique_ptr<XmlNode> resized = readXml(again.readAll());
    QList<const XmlNode*> pages;
    resized->collect(u"Panel", pages);
    ASSERT_EQ(pages.size(), 2);
    for (const XmlNode* panel : pages) {
        EXPECT_TRUE(closeTo(panel->number(QStringLiteral("LayoutWidth")), units(7.25), 1e-3));
        EXPECT_TRUE(closeTo(panel->number(QStringLiteral("LayoutHeight")), units(5.5), 1e-3));
    }
}
