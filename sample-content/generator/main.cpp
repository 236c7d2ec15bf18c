// sample-content-generator --output DIR
//
// Writes the sample content that the run command serves: the three
// ContentTree.xml catalogues, the required basic shapes, clip art, photo
// frames, designs and blanks with their thumbnails, all made here. Clip art
// thumbnails are in "Thumbnails", where the content server looks first for
// the catalogue's thumbnail batches.
#include "Artwork.h"
#include "DesignDocument.h"
#include "SampleDesigns.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QPainter>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Written by main() as its last file and looked for by prepare(). A run that stops early leaves a
// folder without it, which the next run refuses to empty.
const char* markerName = ".sample-content";

// A category of a catalogue being written, with its files and subcategories.
struct CatalogueNode {
    QString name;
    QString path;
    QStringList files;
    std::map<QString, std::unique_ptr<CatalogueNode>> children;
    QStringList childOrder;

    // Returns the child and creates it on first use. The top node has an empty path, so its
    // children get no leading slash: "Greeting Cards", then "Greeting Cards/Birthday" one level
    // down.
    CatalogueNode& child(const QString& childName)
    {
        auto& slot = children[childName];
        if (!slot) {
            slot = std::make_unique<CatalogueNode>();
            slot->name = childName;
            slot->path = path.isEmpty() ? childName : path + QLatin1Char('/') + childName;
            childOrder << childName;
        }
        return *slot;
    }

    // Walks down the path and creates the levels that do not exist yet. The path must not be
    // empty: splitting an empty string yields one empty part, which would add a child without a
    // name.
    CatalogueNode& at(const QString& categoryPath)
    {
        CatalogueNode* node = this;
        for (const QString& part : categoryPath.split(QLatin1Char('/')))
            node = &node->child(part);
        return *node;
    }

    // Writes the children, not the node it is called on, so files put directly into the top node
    // would not appear. Within a category its files come first, then its subcategories by
    // recursion.
    void write(QXmlStreamWriter& xml) const
    {
        for (const QString& childName : childOrder) {
            const CatalogueNode& c = *children.at(childName);
            xml.writeStartElement(QStringLiteral("category"));
            xml.writeAttribute(QStringLiteral("name"), c.name);
            xml.writeAttribute(QStringLiteral("path"), c.path);
            // Set only for files of the category itself. "Greeting Cards" among the designs has
            // nothing but subcategories and goes without it.
            if (!c.files.isEmpty())
                xml.writeAttribute(QStringLiteral("hascontent"), QStringLiteral("yes"));
            for (const QString& file : c.files) {
                xml.writeEmptyElement(QStringLiteral("contentfile"));
                xml.writeAttribute(QStringLiteral("name"), file);
            }
            c.write(xml);
            xml.writeEndElement();
        }
    }
};

// Writes files below one root and remembers whether any write failed. Callers can therefore ignore
// single results, as writeGraphics() does, and main() asks ok() once at the end.
class Writer {
public:
    explicit Writer(QString root) : root_(std::move(root)) {}

    bool write(const QString& relative, const QByteArray& bytes)
    {
        const QString path = root_ + QLatin1Char('/') + relative;
        // QSaveFile does not create folders, so the file's folder has to exist before open().
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        // Empty content counts as a failure, so a picture that could not be encoded is reported
        // here. The data goes to a temporary file that replaces the target only in commit(), so a
        // failed write leaves no partial file under the final name.
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            std::fprintf(stderr, "sample-content: cannot write %s\n", qPrintable(path));
            ok_ = false;
            return false;
        }
        ++count_;
        total_ += bytes.size();
        return true;
    }

    // `type` is both the name of the root category and the folder that receives the file. The
    // root's path is empty because the paths below it are relative to that folder.
    bool writeCatalogue(const QString& type, const CatalogueNode& root)
    {
        QByteArray bytes;
        QXmlStreamWriter xml(&bytes);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("ContentTree"));
        // One root per catalogue, named after it, whose children the
        // browsers and pickers show; the paths below it are the folders'.
        xml.writeStartElement(QStringLiteral("category"));
        xml.writeAttribute(QStringLiteral("name"), type);
        xml.writeAttribute(QStringLiteral("path"), QString());
        root.write(xml);
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndDocument();
        return write(type + QStringLiteral("/ContentTree.xml"), bytes);
    }

    bool ok() const { return ok_; }
    int count() const { return count_; }
    qint64 total() const { return total_; }

