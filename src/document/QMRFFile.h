#pragma once

#include "document/Base64Text.h"
#include "document/ChunkedList.h"
#include "document/CardType.h"
#include "document/ModelType.h"
#include "document/ProjectType.h"
#include "document/QMRFError.h"
#include "document/SharedOptional.h"
#include "platform/RichText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class QIODevice;

// One design document: a tree of plain values that mirrors, record for
// record, the element tree of a ".qmrf" file. Copies share what neither has
// changed (chunks of sites, out-of-line fields, rich text), copied on write.
struct QMRFFile {
    // The namespace text saved documents carry, and the reader's default.
    static QString defaultNamespace();

    struct Resource {
        struct Data {
            qint64 id = 0;     // number of the panel the image shows
            qint64 size = 0;   // the size value stored with the image
            Base64Text dataBase64;
            bool operator==(const Data&) const = default;
        };

        struct LayoutThumbnail {
            qint64 thumbnailCount = 0; // as stored, not kept equal to data.size()
            QList<Data> data;
            bool operator==(const LayoutThumbnail&) const = default;
        };

        struct Thumbnail {
            struct Image {
                qint64 id = 0;
                Base64Text text;
                bool operator==(const Image&) const = default;
            };
            Image image;
            qint64 id = 0; // number of the panel it shows
            bool operator==(const Thumbnail&) const = default;
        };

        struct GraphicData {
            struct DataEntry {
                QString resID;
                qint64 category = 0;
                Base64Text dataBase64;
                QString path;
                bool operator==(const DataEntry&) const = default;
            };
            qint64 dataCount = 0; // as stored
            QList<DataEntry> entries;
            bool operator==(const GraphicData&) const = default;
        };

        std::optional<LayoutThumbnail> layoutThumbnail;
        QList<Thumbnail> thumbnails;
        GraphicData graphicData;

        // Base64 of the preview image of panel n: a thumbnail with that id,
        // else a layout-thumbnail entry with that id, else the entry at position n.
        std::optional<Base64Text> thumbnailBase64(qint64 n) const;

        bool operator==(const Resource&) const = default;
    };

    struct GreetingCard {
        struct Panel {
            struct Site {
                enum class SiteType : int {
                    graphic = 512,
                    text = 8,
                    shape = 1024,
                    frame = 2560,
                    group = 2048,
                    unknown = 2049,
                };
                // The case with exactly this raw value, or none.
                static std::optional<SiteType> siteTypeFromRawValue(qint64 raw);

                struct Placement {
                    enum class ArcType : int {
                        none = 1,
                        arcUp = 2,
                        arcDown = 4,
                        unknown = 0,
                    };
                    static std::optional<ArcType> arcTypeFromRawValue(qint64 raw);

                    struct Pivot {
                        double x = 0.0;
                        double y = 0.0;
                        bool operator==(const Pivot&) const = default;
                    };

                    double length = 0.0;
                    double breadth = 0.0;
                    Pivot pivot;
                    double baselineAngle = 0.0;
                    double skew = 0.0;
                    double angleRange = 0.0; // > 0 only on arc text
                    qint64 type = 0;
                    std::optional<qint64> stretch;
                    bool operator==(const Placement&) const = default;
                };

                struct Crop {
                    double left = 0.0;
                    double right = 0.0;
                    double top = 0.0;
                    double bottom = 0.0;
                    bool operator==(const Crop&) const = default;
                };

                struct Delta {
                    double x = 0.0;
                    double y = 0.0;
                    bool operator==(const Delta&) const = default;
                };

                struct PhotoPlacement {
                    Delta delta;
                    double scale = 1.0;
                    double rotate = 0.0;
                    bool operator==(const PhotoPlacement&) const = default;
                };

                struct FillColor {
                    double redComponent = 0.0;
                    double greenComponent = 0.0;
                    double blueComponent = 0.0;
                    double alphaComponent = 0.0;
                    bool operator==(const FillColor&) const = default;
                };

