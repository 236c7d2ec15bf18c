#pragma once

#include "document/QMRFFile.h"
#include "editing/DocumentSaver.h"
#include "editing/EditUndo.h"
#include "editing/FramePhoto.h"
#include "editing/GroupMoveWorker.h"
#include "editing/ImageFile.h"
#include "editing/PageRenderer.h"
#include "editing/PageThumbnailRefresh.h"
#include "editing/SiteImageSession.h"

#include <QColor>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class EditingContext;
class EditorWrapper;
class QUndoStack;
class SitePositionManager;
class SiteSelectionManager;
struct SiteGroupTable;

// The controller of one open document. Whoever opens a document makes a
// handler and calls openFile; the editor window is built around the wrapper
// that comes back. From then on the handler owns the document value, the
// images of its sites, the page thumbnails, the file path and the edited
// flag, and every edit of the document goes through it. The pictures of its
// sites are kept by its SiteImageSession, its page thumbnails drawn again by
// its PageThumbnailRefresh, and its saves written by its DocumentSaver.
//
// It lives on the main thread. Open and close change the published state only
// in work queued on the main thread, after the call has returned. Decoding of
// stored thumbnails and site images, downloads, the conversion of frame
// photos and the drawing of page thumbnails run on the context's background
// pool, saves on the saver's own thread; their results are applied on the
// main thread, and only to what is still there.
class QMRFFileHandler : public QObject, public EditUndo::OrderedContext {
    Q_OBJECT
public:
    // Why the last open failed. The open itself reports only success or
    // failure, as its callers expect; the reason is kept for whoever asks.
    struct OpenError {
        enum class Code { missingFile, unsupportedExtension, unreadable, notADocument };
        Code code = Code::missingFile;
        QString path;
        QString detail; // the system's or the reader's own words, when there are any
        // The path and what went wrong, for a command line and the log.
        QString message() const;
        // What went wrong in words a user understands, the system's or the
        // reader's own after them; one line, without the path (the alert
        // names the file).
        QString reason() const;
    };

    // `context` (the editing services, in the application) must outlive the handler.
    explicit QMRFFileHandler(EditingContext& context, QObject* parent = nullptr);
    ~QMRFFileHandler() override;

    EditingContext& context() const { return m_context; }
    // This document's own selection, stacking order and groups: two windows
    // of copies of one design share site ids, never a selection.
    SiteSelectionManager& selectionManager() const { return *m_selection; }

    // --- Published state ---------------------------------------------------

    // The path given to the open under way or done; none after a failed open or a close.
    const std::optional<QString>& currentFilePath() const { return m_currentFilePath; }
    void setCurrentFilePath(std::optional<QString> path);

    bool isFileOpen() const { return m_isFileOpen; }
    void setFileOpen(bool open);

    // One image per panel as far as known, in panel order; a null image holds
    // the place of a page whose stored thumbnail could not be decoded.
    const QList<QImage>& thumbnails() const { return m_thumbnails; }
    void setThumbnails(QList<QImage> thumbnails);

    // The decoded image of each graphic and frame site, keyed by site id.
    const QHash<QString, QImage>& siteImages() const { return m_siteImages.images(); }
    void setSiteImages(QHash<QString, QImage> images);

    // The open document; every edit replaces the whole value.
    // Moves of many sites still worked out on the worker are not in it yet
    // (see moveGroup): what draws the document reads it as it stands.
    const std::optional<QMRFFile>& qmrfFile() const { return m_qmrfFile.drawn(); }
    void setQmrfFile(std::optional<QMRFFile> file);

    // Every real change of the flag is announced on the notification bus.
    // An edit in progress that changed something counts too (see
    // setEditInProgressChanged). So does a move of many sites still worked
    // out: a close meanwhile asks, and a save waits for it.
    bool isDocumentEdited() const
    {
        return m_isDocumentEdited || m_editInProgressChanged || hasGroupMovesUnderWay();
    }
    void setDocumentEdited(bool edited);
    // Words being typed are a change before they reach the document: the
    // title marks it, Save is offered and closing asks. The text editor says
    // whether its edit differs from the stored text; stored, the edit's own
    // step keeps the document edited, and undone or cancelled, the flag is
    // what it was.
    void setEditInProgressChanged(bool changed);
    bool isEditInProgressChanged() const { return m_editInProgressChanged; }

