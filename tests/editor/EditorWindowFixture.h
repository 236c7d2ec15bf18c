#pragma once

#include "EditorTestSupport.h"

#include "app/AppServices.h"
#include "app/EditorWindowManager.h"
#include "app/WindowManager.h"
#include "editing/QMRFFileHandler.h"
#include "editor/EditorDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>

namespace testeditor {

// The application root and its window managers as the application builds
// them, in a fresh folder, offscreen. The key window is the one a test makes
// key (none until then); fonts are not started.
class EditorWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<SettingsStore>(folder.filePath("settings.conf"));
        AppServices::Options options;
        options.center = &center;
        options.settings = settings.get();
        options.startFonts = false;
        options.panelEnvironment.keyWindow = [this] { return keyWindow.data(); };
        options.panelEnvironment.toolbarOf = &EditorWindowController::toolbarOf;
        configure(options);
        root = std::make_unique<AppServices>(std::move(options));
        windowManager = std::make_unique<WindowManager>(center);
        editors = std::make_unique<EditorWindowManager>(*root, *windowManager);
    }

    // What a test changes in the root's options before the root is built.
    virtual void configure(AppServices::Options&) {}

    void TearDown() override
    {
        // Alerts a test left open would outlive the windows they belong to.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget))
                delete widget;
        }
        editors.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windowManager.reset();
        root.reset();
        settings.reset();
    }

    // Writes `document` as `name` in the test's folder; its path.
    QString write(const QString& name, const QMRFFile& document)
    {
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeDocument(path, document);
        return path;
    }

    // Makes `window` the key window, as the platform does when it is activated.
    void makeKey(EditorWindowController* window)
    {
        keyWindow = window->windowHandle();
        root->editing().panelState().updateKeyWindow(keyWindow);
    }

    // The design at `path` opened in an editor, settled and made the key
    // window; null when it does not open.
    EditorWindowController* openKey(const QString& path)
    {
        EditorWindowController* window = editors->openEditor(path);
        if (window) {
            window->document().settle(true);
            makeKey(window);
        }
        return window;
    }

    // The sites of page `page` of the window's document.
    static QList<QMRFFile::GreetingCard::Panel::Site> sitesOf(EditorWindowController* window, int page = 0)
    {
        return window->document().handler().qmrfFile()->zedocument.greetingCard.panels[page].sites.toList();
    }

    QTemporaryDir folder;
    NotificationCenter center;
    QPointer<QWindow> keyWindow;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppServices> root;
    std::unique_ptr<WindowManager> windowManager;
    std::unique_ptr<EditorWindowManager> editors;
};

} // namespace testeditor
