#include "editor/EditorMainContentView.h"

#include "canvas/CanvasScene.h"
#include "canvas/TextEditing.h"
#include "canvas/TextEditorItem.h"
#include "editing/EditingContext.h"
#include "editing/EditorWrapper.h"
#include "editing/PanelStateManager.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorBottomBar.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorDocument.h"
#include "editor/EditorPages.h"
#include "editor/GuideView.h"
#include "editor/RulerView.h"
#include "editor/SiteStatsOverlayView.h"
#include "editor/SiteToolbarOverlay.h"
#include "platform/NotificationCenter.h"

#include <QTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

EditorMainContentView::EditorMainContentView(EditorDocument& document, NotificationCenter& center, Actions actions,
                                             QWidget* parent)
    : QWidget(parent), m_document(document), m_center(center), m_actions(std::move(actions))
{
    m_scene = std::make_unique<CanvasScene>(document.wrapper(), center, document.pageSource());
    m_scene->setUndoStackLookup([&document] { return &document.undoStack(); });
    if (m_actions.panelForPage)
        m_scene->setPanelForPage(m_actions.panelForPage);
    m_textEditing = std::make_unique<TextEditing>(*m_scene, document.wrapper(), center,
                                                  [&document] { return &document.undoStack(); });
    connect(m_scene.get(), &CanvasScene::graphicsPickerRequested, this,
            &EditorMainContentView::graphicsPickerRequested);
    connect(m_scene.get(), &CanvasScene::siteTransformsChanged, this,
            [this](const QList<SiteTransformData>& transforms) { m_siteTransforms = transforms; });
    connect(m_scene.get(), &CanvasScene::siteToolbarsChanged, this,
            [this](const QList<SiteToolbarData>& toolbars) {
                m_siteToolbars = toolbars;
                showSiteToolbars();
            });
    connect(m_scene.get(), &CanvasScene::frameImageFailed, this, &EditorMainContentView::frameImageFailed);
    connect(m_scene.get(), &CanvasScene::rebuilt, this, &EditorMainContentView::layOutPage);

    // The upright ruler runs the pane's full height, beside the other ruler
    // and the bottom bar too.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_verticalRuler = new VerticalRulerView(document, this);
    layout->addWidget(m_verticalRuler);
    auto* column = new QWidget(this);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    m_horizontalRuler = new HorizontalRulerView(document, column);
    columnLayout->addWidget(m_horizontalRuler);
    m_editingArea = new QWidget(column);
    auto* editingLayout = new QVBoxLayout(m_editingArea);
    editingLayout->setContentsMargins(0, 0, 0, 0);
    editingLayout->setSpacing(0);
    m_view = new EditorCanvasView(m_scene.get(), m_editingArea);
    m_bottomBar = new EditorBottomBar({m_actions.pageStats, m_actions.zoomIn, m_actions.zoomOut}, m_editingArea);
    editingLayout->addWidget(m_view, 1);
    m_toolbarOverlay = std::make_unique<SiteToolbarOverlay>(*m_view->viewport(), center, [this] {
        // The padded page's corner: the scene's origin less the padding.
        const double pad = EditorZoom::canvasPadding;
        return m_view->viewportTransform().map(QPointF(-pad, -pad));
    });
    m_toolbarOverlay->setDocument(&document.handler());
    connect(m_scene.get(), &CanvasScene::toolbarFocusRequested, m_toolbarOverlay.get(),
            &SiteToolbarOverlay::focusToolbar);
    // The toolbars follow the page as it scrolls and as the view centres it.
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_toolbarOverlay.get(),
            &SiteToolbarOverlay::reposition);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_toolbarOverlay.get(),
            &SiteToolbarOverlay::reposition);
    m_view->viewport()->installEventFilter(this);
    // The visible size is the scroll view's own, whatever scroll bars it shows.
    m_view->installEventFilter(this);
    editingLayout->addWidget(m_bottomBar);
    columnLayout->addWidget(m_editingArea, 1);
    layout->addWidget(column, 1);
    m_siteStats = new SiteStatsOverlayView(document, center);
    // The bottom bar reads out the box of a text as it grows while typed in.
    m_siteStats->setTypingPlacement(
        [editing = QPointer<TextEditing>(m_textEditing.get())](const QString& id) {
            return editing ? editing->typingPlacement(id) : std::nullopt;
        });
    connect(m_textEditing.get(), &TextEditing::typingBoxChanged, m_siteStats, &SiteStatsOverlayView::typingBoxChanged);
    m_bottomBar->setSelectionStatsRow(m_siteStats);
    m_guides = std::make_unique<GuideCanvasView>(*m_view, document, center);
    m_view->viewport()->installEventFilter(this);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &EditorMainContentView::updateRulersAndGuides);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &EditorMainContentView::updateRulersAndGuides);
    connect(&document.context().panelState(), &PanelStateManager::changed, this,
            &EditorMainContentView::updateRulersAndGuides);
    connect(&document, &EditorDocument::opened, m_guides.get(), &GuideCanvasView::followWrapper);
    connect(m_bottomBar, &EditorBottomBar::zoomRequested, this, &EditorMainContentView::zoomRequested);

    // The loading overlay covers the canvas and the bottom bar.
    m_overlay = new QWidget(m_editingArea);
    m_overlay->setAutoFillBackground(true);
    QPalette gray = m_overlay->palette();
    gray.setColor(QPalette::Window, QColor(128, 128, 128));
    m_overlay->setPalette(gray);
    auto* overlayLayout = new QVBoxLayout(m_overlay);
    auto* box = new QWidget(m_overlay);
    box->setObjectName(QStringLiteral("loadingBox"));
    box->setStyleSheet(QStringLiteral("#loadingBox { background: black; border-radius: 10px; }"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(25, 25, 25, 25);
    boxLayout->setSpacing(15);
    auto* spinner = new QProgressBar(box);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(48);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    m_overlayText = new QLabel(box);
    QFont headline = m_overlayText->font();
    headline.setBold(true);
    m_overlayText->setFont(headline);
    m_overlayText->setStyleSheet(QStringLiteral("color: white;"));
    boxLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    boxLayout->addWidget(m_overlayText, 0, Qt::AlignHCenter);
    // A page of many sites is put together over many turns: how far it has
    // come, and a way out that closes the half-opened design.
    m_openingProgress = new QProgressBar(box);
    m_openingProgress->setAccessibleName(QStringLiteral("Opening"));
    m_openingProgress->setTextVisible(false);
    m_openingProgress->setFixedWidth(200);
    m_openingProgress->hide();
    boxLayout->addWidget(m_openingProgress, 0, Qt::AlignHCenter);
    m_cancelOpening = new QPushButton(QStringLiteral("Cancel"), box);
    m_cancelOpening->setAccessibleName(QStringLiteral("Cancel"));
    m_cancelOpening->hide();
    connect(m_cancelOpening, &QPushButton::clicked, this, [this] {
        if (window()->close())
            m_scene->abandonBuild();
    });
    boxLayout->addWidget(m_cancelOpening, 0, Qt::AlignHCenter);
    overlayLayout->addWidget(box, 0, Qt::AlignCenter);
    connect(m_scene.get(), &CanvasScene::buildProgressed, this, [this](qsizetype done, qsizetype total) {
        // Nothing is drawn of a page still being put together: each turn
        // would draw every item made so far. The page as it was stays. One
        // that keeps what was drawn but a few sites draws those as it goes:
        // held back, its end would draw the whole page again for them.
        if (m_scene->buildRedrawsPage()) {
            m_view->viewport()->setUpdatesEnabled(false);
            m_isBuilding = true;
        }
        m_openingProgress->setRange(0, int(std::min<qsizetype>(total, std::numeric_limits<int>::max())));
        m_openingProgress->setValue(int(std::min(done, total)));
        updateOverlay();
    });
    connect(m_scene.get(), &CanvasScene::rebuilt, this, [this] {
        if (m_isBuilding) {
            m_isBuilding = false;
            // The page's first paint draws every item it shows: it waits for
            // a turn of its own, so that the window answers between the
            // build's last step and it rather than after both. A build begun
            // meanwhile keeps the page as it was.
            QTimer::singleShot(0, m_view->viewport(), [this] {
                if (m_isBuilding)
                    return;
                m_view->viewport()->setUpdatesEnabled(true);
                m_view->viewport()->update();
            });
        }
        // The first whole page of the document opened ends its opening.
        if (!m_isFileLoading && m_document.handler().qmrfFile())
            m_isOpening = false;
        updateOverlay();
    });

    QMRFFileHandler& handler = document.handler();
    connect(&handler, &QMRFFileHandler::isFileOpenChanged, this, &EditorMainContentView::updateLoadingState);
    connect(&handler, &QMRFFileHandler::qmrfFileChanged, this, &EditorMainContentView::updateLoadingState);
    // The document's dpi scales the rulers and the guides' labels.
    connect(&handler, &QMRFFileHandler::qmrfFileChanged, this, &EditorMainContentView::updateRulersAndGuides);
    center.addObserver(NotificationNames::SiteImagesDidDownload, this, [this, &handler](const Notification& n) {
        // Another window's pictures say nothing of this one's.
        if (n.object && n.object != &handler)
            return;
        m_isRenderingComplete = true;
        updateOverlay();
    });
    center.addObserver(NotificationNames::ArrangeMenuStateChanged, this, [this](const Notification&) {
        const auto& wrapper = m_document.wrapper();
        m_bottomBar->setShowsSelectionStats(wrapper && !wrapper->selectionManager().selectedSiteIDs().isEmpty());
    });
    center.addObserver(NotificationNames::guideDidChange, this, [this](const Notification&) {
        if (const auto& wrapper = m_document.wrapper())
            emit wrapper->changed();
    });
    updateLoadingState();
    layOutPage();
}

EditorMainContentView::~EditorMainContentView()
{
    // The editor works on the scene's items: it goes first.
    m_textEditing.reset();
    m_guides.reset();
    m_view->viewport()->removeEventFilter(this);
    m_view->removeEventFilter(this);
    m_toolbarOverlay.reset();
    delete m_view;
    m_view = nullptr;
    // A page of many items would be a long pause to delete at once.
    CanvasScene::retire(std::move(m_scene));
}

void EditorMainContentView::setPhysicalCanvasSize(QSizeF size)
{
    if (size == m_physicalCanvasSize)
        return;
    m_physicalCanvasSize = size;
    // A new page waits for the next change of the visible size to be fitted.
    m_initialFitApplied = false;
    layOutPage();
}

void EditorMainContentView::setZoom(double zoom)
{
    m_zoom = zoom;
    m_toolbarOverlay->setZoom(zoom);
    m_bottomBar->setZoom(zoom);
    layOutPage();
}

void EditorMainContentView::setSelectedPage(int page)
{
    m_scene->setSelectedPage(page);
}

void EditorMainContentView::refreshStatus()
{
    m_bottomBar->refreshStatus();
}

void EditorMainContentView::setMeasurements(const QString& measurements)
{
    if (measurements == m_measurements)
        return;
    m_measurements = measurements;
    m_siteStats->setMeasurements(measurements);
    updateRulersAndGuides();
    refreshStatus();
}

QSizeF EditorMainContentView::visibleCanvasSize() const
{
    return m_view->viewport()->size();
}

void EditorMainContentView::updateRulersAndGuides()
{
    if (!m_view || !m_guides)
        return;
    // Shown first: showing a ruler lays the pane out at once, which resizes
    // the canvas and may refit the zoom, each coming back here; the state
    // is read after that, so both rulers get the one that holds now.
    const bool shown = m_document.context().panelState().showRulers();
    for (RulerView* ruler : {static_cast<RulerView*>(m_horizontalRuler), static_cast<RulerView*>(m_verticalRuler)})
        ruler->setVisible(shown);
    RulerView::State state;
    state.zoom = m_zoom;
    state.unit = m_measurements;
    state.scrollOffset = scrollOffset();
    state.contentPadding = EditorZoom::canvasPadding;
    // Qt lays the page out in the viewport, beside the scroll bars.
    state.scrollViewSize = visibleCanvasSize();
    state.canvasSize = m_physicalCanvasSize;
    for (RulerView* ruler : {static_cast<RulerView*>(m_horizontalRuler), static_cast<RulerView*>(m_verticalRuler)}) {
        ruler->setState(state);
        // The dpi is read as it paints.
        ruler->update();
    }
    const QMRFFileHandler& handler = m_document.handler();
    GuideLayoutState guides;
    guides.canvasSize = EditorZoom::effectiveCanvasSize(m_physicalCanvasSize);
    guides.contentPadding = EditorZoom::canvasPadding;
    guides.zoom = m_zoom;
    guides.documentDPI = RulerLayout::documentDPI(handler.qmrfFile() ? &*handler.qmrfFile() : nullptr);
    guides.unit = m_measurements;
    m_guides->setLayoutState(guides);
    m_siteStats->setCanvasSize(m_physicalCanvasSize);
}

QSizeF EditorMainContentView::scrollViewSize() const
{
    return m_view->size();
}

bool EditorMainContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::Resize) {
        updateRulersAndGuides();
        m_toolbarOverlay->reposition();
    }
    if (watched == m_view && event->type() == QEvent::Resize && m_view->isVisible()) {
        const QSizeF available = scrollViewSize();
        if (available != m_lastScrollViewSize) {
            m_lastScrollViewSize = available;
            emit scrollViewSizeChanged(available);
            applyInitialFit(available);
        }
    }
    return QWidget::eventFilter(watched, event);
}