    double objectScaleAdjustment() const { return m_objectScaleAdjustment; }
    void setObjectScaleAdjustment(double adjustment);

    // --- Open and close ----------------------------------------------------

    // Reads and parses a ".qmrf" (or ".qmr") file and returns a new wrapper,
    // or null when the file is missing, has another extension, cannot be read
    // or is not a document. The document itself is set, and "did open"
    // posted, by work queued here. Main thread.
    std::shared_ptr<EditorWrapper> openFile(const QString& path);
    // Why the most recent open failed; none after a successful one.
    const std::optional<OpenError>& lastOpenError() const { return m_lastOpenError; }
    // What the most recent successful open left out of the document and why
    // (see setDrawableOnly); empty when nothing was.
    const QString& lastOpenNote() const { return m_lastOpenNote; }
    // The documents of a window or the tool must be drawable: with this on,
    // an open refuses a document whose pages cannot be drawn (see
    // impossiblePagesReason) and takes out the sites nothing can draw, naming
    // them in lastOpenNote. Off, any document that parses is opened as it is,
    // so that the controller's own repairs (units rewritten at a save) apply.
    void setDrawableOnly(bool on) { m_drawableOnly = on; }

    // The open of a window that shows at once (QMRFFileHandlerOpenAsync.cpp):
    // the path is checked now (null and lastOpenError when it is missing, has
    // another extension or is a folder); reading and parsing run on the
    // context's background pool. While they run the file is open without a
    // document. When the parse is back, `aboutToInstall` runs, the document is
    // installed as openFile installs it and `finished` gets true; a file that
    // cannot be read or parsed leaves lastOpenError, closes the file and gives
    // false. A close or another open before then drops the result.
    std::shared_ptr<EditorWrapper> openFileInBackground(const QString& path, std::function<void()> aboutToInstall,
                                                        std::function<void(bool opened)> finished);
    // Runs on the worker before each background parse (tests hold it there).
    void setBackgroundOpenHook(std::function<void()> hook) { m_backgroundOpenHook = std::move(hook); }
    // The wrapper of the last successful open.
    std::shared_ptr<EditorWrapper> wrapper() const { return m_wrapper; }
    // This document's groups. Each open starts a new, empty table and puts
    // it in the document's selection manager's use, as it seeds the stacking
    // order.
    const std::shared_ptr<SiteGroupTable>& groupTable() const { return m_groupTable; }

    void closeFile();

    // Draws this controller's pages (its thumbnails) in place of the context's
    // renderer: the window's document object registers its page source here.
    void setPageRenderer(PageRenderer renderer) { m_pageRenderer = std::move(renderer); }
    // The placement a text site (of the document, at the panel and site
    // index) takes once bent as `placement` says: its box grown to hold the
    // arc at its text's size. The window's document object registers the
    // canvas's measure; without one an arc keeps its box.
    using ArcPlacement = std::function<QMRFFile::GreetingCard::Panel::Site::Placement(
        const QMRFFile&, int panelIndex, int siteIndex, const QMRFFile::GreetingCard::Panel::Site::Placement&)>;
    void setArcPlacement(ArcPlacement placement) { m_arcPlacement = std::move(placement); }
    // What the document's window knows of it beyond its sites, written into
    // the copy every save writes (a calendar's kind and first month, its
    // stacking order and groups); the document held here is left as it is.
    // Asked on the main thread as a save starts, it takes what it needs then
    // and hands back the change to make, which the saver makes on its own
    // thread: worked out over every site, it would hold up the window.
    using SaveAmendment = std::function<DocumentSaver::Amendment()>;
    void setSaveAmendment(SaveAmendment amendment) { m_saveAmendment = std::move(amendment); }

    // Decodes the stored page thumbnails in the background and publishes them.
    void decodeEmbeddedThumbnails(const QList<QMRFFile::Resource::Thumbnail>& stored);

    // Seeds the shared stacking order from `document`: every non-text site
    // below every text site, each kind in panel order then site order.
    void initializeSiteOrder(const QMRFFile& document);
    // The stacking order and groups a document opens with, as
    // initializeSiteOrder seeds them. Worked out from the document alone, on
    // any thread: a background open works it out with the parse, since it
    // walks every site of every page.
    struct InitialOrder {
        QStringList order;
        std::shared_ptr<SiteGroupTable> groups;
    };
    static InitialOrder initialSiteOrder(const QMRFFile& document);

