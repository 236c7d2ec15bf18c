#pragma once

#include "app/AppServices.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

// A fixture over the application root with its real options: a settings
// store in a private folder, its own notification centre, and one window
// that is always the key window. `Base` is the gtest fixture it extends.
template <class Base = ::testing::Test>
class PrivateAppRoot : public Base {
protected:
    // Builds the root; a fixture whose library must be in place before the
    // root starts lays it out first.
    void makeRoot()
    {
        settings = std::make_unique<SettingsStore>(home.filePath(QStringLiteral("settings.conf")));
        AppServices::Options options;
        options.settings = settings.get();
        options.center = &center;
        options.panelEnvironment.keyWindow = [this] { return &window; };
        root = std::make_unique<AppServices>(std::move(options));
    }

    QTemporaryDir home;
    NotificationCenter center;
    std::unique_ptr<SettingsStore> settings;
    QWindow window;
    std::unique_ptr<AppServices> root;
};