QPointF EditorMainContentView::scrollOffset() const
{
    return QPointF(m_view->horizontalScrollBar()->value() - m_view->horizontalScrollBar()->minimum(),
                   m_view->verticalScrollBar()->value() - m_view->verticalScrollBar()->minimum());
}

QSizeF EditorMainContentView::pageFrameSize() const
{
    const QSizeF page = EditorZoom::effectiveCanvasSize(m_physicalCanvasSize) * m_zoom;
    return page + QSizeF(2 * EditorZoom::canvasPadding, 2 * EditorZoom::canvasPadding);
}

QString EditorMainContentView::overlayText() const
{
    return m_overlay->isHidden() ? QString() : m_overlayText->text();
}

void EditorMainContentView::layOutPage()
{
    if (!m_view)
        return;
    const QMRFFile* document = m_document.handler().qmrfFile() ? &*m_document.handler().qmrfFile() : nullptr;
    double layoutWidth = 0;
    double layoutInch = 0;
    if (document) {
        const auto& card = document->zedocument.greetingCard;
        const int panel = m_actions.panelForPage ? m_actions.panelForPage(m_scene->selectedPage()) : 0;
        if (panel >= 0 && panel < card.panels.size())
            layoutWidth = card.panels[panel].layoutWidth;
        layoutInch = card.layoutInch;
    }
    m_scene->setZoom(EditorZoom::sceneZoom(m_zoom, m_physicalCanvasSize, layoutWidth, layoutInch));
    m_view->setPageSize(EditorZoom::effectiveCanvasSize(m_physicalCanvasSize) * m_zoom);
    updateRulersAndGuides();
    m_toolbarOverlay->reposition();
}

