// The print settings and the print entry's routing, with a back end that
// records what it is asked to show and print.
#include "PrintingTestSupport.h"

#include "platform/SettingsStore.h"
#include "printing/PrintManager.h"

#include <QPageLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <tuple>

using namespace testprint;

// The raw values must match to the letter, because a text that is not recognised yields no value
// rather than the nearest one. The second half checks that landscape swaps the width and height of
// the portrait sheet.
TEST(PrintSettings, RawValuesAreExactAndOrientationTurnsTheSheet)
{
    EXPECT_EQ(PrintOptions::paperSizeFromRawValue(QStringLiteral("A4 Borderless")), PaperSizeOption::a4Borderless);
    EXPECT_EQ(PrintOptions::printFormatFromRawValue(QStringLiteral("Quarter Fold")), PrintFormat::quarterFold);
    EXPECT_EQ(PrintOptions::foldTypeFromRawValue(QStringLiteral("Side Fold")), FoldType::sideFold);
    EXPECT_EQ(PrintOptions::orientationFromRawValue(QStringLiteral("Landscape")), PaperOrientation::landscape);
    // Near misses: wrong case, a trailing space, a shortened name, the empty text and a small
    // letter in "Top fold". Both parsers must refuse each of them.
    for (const char* near : {"us letter borderless", "US Letter Borderless ", "A4", "", "Top fold"}) {
        EXPECT_FALSE(PrintOptions::paperSizeFromRawValue(QString::fromLatin1(near))) << near;
        EXPECT_FALSE(PrintOptions::foldTypeFromRawValue(QString::fromLatin1(near))) << near;
    }
    // Sizes in points, 72 to the inch: Letter is 8.5 x 11 inches, so 612 x 792. A4 is held in
    // whole points, as 595 x 842.
    struct {
        PaperSizeOption paper;
        PaperOrientation orientation;
        QSizeF size;
    } sheets[] = {
        {PaperSizeOption::usLetterBorderless, PaperOrientation::portrait, {612, 792}},
        {PaperSizeOption::usLetterBorderless, PaperOrientation::landscape, {792, 612}},
        {PaperSizeOption::a4Borderless, PaperOrientation::portrait, {595, 842}},
        {PaperSizeOption::a4Borderless, PaperOrientation::landscape, {842, 595}},
    };
    for (const auto& s : sheets)
        EXPECT_EQ(PrintOptions::orientedSize(s.paper, s.orientation), s.size);
}

TEST(PrintManager, StartsFromTheDefaultsAndAnnouncesOnlyRealChanges)
{
    PrintManager manager;
    EXPECT_EQ(manager.paperSize(), PaperSizeOption::usLetterBorderless);
    EXPECT_EQ(manager.paperOrientation(), PaperOrientation::portrait);
    EXPECT_EQ(manager.printFormat(), PrintFormat::singleFold);
    EXPECT_EQ(manager.foldType(), FoldType::topFold);
    EXPECT_TRUE(manager.fillToEndOfPage());
    // The grid before a label request has been made; such a request replaces it with one computed
    // from the label's size.
    EXPECT_EQ(manager.labelRows(), 4);
    EXPECT_EQ(manager.labelColumns(), 2);
    EXPECT_EQ(manager.paperMargins(), QMarginsF(18, 18, 18, 18));
    EXPECT_EQ(manager.sheetSize(), letter);

    QSignalSpy changes(&manager, &PrintManager::settingsChanged);
    // Sets the value the manager already has, so no signal may follow. Otherwise an unchanged
    // setting would make its listeners do their work again.
    manager.setPaperOrientation(PaperOrientation::portrait);
    EXPECT_EQ(changes.count(), 0);
    manager.setPaperOrientation(PaperOrientation::landscape);
    EXPECT_EQ(changes.count(), 1);
    // The sheet size is derived from paper and orientation, so it turns without being set.
    EXPECT_EQ(manager.sheetSize(), letter.transposed());
}

