#include "canvas/CanvasBuild.h"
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
#include "platform/ExitWorkers.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessMemory.h"
#include "platform/SharedWorkers.h"

#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGuiApplication>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QPointer>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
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

// The items of one page's sites hang under it; it draws nothing of its own
// and takes no clicks.
class PageLayerItem : public QGraphicsItem {
public:
    PageLayerItem() { setFlag(ItemHasNoContents); }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

// What a site's item and artwork are kept under from one build to the next.
QString siteKey(const QString& siteID, int panelIndex, int siteIndex)
{
    return siteID.isEmpty() ? QStringLiteral("%1_%2").arg(panelIndex).arg(siteIndex) : siteID;
}

// A table of a large page is let go on a worker: freeing a hundred thousand
// entries is a pause of its own. What it holds is shared with the items
// (their ids) or is theirs to delete: the worker only frees the table.
template <typename Table>
void releaseOnWorker(Table&& table)
{
    // A small one goes at once.
    if (table.size() < 20'000) {
        Table().swap(table);
        return;
    }
    SharedWorkers::pool().start([table = std::move(table)]() mutable { Table().swap(table); });
}

} // namespace

// The build in hand and the look at the covers go with the scene.
CanvasScene::~CanvasScene()
{
    // A drag cut off by the window closing leaves no preview behind.
    if (m_wrapper)
        disconnect(m_wrapper.get(), nullptr, this, nullptr);
    forgetPublishedPositions();
    m_handleGestures.reset();
    // Work still running finishes before the pool goes; its results are dropped.
    m_buildLinks.reset();
    m_artworkPool.waitForDone();
    // The artwork is the scene's own, not its children (see retireArtwork).
    if (m_build)
        qDeleteAll(m_build->liveArtwork);
    qDeleteAll(m_liveArtwork);
    qDeleteAll(m_retiredArtwork);
    if (--scenesOnThisThread() == 0)
        HandleFrameItem::forgetFrameImages();
}

