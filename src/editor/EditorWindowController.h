#pragma once

#include "editor/DocumentSetup.h"
#include "platform/SharedWorkers.h"

#include <QDate>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class CalendarSetupWindowController;
class DocumentSetupWindowController;
class EditorDocument;
class DialogPrintBackend;
class EditorFileDialogs;
class EditorToolbar;
class JpegExporter;
struct JpegExportOutcome;
class PdfExporter;
class PrintFlow;
class EditorToolbarArrangement;
class EditorToolbarStateSource;
class EditorView;
class NotificationCenter;
class PrintingServices;
class SettingsStore;
class WindowToolbar;
class QWindow;

// The window of one open design. It holds the design's document object,
// shows the editor view, follows the document (title, first page size,
// calendar start-date sheet) and runs the close protocol: a window with
// unsaved changes asks first, in a window-modal sheet.
//
// Its edited mark follows its own document controller only; closing asks
// that controller, never the mark another window's save may have touched.
class EditorWindowController : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize contentSize{1024, 800};
    static constexpr QSize minimumContentSize{800, 600};
    // The key under which the window's frame is kept: this + the window name.
    static constexpr QLatin1String frameSettingPrefix{"EditorWindow-"};
    // How far each new window lies below and right of the one before.
    static constexpr int cascadeStep = 28;

    // The text Insert Text adds, its size in points, and the settings key of
    // its family.
    static constexpr QLatin1String newTextString{"New Text"};
    static constexpr double newTextSize = 24.0;
    static constexpr QLatin1String defaultFontKey{"defaultFont"};

    // What the window takes from the application, which makes it: the
    // services it reads and the few operations of the other windows it runs.
    // Every member is set; what they point to outlives the window.
    struct Environment {
        NotificationCenter* center = nullptr;
        SettingsStore* settings = nullptr;
        // The print manager and the render pool the window's print flow uses.
        PrintingServices* printing = nullptr;
        // The window's document object (`window` stands for it).
        std::function<std::unique_ptr<EditorDocument>(QWindow* window)> makeDocument;
        // Opens the help book at an anchor (the sheets' help buttons).
        std::function<void(const QString& anchor)> openHelp;
        // The welcome window, shown even when the settings keep it closed
        // at launch (the toolbar's New).
        std::function<void()> showWelcomeScreen;
        std::function<void()> openGraphicsPicker;
        std::function<void()> openShapesPicker;
        std::function<void()> openFramesPicker;
        // Closes the design browser and the design creator, once a design
        // opened from one of them is on screen.
        std::function<void()> closeBrowsers;
    };

    // `arrangement`, the toolbar arrangement every window shares, must
    // outlive the window (none: the window keeps one of its own over the
    // environment's settings).
    EditorWindowController(const QString& designName, Environment environment,
                           EditorToolbarArrangement* arrangement = nullptr, QWidget* parent = nullptr);

    // The toolbar of the editor window `window` stands for, as the panel
    // state follows it; null for any other window.
    static WindowToolbar* toolbarOf(QWindow* window);
    // The editor window `window` stands for; null for any other window.
    static EditorWindowController* of(QWindow* window);
    ~EditorWindowController() override;

    // Opens `path` without blocking: false at once (with the reason) when the
    // path cannot be opened; otherwise the window shows "Opening file..."
    // while the file is parsed, and openFailed is emitted when it is no
    // document after all.
    bool openDocument(const QString& path, QString* reason = nullptr);

    const QString& designName() const { return m_designName; }
    // The name the window shows and offers: the name of the file it edits
    // (a design opened, or saved, by the user), else its design name (a new
    // design, one taken from the library).
    QString shownName() const;
    // The name as the window's title shows it, with the folder that tells it
    // from another window's document of the same name ("card — A").
    QString titledName() const;
    // Names the window (its title, its view); the window manager names a
    // window once its document has opened.
    void setDesignName(const QString& name);
    // The user's file the window edits (none for a new design or one of the
    // library): its place and size are kept under it.
    QString userFilePath() const;
    // The settings key of the place and size of a window editing `path`.
    static QString frameKey(const QString& path);
    // The folders shown after the name in the title, telling this window
    // apart from another of the same name; empty for none.
    void setTitleFolder(const QString& folder);
    // Closed by the user or the program, its document let go or kept.
    bool isClosed() const { return m_closed; }
    EditorDocument& document() const { return *m_document; }
    EditorView* editorView() const { return m_view; }

    // The layout fields of the first page, as first received and as now.
    std::optional<double> originalLayoutWidth() const { return m_originalLayoutWidth; }
    std::optional<double> originalLayoutHeight() const { return m_originalLayoutHeight; }
    std::optional<double> originalLayoutInch() const { return m_originalLayoutInch; }
    std::optional<double> changedLayoutWidth() const { return m_changedLayoutWidth; }
    std::optional<double> changedLayoutHeight() const { return m_changedLayoutHeight; }
    std::optional<double> changedLayoutInch() const { return m_changedLayoutInch; }
    bool didPresentCalendarSetup() const { return m_didPresentCalendarSetup; }
    std::optional<QDate> calendarStartDate() const { return m_calendarStartDate; }

    // (Re)builds the editor view, with the current calendar start date.
    void setupContentView();
    // The calendar start-date sheet, once per window.
    void presentCalendarSetup();
    // The sheet's answer: a date is kept and the content built again with
    // it; none (Cancel) closes the window.
    void applyCalendarStartDate(std::optional<QDate> date);
    CalendarSetupWindowController* calendarSetupController() const;

    // The "Dimensions" sheet on this window, when it is the key editor; the
    // alert "Document Setup Unavailable" while the document's page size is
    // not known.
    void presentDocumentSetup();
    // The sheet's answer (none: Cancel), applied with the layoutInch and page
    // 0 size the sheet was opened with.
    void applyDocumentSetup(const std::optional<DocumentSetupData>& result, double layoutInch, double currentWidth,
                            double currentHeight);
    DocumentSetupWindowController* setupWindowController() const;
    // Saves in place, the words being typed with the rest, the writing on
    // the controller's saver thread; a design without a path, or one in the
    // library folder, goes to Save As. A file changed on disk since it was
    // opened or saved is written over only when the user says so. True when
    // a write was started: saveFinished tells how it ended, and a failed write
    // shows "Save Failed". File > Save and the toolbar's Save run it.
    bool saveCurrentDocument();
    // The dialogs of the file operations (EditorFileDialogs::standard() unless set).
    void setFileDialogs(EditorFileDialogs* dialogs);
    // Save As: asks for a name in the Documents folder; only once the file is
    // written do the window and its registry entry take the new name. A
    // failed write shows "Save Failed" and keeps the name. True when written.
    bool showSaveAsPanel();
    // Asks for the base name, then exports every page as a JPEG file on a
    // worker; the outcome's alert follows. False when nothing was started.
    bool exportPagesAsJPEG();
    // False, after the alert that says why, when the document is a calendar
    // this program cannot draw: Print, Export as PDF, Send by Email and Save
    // as JPEG ask it before they draw a page.
    bool mayDrawPages();
    // The revert sheet of an edited document with a file; on "Revert" the
    // undo stack is emptied and the file read again.
    void confirmRevertToSaved();
    // Empties the undo stack and reads the document's file again.
    bool revertToSaved();
    JpegExporter* jpegExporter() const { return m_jpegExporter; }
    // Closes the window without closing the document in its controller and
    // unregisters it (the sheet's "Don't Save", and a "Save" that wrote).
    void closeKeepingDocument();
    EditorToolbar* toolbar() const { return m_toolbar; }
    EditorToolbarStateSource& toolbarState() const { return *m_toolbarState; }
    // The window's print flow and PDF exporter; made with its document's link.
    PrintFlow* printFlow() const { return m_printFlow; }
    PdfExporter* pdfExporter() const { return m_pdfExporter; }

    // The window's commands: what its toolbar buttons and, while it is the
    // key editor, the menus' requests run.
    void triggerToolbarItem(const QString& id);
    // Adds "New Text" on the current page, as one step of the window's stack.
    // A family that no font stands for adds nothing.
    bool insertText();
    void cut();
    void copy();
    void paste();
    // Undo and Redo on the window's own stack; a beep when there is nothing.
    void undo();
    void redo();
    // Opens the maker's web site in the browser.
    void openMakerWebsite();
    // The page the window shows.
    int currentPage() const;
    // Stores the text being typed and ends its edit, as a click outside
    // does; print, the exports and the saves run it first.
    void finishEditInProgress();
    void storeEditInProgress();

    // The unsaved-changes sheet while it is shown.
    QMessageBox* unsavedChangesSheet() const { return m_sheet; }

