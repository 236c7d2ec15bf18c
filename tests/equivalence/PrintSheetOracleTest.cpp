// Every sample design printed in every layout its kind offers, held to the
// oracle's own numbers rather than the layout code's: the papers in
// millimetres as their standards give them, which way a sheet lies, and
// where each page goes on it (whole on the sheet; at its own size where it
// fits; a folded card's pages meeting at the fold through the sheet's
// middle; labels at their own size, apart). The same again for the sheets
// laid out anew on each paper and orientation the print dialog may leave.
#include "EquivalenceSupport.h"
#include "KeptPrintJobs.h"

#include "document/QMRFFile.h"
#include "printing/PrintDocumentView.h"
#include "printing/PrintManager.h"
#include "printing/PrintPage.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace equivalence;

namespace {

// Papers by their standards, portrait, in millimetres.
struct Paper {
    const char* name;
    double widthMm;
    double heightMm;

    QSizeF points() const { return QSizeF(widthMm / 25.4 * 72, heightMm / 25.4 * 72); }
};

const Paper letter{"US Letter", 215.9, 279.4};
const Paper a4{"A4", 210, 297};
// What the print dialog also offers.
const Paper dialogPapers[] = {letter, a4, {"A5", 148, 210}, {"US Legal", 215.9, 355.6}, {"A3", 297, 420}};

// Half a point: a paper's size in whole points, a page's in pixels.
constexpr double slack = 0.5;

bool near(double a, double b, double tolerance = slack) { return std::abs(a - b) <= tolerance; }

std::string text(const QRectF& r)
{
    std::ostringstream out;
    out << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
    return out.str();
}

enum class Kind { plain, singleFold, quarterFold, labels };

// What is wrong with `sheet` as a sheet of `kind` on `paper` (points, as it
// lies) for pages of `sizes` (points), the card's at their own size when
// `actualSize`; empty when nothing.
std::string checkSheet(const PrintSheet& sheet, QSizeF paper, Kind kind, const QList<QSizeF>& sizes, bool actualSize)
{
    if (!near(sheet.size.width(), paper.width()) || !near(sheet.size.height(), paper.height()))
        return "the sheet is " + std::to_string(sheet.size.width()) + " x " + std::to_string(sheet.size.height())
               + " points, not the paper's " + std::to_string(paper.width()) + " x " + std::to_string(paper.height());
    const QRectF whole(QPointF(0, 0), paper);
    const double across = paper.width() / 2;
    const double down = paper.height() / 2;
    QList<QRectF> labels;
    for (const SheetPlacement& placed : sheet.placements) {
        if (placed.page < 0 || placed.page >= sizes.size())
            return "a placement of a page the design lacks";
        const QRectF r = placed.rect;
        if (kind != Kind::labels && !whole.adjusted(-slack, -slack, slack, slack).contains(r))
            return "page " + std::to_string(placed.page + 1) + " at " + text(r) + " runs off the sheet";
        const QSizeF own = placed.quarterTurns % 2 ? sizes[placed.page].transposed() : sizes[placed.page];
        const double scaleX = r.width() / own.width();
        const double scaleY = r.height() / own.height();
        if (std::abs(scaleX - scaleY) > 0.005 * std::max(scaleX, scaleY))
            return "page " + std::to_string(placed.page + 1) + " is out of proportion";
        const bool ownSize = near(r.width(), own.width(), 1) && near(r.height(), own.height(), 1);
        switch (kind) {
        case Kind::plain: {
            const bool fits = own.width() <= paper.width() + slack && own.height() <= paper.height() + slack;
            if (fits && !ownSize)
                return "a page that fits the paper is not at its own size";
            if (!fits && !(near(r.width(), paper.width()) || near(r.height(), paper.height())))
                return "a page larger than the paper is not shrunk just to fit it";
            if (!near(r.center().x(), across, 1) || !near(r.center().y(), down, 1))
                return "a page printed as it is is not centred";
            break;
        }
        case Kind::singleFold:
        case Kind::quarterFold: {
            const bool onVertical = near(r.left(), across) || near(r.right(), across);
            const bool onHorizontal = near(r.top(), down) || near(r.bottom(), down);
            if (kind == Kind::quarterFold && !(onVertical && onHorizontal))
                return "page " + std::to_string(placed.page + 1) + " at " + text(r) + " is off a fold";
            if (kind == Kind::singleFold && !(onVertical || onHorizontal))
                return "page " + std::to_string(placed.page + 1) + " at " + text(r) + " is off the fold";
            // The fold's part: a half (either way) or a quarter of the paper.
            const QSizeF part = kind == Kind::quarterFold ? paper / 2
                                : onVertical ? QSizeF(across, paper.height())
                                             : QSizeF(paper.width(), down);
            const bool fitsPart = own.width() <= part.width() + slack && own.height() <= part.height() + slack;
            if (actualSize && fitsPart && !ownSize)
                return "at actual size page " + std::to_string(placed.page + 1) + " is not its own size";
            break;
        }
        case Kind::labels:
            if (!ownSize)
                return "a label is not at its own size";
            labels << r;
            break;
        }
    }
    if (kind == Kind::singleFold && sheet.placements.size() == 2) {
        const QRectF a = sheet.placements[0].rect;
        const QRectF b = sheet.placements[1].rect;
        const bool meet = near(a.right(), b.left()) || near(b.right(), a.left()) || near(a.bottom(), b.top())
                          || near(b.bottom(), a.top());
        if (!meet)
            return "the two pages of a side do not meet at the fold: " + text(a) + ", " + text(b);
    }
    for (int i = 0; i < labels.size(); ++i) {
        for (int j = i + 1; j < labels.size(); ++j) {
            const QRectF overlap = labels[i] & labels[j];
            if (overlap.width() > slack && overlap.height() > slack)
                return "two labels overlap";
        }
    }
    return {};
}

class PrintSheetOracle : public ::testing::TestWithParam<QString> {};

} // namespace

