/*
 * Generates a content catalogue on disk from nothing but the options. write() cuts the design
 * count into categories, has designDocument build each design, saves it and adds its line to the
 * tree, which is written after the designs it names. Names, arc text and search texts all follow
 * from the running design index, so the returned Catalogue can serve as the expected result when a
 * reader is checked. The first failed write ends the run with an empty Catalogue, and files
 * already written stay on disk.
 */
#include "SampleCatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

namespace SampleCatalogue {

namespace {

// The category number picks the name, and write() adds a number once the list is used up. Both
// lists serve as divisors of a modulo there, so neither may become empty.
const QStringList categoryNames = {
    QStringLiteral("Birthday"),    QStringLiteral("Thank You"), QStringLiteral("Holidays"),
    QStringLiteral("Invitations"), QStringLiteral("Wedding"),   QStringLiteral("Sympathy"),
    QStringLiteral("Baby"),        QStringLiteral("Graduation"),
};

const QStringList words = {
    QStringLiteral("balloons"), QStringLiteral("cake"),   QStringLiteral("flowers"), QStringLiteral("stars"),
    QStringLiteral("hearts"),   QStringLiteral("autumn"), QStringLiteral("snow"),    QStringLiteral("ribbon"),
};

// Served content made afresh into its own folder: plain writes are enough.
bool writeFile(const QString& path, const QByteArray& data)
{
    // QFile creates the file but not its folders.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    // A short write counts as failure, and flush() brings out an error that would otherwise appear
    // only in the destructor, which cannot report it.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
}

QString escape(QString text)
{
    // The ampersand goes first: done later, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    text.replace(u'&', QLatin1String("&amp;"));
    text.replace(u'<', QLatin1String("&lt;"));
    text.replace(u'>', QLatin1String("&gt;"));
    text.replace(u'"', QLatin1String("&quot;"));
    text.replace(u'\'', QLatin1String("&apos;"));
    return text;
}

// The markers are filled by number, not by position: %2, the angle range, stands after %3 and %4
// in the text. One fixed decimal gives "145.5" and "0.0".
QString site(int type, double angleRange, double x, double y)
{
    return QStringLiteral("<Site><Type>%1</Type><Status>0</Status><Placement><Length>320.0</Length>"
                          "<Breadth>64.0</Breadth><Pivot><x>%3</x><y>%4</y></Pivot><BaselineAngle>0.0</BaselineAngle>"
                          "<Skew>0.0</Skew><AngleRange>%2</AngleRange><Type>0</Type><Stretch>0</Stretch></Placement>"
                          "<Crop><Left>0.0</Left><Right>0.0</Right><Top>0.0</Top><Bottom>0.0</Bottom></Crop>"
                          "<GraphicCrc>0</GraphicCrc></Site>")
        .arg(type)
        .arg(angleRange, 0, 'f', 1)
        .arg(x, 0, 'f', 1)
        .arg(y, 0, 'f', 1);
}

} // namespace

// The id only seeds the filler and does not appear in the document; the caller carries it in the
// file name.
QByteArray designDocument(const QString& id, bool arcText, const QString& searchText, int payloadBytes)
{
    // Deterministic filler that looks like Base64 preview data.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Rounded down to whole groups of four characters, so no "=" padding is needed: 4097 gives
    // 4096, while 3 or a negative count gives none. The loop below fills every byte left
    // uninitialized here.
    QByteArray payload(qMax(0, payloadBytes / 4 * 4), Qt::Uninitialized);
    quint32 seed = qHash(id);
    for (char& c : payload) {
        // The unsigned arithmetic wraps by design. The index comes from bits 16 to 21, since the
        // lowest bits of such a generator repeat quickly, and the mask keeps it within the 64
        // characters.
        seed = seed * 1103515245u + 12345u;
        c = alphabet[(seed >> 16) & 63];
    }

    QString panels;
    for (int p = 0; p < 4; ++p) {
        QString sites;
        sites += site(8, 0.0, 100.0, 80.0);
        sites += site(512, 0.0, 200.0, 300.0);
        // The first panel has this third site with or without arc text; only its angle differs.
        // SiteCount below must stay in step: 3 here, 2 on the other panels.
        if (p == 0)
            sites += site(8, arcText ? 145.5 : 0.0, 150.0, 120.0);
        panels += QStringLiteral("<Panel><LayoutWidth>396.0</LayoutWidth><LayoutHeight>612.0</LayoutHeight>"
                                 "<SiteCount>%1</SiteCount>%2<ExProps><dict /></ExProps></Panel>")
                      .arg(p == 0 ? 3 : 2)
                      .arg(sites);
    }
    // The three strings go in with one arg() call, so a "%1" inside the search text is not taken
    // for a marker. The panels are markup already and stay unescaped.
    const QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
                       "<ZEDocument xmlns=\"http://tallowby.invalid/quillory/document\" version=\"23.0\" "
                       "modelType=\"ZEGC\"><Resource><LayoutThumbnail><ThumbnailCount>1</ThumbnailCount><Data>0"
                       "<size>%1</size><DataBase64>%2</DataBase64></Data></LayoutThumbnail></Resource>"
                       "<GreetingCard><ProjectType>Greeting Card</ProjectType><CardType>1</CardType>"
                       "<LayoutInch>72.0</LayoutInch><DPI>72.0</DPI><PrintFlags>0</PrintFlags><HasOverlay>0</HasOverlay>"
                       "<GuideColor>0</GuideColor><GuideOuterDiameter>4.500000</GuideOuterDiameter>"
                       "<GuideInnerDiameter>1.600000</GuideInnerDiameter><PanelCount>4</PanelCount>%3</GreetingCard>"
                       "<ExProps><dict><key>searchText</key><string>%4</string></dict></ExProps></ZEDocument>")
            .arg(payload.size())
            .arg(QString::fromLatin1(payload), panels, escape(searchText));
    return text.toUtf8();
}

