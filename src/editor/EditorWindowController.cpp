#include "editor/EditorWindowController.h"

#include "library/MakerWebsite.h"

#include "editing/EditingContext.h"
#include "editing/EditorWindowLink.h"
#include "editing/EditorWrapper.h"
#include "editing/MenuState.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "calendar/CalendarProject.h"
#include "editor/CalendarSetupWindowController.h"
#include "editor/DocumentSetupWindowController.h"
#include "editor/CalendarProjectTracker.h"
#include "editor/EditorAlerts.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorDocument.h"
#include "editor/EditorFileDialogs.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorToolbarState.h"
#include "editor/EditorView.h"
#include "export/JpegExport.h"
#include "canvas/TextEditing.h"
#include "canvas/TextEditorItem.h"
#include "export/ExportDialogs.h"
#include "export/PdfExporter.h"
#include "library/BackupService.h"
#include "platform/DiagnosticLog.h"
#include "platform/DistinctNames.h"
#include "platform/NotificationCenter.h"
#include "platform/LastFolders.h"
#include "platform/SettingsStore.h"
#include "printing/DialogPrintBackend.h"
#include "printing/PrintFlow.h"
#include "printing/PrintTipWindowController.h"
#include "printing/PrintingServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QKeySequence>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QLocale>
#include <QTimer>
#include <QUrl>

EditorWindowController::EditorWindowController(const QString& designName, Environment environment,
                                               EditorToolbarArrangement* arrangement, QWidget* parent)
    : QMainWindow(parent), m_environment(std::move(environment)), m_designName(designName)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(contentSize);
    setMinimumSize(minimumContentSize);
    updateWindowTitle();
    restoreFrame();
    // The document stands for this window: its platform window exists now.
    winId();
    m_document = m_environment.makeDocument(windowHandle());
    // A calendar's month and weekday names are the system's.
    m_document->pageSource().setCalendarLocale(QLocale::system());
    // A calendar that keeps its first month opens at it: the month is this
    // window's as if chosen in the setup sheet, which it needs no more.
    connect(&m_document->pageSource(), &DocumentPageSource::calendarChanged, this, [this] {
        const std::optional<QDate> start = m_document->pageSource().calendar().startDate;
        if (!start || m_calendarStartDate)
            return;
        m_calendarStartDate = start;
        m_didPresentCalendarSetup = true;
        if (m_view)
            m_view->setCalendarStartDate(start);
        m_document->handler().refreshPageThumbnails();
    });
    subscribeToDocumentChanges();
    // A copy of a catalogue calendar whose original the library lacks has
    // no grid to draw: said once it is known, with how to get the original.
    connect(&m_document->calendarProject(), &CalendarProjectTracker::lookupFinished, this, [this] {
        if (!m_document->calendarProject().isMissingItsOriginal()) {
            // Found to be a catalogue calendar: its setup is offered as a
            // library calendar's is.
            handleDocumentChange();
            return;
        }
        const QString title = QStringLiteral("Calendar Cannot Be Drawn");
        EditorAlerts::show(this, title, title,
                           missingCatalogueOriginalMessage(QStringLiteral("\"%1\"").arg(shownName())));
    });
    m_dialogs = &EditorFileDialogs::standard();
    m_jpegExporter = new JpegExporter(this);
    connect(m_jpegExporter, &JpegExporter::finished, this, [this](const JpegExportOutcome& outcome) {
        // The folder is kept once a page file is written there.
        if (!outcome.written.isEmpty())
            LastFolders::rememberFolder(settings(), LastFolders::FileKind::jpeg, outcome.written.first());
        const JpegExportAlert alert = outcome.alert();
        if (alert.isSuccess)
            EditorAlerts::inform(this, alert.messageText, alert.messageText, alert.informativeText);
        else
            EditorAlerts::show(this, alert.messageText, alert.messageText, alert.informativeText);
        emit jpegExportFinished(outcome);
    });

    if (!arrangement) {
        m_ownArrangement = std::make_unique<EditorToolbarArrangement>(settings());
        arrangement = m_ownArrangement.get();
    }
    m_toolbar = new EditorToolbar(*arrangement, this);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    m_toolbarState = new EditorToolbarStateSource(*m_document, this);
    connect(m_toolbarState, &EditorToolbarStateSource::refreshed, m_toolbar, &EditorToolbar::setState);
    connect(m_toolbar, &EditorToolbar::itemTriggered, this, &EditorWindowController::triggerToolbarItem);
    connect(m_document.get(), &EditorDocument::opened, this, &EditorWindowController::registerCommandObservers);
}

EditorWindowController* EditorWindowController::of(QWindow* window)
{
    if (!window)
        return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* editor = qobject_cast<EditorWindowController*>(widget);
        if (editor && editor->windowHandle() == window)
            return editor;
    }
    return nullptr;
}