namespace {

// One request and where it must go. The project type may be missing, and then the number of pages
// decides alone.
struct Route {
    const char* what;
    std::optional<ProjectType> projectType;
    int pages;
    std::optional<PrintLayoutKind> layout; // none: printed directly
    int sheets;                            // sheets handed to the printer
};

} // namespace

TEST(PrintManager, RoutesEachRequestByProjectTypeAndPageCount)
{
    // Four pages open the layout for the three folding card types, one page for the four
    // label-like types; a known type with another count is printed directly. A four-page calendar
    // therefore gives four sheets, while a four-page card gives two, since the default single fold
    // puts two pages on a sheet.
    const Route routes[] = {
        {"four-page greeting card", ProjectType::greetingCard, 4, PrintLayoutKind::multipage, 2},
        {"four-page invitation", ProjectType::invitation, 4, PrintLayoutKind::multipage, 2},
        {"four-page photo greeting card", ProjectType::photoGreetingCard, 4, PrintLayoutKind::multipage, 2},
        {"four-page calendar", ProjectType::calendar, 4, std::nullopt, 4},
        {"twelve-page calendar", ProjectType::calendar, 12, std::nullopt, 12},
        {"three-page greeting card", ProjectType::greetingCard, 3, std::nullopt, 3},
        {"one-page label", ProjectType::label, 1, PrintLayoutKind::labels, 1},
        {"one-page business card", ProjectType::businessCard, 1, PrintLayoutKind::labels, 1},
        {"one-page postcard", ProjectType::postcard, 1, PrintLayoutKind::labels, 1},
        {"one-page photo card", ProjectType::photoCard, 1, PrintLayoutKind::labels, 1},
        {"two-page business card", ProjectType::businessCard, 2, std::nullopt, 2},
        {"one-page sign", ProjectType::posterSign, 1, std::nullopt, 1},
        {"no project type, four pages", std::nullopt, 4, PrintLayoutKind::multipage, 2},
        {"no project type, one page", std::nullopt, 1, PrintLayoutKind::labels, 1},
        {"no project type, two pages", std::nullopt, 2, std::nullopt, 2},
        // Printed as they are, all three, not the first one tiled as a label.
        {"no project type, three pages", std::nullopt, 3, std::nullopt, 3},
        {"no project type, five pages", std::nullopt, 5, std::nullopt, 5},
    };
    for (const Route& route : routes) {
        // New for each route, so that the layout kind recorded for one request cannot pass for the
        // next one's.
        PrintManager manager;
        FakeBackend backend;
        // The qualified name is needed because the variable being declared hides the function of
        // the same name in its own initialiser.
        const QList<PrintPage> pages = testprint::pages(route.pages, cardPanel);
        manager.printPages(pages, route.projectType, CardType::tallTopCard, backend);
        // Both sides are optional, so a request that must not open the layout is checked as well:
        // an empty value has to match an empty value.
        EXPECT_EQ(backend.layoutKind, route.layout) << route.what;
        ASSERT_EQ(backend.jobs.size(), 1) << route.what;
        EXPECT_EQ(backend.jobs[0].sheets.size(), route.sheets) << route.what;
        EXPECT_EQ(backend.jobs[0].pages.size(), route.pages) << route.what;
        // The fake finishes its print operation at once by default, so the manager must already be
        // free again.
        EXPECT_FALSE(manager.isPrinting()) << route.what;
        if (!route.layout) {
            // Printed directly: every page on its own sheet, in order.
            for (int i = 0; i < route.sheets; ++i)
                EXPECT_EQ(backend.jobs[0].sheets[i].placements.at(0).page, i) << route.what;
        }
    }
}