void CanvasScene::rebuild()
{
    m_rebuildTimer.stop();
    m_buildTimer.stop();
    // So does the measure of the last build's selection.
    m_handleStepTimer.stop();
    m_handlePass.reset();
    // A look at the covers of the last build's items ends with it.
    m_coverStepTimer.stop();
    m_coverPass.reset();
    m_coversEndBuild = false;
    m_buildLinks = std::make_unique<QObject>();
    // Pictures that arrived draw now: the items they belong to may be kept.
    repaintShownArtwork();
    // Files that appeared or changed on disk are seen by the page built now.
    m_artworkPass->forget();
    auto build = std::make_unique<Build>();
    build->redrawAll = std::exchange(m_redrawAll, false);
    build->picturesChanged = std::exchange(m_picturesChanged, false);
    // The site items of the last build, by the key their artwork is kept
    // under: a text that draws as it did is kept rather than drawn again. A
    // build cut short leaves items of both builds; its own come last and win.
    if (m_build) {
        for (SiteItem* item : std::as_const(m_build->before)) {
            if (!m_build->kept.contains(item))
                build->before.append(item);
        }
        // The artwork its items took goes back with the rest.
        for (auto it = m_build->liveArtwork.cbegin(); it != m_build->liveArtwork.cend(); ++it)
            m_liveArtwork.insert(it.key(), it.value());
        m_build.reset();
    }
    if (build->before.isEmpty())
        build->before = std::exchange(m_siteItems, {});
    else
        build->before += std::exchange(m_siteItems, {});
    build->previousPanel = panelIndex();
    const std::optional<PageGeometry> previousGeometry =
        m_page ? std::optional<PageGeometry>(m_page->page) : std::nullopt;
    // The last build's messages and layers go; so do its site items that
    // are not kept. What others placed (the text editor) stays: it follows
    // `rebuilt`.
    qDeleteAll(std::exchange(m_layerItems, {}));
    releaseOnWorker(std::exchange(m_siteItemsByID, {}));
    m_page.reset();

    const double resolution = pointsPerInch * m_zoom;
    QMRFFileHandler* handler = m_wrapper ? m_wrapper->fileHandler() : nullptr;
    const QMRFFile* document = handler && handler->isFileOpen() && handler->qmrfFile() ? &*handler->qmrfFile() : nullptr;
    const int panelIndex = m_panelForPage ? m_panelForPage(m_selectedPage)
                                          : clampPanelIndex(int(std::max<qint64>(0, m_selectedPage)), document);
    m_pageLayer = pageLayer(panelIndex);
    // Items of sites gone that are still waiting to be deleted serve the
    // sites that come back (a deletion undone, the page shown again) as the
    // last build's do; the scene takes each item it deletes out of lists as
    // long as all its items, so an item kept is much cheaper than one
    // deleted and one made. Those of another page stay where they wait, and
    // so do those of sites without an id: they are known by their place,
    // which may have changed since. They come first: an item of the last
    // build for the same id wins.
    if (!m_retired.isEmpty()) {
        QList<SiteItem*> before;
        before.reserve(build->before.size() + m_retired.size());
        QList<SiteItem*> left;
        for (SiteItem* item : std::as_const(m_retired)) {
            if (item->siteID().isEmpty() || item->parentItem() != m_pageLayer)
                left.append(item);
            else
                before.append(item);
        }
        // Those taken back show again.
        build->redrawn += before.size();
        before += build->before;
        build->before = std::move(before);
        m_retired = std::move(left);
    }

    std::optional<PageGeometry> geometry;
    if (document && panelIndex >= 0 && panelIndex < document->zedocument.greetingCard.panels.size()) {
        const auto& card = document->zedocument.greetingCard;
        geometry = PageGeometry::of(card.panels[panelIndex], card.layoutInch, resolution);
    }
    // A selection of many may have been moved or changed on the canvas
    // before the build began: their items are drawn anew before it makes any.
    const bool fewSelected =
        !m_wrapper || m_wrapper->selectionManager().selectedSiteIDs().size() <= itemsRedrawnAsBuilt;
    build->samePage = previousGeometry && geometry && *previousGeometry == *geometry
                      && build->previousPanel == panelIndex && !build->redrawAll && fewSelected;
    m_canvasSize = geometry ? geometry->canvasSize : QSizeF(8.5, 11) * resolution;
    setSceneRect(QRectF(QPointF(0, 0), m_canvasSize));

    const bool panelExists =
        document && panelIndex >= 0 && panelIndex < document->zedocument.greetingCard.panels.size();
    const bool registers = panelExists && geometry;
    const qsizetype siteCount =
        panelExists ? document->zedocument.greetingCard.panels[panelIndex].sites.size() : 0;
    // A page of many sites is put in order over turns of its own.
    const bool spread = siteCount > itemsPerBuildStep;
    if (registers && !spread)
        registerStackingOrder(*document, panelIndex);
    const CalendarPageSetup calendar = m_pages.calendar();
    if (spread) {
        m_content = PanelContent::outline(document, m_selectedPage, panelIndex);
        build->stage = Build::Stage::ordering;
        build->registers = registers;
        build->document = *document;
    } else {
        m_content = PanelContent::build(document, m_selectedPage, panelIndex, m_pages.stackingOrder(), false,
                                        &m_contentMemo);
    }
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
        page->artworkPass = m_artworkPass;
        page->coversChanged = [scene = QPointer<CanvasScene>(this)] {
            if (scene)
                scene->scheduleCoverUpdate();
        };
        m_page = page;
        break;
    }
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
    if (build->stage == Build::Stage::items) {
        if (build->before.size() > itemsPerIndexStep)
            indexPreviousOfPage(*build);
        else
            indexPrevious(*build, build->before.size());
        reserveItems(*build);
    }
    m_build = std::move(build);
    // A page of a few hundred sites is built at once; a larger one a slice
    // per turn of the event loop, so that the program answers while it
    // grows, and the others follow.
    if (spread) {
        emit buildProgressed(0, siteCount);
        startOrdering();
        m_buildTimer.start();
        return;
    }
    continueBuild();
}

namespace {

// A page's order as a worker works it out.
struct Ordered {
    PanelContent::Memo memo;
    // Ids the stacking order lacks: the order is worked out again once they are in it.
    QStringList missing;
    QList<int> drawOrder;
};

} // namespace

