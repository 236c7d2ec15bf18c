#pragma once
// The application's root with its window managers, over a settings file of the
// benchmark's own: what opening a design in an editor window needs.
#include "app/AppServices.h"
#include "app/EditorWindowManager.h"
#include "app/WindowManager.h"
#include "platform/SettingsStore.h"

#include <QString>

struct BenchEditors {
    explicit BenchEditors(const QString& settingsFile)
        : settings(settingsFile), root(options(settings)), windows(root.notificationCenter()), editors(root, windows)
    {
    }

    SettingsStore settings;
    AppServices root;
    WindowManager windows;
    EditorWindowManager editors;

private:
    static AppServices::Options options(SettingsStore& settings)
    {
        AppServices::Options options;
        options.settings = &settings;
        return options;
    }
};
