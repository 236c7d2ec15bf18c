// The print tip's setting and the print options form with its summary.
#include "PrintingTestSupport.h"

#include "platform/SettingsStore.h"
#include "printing/FormatButton.h"
#include "printing/PrintManager.h"
#include "printing/PrintOptionsView.h"
#include "printing/PrintPanelAccessoryController.h"
#include "printing/PrintTipWindowController.h"
#include "printing/ProgressWindow.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace testprint;

// The same key is rewritten in one store, so each check sees just the latest value. The setting
// turns the tip off only for a stored Boolean false; a missing key or a value of another type
// falls back to true, and the tip is shown.
TEST(PrintTip, TheSettingIsTrueUnlessAFalseBooleanIsStored)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.conf")));
    const QString key = QLatin1String(PrintTip::settingKey);
    EXPECT_TRUE(PrintTip::showPrintTipDialog(store)) << "missing";
    store.setBool(key, false);
    EXPECT_FALSE(PrintTip::showPrintTipDialog(store));
    // This replaces the false stored above, so the tip coming back shows that text is not parsed
    // for a meaning such as "no".
    store.setString(key, QStringLiteral("no"));
    EXPECT_TRUE(PrintTip::showPrintTipDialog(store)) << "not a Boolean";
    // Zero would convert to false in C++; the check below holds the reader to the stored type
    // instead.
    store.setInteger(key, 0);
    EXPECT_TRUE(PrintTip::showPrintTipDialog(store)) << "not a Boolean";
}

TEST(PrintTip, ContinueStoresTheChoiceBeforeItCallsOn)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.conf")));
    // Stays empty until the callback runs, so a callback that never came cannot pass for one that
    // read false.
    std::optional<bool> storedWhenCalled;
    int calls = 0;
    PrintTipWindowController tip(store, [&] {
        ++calls;
        // The store is read inside the callback, at the moment printing would go on. With true as
        // the fallback, a choice not yet written would read as true and fail the check for false
        // below.
        storedWhenCalled = store.boolValue(QLatin1String(PrintTip::settingKey), true);
    });
    tip.show();
    tip.doNotShowAgainBox()->setChecked(true);
    tip.continueAndClose();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(storedWhenCalled, false);
    EXPECT_FALSE(tip.isVisible());
    // The window is already hidden here, yet the method can still be called; the callback must not
    // run a second time.
    tip.continueAndClose();
    EXPECT_EQ(calls, 1) << "continue prints once";
}

// The tip's window is named by its headline, for the window list and a screen reader.
TEST(PrintTip, TheWindowIsTitledByItsHeadline)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.conf")));
    PrintTipWindowController tip(store, [] {});
    tip.show();
    EXPECT_EQ(tip.windowTitle(), "Greeting Card Paper Tip");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&tip);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Greeting Card Paper Tip");
}

TEST(PrintOptions, TheSummaryReadsTheSettingsAndFollowsThem)
{
    PrintPanelAccessoryController accessory;
    using Items = QList<QPair<QString, QString>>;
    // With no manager the summary is two rows: a heading with an empty value, then a message with
    // an empty label.
    EXPECT_EQ(accessory.summaryItems(), (Items{{QStringLiteral("Custom Print Options"), QString()},
                                               {QString(), QStringLiteral("Loading settings...")}}));
    accessory.show(); // without a print manager it shows nothing and does not fail
    EXPECT_FALSE(accessory.hostingView());

    PrintManager manager;
    accessory.setPrintManager(&manager);
    EXPECT_EQ(accessory.summaryItems(), (Items{{QStringLiteral("Paper Size:"), QStringLiteral("US Letter Borderless")},
                                               {QStringLiteral("Print Format:"), QStringLiteral("Single Fold")},
                                               {QStringLiteral("Fold Type:"), QStringLiteral("Top Fold")}}));
    // The spy is attached after the manager is set, so it counts only changes made through the
    // form.
    QSignalSpy changed(&accessory, &PrintPanelAccessoryController::changed);
    PrintOptionsView* form = accessory.hostingView();
    ASSERT_TRUE(form);
    QTest::mouseClick(form->quarterFoldButton(), Qt::LeftButton);
    QTest::mouseClick(form->sideFoldButton(), Qt::LeftButton);
    QTest::mouseClick(form->sideFoldButton(), Qt::LeftButton); // pressing the selected one changes nothing
    EXPECT_EQ(changed.count(), 2);
    // Rows keep the order checked above: 0 is the paper size, 1 the print format, 2 the fold type.
    EXPECT_EQ(accessory.summaryItems().at(1).second, QStringLiteral("Quarter Fold"));
    EXPECT_EQ(accessory.summaryItems().at(2).second, QStringLiteral("Side Fold"));
    EXPECT_TRUE(form->quarterFoldButton()->isSelected());
    EXPECT_FALSE(form->singleFoldButton()->isSelected());
}

TEST(PrintOptions, ChoosingAPaperSizeReachesTheRunningPrintOperationOnly)
{
    PrintManager manager;
    FakeBackend backend;
    PrintOptionsView form(manager);
    form.show();
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
    // sets the index and then emits the signal itself. Index 1 is A4 and index 0 US Letter.
    form.paperSizeMenu()->setCurrentIndex(1);
    emit form.paperSizeMenu()->activated(1);
    EXPECT_EQ(manager.paperSize(), PaperSizeOption::a4Borderless);
    EXPECT_TRUE(backend.paperUpdates.isEmpty()) << "no job runs";

    // The fake backend leaves its operation open, so the job is still running when the next paper
    // size is chosen.
    backend.finishOperation = false;
    manager.printPages(pages(2, {200, 200}), std::nullopt, std::nullopt, backend);
    ASSERT_TRUE(manager.isPrinting());
    form.paperSizeMenu()->setCurrentIndex(0);
    emit form.paperSizeMenu()->activated(0);
    // Exactly one update: the A4 choice made before the job started is not sent on later.
    ASSERT_EQ(backend.paperUpdates.size(), 1);
    EXPECT_EQ(backend.paperUpdates[0].first, PaperSizeOption::usLetterBorderless);
    // The running job's own paper follows as well: US Letter is 612 by 792 points.
    EXPECT_EQ(manager.currentPrintJob()->paper(), QSizeF(612, 792));
}

TEST(ProgressWindow, EveryWayOfClosingItButFinishingCancelsOnce)
{
    struct Case {
        const char* what;
        std::function<void(ProgressWindow&)> close;
        int cancels;
    } cases[] = {
        {"Cancel", [](ProgressWindow& w) { QTest::mouseClick(w.cancelButton(), Qt::LeftButton); }, 1},
        {"Escape", [](ProgressWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }, 1},
        {"close", [](ProgressWindow& w) { w.close(); }, 1},
        {"finish", [](ProgressWindow& w) { w.finish(); }, 0},
    };
    // Each case gets a new window and spy, so counts start at zero and one way of closing cannot
    // affect the next.
    for (const Case& c : cases) {
        ProgressWindow window(QStringLiteral("Preparing Pages..."));
        QSignalSpy cancelled(&window, &ProgressWindow::cancelRequested);
        window.show();
        // 3 of 12 steps is a quarter, hence the 25% expected below.
        window.setProgress(3, 12);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.progressText(), QStringLiteral("25%"));
        c.close(window);
        // A second close follows each case: after a cancel the count must stay at 1, and after
        // finish it must stay at 0.
        window.close();
        EXPECT_FALSE(window.isVisible()) << c.what;
        EXPECT_EQ(cancelled.count(), c.cancels) << c.what;
    }
}
