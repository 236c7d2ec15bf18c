#pragma once

#include "document/QMRFFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The state of one parse of a ".qmrf" document. An event-driven XML parser
// reports start tags, character data and end tags in document order; each
// start tag opens the accumulator of its record, leaf values are collected
// into the open records, and each end tag moves its finished record into its
// parent. One instance serves exactly one parse.
class QMRFXMLParserDelegate {
public:
    // Element names the reader knows; everything else is `Other`.
    enum class Tag : unsigned char {
        Other,
        ZEDocument, Resource, thumbnail, image, LayoutThumbnail, ThumbnailCount, Data, size, DataBase64,
        GraphicData, DataCount, ResID, Category, Path,
        ProjectType, CardType, LayoutInch, DPI, PrintFlags, PanelCount,
        Panel, LayoutWidth, LayoutHeight, SiteCount, Site, Type, Status,
        Placement, Length, Breadth, Pivot, x, y, BaselineAngle, Skew, AngleRange, Stretch,
        Crop, Left, Right, Top, Bottom,
        Alignment, MiscGraphicName, MiscGraphicFile, UserGraphicFlag, GraphicCrc, SiteUUID, OriginalPath,
        RefType, KeyedData, PhotoPath, PhotoOriginalPath, PhotoUUID, PhotoCrc,
        PhotoPlacement, Delta, scale, rotate, OutlineThickness, FillColor, OutlineColor,
        RedComponent, GreenComponent, BlueComponent, AlphaComponent,
        ExProps, dict, key, string, CalendarSetup, Arrangement, Stacked, Group, Member,
        Count
    };
    static Tag tagOf(QByteArrayView name);
    // A real number as the parse takes it from an element's whole text; none
    // when it is none (the field then keeps what it had).
    static std::optional<double> realValue(const QString& text);

    // `inputBytes`: the size of the whole document, which bounds how many
    // sites a panel's stated count may make room for at once.
    explicit QMRFXMLParserDelegate(qsizetype inputBytes = 0);

    // `attributes` is a null-terminated list of UTF-8 name, value pairs.
    void didStartElement(QByteArrayView name, const char* const* attributes);
    // A piece of UTF-8 character data; an element's text may come in many pieces.
    void foundCharacters(const char* utf8, qsizetype length);
    void didEndElement(QByteArrayView name);
    void didEndDocument();

    std::optional<QMRFFile> qmrfFile;

private:
    using Site = QMRFFile::GreetingCard::Panel::Site;

    struct ResourceThumbnailRecord {
        qint64 id = 0;
        qint64 imageId = 0;
        Base64Text imageText;
    };
    struct PanelRecord {
        double layoutWidth = 0.0;
        double layoutHeight = 0.0;
        qint64 siteCount = 0;
        QList<Site> sites;
    };
    struct SiteRecord {
        qint64 type = 0;
        qint64 status = 0;
        std::optional<Site::Placement> placement;
        std::optional<Site::Crop> crop;
        std::optional<qint64> alignment;
        std::optional<qint64> category;
        SharedOptional<QString> miscGraphicName;
        SharedOptional<QString> miscGraphicFile;
        std::optional<qint64> userGraphicFlag;
        std::optional<qint64> graphicCrc;
        std::optional<QString> siteUUID;
        SharedOptional<QString> originalPath;
        std::optional<qint64> refType;
        std::optional<QString> rawKeyedDataBase64;
        SharedOptional<QString> photoPath;
        SharedOptional<QString> photoOriginalPath;
        SharedOptional<QString> photoUUID;
        std::optional<qint64> photoCrc;
        SharedOptional<Site::PhotoPlacement> photoPlacement;
        std::optional<double> outlineThickness;
        SharedOptional<Site::FillColor> fillColor;
        SharedOptional<Site::OutlineColor> outlineColor;
    };
    struct PlacementRecord {
        double length = 0.0;
        double breadth = 0.0;
        std::optional<Site::Placement::Pivot> pivot;
        double baselineAngle = 0.0;
        double skew = 0.0;
        double angleRange = 0.0;
        qint64 type = 0;
        std::optional<qint64> Stretch;
    };
    struct ColourRecord {
        double red = 0.0;
        double green = 0.0;
        double blue = 0.0;
        double alpha = 0.0;
    };