void CanvasScene::startOrdering()
{
    Build& build = *m_build;
    // Copies, shared until written: the worker reads them while the page
    // answers, and its memo comes back to be kept.
    auto work = [memo = m_contentMemo, document = build.document, content = m_content,
                 order = m_pages.stackingOrder(), registers = build.registers]() mutable {
        Ordered ordered;
        if (registers)
            ordered.missing = memo.missingFromOrder(
                document.zedocument.greetingCard.panels[content.panelIndex].sites, order);
        if (ordered.missing.isEmpty()) {
            content.orderSites(document, order, false, &memo);
            ordered.drawOrder = std::move(content.drawOrder);
        }
        ordered.memo = std::move(memo);
        return ordered;
    };
    // Gone with the build: a build begun again drops what this one asked.
    whenFinished(QtConcurrent::run(&m_artworkPool, std::move(work)), m_buildLinks.get(),
                 [this](const QFuture<Ordered>& future) {
                     if (!m_build || m_build->stage != Build::Stage::ordering || future.resultCount() == 0)
                         return;
                     Ordered ordered = future.result();
                     m_contentMemo = std::move(ordered.memo);
                     if (!ordered.missing.isEmpty()) {
                         putOnTop(ordered.missing);
                         // Once more from the order that has them, unless the build was begun again.
                         if (m_build && m_build->stage == Build::Stage::ordering) {
                             m_build->registers = false;
                             startOrdering();
                         }
                         return;
                     }
                     m_content.drawOrder = std::move(ordered.drawOrder);
                     m_build->document = QMRFFile();
                     m_build->ordered = true;
                     continueBuild();
                 });
}

void CanvasScene::indexPrevious(Build& build, qsizetype count)
{
    if (build.indexed == 0)
        build.previousItems.reserve(build.before.size());
    const qsizetype end = std::min(build.before.size(), build.indexed + count);
    for (; build.indexed < end; ++build.indexed) {
        SiteItem* item = build.before[build.indexed];
        if (item->parentItem() != m_pageLayer)
            continue;
        build.previousItems.insert(siteKey(item->siteID(), build.previousPanel, item->siteIndex()), item);
    }
}

void CanvasScene::indexPreviousOfPage(Build& build)
{
    // A page of a few sites after one of many (all deleted but a few): only
    // the items that may serve its sites are worth a place in the table.
    build.indexed = build.before.size();
    if (!m_page)
        return;
    const int panelIndex = m_page->panelIndex;
    const auto& sites = m_page->document.zedocument.greetingCard.panels[panelIndex].sites;
    QSet<QString> wanted;
    wanted.reserve(m_content.drawOrder.size());
    for (const int siteIndex : std::as_const(m_content.drawOrder))
        wanted.insert(siteKey(sites[siteIndex].siteUUID.value_or(QString()), panelIndex, siteIndex));
    if (wanted.isEmpty())
        return;
    for (SiteItem* item : std::as_const(build.before)) {
        if (item->parentItem() != m_pageLayer)
            continue;
        // The key of an item without an id is made only for those: the others' is their id.
        const QString key = item->siteID().isEmpty()
                                ? siteKey(QString(), build.previousPanel, item->siteIndex())
                                : item->siteID();
        if (wanted.contains(key))
            build.previousItems.insert(key, item);
    }
}

void CanvasScene::reserveItems(Build& build)
{
    // The tables of a build are made large enough at once: grown as it goes,
    // each would copy itself whole several times over.
    const qsizetype total = buildTotal();
    build.kept.reserve(total);
    build.positions.reserve(total);
    build.liveArtwork.reserve(total);
    m_siteItems.reserve(total);
    m_siteItemsByID.reserve(total);
}

qsizetype CanvasScene::buildTotal() const
{
    return m_page ? m_content.drawOrder.size() : 0;
}

