/*
 * Builds the content of an editor window, a list of page tiles beside the canvas, and keeps both
 * in step with the document, one selected page and one zoom. Page changes here go through
 * setSelectedPage() and zoom changes through setZoom(), which store the new value and then pass it
 * to the canvas and to listeners. Signals of the file handler lead to rebuildPageList(), which
 * replaces the tiles or only their pictures. Drawing a thumbnail and decoding a picture run on the
 * context's background pool and come back through a QFutureWatcher to the view's thread, where the
 * result is applied.
 */
#include "editor/EditorView.h"

#include "canvas/CanvasAccessibility.h"

#include "canvas/InsertedPicture.h"
#include "canvas/TextEditing.h"

#include "editing/EditingContext.h"
#include "editing/EditorWrapper.h"
#include "editing/ImageFile.h"
#include "editing/MenuState.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMainContentView.h"
#include "editor/ThumbnailView.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QFileInfo>
#include <QIcon>
#include <QFutureWatcher>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

EditorView::EditorView(EditorDocument& document, NotificationCenter& center, SettingsStore& settings,
                       std::function<void()> closeBrowsers, const QString& designName,
                       std::optional<QDate> calendarStartDate, QWidget* parent)
    : QWidget(parent), m_document(document), m_handler(document.handler()), m_center(center), m_settings(settings),
      m_closeBrowsers(std::move(closeBrowsers)), m_designName(designName), m_calendarStartDate(calendarStartDate)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->setAccessibleName(QStringLiteral("Pages and Page"));
    layout->addWidget(split);

    m_pagesPane = new QWidget(split);
    // With a fixed width here and a stretch factor for the canvas alone, widening the window
    // widens only the canvas.
    m_pagesPane->setFixedWidth(pagesPaneWidth);
    m_pagesPane->setAccessibleName(QStringLiteral("Pages"));
    auto* paneLayout = new QVBoxLayout(m_pagesPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    auto* header = new QLabel(QStringLiteral("Pages"), m_pagesPane);
    QFont headline = header->font();
    headline.setBold(true);
    header->setFont(headline);
    header->setAlignment(Qt::AlignCenter);
    header->setContentsMargins(0, 8, 0, 8);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Mid);
    paneLayout->addWidget(header);
    auto* scroll = new QScrollArea(m_pagesPane);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAccessibleName(QStringLiteral("Page List"));
    scroll->verticalScrollBar()->setAccessibleName(QStringLiteral("Page List Scroll Bar"));
    // The frameless list still shows the keyboard's focus: a ring in the
    // focus colour while it has it (Up and Down then walk its pages).
    scroll->setStyleSheet(QStringLiteral("QScrollArea:focus { border: 2px solid palette(highlight); }"));
    auto* tiles = new QWidget(scroll);
    m_tilesLayout = new QVBoxLayout(tiles);
    m_tilesLayout->setContentsMargins(8, 16, 8, 16);
    m_tilesLayout->setSpacing(16);
    // The stretch takes the free height below the tiles. It stays last because rebuildPageList()
    // inserts tile i at position i, ahead of it.
    m_tilesLayout->addStretch(1);
    scroll->setWidget(tiles);
    paneLayout->addWidget(scroll, 1);

    EditorMainContentView::Actions actions;
    actions.pageStats = [this] { return pageStatsText(); };
    actions.zoomIn = [this] { zoomIn(); };
    actions.zoomOut = [this] { zoomOut(); };
    actions.panelForPage = [this](qint64 page) { return getPanelAndSiteIndices(int(page)).panelIndex; };
    m_content = new EditorMainContentView(document, center, std::move(actions), split);
    split->addWidget(m_pagesPane);
    split->addWidget(m_content);
    split->setStretchFactor(1, 1);
    connect(m_content, &EditorMainContentView::zoomRequested, this, &EditorView::setZoom);
    connect(m_content, &EditorMainContentView::scrollViewSizeChanged, this, &EditorView::setScrollViewSize);

    // One change of the document may raise several of these signals; a repeat costs little,
    // because rebuildPageList() keeps the tiles when their number and titles still match.
    connect(&m_handler, &QMRFFileHandler::thumbnailsChanged, this, &EditorView::rebuildPageList);
    connect(&m_handler, &QMRFFileHandler::isFileOpenChanged, this, &EditorView::rebuildPageList);
    connect(&m_handler, &QMRFFileHandler::qmrfFileChanged, this, &EditorView::rebuildPageList);
    installEventHandlers();
    // Has to follow the creation of m_content, since naming the shown page already reaches into
    // its canvas.
    rebuildPageList();
    m_content->setMeasurements(measurements());
    // A unit chosen in Settings shows at once in every open window: the
    // bottom bar, the rulers and the selection's sizes.
    m_settingsObserver = m_settings.observe([this](const QString& key) {
        // With this as its context the call runs on the view's thread: at once when the observer
        // is called there, queued otherwise.
        if (key == QLatin1String("measurements"))
            QMetaObject::invokeMethod(this, [this] { refreshMeasurements(); });
    });
}

