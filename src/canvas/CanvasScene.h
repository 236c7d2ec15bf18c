#pragma once

#include "calendar/CalendarLayer.h"
#include "canvas/HandleItems.h"
#include "canvas/PanelContent.h"
#include "canvas/SiteHandles.h"
#include "canvas/SitePreferences.h"
#include "canvas/SiteRequests.h"

#include <QGraphicsScene>
#include <QHash>
#include <QList>
#include <QSet>
#include <QPointer>
#include <QSizeF>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <optional>
#include <memory>

class AsyncArtwork;
class ArtworkCache;
class ArtworkPass;
class DocumentPageSource;
class EditorWrapper;
class HandleGestures;
class HandleItem;
class NotificationCenter;
class QGraphicsItem;
class QGraphicsRectItem;
class QMenu;
class QMimeData;
class QUrl;
class QUndoStack;
class CanvasArtworkSource;
class SiteItem;
struct CanvasPage;

// The page canvas: one page of an open document as a scene in canvas units
// (72 x zoom per inch), with one item per site over the page's ground, or the
// back page of a folded card, or the page's message when there is nothing to
// draw. It is built again whenever the document is opened or replaced, its
// edited state changes, the pictures of an open have all arrived, a refresh is
// requested, or the wrapper announces a change (selection, panel state); a
// single site picture that arrives only draws the sites that show one again.
class CanvasScene : public QGraphicsScene {
    Q_OBJECT
public:
    // The panel a page shows; by default the page clamped into the document.
    using PanelForPage = std::function<int(qint64 page)>;
    // The undo stack of the key editor window, which every edit made on the
    // canvas is registered with; none: edits register no step.
    using UndoStackLookup = std::function<QUndoStack*()>;

    // `pages` is the window's page source: the document's stacking order,
    // its calendar and the artwork cache; it must outlive the scene.
    CanvasScene(std::shared_ptr<EditorWrapper> wrapper, NotificationCenter& center, DocumentPageSource& pages,
                QObject* parent = nullptr);
    ~CanvasScene() override;

    qint64 selectedPage() const { return m_selectedPage; }
    void setSelectedPage(qint64 page);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void setPanelForPage(PanelForPage panelForPage);

    // The page's size in canvas units; Letter while no document is open.
    QSizeF canvasSize() const { return m_canvasSize; }
    const PanelContent& content() const { return m_content; }
    // The site items, bottom first.
    const QList<SiteItem*>& siteItems() const { return m_siteItems; }

