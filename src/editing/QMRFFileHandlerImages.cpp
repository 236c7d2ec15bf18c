// The pictures of sites: the controller's side of its site-image session,
// inserting image files as sites, and the photos of frames.
#include "editing/QMRFFileHandler.h"

#include "document/DesignLimits.h"
#include "editing/EditUndo.h"
#include "editing/EditingContext.h"
#include "editing/EditorWrapper.h"
#include "editing/ImageResizing.h"
#include "editing/NotificationNames.h"
#include "document/SiteClipboard.h"
#include "document/SiteLookup.h"
#include "editing/SiteSelectionManager.h"
#include "library/DataHelper.h"
#include "platform/DiagnosticLog.h"

#include <QDir>
#include <QFileInfo>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;
using SiteType = Site::SiteType;
using DataEntry = QMRFFile::Resource::GraphicData::DataEntry;

// Inserted images fill at most this share of the panel.
constexpr double insertedImageShare = 0.95;
// The size of an inserted image in a document without usable units.
constexpr double unscaledImageSide = 200.0;
constexpr double degreesPerRadian = 57.29577951308232;

bool indexInRange(qsizetype index, qsizetype count)
{
    return index >= 0 && index < count;
}

// The last `count` components of a path joined by "/"; the leading "/" of an
// absolute path counts as its first component.
QString lastComponents(const QString& path, int count)
{
    QStringList components;
    if (path.startsWith(QLatin1Char('/')))
        components << QStringLiteral("/");
    components << path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return components.mid(std::max<qsizetype>(0, components.size() - count)).join(QLatin1Char('/'));
}

bool isUnder(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    QString root = QDir::cleanPath(folder);
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(root);
}

// The reference of a frame photo's entry: its id in capitals with a ".JPG"
// name, then the id itself.
QString photoEntryPath(const QString& resID)
{
    return resID.toUpper() + QStringLiteral(".JPG?ResID=") + resID;
}

bool isFinite(const Site::PhotoPlacement& p)
{
    return std::isfinite(p.delta.x) && std::isfinite(p.delta.y) && std::isfinite(p.scale) && std::isfinite(p.rotate);
}

} // namespace

// --- Site images ------------------------------------------------------------

SiteImageSession::Environment QMRFFileHandler::siteImageEnvironment()
{
    SiteImageSession::Environment environment;
    environment.document = [this] { return m_qmrfFile.drawn() ? &*m_qmrfFile.drawn() : nullptr; };
    environment.imagesChanged = [this] { emit siteImagesChanged(); };
    environment.batchDownloaded = [this] { post(NotificationNames::SiteImagesDidDownload); };
    environment.workStarted = [this] { backgroundWorkStarted(); };
    environment.workFinished = [this] { backgroundWorkDone(); };
    return environment;
}

void QMRFFileHandler::backgroundWorkDone()
{
    --m_backgroundWork;
    if (m_backgroundWork == 0)
        emit backgroundWorkFinished();
}

void QMRFFileHandler::downloadSiteImages(const QMRFFile& document)
{
    if (!m_siteImages.download(document))
        defer([this] { post(NotificationNames::SiteImagesDidDownload); });
}

const QMRFFileHandler::Site* QMRFFileHandler::siteAtIndex(int panelIndex, int siteIndex) const
{
    // Drawing asks: the document as it stands, never waiting for a move.
    const std::optional<QMRFFile>& document = m_qmrfFile.drawn();
    if (!document)
        return nullptr;
    const auto& panels = document->zedocument.greetingCard.panels;
    if (!indexInRange(panelIndex, panels.size()) || !indexInRange(siteIndex, panels[panelIndex].sites.size()))
        return nullptr;
    return &panels[panelIndex].sites[siteIndex];
}

QImage QMRFFileHandler::loadImage(int panelIndex, int siteIndex)
{
    const Site* site = siteAtIndex(panelIndex, siteIndex);
    return site && site->siteUUID ? loadImage(*site->siteUUID) : QImage();
}

QImage QMRFFileHandler::loadImage(int panelIndex, int siteIndex, QSize within)
{
    const Site* site = siteAtIndex(panelIndex, siteIndex);
    if (!site || !site->siteUUID || !site->miscGraphicFile)
        return {};
    return m_siteImages.load(*site->siteUUID, *site->miscGraphicFile, within);
}

QImage QMRFFileHandler::loadImage(const QString& siteID, QSize within)
{
    return m_siteImages.load(siteID, within);
}

std::optional<QString> QMRFFileHandler::siteImageFailure(const QString& path) const
{
    return m_siteImages.failure(path);
}

