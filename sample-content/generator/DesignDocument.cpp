/*
 * Turns a SampleDesign into the bytes of a QMRF document. designDocument checks the design's
 * types, then writes one panel per page and one site per item, converting boxes from inches to
 * document units measured from the page's centre. Embedded pictures are drawn by Artwork, stored
 * as base64 entries in the document's resources and tied to their site by a shared path that holds
 * the resource ID. Identifiers are derived from the design's name and the item's position, not
 * drawn at random. Each page also gets a rendered thumbnail, and the whole is serialized last.
 */
#include "DesignDocument.h"

#include "Artwork.h"
#include "document/QMRFFile.h"
#include "library/DataHelper.h"

#include <QUuid>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// Lengths in the document are inches times this: 2.5 inches are 10240. designDocument also writes
// the number itself, as layoutInch.
constexpr double unitsPerInch = 4096.0;

// Stable identifiers, so a rebuild writes the same documents.
QString stableID(const QString& design, const QString& what)
{
    // Version 5 identifiers are a hash of this namespace and the name, so the same input gives the
    // same ID. Changing the namespace would change the identifiers in all documents.
    static const QUuid space(QStringLiteral("{6f1c2a4e-8d3b-4f5a-9c7e-2b1d0e3f4a5b}"));
    return QUuid::createUuidV5(space, design + QLatin1Char('/') + what).toString(QUuid::WithoutBraces).toUpper();
}

// Width becomes length and height becomes breadth. On a page of 5 by 7 inches, a box 3 wide and 1
// high at (1, 1) has its centre at (2.5, 1.5), so its pivot is x = 0 and y = -2 * 4096 = -8192;
// negative y is above the middle.
Site::Placement placementFor(const QRectF& box, const QSizeF& page)
{
    Site::Placement p;
    p.length = box.width() * unitsPerInch;
    p.breadth = box.height() * unitsPerInch;
    // The centre of the box, measured from the centre of the page.
    p.pivot.x = (box.center().x() - page.width() / 2) * unitsPerInch;
    p.pivot.y = (box.center().y() - page.height() / 2) * unitsPerInch;
    p.type = 1;
    return p;
}

// A template because the fill and outline colours of a site are separate types with the same
// component fields. Components run from 0 to 1.
template <typename Color>
Color colorOf(const QColor& c)
{
    Color color;
    color.redComponent = c.redF();
    color.greenComponent = c.greenF();
    color.blueComponent = c.blueF();
    color.alphaComponent = c.alphaF();
    return color;
}

// Joins the runs into one string and notes where each begins: "Happy " and "Birthday" give the
// ranges (0, 6) and (6, 8). The range is appended before the text, since its start is the length
// so far. The alignment belongs to the whole item and is repeated in each run.
RichText richTextOf(const TextItem& item)
{
    QString text;
    QList<RichText::Run> runs;
    for (const TextRun& r : item.runs) {
        RichText::Attributes a;
        a.fontName = r.fontName;
        a.family = r.family;
        a.size = r.size;
        a.bold = r.bold;
        a.italic = r.italic;
        a.underline = r.underline ? 1 : 0;
        a.foreground = r.color;
        a.alignment = item.alignment == TextAlignment::left    ? RichText::Alignment::Left
                      : item.alignment == TextAlignment::right ? RichText::Alignment::Right
                                                               : RichText::Alignment::Center;
        runs.append({int(text.size()), int(r.text.size()), a});
        text += r.text;
    }
    return RichText(text, runs);
}

// `path` must be the same string that the site stores, because that is how the two are matched up
// here.
QMRFFile::Resource::GraphicData::DataEntry entry(const QString& resID, const QByteArray& bytes, const QString& path)
{
    QMRFFile::Resource::GraphicData::DataEntry e;
    e.resID = resID;
    e.category = 0;
    e.dataBase64 = QString::fromLatin1(bytes.toBase64());
    e.path = path;
    return e;
}