WindowToolbar* EditorWindowController::toolbarOf(QWindow* window)
{
    EditorWindowController* editor = of(window);
    return editor && editor->m_toolbar ? &editor->m_toolbar->windowToolbar() : nullptr;
}

void EditorWindowController::registerCommandObservers()
{
    EditorWindowLink* link = m_document->link();
    if (m_observing || !link)
        return;
    m_observing = true;
    link->setEditFinisher([this] { finishEditInProgress(); });
    // Every window hears the menus' requests; the link lets only the key
    // editor act, so one request changes one document once.
    link->observeKeyRequest(NotificationNames::requestInsertTextObject, [this](const Notification&) { insertText(); });
    link->observeKeyRequest(NotificationNames::requestSaveDocument,
                            [this](const Notification&) { saveCurrentDocument(); });
    link->observeKeyRequest(NotificationNames::requestSaveDocumentAs, [this](const Notification&) {
        QTimer::singleShot(0, this, &EditorWindowController::showSaveAsPanel);
    });
    link->observeKeyRequest(NotificationNames::requestSaveAsJPEG, [this](const Notification&) {
        QTimer::singleShot(0, this, &EditorWindowController::exportPagesAsJPEG);
    });
    link->observeKeyRequest(NotificationNames::requestDocumentSetup,
                            [this](const Notification&) { presentDocumentSetup(); });
    link->observeKeyRequest(NotificationNames::requestRevertToSaved, [this](const Notification&) {
        QTimer::singleShot(0, this, &EditorWindowController::confirmRevertToSaved);
    });

    // Print, PDF and e-mail draw the pages as this window shows them; the
    // flow and the exporter observe their requests through the link.
    EditorDocument* document = m_document.get();
    PrintingServices& printing = *m_environment.printing;
    m_printBackend = new DialogPrintBackend(this, this);
    m_printBackend->setTitle([this] { return shownName(); });
    PrintFlow::Environment print;
    print.window = this;
    print.link = link;
    print.document = PrintFlow::documentOf(document->handler());
    print.pages = [document](std::function<void(int, const QString&)> note) {
        return document->pages(SiteArtwork::Download::allowed, std::move(note));
    };
    print.settings = &settings();
    print.printManager = &printing.printManager();
    print.backend = m_printBackend;
    print.renderPool = &printing.renderPool();
    print.mayDraw = [this] { return mayDrawPages(); };
    m_printFlow = new PrintFlow(std::move(print), this);

    PdfExporter::Environment pdf;
    pdf.pagesOf = [document](std::shared_ptr<const QMRFFile> snapshot, std::function<void(int, const QString&)> note) {
        return document->pageSource().pages(std::move(snapshot), SiteArtwork::Download::allowed, std::move(note));
    };
    ExportDialogs::install(pdf, this);
    pdf.mayDraw = [this] { return mayDrawPages(); };
    // The PDF dialog starts where the last PDF went, kept across runs.
    pdf.chooseSaveFile = [this, choose = std::move(pdf.chooseSaveFile)](
                             const QString& suggested) -> std::optional<QString> {
        const QString folder = LastFolders::lastFolder(settings(), LastFolders::FileKind::pdf);
        std::optional<QString> chosen = choose(QDir(folder).filePath(QFileInfo(suggested).fileName()));
        m_chosenPdf = chosen.value_or(QString());
        return chosen;
    };
    m_pdfExporter = new PdfExporter(*link, [this] { return shownName(); }, std::move(pdf), this);
    // The folder is kept once the PDF is written there (not for an e-mail's attachment).
    connect(m_pdfExporter, &PdfExporter::finished, this, [this](const QString& kept) {
        if (!kept.isEmpty() && kept == m_chosenPdf)
            LastFolders::rememberFolder(settings(), LastFolders::FileKind::pdf, kept);
        m_chosenPdf.clear();
    });
}

