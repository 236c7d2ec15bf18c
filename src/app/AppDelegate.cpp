#include "app/AppDelegate.h"

#include "app/AppServices.h"
#include "app/EditorWindowManager.h"
#include "app/LibraryStartup.h"
#include "app/NetworkMonitorService.h"
#include "app/WindowManager.h"
#include "editing/NotificationNames.h"
#include "editor/EditorAlerts.h"
#include "editor/EditorWindowController.h"
#include "library/BackupService.h"
#include "library/FutureSupport.h"
#include "library/LibraryServices.h"
#include "platform/DiagnosticLog.h"
#include "platform/NotificationCenter.h"
#include "platform/LastFolders.h"
#include "text/FontServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtConcurrent>

namespace {

AppDelegate::QuitAnswer askWithAlert(const QString& text, const QString& informative)
{
    QMessageBox alert(QMessageBox::Warning, QLatin1String(""), text);
    alert.setInformativeText(informative);
    alert.setAccessibleName(text);
    alert.setWindowModality(Qt::ApplicationModal);
    QPushButton* review = alert.addButton(QStringLiteral("Review Changes..."), QMessageBox::AcceptRole);
    QPushButton* dontSave = alert.addButton(QStringLiteral("Don't Save"), QMessageBox::DestructiveRole);
    QPushButton* cancel = alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert.setDefaultButton(review);
    alert.setEscapeButton(cancel);
    alert.exec();
    if (alert.clickedButton() == review)
        return AppDelegate::QuitAnswer::reviewChanges;
    if (alert.clickedButton() == dontSave)
        return AppDelegate::QuitAnswer::dontSave;
    return AppDelegate::QuitAnswer::cancel;
}

bool isDocumentPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("qmrf") || suffix == QLatin1String("qmr");
}

} // namespace

AppDelegate::AppDelegate(AppServices& root, WindowManager& windows, EditorWindowManager& editors,
                         NetworkMonitorService& monitor, Environment environment, QObject* parent)
    : QObject(parent), m_root(root), m_windows(windows), m_editors(editors), m_monitor(monitor),
      m_environment(std::move(environment))
{
    if (!m_environment.askToQuit)
        m_environment.askToQuit = &askWithAlert;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    // "Open..." and the toolbar's Open button, for the whole run.
    m_root.notificationCenter().addObserver(NotificationNames::requestOpenFile, this,
                                            [this](const Notification&) { handleRequestOpenFile(); });
    connect(&m_editors, &EditorWindowManager::editorClosed, this,
            [this](EditorWindowController* window) { editorWindowClosing(window); });
    connect(&m_windows, &WindowManager::windowClosing, this, &AppDelegate::windowClosing);
}

AppDelegate::~AppDelegate()
{
    delete m_openPanel.data();
}

void AppDelegate::applicationDidFinishLaunching(const QStringList& files)
{
    // With the welcome window turned off, a launch with nothing to open starts
    // in Choose a Design: a program without a window cannot be used here.
    const bool welcomeWanted = m_windows.welcomeScreenWanted();
    startBackupTask();
    // The fonts are read on workers while the first window shows; a document
    // given at launch goes in once they are registered, and the list of
    // families follows 0.1 s after them.
    m_root.startFontsInBackground();
    m_windows.showWelcomeScreen(false);

    QStringList documents;
    for (const QString& path : files) {
        if (isDocumentPath(path))
            documents << path;
    }
    const auto startWindowShown = [this] {
        QWindow* welcome = m_windows.findWindowByName(WindowManager::welcomeName);
        if (welcome && welcome->isVisible())
            return true;
        WindowController* browser = m_windows.designBrowserWindowController();
        return browser && browser->window() && browser->window()->isVisible();
    };
    const auto showStartWindow = [this, welcomeWanted] {
        if (welcomeWanted)
            m_windows.showWelcomeScreen(true);
        else
            m_windows.openDesignBrowser();
    };
    if (documents.isEmpty()) {
        if (!startWindowShown())
            showStartWindow();
    }
    openURLs(files, [this, startWindowShown, showStartWindow](int opened) {
        if (opened == 0 && m_editors.editorWindows().isEmpty() && !startWindowShown())
            showStartWindow();
    });
}

QFuture<bool> AppDelegate::startBackupTask()
{
    const QFuture<bool> task = m_environment.libraryTask ? m_environment.libraryTask(this)
                                                         : startLibraryTask(m_root.library(), this);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> answer = promise->future();
    // Through a watcher of this object, whatever thread finishes the task:
    // the continuation runs on the main thread, and never once this object
    // is gone (a quit during the task): the watcher and the promise go with
    // it, and the answer ends cancelled.
    whenFinished(task, this, [this, promise](const QFuture<bool>& done) {
        Q_ASSERT(QThread::currentThread() == thread());
        if (done.isCanceled() || done.resultCount() == 0) {
            promise->future().cancel();
            promise->finish();
            return;
        }
        const bool present = done.result();
        // No connectivity checks without the library (the failure stays in its state).
        if (present)
            m_monitor.startMonitoring();
        promise->addResult(present);
        promise->finish();
    });
    return answer;
}

