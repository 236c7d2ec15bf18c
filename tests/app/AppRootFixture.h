#pragma once

#include "app/AppServices.h"
#include "editing/EditingServices.h"
#include "editing/PanelStateManager.h"
#include "editor/EditorDocument.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"
#include "printing/PrintBackend.h"
#include "printing/PrintFlow.h"
#include "printing/PrintTipWindowController.h"
#include "printing/PrintingServices.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

// The application root over a private settings store, with one window that
// is the key window, and the document a test opens in it.
class AppRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        settings = std::make_unique<SettingsStore>(home.filePath(QStringLiteral("settings.conf")));
        AppServices::Options options;
        options.settings = settings.get();
        options.center = &center;
        options.panelEnvironment.keyWindow = [this] { return &window; };
        root = std::make_unique<AppServices>(std::move(options));
    }

    void TearDown() override
    {
        document.reset();
        root.reset();
    }

    // The window's Print, without its tip, through the root's printing.
    void print(EditorDocument& printed, PrintBackend& backend)
    {
        settings->setBool(QLatin1String(PrintTip::settingKey), false);
        QWidget printWindow;
        PrintFlow::Environment printing;
        printing.window = &printWindow;
        printing.document = PrintFlow::documentOf(printed.handler());
        printing.pages = [&printed] { return printed.pages(SiteArtwork::Download::allowed); };
        printing.settings = settings.get();
        printing.printManager = &root->printing().printManager();
        printing.backend = &backend;
        printing.renderPool = &root->printing().renderPool();
        printing.alert = [](const QString& title, const QString& text) { ADD_FAILURE() << qPrintable(title + text); };
        PrintFlow flow(printing);
        QSignalSpy ended(&flow, &PrintFlow::preparationEnded);
        flow.startPrint();
        ASSERT_TRUE(ended.count() > 0 || ended.wait(20000));
    }

    QTemporaryDir home;
    NotificationCenter center;
    std::unique_ptr<SettingsStore> settings;
    QWindow window;
    std::unique_ptr<AppServices> root;
    std::unique_ptr<EditorDocument> document;
};