QByteArray shapePDF()
{
    const QByteArray content = "0 0 0 rg 10 10 80 80 re f\n";
    // An object's number is its place in this list plus one, and references such as "4 0 R" rely
    // on that order. Length is the exact byte count of the content, 26 with its newline.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's first byte: 9 for the
        // first one, right after the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count is 5: four objects and the free entry 0. Each entry must be exactly 20 bytes,
    // hence the ten padded digits and the space before the newline.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

Catalogue write(const QString& contentRoot, const Options& options)
{
    Catalogue catalogue;
    const QString layouts = contentRoot + QStringLiteral("/Layouts");
    // At least 1, because a step of zero would never end the loop below.
    const int perCategory = qMax(1, options.designsPerCategory);

    QString tree = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<contenttree>\n");
    QList<DesignReference> designs;
    // 600 designs at 250 per category start at 0, 250 and 500, and the last category gets 100.
    for (int start = 0, category = 0; start < options.designs; start += perCategory, ++category) {
        // Category 8 becomes "Birthday 2" and category 16 "Birthday 3", so no two share a path.
        const QString name = categoryNames[category % categoryNames.size()]
            + (category >= categoryNames.size() ? QStringLiteral(" %1").arg(category / categoryNames.size() + 1)
                                                : QString());
        const QString path = QStringLiteral("Cards/") + name;
        tree += QStringLiteral("  <category name=\"%1\" path=\"%2\" hascontent=\"yes\">\n").arg(escape(name), escape(path));
        for (int i = start; i < qMin(options.designs, start + perCategory); ++i) {
            // The index runs on across categories, which keeps ids unique: 42 gives QD00042.
            const QString id = QStringLiteral("QD%1").arg(i, 5, 10, QLatin1Char('0'));
            const QString file = id + QStringLiteral(".qmrf");
            // Testing for zero first avoids a division by zero. Index 0 counts, so a step of 7
            // marks 0, 7, 14.
            const bool arc = options.arcEvery > 0 && i % options.arcEvery == 0;
            // Index 10 in the first category gives "Birthday flowers & stars #10". The ampersand
            // makes each document depend on escaping; searchTexts keeps the plain form.
            const QString searchText = QStringLiteral("%1 %2 & %3 #%4")
                                           .arg(name, words[i % words.size()], words[(i / 3) % words.size()])
                                           .arg(i);
            const QByteArray bytes = designDocument(id, arc, searchText, options.payloadBytes);
            if (!writeFile(layouts + u'/' + path + u'/' + file, bytes))
                return {};
            tree += QStringLiteral("    <contentfile name=\"%1\"/>\n").arg(file);
            designs.append({id, path + u'/' + file});
            if (arc)
                catalogue.arcTextDesignIDs.insert(id);
            catalogue.searchTexts.insert(path + u'/' + file, searchText);
            catalogue.designBytes += bytes.size();
        }
        tree += QStringLiteral("  </category>\n");
    }
    tree += QStringLiteral("</contenttree>\n");
    if (!writeFile(layouts + QStringLiteral("/ContentTree.xml"), tree.toUtf8()))
        return {};

    if (options.requiredFiles) {
        // This tree has one category and lists only the circle, though the loop below writes five
        // shapes.
        const QByteArray emptyTree = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<contenttree>\n"
                                     "  <category name=\"Basic Shapes\" path=\"Basic Shapes\" hascontent=\"yes\">\n"
                                     "    <contentfile name=\"Circle.pdf\"/>\n  </category>\n</contenttree>\n";
        bool ok = writeFile(contentRoot + QStringLiteral("/Graphics/ContentTree.xml"), emptyTree)
            && writeFile(contentRoot + QStringLiteral("/Blanks/ContentTree.xml"),
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<contenttree/>\n");
        for (const char* shape : {"Triangle", "Circle", "Square", "Square, Outline 1", "Line, Thin 1"})
            ok = ok
                && writeFile(contentRoot + QStringLiteral("/Graphics/Basic Shapes/") + QLatin1String(shape)
                                 + QStringLiteral(".pdf"),
                             shapePDF());
        if (!ok)
            return {};
    }
    // Filled in last, so a list with designs in it means that every requested file was written.
    catalogue.designs = designs;
    return catalogue;
}

} // namespace SampleCatalogue