// --- Inserting images -------------------------------------------------------

SiteType QMRFFileHandler::insertedImageKind(const QString& path, const QString& homeFolder,
                                            const QString& temporaryFolder)
{
    if (path.contains(QLatin1String("/Backup/Graphics/Basic Shapes/")))
        return SiteType::shape;
    // The frames' category is named "_Photo Frames" in the catalogue and its
    // files lie in its folder, "Photo Frames".
    if (path.contains(QLatin1String("/Backup/Graphics/_Photo Frames/"))
        || path.contains(QLatin1String("/Backup/Graphics/Photo Frames/")))
        return SiteType::frame;
    const bool usersOwn = isUnder(path, homeFolder) || isUnder(path, temporaryFolder)
                          || path.contains(QLatin1String("/Backup/Graphics/"));
    if (usersOwn && !path.contains(QLatin1String("/Basic Shapes/"))
        && !path.contains(QLatin1String("/_Photo Frames/")) && !path.contains(QLatin1String("/Photo Frames/")))
        return SiteType::graphic;
    return SiteType::unknown;
}

std::optional<QString> QMRFFileHandler::insertImage(const ImageFile& picture, const QString& path, int panelIndex,
                                                    QUndoStack* undoStack, std::optional<SiteType> requestedKind,
                                                    std::optional<QPointF> pivot)
{
    if (!m_qmrfFile || path.isEmpty() || picture.image.isNull())
        return std::nullopt;
    const auto& card = m_qmrfFile->zedocument.greetingCard;
    if (!indexInRange(panelIndex, card.panels.size()))
        return std::nullopt;
    const auto& panel = card.panels[panelIndex];
    if (!(panel.layoutWidth > 0) || !(panel.layoutHeight > 0))
        return std::nullopt;
    const double maxWidth = insertedImageShare * panel.layoutWidth;
    const double maxHeight = insertedImageShare * panel.layoutHeight;

    // The picture's size in points is an actual size: 72 points an inch.
    double naturalWidth = unscaledImageSide;
    double naturalHeight = unscaledImageSide;
    if (card.layoutInch > 0 && card.dpi > 0) {
        const QSizeF points = picture.pointSize();
        naturalWidth = points.width() / 72.0 * card.layoutInch;
        naturalHeight = points.height() / 72.0 * card.layoutInch;
        if (!(naturalWidth > 0) || !(naturalHeight > 0) || !std::isfinite(naturalWidth)
            || !std::isfinite(naturalHeight))
            return std::nullopt;
    }
    // Never enlarged; fitted into the panel with its proportions kept.
    double scale = 1.0;
    if (naturalWidth > maxWidth)
        scale = maxWidth / naturalWidth;
    if (naturalHeight > maxHeight)
        scale = std::min(scale, maxHeight / naturalHeight);
    // A picture of a few pixels still gets a box a user can see and grab by
    // its eight handles: enlarged, its proportions kept, within the page.
    if (const double shorter = std::min(naturalWidth, naturalHeight) * scale; card.layoutInch > 0 && shorter > 0) {
        const double least = DesignLimits::leastInsertedPictureInches * card.layoutInch;
        if (shorter < least)
            scale = std::min({scale * least / shorter, maxWidth / naturalWidth, maxHeight / naturalHeight});
    }

    // The picker that asked knows what it offers: a frame stays a frame
    // wherever the library keeps its file.
    const bool requested = requestedKind
                           && (*requestedKind == SiteType::graphic || *requestedKind == SiteType::shape
                               || *requestedKind == SiteType::frame);
    const SiteType kind = requested ? *requestedKind
                                    : insertedImageKind(path, m_context.homeFolder(), m_context.temporaryFolder());
    const QString id = Site::newUUIDText();
    const QString fileName = QFileInfo(path).fileName();
    const QString lastTwo = lastComponents(path, 2);

    QString reference;
    switch (kind) {
    case SiteType::shape:
    case SiteType::frame: reference = QLatin1Char('/') + lastTwo; break;
    case SiteType::graphic: reference = QLatin1Char('/') + lastComponents(path, 3); break;
    default: reference = QStringLiteral("/"); break;
    }

    QMRFFile document = *m_qmrfFile;
    qint64 crc = 0;
    if (kind == SiteType::frame || kind == SiteType::graphic) {
        // A JPEG or PNG keeps its own bytes; any other picture is stored as PNG.
        const QByteArray stored = picture.ownBytes.isEmpty() ? pngBytes(picture.image) : picture.ownBytes;
        if (!stored.isEmpty()) {
            // A PDF of the user's is embedded as a picture and named so, or its
            // name would send readers to the library for a PDF it does not hold.
            const QString embeddedName = fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
                                             ? QFileInfo(path).completeBaseName() + QStringLiteral(".png")
                                             : fileName;
            reference = kind == SiteType::frame ? DataHelper::resIDPath(path, id, 2)
                                                : embeddedName + QStringLiteral("?ResID=") + id;
            DataEntry entry;
            entry.resID = id;
            entry.category = 2;
            entry.dataBase64 = Base64Text::fromBytes(stored);
            entry.path = reference;
            auto& data = document.zedocument.resource.graphicData;
            data.entries.append(entry);
            data.dataCount = data.entries.size();
            crc = DataHelper::crc32(stored);
        } else {
            DiagnosticLog::line(QStringLiteral("❌ INSERT IMAGE: %1 could not be encoded; it is not embedded").arg(path));
        }
    }

    Site site;
    site.type = qint64(kind);
    site.status = qint64(kind);
    site.placement.length = naturalWidth * scale;
    site.placement.breadth = naturalHeight * scale;
    site.placement.type = 1;
    site.placement.stretch = 0;
    if (pivot && std::isfinite(pivot->x()) && std::isfinite(pivot->y())) {
        // Where it was dropped. A drop beside the page (on the desk) lands at
        // the nearest place where it lies wholly on the page.
        site.placement.pivot = {pivot->x(), pivot->y()};
        if (std::abs(pivot->x()) > panel.layoutWidth / 2 || std::abs(pivot->y()) > panel.layoutHeight / 2) {
            const double roomX = std::max(0.0, (panel.layoutWidth - site.placement.length) / 2);
            const double roomY = std::max(0.0, (panel.layoutHeight - site.placement.breadth) / 2);
            site.placement.pivot = {std::clamp(pivot->x(), -roomX, roomX), std::clamp(pivot->y(), -roomY, roomY)};
        }
    }
    site.alignment = 84;
    site.category = 245;
    site.miscGraphicName = fileName;
    site.miscGraphicFile = reference;
    site.userGraphicFlag = 0;
    site.graphicCrc = crc;
    site.siteUUID = id;
    site.originalPath = QStringLiteral("[**REL**]/") + lastTwo;
    site.refType = 1;
    if (kind != SiteType::graphic) {
        site.photoOriginalPath = path;
        site.photoPlacement = Site::PhotoPlacement{};
    }
    site.outlineThickness = 0.0;
    site.fillColor = Site::FillColor{0.129216, 1.0, 1.0, 1.0};
    site.outlineColor = Site::OutlineColor{0.0, 0.0, 0.0, 0.0};

    return appendNewSite(std::move(document), panelIndex, site, undoStack,
                         [&] { m_siteImages.addImage(id, reference, picture.image, picture.pixelSize); });
}