bool EditorWindowController::sendToTypedText(const QString& toolbarItem)
{
    // Undo and Redo stay the document's, the typing's words a step of it:
    // right after an insert they take the words typed away, then the new text.
    static const QHash<QString, QKeySequence::StandardKey> editKeys{
        {QStringLiteral("cut"), QKeySequence::Cut},
        {QStringLiteral("copy"), QKeySequence::Copy},
        {QStringLiteral("paste"), QKeySequence::Paste},
    };
    const auto key = editKeys.constFind(toolbarItem);
    if (key == editKeys.cend() || !m_view)
        return false;
    TextEditorItem* editor = m_view->mainContent().textEditing().editor();
    const QKeySequence keys(*key);
    if (!editor || !editor->scene() || keys.isEmpty())
        return false;
    const QKeyCombination combination = keys[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    editor->scene()->sendEvent(editor, &press);
    return true;
}

void EditorWindowController::triggerToolbarItem(const QString& id)
{
    // While this window's text is typed, Cut, Copy and Paste are that
    // text's own, as the Edit menu's are: never the box typed in.
    if (sendToTypedText(id))
        return;
    NotificationCenter& center = this->center();
    if (id == QLatin1String("new"))
        m_environment.showWelcomeScreen();
    else if (id == QLatin1String("open"))
        center.post(NotificationNames::requestOpenFile);
    else if (id == QLatin1String("save"))
        // As File > Save: in place, a name asked only where one is needed.
        saveCurrentDocument();
    else if (id == QLatin1String("print") && m_printFlow)
        m_printFlow->startPrint();
    else if (id == QLatin1String("graphics"))
        m_environment.openGraphicsPicker();
    else if (id == QLatin1String("text"))
        insertText();
    else if (id == QLatin1String("shapes"))
        m_environment.openShapesPicker();
    else if (id == QLatin1String("frame"))
        m_environment.openFramesPicker();
    else if (id == QLatin1String("cut"))
        cut();
    else if (id == QLatin1String("copy"))
        copy();
    else if (id == QLatin1String("paste"))
        paste();
    else if (id == QLatin1String("undo"))
        undo();
    else if (id == QLatin1String("redo"))
        redo();
    // A window's own buttons bend its own document's text, on its own stack,
    // whichever window is key.
    else if (id == QLatin1String("arc_up"))
        m_document->handler().applyArc(QMRFFileHandler::arcUp, &m_document->undoStack());
    else if (id == QLatin1String("arc_down"))
        m_document->handler().applyArc(QMRFFileHandler::arcDown, &m_document->undoStack());
    else if (id == QLatin1String("tlwlogo"))
        openMakerWebsite();
    else
        DiagnosticLog::line(QStringLiteral("EditorWindowController: no command for toolbar item ") + id);
}

int EditorWindowController::currentPage() const
{
    return m_view ? m_view->selectedPage() : 0;
}

bool EditorWindowController::insertText()
{
    const QString family = settings().stringValue(defaultFontKey, QStringLiteral("Helvetica"));
    const std::optional<QString> id = m_document->insertNewText(currentPage(), family);
    if (!id)
        return false;
    // Typing goes into the new text at once, replacing its placeholder.
    if (m_view) {
        m_view->mainContent().canvasView().setFocus(Qt::OtherFocusReason);
        m_view->mainContent().textEditing().beginTypingWhenShown(*id);
    }
    return true;
}

void EditorWindowController::cut()
{
    if (!m_document->handler().cutSelectedSites(&m_document->undoStack()))
        m_document->context().beep();
    m_document->context().menuState().updatePasteState();
}

void EditorWindowController::copy()
{
    if (!m_document->handler().copySelectedSites())
        m_document->context().beep();
    m_document->context().menuState().updatePasteState();
}

void EditorWindowController::paste()
{
    m_document->handler().pasteSites(currentPage(), &m_document->undoStack());
}

void EditorWindowController::undo()
{
    // While typing, the words typed go back first, as a step Redo gives again.
    if (m_view && m_view->mainContent().textEditing().session()) {
        if (!m_view->mainContent().textEditing().undo())
            m_document->context().beep();
        return;
    }
    QUndoStack& stack = m_document->undoStack();
    if (!stack.canUndo()) {
        m_document->context().beep();
        return;
    }
    stack.undo();
}

void EditorWindowController::redo()
{
    if (m_view && m_view->mainContent().textEditing().session()) {
        if (!m_view->mainContent().textEditing().redo())
            m_document->context().beep();
        return;
    }
    QUndoStack& stack = m_document->undoStack();
    if (!stack.canRedo()) {
        m_document->context().beep();
        return;
    }
    stack.redo();
}

void EditorWindowController::openMakerWebsite()
{
    if (!MakerWebsite::open(settings(), QString()))
        DiagnosticLog::warning(QStringLiteral("EditorWindowController: cannot open ") + MakerWebsite::base(settings()));
}

EditorWindowController::~EditorWindowController()
{
    // The view and everything that draws or exports the document go first.
    delete takeCentralWidget();
    m_view = nullptr;
    delete m_pdfExporter;
    delete m_printFlow;
    delete m_printBackend;
    delete m_jpegExporter;
    delete m_toolbarState;
    m_document.reset();
}

bool EditorWindowController::openDocument(const QString& path, QString* reason)
{
    QPointer<EditorWindowController> self(this);
    m_openedPath = path;
    // The place this file's window had, now that the file is known.
    restoreFrame();
    const bool started = m_document->openInBackground(path, [self, path](bool opened) {
        if (!self)
            return;
        if (opened) {
            // What could not be drawn was left out: said once, as the window opens.
            if (const QString& note = self->m_document->handler().lastOpenNote(); !note.isEmpty())
                EditorAlerts::inform(self, QStringLiteral("Objects Left Out"), note, QString());
            emit self->documentOpened(path);
            return;
        }
        const auto& error = self->m_document->handler().lastOpenError();
        emit self->openFailed(path, error ? error->reason() : QString());
    });
    if (!started) {
        if (reason) {
            const auto& error = m_document->handler().lastOpenError();
            *reason = error ? error->reason() : QString();
        }
        return false;
    }
    setupContentView();
    registerCommandObservers();
    return true;
}

void EditorWindowController::finishEditInProgress()
{
    if (m_view)
        m_view->mainContent().textEditing().commit();
}

void EditorWindowController::storeEditInProgress()
{
    // A save writes the words being typed, and the typing goes on.
    if (m_view)
        m_view->mainContent().textEditing().store();
}

void EditorWindowController::setupContentView()
{
    if (!m_document->wrapper())
        return;
    delete takeCentralWidget();
    m_view = nullptr;
    // The old view is gone before the page source changes: only the new one draws.
    m_document->pageSource().setCalendarStartDate(m_calendarStartDate);
    m_view = new EditorView(*m_document, center(), settings(), m_environment.closeBrowsers,
                            m_designName, m_calendarStartDate, this);
    setCentralWidget(m_view);
    connect(m_view, &EditorView::imageInsertionFailed, this, [this](const QString& path, const QString& reason) {
        EditorAlerts::cannotInsertPicture(this, path, reason);
    });
    connect(m_view, &EditorView::imageInsertedWithNote, this, [this](const QString& path, const QString& note) {
        EditorAlerts::pictureInsertedWithNote(this, path, note);
    });
    connect(&m_view->mainContent(), &EditorMainContentView::frameImageFailed, this,
            [this](const QString& path, const QString& reason) { EditorAlerts::cannotInsertPicture(this, path, reason); });
    connect(&m_view->mainContent(), &EditorMainContentView::graphicsPickerRequested, this,
            [this] { m_environment.openGraphicsPicker(); });
    emit contentViewBuilt();
}

void EditorWindowController::subscribeToDocumentChanges()
{
    QMRFFileHandler& handler = m_document->handler();
    // Both follow after the value has changed, as a queued call.
    connect(&handler, &QMRFFileHandler::currentFilePathChanged, this, &EditorWindowController::updateWindowTitle,
            Qt::QueuedConnection);
    connect(&handler, &QMRFFileHandler::qmrfFileChanged, this, &EditorWindowController::handleDocumentChange,
            Qt::QueuedConnection);
    // The mark follows this window's own controller, and no other.
    center().addObserver(NotificationNames::DocumentDidChangeEditedState, this,
                         [this, &handler](const Notification& n) {
                             if (n.object == &handler)
                                 setWindowModified(handler.isDocumentEdited());
                         });
    connect(&handler, &QMRFFileHandler::isDocumentEditedChanged, this,
            [this, &handler] { setWindowModified(handler.isDocumentEdited()); });
}

void EditorWindowController::setDesignName(const QString& name)
{
    if (name == m_designName)
        return;
    m_designName = name;
    if (m_view)
        m_view->setDesignName(name);
    updateWindowTitle();
}

QString EditorWindowController::shownName() const
{
    if (!m_document)
        return m_designName;
    const std::optional<QString>& path = m_document->handler().currentFilePath();
    if (!path || path->isEmpty() || isInLibrary())
        return m_designName;
    const QString name = QFileInfo(*path).completeBaseName();
    return name.isEmpty() ? m_designName : name;
}

QString EditorWindowController::titledName() const
{
    return DistinctNames::withFolder(shownName(), m_titleFolder);
}

void EditorWindowController::updateWindowTitle()
{
    // The file's name, never its path, with as much of its folder as tells
    // it from another window's file of the same name; [*] shows the edited mark.
    const QString name = titledName();
    setWindowTitle(name + QStringLiteral("[*]"));
    // What a screen reader announces is the title as shown, edited mark included.
    setAccessibleName(isWindowModified() ? name + QLatin1Char('*') : name);
}

void EditorWindowController::handleDocumentChange()
{
    const QMRFFileHandler& handler = m_document->handler();
    const auto& document = handler.qmrfFile();
    if (!document || document->zedocument.greetingCard.panels.isEmpty()) {
        m_originalLayoutWidth.reset();
        m_originalLayoutHeight.reset();
        m_originalLayoutInch.reset();
    } else {
        const auto& card = document->zedocument.greetingCard;
        const double w = card.panels[0].layoutWidth;
        const double h = card.panels[0].layoutHeight;
        if (!m_originalLayoutWidth || !m_originalLayoutHeight) {
            m_originalLayoutWidth = w;
            m_originalLayoutHeight = h;
            m_originalLayoutInch = card.layoutInch;
        }
        m_changedLayoutWidth = w;
        m_changedLayoutHeight = h;
        // Save As rewrites layoutInch: sizes now are read with today's.
        m_changedLayoutInch = card.layoutInch;
    }
    // A calendar whose setup names a kind this program does not know is
    // said so once, instead of being shown as a blank page.
    if (document && !m_didReportUnusableCalendarSetup && hasUnusableCalendarSetup(*document)) {
        m_didReportUnusableCalendarSetup = true;
        QTimer::singleShot(0, this, [this] { mayDrawPages(); });
    }
    const QString path = QDir::fromNativeSeparators(handler.currentFilePath().value_or(m_openedPath));
    // A calendar that keeps its kind but no first month it can use (none, or
    // one of no year from 1 on) is given one as a library calendar is, and so
    // is a copy of a library calendar that keeps none.
    const std::optional<StoredCalendar> kept = document ? storedCalendar(*document) : std::nullopt;
    const bool isCalendar = m_document->pageSource().calendar().project.isCalendarProject;
    if (!m_didPresentCalendarSetup
        && (path.contains(QLatin1String("Backup/Blanks/Calendars"))
            || path.contains(QLatin1String("Backup/Layouts/Other Projects/Calendars"))
            || (isCalendar && !(kept && kept->startDate))))
        QTimer::singleShot(0, this, &EditorWindowController::presentCalendarSetup);
}

CalendarSetupWindowController* EditorWindowController::calendarSetupController() const
{
    return m_calendarSetupController;
}

DocumentSetupWindowController* EditorWindowController::setupWindowController() const
{
    return m_setupWindowController;
}

void EditorWindowController::presentCalendarSetup()
{
    if (m_didPresentCalendarSetup)
        return;
    m_didPresentCalendarSetup = true;
    if (m_calendarSetupController)
        m_calendarSetupController->deleteLater();
    const QDate start = m_calendarStartDate.value_or(QDate::currentDate());
    const QPointer<EditorWindowController> self(this);
    auto* sheet = new CalendarSetupWindowController(
        start,
        [self](std::optional<QDate> date) {
            if (self)
                self->applyCalendarStartDate(date);
        },
        settings(), m_environment.openHelp, QLocale::system(), this);
    m_calendarSetupController = sheet;
    DiagnosticLog::line(QStringLiteral("📅 EditorWindowController: calendar setup for ") + m_designName);
    sheet->beginSheet();
    emit calendarSetupPresented();
}

void EditorWindowController::applyCalendarStartDate(std::optional<QDate> date)
{
    if (m_calendarSetupController) {
        // The sheet ends after its completion; it goes once it has.
        m_calendarSetupController->deleteLater();
        m_calendarSetupController = nullptr;
    }
    if (!date) {
        // After the sheet's own ending, which runs on this window.
        const QPointer<EditorWindowController> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->close();
        });
        return;
    }
    m_calendarStartDate = *date;
    setupContentView();
    // The new view took the old one's place, focus included: the keyboard
    // goes on in this window, on its page, as it was before the sheet.
    if (m_view) {
        activateWindow();
        m_view->mainContent().canvasView().setFocus(Qt::OtherFocusReason);
    }
    // The page list shows the month too.
    m_document->handler().refreshPageThumbnails();
}

