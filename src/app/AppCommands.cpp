/*
 * Carries out the application and Help menu commands by connecting menu names to windows, web
 * pages, the help book and the quit sequence. The constructor fills unset environment entries with
 * working defaults, so the later methods call ask and open without checking them. Windows and the
 * updater are made on first use, and the windows receive callbacks that lead back into this object
 * or the delegate. Anything that ends the program goes through the delegate, which reviews unsaved
 * designs first.
 */
#include "app/AppCommands.h"

#include "app/AboutWindow.h"
#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/HelpBook.h"
#include "app/SettingsWindow.h"
#include "app/Updater.h"
#include "library/BackupService.h"
#include "library/LibraryLocation.h"
#include "library/LibraryServices.h"
#include "library/MakerWebsite.h"
#include "platform/DiagnosticLog.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QDesktopServices>

AppCommands::AppCommands(AppServices& root, AppDelegate& delegate, Environment environment, QObject* parent)
    : QObject(parent), m_root(root), m_delegate(delegate), m_env(std::move(environment))
{
    // Only entries left unset are filled, so a caller can replace one and keep the other defaults.
    if (!m_env.ask)
        m_env.ask = &AppAlerts::show;
    if (!m_env.open)
        m_env.open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (!m_env.uninstall.settings)
        m_env.uninstall.settings = &root.settings();
    if (!m_env.uninstall.backup)
        m_env.uninstall.backup = &root.library().backup();
    // The folder is looked up when the function is called, not now; without one it answers an
    // empty string.
    if (!m_env.uninstall.libraryFolder)
        m_env.uninstall.libraryFolder = [] { return LibraryLocation::backupFolder().value_or(QString()); };
    // Every way to the help book (the Help menu, the sheets' and browsers'
    // help buttons) says so when it opens nothing, over the window asking.
    // The commands of a later shell take the handler over.
    m_root.helpBook().setFailureHandler([self = QPointer<AppCommands>(this)](const HelpBook::Failure& failure) {
        // The help book belongs to the root and can outlive these commands, so the handler checks
        // the guarded pointer before using them.
        if (self)
            self->m_env.ask(QApplication::activeWindow(), AppAlerts::helpNotOpened(failure.reason, failure.location, failure.section));
    });
}

// The windows are made without a parent here, so nothing else is asked to delete them. They go
// while the members are still alive, because their callbacks capture this object. A window already
// gone has left its pointer null, and deleting null does nothing.
AppCommands::~AppCommands()
{
    delete m_about.data();
    delete m_settings.data();
    delete m_uninstall.data();
}

AboutWindow* AppCommands::aboutWindow() const
{
    return m_about.data();
}

SettingsWindow* AppCommands::settingsWindow() const
{
    return m_settings.data();
}

UninstallWindow* AppCommands::uninstallWindow() const
{
    return m_uninstall.data();
}

Updater* AppCommands::updater() const
{
    return m_updater.get();
}

// Each table row pairs a menu name with a method: choosing "about" runs showAbout(). The closures
// hold a plain pointer to this object, so they must not be called after it is destroyed.
void AppCommands::registerWith(
    const std::function<void(const QString& name, std::function<void()> command)>& setCommand)
{
    const std::pair<const char*, void (AppCommands::*)()> commands[] = {
        {AppCommandNames::aboutCommand, &AppCommands::showAbout},
        {AppCommandNames::purchasePremiumPaperCommand, &AppCommands::purchasePremiumPaper},
        {AppCommandNames::settingsCommand, &AppCommands::showSettings},
        {AppCommandNames::checkForUpdatesCommand, &AppCommands::checkForUpdates},
        {AppCommandNames::showHelpCommand, &AppCommands::showHelp},
        {AppCommandNames::supportPageCommand, &AppCommands::openSupportPage},
        {AppCommandNames::videoTutorialCommand, &AppCommands::openVideoTutorial},
        {AppCommandNames::clearCacheCommand, &AppCommands::clearCache},
        {AppCommandNames::uninstallCommand, &AppCommands::showUninstallWindow},
    };
    // A copy of the binding: clang before 16 cannot capture a structured binding.
    for (const auto& [name, command] : commands)
        setCommand(QLatin1String(name), [this, command = command] { (this->*command)(); });
}

