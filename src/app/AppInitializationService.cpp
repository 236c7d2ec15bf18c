/*
 * Turns two boolean reports, required files downloading and required files present, into a
 * forward-only status message and a single chain of catalogue loads. The constructor subscribes to
 * both through the functions in the environment, which environmentOf binds to the real services.
 * The first true report of presence queues the preload on the event loop; each finished load then
 * starts the next, and a finished or failed chain ends in the same closing step, which hands the
 * designs on and signals completion.
 */
#include "app/AppInitializationService.h"

#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "library/DesignSyncManager.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/LibraryServices.h"
#include "platform/DiagnosticLog.h"

#include <QPointer>

#include <array>

namespace {

const std::array<const char*, 3> messageOrder{AppInitializationService::initializingMessage,
                                              AppInitializationService::downloadingMessage,
                                              AppInitializationService::loadingLibraryMessage};

// The position in messageOrder serves as the rank. Text not listed there gets -1, so
// advanceMessage ignores it.
int rankOf(const QString& message)
{
    for (int i = 0; i < int(messageOrder.size()); ++i) {
        if (message == QLatin1String(messageOrder[i]))
            return i;
    }
    return -1;
}

const std::array<ContentType, 3> preloadOrder{ContentType::layouts, ContentType::graphics, ContentType::blanks};

} // namespace

// The functions capture plain pointers to the library's services, so the library must outlive
// every object using this environment.
AppInitializationService::Environment AppInitializationService::environmentOf(LibraryServices& library)
{
    Environment env;
    BackupService* backup = &library.backup();
    env.followDownloading = [backup](QObject* context, std::function<void(bool)> changed) {
        QObject::connect(backup, &BackupService::isDownloadingRequiredFilesChanged, context, changed);
        changed(backup->isDownloadingRequiredFiles());
    };
    env.followFilesPresent = [backup](QObject* context, std::function<void(bool)> changed) {
        QObject::connect(backup, &BackupService::requiredFilesDownloadedChanged, context, changed);
        changed(backup->requiredFilesDownloaded());
    };
    ContentTreeService* trees = &library.contentTree();
    env.loadContentTree = [trees](ContentType type) { return trees->loadContentTree(type); };
    env.allDesignFiles = [trees] { return trees->allDesignFiles(); };
    DesignSyncManager* sync = &library.designSync();
    env.beginInitialSync = [sync](const QList<DesignReference>& files) { sync->beginInitialSyncIfNeeded(files); };
    return env;
}

AppInitializationService::AppInitializationService(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_loadingMessage(QLatin1String(initializingMessage))
{
    // With a default filled in here, the failure path in loadNext can call printLine without
    // checking it.
    if (!m_env.printLine)
        m_env.printLine = [](const QString& line) { DiagnosticLog::line(line); };
    if (m_env.followDownloading) {
        m_env.followDownloading(this, [this](bool downloading) {
            if (downloading)
                advanceMessage(downloadingMessage);
        });
    }
    if (m_env.followFilesPresent) {
        m_env.followFilesPresent(this, [this](bool present) {
            if (present)
                startPreload();
        });
    }
}

void AppInitializationService::advanceMessage(const char* message)
{
    const QString text = QLatin1String(message);
    // Equal or lower ranks are dropped: a download report (1) arriving during the library load (2)
    // changes nothing, while files already present take the message straight from 0 to 2.
    if (rankOf(text) <= rankOf(m_loadingMessage))
        return;
    m_loadingMessage = text;
    emit loadingMessageChanged(m_loadingMessage);
}

void AppInitializationService::setPreloading(bool value)
{
    if (m_isPreloading == value)
        return;
    m_isPreloading = value;
    emit isPreloadingChanged(value);
}

void AppInitializationService::startPreload()
{
    // Only the first report that the files are present counts, for the run.
    if (m_preloadStarted)
        return;
    // Set before the call is queued, so a second report arriving before it runs cannot queue
    // another preload.
    m_preloadStarted = true;
    // A task of its own on the main thread: the report that started it (at
    // creation, too) has returned before anything changes.
    QMetaObject::invokeMethod(
        this,
        [this] {
            setPreloading(true);
            advanceMessage(loadingLibraryMessage);
            loadNext(0);
        },
        Qt::QueuedConnection);
}

// Indexes 0, 1 and 2 each load one tree in turn; index 3 equals the array size and ends the chain.
// Without a loadContentTree function it ends at index 0.
void AppInitializationService::loadNext(int index)
{
    if (index >= int(preloadOrder.size()) || !m_env.loadContentTree) {
        finishPreload();
        return;
    }
    const QPointer<AppInitializationService> self(this);
    // The tree is read on a worker: the way back must not touch this object,
    // which may be destroyed meanwhile.
    whenFinished(m_env.loadContentTree(preloadOrder[size_t(index)]), this, [self, index](QFuture<void> loaded) {
        if (!self)
            return;
        try {
            // An exception here stops the chain: if graphics fails at index 1, blanks is not
            // requested, yet finishPreload still runs.
            takeResult(loaded);
        } catch (...) {
            self->m_env.printLine(QStringLiteral("❌ Error preloading content tree: ")
                                  + describeException(std::current_exception()));
            self->finishPreload();
            return;
        }
        self->loadNext(index + 1);
    });
}

void AppInitializationService::finishPreload()
{
    setPreloading(false);
    const QList<DesignReference> designs = m_env.allDesignFiles ? m_env.allDesignFiles() : QList<DesignReference>{};
    if (m_env.beginInitialSync)
        m_env.beginInitialSync(designs);
    // Set before the signal, so a slot on preloadFinished already sees hasPreloaded() true; one on
    // isPreloadingChanged(false) still sees it false.
    m_preloaded = true;
    emit preloadFinished();
}

#include "moc_AppInitializationService.cpp"