void EditorWindowController::presentDocumentSetup()
{
    if (!m_document->isKeyEditor())
        return;
    const QString measurements = settings().stringValue(DocumentSetup::measurementsKey,
                                                         QString(DocumentSetup::inches));
    DocumentSetup::LayoutFields fields{m_originalLayoutWidth, m_originalLayoutHeight, m_originalLayoutInch,
                                       m_changedLayoutWidth,  m_changedLayoutHeight,  m_changedLayoutInch};
    const std::optional<DocumentSetupData> data = DocumentSetup::dataFor(fields, measurements);
    if (!data) {
        EditorAlerts::show(this, QStringLiteral("Document Setup Unavailable"),
                           QStringLiteral("Document Setup Unavailable"),
                           QStringLiteral("Cannot change dimensions. Original document dimensions not available or "
                                          "invalid. Ensure a document is fully loaded."));
        return;
    }
    // The sizes the entry is converted and scaled with, as they are now.
    const double layoutInch = *m_changedLayoutInch;
    const double currentWidth = *m_changedLayoutWidth;
    const double currentHeight = *m_changedLayoutHeight;
    const QPointer<EditorWindowController> self(this);
    if (m_setupWindowController)
        m_setupWindowController->deleteLater();
    auto* sheet = new DocumentSetupWindowController(
        *data, measurements,
        [self, layoutInch, currentWidth, currentHeight](const std::optional<DocumentSetupData>& result) {
            if (self)
                self->applyDocumentSetup(result, layoutInch, currentWidth, currentHeight);
        },
        settings(), m_environment.openHelp, this);
    m_setupWindowController = sheet;
    sheet->beginSheet();
}