// --- Frame pictures ---------------------------------------------------------

bool QMRFFileHandler::replaceFrameImage(const QString& siteID, const FramePhoto::Attributes& attributes,
                                        QUndoStack* undoStack)
{
    if (!m_qmrfFile)
        return false;
    const auto location = locateSite(siteID, *m_qmrfFile);
    if (!location)
        return false;
    const Site& site = qmrfFile()->zedocument.greetingCard.panels[location->panelIndex].sites[location->siteIndex];
    if (site.siteType() != SiteType::frame)
        return false;

    const QPointer<QUndoStack> stack(undoStack);
    const int panelIndex = location->panelIndex;
    const int siteIndex = location->siteIndex;
    const bool hasPicture = !attributes.placedImage.isNull();
    m_siteImages.convertFramePhoto(
        attributes.placedImage,
        [this, siteID, panelIndex, siteIndex, url = attributes.imageURL, hasPicture,
         stack](const QByteArray& pdf, const QByteArray& pictureKey) {
            if (hasPicture && pdf.isEmpty())
                DiagnosticLog::line(QStringLiteral("❌ FRAME IMAGE: the picture could not be converted"));
            applyFrameImage(siteID, panelIndex, siteIndex, url, pdf, pictureKey, stack);
        });
    return true;
}