signals:
    // The window has closed; its name is free again.
    void windowClosed(const QString& designName);
    // The document of this window was closed in its controller.
    void documentClosed();
    // The file turned out not to be a document; the window closes.
    void openFailed(const QString& path, const QString& reason);
    // The document of openDocument has been read and parsed.
    void documentOpened(const QString& path);
    void calendarSetupPresented();
    // The editor view was built (again).
    void contentViewBuilt();
    // Save As is asked for (a design without a path or in the library folder).
    void saveAsRequested();
    // Save As wrote the design under a new name.
    void designNameChanged(const QString& oldName, const QString& newName);
    // A save in place has ended, written or not (a failure is shown first).
    void saveFinished(bool written);
    // A JPEG export has ended; its alert is shown.
    void jpegExportFinished(const JpegExportOutcome& outcome);
    // The unsaved-changes sheet ended with the window still open: its Cancel,
    // or a Save that wrote nothing (Save As cancelled, the write failed).
    void closeCancelled();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Cut, Copy or Paste of the toolbar handed to the text being typed, when
    // there is one.
    bool sendToTypedText(const QString& toolbarItem);
    void registerCommandObservers();
    bool confirmCloseWithUnsavedChanges();
    // The document's file is one of the library's, never written over.
    bool isInLibrary() const;
    static bool isInLibrary(const QString& path);
    // A window without a place of its own: offset from the last one placed.
    void placeBesideOtherWindows();
    // A save must ask for a name: no file yet, or one of the library's.
    bool needsSaveAs() const;
    void handleUnsavedChangesResponse(int button);
    void closeIfSaved();
    // `reason` says why a write failed.
    void finishSave(bool written, const QString& reason);
    void subscribeToDocumentChanges();
    void updateWindowTitle();
    void handleDocumentChange();
    void saveFrame();
    void restoreFrame();

    SettingsStore& settings() const { return *m_environment.settings; }
    NotificationCenter& center() const { return *m_environment.center; }

    // Its first paint (the toolbar's above all) splits large fills over
    // Qt's workers: they are started while the window is made, and kept
    // while it is open.
    SharedWorkers::PaintingWorkers m_paintingWorkers;
    Environment m_environment;
    QString m_designName;
    std::unique_ptr<EditorDocument> m_document;
    EditorView* m_view = nullptr;
    std::unique_ptr<EditorToolbarArrangement> m_ownArrangement;
    EditorToolbar* m_toolbar = nullptr;
    EditorToolbarStateSource* m_toolbarState = nullptr;
    bool m_observing = false;
    DialogPrintBackend* m_printBackend = nullptr;
    PrintFlow* m_printFlow = nullptr;
    PdfExporter* m_pdfExporter = nullptr;
    JpegExporter* m_jpegExporter = nullptr;
    EditorFileDialogs* m_dialogs = nullptr;
    QPointer<QMessageBox> m_sheet;
    bool m_didPresentCalendarSetup = false;
    bool m_didReportUnusableCalendarSetup = false;
    // The file the window's document was read from: a design taken from the
    // library forgets its path once open, yet is still a calendar to set up.
    QString m_openedPath;
    QString m_titleFolder;
    // The file the PDF dialog chose for the export in hand.
    QString m_chosenPdf;
    bool m_keepDocumentOnClose = false;
    // The unsaved-changes sheet's Save waits for the write under way.
    bool m_closeAfterSave = false;
    // Saves of this window not yet reported back: the file they wrote is
    // ours until the report notes it, however soon the writer is idle.
    int m_savesUnderWay = 0;
    bool m_closed = false;
    std::optional<double> m_originalLayoutWidth;
    std::optional<double> m_originalLayoutHeight;
    std::optional<double> m_changedLayoutWidth;
    std::optional<double> m_changedLayoutHeight;
    std::optional<double> m_originalLayoutInch;
    std::optional<double> m_changedLayoutInch;
    std::optional<QDate> m_calendarStartDate;
    QPointer<DocumentSetupWindowController> m_setupWindowController;
    QPointer<CalendarSetupWindowController> m_calendarSetupController;
};