    // Builds the page anew now (the triggers above do it on the next turn of
    // the event loop, once however many arrive). A page of more sites than
    // one step makes is built a step per turn of the event loop: `rebuilt`
    // follows once it is whole, `buildProgressed` after each step before.
    void rebuild();
    void scheduleRebuild();
    static constexpr qsizetype itemsPerBuildStep = 400;
    // A page of more sites than this goes on with more steps in the same
    // turn while the turn has taken less than buildStepMs.
    static constexpr qsizetype itemsPerLongBuildStep = 10 * itemsPerBuildStep;
    static constexpr qint64 buildStepMs = 15;
    static constexpr qsizetype itemsPerCoverStep = 2000;
    // Items of sites gone from the page are deleted at most this many per
    // turn, and for about retireStepMs: the scene takes each out of lists as
    // long as all its items. Until then the next build may take them back.
    static constexpr qsizetype itemsPerRetireStep = 1000;
    static constexpr qint64 retireStepMs = 12;
    static constexpr qsizetype artworkPerRetireStep = 5000;
    // True while items or artwork of sites gone from the page wait to be deleted.
    bool isRetiring() const { return !m_retired.isEmpty() || !m_retiredArtwork.isEmpty(); }
    // The scene of a window that closes. One whose items all go in a step
    // goes at once; a larger one lets go of its document, its window and
    // its workers now, deletes its items over turns of the event loop as
    // above, and then itself; what it held of the document is let go on a
    // worker, and the memory freed handed back to the system there. The
    // document and the window may go as soon as this returns.
    static void retire(std::unique_ptr<CanvasScene> scene);
    static constexpr qsizetype itemsPerIndexStep = 20000;
    static constexpr qsizetype itemsPerHandleStep = 5000;
    // True while a build goes on over turns of the event loop, or one is
    // waiting for the next turn (after a change of the document or of the
    // selection); until it is whole, the site items are those of the page's
    // bottom part, and the selection's frames those of the last build.
    bool isBuilding() const;
    // True while the build under way draws much of the page anew: another
    // page or zoom, more than itemsRedrawnAsBuilt of its sites selected (they
    // may all have moved), changed, shown again or put at another depth. Its view had better keep showing
    // the page as it was until it is whole, then draw it all at once. A build
    // that keeps the rest as drawn (one site moved) may be shown as it goes:
    // only the places of the sites it changes are drawn again.
    bool buildRedrawsPage() const;
    static constexpr qsizetype itemsRedrawnAsBuilt = 64;
    // Stops the build going on where it is, for a window that closes on a
    // half-made page: no step follows, and nothing is announced.
    void abandonBuild();
    // Shows the sites wholly under opaque shapes above them again, or hides
    // them, after what covers them moved, changed or arrived (on the next
    // turn of the event loop, once however many changes come); at once.
    void scheduleCoverUpdate();
    void updateCovers();
    // Draws again the sites that show a picture, which may have arrived.
    void repaintPictures();
    // Draws the whole page again, the texts' kept drawings dropped: a font
    // registered or removed may change how any text looks.
    void repaintForFonts();

    // --- Interaction (SiteItemGestures.cpp, CanvasReactions.cpp) -------------

    void setUndoStackLookup(UndoStackLookup lookup) { m_undoStackLookup = std::move(lookup); }
    QUndoStack* undoStack() const { return m_undoStackLookup ? m_undoStackLookup() : nullptr; }
    NotificationCenter& notificationCenter() const { return m_center; }
    std::shared_ptr<EditorWrapper> wrapper() const { return m_wrapper; }
    SiteRequests& requests() const { return *m_requests; }

    // The site the editor keeps in front of the others; set by clicks and
    // drags that select a site, cleared when the selection is.
    const std::optional<QString>& frontmostSiteID() const { return m_frontmostSiteID; }
    void setFrontmostSiteID(std::optional<QString> id);

    // The panel the page shows as of the last build (-1: none).
    int panelIndex() const;
    // The item of a site id, or the topmost site item at a scene point.
    SiteItem* siteItem(const QString& siteID) const;
    SiteItem* siteItemAt(QPointF scenePos) const;
    // The page's sites as requests see them.
    QList<SiteTarget> siteTargets() const;
    // The target of one site drawn on the page, found by its id.
    std::optional<SiteTarget> siteTarget(const QString& siteID) const;

    // The canvas's own reactions: empty paper, Escape, Delete, Select All,
    // Tab and Shift-Tab.
    void handleBackgroundTap();
    void clearSelection();
    void deleteSelection();
    void selectAllSites();
    void selectNextSite(bool backwards);
    // A double click on a site: selects it, then starts the edit of its kind.
    void handleDoubleTap(SiteItem* item);

    // The arrange menu of a selected site, with a frame's tools for a
    // frame; none for a site that is not selected.
    QMenu* siteContextMenu(SiteItem* item, QWidget* parent = nullptr);
    // The site the keyboard acts on: the selection's only one, or the
    // frontmost of a group; none without a selection.
    SiteItem* keyboardSite() const;