void EditorWindowController::applyDocumentSetup(const std::optional<DocumentSetupData>& result, double layoutInch,
                                                double currentWidth, double currentHeight)
{
    if (m_setupWindowController) {
        m_setupWindowController->deleteLater();
        m_setupWindowController = nullptr;
    }
    if (!result)
        return;
    // The unit in force now is the one the numbers are read in.
    const QString measurements = settings().stringValue(DocumentSetup::measurementsKey,
                                                         QString(DocumentSetup::inches));
    if (!m_document->applyDocumentSetup(*result, measurements, layoutInch, currentWidth, currentHeight))
        DiagnosticLog::line(QStringLiteral("EditorWindowController: the page size was not applied: no document"));
}

bool EditorWindowController::isInLibrary() const
{
    const std::optional<QString>& path = m_document->handler().currentFilePath();
    return path && isInLibrary(*path);
}

bool EditorWindowController::isInLibrary(const QString& path)
{
    const std::optional<QString> library = BackupService::backupFolderURL();
    if (!library || library->isEmpty())
        return false;
    const auto inside = [](const QString& file, const QString& folder) {
        return !file.isEmpty() && !folder.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
    };
    if (inside(QDir::cleanPath(path), QDir::cleanPath(*library)))
        return true;
    // A save writes through links: a library design reached through a link
    // (to the file, or to a folder on the way) is the library's too.
    return inside(QFileInfo(path).canonicalFilePath(), QFileInfo(*library).canonicalFilePath());
}

