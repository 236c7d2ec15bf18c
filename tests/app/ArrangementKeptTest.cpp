// A design arranged on the canvas, saved and opened again: the canvas, the
// tool's render and print show it stacked and grouped as it was before the
// save.
#include "../calendar/CalendarTestSupport.h"
#include "../canvas/CanvasTestSupport.h"
#include "AppRootFixture.h"
#include "AppTestSupport.h"
#include "QmrfToolRun.h"

#include "app/AppServices.h"
#include "canvas/CanvasScene.h"
#include "canvas/DocumentPageSource.h"
#include "editing/EditingServices.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorDocument.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"
#include "KeptPrintJobs.h"
#include "printing/PrintBackend.h"
#include "printing/PrintFlow.h"
#include "printing/PrintJob.h"
#include "printing/PrintPageSupply.h"
#include "printing/PrintTipWindowController.h"
#include "printing/PrintingServices.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>

using namespace testcanvas;

namespace {

class ArrangementKept : public AppRootTest {
protected:
    void open(const QString& path)
    {
        if (document) {
            document->close();
            document->settle(true);
        }
        document = root->makeDocument(&window);
        ASSERT_TRUE(document->open(path));
        root->editing().panelState().updateKeyWindow(&window);
        document->settle(true);
    }

    SiteSelectionManager& selection() { return root->editing().selectionManager(); }

    // The Arrange menu's request on `ids`.
    void arrange(QLatin1String request, const QSet<QString>& ids)
    {
        selection().setSelectedSiteIDs(ids);
        center.post(request);
    }

    // The page as the editor's canvas shows it at zoom 1, on white.
    QImage canvas()
    {
        selection().deselectAll();
        CanvasScene scene(document->wrapper(), center, document->pageSource());
        return testcanvas::settledCanvas(scene, [&] { return document->handler().hasBackgroundWork(); });
    }

    // The page as thumbnails, print and the exports draw it, at 72 dpi.
    QImage drawn() { return calendartest::onWhite(document->pages(SiteArtwork::Download::never)(0, 72)); }

    // The window's Print, without its tip: its first page read back at 72 dpi.
    QImage printed()
    {
        KeptPrintJobs backend;
        print(*document, backend);
        root->editing().panelState().updateKeyWindow(&window);
        if (backend.jobs.size() != 1 || !backend.jobs[0].supply)
            return {};
        const QImage page = backend.jobs[0].supply->page(0).image;
        return calendartest::onWhite(page.scaled(QSize(612, 792), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    QList<QSet<QString>> groups() const
    {
        QList<QSet<QString>> all = document->handler().groupTable()->groups.values();
        std::sort(all.begin(), all.end(), [](const QSet<QString>& a, const QSet<QString>& b) {
            return a.size() < b.size();
        });
        return all;
    }
};


TEST_F(ArrangementKept, AnArrangedDesignOpensAgainStackedAndGroupedAsItWas)
{
    const QString original =
        calendartest::writeDocument(home.filePath(QStringLiteral("Design.qmrf")), apptest::picturesUnderText().file);
    open(original);
    // A design from elsewhere: its text over its pictures, no groups.
    EXPECT_EQ(document->pageSource().stackingOrder(), (QStringList{"red", "green", "blue", "text"}));
    EXPECT_TRUE(groups().isEmpty());
    const QImage asDesigned = drawn();

    // Sent back, brought forward, grouped and grouped again around that.
    namespace N = NotificationNames;
    arrange(N::SendToBackAction, {"text"});
    arrange(N::SendBackwardAction, {"blue"});
    arrange(N::BringForwardAction, {"red"});
    arrange(N::GroupItemsAction, {"red", "green"});
    arrange(N::GroupItemsAction, {"red", "green", "blue"});
    const QStringList order{"text", "blue", "red", "green"};
    ASSERT_EQ(document->pageSource().stackingOrder(), order);
    const QList<QSet<QString>> grouped{{"red", "green"}, {"red", "green", "blue"}};
    ASSERT_EQ(groups(), grouped);
    const QImage shown = canvas();
    const QImage page = drawn();
    ASSERT_GT(testcanvas::shareOfPixelsApart(page, asDesigned), 0.02) << "the arrangement shows";
    EXPECT_LT(testcanvas::shareOfPixelsApart(shown, page), 0.01);

    const QString saved = home.filePath(QStringLiteral("Arranged.qmrf"));
    ASSERT_FALSE(document->handler().saveAs(saved, document->wrapper().get()));
    document->settle(true);
    open(saved);
    EXPECT_EQ(document->pageSource().stackingOrder(), order);
    EXPECT_EQ(groups(), grouped);
    EXPECT_EQ(selection().siteGroups().size(), 2) << "the groups are the ones a click and the menu use";
    EXPECT_LT(testcanvas::shareOfPixelsApart(canvas(), shown), 0.002) << "the canvas";
    EXPECT_LT(testcanvas::shareOfPixelsApart(drawn(), page), 0.002) << "the pages";
    EXPECT_LT(testcanvas::shareOfPixelsApart(printed(), page), 0.01) << "print";

    // The tool, at the document's own 72 dpi.
    const QString png = home.filePath(QStringLiteral("tool.png"));
    const ToolRun run = runQmrfTool(home, {"render", saved, png, "--dpi", "72"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_LT(testcanvas::shareOfPixelsApart(calendartest::onWhite(QImage(png)), page), 0.01) << "the tool's render";
}

} // namespace