    // Stores a freshly rendered page as the thumbnail of panel `panelIndex`,
    // in the document (scaled to 240 points, PNG) and in the published list.
    // Only pages the document stores a thumbnail for are changed; the
    // completion runs in every case. A page's thumbnail is no edit: the
    // edited flag stays, and so does what a save or a drawing took from the
    // document before.
    void updatePageThumbnail(int panelIndex, const QImage& pageImage, const std::function<void()>& completion = {});

    // --- Change announcements ---------------------------------------------

    // Announces a changed site at once, then refreshes its page thumbnail.
    void notifySiteChanged(int panelIndex, int siteIndex, const QString& siteID, const QMRFFile& document);
    // Announces a changed site once its changes have paused for the context's
    // notification delay (0.1 s); repeated calls restart the wait.
    void scheduleNotification(const QString& siteID);
    // The timer's work: one announcement per pending site still in the document.
    void flushPendingNotifications();
    void postSiteChangeNotifications(int panelIndex, int siteIndex, const QString& siteID, const QMRFFile& document);
    const QSet<QString>& pendingNotifications() const { return m_pendingNotifications; }

    // True while work queued by an open, a close or an announcement, a
    // background decoding of stored thumbnails, or a page thumbnail being
    // drawn again (off the main thread, see PageThumbnailRefresh), has still
    // to finish.
    bool hasDeferredWork() const;
    // The same without the page thumbnails being drawn again: what a caller
    // that goes on editing at once must wait for (the thumbnails follow the
    // document as it is when their drawing ends).
    bool hasDeferredWorkBesidesThumbnails() const;
    // True while site images are fetched, frame photos converted, saves
    // made or moves of many sites worked out in the background have not yet
    // called back.
    bool hasBackgroundWork() const { return m_backgroundWork > 0; }

    // --- Site images (SiteImageSession) ----------------------------------------
    //
    // A site's picture is named by its miscGraphicFile path and fetched in the
    // background; it lands in siteImages under the site's id, provided the
    // site still carries the same path. A path that failed, or that names PDF
    // artwork, is not fetched again until the next open.

    // Looks at the picture of every site of `document` that names one (the
    // document's own graphic data serves the embedded ones): what the
    // library lacks is downloaded, each picture's size read, nothing
    // decoded; posts SiteImagesDidDownload once all of them have finished.
    // An open does this for its document.
    void downloadSiteImages(const QMRFFile& document);
    // The picture of a site if it is decoded to cover `within` pixels (all
    // of it when empty); otherwise what is held for it (smaller, or null),
    // and its decode at that size is started unless it is under way or
    // failed before (see SiteImageSession::load).
    QImage loadImage(int panelIndex, int siteIndex);
    QImage loadImage(const QString& siteID, QSize within = {});
    // The same for the site at `siteIndex` of panel `panelIndex`, found without a search.
    QImage loadImage(int panelIndex, int siteIndex, QSize within);
    // The size in pixels of the raster picture of `path` once it was looked
    // at or decoded; empty before and for anything else.
    QSize sitePictureSize(const QString& path) const { return m_siteImages.pictureSize(path); }
    // Why the picture of a path could not be had this session, if it could not.
    std::optional<QString> siteImageFailure(const QString& path) const;

    // --- Inserting images ------------------------------------------------------

    // The kind of site an image file becomes: a shape or a frame from the
    // library's basic shapes and photo frames (the folder "_Photo Frames" or
    // "Photo Frames"); a graphic, with the picture
    // embedded, for the library's other graphics and any file under the
    // user's home or temporary folder; otherwise unknown.
    static QMRFFile::GreetingCard::Panel::Site::SiteType insertedImageKind(const QString& path,
                                                                          const QString& homeFolder,
                                                                          const QString& temporaryFolder);
    // Adds a site showing `picture` (read from `path`) centred at `pivot`
    // (layout units from the panel's centre; the centre itself when none),
    // its size in points converted to layout units, never enlarged and fitted
    // within 95 % of the panel; selects it. Graphics and frames carry the
    // picture in the document as PNG. `requestedKind` (a graphic, shape or
    // frame), when given, is the kind of site made, in place of the one its
    // path tells. Returns the new site's id.
    std::optional<QString> insertImage(
        const ImageFile& picture, const QString& path, int panelIndex, QUndoStack* undoStack,
        std::optional<QMRFFile::GreetingCard::Panel::Site::SiteType> requestedKind = std::nullopt,
        std::optional<QPointF> pivot = std::nullopt);

