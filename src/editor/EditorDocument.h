#pragma once

#include "canvas/DocumentPageSource.h"
#include "editor/DocumentSetup.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWindow>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <optional>

class ArtworkCache;
class CalendarProjectTracker;
class EditingContext;
class EditorWindowLink;
class EditorWrapper;
class JpegExporter;
class QMRFFileHandler;
class QWindow;
struct SiteGroupTable;

// Everything of one open document that its window shows and acts on, without
// any widget: the document controller, the wrapper its views share, the
// window's own undo stack and window link, and the page source (the document's
// stacking order and calendar setup, and the render options built from them).
// The editor window, the command-line tool and the tests hold one each; the
// canvas, the page thumbnails, print and every export take their pages from it.
//
// Each document has its own selection, stacking order and groups (the
// controller's selection manager), so two windows of copies of one design,
// whose sites share their ids, never act on or draw each other's. Main thread.
class EditorDocument : public QObject {
    Q_OBJECT
public:
    // `context` (the editing services) and `artworkCache` (the application's,
    // or null) must outlive the document. `window` stands for its window; none:
    // the document is never the key editor.
    EditorDocument(EditingContext& context, ArtworkCache* artworkCache, QWindow* window = nullptr,
                   QObject* parent = nullptr);
    ~EditorDocument() override;

    // What a save keeps of how `document` is arranged: `order` (bottom first)
    // as its pages draw it, every site of it named once, and the groups of
    // two or more of its sites.
    static QMRFFile::Arrangement arrangementToStore(const QMRFFile& document, const QStringList& order,
                                                   const SiteGroupTable& groups);

    EditingContext& context() const { return m_context; }
    QMRFFileHandler& handler() const { return *m_handler; }
    QUndoStack& undoStack() { return m_undoStack; }
    DocumentPageSource& pageSource() { return m_pages; }
    const DocumentPageSource& pageSource() const { return m_pages; }
    QWindow* window() const { return m_window; }

    // Made by a successful open; null before.
    const std::shared_ptr<EditorWrapper>& wrapper() const { return m_wrapper; }
    EditorWindowLink* link() const { return m_link.get(); }

    // Reads and parses `path` through the controller; false when it cannot be
    // opened (the controller's lastOpenError says why). The document itself
    // arrives with the controller's queued work (see settle()).
    bool open(const QString& path);
    // The open of a window that shows at once: the path is checked now (false
    // when it cannot be opened, the controller's lastOpenError says why), the
    // wrapper and link exist at once, and the file is read and parsed in the
    // background. `finished` gets whether the document came (a failure leaves
    // lastOpenError). See QMRFFileHandler::openFileInBackground.
    bool openInBackground(const QString& path, std::function<void(bool opened)> finished = {});
    // Closes the document in the controller.
    void close();

    // The open document as it is now, shared read-only with other threads;
    // null while none is open. One copy per change of the document.
    std::shared_ptr<const QMRFFile> snapshot() const;
    // The pages of the document as it is now, for any thread.
    PageSource pages(SiteArtwork::Download download, DocumentPageSource::MissingPiece missing = {}) const;
    // Exports the document as it is now, with the window's calendar setup and
    // stacking order, as JPEG files beside `basePath` through `exporter`
    // (JpegExporter::start). Pictures the library lacks are fetched.
    bool startJpegExport(JpegExporter& exporter, const QString& basePath) const;

    // Insert Text: "New Text", 24 points, black, in `family` as the design
    // fonts resolve it, added to the panel as one step of the window's stack
    // and selected. Its id; none when no font stands for the family (nothing
    // is added then) or there is no document.
    std::optional<QString> insertNewText(int panelIndex, const QString& family);
    // Revert to Saved: empties the window's undo stack, then reads the
    // document's file again (the document arrives as an opened one does).
    // False when the document has no file or it cannot be read.
    bool revertToSaved();

    // The size entered in the "Dimensions" sheet: every page gets it, with the
    // sites scaled along when asked (see DocumentSetup::resized; `layoutInch`
    // and page 0's size are those the sheet was opened with), as one step of
    // the window's stack that undo turns back into the whole document before.
    // The document is marked edited even when nothing changed. False without
    // a document, or for a size that is not a finite number above 0.
    bool applyDocumentSetup(const DocumentSetupData& result, const QString& measurements, double layoutInch,
                            double currentWidth, double currentHeight);
    // The same with the document's layoutInch and page 0 as they are now.
    bool applyPageSize(double width, double height, bool resizeObjects, const QString& measurements);

    // The document's file is not the one it was read from or last written to
    // (another program, or another copy of this one, wrote it since); a
    // file gone since (or anything but a file in its place), or a document
    // never read from a file, is no change.
    // Saving over such a file would throw its content away unasked.
    bool fileChangedOnDisk() const;
    // The document's file as it is now is the one the document holds: it
    // was just written from it.
    void noteFileOnDisk();

    // This document's window is the application's key editor window.
    bool isKeyEditor() const;

    // Runs the event loop until the controller's queued work is done; with
    // `background`, also its site-image fetches and frame conversions. For
    // callers without an event loop of their own: the tool and tests.
    void settle(bool background = false);
    // What the document's calendar is, as its window knows it; a copy of a
    // catalogue calendar is looked up in the catalogue on a worker (settle
    // waits for that too).
    CalendarProjectTracker& calendarProject() const { return *m_calendarProject; }

signals:
    // A document was opened (its wrapper and link exist now).
    void opened();

private:
    // What tells one file at a path from another written there later:
    // an atomic save makes a new file, an edit in place a new time or size.
    struct FileStamp {
        QString path;
        bool exists = false;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const QString& path);

    void adoptWrapper(std::shared_ptr<EditorWrapper> wrapper);
    // The page source draws in the selection's stacking order, and the
    // selection knows the sites the canvas added to it.
    void adoptOwnOrder();
    void handOrderToSelection();

    EditingContext& m_context;
    QPointer<QWindow> m_window;
    DocumentPageSource m_pages;
    QUndoStack m_undoStack;
    std::unique_ptr<QMRFFileHandler> m_handler;
    std::unique_ptr<CalendarProjectTracker> m_calendarProject;
    std::shared_ptr<EditorWrapper> m_wrapper;
    std::unique_ptr<EditorWindowLink> m_link;
    mutable std::shared_ptr<const QMRFFile> m_snapshot;
    // The file as the document was read from or last written to; taken
    // before a read, so a write that comes during it is still told.
    std::optional<FileStamp> m_fileStamp;
};
