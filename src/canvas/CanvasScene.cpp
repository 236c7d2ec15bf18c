#include "canvas/CanvasScene.h"

#include "artwork/AsyncArtwork.h"
#include "artwork/ArtworkCache.h"
#include "canvas/DocumentPageSource.h"
#include "canvas/HandleGestures.h"
#include "canvas/HandleItems.h"
#include "canvas/BackPage.h"
#include "canvas/CanvasArtworkSource.h"
#include "canvas/PageGeometry.h"
#include "canvas/PaintText.h"
#include "canvas/SiteItem.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "document/SiteLookup.h"
#include "editing/SitePositionManager.h"
#include "editing/SiteSelectionManager.h"
#include "platform/NotificationCenter.h"

#include <QGraphicsRectItem>
#include <QGuiApplication>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QThread>

#include <limits>
#include <utility>

namespace {

constexpr double pointsPerInch = 72.0;

// The back of a folded card, drawn by the same painter as off-screen.
class BackPageItem : public QGraphicsItem {
public:
    BackPageItem(QSizeF size, double pointScale) : m_size(size), m_pointScale(pointScale) {}
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        BackPage::paint(*painter, boundingRect(), m_pointScale);
    }

private:
    QSizeF m_size;
    double m_pointScale;
};

// The calendar layer of the page: the loading page, a grid under the sites,
// or a grid over them; drawn by the painters the renderer uses.
class CalendarItem : public QGraphicsItem {
public:
    CalendarItem(QSizeF size, QMRFFile document, int panelIndex, CalendarPageSetup setup)
        : m_size(size), m_document(std::move(document)), m_panelIndex(panelIndex), m_setup(std::move(setup))
    {
    }
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        paintCalendarLayer(*painter, m_size, m_document, m_panelIndex, m_setup);
    }

private:
    QSizeF m_size;
    QMRFFile m_document;
    int m_panelIndex;
    CalendarPageSetup m_setup;
};

// What a site's item and artwork are kept under from one build to the next.
QString siteKey(const QString& siteID, int panelIndex, int siteIndex)
{
    return siteID.isEmpty() ? QStringLiteral("%1_%2").arg(panelIndex).arg(siteIndex) : siteID;
}

} // namespace

