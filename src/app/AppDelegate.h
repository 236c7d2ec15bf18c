#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class AppServices;
class EditorWindowController;
class EditorWindowManager;
class NetworkMonitorService;
class QFileDialog;
class QWindow;
class WindowManager;

// What the application does at launch, on files handed in from outside and
// at quit. `main` makes one after the roots and window managers and calls
// applicationDidFinishLaunching. From its creation it answers the open-file
// request, and it filters the application's Quit so that
// every quit (the menu item, the last window closed, quit() from a relaunch
// or the uninstall) passes the review of unsaved documents once.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The quit alert's buttons, in their order.
    enum class QuitAnswer { reviewChanges, dontSave, cancel };

    struct Environment {
        // Asks the quit question: the message and informative text given;
        // application-modal QMessageBox when unset.
        std::function<QuitAnswer(const QString& text, const QString& informative)> askToQuit;
        // Shows the open panel and hands the chosen path on; a QFileDialog
        // without parent when unset.
        std::function<void(std::function<void(const QString& path)> chosen)> chooseFile;
        // The library start-up task (startLibraryTask's, coming back through
        // watchers of `context`, when unset); its future may finish on any
        // thread.
        std::function<QFuture<bool>(QObject* context)> libraryTask;
    };

    // Everything given must outlive the delegate.
    AppDelegate(AppServices& root, WindowManager& windows, EditorWindowManager& editors,
                NetworkMonitorService& monitor, Environment environment = {}, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch: the library start-up task off the main thread, the fonts,
    // the welcome window; `files` (the
    // command line's) open as files from outside. With "showWelcomScreen"
    // false, Choose a Design shows instead when no document opens.
    void applicationDidFinishLaunching(const QStringList& files = {});

    // The library folder made and its required files looked for on a worker,
    // any missing ones downloaded, then the connectivity monitor started. The
    // future: whether the monitor was started (never on a failure, which
    // stays visible in the library's own state).
    QFuture<bool> startBackupTask();

    // The open panel of "Open..." and the toolbar's Open button: one design.
    void handleRequestOpenFile();
    // Files handed in from outside (the command line, a second start, the
    // file manager): those with another extension are skipped with a log
    // line; the rest open in the order given, one alert for those that fail.
    // `finished` gets the number opened.
    void openURLs(const QStringList& paths, std::function<void(int opened)> finished = {});
    // A second start without documents: the program is brought forward and
    // nothing opens.
    void reactivate();

    // The quit review: true when the application may quit now. Asks about
    // the editor windows with unsaved changes, never about the others;
    // "Review Changes..." closes them one at a time, each asking its own
    // question (Save, Don't Save, Cancel), and quits once the last has
    // closed, a Cancel at any of them keeping the rest open and the program
    // running; "Don't Save" clears their marks and closes them unasked,
    // "Cancel" keeps running.
    bool applicationShouldTerminate();
    // Asks the application to quit (the review runs on its Quit).
    void quit();
    // Quits without a second review, for a caller that ran
    // applicationShouldTerminate itself and acted on its yes.
    void quitReviewed();
    // The restart of "Clear Cache": the review first; when it lets the
    // application quit (at once, or once "Review Changes..." has closed the
    // last window asked about), every window closes, then `first` runs (the
    // clearing of the library; its future finishes on the main thread), and
    // only once it has finished does the quit go ahead with
    // relaunchRequested() holding, so that `main` starts the program once
    // this one has let go of its one-instance socket (a new program started
    // before would hand over to this one and end). A refused review runs
    // nothing and restarts nothing: whatever `first` would remove stays.
    void relaunchAfterQuit(std::function<QFuture<void>()> first = {});
    bool relaunchRequested() const { return m_relaunchRequested; }

    // An editor window is closing: when no other window would be left (the
    // welcome window was closed too), the welcome window comes back as the
    // place to start the next design, rather than the program quitting with
    // its last window. A quit under way (the menu, Ctrl+Q, the session's
    // end) still ends the program.
    void editorWindowClosing(QWidget* closing);
    // The same for a browser or picker window closing (the window manager
    // tells of each): "Choose a Design" opened from the welcome window, then
    // cancelled, brings the welcome window back rather than quitting.
    void windowClosing(QWindow* closing);

    // The editor windows the review would ask about, in registry order.
    QList<EditorWindowController*> editedWindows() const;
    // "Review Changes..." is going through the windows.
    bool isReviewingEach() const { return m_reviewingEach; }

signals:
    // "Review Changes..." ended with a Cancel: the program keeps running.
    void reviewCancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the welcome window unless a quit is under way or a window other
    // than the closing one (`isClosing`) keeps the program running.
    void welcomeBackIfLast(const std::function<bool(QWidget*)>& isClosing);
    // "Review Changes...": the next window of the queue asked, or the quit
    // once none is left.
    void reviewNext();
    void endReviewEach();
    // The quit of a restart let through by the review: `first`, then the quit.
    void relaunchReviewed(std::function<QFuture<void>()> first);

    AppServices& m_root;
    WindowManager& m_windows;
    EditorWindowManager& m_editors;
    NetworkMonitorService& m_monitor;
    Environment m_environment;
    QPointer<QFileDialog> m_openPanel;
    bool m_reviewing = false;
    bool m_reviewed = false;
    // A quit was let through: the windows it closes bring nothing back.
    bool m_quitting = false;
    bool m_relaunchRequested = false;
    // The windows "Review Changes..." has still to ask about, and the
    // connections to the one asked now.
    QList<QPointer<EditorWindowController>> m_reviewQueue;
    QList<QMetaObject::Connection> m_reviewConnections;
    bool m_reviewingEach = false;
    // The review was started by the restart of "Clear Cache", which runs
    // this once the review lets the quit go ahead.
    bool m_relaunchAfterReview = false;
    std::function<QFuture<void>()> m_beforeRelaunch;
    // The windows are closed and the restart's work runs: the quit waits for it.
    bool m_preparingRelaunch = false;
};