void AppDelegate::handleRequestOpenFile()
{
    const auto open = [this](const QString& path) {
        if (path.isEmpty())
            return;
        LastFolders::rememberFolder(m_root.settings(), LastFolders::FileKind::design, path);
        m_editors.openFiles({path});
    };
    if (m_environment.chooseFile) {
        m_environment.chooseFile(open);
        return;
    }
    if (m_openPanel) {
        m_openPanel->raise();
        m_openPanel->activateWindow();
        return;
    }
    // Not a sheet and not application-modal: the other windows stay usable.
    auto* panel = new QFileDialog(nullptr, QStringLiteral("Open"));
    panel->setAccessibleName(QStringLiteral("Open"));
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setNameFilter(QStringLiteral("Designs (*.qmrf *.qmr *.QMRF *.QMR)"));
    // Where the last design was opened or saved, kept across runs.
    panel->setDirectory(LastFolders::lastFolder(m_root.settings(), LastFolders::FileKind::design));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QFileDialog::fileSelected, this, open);
    m_openPanel = panel;
    panel->open();
}

void AppDelegate::openURLs(const QStringList& paths, std::function<void(int opened)> finished)
{
    QStringList documents;
    QStringList others;
    for (const QString& path : paths) {
        if (!isDocumentPath(path)) {
            DiagnosticLog::line(QStringLiteral("📂 AppDelegate: skipped %1: not a design").arg(path));
            others << QFileInfo(path).fileName();
            continue;
        }
        documents << QFileInfo(path).absoluteFilePath();
    }
    // A picture or any other file handed over is said to be left aside, with
    // the way a picture does go into a design.
    if (!others.isEmpty())
        EditorAlerts::show(nullptr, QStringLiteral("Not a Design"),
                           others.size() == 1 ? QStringLiteral("\"%1\" is not a design.").arg(others.first())
                                              : QStringLiteral("%1 files are not designs: %2.")
                                                    .arg(others.size())
                                                    .arg(others.join(QStringLiteral(", "))),
                           QStringLiteral("Only designs (.qmrf and .qmr files) open this way. To put a picture into a "
                                          "design, use Insert > Graphic... and its Computer source."));
    m_editors.openFiles(documents, std::move(finished));
}

void AppDelegate::reactivate()
{
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->isWindow() && !widget->parentWidget()) {
                window = widget;
                break;
            }
        }
    }
    if (!window)
        return;
    window->raise();
    window->activateWindow();
}

void AppDelegate::editorWindowClosing(QWidget* closing)
{
    welcomeBackIfLast([closing](QWidget* widget) { return widget == closing; });
}

void AppDelegate::windowClosing(QWindow* closing)
{
    welcomeBackIfLast([closing](QWidget* widget) { return widget->windowHandle() == closing; });
}

void AppDelegate::welcomeBackIfLast(const std::function<bool(QWidget*)>& isClosing)
{
    if (m_quitting || m_reviewed || m_reviewingEach || QCoreApplication::closingDown())
        return;
    // The windows that keep the program running when the last one closes,
    // as Qt counts them: shown, top-level, no tooltip or popup, not a child
    // window of another.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (isClosing(widget) || !widget->isVisible() || widget->parentWidget()
            || !widget->testAttribute(Qt::WA_QuitOnClose))
            continue;
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::ToolTip || type == Qt::Popup || type == Qt::Desktop)
            continue;
        return;
    }
    DiagnosticLog::line(QStringLiteral("🪟 AppDelegate: the last window closed; the welcome window comes back"));
    // Shown before the closing window is hidden, so the application never
    // finds itself without a window. A kept welcome window is shown as the
    // widget it is: shown through its window handle alone, its close button
    // would no longer close it.
    if (QWindow* kept = m_windows.findWindowByName(WindowManager::welcomeName)) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == kept)
                widget->show();
        }
    }
    m_windows.showWelcomeScreen(true);
}

QList<EditorWindowController*> AppDelegate::editedWindows() const
{
    QList<EditorWindowController*> edited;
    for (const QPointer<EditorWindowController>& window : m_editors.editorWindows()) {
        if (window && window->isWindowModified() && !edited.contains(window.data()))
            edited << window.data();
    }
    return edited;
}

