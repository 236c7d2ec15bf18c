#include "app/AppServices.h"
#include "app/EditorWindowManager.h"
#include "app/WindowManager.h"
#include "editor/EditorWindowController.h"
#include "export/ExportTemporaryFiles.h"
#include "platform/PlatformPaths.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(PlatformPaths::bundleIdentifier));
    QCoreApplication::setApplicationName(QLatin1String(PlatformPaths::applicationName));
    QGuiApplication::setApplicationDisplayName(QLatin1String(PlatformPaths::applicationName));
    // Every subsystem's root, after the application object and taken down
    // before it: pools joined and writes finished before anything goes.
    AppServices::Options options;
    options.beep = [] { QApplication::beep(); };
    // The panel state follows the toolbar of the key editor window.
    options.panelEnvironment.toolbarOf = &EditorWindowController::toolbarOf;
    AppServices root(std::move(options));
    // Mail attachments of earlier runs; a younger one may still be in a mail
    // being written, so only those older than a day go.
    ExportTemporaryFiles::removeOldAttachmentsAtStart();

    WindowManager windowManager(root.notificationCenter());
    EditorWindowManager editors(root, windowManager);
    // Each document named on the command line opens in its own window; the
    // start and quit of the shell take this over.
    const QStringList files = app.arguments().mid(1);
    QMainWindow window;
    if (files.isEmpty()) {
        window.setWindowTitle(QLatin1String(PlatformPaths::applicationName));
        window.resize(800, 596);
        window.show();
    } else {
        editors.openFiles(files);
    }
    return app.exec();
}
