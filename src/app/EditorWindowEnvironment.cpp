/*
 * Fills the set of pointers and callbacks through which an editor window reaches the application's
 * services and the window manager. Services are lent as plain pointers or captured by address, so
 * they must stay alive as long as any copy of the result, while the window manager's operations go
 * through a guarded pointer that is tested on each call.
 */
#include "app/EditorWindowEnvironment.h"

#include "app/AppServices.h"
#include "app/HelpBook.h"
#include "app/WindowManager.h"
#include "editor/EditorDocument.h"

#include <QPointer>

EditorWindowController::Environment editorWindowEnvironment(AppServices& root, WindowManager& windowManager)
{
    EditorWindowController::Environment environment;
    environment.center = &root.notificationCenter();
    environment.settings = &root.settings();
    environment.printing = &root.printing();
    environment.makeDocument = [&root](QWindow* window) { return root.makeDocument(window); };
    // The book's address is taken once, here. The result of openHelp is dropped because the book
    // itself logs a failure and passes it to its handler.
    environment.openHelp = [help = &root.helpBook()](const QString& anchor) { help->openHelp(anchor); };
    // The window manager is a QObject the shell may take down before a
    // window's last queued call: those calls then do nothing.
    const QPointer<WindowManager> windows(&windowManager);
    environment.showWelcomeScreen = [windows] {
        if (windows)
            windows->showWelcomeScreen(true);
    };
    environment.openGraphicsPicker = [windows] {
        if (windows)
            windows->openGraphicsPicker();
    };
    environment.openShapesPicker = [windows] {
        if (windows)
            windows->openShapesPicker();
    };
    environment.openFramesPicker = [windows] {
        if (windows)
            windows->openFramesPicker();
    };
    environment.closeBrowsers = [windows] {
        if (windows) {
            windows->designBrowserDidClose();
            windows->designCreatorDidClose();
        }
    };
    return environment;
}