private:
    QString root_;
    bool ok_ = true;
    int count_ = 0;
    qint64 total_ = 0;
};

// Empties the output folder, but only one this program made (or an empty one).
bool prepare(const QString& root)
{
    QDir dir(root);
    if (dir.exists()) {
        // A missing folder is created and an empty one accepted. One with the marker is removed,
        // and anything else is refused without being touched.
        const bool ours = QFileInfo::exists(dir.filePath(QLatin1String(markerName)));
        if (!ours && !dir.isEmpty()) {
            std::fprintf(stderr, "sample-content: %s is not empty and was not made by this program\n", qPrintable(root));
            return false;
        }
        // Removes the folder itself along with its contents, so it is made again by the last line
        // of this function.
        if (ours && !dir.removeRecursively()) {
            std::fprintf(stderr, "sample-content: cannot empty %s\n", qPrintable(root));
            return false;
        }
    }
    return QDir().mkpath(root);
}

// Writes each picture and enters it in the catalogue in the same step, and writes the catalogue
// last, when the tree is complete.
void writeGraphics(Writer& out)
{
    CatalogueNode catalogue;
    CatalogueNode& shapes = catalogue.at(QStringLiteral("Basic Shapes"));
    for (const QString& shape : Artwork::basicShapeNames()) {
        out.write(QStringLiteral("Graphics/Basic Shapes/") + shape + QStringLiteral(".pdf"), Artwork::shapePdf(shape));
        QImage thumb(128, 128, QImage::Format_RGB32);
        thumb.fill(Qt::white);
        {
            // The inner block ends the painter before the image is encoded.
            QPainter p(&thumb);
            p.setRenderHint(QPainter::Antialiasing);
            // Lines get a flat box and other shapes a square one, both centred at 64 in the
            // 128-pixel thumbnail: 12 + 104 / 2 and 16 + 96 / 2.
            const QRectF box = shape.startsWith(u"Line") ? QRectF(12, 62, 104, 4) : QRectF(16, 16, 96, 96);
            p.fillPath(Artwork::shapePath(shape, box), Qt::black);
        }
        out.write(QStringLiteral("Graphics/Basic Shapes/") + shape + QStringLiteral(".jpg"), Artwork::jpeg(thumb));
        shapes.files << shape + QStringLiteral(".pdf");
    }
    for (const Artwork::ClipArt& art : Artwork::clipArt()) {
        const QString folder = QStringLiteral("Clip Art/") + art.category;
        const QString base = QStringLiteral("Graphics/") + folder + QLatin1Char('/') + art.name;
        const QImage image = Artwork::printClipArt(art.name);
        // Encoded once and written under two names, so the ".jpg" beside the ".png" holds PNG data
        // too.
        const QByteArray print = Artwork::png(image);
        out.write(base + QStringLiteral(".png"), print);
        // The catalogue names the picture by its thumbnail's name, and an
        // insertion downloads that name: the picture itself, transparent and
        // at print size, is served there. Its thumbnail, asked for by the
        // same name in the thumbnail batches, is kept apart.
        out.write(base + QStringLiteral(".jpg"), print);
        out.write(QStringLiteral("Thumbnails/") + base + QStringLiteral(".jpg"),
                  Artwork::jpeg(Artwork::thumbnailOf(image, 128)));
        catalogue.at(folder).files << art.name + QStringLiteral(".png");
    }
    // The path is set when the node is created, so changing the name afterwards leaves it as it
    // was. The parent still finds the node by its old key.
    CatalogueNode& frames = catalogue.at(QStringLiteral("Photo Frames"));
    // The pickers know the frames category by this name; its folder keeps its path.
    frames.name = QStringLiteral("_Photo Frames");
    for (const QString& frame : Artwork::frameNames()) {
        const QImage image = Artwork::frameImage(frame, QSize(240, 300));
        out.write(QStringLiteral("Graphics/Photo Frames/") + frame + QStringLiteral(".png"), Artwork::png(image));
        // JPEG has no transparency, so the preview is put together on an opaque white image.
        QImage preview(image.size(), QImage::Format_RGB32);
        preview.fill(Qt::white);
        {
            // The photo goes in first and the frame over it, so the photo shows only where the
            // frame's image is transparent. Its 200 by 250 pixels have the same proportions as the
            // 240 by 300 frame.
            QPainter p(&preview);
            p.drawImage(Artwork::frameWindow(QRectF(QPointF(0, 0), image.size())),
                        Artwork::photoImage(QStringLiteral("Meadow"), QSize(200, 250)));
            p.drawImage(0, 0, image);
        }
        out.write(QStringLiteral("Graphics/Photo Frames/") + frame + QStringLiteral(".jpg"),
                  Artwork::jpeg(Artwork::thumbnailOf(preview, 128)));
        frames.files << frame + QStringLiteral(".png");
    }
    out.writeCatalogue(QStringLiteral("Graphics"), catalogue);
}