void QMRFFileHandler::applyFrameImage(const QString& siteID, int panelIndex, int siteIndex, const QUrl& imageURL,
                                      const QByteArray& pdf, const QByteArray& pictureKey,
                                      const QPointer<QUndoStack>& undoStack)
{
    if (!m_qmrfFile)
        return;
    // Only a frame that is still where it was: one deleted or moved while
    // its picture was converted is left alone, and no step is registered.
    const auto location = locateSite(siteID, *m_qmrfFile);
    if (!location || location->panelIndex != panelIndex || location->siteIndex != siteIndex)
        return;
    const Site old = qmrfFile()->zedocument.greetingCard.panels[panelIndex].sites[siteIndex];
    if (old.siteType() != SiteType::frame)
        return;
    const QList<DataEntry> oldEntries = m_qmrfFile->zedocument.resource.graphicData.entries;

    Site changed = old;
    QList<DataEntry> entries = oldEntries;
    const std::optional<QString>& photoID = old.photoUUID;
    const std::optional<QString>& photoPath = old.photoPath;
    const bool sameSource =
        photoID && (imageURL.isEmpty() ? !photoPath : (photoPath && *photoPath == imageURL.toString()));
    auto entryOf = [&entries](const QString& resID) {
        return std::find_if(entries.begin(), entries.end(), [&](const DataEntry& e) { return e.resID == resID; });
    };
    // A photo other sites draw too (copies of a pasted frame) stays theirs:
    // this frame's new photo gets an entry of its own, and an emptied frame
    // leaves it in place.
    bool shared = false;
    if (photoID) {
        const auto& panels = m_qmrfFile->zedocument.greetingCard.panels;
        for (int p = 0; p < panels.size() && !shared; ++p) {
            for (int i = 0; i < panels[p].sites.size() && !shared; ++i)
                shared = (p != panelIndex || i != siteIndex)
                         && SiteClipboard::pictureIDs(panels[p].sites[i]).contains(*photoID);
        }
    }
    // This frame's own picture, when nothing else draws it, goes once the
    // frame no longer draws it.
    const auto dropOwnEntry = [&] {
        if (photoID && !shared) {
            if (const auto found = entryOf(*photoID); found != entries.end())
                entries.erase(found);
        }
    };
    // The entry that already holds this picture, when one does: the frame
    // draws it too rather than storing the picture a second time.
    std::optional<StoredFramePhoto> stored;
    if (!pdf.isEmpty() && !pictureKey.isEmpty()) {
        if (const auto known = m_storedFramePhotos.constFind(pictureKey); known != m_storedFramePhotos.cend()) {
            if (const auto entry = entryOf(known->resID); entry != entries.end()) {
                const std::optional<QByteArray> bytes = entry->dataBase64.bytes();
                if (bytes && bytes->size() == known->size && DataHelper::crc32(*bytes) == known->crc)
                    stored = *known;
            }
        }
    }
    if (!pdf.isEmpty()) {
        if (!stored) {
            StoredFramePhoto made{QString(), DataHelper::crc32(pdf), pdf.size()};
            if (photoID && !shared && entryOf(*photoID) != entries.end()) {
                made.resID = *photoID;
                DataEntry& entry = *entryOf(made.resID);
                entry.category = 2;
                entry.dataBase64 = Base64Text::fromBytes(pdf);
                entry.path = photoEntryPath(made.resID);
            } else {
                made.resID = Site::newUUIDText();
                DataEntry entry;
                entry.resID = made.resID;
                entry.category = 2;
                entry.dataBase64 = Base64Text::fromBytes(pdf);
                entry.path = photoEntryPath(made.resID);
                entries.append(entry);
            }
            if (!pictureKey.isEmpty())
                m_storedFramePhotos.insert(pictureKey, made);
            stored = made;
        } else if (photoID != stored->resID) {
            dropOwnEntry();
        }
        changed.photoPath = photoEntryPath(stored->resID);
        changed.photoUUID = stored->resID;
        changed.photoCrc = qint64(stored->crc);
        if (!sameSource)
            changed.photoPlacement = Site::PhotoPlacement{};
    } else {
        dropOwnEntry();
        changed.photoPath.reset();
        changed.photoUUID.reset();
        changed.photoCrc.reset();
        changed.photoPlacement.reset();
    }

    storeSiteAndEntries(siteID, changed, entries);
    // Told again when the flag was up already, so the views follow the site.
    const bool wasEdited = isDocumentEdited();
    markEdited();
    if (wasEdited)
        post(NotificationNames::DocumentDidChangeEditedState, {{QStringLiteral("isEdited"), true}});

    QUndoStack* stack = undoStack.data();
    followUndoStack(stack);
    EditUndo::registerStep(
        stack, this, QStringLiteral("Change Frame Image"),
        [this, siteID, old, oldEntries] { storeSiteAndEntries(siteID, old, oldEntries); },
        [this, siteID, changed, entries] { storeSiteAndEntries(siteID, changed, entries); });
}