TEST(PrintManager, LabelRequestComputesTheGridFromThePagesPhysicalSize)
{
    PrintManager manager;
    FakeBackend backend;
    // The fake then keeps the print callback in pendingPrint instead of calling it, so the state
    // can be read while the layout is open.
    backend.printFromLayout = false;
    // 1200 x 600 pixels at 300 dpi: a 4 x 2 inch label.
    manager.printPages({page(1, {288, 144}, 300)}, ProjectType::label, std::nullopt, backend);
    EXPECT_EQ(backend.layoutKind, PrintLayoutKind::labels);
    // 288 points go twice into Letter's width of 612, and 144 five times into its height of 792.
    // The grid is ready before Print is chosen, so the layout can show it.
    EXPECT_EQ(manager.labelColumns(), 2);
    EXPECT_EQ(manager.labelRows(), 5);
    ASSERT_TRUE(backend.pendingPrint);
    // Stands for the user choosing Print in the layout window.
    backend.pendingPrint();
    ASSERT_EQ(backend.jobs.size(), 1);
    EXPECT_EQ(backend.jobs[0].sheets.size(), 1);
    // The one page is repeated over the whole grid: 2 columns x 5 rows make 10 placements on a
    // single sheet.
    EXPECT_EQ(backend.jobs[0].sheets[0].placements.size(), 10);
}

TEST(PrintManager, TheLayoutsChoicesAreReadWhenPrintIsChosen)
{
    PrintManager manager;
    FakeBackend backend;
    backend.printFromLayout = false;
    manager.printPages(pages(4, cardPanel), ProjectType::greetingCard, CardType::tallSideCard, backend);
    // Changed after the request was made but before Print. If the sheets were composed at the time
    // of the request, they would still be single fold on portrait paper.
    manager.setPrintFormat(PrintFormat::quarterFold);
    manager.setPaperOrientation(PaperOrientation::landscape);
    backend.pendingPrint();
    ASSERT_EQ(backend.jobs.size(), 1);
    // The expected sheet comes from the composer itself, for four pages of the panel's size on
    // turned Letter paper. This test is about which settings are used, not about where the
    // composer puts the pages.
    EXPECT_EQ(backend.jobs[0].sheets, QList<PrintSheet>{SheetComposer::quarterFoldSheet(letter.transposed(), {4, cardPanel})});
    EXPECT_EQ(backend.jobs[0].paper(), letter.transposed());
    EXPECT_EQ(backend.jobs[0].orientation, PaperOrientation::landscape);
}

TEST(PrintManager, SingleFoldTakesItsFoldTypeFromTheCardType)
{
    // In the first four cases the fold type starts as the opposite of what the card asks for, so
    // the change is visible. The half card and the quarter fold must leave the fold type as it
    // was.
    struct Case {
        CardType card;
        PrintFormat format;
        FoldType before;
        FoldType after;
    } cases[] = {
        {CardType::tallSideCard, PrintFormat::singleFold, FoldType::topFold, FoldType::sideFold},
        {CardType::wideSideCard, PrintFormat::singleFold, FoldType::topFold, FoldType::sideFold},
        {CardType::tallTopCard, PrintFormat::singleFold, FoldType::sideFold, FoldType::topFold},
        {CardType::wideTopCard, PrintFormat::singleFold, FoldType::sideFold, FoldType::topFold},
        {CardType::tallHalfCard, PrintFormat::singleFold, FoldType::sideFold, FoldType::sideFold},
        {CardType::tallSideCard, PrintFormat::quarterFold, FoldType::topFold, FoldType::topFold},
    };
    for (const Case& c : cases) {
        PrintManager manager;
        FakeBackend backend;
        // The format is set before the request, since it decides whether the card type may change
        // the fold type.
        manager.setPrintFormat(c.format);
        manager.setFoldType(c.before);
        manager.printPages(pages(4, cardPanel), ProjectType::greetingCard, c.card, backend);
        EXPECT_EQ(manager.foldType(), c.after) << CardTypes::rawValue(c.card);
        // The sheets are the same whatever the fold type.
        ASSERT_EQ(backend.jobs.size(), 1);
        // Single fold puts a four-page card on two sheets, quarter fold on one.
        EXPECT_EQ(backend.jobs[0].sheets.size(), c.format == PrintFormat::singleFold ? 2 : 1);
    }
}