    // --- Frame pictures ----------------------------------------------------------

    // Puts the attributes' picture into a frame as a one-page PDF (no picture:
    // empties the frame). The picture is converted in the background; the
    // change and its undo step ("Change Frame Image") come when it is done,
    // and only if the frame is still where it was. False when there is no
    // such frame to start with.
    bool replaceFrameImage(const QString& siteID, const FramePhoto::Attributes& attributes, QUndoStack* undoStack);
    using DataEntry = QMRFFile::Resource::GraphicData::DataEntry;
    // Puts back a whole site record and the document's graphic data; a step
    // without a name whose inverse puts back what was there.
    bool replaceSite(const QString& siteID, const QMRFFile::GreetingCard::Panel::Site& site,
                     const QList<DataEntry>& entries, QUndoStack* undoStack);
    // Stores how a frame's picture is moved, zoomed and turned, from the
    // attributes as shown on a canvas of the given size in points; undo puts
    // back the stored placement exactly. Announced once the transforms pause.
    bool transformFrameImage(const QString& siteID, const FramePhoto::Attributes& attributes, QUndoStack* undoStack,
                             double canvasWidth, double canvasHeight);

    // --- Saving (QMRFFileHandlerSave.cpp) -------------------------------------

    using SaveError = DocumentSaveError;

    // Writes the open document to its file: the live pivots of `wrapper`'s
    // position manager go in first, and a fresh thumbnail of every page.
    // The write is atomic; a failure leaves the old file as it was, the
    // document edited, and is returned. None on success. Saves started in
    // the background are finished first.
    std::optional<SaveError> save(const EditorWrapper* wrapper);
    // Save under a new name: a copy converted to the current units and header
    // is written to `path`. Only once it is written does the handler take the
    // path and the converted document, and announce the zoom adjustment; a
    // failure leaves path, document and flag as they were.
    std::optional<SaveError> saveAs(const QString& path, const EditorWrapper* wrapper);

    // What became of a save made in the background: none when it was written.
    using SaveDone = std::function<void(std::optional<SaveError> error)>;
    // Save and Save As without blocking the main thread. Each does what its
    // synchronous form does, from the document as it is when the save starts
    // (its pivots, its pages drawn then); the pages are drawn, the document
    // serialised and the file written on the saver's thread. The handler
    // takes the result on the main thread, and `done` then hears of it by a
    // queued call. A save asked for while another is under way starts once
    // that one has finished. An edit made while the file is written leaves
    // the document edited (Save As still takes the new path, and converts the
    // edited document as it converted the copy). Destroying the handler
    // finishes every save under way or waiting, writing the thumbnails the
    // document holds by then, and calls no `done`.
    void saveInBackground(const EditorWrapper* wrapper, SaveDone done = {});
    void saveAsInBackground(const QString& path, const EditorWrapper* wrapper, SaveDone done = {});
    // A save is being written or waits its turn.
    bool isSaving() const { return m_saver.isBusy(); }

    // --- Edits (QMRFFileHandlerEdits.cpp) ----------------------------------
    //
    // Every edit is carried out at once and registered as one step on the
    // undo stack its caller passes (none: nothing is registered); undo and
    // redo restore exactly the state before and after, synchronously. Each
    // edit marks the document edited; from then on the flag follows the clean
    // state of the stacks the handler was given (see followUndoStack).
    // Values that are not finite are refused: the document stays as it was.
    // The Boolean results say whether the document was changed.

    using Site = QMRFFile::GreetingCard::Panel::Site;
    using Placement = Site::Placement;

    // The clipboard type of one copied site.
    static constexpr QLatin1String siteClipboardType{"com.tallowby.tqy.site"};
    // Requested arcs of the arc requests.
    enum RequestedArc { arcNone = 0, arcUp = 1, arcDown = 2 };

    // The document's edited flag follows `stack`: undoing or redoing this
    // document's steps back to the saved (clean) state clears it, away from
    // it sets it. Steps of others (the stacking order) leave it alone.
    // Idempotent; every edit given a stack calls it.
    void followUndoStack(QUndoStack* stack);
    // The document was saved: the flag is cleared and every followed stack
    // remembers this point as clean.
    void markSaved();

