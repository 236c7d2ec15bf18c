#include "canvas/CanvasArtworkSource.h"

#include "editing/EditingContext.h"
#include "editing/QMRFFileHandler.h"
#include "platform/SharedWorkers.h"

#include <QThreadPool>

CanvasArtworkSource::CanvasArtworkSource(QMRFFileHandler* handler)
    : m_handler(handler),
      m_pictures(std::make_shared<PictureRasters>(handler ? handler->context().backgroundPool()
                                                          : SharedWorkers::pool()))
{
    if (!handler)
        return;
    // A closed document takes its pictures' rasters along at once.
    m_documentChanged = QObject::connect(handler, &QMRFFileHandler::qmrfFileChanged, handler,
                                         [handler, weak = std::weak_ptr<PictureRasters>(m_pictures)] {
                                             const std::shared_ptr<PictureRasters> pictures = weak.lock();
                                             if (pictures && !handler->qmrfFile())
                                                 pictures->clear();
                                         });
}

CanvasArtworkSource::~CanvasArtworkSource()
{
    QObject::disconnect(m_documentChanged);
}

PictureRaster CanvasArtworkSource::pictureRaster(const void* viewer, const SitePicture& picture, QSize pixels)
{
    return m_pictures->raster(viewer, picture, pixels);
}

void CanvasArtworkSource::forgetPictures(const void* viewer)
{
    m_pictures->forget(viewer);
}

void CanvasArtworkSource::setPicturesArrived(QObject* context, std::function<void()> arrived)
{
    m_pictures->setArrived(context, std::move(arrived));
}

SiteArtwork::Result CanvasArtworkSource::picture(int panelIndex, int siteIndex, const QString& path,
                                                 QSize drawnPixels)
{
    return find(panelIndex, siteIndex, path, true, drawnPixels);
}

SiteArtwork::Result CanvasArtworkSource::atHand(int panelIndex, int siteIndex, const QString& path)
{
    return find(panelIndex, siteIndex, path, false, {});
}

SiteArtwork::Result CanvasArtworkSource::find(int panelIndex, int siteIndex, const QString& path, bool fetch,
                                              QSize drawnPixels)
{
    ++m_lookups;
    SiteArtwork::Result result;
    if (!m_handler || !m_handler->qmrfFile()) {
        result.failure = QStringLiteral("no document");
        return result;
    }
    const QMRFFile& document = *m_handler->qmrfFile();
    if (SiteArtwork::isPdfPath(path)) {
        const auto known = m_artworkFiles.constFind(path);
        if (known != m_artworkFiles.constEnd())
            return *known;
        if (!fetch) {
            const auto missing = m_missing.constFind(path);
            if (missing != m_missing.constEnd())
                return *missing;
        }
        // Only where the library keeps the file: nothing is read here.
        result = m_handler->context().siteArtwork().load(document, path, SiteArtwork::Download::never);
        if (result.ok()) {
            m_artworkFiles.insert(path, result);
        } else if (result.failure.startsWith(SiteArtwork::missingText())) {
            // PDF artwork the library lacks is being fetched by the
            // controller, unless its fetch failed this session: then that is
            // the reason to show.
            if (const std::optional<QString> why = m_handler->siteImageFailure(path))
                result.failure = *why;
        }
        if (!result.ok() && !fetch)
            m_missing.insert(path, result);
        return result;
    }
    // A raster picture: the one the controller has decoded for this site (it
    // keeps them under the site's id), at the size it is drawn at.
    const auto& panels = document.zedocument.greetingCard.panels;
    if (panelIndex < 0 || panelIndex >= panels.size() || siteIndex < 0 || siteIndex >= panels[panelIndex].sites.size())
        return result;
    const auto& id = panels[panelIndex].sites[siteIndex].siteUUID;
    if (!id)
        return result;
    // Not decoded at that size yet: its decode is under way or starts now;
    // what it brings is announced, and the site drawn again then.
    result.image =
        fetch ? m_handler->loadImage(panelIndex, siteIndex, drawnPixels) : m_handler->siteImages().value(*id);
    if (result.image.isNull()) {
        if (const std::optional<QString> why = m_handler->siteImageFailure(path))
            result.failure = *why;
    }
    return result;
}