bool AppDelegate::applicationShouldTerminate()
{
    const QList<EditorWindowController*> edited = editedWindows();
    if (edited.isEmpty())
        return true;
    // One design is named as its window is titled.
    const QString count = edited.size() == 1 ? QStringLiteral("\"%1\"").arg(edited.first()->titledName())
                                             : QStringLiteral("%1 documents").arg(edited.size());
    const QString text = QStringLiteral("Do you want to save the changes you made to %1?").arg(count);
    const QuitAnswer answer =
        m_environment.askToQuit(text, QStringLiteral("Your changes will be lost if you don't save them."));
    switch (answer) {
    case QuitAnswer::reviewChanges: {
        // Each window asks in turn once this alert has gone; the quit
        // follows the last one.
        endReviewEach();
        m_reviewingEach = true;
        for (EditorWindowController* window : edited)
            m_reviewQueue << QPointer<EditorWindowController>(window);
        QTimer::singleShot(0, this, &AppDelegate::reviewNext);
        return false;
    }
    case QuitAnswer::dontSave:
        endReviewEach();
        // The quit goes ahead and closes every window: none of these may ask
        // again, nor bring the welcome window back.
        m_quitting = true;
        for (const QPointer<EditorWindowController> window : edited) {
            if (!window)
                continue;
            window->setWindowModified(false);
            window->closeKeepingDocument();
        }
        return true;
    case QuitAnswer::cancel: break;
    }
    return false;
}

void AppDelegate::reviewNext()
{
    if (!m_reviewingEach)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_reviewConnections))
        disconnect(connection);
    m_reviewConnections.clear();
    while (!m_reviewQueue.isEmpty() && (!m_reviewQueue.first() || !m_reviewQueue.first()->isVisible()))
        m_reviewQueue.removeFirst();
    if (m_reviewQueue.isEmpty()) {
        // Every window asked has closed: the quit goes ahead unasked.
        const bool relaunch = m_relaunchAfterReview;
        std::function<QFuture<void>()> first = std::move(m_beforeRelaunch);
        endReviewEach();
        DiagnosticLog::line(QStringLiteral("🚪 AppDelegate: every change reviewed; quitting"));
        m_quitting = true;
        if (relaunch)
            relaunchReviewed(std::move(first));
        else
            quitReviewed();
        return;
    }
    EditorWindowController* window = m_reviewQueue.first();
    window->show();
    window->raise();
    window->activateWindow();
    m_reviewConnections << connect(window, &EditorWindowController::windowClosed, this, [this] {
        QTimer::singleShot(0, this, &AppDelegate::reviewNext);
    });
    m_reviewConnections << connect(window, &EditorWindowController::closeCancelled, this, [this] {
        DiagnosticLog::line(QStringLiteral("🚪 AppDelegate: the review was cancelled; the program keeps running"));
        endReviewEach();
        emit reviewCancelled();
    });
    // Its own question, as its close button would ask; a window saved in
    // the meantime closes unasked.
    window->close();
}

void AppDelegate::endReviewEach()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_reviewConnections))
        disconnect(connection);
    m_reviewConnections.clear();
    m_reviewQueue.clear();
    m_reviewingEach = false;
    m_relaunchAfterReview = false;
    m_beforeRelaunch = {};
}

void AppDelegate::quit()
{
    QCoreApplication::quit();
}

void AppDelegate::quitReviewed()
{
    m_reviewed = true;
    QCoreApplication::quit();
}

void AppDelegate::relaunchAfterQuit(std::function<QFuture<void>()> first)
{
    if (m_preparingRelaunch)
        return;
    if (!applicationShouldTerminate()) {
        if (m_reviewingEach) {
            // The restart follows the review of each window, if it goes through.
            m_relaunchAfterReview = true;
            m_beforeRelaunch = std::move(first);
            return;
        }
        DiagnosticLog::line(QStringLiteral("🔁 AppDelegate: the restart was cancelled at the quit review"));
        return;
    }
    m_quitting = true;
    relaunchReviewed(std::move(first));
}

void AppDelegate::relaunchReviewed(std::function<QFuture<void>()> first)
{
    if (!first) {
        m_relaunchRequested = true;
        quitReviewed();
        return;
    }
    // Nothing is taken away under a window still showing it: they all go
    // first, and the quit their closing would start waits for the work.
    m_preparingRelaunch = true;
    QApplication::closeAllWindows();
    whenFinished(first(), this, [this](const QFuture<void>&) {
        m_preparingRelaunch = false;
        m_relaunchRequested = true;
        quitReviewed();
    });
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
        return QObject::eventFilter(watched, event);
    // The restart's own quit follows its work; the last window closed meanwhile waits.
    if (m_preparingRelaunch)
        return true;
    if (m_reviewed)
        return QObject::eventFilter(watched, event);
    // One review per quit; a quit asked for while the alert is up waits.
    if (m_reviewing)
        return true;
    m_reviewing = true;
    const bool terminate = applicationShouldTerminate();
    m_reviewing = false;
    if (!terminate) {
        event->ignore();
        return true;
    }
    m_quitting = true;
    return false;
}

#include "moc_AppDelegate.cpp"
