#pragma once

#include <QDate>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class AppServices;
class EditorDocument;
class EditorView;
class WindowManager;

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

    // `root` and `windowManager` must outlive the window.
    EditorWindowController(const QString& designName, WindowManager& windowManager, AppServices& root,
                           QWidget* parent = nullptr);
    ~EditorWindowController() override;

    // Opens `path` without blocking: false at once (with the reason) when the
    // path cannot be opened; otherwise the window shows "Opening file..."
    // while the file is parsed, and openFailed is emitted when it is no
    // document after all.
    bool openDocument(const QString& path, QString* reason = nullptr);

    const QString& designName() const { return m_designName; }
    EditorDocument& document() const { return *m_document; }
    EditorView* editorView() const { return m_view; }

    // The layout fields of the first page, as first received and as now.
    std::optional<double> originalLayoutWidth() const { return m_originalLayoutWidth; }
    std::optional<double> originalLayoutHeight() const { return m_originalLayoutHeight; }
    std::optional<double> originalLayoutInch() const { return m_originalLayoutInch; }
    std::optional<double> changedLayoutWidth() const { return m_changedLayoutWidth; }
    std::optional<double> changedLayoutHeight() const { return m_changedLayoutHeight; }
    bool didPresentCalendarSetup() const { return m_didPresentCalendarSetup; }
    std::optional<QDate> calendarStartDate() const { return m_calendarStartDate; }

    // (Re)builds the editor view, with the current calendar start date.
    void setupContentView();
    // The calendar start-date sheet, once per window.
    void presentCalendarSetup();
    // Saves in place; a design without a path, or one in the library
    // folder, goes to Save As. A failed write shows "Save Failed". True when
    // the document was written.
    bool saveCurrentDocument();
    // Closes the window without closing the document in its controller and
    // unregisters it (the sheet's "Don't Save", and a "Save" that wrote).
    void closeKeepingDocument();
    // The unsaved-changes sheet while it is shown.
    QMessageBox* unsavedChangesSheet() const { return m_sheet; }

signals:
    // The window has closed; its name is free again.
    void windowClosed(const QString& designName);
    // The document of this window was closed in its controller.
    void documentClosed();
    // The file turned out not to be a document; the window closes.
    void openFailed(const QString& path, const QString& reason);
    void calendarSetupPresented();
    // Save As is asked for (a design without a path or in the library folder).
    void saveAsRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool confirmCloseWithUnsavedChanges();
    void handleUnsavedChangesResponse(int button);
    void closeIfSaved();
    void subscribeToDocumentChanges();
    void updateWindowTitle();
    void handleDocumentChange();
    void saveFrame();
    void restoreFrame();

    AppServices& m_root;
    WindowManager& m_windowManager;
    QString m_designName;
    std::unique_ptr<EditorDocument> m_document;
    EditorView* m_view = nullptr;
    QPointer<QMessageBox> m_sheet;
    bool m_didPresentCalendarSetup = false;
    bool m_keepDocumentOnClose = false;
    bool m_closed = false;
    std::optional<double> m_originalLayoutWidth;
    std::optional<double> m_originalLayoutHeight;
    std::optional<double> m_changedLayoutWidth;
    std::optional<double> m_changedLayoutHeight;
    std::optional<double> m_originalLayoutInch;
    std::optional<QDate> m_calendarStartDate;
};
