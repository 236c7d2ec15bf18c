#pragma once

#include "library/SiteArtwork.h"

#include <QHash>
#include <QString>

class QMRFFileHandler;

// Where the on-screen canvas gets the pictures of its sites: the images the
// document controller already holds, else the library folder, read once per
// page build and never downloaded here (the controller fetches what is
// missing and announces it; the canvas then draws again). The one place to
// switch to the controller's asynchronous image cache.
class CanvasArtworkSource {
public:
    CanvasArtworkSource(const QMRFFileHandler* handler, int panelIndex);

    // The picture of `path` for the site at `siteIndex` of the panel.
    SiteArtwork::Result picture(int siteIndex, const QString& path);

private:
    const QMRFFileHandler* m_handler;
    int m_panelIndex;
    QHash<QString, SiteArtwork::Result> m_loaded;
};