void EditorMainContentView::showSiteToolbars()
{
    if (!m_toolbarOverlay)
        return;
    // The scene reports in its own units, the canvas points × the zoom.
    QList<SiteToolbarData> entries = m_siteToolbars;
    if (m_zoom > 0) {
        for (SiteToolbarData& entry : entries)
            entry.position /= m_zoom;
    }
    m_toolbarOverlay->setEntries(entries);
}

void EditorMainContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(m_editingArea->rect());
}

void EditorMainContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_overlay->setGeometry(m_editingArea->rect());
    // The canvas on screen has drawn what it has.
    m_isRenderingComplete = true;
    updateOverlay();
    m_lastScrollViewSize = scrollViewSize();
    emit scrollViewSizeChanged(m_lastScrollViewSize);
    applyInitialFit(m_lastScrollViewSize);
}

void EditorMainContentView::applyInitialFit(QSizeF available)
{
    if (m_initialFitApplied)
        return;
    const std::optional<double> fit =
        EditorZoom::initialFit(available, EditorZoom::effectiveCanvasSize(m_physicalCanvasSize));
    if (!fit)
        return;
    if (std::abs(m_zoom - *fit) > 0.001 && !std::isinf(*fit)) {
        emit zoomRequested(*fit);
        m_bottomBar->setPickerTag(*fit);
    }
    m_initialFitApplied = true;
}

void EditorMainContentView::updateLoadingState()
{
    const QMRFFileHandler& handler = m_document.handler();
    const bool loading = handler.isFileOpen() && !handler.qmrfFile();
    if (m_isFileLoading && !loading)
        m_isRenderingComplete = false;
    if (loading)
        m_isOpening = true;
    m_isFileLoading = loading;
    updateOverlay();
}

void EditorMainContentView::updateOverlay()
{
    // A page built again later (a zoom, an edit) keeps showing until it is
    // whole; only the opening of a document shows how far it has come.
    const bool building = m_isOpening && m_isBuilding;
    const bool shown = m_isFileLoading || building || !m_isRenderingComplete;
    m_overlayText->setText(m_isFileLoading || building ? QStringLiteral("Opening file...")
                                                       : QStringLiteral("Rendering content..."));
    m_openingProgress->setVisible(building);
    // Until the document is in and its page whole, it can be left.
    m_cancelOpening->setVisible(m_isFileLoading || building);
    m_overlay->setAccessibleName(m_overlayText->text());
    m_overlay->setVisible(shown);
    if (shown)
        m_overlay->raise();
}

#include "moc_EditorMainContentView.cpp"