    // What the site items report for the handles and toolbars, as of now.
    QList<SiteTransformData> siteTransforms() const;
    QList<SiteToolbarData> siteToolbars() const;
    // The formatting at the caret of the text being edited in place and what
    // differs across its selection, which its toolbar entry carries; the
    // text editor registers it.
    using EditedTextAttributes = std::function<std::optional<SiteToolbarData::Text>(const QString& siteID)>;
    void setEditedTextAttributes(EditedTextAttributes lookup) { m_editedTextAttributes = std::move(lookup); }
    // Reports again what changed (the text editor's caret moved).
    void refreshSiteReports() { publishPreferences(); }
    // A site's item was given another box outside a gesture (the text being
    // typed grew it, a cancel took it back): its handles follow, and what is
    // reported.
    void siteBoxChanged()
    {
        syncHandles();
        publishPreferences();
    }

    // --- Selection handles (CanvasHandles.cpp) ---------------------------------

    // Scene units per canvas point: the zoom the page is shown at.
    double sceneUnitsPerCanvasPoint() const;
    // The frames the selection gets now, in canvas points.
    QList<SiteHandles::RenderInfo> handleRenderInfo(
        SiteHandles::RenderDetail detail = SiteHandles::RenderDetail::forDrag) const;
    // The handle frames in the scene: every frame of a selection of up to
    // framesAsItems sites (or of the group); of a larger one, those made
    // where the pointer went, which the frames' layer draws.
    const QList<HandleFrameItem*>& handleFrames() const { return m_handleFrames; }
    static constexpr qsizetype framesAsItems = 256;
    // The one item that draws the frames of a larger selection; none until one is made.
    const HandleFramesLayer* handleFramesLayer() const { return m_handleLayer; }
    HandleFrameItem* handleFrame(const QString& frameID) const;
    // The topmost handle at a scene point, if any; the handle items of the
    // frames there are made first.
    HandleItem* handleItemAt(QPointF scenePos);
    // Makes the handle items of the frames whose handles can take the
    // pointer at a scene point. A small selection has all of them made with
    // its frames; a larger one only where the pointer goes (moves, presses).
    void makeHandlesNear(QPointF scenePos);
    static constexpr qsizetype framesWithHandlesMade = 16;
    // A handle's diameter in canvas points: 10 over the zoom its window last
    // announced (10 before the first announcement).
    double handleDiameter() const;
    // What drags on the handles do.
    HandleGestures& handleGestures() const { return *m_handleGestures; }

    // Drops (CanvasDrops.cpp). Pictures are decoded on a worker before anything
    // is inserted; these wait for the decodings under way (tests).
    bool hasPendingDrops() const { return m_pendingDrops > 0; }
    // Where image data dropped without a file is written.
    void setDropFolder(const QString& folder) { m_dropFolder = folder; }
    // Asks the user for a frame's new picture; replaced by tests.
    using FrameImageChooser = std::function<QString()>;
    void setFrameImageChooser(FrameImageChooser chooser) { m_frameImageChooser = std::move(chooser); }
    // Asks for a picture and puts it into the frame; a file that is not a
    // picture is reported (frameImageFailed) and the frame stays as it was.
    // One dialog at a time in the whole application.
    void chooseFrameImage(const QString& siteID);
    static bool isChoosingFrameImage();
    // The drop handlers, reachable without a drag event.
    // `at`: the drop's scene position, where the picture's centre goes (the
    // page's centre when none).
    bool dropOnCanvas(const QMimeData& data, std::optional<QPointF> at = std::nullopt);
    bool dropOnFrame(SiteItem* frame, const QMimeData& data);

    // True while the PDF artwork of some site is being rendered for the
    // zoom and colours it was last drawn with, or a frame's photo made for
    // the size it was last drawn at.
    bool hasPendingArtwork() const;
    // Where the sites' pictures come from; one for the canvas's whole life.
    const std::shared_ptr<CanvasArtworkSource>& artworkSource() const { return m_artworkSource; }

