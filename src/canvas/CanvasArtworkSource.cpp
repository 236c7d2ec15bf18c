#include "canvas/CanvasArtworkSource.h"

#include "editing/EditingContext.h"
#include "editing/QMRFFileHandler.h"

CanvasArtworkSource::CanvasArtworkSource(const QMRFFileHandler* handler, int panelIndex)
    : m_handler(handler), m_panelIndex(panelIndex)
{
}

SiteArtwork::Result CanvasArtworkSource::picture(int siteIndex, const QString& path)
{
    SiteArtwork::Result result;
    if (!m_handler || !m_handler->qmrfFile()) {
        result.failure = QStringLiteral("no document");
        return result;
    }
    // A raster picture the controller has decoded or fetched for this site
    // (it keeps them under the site's id).
    const auto& panels = m_handler->qmrfFile()->zedocument.greetingCard.panels;
    if (!SiteArtwork::isPdfPath(path) && m_panelIndex >= 0 && m_panelIndex < panels.size() && siteIndex >= 0
        && siteIndex < panels[m_panelIndex].sites.size()) {
        const auto& id = panels[m_panelIndex].sites[siteIndex].siteUUID;
        const QImage held = id ? m_handler->siteImages().value(*id) : QImage();
        if (!held.isNull()) {
            result.image = held;
            return result;
        }
    }
    const auto known = m_loaded.constFind(path);
    if (known != m_loaded.constEnd())
        return *known;
    result = m_handler->context().siteArtwork().load(*m_handler->qmrfFile(), path, SiteArtwork::Download::never);
    // PDF artwork the library lacks is being fetched by the controller, unless
    // its fetch failed this session: then that is the reason to show.
    if (result.failure.startsWith(SiteArtwork::missingText())) {
        if (const std::optional<QString> why = m_handler->siteImageFailure(path))
            result.failure = *why;
    }
    m_loaded.insert(path, result);
    return result;
}