EditorView::~EditorView()
{
    // The observer's callback captured this, so it is withdrawn while the view is still whole.
    m_settings.unobserve(m_settingsObserver);
    // The page view goes with the child widgets, once this destructor is done:
    // what it reports on its way out (the text editor ends its edit, which
    // changes the document's edited mark) must find no view that is no
    // longer one.
    disconnect(&m_handler, nullptr, this, nullptr);
    disconnect(m_content, nullptr, this, nullptr);
    disconnect(&m_document.context().panelState(), nullptr, this, nullptr);
    m_center.removeObserver(this);
}

// Points into the handler's own optional, null when that is empty. The pointer holds only until
// the file there is replaced or closed, so it is fetched anew for each use; work on another thread
// takes a snapshot instead.
const QMRFFile* EditorView::document() const
{
    return m_handler.qmrfFile() ? &*m_handler.qmrfFile() : nullptr;
}

QString EditorView::measurements() const
{
    return m_settings.stringValue(QStringLiteral("measurements"), QStringLiteral("Inches"));
}

void EditorView::refreshMeasurements()
{
    // The sync comes first so that the value read next includes what was changed outside the
    // program.
    m_settings.sync();
    m_content->setMeasurements(measurements());
}

void EditorView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The unit is read live: a window coming to the front shows the current one.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshMeasurements();
}

void EditorView::setZoom(double zoom)
{
    // A value equal to the current one ends here, so a canvas that answers setZoom() with a
    // request for the same zoom cannot start a loop.
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    m_content->setZoom(zoom);
    emit zoomChanged(zoom);
    // Every change of the zoom, whatever made it, is announced.
    announceZoom();
}

void EditorView::announceZoom()
{
    // The window names itself: the handles of other windows keep their size.
    m_center.post(NotificationNames::requestZoomChanged, {{QStringLiteral("zoom"), m_zoom}}, window());
}

void EditorView::setScrollViewSize(QSizeF size)
{
    m_scrollViewSize = size;
}

// Expects a valid index of the page list; nothing here clamps it, and the next and previous
// operations check the range themselves. Choosing the page already shown does nothing, so its
// selection and any typing go on.
void EditorView::setSelectedPage(int page)
{
    if (page == m_selectedPage)
        return;
    // The typing on the page left ends there, what was typed kept, and what
    // was selected there is no longer: Cut, Copy and the arcs act only on
    // what the page shown holds.
    m_content->textEditing().commit();
    if (const auto& wrapper = m_document.wrapper(); wrapper && !wrapper->selectionManager().selectedSiteIDs().isEmpty())
        wrapper->selectionManager().deselectAll();
    // Changed only after the commit and the deselection, so whatever those two trigger still finds
    // the page being left as the selected one.
    m_selectedPage = page;
    m_content->setSelectedPage(page);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setSelected(i == page);
    // Listeners run before the canvas is measured again: in their slots selectedPage() is new
    // while physicalCanvasSize() is still that of the page left. The size follows with
    // physicalCanvasSizeChanged, if it differs.
    emit selectedPageChanged(page);
    nameShownPage();
    calculatePhysicalCanvasSize();
    updateMenuPageState();
}

// Measures the panel that holds the selected page, which need not have the same index as the page.
// The canvas and listeners hear of the size only when it differs from the last one.
void EditorView::calculatePhysicalCanvasSize()
{
    const QMRFFile* doc = document();
    const int panel = getPanelAndSiteIndices(m_selectedPage).panelIndex;
    const QSizeF size = EditorPages::physicalCanvasSize(doc, panel, true);
    if (size != m_physicalCanvasSize) {
        m_physicalCanvasSize = size;
        m_content->setPhysicalCanvasSize(size);
        emit physicalCanvasSizeChanged(size);
    }
    // Refreshed even when the size is unchanged: moving between two pages of equal size still
    // changes which panel the page statistics describe.
    m_content->refreshStatus();
}