void CanvasScene::continueBuild()
{
    if (!m_build)
        return;
    Build& build = *m_build;
    QElapsedTimer clock;
    clock.start();
    if (build.stage == Build::Stage::ordering) {
        if (build.indexed < build.before.size()) {
            // As many as fit in a short turn, however slow the machine.
            const qsizetype last = std::min(build.before.size(), build.indexed + itemsPerIndexStep);
            while (build.indexed < last && clock.elapsed() < buildStepMs)
                indexPrevious(build, std::min<qsizetype>(1000, last - build.indexed));
            m_buildTimer.start();
            return;
        }
        // The worker ordering the page goes on with the build once it is done.
        if (!build.ordered)
            return;
        reserveItems(build);
        build.stage = Build::Stage::items;
    }
    const qsizetype total = buildTotal();
    qsizetype end = std::min(total, build.next + itemsPerBuildStep);
    if (m_page) {
        const std::shared_ptr<const CanvasPage> page = m_page;
        const int panelIndex = page->panelIndex;
        const auto& sites = page->document.zedocument.greetingCard.panels[panelIndex].sites;
        for (; build.next < end; ++build.next) {
            const int z = int(build.next);
            const int siteIndex = m_content.drawOrder[z];
            SiteItem* item = nullptr;
            SiteItem* previous = nullptr;
            // On a page of many items each one the scene takes out costs it a
            // walk through all the others: an old item serves anew, even when
            // everything is to be drawn again.
            const bool large = total > itemsPerBuildStep;
            if ((large || !build.redrawAll) && !build.previousItems.isEmpty()) {
                const auto& site = sites[siteIndex];
                previous = build.previousItems.value(siteKey(site.siteUUID.value_or(QString()), panelIndex, siteIndex));
                if (previous && build.kept.contains(previous))
                    previous = nullptr;
                if (previous && !build.redrawAll && previous->drawsAsNew(*page, siteIndex, build.picturesChanged)) {
                    item = previous;
                    item->keepFor(page);
                }
            }
            if (!item) {
                const bool replaces = previous != nullptr;
                if (replaces && large) {
                    item = previous;
                    item->renewFor(page, siteIndex, !build.redrawAll);
                } else {
                    item = new SiteItem(page, siteIndex);
                    if (replaces)
                        item->takeTextLayout(*previous);
                    // Into the scene under the page's layer, never among
                    // the top-level items on the way.
                    item->setParentItem(m_pageLayer);
                }
                // A large page shows its items as the look at the covers
                // finds them uncovered, from the top down.
                item->setVisible(total <= itemsPerBuildStep);
                ++build.redrawn;
            } else if (item->zValue() != z) {
                ++build.redrawn;
            }
            item->setZValue(z);
            build.kept.insert(item);
            m_siteItems.append(item);
            // A duplicated id names its lowest item, as a search from the bottom finds it.
            if (!item->siteID().isEmpty() && !m_siteItemsByID.contains(item->siteID()))
                m_siteItemsByID.insert(item->siteID(), item);
            const QString artworkKey = siteKey(item->siteID(), panelIndex, item->siteIndex());
            AsyncArtwork* artwork = m_liveArtwork.take(artworkKey);
            if (!artwork && !m_retiredArtwork.isEmpty()) {
                // A site back before its artwork went (a deletion undone).
                artwork = m_retiredArtwork.take(artworkKey);
                if (artwork)
                    artwork->blockSignals(false);
            }
            // An item hidden until the covers are known gets its artwork
            // if they show it (giveArtwork). Its layer may be hidden still.
            if (!artwork && (total <= itemsPerBuildStep || item->isVisibleTo(item->parentItem())))
                artwork = makeArtwork();
            if (artwork)
                build.liveArtwork.insert(artworkKey, artwork);
            item->setLiveArtwork(artwork);
            applyLiveState(item);
            if (!item->siteID().isEmpty())
                build.positions.insert(item->siteID(), item->geometry().interactivePosition);
            // Each turn the scene walks all its items for those to draw
            // again: a page of very many, mostly taken over at little cost
            // each (a deletion undone), takes more of them in a turn as long
            // as it stays short.
            if (build.next + 1 == end && end < total && total > itemsPerLongBuildStep
                && clock.elapsed() < buildStepMs)
                end = std::min(total, end + itemsPerBuildStep);
        }
    }
    if (build.next < total) {
        emit buildProgressed(build.next, total);
        m_buildTimer.start();
        return;
    }
    finishBuild();
}