    bool pathContains(Tag tag) const { return m_pathCounts[static_cast<std::size_t>(tag)] > 0; }
    Tag lastInPath() const { return currentPath.empty() ? Tag::Other : currentPath.back(); }
    static bool takesText(Tag tag);
    Base64Text* base64Target(Tag element);
    void feedBase64(const char* utf8, qsizetype length);
    void flushText();
    void handleText(Tag element, const QString& s);
    void closeSite();
    // Sets or extends a site's name or path, sharing a text met before.
    void appendShared(SharedOptional<QString>& field, const QString& text);

    // Parser state.
    qsizetype m_inputBytes = 0;
    Tag currentElement = Tag::Other;
    std::vector<Tag> currentPath;
    std::array<int, static_cast<std::size_t>(Tag::Count)> m_pathCounts{};
    // Character data of the innermost open element since the last tag. Text
    // bound for a Base64 field goes straight into it, decoded as it arrives
    // and trimmed as it goes; other text is collected in m_pendingText and
    // converted as a whole at the next tag.
    bool m_textStarted = false;
    Base64Text* m_base64Target = nullptr;
    bool m_base64Content = false;  // a character other than white space reached the field
    QByteArray m_base64Spaces;     // white space after it: dropped at the end, kept when more follows
    bool m_base64Collecting = false; // text beyond ASCII: the rest goes to m_pendingText
    QByteArray m_pendingText;
    QString m_text; // m_pendingText made text, its memory kept for the next
    // The graphics' names and paths of the sites read so far. Sites repeat
    // them (copies of one shape or picture): each distinct text is held once,
    // shared by every site that names it, not once per site.
    QHash<QString, SharedOptional<QString>> m_sharedTexts;
    // The last colours read: the next site of the same colour shares them.
    SharedOptional<Site::FillColor> m_lastFillColor;
    SharedOptional<Site::OutlineColor> m_lastOutlineColor;

    QString xmlns;
    QString version;
    ModelType modelType = ModelType::sign;

    std::optional<QList<QMRFFile::Resource::Thumbnail>> resourceThumbnails;
    std::optional<ResourceThumbnailRecord> currentResourceThumbnail;
    std::optional<QMRFFile::Resource::LayoutThumbnail> currentLayoutThumbnail;
    qint64 currentLayoutThumbnailDataIndex = 0;
    qint64 currentLayoutThumbnailDataSize = 0;
    Base64Text currentLayoutThumbnailDataBase64;
    qint64 graphicDataCount = 0;
    QList<QMRFFile::Resource::GraphicData::DataEntry> currentGraphicDataEntries;
    bool isParsingGraphicData = false;
    std::optional<QMRFFile::Resource::GraphicData::DataEntry> currentDataEntry;

    ProjectType projectType = ProjectType::posterSign;
    CardType cardType = CardType::wideSideCard;
    double layoutInch = 4096.0;
    double dpi = 96.0;
    qint64 printFlags = 0;
    qint64 panelCount = 0;
    QList<QMRFFile::GreetingCard::Panel> panels;
    std::optional<PanelRecord> currentPanel;
    std::optional<SiteRecord> currentSite;
    std::optional<PlacementRecord> currentPlacement;
    std::optional<Site::Placement::Pivot> currentPivot;
    std::optional<Site::Crop> currentCrop;
    std::optional<QMRFFile::ExProps::Dict> currentExProps;
    std::optional<Site::Delta> currentDelta;
    std::optional<ColourRecord> currentFillColor;
    std::optional<ColourRecord> currentOutlineColor;
    std::optional<Site::Delta> tempDeltaForPhotoPlacement;
    std::optional<double> tempScaleForPhotoPlacement;
    std::optional<double> tempRotateForPhotoPlacement;

    QMRFFile::ExProps::Dict documentExProps;
    std::optional<QMRFFile::CalendarSetup> calendarSetup;
    std::optional<QMRFFile::Arrangement> arrangement;
};