void EditorView::updateMenuPageState()
{
    // The menus describe the key editor window.
    if (!m_document.isKeyEditor())
        return;
    // The page is passed as a zero-based index beside a count: on the last of four pages the menus
    // get 3 and 4.
    m_document.context().menuState().setCurrentPage(m_selectedPage);
    m_document.context().menuState().setTotalPages(EditorPages::pageCount(document()));
}

void EditorView::zoomIn()
{
    setZoom(EditorZoom::zoomIn(m_zoom));
    // Announces the zoom also when setZoom() returned early because the value stayed the same.
    announceZoom();
}

void EditorView::zoomOut()
{
    setZoom(EditorZoom::zoomOut(m_zoom));
    announceZoom();
}

void EditorView::zoomToFit()
{
    // Relies on both sizes having been measured: they start as 0 by 0 and are filled by
    // calculatePhysicalCanvasSize() and setScrollViewSize().
    setZoom(EditorZoom::zoomToFit(m_physicalCanvasSize, m_scrollViewSize));
    announceZoom();
}

void EditorView::goToNextPanel()
{
    // With four pages the last index is 3, and 3 < 3 fails, so the last page stays selected
    // instead of wrapping round to the first.
    if (m_selectedPage < EditorPages::pageCount(document()) - 1)
        setSelectedPage(m_selectedPage + 1);
}

void EditorView::goToPreviousPanel()
{
    if (m_selectedPage > 0)
        setSelectedPage(m_selectedPage - 1);
}

EditorPages::Indices EditorView::getPanelAndSiteIndices(int index) const
{
    return EditorPages::panelAndSiteIndices(document(), m_handler.isFileOpen(), index);
}

double EditorView::aspectRatio(int panelIndex) const
{
    return EditorPages::aspectRatio(document(), m_handler.isFileOpen(), panelIndex);
}

QString EditorView::pageStatsText() const
{
    // Uses the stored canvas size rather than measuring, so after a change of page or document
    // calculatePhysicalCanvasSize() has to run before the text is right.
    return EditorPages::pageStatsText(document(), m_physicalCanvasSize,
                                      getPanelAndSiteIndices(m_selectedPage).panelIndex, measurements());
}

void EditorView::selectPage(int index)
{
    setSelectedPage(index);
    // setSelectedPage() returns early for the page already shown and then leaves the menus alone;
    // setting the page here covers a click on that tile too.
    if (m_document.isKeyEditor())
        m_document.context().menuState().setCurrentPage(index);
}

QString EditorView::pageTitle(int index) const
{
    const std::optional<QMRFFile>& file = m_handler.qmrfFile();
    return EditorPages::pageTitle(index, EditorPages::isFoldedCard(file ? &*file : nullptr));
}

void EditorView::nameShownPage()
{
    m_content->canvasView().accessibility().setPageName(
        m_handler.isFileOpen() ? pageTitle(m_selectedPage) : QStringLiteral("No File Open"));
}

// Brings the tiles in line with the handler: one per thumbnail of an open file, or a single
// placeholder when none is open. Tiles are replaced only if their number or a title differs,
// otherwise they just get new pictures.
void EditorView::rebuildPageList()
{
    nameShownPage();
    const bool open = m_handler.isFileOpen();
    const QList<QImage>& thumbnails = m_handler.thumbnails();
    const int count = open ? int(thumbnails.size()) : 1;
    // The same tiles stay while only their pictures change.
    bool same = m_tiles.size() == count;
    // Titles are compared because the count alone is not enough: no file and a file with one
    // thumbnail both give a count of 1, but the placeholder's title differs from the page's, so
    // the tile is replaced.
    for (int i = 0; same && i < count; ++i)
        same = m_tiles[i]->title() == (open ? pageTitle(i) : QStringLiteral("No File Open"));
    if (same) {
        refreshTileImages();
        return;
    }
    // Deleting a widget also takes it out of its layout, which leaves just the stretch for the new
    // tiles to be inserted before.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (int i = 0; i < count; ++i) {
        ThumbnailView* tile;
        if (open) {
            tile = new ThumbnailView(thumbnails[i], pageTitle(i), aspectRatio(getPanelAndSiteIndices(i).panelIndex));
            // The index is captured by value and stays right for the life of the tile, as tiles
            // are never reordered, only replaced together.
            connect(tile, &ThumbnailView::clicked, this, [this, i] { selectPage(i); });
        } else {
            QImage placeholder = QIcon::fromTheme(QStringLiteral("text-x-generic")).pixmap(64).toImage();
            tile = new ThumbnailView(placeholder, QStringLiteral("No File Open"), 1.0);
            connect(tile, &ThumbnailView::clicked, this, [this] { setSelectedPage(0); });
        }
        tile->setSelected(i == m_selectedPage);
        m_tilesLayout->insertWidget(i, tile);
        m_tiles.append(tile);
    }
}