// The design's own search words, then the words on its pages, so that a
// search finds a card by what it says inside ("thank you"); the line every
// back page carries is left out, or every design would match it.
static QString searchTextWithWords(const SampleDesign& design)
{
    QStringList words{design.searchText};
    for (const SamplePanel& panel : design.panels) {
        for (const DesignItem& item : panel.items) {
            const auto* text = std::get_if<TextItem>(&item);
            if (!text)
                continue;
            QString said;
            for (const TextRun& run : text->runs)
                said += run.text;
            // Runs are joined first and line breaks then become single spaces, so a phrase set
            // over several runs or lines is kept as one.
            said = said.simplified();
            if (!said.isEmpty() && !said.startsWith(QLatin1String("Made with ")))
                words << said;
        }
    }
    return words.join(QLatin1Char(' ')).trimmed();
}

} // namespace

// On failure the result is empty and `error` holds the reason. `error` is written without a check,
// so it must not be null; on success it is left alone.
QByteArray designDocument(const SampleDesign& design, QString* error)
{
    const auto modelType = ModelTypes::fromRawValue(design.modelType);
    const auto projectType = ProjectTypes::fromRawValue(design.projectType);
    const auto cardType = CardTypes::fromRawValue(design.cardType);
    if (!modelType || !projectType || !cardType) {
        *error = QStringLiteral("unknown model, project or card type");
        return {};
    }

    QMRFFile file;
    QMRFFile::ZEDocument& doc = file.zedocument;
    doc.modelType = *modelType;
    doc.version = QStringLiteral("1.2");
    doc.exProps.dict.key = QStringLiteral("searchText");
    doc.exProps.dict.string = searchTextWithWords(design);
    QMRFFile::GreetingCard& body = doc.greetingCard;
    body.projectType = *projectType;
    body.cardType = *cardType;
    body.layoutInch = unitsPerInch;
    body.dpi = 96.0;
    body.printFlags = 0;
    body.panelCount = design.panels.size();
    auto& entries = doc.resource.graphicData.entries;
    // The seed for all identifiers in the document. A design that is renamed or moved to another
    // category gets new ones.
    const QString name = design.categoryPath + QLatin1Char('/') + design.fileName;

    for (int p = 0; p < design.panels.size(); ++p) {
        QMRFFile::GreetingCard::Panel panel;
        panel.layoutWidth = design.pageSize.width() * unitsPerInch;
        panel.layoutHeight = design.pageSize.height() * unitsPerInch;
        int index = 0;
        for (const DesignItem& item : design.panels[p].items) {
            Site site;
            site.siteUUID = stableID(name, QStringLiteral("site %1.%2").arg(p).arg(index));
            // Raised before the resource identifiers below are made, so these are numbered one
            // higher than their site: the first item of page 0 has "site 0.0" but "graphic 0.1".
            // Moving this line would change the stored identifiers, and so would reordering a
            // page's items.
            ++index;
            if (const auto* text = std::get_if<TextItem>(&item)) {
                site.type = 8;
                site.status = 4104;
                site.placement = placementFor(text->box, design.pageSize);
                // Without an arc the placement keeps type 1, as placementFor set it.
                if (text->arcRange > 0) {
                    site.placement.angleRange = text->arcRange;
                    site.placement.type = 2; // arc up
                }
                // The enum's numeric value goes into the file, so reordering TextAlignment would
                // change the documents written.
                site.alignment = int(text->alignment);
                site.keyedData = richTextOf(*text);
            } else if (const auto* shape = std::get_if<ShapeItem>(&item)) {
                site.type = 1024;
                site.status = 1024;
                site.placement = placementFor(shape->box, design.pageSize);
                site.miscGraphicName = shape->shape;
                site.miscGraphicFile = QStringLiteral("/Basic Shapes/") + shape->shape + QStringLiteral(".pdf");
                site.originalPath = QStringLiteral("[**REL**]/Basic Shapes/") + shape->shape + QStringLiteral(".pdf");
                site.graphicCrc = 0;
                // A colour that is not valid leaves the field unset, and the thickness is written
                // just together with an outline colour.
                if (shape->fill.isValid())
                    site.fillColor = colorOf<Site::FillColor>(shape->fill);
                if (shape->outline.isValid()) {
                    site.outlineColor = colorOf<Site::OutlineColor>(shape->outline);
                    site.outlineThickness = shape->outlineWidth;
                }
            } else if (const auto* graphic = std::get_if<GraphicItem>(&item)) {
                site.type = 512;
                site.status = 4608;
                site.placement = placementFor(graphic->box, design.pageSize);
                const QString fileName = graphic->libraryPath.section(QLatin1Char('/'), -1);
                site.miscGraphicName = fileName.section(QLatin1Char('.'), 0, 0);
                // Keeps the last two parts of the path: "Clip Art/Nature/Sun.png" becomes
                // "Nature/Sun.png" after the prefix.
                site.originalPath = QStringLiteral("[**REL**]/") + graphic->libraryPath.section(QLatin1Char('/'), -2);
                if (graphic->embedded) {
                    const QByteArray bytes = Artwork::png(Artwork::clipArtImage(*site.miscGraphicName, 192));
                    const QString resID = stableID(name, QStringLiteral("graphic %1.%2").arg(p).arg(index));
                    const QString path = fileName + QStringLiteral("?ResID=") + resID;
                    entries.append(entry(resID, bytes, path));
                    // The same string as in the entry just added, for example "Sun.png?ResID=" and
                    // the ID.
                    site.miscGraphicFile = path;
                    // The checksum is taken over the PNG bytes, not over their base64 text.
                    site.graphicCrc = qint64(DataHelper::crc32(bytes));
                } else {
                    // Taken from the library folder, downloaded when missing.
                    site.miscGraphicFile = graphic->libraryPath;
                    site.graphicCrc = 0;
                }
            } else if (const auto* frame = std::get_if<FrameItem>(&item)) {
                site.type = 2560;
                site.status = 2560;
                site.placement = placementFor(frame->box, design.pageSize);
                // Frames are drawn at 60 pixels to the inch, so one of 4 by 5 inches is 240 by
                // 300. The fraction is cut off.
                const QSize framePixels(int(frame->box.width() * 60), int(frame->box.height() * 60));
                const QByteArray frameBytes = Artwork::png(Artwork::frameImage(frame->frame, framePixels));
                const QString frameID = stableID(name, QStringLiteral("frame %1.%2").arg(p).arg(index));
                const QString framePath =
                    QStringLiteral("/Photo Frames/") + frame->frame + QStringLiteral(".png?ResID=") + frameID;
                entries.append(entry(frameID, frameBytes, framePath));
                site.miscGraphicName = frame->frame;
                site.miscGraphicFile = framePath;
                site.originalPath = QStringLiteral("[**REL**]/Photo Frames/") + frame->frame + QStringLiteral(".png");
                site.graphicCrc = qint64(DataHelper::crc32(frameBytes));

                const QByteArray photo = Artwork::jpeg(Artwork::photoImage(frame->photo, QSize(320, 240)), 80);
                const QString photoID = stableID(name, QStringLiteral("photo %1.%2").arg(p).arg(index));
                entries.append(entry(photoID, photo, photoID.toUpper() + QStringLiteral(".JPG?ResID=") + photoID));
                // Equal to the path of the entry above: stableID already returns upper case, so
                // the toUpper() there changes nothing.
                site.photoPath = photoID + QStringLiteral(".JPG?ResID=") + photoID;
                site.photoUUID = photoID;
                site.photoCrc = qint64(DataHelper::crc32(photo));
                site.photoPlacement = Site::PhotoPlacement{};
            }
            panel.sites.append(site);
        }
        // Taken after the loop, so that the stored count agrees with the sites written.
        panel.siteCount = panel.sites.size();
        body.panels.append(panel);

        QMRFFile::Resource::Thumbnail thumbnail;
        thumbnail.id = p;
        thumbnail.image.id = p;
        // The page is rendered 160 pixels tall, and the picture of the first page includes the
        // design's pictureOnly items.
        thumbnail.image.text = QString::fromLatin1(Artwork::jpeg(Artwork::renderPanel(design, p, 160), 75).toBase64());
        doc.resource.thumbnails.append(thumbnail);
    }
    // Counted once all pages have added their graphics, frames and photos, as the entries are
    // shared by the whole document.
    doc.resource.graphicData.dataCount = entries.size();

    // Serializing can fail too; its description is then handed on through `error`, as for an
    // unknown type.
    const auto bytes = file.serialize();
    if (!bytes) {
        *error = bytes.error().description;
        return {};
    }
    return *bytes;
}
