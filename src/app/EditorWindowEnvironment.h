#pragma once

#include "editor/EditorWindowController.h"

class AppServices;
class WindowManager;

// What the application gives each editor window: the root's settings,
// notification centre, printing, documents and help book, and the window
// manager's operations that the window runs. Both must outlive the windows.
EditorWindowController::Environment editorWindowEnvironment(AppServices& root, WindowManager& windowManager);