bool QMRFFileHandler::storeSiteAndEntries(const QString& siteID, const Site& site, const QList<DataEntry>& entries)
{
    if (!m_qmrfFile)
        return false;
    const auto location = locateSite(siteID, *m_qmrfFile);
    if (!location)
        return false;
    QMRFFile document = *m_qmrfFile;
    auto& data = document.zedocument.resource.graphicData;
    data.entries = entries;
    data.dataCount = entries.size();
    document.zedocument.greetingCard.panels[location->panelIndex].sites[location->siteIndex] = site;
    setQmrfFile(document);
    notifySiteChanged(location->panelIndex, location->siteIndex, siteID, document);
    return true;
}

bool QMRFFileHandler::replaceSite(const QString& siteID, const Site& site, const QList<DataEntry>& entries,
                                  QUndoStack* undoStack)
{
    if (!m_qmrfFile)
        return false;
    const auto location = locateSite(siteID, *m_qmrfFile);
    if (!location)
        return false;
    const Site old = qmrfFile()->zedocument.greetingCard.panels[location->panelIndex].sites[location->siteIndex];
    const QList<DataEntry> oldEntries = m_qmrfFile->zedocument.resource.graphicData.entries;
    // The record may carry another id; the steps find it by the one it has then.
    const QString newID = site.siteUUID.value_or(siteID);
    storeSiteAndEntries(siteID, site, entries);
    followUndoStack(undoStack);
    EditUndo::registerStep(
        undoStack, this, QString(), [this, newID, old, oldEntries] { storeSiteAndEntries(newID, old, oldEntries); },
        [this, siteID, site, entries] { storeSiteAndEntries(siteID, site, entries); });
    return true;
}

bool QMRFFileHandler::storePhotoPlacement(const QString& siteID, const std::optional<Site::PhotoPlacement>& placement)
{
    if (!m_qmrfFile)
        return false;
    const auto location = locateSite(siteID, *m_qmrfFile);
    if (!location)
        return false;
    QMRFFile document = *m_qmrfFile;
    document.zedocument.greetingCard.panels[location->panelIndex].sites[location->siteIndex].photoPlacement =
        placement;
    setQmrfFile(std::move(document));
    // A run of transforms (a drag, a zoom) is announced once it pauses.
    scheduleNotification(siteID);
    return true;
}

bool QMRFFileHandler::transformFrameImage(const QString& siteID, const FramePhoto::Attributes& attributes,
                                          QUndoStack* undoStack, double canvasWidth, double canvasHeight)
{
    if (!m_qmrfFile) {
        DiagnosticLog::line(QStringLiteral("  ❌ No QMRF file available"));
        return false;
    }
    const auto location = locateSite(siteID, *m_qmrfFile);
    if (!location) {
        DiagnosticLog::line(QStringLiteral("  ❌ Site not found"));
        return false;
    }
    const auto& panel = qmrfFile()->zedocument.greetingCard.panels[location->panelIndex];
    const Site& site = panel.sites[location->siteIndex];
    if (site.siteType() != SiteType::frame || !site.photoPath) {
        DiagnosticLog::line(QStringLiteral("  ❌ Not a frame site or no image"));
        return false;
    }
    // The canvas must have a size to convert from.
    if (!(canvasWidth > 0) || !(canvasHeight > 0) || !std::isfinite(canvasWidth) || !std::isfinite(canvasHeight))
        return false;
    const double fx = panel.layoutWidth > 0 ? panel.layoutWidth / canvasWidth : 1.0;
    const double fy = panel.layoutHeight > 0 ? panel.layoutHeight / canvasHeight : 1.0;
    Site::PhotoPlacement changed;
    changed.delta = {attributes.offset.width() * fx, attributes.offset.height() * fy};
    changed.scale = attributes.scale;
    changed.rotate = attributes.rotation * degreesPerRadian;
    if (!isFinite(changed))
        return false;

    // Undo puts back the stored value itself, never one converted back from
    // canvas points, so it is exactly what was there (absent included).
    const std::optional<Site::PhotoPlacement> old = site.photoPlacement;
    storePhotoPlacement(siteID, changed);
    markEdited();
    followUndoStack(undoStack);
    EditUndo::registerStep(
        undoStack, this, QStringLiteral("Transform Frame Image"),
        [this, siteID, old] { storePhotoPlacement(siteID, old); },
        [this, siteID, changed] { storePhotoPlacement(siteID, changed); });
    return true;
}