    // What this canvas draws with; print and export render with the same.
    DocumentPageSource& pageSource() const { return m_pages; }
    // What the page shows of its calendar, as of the last build.
    CalendarPageContent calendarContent() const { return m_calendarContent; }

signals:
    void rebuilt();
    // A build over several turns has made the items of `done` of `total` sites.
    void buildProgressed(qsizetype done, qsizetype total);
    // A double click asks to edit this text site in place; the canvas's text
    // editor answers it.
    void textEditingRequested(SiteItem* item);
    // The double click that asked to edit the text `siteID` was at
    // `scenePos`: the caret goes there.
    void textEditingClickedAt(const QString& siteID, QPointF scenePos);
    // Return or F2 on a selected text asks to type into it, the caret at its end.
    void textTypingRequested(SiteItem* item);
    // The site whose text is being edited left the selection: its edit ends
    // and what was typed is kept.
    void textEditingEndRequested(const QString& siteID);
    // One control's change for the site being edited, for each run to take.
    void textAttributeChangeRequested(const QString& siteID, const TextAttributeChange& change);
    // The keyboard asks for the formatting toolbar of `siteID` (empty: the
    // one shown): Return or F2 on a frame, Alt+F10 on the page.
    void toolbarFocusRequested(const QString& siteID);
    // A double click on a graphic: the graphics picker is asked for.
    void graphicsPickerRequested();
    void frontmostSiteIDChanged();
    // The values reported for the handles and toolbars changed.
    void siteTransformsChanged(const QList<SiteTransformData>& transforms);
    void siteToolbarsChanged(const QList<SiteToolbarData>& toolbars);
    // The file chosen for a frame, or dropped on the page or a frame, could
    // not be used as a picture.
    void frameImageFailed(const QString& path, const QString& reason);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    // How many scenes this thread holds. The frame images its selections were
    // put down from are kept while one is open, and go with the last.
    static int& scenesOnThisThread();