    // Bends or straightens the selected text sites; one step (without a
    // name) per changed site.
    bool applyArc(int requestedArc, QUndoStack* undoStack);

    // Appends a text site made from `text`, sized to it, at the panel's
    // centre; selects it. Returns its id.
    std::optional<QString> addSite(const RichText& text, int panelIndex, QUndoStack* undoStack);
    // Takes the first site carrying `siteID` out of the panel.
    bool removeSite(const QString& siteID, int panelIndex, QUndoStack* undoStack);
    // Puts `site` into the panel at `siteIndex` (0 up to its number of sites).
    bool insertSite(const Site& site, int panelIndex, int siteIndex, QUndoStack* undoStack);

    // Stores new rich text in a text site and fits its size to the text, or
    // gives it `boxSize` (layout units) when one is given: the box as the
    // user saw it while typing, its centre moved by `pivotShift` (layout
    // units) where it moved to stay on its page. One step, which puts back
    // text and box together.
    std::optional<Site> changeText(int panelIndex, int siteIndex, const RichText& text, QUndoStack* undoStack,
                                   std::optional<QSizeF> boxSize = std::nullopt,
                                   std::optional<QPointF> pivotShift = std::nullopt);
    bool changeShapeStyle(int panelIndex, int siteIndex, const QColor& fill, const QColor& outline, double thickness,
                          QUndoStack* undoStack);

    // The clipboard of sites: the whole selection, in stacking order (bottom
    // first), with the groups among them and the pictures they draw.
    // selectedSites is the one on top.
    std::optional<Site> selectedSites() const;
    bool copySelectedSites();
    // Copies the selection and removes it, as one step.
    bool cutSelectedSites(QUndoStack* undoStack);
    // Adds the clipboard's sites to the panel, on top in their order, under
    // new ids, grouped as they were copied, and selects them: one step. They
    // land on the page together: moved by 100 layout units on both axes from
    // where they were copied, or from where the same paste last landed on
    // this page, then moved inside the page where they would fall outside,
    // scaled down (about their middle) only where they are larger than it.
    // Each pasted site draws the pictures its copy carried (each stored
    // once, under the id that draws it; a frame gets a photo of its own);
    // this document's own picture only where nothing was carried. Beeps when the clipboard holds no
    // acceptable site.
    bool pasteSites(int panelIndex, QUndoStack* undoStack);
    // The clipboard's first site as paste would add it (new id, moved), or
    // none when the clipboard holds none or what it holds is not an
    // acceptable site.
    std::optional<Site> decodePastedSites() const;
    // How many sites paste would add.
    qsizetype pastedSiteCount() const;

    // Removes every selected site, on every panel, as one step; beeps when
    // nothing is selected.
    bool deleteSelectedSites(QUndoStack* undoStack);

    bool moveSite(const QString& siteID, double dx, double dy, QUndoStack* undoStack);
    bool rotateSite(const QString& siteID, double angle, QUndoStack* undoStack);
    bool resizeSite(const QString& siteID, const Placement& placement, QUndoStack* undoStack);
    bool skewSite(const QString& siteID, double skew, QUndoStack* undoStack);
    // Moves every listed site as one step; ids no site carries are skipped.
    // The step keeps where each site stood and its pivot before, never a
    // copy of the site. A move of many sites (the context's
    // groupMoveWorkerSites or more), its undo and its redo are worked out on
    // a worker from the document as it is, and stored once they are done
    // (hasBackgroundWork meanwhile); the document is then announced once.
    // Moves and their replays are stored in the order they were asked for;
    // every other edit, and every command that reads the document, stores
    // them first (see HeldDocument). False, and no step, when no site
    // carries any of the ids.
    bool moveGroup(const QSet<QString>& siteIDs, double dx, double dy, QUndoStack* undoStack);
    // Runs on the worker before each move is worked out there (tests hold it there).
    void setGroupMoveHook(std::function<void()> hook) { m_groupMoves.setHook(std::move(hook)); }
    // Stores the group moves under way now, waiting for the worker: what
    // every other edit and every replayed step does first, so that they
    // follow the moves asked before them.
    void finishEditsUnderWay() override;
    // Whether a move of many sites is still to be stored.
    bool hasGroupMovesUnderWay() const { return m_groupMoves.hasMovesUnderWay(); }