// Writes each design with its thumbnail and then the catalogue of `type`. A design that yields no
// document ends the function at once, before the catalogue; a failed write is only noted in the
// Writer, and the loop goes on.
bool writeDesigns(Writer& out, const QString& type, const QList<SampleDesign>& designs)
{
    CatalogueNode catalogue;
    for (const SampleDesign& design : designs) {
        QString error;
        const QByteArray document = designDocument(design, &error);
        if (document.isEmpty()) {
            std::fprintf(stderr, "sample-content: %s/%s: %s\n", qPrintable(design.categoryPath),
                         qPrintable(design.fileName), qPrintable(error));
            return false;
        }
        const QString base = type + QLatin1Char('/') + design.categoryPath + QLatin1Char('/');
        out.write(base + design.fileName, document);
        // The thumbnail sits beside the design, named as the thumbnail loader asks for it.
        QString thumbnail = design.fileName;
        // Relies on the ".qmrf" ending: without it both names would be equal and the thumbnail
        // would replace the design.
        thumbnail.replace(QStringLiteral(".qmrf"), QStringLiteral(".jpg"));
        out.write(base + thumbnail, Artwork::jpeg(Artwork::renderPanel(design, 0, 200)));
        catalogue.at(design.categoryPath).files << design.fileName;
    }
    return out.writeCatalogue(type, catalogue);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QGuiApplication, which chooses its platform when it is constructed.
    // "offscreen" lets the generator run without a display; a value already set by the user is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the sample content catalogues, designs and graphics."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("output"), QStringLiteral("The folder to write (made by this program or empty)."),
                      QStringLiteral("DIR")});
    // Ends the program itself after --help or an unknown option.
    parser.process(app);
    const QString root = parser.value(QStringLiteral("output"));
    // Exit code 2 stands for a missing argument, 1 for a run that failed.
    if (root.isEmpty()) {
        std::fprintf(stderr, "sample-content: --output DIR is required\n");
        return 2;
    }
    if (!prepare(root))
        return 1;

    Writer out(root);
    writeGraphics(out);
    // Evaluated from left to right and stopped at the first failure, so the blanks are not written
    // if the designs fail. ok() comes last in order to cover every write before it, including
    // those of writeGraphics().
    if (!writeDesigns(out, QStringLiteral("Layouts"), sampleDesigns())
        || !writeDesigns(out, QStringLiteral("Blanks"), sampleBlanks()) || !out.ok())
        return 1;
    // Written only after all else has succeeded, and without the Writer, so the totals printed
    // below do not include it.
    QFile marker(root + QLatin1Char('/') + QLatin1String(markerName));
    if (!marker.open(QIODevice::WriteOnly))
        return 1;
    marker.write("Generated by sample-content-generator; the run command serves this folder.\n");
    std::printf("sample-content: %d files, %lld bytes in %s\n", out.count(), static_cast<long long>(out.total()),
                qPrintable(root));
    return 0;
}