                struct OutlineColor {
                    double redComponent = 0.0;
                    double greenComponent = 0.0;
                    double blueComponent = 0.0;
                    double alphaComponent = 0.0;
                    bool operator==(const OutlineColor&) const = default;
                };

                qint64 type = 0;
                qint64 status = 0;
                Placement placement;
                Crop crop;
                // The names, paths and records most sites leave out or share
                // with many others (copies of one graphic) are kept out of
                // line: a page holds its sites in a few hundred bytes each.
                std::optional<qint64> alignment;
                std::optional<qint64> category;
                SharedOptional<QString> miscGraphicName;
                SharedOptional<QString> miscGraphicFile;
                std::optional<qint64> userGraphicFlag;
                std::optional<qint64> graphicCrc;
                std::optional<QString> siteUUID;
                SharedOptional<QString> originalPath;
                std::optional<qint64> refType;
                std::optional<RichText> keyedData;
                SharedOptional<QString> photoPath;
                SharedOptional<QString> photoOriginalPath;
                SharedOptional<QString> photoUUID;
                std::optional<qint64> photoCrc;
                SharedOptional<PhotoPlacement> photoPlacement;
                std::optional<double> outlineThickness;
                SharedOptional<FillColor> fillColor;
                SharedOptional<OutlineColor> outlineColor;

                // An empty site (type and status 0) with a new siteUUID.
                Site();
                // Stores every field unchanged, except that an absent or empty
                // siteUUID is replaced by a new random UUID text.
                Site(qint64 type, qint64 status, Placement placement, Crop crop,
                     std::optional<qint64> alignment, std::optional<qint64> category,
                     SharedOptional<QString> miscGraphicName, SharedOptional<QString> miscGraphicFile,
                     std::optional<qint64> userGraphicFlag, std::optional<qint64> graphicCrc,
                     std::optional<QString> siteUUID, SharedOptional<QString> originalPath,
                     std::optional<qint64> refType, std::optional<RichText> keyedData,
                     SharedOptional<QString> photoPath, SharedOptional<QString> photoOriginalPath,
                     SharedOptional<QString> photoUUID, std::optional<qint64> photoCrc,
                     SharedOptional<PhotoPlacement> photoPlacement, std::optional<double> outlineThickness,
                     SharedOptional<FillColor> fillColor, SharedOptional<OutlineColor> outlineColor);

                // Identity in lists of sites: siteUUID, or a new random UUID
                // text on every call when it is absent.
                QString id() const;
                // Sites are equal exactly when their ids are equal.
                bool operator==(const Site& other) const { return id() == other.id(); }

                // Every one of the 22 fields equal (rich text by value).
                bool hasSameFields(const Site& other) const;

                // Kind of site read from `type` (unknown for any other number).
                SiteType siteType() const;
                // Kind of site read from `status` (group for any other number).
                SiteType statusSiteType() const;

                // Property-list coding for copy and paste: a binary property list
                // of the site's keyed record. Fails only when the rich text
                // cannot be archived.
                QMRFResult<QByteArray> encode() const;
                // Reads a property list (binary or XML). Missing required keys and
                // values of the wrong kind fail; undecodable rich text is dropped.
                static QMRFResult<Site> decode(const QByteArray& propertyList);

                // A new random UUID in canonical upper-case text form.
                static QString newUUIDText();
            };

            struct ExProps {
                struct Dict {
                    bool operator==(const Dict&) const = default;
                };
                Dict dict;
                bool operator==(const ExProps&) const = default;
            };

            double layoutWidth = 0.0;
            double layoutHeight = 0.0;
            qint64 siteCount = 0; // as stored
            // In chunks, so that a change to one site of a copy copies a
            // few hundred sites rather than the page.
            ChunkedList<Site> sites;
            ExProps exProps;

            bool hasSameContent(const Panel& other) const;
        };

        ProjectType projectType = ProjectType::posterSign;
        CardType cardType = CardType::wideSideCard;
        double layoutInch = 4096.0;
        double dpi = 96.0;
        qint64 printFlags = 0;
        qint64 panelCount = 0; // as stored
        QList<Panel> panels;