    // What requests know of one site item of the page.
    SiteTarget targetOf(const SiteItem& item) const;
    // Marks the items the canvas itself adds (ground, messages, layers): they
    // take no gestures, which belong to the sites under them.
    static constexpr int ownItemKey = 0x51c0;
    // The text the keyboard would type into: the selection's only site, or
    // the frontmost of a group, when it is a text.
    SiteItem* selectedTextItem() const;
    // Shift with an arrow: the selection's frames made wider or taller by
    // `delta` (canvas points; negative narrows).
    void resizeSelectionBy(QSizeF delta);
    // Those, and the handle frames and their handles, known by their type:
    // a selection of hundreds of sites marks no thousands of items.
    static bool isOwnItem(const QGraphicsItem* item);
    // A press on a site, a click or a move drag, kept by site id: the items
    // are rebuilt whenever the document or the selection changes, the
    // gesture goes on on the new item.
    struct Gesture {
        QString siteID;
        QPointF pressPos;
        QPointF offset;
        bool shift = false;
        bool dragging = false;
        // A drag of the photo inside a frame in its edit mode: the photo's
        // offset when it began; the frame itself stays.
        bool framePhoto = false;
        QSizeF photoStart;
    };
    void dragFramePhoto(const Gesture& gesture, QPointF translation);
    void commitFramePhoto(const Gesture& gesture, QPointF translation);
    void applyLiveState(SiteItem* item);
    void setUpHandles();
    void syncHandles();
    // Gives a selection of more than framesAsItems separate sites its
    // frames on the layer; false (the layer emptied) for any other.
    bool syncHandleLayer();
    // The stacking of the lowest frame: over every site item of the page.
    double handlesZ() const;
    bool applyHandleLayer(HandleFramesLayer::Collector frames);
    // A large selection on a page of many sites is measured for its frames
    // and its report after a build a step per turn of the event loop; the
    // build is whole once it is done. Begun again when the frames' look or
    // a site's live state changes meanwhile.
    struct HandlePass;
    bool wantsHandlePass() const;
    void beginHandlePass();
    void continueHandlePass();
    void liveTransformChanged(const QString& siteID);
    bool isShownIn(const QObject* window) const;
    QObject* shownInWindow() const;
    bool pressHandle(QGraphicsSceneMouseEvent* event);
    void reactToSelection();
    void publishPreferences();
    void publishTransforms(QList<SiteTransformData> transforms);
    void publishToolbars();
    // What a site item reports for its handles.
    static SiteTransformData transformOf(const SiteItem& item);
    // The insert request of a dropped picture, centred at `pivot` (layout
    // units from the page's centre) when given.
    void postInsertGraphic(const QString& path, std::optional<QPointF> pivot = std::nullopt);
    void replaceFrameImage(const QString& siteID, const QString& path, bool reportFailure);
    void applyFramePicture(const QString& siteID, const QImage& image, const QUrl& url);
    void registerStackingOrder(const QMRFFile& document, int panelIndex);
    // Whether a document draws the page of the last build as it is: its
    // pages and pictures are those the build took (its pages' pictures, which
    // the page does not show, may differ).
    bool drawsAsBuilt(const QMRFFile& document) const;
    void addMessage(const QString& text, const QColor& colour, double points);
    struct Build;
    // Makes the next step's items of the build in hand; finishes it after the last.
    void continueBuild();
    void finishBuild();
    void reserveItems(Build& build);
    // Puts the next `count` items of the last build in the table a build finds them by.
    void indexPrevious(Build& build, qsizetype count);
    // Puts in it, at once, only the last build's items the page's sites may take over.
    void indexPreviousOfPage(Build& build);
    // Orders the sites of the build's page on a worker, then goes on with the build.
    void startOrdering();
    // Puts sites the stacking order lacks on top of it.
    void putOnTop(const QStringList& unknown);
    void announceBuilt();
    struct CoverPass;
    void continueCovers();
    // Has each view make its records of the items newly shown at once,
    // ahead of the paint that shows them.
    void primeViews();
    // The application's artwork cache, or this canvas's own.
    ArtworkCache& artworkCache();
    // Draws again the shown items whose artwork's picture arrived.
    void repaintShownArtwork();
    // Deletes the next step of m_retired and m_retiredArtwork; once both are
    // empty, a scene retired goes too.
    void deleteRetired();
    // Cuts what ties the scene to its document and window (see retire).
    void leaveDocument();
    bool m_leaving = false;
    // Hands artwork no item shows any more to deleteRetired.
    void retireArtwork(QHash<QString, AsyncArtwork*> artwork);
    // A new artwork for an item about to show, which the scene owns.
    AsyncArtwork* makeArtwork();
    // Gives an item the cover pass shows an artwork, kept under its site's
    // key, unless it has one.
    void giveArtwork(SiteItem& item);
    qsizetype buildTotal() const;

