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
    // A raster picture the controller has decoded or fetched for this site.
    if (!SiteArtwork::isPdfPath(path)) {
        const QImage held = m_handler->siteImages().value(QStringLiteral("%1_%2").arg(m_panelIndex).arg(siteIndex));
        if (!held.isNull()) {
            result.image = held;
            return result;
        }
    }
    const auto known = m_loaded.constFind(path);
    if (known != m_loaded.constEnd())
        return *known;
    result = m_handler->context().siteArtwork().load(*m_handler->qmrfFile(), path, SiteArtwork::Download::never);
    m_loaded.insert(path, result);
    return result;
}