void CanvasScene::finishBuild()
{
    const std::unique_ptr<Build> build = std::move(m_build);
    const bool manyBefore = build->before.size() > itemsPerLongBuildStep;
    // Sites gone from the page take their artwork with them.
    retireArtwork(std::exchange(m_liveArtwork, {}));
    if (m_page) {
        m_liveArtwork = std::move(build->liveArtwork);
        // Where each site stands on the canvas, for whoever moves them: this
        // page's sites alone, so that none outlives the page.
        m_publishedPositions = build->positions;
        m_wrapper->positionManager().setSitePositions(std::move(build->positions));
    }
    // Items of sites gone from the page. The scene keeps its items in a list
    // sorted by address and takes each one out of it as it is deleted:
    // deleted from the lowest address up, each comes from as near the front
    // of what is left as can be.
    for (SiteItem* item : std::as_const(build->before)) {
        if (!build->kept.contains(item))
            m_retired.append(item);
    }
    releaseOnWorker(std::move(build->previousItems));
    releaseOnWorker(std::move(build->kept));
    releaseOnWorker(std::move(build->before));
    putAwayRetired();
    // The build is whole once it is known which of its items show. After a
    // page of very many, that is looked at on the next turn: this one has
    // put them all away.
    m_coversEndBuild = true;
    if (manyBefore)
        scheduleCoverUpdate();
    else
        updateCovers();
}

QGraphicsItem* CanvasScene::pageLayer(int panelIndex)
{
    QGraphicsItem*& layer = m_pageLayers[panelIndex];
    if (!layer) {
        layer = new PageLayerItem;
        layer->setData(ownItemKey, true);
        // Hidden until its page's build is whole: the page shown before
        // stays drawn meanwhile.
        layer->setVisible(m_pageLayers.size() == 1);
        addItem(layer);
    }
    return layer;
}

void CanvasScene::putAwayRetired()
{
    // Those left for later turns no longer show nor take clicks meanwhile:
    // the page's own one by one, another page's with their layer, hidden
    // at once. Those of the page a build takes back it shows again.
    for (SiteItem* item : std::as_const(m_retired)) {
        if (item->parentItem() == m_pageLayer)
            item->setVisible(false);
    }
    for (QGraphicsItem* layer : std::as_const(m_pageLayers))
        layer->setVisible(layer == m_pageLayer);
    // How many go at once depends on the time each takes.
    std::sort(m_retired.begin(), m_retired.end(), std::less<>());
    deleteRetired();
}

void CanvasScene::dropOtherPageLayers()
{
    // Every item of another page was retired, and has been deleted.
    for (auto it = m_pageLayers.begin(); it != m_pageLayers.end();) {
        if (it.value() == m_pageLayer) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_pageLayers.erase(it);
    }
}

void CanvasScene::repaintShownArtwork()
{
    if (m_artworkShown.isEmpty())
        return;
    for (SiteItem* item : std::as_const(m_siteItems)) {
        if (item->isVisible() && m_artworkShown.contains(item->liveArtwork()))
            item->update();
    }
    m_artworkShown.clear();
}

AsyncArtwork* CanvasScene::makeArtwork()
{
    // No child of the scene: a QObject parent takes each child out of its
    // list of children as it goes, a search through the thousands of others
    // on a large page.
    auto* artwork = new AsyncArtwork(&m_artworkPool, artworkCache());
    // A picture that arrives may hide what lies under it, or no longer: the
    // item showing it draws again once that is known, if it shows. One hook
    // per artwork, kept across builds: a page of many sites would otherwise
    // make and undo one per item at each build. A hook, not a link to its
    // signal, which would cost a few hundred bytes an artwork; the scene
    // deletes every artwork it made before it goes.
    artwork->setOnShown([this, artwork] {
        if (m_leaving)
            return;
        m_artworkShown.insert(artwork);
        scheduleCoverUpdate();
    });
    return artwork;
}

void CanvasScene::giveArtwork(SiteItem& item)
{
    if (item.liveArtwork() || !m_page)
        return;
    AsyncArtwork* artwork = makeArtwork();
    m_liveArtwork.insert(siteKey(item.siteID(), m_page->panelIndex, item.siteIndex()), artwork);
    item.setLiveArtwork(artwork);
}