    std::shared_ptr<EditorWrapper> m_wrapper;
    NotificationCenter& m_center;
    UndoStackLookup m_undoStackLookup;
    SiteRequests* m_requests = nullptr;
    std::optional<QString> m_frontmostSiteID;
    std::optional<Gesture> m_gesture;
    QSet<QString> m_lastSelection;
    QList<SiteTransformData> m_publishedTransforms;
    QList<SiteToolbarData> m_publishedToolbars;
    int m_pendingDrops = 0;
    QString m_dropFolder;
    FrameImageChooser m_frameImageChooser;
    EditedTextAttributes m_editedTextAttributes;
    qint64 m_lastFrameImageChoice = 0;
    qint64 m_selectedPage = 0;
    double m_zoom = 1.0;
    PanelForPage m_panelForPage;
    QSizeF m_canvasSize;
    PanelContent m_content;
    PanelContent::Memo m_contentMemo;
    QList<SiteItem*> m_siteItems;
    // The same by site id, for the handles' lookups on large pages.
    QHash<QString, SiteItem*> m_siteItemsByID;
    // The positions of its sites the last build handed the window's
    // position table, taken back from it when the scene leaves its document.
    QHash<QString, QPointF> m_publishedPositions;
    void forgetPublishedPositions();
    // The page's ground, kept from build to build.
    QGraphicsRectItem* m_ground = nullptr;
    // Set until the next build: it makes every item anew (a document
    // opened, a refresh asked), or those of pictures (images arrived).
    bool m_redrawAll = false;
    // Escape with nothing selected: the next Tab leaves the page for the
    // rest of the window rather than selecting an object.
    bool m_tabLeaves = false;
    bool m_picturesChanged = false;
    bool m_fontRepaintPending = false;
    // The messages, back page and calendar layer of the last build.
    QList<QGraphicsItem*> m_layerItems;
    std::shared_ptr<const CanvasPage> m_page;
    CalendarPageContent m_calendarContent = CalendarPageContent::panel;
    QTimer m_rebuildTimer;
    // The build going on over turns of the event loop, and its next turn.
    std::unique_ptr<Build> m_build;
    QTimer m_buildTimer;
    QTimer m_coverTimer;
    // The look at the covers going on, its next turn, and whether the build
    // is whole once it ends.
    std::unique_ptr<CoverPass> m_coverPass;
    QTimer m_coverStepTimer;
    bool m_coversEndBuild = false;
    // Items of sites gone from the page, hidden and waiting to be deleted,
    // by address; and the next turn that deletes some.
    QList<SiteItem*> m_retired;
    // The site items of each page hang under an item of that page's own, by
    // panel: the scene sorts its top-level items before each drawing and
    // each search for the items at a point, and a page changed away from
    // takes all of its items out of those at once by its layer being hidden.
    // A page's own items alone serve its builds; another page's wait in
    // their layer to be deleted, and the layer then goes too.
    QHash<int, QGraphicsItem*> m_pageLayers;
    // The layer of the page being built, or last built.
    QGraphicsItem* m_pageLayer = nullptr;
    QGraphicsItem* pageLayer(int panelIndex);
    // Hides the items of sites gone from the page, and shows the page's
    // layer alone; then deletes a first step of those gone.
    void putAwayRetired();
    // Deletes the layers of other pages, once they have no items left.
    void dropOtherPageLayers();
    // Their artwork, by the key it is kept under: a site that comes back
    // before it is deleted takes it back.
    QHash<QString, AsyncArtwork*> m_retiredArtwork;
    QTimer m_retireTimer;
    // Per shape raster shown, whether it has no see-through pixel.
    QHash<qint64, bool> m_opaqueRasters;
    // Artwork whose picture arrived: its items draw again once the covers are known.
    QSet<const AsyncArtwork*> m_artworkShown;
    // PDF artwork is rasterised and recoloured here, off the main thread.
    DocumentPageSource& m_pages;
    // Used when the page source brings no cache of the application's.
    std::unique_ptr<ArtworkCache> m_ownArtworkCache;
    QThreadPool m_artworkPool;
    // Each site's artwork, by site, kept across rebuilds: a new item shows
    // the last picture until the one for its new size or colours arrives.
    // Made once an item shows: on a large page the cover pass shows few of
    // its many items, and the others need none.
    QHash<QString, AsyncArtwork*> m_liveArtwork;
    // Where the sites' pictures come from, kept across rebuilds.
    std::shared_ptr<CanvasArtworkSource> m_artworkSource;
    // Shared by the items of every build (see CanvasPage::artworkPass).
    std::shared_ptr<ArtworkPass> m_artworkPass;
    std::unique_ptr<HandleGestures> m_handleGestures;
    QList<HandleFrameItem*> m_handleFrames;
    HandleFramesLayer* m_handleLayer = nullptr;
    std::unique_ptr<HandlePass> m_handlePass;
    QTimer m_handleStepTimer;
    // Frame items made where the pointer goes over a large selection are
    // let go past this many.
    static constexpr qsizetype layerFramesMade = 64;
    // The zoom of this canvas's window as it last announced it.
    double m_handleZoom = 1.0;
    // Receives what the current build asked for (the ordering of its page):
    // a new build drops it.
    std::unique_ptr<QObject> m_buildLinks;
};