QString EditorWindowController::userFilePath() const
{
    const std::optional<QString> current = m_document ? m_document->handler().currentFilePath() : std::nullopt;
    const QString path = current && !current->isEmpty() ? *current : m_openedPath;
    if (path.isEmpty() || isInLibrary(path))
        return QString();
    return QFileInfo(path).absoluteFilePath();
}

QString EditorWindowController::frameKey(const QString& path)
{
    // The path spelt without "/", which the settings file takes for groups.
    return frameSettingPrefix + QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath()));
}

void EditorWindowController::setTitleFolder(const QString& folder)
{
    if (folder == m_titleFolder)
        return;
    m_titleFolder = folder;
    updateWindowTitle();
}

bool EditorWindowController::needsSaveAs() const
{
    const std::optional<QString>& path = m_document->handler().currentFilePath();
    return !path || path->isEmpty() || isInLibrary();
}

bool EditorWindowController::saveCurrentDocument()
{
    storeEditInProgress();
    QMRFFileHandler& handler = m_document->handler();
    const bool inLibrary = isInLibrary();
    if (needsSaveAs()) {
        // A design of the library is never written over: it is saved under a new name.
        DiagnosticLog::line(QStringLiteral("💾 EditorWindowController: Save As for ") + m_designName);
        emit saveAsRequested();
        const QPointer<EditorWindowController> self(this);
        QTimer::singleShot(inLibrary ? 300 : 0, this, [self] {
            if (self)
                self->showSaveAsPanel();
        });
        return false;
    }
    // A file written by someone else since it was read or saved is not
    // written over unasked; a save of ours still under way or not yet
    // reported back changes it too.
    if (m_savesUnderWay == 0 && !handler.isSaving() && m_document->fileChangedOnDisk()) {
        const QPointer<EditorWindowController> self(this);
        if (!m_dialogs->confirmSaveOverChangedFile(this, shownName()) || !self)
            return false;
    }
    // Written on the controller's saver thread; the window hears of it later.
    const QPointer<EditorWindowController> self(this);
    ++m_savesUnderWay;
    handler.saveInBackground(m_document->wrapper().get(), [self](std::optional<QMRFFileHandler::SaveError> error) {
        if (!self)
            return;
        --self->m_savesUnderWay;
        self->finishSave(!error, error ? error->message() : QString());
    });
    return true;
}

void EditorWindowController::finishSave(bool written, const QString& reason)
{
    if (written)
        m_document->noteFileOnDisk();
    else
        EditorAlerts::saveFailed(this, shownName(), reason);
    emit saveFinished(written);
    // A close waiting on the writes goes on with the last of them.
    if (!m_closeAfterSave || (written && m_savesUnderWay > 0))
        return;
    m_closeAfterSave = false;
    if (written)
        closeIfSaved();
    else
        emit closeCancelled();
}

void EditorWindowController::setFileDialogs(EditorFileDialogs* dialogs)
{
    m_dialogs = dialogs ? dialogs : &EditorFileDialogs::standard();
}