    // Puts `document` in place of the whole open document as one step
    // (`actionName`, empty for a step without a name) whose undo puts back
    // the whole document as it was, so the absolute placements of earlier
    // steps still meet the coordinates they were made in. Marks the document
    // edited and draws every page's thumbnail again. False without an open
    // document.
    bool replaceDocument(QMRFFile document, QUndoStack* undoStack, const QString& actionName = {});
    // Draws every page's thumbnail again, for a change of what the pages show
    // that is not in the document (a calendar's first month).
    void refreshPageThumbnails();
    // Draws page `panelIndex`'s thumbnail again (its sites stacked anew).
    void refreshPageThumbnail(int panelIndex);

signals:
    void currentFilePathChanged();
    void isFileOpenChanged();
    void thumbnailsChanged();
    void siteImagesChanged();
    void qmrfFileChanged();
    void isDocumentEditedChanged();
    void objectScaleAdjustmentChanged();
    // The last piece of deferred work has finished.
    void deferredWorkFinished();
    // The last site-image fetch or frame conversion has been applied.
    void backgroundWorkFinished();

private:
    // The site at `siteIndex` of panel `panelIndex`; none outside the document.
    const Site* siteAtIndex(int panelIndex, int siteIndex) const;
    // Writes `change` into the site carrying `siteID`, stores the document,
    // marks it edited and announces the site. False when no site carries it.
    bool changeSiteByID(const QString& siteID, const std::function<void(Site&)>& change);
    bool changeSiteAt(int panelIndex, int siteIndex, const std::function<void(Site&)>& change);
    // Inserts or removes without registering a step; both mark the document
    // edited and announce the site.
    bool insertSiteRecord(const Site& site, int panelIndex, int siteIndex);
    std::optional<Site> removeSiteAt(int panelIndex, int siteIndex, const QString& siteID);
    using SitePlace = ::SitePlace;
    // Places of sites of one page (ascending) and the ids they carry there.
    struct PagePlaces {
        int panelIndex = 0;
        QList<int> indices;
        QStringList siteIDs;
    };
    // The sites taken out of one page together, each with the index it had
    // there (ascending).
    struct TakenSites {
        int panelIndex = 0;
        QList<int> indices;
        ChunkedList<Site> sites;
    };
    // Many sites in or out as one change: each page's list is rebuilt once,
    // the document stored once and the change announced once, so that a
    // deletion of the whole page and its undo cost in proportion to the page.
    // Both go page by page, each page once. Removing takes only the sites at
    // `places` that still carry their ids and answers what it took;
    // inserting moves the sites of `taken` to their indices in the page they
    // make (beyond the page's end: on top) and answers where they went. A
    // whole page goes out, and into an empty page, as its list of sites,
    // shared: no site is copied.
    QList<TakenSites> removeSiteRecords(const QList<PagePlaces>& places);
    QList<PagePlaces> insertSiteRecords(QList<TakenSites> taken);
    // One announcement of a change of `count` sites on `panels`, the first
    // of them at `first`.
    void notifySitesChanged(const SitePlace& first, qsizetype count, const QList<int>& panels,
                            const QMRFFile& document);
    // A single-field geometry edit of the site carrying `siteID`.
    bool editGeometry(const QString& siteID, QUndoStack* undoStack, const QString& actionName,
                      const std::function<void(Placement&)>& change, bool deferredAnnouncement);
    void announcePlacementChange(const QString& siteID);
    // The moves of many sites: their worker (GroupMoveWorker) works them out
    // and has them stored here.
    using MovedSites = GroupMoveWorker::MovedSites;
    using GroupMove = GroupMoveWorker::Move;
    using GroupMoveResult = GroupMoveWorker::Result;
    // Stores `move` now when it is small and nothing waits, else queues it
    // for the worker. False when a move finds none of its sites.
    bool storeGroupMove(GroupMove move);
    GroupMoveWorker::Environment groupMoveEnvironment();
    void applyGroupMove(const GroupMove& move, GroupMoveResult result);
    void registerGroupMove(QUndoStack* undoStack, std::shared_ptr<const MovedSites> sites);
    // What every read of the document by the controller's own code does
    // first (HeldDocument): the moves under way are stored, unless they are
    // being stored now.
    void settleDocument()
    {
        if (!m_groupMoves.isStoring() && hasGroupMovesUnderWay())
            finishEditsUnderWay();
    }
    void markEdited() { setDocumentEdited(true); }
    void followStackIndex(QUndoStack* stack, int index);
    bool hasOwnStepBetween(const QUndoStack* stack, int from, int to) const;
    void beep() const;