TEST(PrintManager, IgnoresEmptyRequestsAndRequestsWhilePrinting)
{
    PrintManager manager;
    FakeBackend backend;
    // The fake then leaves the print operation open and keeps its end in pendingFinish, so the
    // manager stays in the printing state.
    backend.finishOperation = false;
    // An empty request is dropped before anything is recorded, so even the project type stays
    // unset.
    manager.printPages({}, ProjectType::label, CardType::tallSideCard, backend);
    EXPECT_FALSE(manager.currentProjectType());
    EXPECT_TRUE(backend.jobs.isEmpty());

    manager.printPages(pages(2, letter), ProjectType::posterSign, CardType::tallTopCard, backend);
    ASSERT_TRUE(manager.isPrinting());
    // While a job runs, a further request updates the project and card type, but the pages, the
    // job and the layout are left alone. As a one-page label it would otherwise have opened the
    // layout.
    manager.printPages(pages(1, letter), ProjectType::label, CardType::wideSideCard, backend);
    EXPECT_EQ(manager.currentProjectType(), ProjectType::label);
    EXPECT_EQ(manager.currentCardType(), CardType::wideSideCard);
    EXPECT_EQ(manager.currentPages().size(), 2) << "the second request is not recorded";
    EXPECT_EQ(backend.jobs.size(), 1);
    EXPECT_EQ(backend.layoutRequests, 0);

    // The argument tells whether the job was printed. The manager must free itself in both cases,
    // or a cancelled print would block the ones that follow.
    backend.pendingFinish(false); // cancelled ends like printed
    EXPECT_FALSE(manager.isPrinting());
    EXPECT_TRUE(manager.currentPages().isEmpty()) << "the pages are let go with their job";
    // Proves that the manager accepts work again after the cancelled job.
    manager.printPages(pages(2, letter), ProjectType::posterSign, std::nullopt, backend);
    EXPECT_EQ(backend.jobs.size(), 2);
}

TEST(PrintManager, APaperChangeReachesOnlyARunningPrintOperation)
{
    PrintManager manager;
    FakeBackend backend;
    backend.finishOperation = false;
    // The setting changes with no job running, so applying it has nobody to tell and the back end
    // hears nothing.
    manager.setPaperSize(PaperSizeOption::a4Borderless);
    manager.applyPaperSizeChange();
    EXPECT_TRUE(backend.paperUpdates.isEmpty());

    // Two pages without a project type are printed directly, so the operation is running as soon
    // as this returns.
    manager.printPages(pages(2, letter), std::nullopt, std::nullopt, backend);
    manager.setPaperSize(PaperSizeOption::usLetterBorderless);
    manager.setPaperOrientation(PaperOrientation::landscape);
    // The setters alone send nothing to the back end: after two of them and this one call, there
    // is exactly one update.
    manager.applyPaperSizeChange();
    ASSERT_EQ(backend.paperUpdates.size(), 1);
    EXPECT_EQ(backend.paperUpdates[0].first, PaperSizeOption::usLetterBorderless);
    // The running job itself is changed too, not just the setting, and takes the new orientation
    // along with the paper.
    EXPECT_EQ(manager.currentPrintJob()->paper(), letter.transposed());
}