void CanvasScene::retireArtwork(QHash<QString, AsyncArtwork*> artwork)
{
    if (artwork.isEmpty())
        return;
    // A scene that leaves takes nothing back and draws nothing more: what
    // still arrives for its artwork is ignored (see the artwork's hook),
    // rather than a walk through all of it in the turn of the close.
    if (!m_leaving) {
        for (AsyncArtwork* gone : std::as_const(artwork)) {
            // Until it is taken back, what it would show draws nothing.
            if (!m_artworkShown.isEmpty())
                m_artworkShown.remove(gone);
            gone->blockSignals(true);
        }
    }
    if (m_retiredArtwork.isEmpty()) {
        m_retiredArtwork = std::move(artwork);
        return;
    }
    m_retiredArtwork.reserve(m_retiredArtwork.size() + artwork.size());
    for (auto it = artwork.cbegin(); it != artwork.cend(); ++it) {
        // One kept under the same key before goes now.
        AsyncArtwork*& kept = m_retiredArtwork[it.key()];
        delete kept;
        kept = it.value();
    }
    releaseOnWorker(std::move(artwork));
}

void CanvasScene::retire(std::unique_ptr<CanvasScene> scene)
{
    if (!scene)
        return;
    // A page of a few sites goes at once, as it always has.
    const qsizetype items =
        scene->m_siteItems.size() + scene->m_retired.size() + (scene->m_build ? scene->m_build->before.size() : 0);
    if (items <= itemsPerRetireStep)
        return;
    CanvasScene* retiring = scene.release();
    retiring->leaveDocument();
    // A process that ends meanwhile takes the rest at once, while the
    // application (the pictures' and fonts' owner) is still there.
    ExitWorkers::add([left = QPointer<CanvasScene>(retiring)](QDeadlineTimer) {
        delete left.data();
        return true;
    });
    // Its first step too waits for the next turn: the close that let it go
    // has its own work in this one.
    retiring->m_retireTimer.start();
}

void CanvasScene::leaveDocument()
{
    m_leaving = true;
    abandonBuild();
    m_rebuildTimer.stop();
    m_coverTimer.stop();
    // Nothing of the document or the window reaches the scene any more:
    // neither their signals nor the application's notifications.
    m_center.removeObserver(this);
    if (m_wrapper) {
        disconnect(m_wrapper.get(), nullptr, this, nullptr);
        disconnect(&m_wrapper->selectionManager(), nullptr, this, nullptr);
        if (QMRFFileHandler* handler = m_wrapper->fileHandler())
            disconnect(handler, nullptr, this, nullptr);
    }
    disconnect(&m_pages, nullptr, this, nullptr);
    if (qGuiApp)
        disconnect(qGuiApp, nullptr, this, nullptr);
    if (m_artworkSource)
        m_artworkSource->setPicturesArrived(this, [] {});
    // The gestures, requests and lookups that hold the document or the
    // window go with them; so does work queued for the artwork, and what
    // runs of it ends before the document it draws from.
    m_handleGestures.reset();
    m_handlePass.reset();
    delete std::exchange(m_requests, nullptr);
    m_undoStackLookup = {};
    m_panelForPage = {};
    m_frameImageChooser = {};
    m_buildLinks.reset();
    m_artworkPool.clear();
    m_artworkPool.waitForDone();
    forgetPublishedPositions();
    m_wrapper.reset();
    // Every site item waits with those already gone; the artwork with theirs.
    m_retired += std::exchange(m_siteItems, {});
    releaseOnWorker(std::exchange(m_siteItemsByID, {}));
    std::sort(m_retired.begin(), m_retired.end(), std::less<>());
    retireArtwork(std::exchange(m_liveArtwork, {}));
    m_artworkShown.clear();
    qDeleteAll(std::exchange(m_layerItems, {}));
}

void CanvasScene::forgetPublishedPositions()
{
    // The table is the application's: left behind, it would keep every
    // site id of a closed design, and the memory around it, for good.
    if (m_wrapper)
        releaseOnWorker(m_wrapper->positionManager().forgetSitePositions(std::exchange(m_publishedPositions, {})));
    else
        releaseOnWorker(std::exchange(m_publishedPositions, {}));
}

