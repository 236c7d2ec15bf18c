#include "canvas/CanvasScene.h"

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
#include "platform/ProcessMemory.h"

#include <QGraphicsRectItem>
#include <QGuiApplication>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>
#include <utility>

CanvasScene::CanvasScene(std::shared_ptr<EditorWrapper> wrapper, NotificationCenter& center, DocumentPageSource& pages,
                         QObject* parent)
    : QGraphicsScene(parent), m_wrapper(std::move(wrapper)), m_center(center), m_pages(pages),
      m_artworkPass(std::make_shared<ArtworkPass>())
{
    // The sites of a page overlap as they please (thousands of copies of one
    // shape cover the same page): a tree of areas would give each of its
    // leaves every item; the items are walked in stacking order instead,
    // those hidden under opaque shapes skipped at once.
    setItemIndexMethod(QGraphicsScene::NoIndex);
    ++scenesOnThisThread();
    if (!m_pages.artworkCache())
        m_ownArtworkCache = std::make_unique<ArtworkCache>();
    m_artworkPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
    // The page's close waits for the pool's threads: those idle by then have
    // ended already rather than make it wait for each to wake and end.
    ProcessMemory::letIdleWorkersEndSoon(m_artworkPool);
    // Each runs its step once on the next turn of the event loop, however often started before.
    const auto onNextTurn = [this](QTimer& timer, void (CanvasScene::*step)()) {
        timer.setSingleShot(true);
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, step);
    };
    onNextTurn(m_rebuildTimer, &CanvasScene::rebuild);
    onNextTurn(m_buildTimer, &CanvasScene::continueBuild);
    onNextTurn(m_coverTimer, &CanvasScene::updateCovers);
    onNextTurn(m_coverStepTimer, &CanvasScene::continueCovers);
    onNextTurn(m_retireTimer, &CanvasScene::deleteRetired);
    onNextTurn(m_handleStepTimer, &CanvasScene::continueHandlePass);

    // A build keeps the items of sites that draw as they did; after these,
    // pictures (or everything) may draw otherwise although the sites did not change.
    const auto redrawAll = [this] {
        m_redrawAll = true;
        scheduleRebuild();
    };
    const auto picturesChanged = [this] {
        m_picturesChanged = true;
        scheduleRebuild();
    };
    center.addObserver(NotificationNames::QMRFFileDidOpen, this, [redrawAll](const Notification&) { redrawAll(); });
    // A refresh that names a document is for its canvas alone.
    center.addObserver(NotificationNames::requestCanvasRefresh, this, [this, redrawAll](const Notification& n) {
        if (!n.object || (m_wrapper && n.object == m_wrapper->fileHandler()))
            redrawAll();
    });
    center.addObserver(NotificationNames::SiteImagesDidDownload, this,
                       [picturesChanged](const Notification&) { picturesChanged(); });
    center.addObserver(NotificationNames::DocumentDidChangeEditedState, this,
                       [this](const Notification&) { scheduleRebuild(); });
    if (m_wrapper) {
        connect(m_wrapper.get(), &EditorWrapper::changed, this, &CanvasScene::scheduleRebuild);
        if (QMRFFileHandler* handler = m_wrapper->fileHandler()) {
            m_artworkSource = std::make_shared<CanvasArtworkSource>(handler);
            m_artworkSource->setPicturesArrived(this, [this] { repaintPictures(); });
            // A page's picture stored in the document after an edit changes
            // nothing the page draws: the page, or a build of it under way,
            // stays as it is.
            connect(handler, &QMRFFileHandler::qmrfFileChanged, this, [this, handler] {
                if (!handler->qmrfFile() || !drawsAsBuilt(*handler->qmrfFile()))
                    scheduleRebuild();
            });
            connect(handler, &QMRFFileHandler::isFileOpenChanged, this, redrawAll);
            // A picture that arrives changes no site: the sites that show
            // one draw again, without a new build.
            connect(handler, &QMRFFileHandler::siteImagesChanged, this, &CanvasScene::repaintPictures);
        }
    }
    // The texts' layouts follow the fonts by themselves when drawn; their
    // kept images do not. Once per turn of the event loop: the fonts of the
    // launch are registered a few at a time, each telling of its change.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] {
            if (m_fontRepaintPending)
                return;
            m_fontRepaintPending = true;
            QMetaObject::invokeMethod(this, &CanvasScene::repaintForFonts, Qt::QueuedConnection);
        });
    }
    m_requests = new SiteRequests(
        m_wrapper, center, [this] { return siteTargets(); }, [this] { return undoStack(); }, this);
    m_requests->setTargetLookup([this](const QString& id) { return siteTarget(id); });
    connect(m_requests, &SiteRequests::shapeAttributesShown, this,
            [this](const QString& id, const ShapeAttributes& attributes) {
                if (SiteItem* item = siteItem(id))
                    item->setShownShapeAttributes(attributes);
                publishPreferences();
            });
    connect(m_requests, &SiteRequests::frameAttributesShown, this,
            [this](const QString& id, const FrameAttributes& attributes) {
                if (SiteItem* item = siteItem(id))
                    item->setFrameAttributes(attributes);
                publishPreferences();
            });
    connect(m_requests, &SiteRequests::textAttributeChangeRequested, this,
            &CanvasScene::textAttributeChangeRequested);
    connect(m_requests, &SiteRequests::frameImageChoiceRequested, this, &CanvasScene::chooseFrameImage);
    if (m_wrapper) {
        m_lastSelection = m_wrapper->selectionManager().selectedSiteIDs();
        connect(&m_wrapper->selectionManager(), &SiteSelectionManager::selectedSiteIDsChanged, this,
                &CanvasScene::reactToSelection);
    }
    connect(&m_pages, &DocumentPageSource::calendarChanged, this, &CanvasScene::rebuild);
    connect(&m_pages, &DocumentPageSource::stackingOrderChanged, this, &CanvasScene::scheduleRebuild);
    setUpHandles();
    rebuild();
}