CanvasScene::CanvasScene(std::shared_ptr<EditorWrapper> wrapper, NotificationCenter& center, DocumentPageSource& pages,
                         QObject* parent)
    : QGraphicsScene(parent), m_wrapper(std::move(wrapper)), m_center(center), m_pages(pages)
{
    if (!m_pages.artworkCache())
        m_ownArtworkCache = std::make_unique<ArtworkCache>();
    m_artworkPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(0);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &CanvasScene::rebuild);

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
    center.addObserver(NotificationNames::requestCanvasRefresh, this,
                       [redrawAll](const Notification&) { redrawAll(); });
    center.addObserver(NotificationNames::SiteImagesDidDownload, this,
                       [picturesChanged](const Notification&) { picturesChanged(); });
    center.addObserver(NotificationNames::DocumentDidChangeEditedState, this,
                       [this](const Notification&) { scheduleRebuild(); });
    if (m_wrapper) {
        connect(m_wrapper.get(), &EditorWrapper::changed, this, &CanvasScene::scheduleRebuild);
        if (QMRFFileHandler* handler = m_wrapper->fileHandler()) {
            m_artworkSource = std::make_shared<CanvasArtworkSource>(handler);
            connect(handler, &QMRFFileHandler::qmrfFileChanged, this, &CanvasScene::scheduleRebuild);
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

CanvasScene::~CanvasScene()
{
    // A drag cut off by the window closing leaves no preview behind.
    if (m_wrapper)
        disconnect(m_wrapper.get(), nullptr, this, nullptr);
    m_handleGestures.reset();
    // Renders still running finish before the pool goes; their results are dropped.
    m_buildLinks.reset();
    m_artworkPool.waitForDone();
}

bool CanvasScene::hasPendingArtwork() const
{
    for (const AsyncArtwork* artwork : m_liveArtwork) {
        if (artwork->isPending() && !artwork->wantedKey().isEmpty())
            return true;
    }
    return false;
}

void CanvasScene::setSelectedPage(qint64 page)
{
    if (page == m_selectedPage)
        return;
    m_selectedPage = page;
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
    for (SiteItem* item : std::as_const(m_siteItems)) {
        if (item->site().miscGraphicFile)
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

void CanvasScene::scheduleRebuild()
{
    m_rebuildTimer.start();
}

void CanvasScene::registerStackingOrder(const QMRFFile& document, int panelIndex)
{
    // Sites the stacking order does not know yet go on top, in panel order.
    // Every build asks it of every site: looked up by id, not along the list.
    const QStringList& order = m_pages.stackingOrder();
    const QSet<QString> known(order.cbegin(), order.cend());
    QStringList unknown;
    for (const auto& site : document.zedocument.greetingCard.panels[panelIndex].sites) {
        if (site.siteUUID && !known.contains(*site.siteUUID))
            unknown.append(*site.siteUUID);
    }
    if (unknown.isEmpty())
        return;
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

void CanvasScene::rebuild()
{
    m_rebuildTimer.stop();
    m_buildLinks = std::make_unique<QObject>();
    // The site items of the last build, by the key their artwork is kept
    // under: a text that draws as it did is kept rather than drawn again.
    QHash<QString, SiteItem*> previousItems;
    for (SiteItem* item : std::as_const(m_siteItems))
        previousItems.insert(siteKey(item->siteID(), panelIndex(), item->siteIndex()), item);
    // The last build's messages and layers go; so do its site items that
    // are not kept. What others placed (the text editor) stays: it follows
    // `rebuilt`.
    qDeleteAll(std::exchange(m_layerItems, {}));
    const QList<SiteItem*> before = m_siteItems;
    QSet<const SiteItem*> kept;
    m_siteItems.clear();
    m_siteItemsByID.clear();
    m_page.reset();

    const double resolution = pointsPerInch * m_zoom;
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    const QMRFFile* document = handler && handler->isFileOpen() && handler->qmrfFile() ? &*handler->qmrfFile() : nullptr;
    const int panelIndex = m_panelForPage ? m_panelForPage(m_selectedPage)
                                          : clampPanelIndex(int(std::max<qint64>(0, m_selectedPage)), document);

    std::optional<PageGeometry> geometry;
    if (document && panelIndex >= 0 && panelIndex < document->zedocument.greetingCard.panels.size()) {
        const auto& card = document->zedocument.greetingCard;
        geometry = PageGeometry::of(card.panels[panelIndex], card.layoutInch, resolution);
    }
    m_canvasSize = geometry ? geometry->canvasSize : QSizeF(8.5, 11) * resolution;
    setSceneRect(QRectF(QPointF(0, 0), m_canvasSize));

    if (document && geometry && panelIndex >= 0 && panelIndex < document->zedocument.greetingCard.panels.size())
        registerStackingOrder(*document, panelIndex);
    const CalendarPageSetup calendar = m_pages.calendar();
    m_content = PanelContent::build(document, m_selectedPage, panelIndex, m_pages.stackingOrder());
    // A page that can be drawn gets its calendar layer; one that cannot keeps its message.
    const bool drawable = m_content.drawsSites();
    m_calendarContent = drawable ? calendarPageContent(calendar) : CalendarPageContent::panel;
    const bool showsPanel = calendarShowsPanelContent(m_calendarContent);

    // The ground stays while it is the same: a new one would draw the whole page again.
    const QRectF groundRect(QPointF(0, 0), m_canvasSize);
    const QBrush groundBrush = m_content.whiteGround ? QBrush(Qt::white) : QBrush(Qt::NoBrush);
    if (!m_ground) {
        m_ground = addRect(groundRect, Qt::NoPen, groundBrush);
        m_ground->setZValue(-1);
        m_ground->setData(ownItemKey, true);
    } else {
        if (m_ground->rect() != groundRect)
            m_ground->setRect(groundRect);
        if (m_ground->brush() != groundBrush)
            m_ground->setBrush(groundBrush);
    }

    switch (m_content.kind) {
    case PanelContent::Kind::noDocument:
        addMessage(m_content.message, QColor(128, 128, 128, 128), 26);
        break;
    case PanelContent::Kind::invalidPanel:
    case PanelContent::Kind::invalidLayout:
        addMessage(m_content.message, Qt::red, 13);
        break;
    case PanelContent::Kind::backPage:
        if (showsPanel) {
            auto* back = new BackPageItem(m_canvasSize, resolution / pointsPerInch);
            back->setData(ownItemKey, true);
            // On the ground, under the page's own sites (from 0 upwards).
            back->setZValue(-0.75);
            addItem(back);
            m_layerItems.append(back);
        }
        [[fallthrough]];
    case PanelContent::Kind::sites: {
        if (!showsPanel || !geometry)
            break;
        auto page = std::make_shared<CanvasPage>();
        page->document = *document;
        page->page = *geometry;
        page->panelIndex = panelIndex;
        page->artwork = m_artworkSource;
        m_page = page;
        QHash<QString, QPointF> positions = m_wrapper->positionManager().sitePositions();
        QHash<QString, AsyncArtwork*> liveArtwork;
        for (int z = 0; z < m_content.drawOrder.size(); ++z) {
            const int siteIndex = m_content.drawOrder[z];
            SiteItem* item = nullptr;
            SiteItem* previous = nullptr;
            if (!m_redrawAll && !previousItems.isEmpty()) {
                const auto& site = document->zedocument.greetingCard.panels[panelIndex].sites[siteIndex];
                previous = previousItems.value(siteKey(site.siteUUID.value_or(QString()), panelIndex, siteIndex));
                if (previous && !kept.contains(previous) && previous->drawsAsNew(*page, siteIndex, m_picturesChanged)) {
                    item = previous;
                    item->keepFor(m_page);
                }
            }
            if (!item) {
                item = new SiteItem(m_page, siteIndex);
                if (previous && !kept.contains(previous))
                    item->takeTextLayout(*previous);
                addItem(item);
            }
            item->setZValue(z);
            kept.insert(item);
            m_siteItems.append(item);
            // A duplicated id names its lowest item, as a search from the bottom finds it.
            if (!item->siteID().isEmpty() && !m_siteItemsByID.contains(item->siteID()))
                m_siteItemsByID.insert(item->siteID(), item);
            const QString artworkKey = siteKey(item->siteID(), panelIndex, item->siteIndex());
            AsyncArtwork* artwork = m_liveArtwork.take(artworkKey);
            if (!artwork)
                artwork = new AsyncArtwork(&m_artworkPool, m_pages.artworkCache() ? *m_pages.artworkCache() : *m_ownArtworkCache, this);
            liveArtwork.insert(artworkKey, artwork);
            item->setLiveArtwork(artwork);
            applyLiveState(item);
            connect(artwork, &AsyncArtwork::shownChanged, m_buildLinks.get(), [item] { item->update(); });
            if (!item->siteID().isEmpty())
                positions.insert(item->siteID(), item->geometry().interactivePosition);
        }
        // Sites gone from the page take their artwork with them.
        qDeleteAll(m_liveArtwork);
        m_liveArtwork = std::move(liveArtwork);
        // Where each site stands on the canvas, for whoever moves them.
        m_wrapper->positionManager().setSitePositions(std::move(positions));
        break;
    }
    }
    if (!m_content.drawsSites()) {
        qDeleteAll(m_liveArtwork);
        m_liveArtwork.clear();
    }
    if (m_calendarContent != CalendarPageContent::panel) {
        auto* layer = new CalendarItem(m_canvasSize, *document, panelIndex, calendar);
        // The site items take their places from 0 upwards: a blank's grid lies
        // on the ground under them, a template's grid over every one.
        layer->setZValue(calendarGridUnderPanel(m_calendarContent) ? -0.5 : std::numeric_limits<int>::max());
        layer->setData(ownItemKey, true);
        addItem(layer);
        m_layerItems.append(layer);
    }
    for (SiteItem* item : before) {
        if (!kept.contains(item))
            delete item;
    }
    m_redrawAll = false;
    m_picturesChanged = false;
    syncHandles();
    publishPreferences();
    emit rebuilt();
}

#include "moc_CanvasScene.cpp"
