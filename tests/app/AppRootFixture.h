/*
 * Gives tests an application root built on private settings, and a way to run a print through it.
 * SetUp builds the root, a test puts its document in the member, and TearDown drops the document
 * before the root. print() joins the root's printing services to the test's backend and settings,
 * starts the flow and waits until its preparation has ended.
 */
#pragma once

#include "PrivateAppRoot.h"

#include "editing/EditingServices.h"
#include "editing/PanelStateManager.h"
#include "editor/EditorDocument.h"
#include "printing/PrintBackend.h"
#include "printing/PrintFlow.h"
#include "printing/PrintTipWindowController.h"
#include "printing/PrintingServices.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// The application root over a private settings store, with one window that
// is the key window, and the document a test opens in it.
class AppRootTest : public PrivateAppRoot<> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        makeRoot();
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
        printing.pages = [&printed](std::function<void(int, const QString&)> note) {
            return printed.pages(SiteArtwork::Download::allowed, std::move(note));
        };
        printing.settings = settings.get();
        printing.printManager = &root->printing().printManager();
        printing.backend = &backend;
        printing.renderPool = &root->printing().renderPool();
        printing.alert = [](const QString& title, const QString& text, const QString& informative) {
            // No alert is expected while printing, so one that is raised fails the test with its
            // words.
            ADD_FAILURE() << qPrintable(title + text + informative);
        };
        PrintFlow flow(printing);
        QSignalSpy ended(&flow, &PrintFlow::preparationEnded);
        flow.startPrint();
        // The preparation may end inside startPrint(), where wait() would miss it, so the count is
        // looked at first.
        ASSERT_TRUE(ended.count() > 0 || ended.wait(20000));
    }

    std::unique_ptr<EditorDocument> document;
};