void AppCommands::showAbout()
{
    // The pointer is guarded, so a window destroyed in the meantime is simply made again.
    if (!m_about)
        m_about = new AboutWindow(&m_root.settings());
    m_about->present();
}

void AppCommands::showSettings()
{
    if (!m_settings) {
        SettingsWindow::Environment env;
        env.settings = &m_root.settings();
        env.ask = m_env.ask;
        // This goes straight to clearAndRestart(), so the alert that clearCache() puts up does not
        // appear on this path.
        env.clearCache = [this] { clearAndRestart(); };
        // Passed on as given: unlike ask and open, the constructor sets no default for it.
        env.families = m_env.families;
        m_settings = new SettingsWindow(std::move(env));
    }
    m_settings->present();
}

void AppCommands::checkForUpdates()
{
    if (!m_updater)
        m_updater = std::make_unique<Updater>(m_env.ask);
    m_updater->check();
}

void AppCommands::showHelp()
{
    // One page: the book at its start.
    m_root.helpBook().openHelp(QLatin1String(HelpBook::appHelpBookName), QStringLiteral("index"));
}

// The name serves only the alert shown when the address cannot be opened. An invalid address is
// logged and ends the call without an alert.
void AppCommands::openPage(const char* pathAndQuery, const QString& name)
{
    const QUrl url = MakerWebsite::page(m_root.settings(), QLatin1String(pathAndQuery));
    if (!url.isValid()) {
        DiagnosticLog::line(QStringLiteral("🌐 AppCommands: no address for ") + QLatin1String(pathAndQuery));
        return;
    }
    // Without a browser the desktop says nothing to the user: we do.
    if (!m_env.open(url))
        m_env.ask(QApplication::activeWindow(), AppAlerts::linkNotOpened(name, url));
}

void AppCommands::purchasePremiumPaper()
{
    openPage(MakerWebsite::blankCardsPage, QStringLiteral("Purchase Premium Paper"));
}

void AppCommands::openSupportPage()
{
    openPage(MakerWebsite::supportPage, QStringLiteral("Technical Support"));
}

void AppCommands::openVideoTutorial()
{
    openPage(MakerWebsite::tutorialPage, QStringLiteral("View Video Tutorial"));
}

// Cancel answers 0 and a dismissed alert -1; just the exact index of the confirming button goes on
// to clear. No parent is given, so the default alert blocks the whole application.
void AppCommands::clearCache()
{
    // It throws away settings, the library and the user's imported photos
    // and files: never without asking.
    if (m_env.ask(nullptr, AppAlerts::clearCachedData()) == AppAlerts::clearAndRestartButton)
        clearAndRestart();
}

// The clearing is handed over as a function, not run here. The delegate closes all windows, calls
// it, and quits for the restart when its future finishes. A further request during that work is
// ignored.
void AppCommands::clearAndRestart()
{
    // Cleared only once the quit has gone through: a quit cancelled at the
    // review leaves the library and the settings as they were.
    m_delegate.relaunchAfterQuit([this] { return m_root.library().backup().clearBackupFolder(false); });
}

void AppCommands::showUninstallWindow()
{
    if (!m_uninstall) {
        UninstallWindow::Environment env;
        env.ask = m_env.ask;
        env.open = m_env.open;
        // False means the quit may not go on now: it was cancelled, or each changed window is
        // being asked in turn. True means nothing was unsaved or the user chose not to save.
        env.reviewQuit = [this] { return m_delegate.applicationShouldTerminate(); };
        // quitReviewed() marks the review as done, so the delegate lets the quit through without
        // asking again. It therefore belongs after a reviewQuit that answered true.
        env.quit = [this] { m_delegate.quitReviewed(); };
        // The service gets a copy of the environment with the constructor's defaults filled in.
        // The window's own settings below are the root's, even where the service was given others.
        env.service = m_env.uninstall;
        env.settings = &m_root.settings();
        m_uninstall = new UninstallWindow(std::move(env));
    }
    m_uninstall->present();
}

#include "moc_AppCommands.cpp"