void EditorView::refreshTileImages()
{
    if (!m_handler.isFileOpen())
        return;
    const QList<QImage>& thumbnails = m_handler.thumbnails();
    // Bounded by both lists, since the handler's thumbnails can differ in number from the tiles
    // that exist at this moment.
    for (int i = 0; i < m_tiles.size() && i < thumbnails.size(); ++i)
        m_tiles[i]->setImage(thumbnails[i]);
}

// Draws on a worker from a snapshot and stores the result on the view's thread. Page and number
// are fixed at the call, so selecting another page meanwhile does not send the picture to the
// wrong thumbnail.
void EditorView::updateCurrentPageThumbnail()
{
    if (!m_handler.isFileOpen() || !document())
        return;
    const int page = m_selectedPage;
    // Two quick calls get, say, 1 and 2; when render 1 finishes, 1 no longer equals the member's 2
    // and its picture is dropped, whichever of them finishes first.
    const quint64 generation = ++m_thumbnailGeneration;
    const std::shared_ptr<const QMRFFile> snapshot = m_document.snapshot();
    PageSource pages = m_document.pageSource().pages(snapshot, SiteArtwork::Download::never, {},
                                                     DocumentPageSource::OverBudget::shrink);
    // As a child of the view the watcher is destroyed with it, and then the handler below no
    // longer runs. The worker itself holds only the page source and the page number, not the view.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, page, generation] {
        watcher->deleteLater();
        const QImage image = watcher->result();
        // A later render, or a page that changed meanwhile, wins.
        if (generation != m_thumbnailGeneration || image.isNull() || !m_handler.isFileOpen())
            return;
        m_handler.updatePageThumbnail(page, image, [] {});
    });
    // The future is set after connecting, so even a render that finishes at once is still
    // reported.
    watcher->setFuture(QtConcurrent::run(&m_document.context().backgroundPool(),
                                         [pages = std::move(pages), page] { return pages(page, 72.0); }));
}

// Checks the file and picks the target panel at once, reads the picture on a worker, then inserts
// it back on the view's thread. Failures at any of these stages end in imageInsertionFailed with a
// reason.
void EditorView::handleImageInsertion(const QString& filePath,
                                      std::optional<QMRFFile::GreetingCard::Panel::Site::SiteType> kind,
                                      std::optional<QPointF> pivot)
{
    if (!QFileInfo::exists(filePath)) {
        emit imageInsertionFailed(filePath, QStringLiteral("The file does not exist."));
        return;
    }
    // Settled before the read starts: if the user turns to another page meanwhile, the picture
    // still goes to the page that was shown when it was asked for.
    const int panel = getPanelAndSiteIndices(m_selectedPage).panelIndex;
    // Decoding a picture grows with it: it runs on a worker.
    struct Read {
        // Empty when the read failed; error may then hold the reason, and the handler falls back
        // to a general message when it does not. The note matters only after a successful
        // insertion.
        std::optional<ImageFile> picture;
        QString error;
        QString note;
    };
    auto* watcher = new QFutureWatcher<Read>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, filePath, panel, kind, pivot] {
        watcher->deleteLater();
        const Read read = watcher->result();
        if (!read.picture) {
            emit imageInsertionFailed(filePath, read.error.isEmpty() ? QStringLiteral("It is not an image.") : read.error);
            return;
        }
        // Checked again at this point because the document may have changed during the read. The
        // window's undo stack is handed over with the picture.
        if (!m_handler.insertImage(*read.picture, filePath, panel, &m_document.undoStack(), kind, pivot))
            emit imageInsertionFailed(filePath, QStringLiteral("The document has no such page."));
        else if (!read.note.isEmpty())
            emit imageInsertedWithNote(filePath, read.note);
    });
    // Only the path is captured, so the worker touches neither the view nor the document.
    watcher->setFuture(QtConcurrent::run(&m_document.context().backgroundPool(), [filePath] {
        Read read;
        read.picture = InsertedPicture::read(filePath, &read.error, &read.note);
        return read;
    }));
}

void EditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, while appear() is meant for the
    // first. The flag is set before the call, so a show event raised from within appear() does not
    // start it twice.
    if (!m_appeared) {
        m_appeared = true;
        appear();
    }
}

#include "moc_EditorView.cpp"
