#include "editor/EditorWindowController.h"

#include "app/AppServices.h"
#include "app/WindowManager.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorAlerts.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMainContentView.h"
#include "editor/EditorView.h"
#include "library/BackupService.h"
#include "platform/DiagnosticLog.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

EditorWindowController::EditorWindowController(const QString& designName, WindowManager& windowManager,
                                               AppServices& root, QWidget* parent)
    : QMainWindow(parent), m_root(root), m_windowManager(windowManager), m_designName(designName)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(contentSize);
    setMinimumSize(minimumContentSize);
    updateWindowTitle();
    restoreFrame();
    // The document stands for this window: its platform window exists now.
    winId();
    m_document = root.makeDocument(windowHandle());
    subscribeToDocumentChanges();
}

EditorWindowController::~EditorWindowController()
{
    // The view works on the document: it goes first.
    delete takeCentralWidget();
    m_view = nullptr;
    m_document.reset();
}

bool EditorWindowController::openDocument(const QString& path, QString* reason)
{
    QPointer<EditorWindowController> self(this);
    const bool started = m_document->openInBackground(path, [self, path](bool opened) {
        if (!self || opened)
            return;
        const auto& error = self->m_document->handler().lastOpenError();
        emit self->openFailed(path, error ? error->message() : QString());
    });
    if (!started) {
        if (reason) {
            const auto& error = m_document->handler().lastOpenError();
            *reason = error ? error->message() : QString();
        }
        return false;
    }
    setupContentView();
    return true;
}

void EditorWindowController::setupContentView()
{
    if (!m_document->wrapper())
        return;
    delete takeCentralWidget();
    m_view = new EditorView(*m_document, m_root.notificationCenter(), m_root.settings(), m_windowManager,
                            m_designName, m_calendarStartDate, this);
    setCentralWidget(m_view);
    connect(m_view, &EditorView::imageInsertionFailed, this, [this](const QString& path, const QString& reason) {
        EditorAlerts::cannotInsertPicture(this, path, reason);
    });
    connect(&m_view->mainContent(), &EditorMainContentView::graphicsPickerRequested, &m_windowManager,
            &WindowManager::openGraphicsPicker);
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
    m_root.notificationCenter().addObserver(NotificationNames::DocumentDidChangeEditedState, this,
                                            [this, &handler](const Notification& n) {
                                                if (n.object == &handler)
                                                    setWindowModified(handler.isDocumentEdited());
                                            });
    connect(&handler, &QMRFFileHandler::isDocumentEditedChanged, this,
            [this, &handler] { setWindowModified(handler.isDocumentEdited()); });
}

void EditorWindowController::updateWindowTitle()
{
    // The design's name, never its path; [*] shows the edited mark.
    setWindowTitle(m_designName + QStringLiteral("[*]"));
    setAccessibleName(m_designName);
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
    }
    const QString path = QDir::fromNativeSeparators(handler.currentFilePath().value_or(QString()));
    if (!m_didPresentCalendarSetup
        && (path.contains(QLatin1String("Backup/Blanks/Calendars"))
            || path.contains(QLatin1String("Backup/Layouts/Other Projects/Calendars"))))
        QTimer::singleShot(0, this, &EditorWindowController::presentCalendarSetup);
}

void EditorWindowController::presentCalendarSetup()
{
    if (m_didPresentCalendarSetup)
        return;
    m_didPresentCalendarSetup = true;
    // The sheet itself comes with the document and calendar setup sheets.
    DiagnosticLog::line(QStringLiteral("📅 EditorWindowController: calendar setup for ") + m_designName);
    emit calendarSetupPresented();
}

bool EditorWindowController::saveCurrentDocument()
{
    QMRFFileHandler& handler = m_document->handler();
    const std::optional<QString>& path = handler.currentFilePath();
    const std::optional<QString> library = BackupService::backupFolderURL();
    const bool inLibrary = path && library && !library->isEmpty()
                           && QDir::cleanPath(*path).startsWith(QDir::cleanPath(*library) + QLatin1Char('/'));
    if (!path || inLibrary) {
        // A design of the library is never written over: it is saved under a new name.
        DiagnosticLog::line(QStringLiteral("💾 EditorWindowController: Save As for ") + m_designName);
        emit saveAsRequested();
        return false;
    }
    const std::optional<QMRFFileHandler::SaveError> error = handler.save(m_document->wrapper().get());
    if (error) {
        EditorAlerts::saveFailed(this, m_designName, error->message());
        return false;
    }
    return true;
}

bool EditorWindowController::confirmCloseWithUnsavedChanges()
{
    // Asked of this window's controller: another window's save never clears it.
    if (!m_document->handler().isDocumentEdited() && !isWindowModified())
        return true;
    if (m_sheet)
        return false;
    auto* sheet = new QMessageBox(this);
    sheet->setWindowTitle(m_designName);
    sheet->setAccessibleName(m_designName);
    sheet->setText(QStringLiteral("Do you want to save the changes made to the document \"%1\"?").arg(m_designName));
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
        saveCurrentDocument();
        QPointer<EditorWindowController> self(this);
        QTimer::singleShot(300, this, [self] {
            if (self)
                self->closeIfSaved();
        });
        break;
    }
    default:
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
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_root.notificationCenter().post(NotificationNames::MenuStructureChanged);
}

void EditorWindowController::saveFrame()
{
    m_root.settings().setData(frameSettingPrefix + m_designName, saveGeometry());
}

void EditorWindowController::restoreFrame()
{
    const QByteArray saved = m_root.settings().dataValue(frameSettingPrefix + m_designName);
    if (!saved.isEmpty())
        restoreGeometry(saved);
    // Centred every time, a restored frame keeping its size.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