void CanvasScene::deleteRetired()
{
    // Each item deleted costs the scene a walk through its lists of items:
    // a turn deletes what fits in a few milliseconds, however large the page.
    QElapsedTimer clock;
    clock.start();
    qsizetype count = 0;
    const qsizetype most = std::min(m_retired.size(), itemsPerRetireStep);
    while (count < most) {
        // The first of a page of many each cost the scene a long walk: the
        // clock is looked at every few.
        const qsizetype end = std::min(most, count + 4);
        qDeleteAll(m_retired.cbegin() + count, m_retired.cbegin() + end);
        count = end;
        if (clock.elapsed() >= retireStepMs)
            break;
    }
    m_retired.remove(0, count);
    if (m_retired.isEmpty() && !m_build)
        dropOtherPageLayers();
    // The artwork of sites gone, in the same few milliseconds. Not while a
    // build goes on: it takes back the artwork of the sites that came back
    // (a deletion undone), and hands what it leaves here once it ends.
    const bool artworkWaits = m_build != nullptr;
    auto artwork = m_retiredArtwork.begin();
    for (qsizetype n = 0; !artworkWaits && n < artworkPerRetireStep && artwork != m_retiredArtwork.end(); ++n) {
        if (n % 64 == 63 && clock.elapsed() >= retireStepMs)
            break;
        delete artwork.value();
        artwork = m_retiredArtwork.erase(artwork);
    }
    if (!m_retired.isEmpty() || (!m_retiredArtwork.isEmpty() && !artworkWaits)) {
        m_retireTimer.start();
        return;
    }
    if (m_leaving) {
        // The document the page drew from is let go where its freeing makes
        // no pause: the document alone, the rest of the page is the main
        // thread's (its artwork source among it).
        auto document = std::make_shared<QMRFFile>(m_page ? m_page->document : QMRFFile());
        m_page.reset();
        // Then the memory the page held goes back to the system, in one sweep
        // on a worker, rather than whenever the allocator's own thread gets
        // round to it: in a process idle after the close, that thread may
        // sleep through it for good. The sweep waits for the scene itself to
        // be gone, with what it holds to the end (its index of the items, its
        // tables: a hundred megabytes for a page of a hundred thousand
        // sites): a turn after its deletion. Ahead of it, on a worker that
        // ran first, it left all that to the allocator's thread.
        QObject* const application = QCoreApplication::instance();
        const auto release = [document] {
            SharedWorkers::pool().start([document] {
                *document = QMRFFile();
                ProcessMemory::returnFreedMemoryWithoutStalling();
            });
        };
        if (application)
            connect(this, &QObject::destroyed, application, release, Qt::QueuedConnection);
        else
            release();
        deleteLater();
    }
}

void CanvasScene::announceBuilt()
{
    m_coversEndBuild = false;
    if (wantsHandlePass()) {
        beginHandlePass();
        return;
    }
    syncHandles();
    publishPreferences();
    emit rebuilt();
}

void CanvasScene::abandonBuild()
{
    // A change that arrived meanwhile begins no build of its own either.
    m_rebuildTimer.stop();
    m_buildTimer.stop();
    m_coverStepTimer.stop();
    m_coverPass.reset();
    m_coversEndBuild = false;
    m_handleStepTimer.stop();
    m_handlePass.reset();
    if (!m_build)
        return;
    const std::unique_ptr<Build> build = std::move(m_build);
    // The artwork its items took goes with the scene, as they do.
    for (auto it = build->liveArtwork.cbegin(); it != build->liveArtwork.cend(); ++it)
        m_liveArtwork.insert(it.key(), it.value());
    // The items it made are the page's now; the last build's it did not take
    // over are known to nothing else, so they go as a finished build's do
    // rather than stay drawn and clicked under the new ones.
    for (SiteItem* item : std::as_const(build->before)) {
        if (!build->kept.contains(item))
            m_retired.append(item);
    }
    releaseOnWorker(std::move(build->previousItems));
    releaseOnWorker(std::move(build->kept));
    releaseOnWorker(std::move(build->before));
    putAwayRetired();
}

bool CanvasScene::buildRedrawsPage() const
{
    return m_build && (!m_build->samePage || m_build->redrawn > itemsRedrawnAsBuilt);
}

bool CanvasScene::isBuilding() const
{
    // A change just made builds the page on the next turn of the loop: until
    // then the items and the selection's frames are still those of before.
    return m_build != nullptr || m_rebuildTimer.isActive() || m_coversEndBuild || m_handlePass != nullptr;
}
