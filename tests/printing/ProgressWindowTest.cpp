// The progress window: its percentage, its redraws under a worker's advances,
// and closing it while the work goes on.
#include "platform/WorkProgress.h"
#include "printing/ProgressWindow.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace {

using testwait::waitFor;

} // namespace

// Each case gets its own progress and window, and the label is read only after the event loop has
// run, because the count is set first and shown by a later redraw.
TEST(ProgressWindowPercent, TheWholePercentCutTowardZero)
{
    // 2 of 3 is 66.67 percent, so "66%" tells cutting from rounding, which would give "67%". A
    // total of 0 has no quotient and must still read "0%".
    struct Case {
        qint64 completed, total;
        const char* shown;
    } cases[] = {{1, 4, "25%"}, {3, 4, "75%"}, {2, 3, "66%"}, {0, 3, "0%"}, {3, 3, "100%"}, {0, 0, "0%"}};
    for (const Case& c : cases) {
        // Declared before the window that takes its address, so it is destroyed after it.
        WorkProgress progress(c.total);
        ProgressWindow window(&progress, QStringLiteral("Preparing Pages..."));
        window.show();
        progress.setCompletedUnitCount(c.completed);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.progressText(), QLatin1String(c.shown)) << c.completed << " of " << c.total;
        window.finish();
    }
}

TEST(ProgressWindowLayout, TitledBarAndPercentNamedForAccessibility)
{
    WorkProgress progress(4);
    ProgressWindow window(&progress, QStringLiteral("Preparing Pages..."));
    window.show();
    EXPECT_EQ(window.size(), QSize(400, 100));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Preparing Pages..."));
    EXPECT_EQ(window.accessibleName(), QStringLiteral("Preparing Pages..."));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    // One unit of four makes the 25% searched for below.
    progress.advance();
    QCoreApplication::processEvents();
    bool percentNamed = false;
    // The test doesn't depend on which label carries the percentage: one match among them is
    // enough.
    for (QLabel* label : window.findChildren<QLabel*>())
        percentNamed |= label->accessibleName() == QStringLiteral("25%");
    EXPECT_TRUE(percentNamed);
    EXPECT_EQ(window.findChild<QProgressBar*>()->accessibleName(), QStringLiteral("Preparing Pages..."));
    // A grab for the eye, when QUILLORY_SCREENSHOT_DIR names a folder.
    if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !folder.isEmpty())
        window.grab().save(folder + QStringLiteral("/progress-window.png"));
    window.finish();
}

TEST(ProgressWindowRedraws, AdvancesFromAWorkerRedrawABoundedNumberOfTimes)
{
    constexpr int advances = 10000;
    // The main loop busy elsewhere while the worker advances: one redraw for all of them.
    {
        WorkProgress progress(advances);
        ProgressWindow window(&progress, QStringLiteral("Working"));
        window.show();
        // Waiting here blocks the main thread, so no event is handled until all 10000 advances are
        // made. The single processEvents() after it must then cover them with one redraw.
        QtConcurrent::run([&progress] {
            for (int i = 0; i < advances; ++i)
                progress.advance();
        }).waitForFinished();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.redrawCount(), 1);
        EXPECT_EQ(window.progressText(), QStringLiteral("100%"));
        window.finish();
    }
    // The main loop turning meanwhile: at most one redraw per turn, ending on the right label.
    {
        WorkProgress progress(advances);
        ProgressWindow window(&progress, QStringLiteral("Working"));
        window.show();
        int turns = 0;
        QFuture<void> work = QtConcurrent::run([&progress] {
            for (int i = 0; i < advances; ++i)
                progress.advance();
        });
        // Each pass is one turn of the main loop, counted as the upper bound for redraws.
        while (!work.isFinished()) {
            QCoreApplication::processEvents();
            ++turns;
        }
        // The worker may make its last advances after the loop's final pass, so one more turn
        // picks up what is still pending. It is counted too, or the bound could be one short.
        QCoreApplication::processEvents();
        ++turns;
        EXPECT_LE(window.redrawCount(), turns);
        // Turns could outnumber the advances on a fast loop, so this bound is checked separately.
        EXPECT_LT(window.redrawCount(), advances);
        EXPECT_EQ(window.progressText(), QStringLiteral("100%"));
        EXPECT_EQ(window.findChild<QProgressBar*>()->value(), window.findChild<QProgressBar*>()->maximum());
        window.finish();
    }
}

TEST(ProgressWindowClosing, ClosingCancelsAndTheWindowStaysClosedWhileTheWorkGoesOn)
{
    WorkProgress progress(100);
    ProgressWindow window(&progress, QStringLiteral("Preparing Pages..."));
    window.show();
    ASSERT_TRUE(window.isVisible());
    QAtomicInt stop = 0;
    // The loop never looks at isCancelled(), so closing the window doesn't end it. A hundred steps
    // of at least a millisecond leave time to close midway.
    QFuture<void> work = QtConcurrent::run([&] {
        // The work goes on after the close, as the print preparation's does.
        for (int i = 0; i < 100 && !stop.loadRelaxed(); ++i) {
            progress.advance();
            QThread::msleep(1);
        }
    });
    // At least 10 of 100 units are done before the close, so it falls after work has visibly
    // begun.
    ASSERT_TRUE(waitFor([&] { return progress.completedUnitCount() >= 10; }));
    window.close();
    EXPECT_TRUE(progress.isCancelled());
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(waitFor([&] { return work.isFinished(); }));
    // Delivers updates left over from advances made after the close, which must not bring the
    // window back.
    QCoreApplication::processEvents();
    // The full count shows that cancelling only set a flag the worker ignored.
    EXPECT_EQ(progress.completedUnitCount(), 100);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.progressText(), QStringLiteral("100%"));
    stop = 1;
}
