#include "canvas/PageImageRenderer.h"
#include "editing/EditingServices.h"
#include "library/SiteArtwork.h"
#include "export/ExportTemporaryFiles.h"
#include "library/LibraryServices.h"
#include "platform/NotificationCenter.h"
#include "platform/PlatformPaths.h"
#include "text/FontServices.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(PlatformPaths::bundleIdentifier));
    QCoreApplication::setApplicationName(QLatin1String(PlatformPaths::applicationName));
    QGuiApplication::setApplicationDisplayName(QLatin1String(PlatformPaths::applicationName));
    // The library's shared services, after the application object and taken
    // down before it: pools joined and writes finished before anything goes.
    LibraryServices library;
    // The application's and the user's fonts, registered before anything draws text.
    FontServices fonts;
    fonts.start();
    // The editing root over it; the canvas's renderer draws the page thumbnails.
    EditingServices::Options editingOptions;
    editingOptions.artwork = SiteArtwork::libraryEnvironment(library);
    EditingServices editing(NotificationCenter::defaultCenter(), editingOptions);
    editing.setPageRenderer(controllerPageRenderer());
    // Mail attachments of earlier runs; a younger one may still be in a mail
    // being written, so only those older than a day go.
    ExportTemporaryFiles::removeOldAttachmentsAtStart();

    QMainWindow window;
    window.setWindowTitle(QLatin1String(PlatformPaths::applicationName));
    window.resize(800, 596);
    window.show();
    return app.exec();
}