    struct OpenRefresh {
        quint64 decodeGeneration = 0;
        int panelCount = 0;
        int storedThumbnails = 0;
    };

    void post(QLatin1String name, const QVariantMap& userInfo = {});
    void postPlacementChange(const QString& siteID);
    // Runs `work` on the main thread after the current call, in queue order;
    // dropped when the handler goes first.
    void defer(std::function<void()> work);
    void deferredWorkDone();
    void resetPivotsOfWrapper();
    // What every open queues first: pivots and zoom adjustment reset, the
    // path taken, "will open" posted.
    void announceOpening(const QString& path);
    std::shared_ptr<EditorWrapper> failOpen(OpenError error);
    std::shared_ptr<EditorWrapper> makeWrapper();
    // Takes a parsed document in as the open one (main thread), with the
    // order it opens with when already worked out.
    void installOpenedDocument(QMRFFile document, std::optional<InitialOrder> order = std::nullopt);
    void applySiteOrder(InitialOrder order);
    void publishDecodedThumbnails(quint64 generation, QList<QImage> images);
    void startOpenRefreshWhenReady();
    void refreshOpenThumbnails(int panelCount, int storedThumbnails);
    void refreshThumbnail(const QString& siteID, const QMRFFile& document);
    void placeThumbnail(int panelIndex, const QImage& image);
    PageThumbnailRefresh::Environment thumbnailEnvironment();
    void applyRenderedPage(int panelIndex, const PageThumbnailRefresh::Rendered& rendered,
                           PageThumbnailRefresh::Listing listing);
    void storePageThumbnail(int panelIndex, const Base64Text& stored, const QImage& storedImage);
    // The drawing of one page of the document as it is now, by this handler's
    // renderer or the context's, at the thumbnails' resolution; null when
    // there is none.
    PageDrawing pageDrawing(int panelIndex) const;

    SiteImageSession::Environment siteImageEnvironment();
    void applyFrameImage(const QString& siteID, int panelIndex, int siteIndex, const QUrl& imageURL,
                         const QByteArray& pdf, const QByteArray& pictureKey, const QPointer<QUndoStack>& undoStack);
    // Appends the new `site` (it has its id) to the panel of `document`,
    // stores that document, runs `stored`, puts the site on top of the
    // stacking order and selects it, with one "Add Object" step; its id.
    QString appendNewSite(QMRFFile document, int panelIndex, const Site& site, QUndoStack* undoStack,
                          const std::function<void()>& stored = {});
    bool storeSiteAndEntries(const QString& siteID, const Site& site, const QList<DataEntry>& entries);
    bool storePhotoPlacement(const QString& siteID, const std::optional<Site::PhotoPlacement>& placement);
    void backgroundWorkStarted() { ++m_backgroundWork; }
    void backgroundWorkDone();

    // Saving (QMRFFileHandlerSave.cpp): a save starts from the handler's state
    // and ends by changing it; the writing between is the saver's.
    struct SaveStart {
        QString path;
        bool convert = false;
        // The document the copy was taken from, and its value then.
        quint64 session = 0;
        quint64 generation = 0;
        // The position manager of the wrapper given; the shared managers
        // outlive every wrapper and controller.
        SitePositionManager* positions = nullptr;
        // Handed to the saver.
        DocumentSaver::Job job;
    };
    std::variant<SaveStart, SaveError> startSave(const std::optional<QString>& saveAsPath,
                                                 SitePositionManager* positions);
    std::optional<SaveError> finishSave(const SaveStart& start, DocumentSaver::Outcome outcome);
    void adoptConversion(const DocumentUnits::Conversion& conversion, SitePositionManager* positions);
    void queueSave(const std::optional<QString>& saveAsPath, const EditorWrapper* wrapper, SaveDone done);
    std::optional<SaveError> saveNow(const std::optional<QString>& saveAsPath, const EditorWrapper* wrapper);
    // The saver's request of one save: started from the handler's state,
    // finished into it; `report` hears how it ended.
    DocumentSaver::Request saveRequest(const std::optional<QString>& saveAsPath, SitePositionManager* positions,
                                       std::function<void(std::optional<SaveError>)> report);