bool EditorWindowController::showSaveAsPanel()
{
    storeEditInProgress();
    if (!m_document->wrapper() || !m_document->handler().qmrfFile())
        return false;
    const QPointer<EditorWindowController> self(this);
    const std::optional<QString> chosen =
        m_dialogs->chooseSaveFile(this, QStringLiteral("Save As"), QString(),
                                  LastFolders::lastFolder(settings(), LastFolders::FileKind::design),
                                  shownName() + QStringLiteral(".qmrf"), QStringLiteral("Designs (*.qmrf)"));
    if (!self || !chosen || chosen->isEmpty())
        return false;
    QString path = *chosen;
    if (!path.endsWith(QLatin1String(".qmrf"), Qt::CaseInsensitive))
        path += QStringLiteral(".qmrf");
    // The name changes only with a file written under it. The document is
    // written from a snapshot on the controller's saver thread, so a large
    // design keeps the window drawing and answering meanwhile; what the user
    // types or clicks waits for the answer, as the name it acts on is not
    // known before.
    std::optional<std::optional<QMRFFileHandler::SaveError>> answer;
    QEventLoop waiting;
    QMRFFileHandler& handler = m_document->handler();
    connect(&handler, &QObject::destroyed, &waiting, &QEventLoop::quit);
    handler.saveAsInBackground(path, m_document->wrapper().get(),
                               [&answer, &waiting](std::optional<QMRFFileHandler::SaveError> error) {
                                   answer = std::move(error);
                                   waiting.quit();
                               });
    if (!answer)
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
    if (!self || !answer)
        return false;
    const std::optional<QMRFFileHandler::SaveError>& error = *answer;
    if (error) {
        EditorAlerts::saveFailed(this, shownName(), error->message());
        return false;
    }
    // Only a folder the design was written to is offered again.
    LastFolders::rememberFolder(settings(), LastFolders::FileKind::design, path);
    m_document->noteFileOnDisk();
    const QString oldName = m_designName;
    m_designName = QFileInfo(path).completeBaseName();
    if (m_view)
        m_view->setDesignName(m_designName);
    updateWindowTitle();
    if (m_designName != oldName)
        emit designNameChanged(oldName, m_designName);
    return true;
}

bool EditorWindowController::mayDrawPages()
{
    const auto& document = m_document->handler().qmrfFile();
    const QString title = QStringLiteral("Calendar Cannot Be Drawn");
    const QString name = QStringLiteral("\"%1\"").arg(shownName());
    // In the words of the tool, which refuses the same file.
    if (document && hasUnusableCalendarSetup(*document)) {
        EditorAlerts::show(this, title, title, unusableCalendarSetupMessage(name));
        return false;
    }
    // A calendar still without its first month would print its waiting page.
    if (calendarPageContent(m_document->pageSource().calendar()) == CalendarPageContent::loadingPage) {
        EditorAlerts::show(this, title, title,
                           QStringLiteral("%1 is a calendar without a first month; choose one in Calendar Setup").arg(name));
        return false;
    }
    return true;
}

bool EditorWindowController::exportPagesAsJPEG()
{
    finishEditInProgress();
    if (!mayDrawPages())
        return false;
    if (!m_document->handler().qmrfFile()) {
        const JpegExportOutcome none;
        const JpegExportAlert alert = none.alert();
        EditorAlerts::show(this, alert.messageText, alert.messageText, alert.informativeText);
        return false;
    }
    const QPointer<EditorWindowController> self(this);
    const std::optional<QString> chosen = m_dialogs->chooseSaveFile(
        this, JpegExport::dialogTitle(), JpegExport::dialogMessage(),
        LastFolders::lastFolder(settings(), LastFolders::FileKind::jpeg), JpegExport::offeredName(shownName()),
        QStringLiteral("JPEG (*.jpg *.jpeg)"));
    if (!self || !chosen || chosen->isEmpty())
        return false;
    // The dialog asked about the name chosen, not about the page files made
    // from it: those of another design may be there under the same base.
    const QString basePath = JpegExport::basePathOfChosenFile(*chosen);
    const auto& file = m_document->handler().qmrfFile();
    const int pageCount = file ? int(file->zedocument.greetingCard.panels.size()) : 0;
    if (const QStringList existing = JpegExport::existingPageFiles(basePath, pageCount); !existing.isEmpty()) {
        if (!m_dialogs->confirmReplace(this, JpegExport::replaceQuestion(existing),
                                       JpegExport::replaceInformativeText(existing))
            || !self)
            return false;
    }
    return m_document->startJpegExport(*m_jpegExporter, basePath);
}

void EditorWindowController::confirmRevertToSaved()
{
    const QMRFFileHandler& handler = m_document->handler();
    if (!handler.isDocumentEdited() || !handler.currentFilePath())
        return;
    const QPointer<EditorWindowController> self(this);
    // Named as its window is titled: two windows of one name are told apart.
    if (m_dialogs->confirmRevert(this, titledName()) && self)
        revertToSaved();
}

bool EditorWindowController::revertToSaved()
{
    // The words being typed go with the other changes.
    if (m_view)
        m_view->mainContent().textEditing().cancel();
    return m_document->revertToSaved();
}