TEST_P(PrintSheetOracle, EverySheetIsOnItsPaperWithEachPageWhereTheOracleSaysItGoes)
{
    QFile file(sampleRoot() + "/" + GetParam());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QMRFResult<QMRFFile> parsed = QMRFFile::parse(file.readAll());
    ASSERT_TRUE(parsed);
    const auto& card = parsed->zedocument.greetingCard;
    ASSERT_GT(card.layoutInch, 0);
    QList<PrintPage> pages;
    for (const auto& panel : card.panels) {
        const QSizeF points(panel.layoutWidth / card.layoutInch * 72, panel.layoutHeight / card.layoutInch * 72);
        // A small picture of the page: only its size counts here.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::gray);
        pages << PrintPage{image, points};
    }
    ASSERT_FALSE(pages.isEmpty());
    const QList<QSizeF> sizes = PrintPages::sizesOf(pages);

    const std::pair<Paper, PaperSizeOption> offered[] = {{letter, PaperSizeOption::usLetterBorderless},
                                                         {a4, PaperSizeOption::a4Borderless}};
    for (const auto& [paper, option] : offered) {
        for (PaperOrientation orientation : {PaperOrientation::portrait, PaperOrientation::landscape}) {
            for (PrintFormat format : {PrintFormat::singleFold, PrintFormat::quarterFold}) {
                for (FoldScale scale : {FoldScale::fitToFold, FoldScale::actualSize}) {
                    PrintManager manager;
                    manager.setPaperSize(option);
                    manager.setPaperOrientation(orientation);
                    manager.setPlainOrientation(orientation);
                    manager.setPrintFormat(format);
                    manager.setFoldScale(scale);
                    KeptPrintJobs backend;
                    manager.printPages(pages, card.projectType, card.cardType, backend);
                    const std::string layout = std::string(paper.name) + " "
                                               + PrintOptions::rawValue(orientation).toStdString() + ", "
                                               + PrintOptions::rawValue(format).toStdString() + ", "
                                               + PrintOptions::rawValue(scale).toStdString();
                    ASSERT_EQ(backend.jobs.size(), 1) << layout;
                    const PrintJob& job = backend.jobs[0];
                    const Kind kind = job.folds ? (job.folds->format == PrintFormat::singleFold ? Kind::singleFold
                                                                                                 : Kind::quarterFold)
                                      : job.labels ? Kind::labels
                                                   : Kind::plain;
                    // A folded card is four pages; labels are one.
                    if (job.folds) {
                        EXPECT_EQ(pages.size(), 4) << layout;
                    }
                    if (job.labels) {
                        EXPECT_EQ(pages.size(), 1) << layout;
                    }
                    const bool actual = job.folds && job.folds->scale == FoldScale::actualSize;
                    // The paper the job names, turned as chosen; a page
                    // printed as it is may turn it the way it fits.
                    const QSizeF portrait = paper.points();
                    const bool landscape = job.orientation == PaperOrientation::landscape;
                    if (kind != Kind::plain) {
                        EXPECT_EQ(landscape, orientation == PaperOrientation::landscape) << layout;
                    }
                    const QSizeF onPaper = landscape ? portrait.transposed() : portrait;
                    EXPECT_TRUE(near(job.paper().width(), onPaper.width()) && near(job.paper().height(), onPaper.height()))
                        << layout << ": the job's paper";
                    for (int s = 0; s < job.sheets.size(); ++s) {
                        const std::string wrong = checkSheet(job.sheets[s], onPaper, kind, sizes, actual);
                        EXPECT_TRUE(wrong.empty()) << layout << ", sheet " << s + 1 << ": " << wrong;
                    }
                    // Laid anew on each paper the print dialog may leave, either way up.
                    if (format != PrintFormat::singleFold || scale != FoldScale::fitToFold)
                        continue; // one pass over the dialog's papers is enough for most layouts
                    const PrintDocumentView view(job);
                    for (const Paper& chosen : dialogPapers) {
                        for (bool turned : {false, true}) {
                            const QSizeF dialogPaper = turned ? chosen.points().transposed() : chosen.points();
                            for (int s = 0; s < job.sheets.size(); ++s) {
                                const PrintSheet sheet = view.sheetOnPaper(s, dialogPaper);
                                const std::string wrong = checkSheet(sheet, dialogPaper, kind, sizes, actual);
                                EXPECT_TRUE(wrong.empty())
                                    << layout << ", laid on " << chosen.name << (turned ? " landscape" : " portrait")
                                    << " by the print dialog, sheet " << s + 1 << ": " << wrong;
                            }
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SampleDesigns, PrintSheetOracle, ::testing::ValuesIn(sampleDesigns()),
                         [](const ::testing::TestParamInfo<QString>& info) { return testName(info.param); });