    EditingContext& m_context;
    PageRenderer m_pageRenderer;
    SaveAmendment m_saveAmendment;

    std::optional<QString> m_currentFilePath;
    bool m_isFileOpen = false;
    QList<QImage> m_thumbnails;
    // The open document as the controller's own code reads it. Reading it
    // first stores the moves of many sites still worked out on the worker
    // (finishEditsUnderWay), so every path that changes the document, and
    // every command that reads it, starts from the document with every edit
    // asked before in place: what an edit copies for its undo step already
    // holds those moves. This is the one place an edit waits for them. What
    // only draws or announces the document, and the moves themselves, read
    // drawn(), which never waits.
    class HeldDocument {
    public:
        explicit HeldDocument(QMRFFileHandler& owner) : m_owner(owner) {}
        HeldDocument(const HeldDocument&) = delete;
        HeldDocument& operator=(const HeldDocument&) = delete;
        HeldDocument& operator=(std::optional<QMRFFile> value)
        {
            m_value = std::move(value);
            return *this;
        }
        const std::optional<QMRFFile>& settled() const
        {
            m_owner.settleDocument();
            return m_value;
        }
        const std::optional<QMRFFile>& drawn() const { return m_value; }
        explicit operator bool() const { return settled().has_value(); }
        const QMRFFile& operator*() const { return *settled(); }
        const QMRFFile* operator->() const { return &*settled(); }
        std::optional<QMRFFile> take() { return std::exchange(m_value, std::nullopt); }

    private:
        QMRFFileHandler& m_owner;
        std::optional<QMRFFile> m_value;
    };
    HeldDocument m_qmrfFile{*this};
    ArcPlacement m_arcPlacement;
    bool m_isDocumentEdited = false;
    bool m_editInProgressChanged = false;
    double m_objectScaleAdjustment = 1.0;

    // Shared with the wrappers, which may outlive the controller.
    std::shared_ptr<SiteSelectionManager> m_selection;
    std::shared_ptr<EditorWrapper> m_wrapper;
    std::shared_ptr<SiteGroupTable> m_groupTable;
    // Where the last paste of one clipboard content onto one page was moved
    // to (layout units, beyond where it was copied): a further paste of it
    // there lands offset from that one.
    struct LastPaste {
        size_t clipboard = 0;
        int panelIndex = -1;
        QPointF shift;
        // The way each axis went (1 or -1): turned at the page's edge.
        QPointF direction{1, 1};
    };
    std::optional<LastPaste> m_lastPaste;
    std::optional<OpenError> m_lastOpenError;
    QString m_lastOpenNote;
    bool m_drawableOnly = false;
    std::function<void()> m_backgroundOpenHook;
    // Raised by every background open; an older one's parse is dropped.
    quint64 m_backgroundOpenGeneration = 0;
    QTimer m_notificationTimer;
    QSet<QString> m_pendingNotifications;

    int m_deferredWork = 0;
    // Of which page thumbnails being drawn again.
    int m_thumbnailWork = 0;
    // Raised by every new value of the document, and by every open and
    // close: what was taken from the document earlier is compared with them.
    quint64 m_documentGeneration = 0;
    quint64 m_documentSession = 0;
    // Set while the handler is destroyed: nothing reaches its observers.
    bool m_closing = false;
    // Each decoding gets a number; only the latest may publish, and the
    // thumbnail refresh of an open waits for the list of its own decoding.
    quint64 m_decodeGeneration = 0;
    quint64 m_publishedGeneration = 0;
    std::optional<OpenRefresh> m_pendingOpenRefresh;
    QList<QPointer<QUndoStack>> m_followedStacks;

    // Site-image fetches, frame conversions, saves and group moves under way.
    int m_backgroundWork = 0;
    // Moves of many sites waiting for the worker or on it.
    GroupMoveWorker m_groupMoves;
    SiteImageSession m_siteImages;
    // The entries frame photos were stored in, by the digest of the picture
    // each was made from, so a picture given to a second frame is stored
    // once. An entry counts only while it still holds those bytes (undo and
    // later changes may have replaced or removed it).
    struct StoredFramePhoto {
        QString resID;
        quint32 crc = 0;
        qsizetype size = 0;
    };
    QHash<QByteArray, StoredFramePhoto> m_storedFramePhotos;
    PageThumbnailRefresh m_thumbnailRefresh;
    DocumentSaver m_saver;
};