bool EditorWindowController::confirmCloseWithUnsavedChanges()
{
    // Asked of this window's controller: another window's save never clears it.
    if (!m_document->handler().isDocumentEdited() && !isWindowModified())
        return true;
    if (m_sheet)
        return false;
    auto* sheet = new QMessageBox(this);
    // Named as the title names it: with two documents called "card" open, a
    // quit asks about each in turn and must say which.
    sheet->setWindowTitle(titledName());
    sheet->setAccessibleName(titledName());
    sheet->setText(QStringLiteral("Do you want to save the changes made to the document \"%1\"?").arg(titledName()));
    sheet->setInformativeText(QStringLiteral("Your changes will be lost if you don't save them."));
    sheet->setStandardButtons(QMessageBox::Save | QMessageBox::Cancel | QMessageBox::Discard);
    sheet->button(QMessageBox::Save)->setText(QStringLiteral("Save"));
    sheet->button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    sheet->button(QMessageBox::Discard)->setText(QStringLiteral("Don't Save"));
    sheet->setDefaultButton(QMessageBox::Save);
    sheet->setEscapeButton(QMessageBox::Cancel);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QMessageBox::finished, this, [this, sheet] {
        const QMessageBox::StandardButton button = sheet->standardButton(sheet->clickedButton());
        // The next close may ask again.
        m_sheet = nullptr;
        handleUnsavedChangesResponse(button);
    });
    m_sheet = sheet;
    sheet->open();
    return false;
}

void EditorWindowController::handleUnsavedChangesResponse(int button)
{
    switch (button) {
    case QMessageBox::Discard:
        setWindowModified(false);
        closeKeepingDocument();
        break;
    case QMessageBox::Save: {
        QPointer<EditorWindowController> self(this);
        if (needsSaveAs()) {
            // A design never saved, or one of the library, is named first;
            // the window closes once it is written under that name.
            QTimer::singleShot(0, this, [self] {
                if (!self)
                    return;
                if (self->showSaveAsPanel() && self)
                    self->closeIfSaved();
                else if (self)
                    emit self->closeCancelled();
            });
            break;
        }
        if (!saveCurrentDocument()) {
            emit closeCancelled();
            break;
        }
        QTimer::singleShot(300, this, [self] {
            if (!self)
                return;
            // A write still under way closes the window when it is done.
            if (self->m_savesUnderWay > 0 || self->m_document->handler().isSaving())
                self->m_closeAfterSave = true;
            else if (!self->m_document->handler().isDocumentEdited())
                self->closeKeepingDocument();
            else
                emit self->closeCancelled();
        });
        break;
    }
    default:
        emit closeCancelled();
        break;
    }
}

void EditorWindowController::closeIfSaved()
{
    if (!m_document->handler().isDocumentEdited())
        closeKeepingDocument();
}

void EditorWindowController::closeKeepingDocument()
{
    m_keepDocumentOnClose = true;
    close();
}

void EditorWindowController::closeEvent(QCloseEvent* event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    if (!m_keepDocumentOnClose && !confirmCloseWithUnsavedChanges()) {
        event->ignore();
        return;
    }
    m_closed = true;
    saveFrame();
    // The tip about test printing belongs to this window.
    if (m_printFlow && m_printFlow->printTipController())
        m_printFlow->printTipController()->close();
    if (!m_keepDocumentOnClose) {
        m_document->close();
        emit documentClosed();
    }
    event->accept();
    emit windowClosed(m_designName);
}

void EditorWindowController::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ModifiedChange)
        updateWindowTitle();
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        center().post(NotificationNames::MenuStructureChanged);
}

void EditorWindowController::saveFrame()
{
    // Kept per file, by its path: files of one name in several folders
    // each keep their own. A new design has no place to keep.
    const QString path = userFilePath();
    if (!path.isEmpty())
        settings().setData(frameKey(path), saveGeometry());
}

void EditorWindowController::restoreFrame()
{
    const QString path = userFilePath();
    const QByteArray saved = path.isEmpty() ? QByteArray() : settings().dataValue(frameKey(path));
    if (!saved.isEmpty() && restoreGeometry(saved))
        return;
    resize(contentSize);
    placeBesideOtherWindows();
}

void EditorWindowController::placeBesideOtherWindows()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    // The window placed last lies lowest and rightmost of the cascade.
    const EditorWindowController* last = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* other = qobject_cast<EditorWindowController*>(widget);
        if (!other || other == this || !other->isVisible() || other->m_closed)
            continue;
        if (!last || other->pos().x() + other->pos().y() > last->pos().x() + last->pos().y())
            last = other;
    }
    if (!last) {
        // The first window is centred.
        if (screen) {
            QRect frame = frameGeometry();
            frame.moveCenter(room.center());
            move(frame.topLeft());
        }
        return;
    }
    QPoint at = last->pos() + QPoint(cascadeStep, cascadeStep);
    // Back to the top left of the screen when the step would take the
    // window's title far towards the screen's edge.
    if (screen && (at.x() + 4 * cascadeStep > room.right() || at.y() + 4 * cascadeStep > room.bottom()))
        at = room.topLeft() + QPoint(cascadeStep, cascadeStep);
    move(at);
}

#include "moc_EditorWindowController.cpp"