TEST(PrintManager, ARequestFromAnotherThreadIsCarriedOutOnTheMainThread)
{
    PrintManager manager;
    FakeBackend backend;
    QThread* ranOn = nullptr;
    // Connected without a context object, so the function runs in the thread that emits the signal
    // and records where the work was done. The signal does come, because this label changes the
    // rows from the default 4 to 5.
    QObject::connect(&manager, &PrintManager::labelRowsChanged, [&] { ranOn = QThread::currentThread(); });
    std::unique_ptr<QThread> caller(QThread::create([&] {
        manager.printPages({page(1, {288, 144})}, ProjectType::label, std::nullopt, backend);
    }));
    caller->start();
    // The request is carried out by this thread's event loop, so events must be processed while
    // waiting. A plain wait() would not let them run, and a caller that waits for its request to
    // finish would then never end.
    while (!caller->wait(10))
        QCoreApplication::processEvents();
    EXPECT_EQ(ranOn, QThread::currentThread());
    // Counted right after the thread has ended, with no further events processed, so the request
    // was complete by then.
    EXPECT_EQ(backend.jobs.size(), 1);
}

// A page printed as it is goes on paper turned the way it fits, or, turned
// otherwise, is shrunk by one factor to fit and centred: never cut. Page
// Setup's paper is used, and its orientation where the pages fit either way.
TEST(PrintManager, APagePrintedAsItIsTurnsThePaperToFitOrShrinksNeverCut)
{
    const QSizeF certificate(792, 612); // 11 x 8.5 in
    // Page Setup's layouts are given without margins, since the pages are placed on the whole
    // sheet.
    const QPageLayout a4Landscape(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF());
    const QPageLayout a4Portrait(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    const QPageLayout letterLandscape(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF());
    // Pages are shrunk by the smaller ratio and centred. A certificate of 792 x 612 on portrait
    // Letter is scaled by 612 / 792 to about 612 x 472.9, with 159.5 above it. On A4 landscape the
    // factor is 595 / 612, giving a width of 770 with 36 on either side. A business card of 252 x
    // 144 fits, keeps its size and is centred: (612 - 252) / 2 = 180 and (792 - 144) / 2 = 324.
    struct Case {
        const char* what;
        ProjectType type;
        int count;
        QSizeF page;
        std::optional<QPageLayout> pageSetup;
        std::optional<PaperOrientation> given; // as qmrf-tool's --portrait or --landscape
        QSizeF paper;
        QRectF placed;
    } cases[] = {
        {"certificate", ProjectType::certificate, 1, certificate, {}, {}, {792, 612}, {0, 0, 792, 612}},
        {"certificate on portrait paper", ProjectType::certificate, 1, certificate, {}, PaperOrientation::portrait,
         {612, 792}, {0, (792 - 612 * 612 / 792.0) / 2, 612, 612 * 612 / 792.0}},
        {"monthly calendar, Page Setup A4 landscape", ProjectType::calendar, 12, certificate, a4Landscape, {},
         {842, 595}, {(842 - 792 * 595 / 612.0) / 2, 0, 792 * 595 / 612.0, 595}},
        {"yearly calendar, Page Setup A4 portrait", ProjectType::calendar, 1, certificate, a4Portrait, {},
         {842, 595}, {(842 - 792 * 595 / 612.0) / 2, 0, 792 * 595 / 612.0, 595}},
        {"Letter poster", ProjectType::posterSign, 1, letter, {}, {}, {612, 792}, {0, 0, 612, 792}},
        {"Letter poster on landscape paper", ProjectType::posterSign, 1, letter, {}, PaperOrientation::landscape,
         {792, 612}, {(792 - 612 * 612 / 792.0) / 2, 0, 612 * 612 / 792.0, 612}},
        {"business cards, fitting either way", ProjectType::businessCard, 2, {252, 144}, {}, {}, {612, 792},
         {180, 324, 252, 144}},
        {"business cards, Page Setup landscape", ProjectType::businessCard, 2, {252, 144}, letterLandscape, {},
         {792, 612}, {270, 234, 252, 144}},
    };
    for (const Case& c : cases) {
        PrintManager manager;
        // Left out where a case has no Page Setup, so the manager keeps its defaults of Letter and
        // portrait.
        if (c.pageSetup)
            manager.applyPageSetup(*c.pageSetup);
        // An empty value leaves the turning of the paper to the pages' shape. A given orientation
        // is kept even if the pages must shrink for it.
        manager.setPlainOrientation(c.given);
        FakeBackend backend;
        // The business cards come as two pages because a single one would open the label layout
        // instead of being printed as it is.
        manager.printPages(pages(c.count, c.page), c.type, std::nullopt, backend);
        ASSERT_EQ(backend.jobs.size(), 1) << c.what;
        const PrintJob& job = backend.jobs[0];
        EXPECT_EQ(job.paper(), c.paper) << c.what << ": the print dialog starts on this paper";
        ASSERT_EQ(job.sheets.size(), c.count) << c.what;
        for (const PrintSheet& sheet : job.sheets) {
            EXPECT_EQ(sheet.size, c.paper) << c.what;
            // One page to a sheet, checked before the placement is read.
            ASSERT_EQ(sheet.placements.size(), 1) << c.what;
            const QRectF placed = sheet.placements[0].rect;
            // The positions come out of divisions such as 612 / 792, so they are compared with a
            // small tolerance.
            EXPECT_NEAR(placed.x(), c.placed.x(), 1e-6) << c.what;
            EXPECT_NEAR(placed.y(), c.placed.y(), 1e-6) << c.what;
            EXPECT_NEAR(placed.width(), c.placed.width(), 1e-6) << c.what;
            EXPECT_NEAR(placed.height(), c.placed.height(), 1e-6) << c.what;
        }
    }
    // Page Setup's paper and orientation are the settings from then on, for cards too.
    PrintManager manager;
    // A new manager, so that nothing set in the cases above takes part.
    manager.applyPageSetup(a4Landscape);
    EXPECT_EQ(manager.paperSize(), PaperSizeOption::a4Borderless);
    EXPECT_EQ(manager.paperOrientation(), PaperOrientation::landscape) << "the layout options open on it";
}

// Page Setup's choice is kept for the next run; nothing else is: not the
// paper the layout options chose since, nor a paper the command line gave.
TEST(PrintManager, PageSetupIsKeptInTheSettingsAndNothingElseIs)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.conf")));
    const PageSetup a4Landscape{PaperSizeOption::a4Borderless, PaperOrientation::landscape};
    {
        // The inner block ends the first manager before the next one is made. What the second one
        // knows can then have come only from the store, as in a new run of the program.
        PrintManager manager;
        manager.keepPageSetupIn(store);
        EXPECT_EQ(manager.pageSetup(), PageSetup{}) << "nothing stored: US Letter, portrait";
        // Changes the setting for this run without writing it, unlike applyPageSetup below.
        manager.setPageSetup(a4Landscape);
        EXPECT_FALSE(store.contains(QStringLiteral("pageSetupPaperSize"))) << "for the run only";
        // The manager already holds these values, yet they must be written now. Skipping an
        // unchanged setup here would lose the user's choice.
        manager.applyPageSetup(a4Landscape);
        EXPECT_EQ(manager.paperSize(), PaperSizeOption::a4Borderless);
        EXPECT_EQ(manager.paperOrientation(), PaperOrientation::landscape) << "the layout options open on it";
        // Kept under names of our own, not the menus' texts.
        EXPECT_EQ(store.stringValue(QStringLiteral("pageSetupPaperSize")), QStringLiteral("a4"));
        EXPECT_EQ(store.stringValue(QStringLiteral("pageSetupOrientation")), QStringLiteral("landscape"));
        // Shown by Page Setup from now on but not written to the store; the next manager still
        // finds A4 there.
        manager.setPaperSize(PaperSizeOption::usLetterBorderless); // in the layout window
        EXPECT_EQ(manager.pageSetup().paper, PaperSizeOption::usLetterBorderless) << "Page Setup shows it";
    }
    // Plays the part of the next run and reads back what the first manager stored.
    PrintManager next;
    next.keepPageSetupIn(store);
    EXPECT_EQ(next.pageSetup(), a4Landscape);
    EXPECT_EQ(next.paperSize(), PaperSizeOption::a4Borderless) << "every print starts on it";
    EXPECT_EQ(next.paperOrientation(), PaperOrientation::landscape) << "and its layout options";

    // The menus' texts an earlier version kept are still read.
    for (const auto& [paper, orientation, expected] :
         {std::tuple(QStringLiteral("US Letter Borderless"), QStringLiteral("Portrait"), PageSetup{}),
          std::tuple(QStringLiteral("A4 Borderless"), QStringLiteral("Landscape"), a4Landscape)}) {
        // Overwrites both keys with the older texts; a new manager then has to read them, since
        // the setup is taken over when the store is attached.
        store.setString(QStringLiteral("pageSetupPaperSize"), paper);
        store.setString(QStringLiteral("pageSetupOrientation"), orientation);
        PrintManager older;
        older.keepPageSetupIn(store);
        EXPECT_EQ(older.pageSetup(), expected) << paper.toStdString();
    }

    // What this run cannot read leaves the default in its place.
    store.setString(QStringLiteral("pageSetupPaperSize"), QStringLiteral("Tabloid"));
    // Paper and orientation are read independently. "Tabloid" is not known and becomes US Letter,
    // while the orientation is still the "Landscape" left by the last round of the loop.
    PrintManager unreadable;
    unreadable.keepPageSetupIn(store);
    EXPECT_EQ(unreadable.pageSetup(), (PageSetup{PaperSizeOption::usLetterBorderless, PaperOrientation::landscape}));
}