        bool hasSameContent(const GreetingCard& other) const;
    };

    struct ExProps {
        struct Dict {
            QString key;    // "searchText" is written when empty
            QString string;
            bool operator==(const Dict&) const = default;
        };
        Dict dict;
        bool operator==(const ExProps&) const = default;
    };

    // What makes a saved document the calendar it was: its kind and first
    // month, kept as read ("monthly", "yearly", "monthlyTemplate",
    // "yearlyTemplate"; a template's design code; "YYYY-MM"). The calendar
    // layer reads them. Written as an element of its own after the root's
    // ExProps, which readers that do not know it pass over.
    struct CalendarSetup {
        QString kind;
        QString design;
        QString start;
        bool operator==(const CalendarSetup&) const = default;
    };

    // How the user arranged the sites, which the sites' own order does not
    // tell: the stacking order (site ids, bottom first, across all pages) and
    // the groups (each its id and its members' site ids). Written after
    // CalendarSetup as empty elements with attributes alone, so a reader
    // that does not know them takes nothing of them for its own. A document
    // without it (a catalogue design, an older file) is stacked as it always
    // was: its texts over its pictures and shapes, and no groups.
    struct Arrangement {
        struct Group {
            QString id;
            QStringList members;
            bool operator==(const Group&) const = default;
        };
        QStringList order;
        QList<Group> groups;
        bool operator==(const Arrangement&) const = default;
    };

    struct ZEDocument {
        Resource resource;
        GreetingCard greetingCard;
        ExProps exProps;
        std::optional<CalendarSetup> calendarSetup;
        std::optional<Arrangement> arrangement;
        QString xmlns = QMRFFile::defaultNamespace();
        QString version = QStringLiteral("1.2");
        ModelType modelType = ModelType::sign;

        bool hasSameContent(const ZEDocument& other) const;
    };

    QUuid id = QUuid::createUuid(); // in memory only; every read assigns a new one
    ZEDocument zedocument;

    // All fields equal except the in-memory id; sites compared field by field.
    bool hasSameContent(const QMRFFile& other) const;

    // The bytes of the single-line document file.
    QMRFResult<QByteArray> serialize() const;
    // Writes the same bytes to `out`, a chunk of about 1 MB at a time, so the
    // whole file is never held in memory. A failed write of the device is an
    // error; what was written before it stays written (write to a QSaveFile
    // to keep the old file in that case).
    QMRFResult<void> serialize(QIODevice& out) const;

    // Reads a document from the bytes of a file.
    static QMRFResult<QMRFFile> parse(const QByteArray& bytes);
    // The same, telling `consumed` after each slice how many of `bytes`
    // (from the first) are read and never looked at again, so that a caller
    // owning them can hand their memory back while the document grows: a
    // design of many pictures is then never held twice, as text and as
    // decoded data.
    static QMRFResult<QMRFFile> parse(const QByteArray& bytes, const std::function<void(qsizetype)>& consumed);

    // Elements whose text a caller wants beside the document, taken in the
    // same pass: `found` is called when each element named in `names` ends,
    // in document order, with its character data (references resolved; an
    // element of these names inside one already taken is part of its text).
    struct TextWatch {
        QList<QByteArray> names;
        std::function<void(QByteArrayView name, const QString& text)> found;
    };
    static QMRFResult<QMRFFile> parse(const QByteArray& bytes, const TextWatch& watch);

    // What drawing a document's pages needs of them: the card's layout scale
    // and resolution, and the sides of each page in order (layout units).
    struct Pages {
        struct Size {
            double width = 0.0;
            double height = 0.0;
            bool operator==(const Size&) const = default;
        };
        double layoutInch = 4096.0;
        double dpi = 96.0;
        QList<Size> sizes;
        bool operator==(const Pages&) const = default;
    };
    Pages pages() const;
    // The pages parse would give the bytes, or its error, with `watch` served
    // as parse serves it; the document itself is not built, so no other
    // values are read or checked.
    static QMRFResult<Pages> readPages(const QByteArray& bytes, const TextWatch& watch = {});
};