ArtworkCache& CanvasScene::artworkCache()
{
    return m_pages.artworkCache() ? *m_pages.artworkCache() : *m_ownArtworkCache;
}

bool CanvasScene::hasPendingArtwork() const
{
    for (const AsyncArtwork* artwork : m_liveArtwork) {
        if (artwork->isPending() && !artwork->wantedKey().isEmpty())
            return true;
    }
    return m_artworkSource && m_artworkSource->pictureRasters().hasPending();
}

void CanvasScene::setSelectedPage(qint64 page)
{
    if (page == m_selectedPage)
        return;
    m_selectedPage = page;
    // An Escape on the page left behind sends no Tab out of the one shown.
    m_tabLeaves = false;
    rebuild();
}

void CanvasScene::setZoom(double zoom)
{
    if (!(zoom > 0) || zoom == m_zoom)
        return;
    m_zoom = zoom;
    rebuild();
}

void CanvasScene::setPanelForPage(PanelForPage panelForPage)
{
    m_panelForPage = std::move(panelForPage);
    rebuild();
}

void CanvasScene::repaintPictures()
{
    // A picture that arrived may be a file the paints found missing.
    m_artworkPass->forget();
    for (SiteItem* item : std::as_const(m_siteItems)) {
        if (item->site().miscGraphicFile || item->site().photoUUID)
            item->update();
    }
}

void CanvasScene::repaintForFonts()
{
    m_fontRepaintPending = false;
    for (SiteItem* item : std::as_const(m_siteItems))
        item->fontsChanged();
    update();
}

bool CanvasScene::drawsAsBuilt(const QMRFFile& document) const
{
    if (!m_page)
        return false;
    // The pages as the build took them, shared until either is written.
    const auto& now = document.zedocument;
    const auto& built = m_page->document.zedocument;
    const auto& card = now.greetingCard;
    const auto& builtCard = built.greetingCard;
    return card.panels.constData() == builtCard.panels.constData() && card.panels.size() == builtCard.panels.size()
           && card.projectType == builtCard.projectType && card.cardType == builtCard.cardType
           && card.layoutInch == builtCard.layoutInch && card.dpi == builtCard.dpi
           && card.printFlags == builtCard.printFlags && card.panelCount == builtCard.panelCount
           && now.resource.graphicData.entries.constData() == built.resource.graphicData.entries.constData()
           && now.resource.graphicData.entries.size() == built.resource.graphicData.entries.size()
           && now.resource.graphicData.dataCount == built.resource.graphicData.dataCount
           && now.resource.layoutThumbnail == built.resource.layoutThumbnail && now.exProps == built.exProps
           && now.calendarSetup == built.calendarSetup && now.xmlns == built.xmlns && now.version == built.version
           && now.modelType == built.modelType;
}

void CanvasScene::scheduleRebuild()
{
    m_rebuildTimer.start();
}

void CanvasScene::registerStackingOrder(const QMRFFile& document, int panelIndex)
{
    // Sites the stacking order does not know yet go on top, in panel order.
    const QStringList unknown = m_contentMemo.missingFromOrder(
        document.zedocument.greetingCard.panels[panelIndex].sites, m_pages.stackingOrder());
    if (!unknown.isEmpty())
        putOnTop(unknown);
}

void CanvasScene::putOnTop(const QStringList& unknown)
{
    // The page being built already has them: no second build for it. Others
    // (the document's window) still hear of the new order.
    const bool rebuildPending = m_rebuildTimer.isActive();
    m_pages.appendToStackingOrder(unknown);
    if (!rebuildPending)
        m_rebuildTimer.stop();
}

void CanvasScene::addMessage(const QString& text, const QColor& colour, double points)
{
    auto* message = new QGraphicsSimpleTextItem(text);
    QFont font;
    font.setPointSizeF(points * m_zoom);
    message->setFont(font);
    message->setBrush(colour);
    const QRectF bounds = message->boundingRect();
    message->setPos(m_canvasSize.width() / 2 - bounds.width() / 2, m_canvasSize.height() / 2 - bounds.height() / 2);
    message->setData(ownItemKey, true);
    addItem(message);
    m_layerItems.append(message);
}

int& CanvasScene::scenesOnThisThread()
{
    thread_local int scenes = 0;
    return scenes;
}

#include "moc_CanvasScene.cpp"