// Landscape chosen in the layout options for one print; then Page Setup set
// to Letter, portrait: the next layout options open on portrait and the card
// prints on portrait paper. A choice of the layout options holds until Page
// Setup is changed again.
TEST(PrintManager, PageSetupChangedSinceTheLastPrintIsWhatTheLayoutOptionsOpenOn)
{
    PrintManager manager;
    FakeBackend backend;
    // The orientation found when the layout options open, before the test makes a choice in them.
    std::optional<PaperOrientation> offered;
    backend.printFromLayout = false;
    // One card from request to printer. With an orientation given, the user changes it in the
    // layout options; without one, the user just chooses Print. The manager and the back end are
    // shared by the calls, so settings and jobs carry over from one to the next.
    auto printCard = [&](std::optional<PaperOrientation> chosen) {
        // Cleared so that the check below proves that this request opened the layout, and not an
        // earlier one.
        backend.pendingPrint = {};
        manager.printPages(pages(4, {306, 396}), ProjectType::greetingCard, CardType::tallSideCard, backend);
        // Read before the choice below is made, as it would otherwise report that choice.
        offered = manager.paperOrientation();
        if (chosen)
            manager.setPaperOrientation(*chosen); // in the layout options
        ASSERT_TRUE(backend.pendingPrint);
        backend.pendingPrint();
    };
    printCard(PaperOrientation::landscape);
    ASSERT_EQ(backend.jobs.size(), 1);
    EXPECT_EQ(backend.jobs[0].paper(), QSizeF(792, 612));

    // Makes no choice, so it shows what the print before has left behind: landscape.
    printCard(std::nullopt);
    EXPECT_EQ(offered, PaperOrientation::landscape) << "the layout options' own choice holds";

    manager.applyPageSetup(PageSetup{PaperSizeOption::usLetterBorderless, PaperOrientation::portrait});
    printCard(std::nullopt);
    EXPECT_EQ(offered, PaperOrientation::portrait) << "Page Setup changed since the last print";
    // The jobs of the three calls add up, so the last one, printed after Page Setup was changed,
    // is at index 2.
    ASSERT_EQ(backend.jobs.size(), 3);
    EXPECT_EQ(backend.jobs[2].paper(), QSizeF(612, 792));
}
