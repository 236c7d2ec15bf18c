#include "canvas/CanvasArtworkSource.h"

#include "editing/EditingContext.h"
#include "editing/QMRFFileHandler.h"

CanvasArtworkSource::CanvasArtworkSource(QMRFFileHandler* handler) : m_handler(handler) {}

SiteArtwork::Result CanvasArtworkSource::picture(int panelIndex, int siteIndex, const QString& path)
{
    return find(panelIndex, siteIndex, path, true);
}

SiteArtwork::Result CanvasArtworkSource::atHand(int panelIndex, int siteIndex, const QString& path)
{
    return find(panelIndex, siteIndex, path, false);
}

SiteArtwork::Result CanvasArtworkSource::find(int panelIndex, int siteIndex, const QString& path, bool fetch)
{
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
    // A raster picture: the one the controller has decoded or fetched for
    // this site (it keeps them under the site's id).
    const auto& panels = document.zedocument.greetingCard.panels;
    if (panelIndex < 0 || panelIndex >= panels.size() || siteIndex < 0 || siteIndex >= panels[panelIndex].sites.size())
        return result;
    const auto& id = panels[panelIndex].sites[siteIndex].siteUUID;
    if (!id)
        return result;
    const QImage held = m_handler->siteImages().value(*id);
    if (!held.isNull()) {
        result.image = held;
        return result;
    }
    if (const std::optional<QString> why = m_handler->siteImageFailure(path)) {
        result.failure = *why;
        return result;
    }
    // Not delivered yet: its fetch is under way or starts now; what it
    // brings is announced, and the site drawn again then.
    if (fetch)
        result.image = m_handler->loadImage(*id);
    return result;
}
