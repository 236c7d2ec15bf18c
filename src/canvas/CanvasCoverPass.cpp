#include "canvas/CanvasCoverPass.h"

#include "artwork/AsyncArtwork.h"
#include "artwork/ArtworkCache.h"
#include "artwork/ArtworkPass.h"
#include "artwork/ShapeArtwork.h"
#include "canvas/DocumentPageSource.h"
#include "canvas/HandleGestures.h"
#include "canvas/HandleItems.h"
#include "canvas/BackPage.h"
#include "canvas/CanvasArtworkSource.h"
#include "canvas/PageGeometry.h"
#include "canvas/PaintText.h"
#include "canvas/SiteItem.h"
#include "canvas/SitePainters.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "document/SiteLookup.h"
#include "editing/SitePositionManager.h"
#include "editing/SiteSelectionManager.h"
#include "library/FutureSupport.h"
#include "platform/NotificationCenter.h"

#include <QGraphicsRectItem>
#include <QGuiApplication>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>
#include <utility>

void CanvasScene::scheduleCoverUpdate()
{
    if (!m_coverTimer.isActive())
        m_coverTimer.start();
}

void CanvasScene::updateCovers()
{
    m_coverTimer.stop();
    // Until the build is whole the page is not shown; its end looks again.
    if (m_build)
        return;
    auto pass = std::make_unique<CoverPass>();
    // Artwork missing at the last look may have arrived since.
    if (m_artworkSource)
        m_artworkSource->forgetMissing();
    // The covers are measured in the pixels of the view that shows the page,
    // wherever it is scrolled: a shape's raster is found in the cache by them.
    double scaleX = 1.0;
    double scaleY = 1.0;
    if (const QList<QGraphicsView*> shown = views(); !shown.isEmpty()) {
        const QTransform view = shown.first()->transform();
        const double ratio = shown.first()->viewport()->devicePixelRatioF();
        scaleX = view.m11() * ratio;
        scaleY = view.m22() * ratio;
    }
    pass->device.toDevice = QTransform::fromScale(scaleX, scaleY);
    // The page is what is printed and exported: as off-screen, what a
    // site would draw beyond it (in the view's margin) does not count.
    // Its whole pixels: the sliver of one its edge may end within is left to the site on top.
    const QSizeF page = pass->device.toDevice.mapRect(QRectF(QPointF(0, 0), m_canvasSize)).size();
    pass->device.pixels = QRect(0, 0, int(page.width()), int(page.height()));
    ArtworkCache& cache = artworkCache();
    CoverPass* state = pass.get();
    pass->device.shapeRaster = [&cache, state](const QString& file, QSize pixels, const ShapeAttributes& attributes,
                                               double density) {
        const QString key = ShapeArtwork::key(file, pixels, attributes, density, &state->artwork);
        auto known = state->looked.constFind(key);
        if (known == state->looked.cend())
            known = state->looked.insert(
                key, ShapeArtwork::cached(file, pixels, attributes, density, cache, &state->artwork));
        state->missed = !known->has_value();
        return *known;
    };
    // On a large page a shape whose picture is still being rendered hides
    // what lies under it until the picture tells whether it is opaque: the
    // first drawing of thousands of stacked copies draws the top one.
    pass->provisional = m_siteItems.size() > itemsPerBuildStep;
    pass->next = m_siteItems.size() - 1;
    m_coverPass = std::move(pass);
    continueCovers();
}

void CanvasScene::primeViews()
{
    // The first drawing of an item in a view makes Qt's record of where it
    // drew it there, which the view's later updates go by: over a kilobyte
    // of fresh memory for each. Twenty thousand of those made by the paint
    // that first shows a page made it cost several times its repaint. One
    // pixel of each view drawn here walks every shown item and makes the
    // records of those shown since, painting next to nothing. Into an
    // image: the window, which may keep the last page drawn until this one
    // is whole, is not touched.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    for (QGraphicsView* view : views()) {
        if (QWidget* viewport = view->viewport(); viewport && viewport->isVisible())
            viewport->render(&pixel, QPoint(), QRegion(0, 0, 1, 1), {});
    }
}

void CanvasScene::continueCovers()
{
    if (!m_coverPass)
        return;
    CoverPass& pass = *m_coverPass;
    // From the top down: a site wholly under opaque shapes above it is not
    // drawn, so a page of thousands of stacked copies draws the ones that show.
    const qsizetype stop = std::max<qsizetype>(-1, pass.next - itemsPerCoverStep);
    qsizetype shown = 0;
    for (; pass.next > stop; --pass.next) {
        SiteItem* item = m_siteItems[pass.next];
        pass.missed = false;
        SitePainters::SiteCover cover = item->cover(pass.device, m_opaqueRasters);
        if (pass.missed && pass.provisional && cover.reach)
            cover.opaque = *cover.reach;
        const bool hidden = pass.covers.hides(cover);
        if (item->isVisible() == hidden) {
            if (!hidden)
                giveArtwork(*item);
            item->setVisible(!hidden);
            if (!hidden)
                ++shown;
        }
        // Over turns, ahead of the paint that shows the page: what that paint
        // would work out for each item it draws.
        if (!hidden)
            item->prepareToPaint();
    }
    // The items of a large page shown by this step are made ready for the
    // paint that shows them, a step's worth at a time (see primeViews).
    if (shown > itemsRedrawnAsBuilt && m_siteItems.size() > itemsPerBuildStep)
        primeViews();
    if (pass.next >= 0) {
        m_coverStepTimer.start();
        return;
    }
    m_coverPass.reset();
    repaintShownArtwork();
    // Rasters of sizes no longer shown are forgotten with the cache's.
    if (m_opaqueRasters.size() > 256)
        m_opaqueRasters.clear();
    if (m_coversEndBuild)
        announceBuilt();
}
