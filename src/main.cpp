#include "app/AppDelegate.h"
#include "app/AppShell.h"
#include "app/AppVersion.h"
#include "app/SingleInstance.h"
#include "export/ExportTemporaryFiles.h"
#include "platform/DiagnosticLog.h"
#include "platform/ExitWorkers.h"
#include "platform/PlatformPaths.h"
#include "platform/QuitSignals.h"

#include <QApplication>
#include <QProcess>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A terminal sees the warnings a user can act on and nothing else; the
    // diagnostic lines come back with QT_LOGGING_RULES (README, "Diagnostics").
    DiagnosticLog::silenceByDefault();
    QCoreApplication::setOrganizationName(QLatin1String(PlatformPaths::bundleIdentifier));
    QCoreApplication::setApplicationName(QLatin1String(PlatformPaths::applicationName));
    QGuiApplication::setApplicationDisplayName(QLatin1String(PlatformPaths::applicationName));
    QCoreApplication::setApplicationVersion(AppVersion::version());
    QGuiApplication::setDesktopFileName(QLatin1String(PlatformPaths::bundleIdentifier));

    // One program per user: a later start hands its documents over and ends.
    const QStringList files = app.arguments().mid(1);
    int status = 0;
    bool relaunch = false;
    {
        SingleInstance instance;
        if (!instance.listen()) {
            if (instance.handOver(files))
                return 0;
            DiagnosticLog::line(QStringLiteral("🔌 main: the running program did not answer; starting on our own"));
        }

        // Every subsystem's root and the shell's windows, after the application
        // object and taken down before it: pools joined and writes finished
        // before anything goes.
        AppShell shell;
        // Mail attachments of earlier runs; a younger one may still be in a mail
        // being written, so only those older than a day go.
        ExportTemporaryFiles::removeOldAttachmentsAtStart();
        AppDelegate& delegate = shell.delegate();
        // A signal (the session ending, a service manager) quits without the
        // review, which no one is there to answer: what is being written is
        // finished as the shell is taken down, nothing is left half written.
        QuitSignals::install(&app, [](int signal) {
            DiagnosticLog::line(QStringLiteral("🛑 main: quitting on signal %1").arg(signal));
            // exit(), not quit(): it ends the nested loops of dialogs too.
            QCoreApplication::exit(128 + signal);
        });
        QObject::connect(&instance, &SingleInstance::filesHandedOver, &delegate,
                         [&delegate](const QStringList& paths) { delegate.openURLs(paths); });
        QObject::connect(&instance, &SingleInstance::activationRequested, &delegate, &AppDelegate::reactivate);
        shell.launch(files);
        status = app.exec();
        relaunch = delegate.relaunchRequested();
    }
    // Only now, with the socket closed: a program started earlier would find
    // this one still answering, hand over to it and end.
    if (relaunch && !QProcess::startDetached(QCoreApplication::applicationFilePath(), {}))
        DiagnosticLog::warning(QStringLiteral("main: could not start the program again"));
    // A printer question put just before the quit may still be loading the
    // print plugin: it is let finish before the statics go.
    return ExitWorkers::leave(status);
}
