#pragma once

#include "library/ContentType.h"
#include "library/DesignReference.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class LibraryServices;

// The preparation of the content library at launch, as the welcome screen
// reports it. It follows the library folder service's two flags from its
// creation: the download of required files sets the message; the first report
// that they are present starts the catalogue preload (once per run): Layouts,
// Graphics, Blanks, each parsed off the main thread; the first failure skips
// the rest. Then every design of the Layouts tree loaded goes to the first-run
// synchronisation, which decides itself whether to run. On the main thread.
class AppInitializationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPreloading READ isPreloading NOTIFY isPreloadingChanged)
    Q_PROPERTY(QString loadingMessage READ loadingMessage NOTIFY loadingMessageChanged)

public:
    // The messages in the order they can be set; never set back.
    static constexpr const char* initializingMessage = "Initializing...";
    static constexpr const char* downloadingMessage = "Downloading required files...";
    static constexpr const char* loadingLibraryMessage = "Loading content library...";

    struct Environment {
        // Calls `changed` with the flag's current value at once and with each
        // change after it, on the main thread, for as long as `context` lives.
        using Follow = std::function<void(QObject* context, std::function<void(bool)> changed)>;
        Follow followDownloading;   // the required files are being downloaded
        Follow followFilesPresent;  // every required file is present
        std::function<QFuture<void>(ContentType)> loadContentTree;
        std::function<QList<DesignReference>()> allDesignFiles;
        std::function<void(const QList<DesignReference>&)> beginInitialSync;
        // Where the preload's error line goes; the diagnostic log when unset.
        std::function<void(const QString& line)> printLine;
    };

    // The real library's services.
    static Environment environmentOf(LibraryServices& library);

    explicit AppInitializationService(Environment environment, QObject* parent = nullptr);

    bool isPreloading() const { return m_isPreloading; }
    QString loadingMessage() const { return m_loadingMessage; }
    // The preload has ended and its designs were handed to the synchronisation.
    bool hasPreloaded() const { return m_preloaded; }

signals:
    void isPreloadingChanged(bool value);
    void loadingMessageChanged(const QString& message);
    // Once, when the preload has ended, after the designs were handed on.
    void preloadFinished();

private:
    void advanceMessage(const char* message);
    void startPreload();
    void loadNext(int index);
    void finishPreload();
    void setPreloading(bool value);

    Environment m_env;
    bool m_isPreloading = false;
    QString m_loadingMessage;
    bool m_preloadStarted = false;
    bool m_preloaded = false;
};
