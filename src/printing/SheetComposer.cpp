#include "printing/SheetComposer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SheetComposer {

namespace {

// Whole copies of `length` in `available`: a label that fits exactly twice
// must not lose a copy to the rounding of its size in points.
int fitting(double available, double length)
{
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(available))
        return 1;
    const double count = std::floor(available / length + 1e-9);
    if (!(count >= 1))
        return 1;
    return count >= maxLabelsPerSide ? maxLabelsPerSide : static_cast<int>(count);
}

bool hasSize(QSizeF size)
{
    return size.width() > 0 && size.height() > 0 && std::isfinite(size.width()) && std::isfinite(size.height());
}

// How much the page most shrunk to fit the sheet is shrunk; 1 when all fit.
double leastFit(const QList<QSizeF>& pages, QSizeF sheet)
{
    double least = 1.0;
    for (const QSizeF& page : pages) {
        if (hasSize(page))
            least = std::min({least, sheet.width() / page.width(), sheet.height() / page.height()});
    }
    return least;
}

double gap(double available, double length, int count)
{
    if (count < 2 || !(count * length < available))
        return 0;
    return (available - count * length) / (count - 1);
}

} // namespace

LabelGrid labelGrid(QSizeF label, QSizeF sheet, QMarginsF margins)
{
    // The margins are kept only where they cost no label: four-inch labels
    // go two across A4 (8.27 inches), closer to its edges.
    LabelGrid grid;
    grid.columns = std::max(fitting(sheet.width() - margins.left() - margins.right(), label.width()),
                            fitting(sheet.width(), label.width()));
    grid.rows = std::max(fitting(sheet.height() - margins.top() - margins.bottom(), label.height()),
                         fitting(sheet.height(), label.height()));
    return grid;
}

QMarginsF labelMargins(QSizeF label, QSizeF sheet, QMarginsF margins, LabelGrid grid)
{
    QMarginsF kept = margins;
    const double width = grid.columns * label.width();
    // A label larger than the sheet keeps them: it is cut at the sheet's edges anyway.
    if (std::isfinite(width) && width > sheet.width() - margins.left() - margins.right() + 1e-9
        && width <= sheet.width() + 1e-9) {
        const double room = std::max(0.0, (sheet.width() - width) / 2);
        kept.setLeft(std::min(margins.left(), room));
        kept.setRight(std::min(margins.right(), room));
    }
    const double height = grid.rows * label.height();
    if (std::isfinite(height) && height > sheet.height() - margins.top() - margins.bottom() + 1e-9
        && height <= sheet.height() + 1e-9) {
        const double room = std::max(0.0, (sheet.height() - height) / 2);
        kept.setTop(std::min(margins.top(), room));
        kept.setBottom(std::min(margins.bottom(), room));
    }
    return kept;
}

QRectF fitted(QSizeF page, int quarterTurns, QRectF area)
{
    const QSizeF turned = quarterTurns % 2 ? page.transposed() : page;
    if (!hasSize(turned))
        return area;
    const QSizeF size = turned.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

namespace {

// A page in its part of a fold sheet: as large as fits the part, or at its
// own size (shrunk only where it is larger than the part), in both cases
// against the part's sides on a fold, centred along them: the card is folded
// along that line, so a page short of it leaves a strip of bare paper down
// the card's spine.
QRectF foldPart(QSizeF page, int quarterTurns, QRectF area, bool actualSize, Qt::Edges folds)
{
    QSizeF size = quarterTurns % 2 ? page.transposed() : page;
    if (!hasSize(size))
        return area;
    if (!actualSize || size.width() > area.width() || size.height() > area.height())
        size = size.scaled(area.size(), Qt::KeepAspectRatio);
    const double x = folds & Qt::LeftEdge    ? area.left()
                     : folds & Qt::RightEdge ? area.right() - size.width()
                                             : area.center().x() - size.width() / 2;
    const double y = folds & Qt::TopEdge      ? area.top()
                     : folds & Qt::BottomEdge ? area.bottom() - size.height()
                                              : area.center().y() - size.height() / 2;
    return QRectF(QPointF(x, y), size);
}

// The quarter-fold layout with the quadrants the sheet's own way up.
PrintSheet quarterFoldUpright(QSizeF sheet, const QList<QSizeF>& pages, bool actualSize)
{
    const double w = sheet.width() / 2;
    const double h = sheet.height() / 2;
    auto place = [&pages, actualSize](int page, QRectF area, int turns, Qt::Edges folds) {
        return SheetPlacement{page, foldPart(pages.value(page), turns, area, actualSize, folds), turns};
    };
    // Each quadrant meets both folds in the sheet's middle.
    return {sheet,
            {
                place(0, QRectF(0, 0, w, h), 2, Qt::RightEdge | Qt::BottomEdge),
                place(3, QRectF(w, 0, w, h), 2, Qt::LeftEdge | Qt::BottomEdge),
                place(1, QRectF(0, h, w, h), 0, Qt::RightEdge | Qt::TopEdge),
                place(2, QRectF(w, h, w, h), 0, Qt::LeftEdge | Qt::TopEdge),
            }};
}

// `sheet` turned a quarter clockwise, pages and all: the same printed sheet,
// lying the other way in the printer.
PrintSheet turnedClockwise(const PrintSheet& sheet)
{
    const double height = sheet.size.height();
    PrintSheet turned{sheet.size.transposed(), {}};
    for (const SheetPlacement& placed : sheet.placements) {
        // (x, y) goes to (height - y, x).
        const QRectF& r = placed.rect;
        turned.placements.append(
            {placed.page, QRectF(height - r.bottom(), r.left(), r.height(), r.width()), (placed.quarterTurns + 1) % 4});
    }
    return turned;
}

// How much the page most shrunk on `sheet` is shrunk.
double smallestScale(const PrintSheet& sheet, const QList<QSizeF>& pages)
{
    double smallest = std::numeric_limits<double>::infinity();
    for (const SheetPlacement& placed : sheet.placements) {
        const QSizeF page = pages.value(placed.page);
        if (hasSize(page))
            smallest = std::min(smallest, placed.rect.width() / (placed.quarterTurns % 2 ? page.height() : page.width()));
    }
    return smallest;
}

} // namespace

PrintSheet quarterFoldSheet(QSizeF sheet, const QList<QSizeF>& pages, bool actualSize)
{
    // Tall pages on landscape paper (or wide ones on portrait) fit their
    // quadrants only small, far from the folds. Laid out on the paper turned
    // the other way and turned back, they fill them; the sheet is then the
    // other layout turned a quarter, so it folds the same way.
    const PrintSheet upright = quarterFoldUpright(sheet, pages, actualSize);
    const PrintSheet turned = turnedClockwise(quarterFoldUpright(sheet.transposed(), pages, actualSize));
    constexpr double sameScale = 1e-9;
    return smallestScale(turned, pages) > smallestScale(upright, pages) + sameScale ? turned : upright;
}

namespace {

// The single-fold sheets with the fold across the sheet's middle, the pages
// turned a quarter to stand along it.
QList<PrintSheet> singleFoldAcross(QSizeF sheet, const QList<QSizeF>& pages, bool actualSize)
{
    const double w = sheet.width();
    const double h = sheet.height();
    // The halves meet at the fold: the pages that face each other in the
    // open card meet there too, with no strip of paper between them.
    const QRectF upper(0, 0, w, h / 2);
    const QRectF lower(0, h / 2, w, h / 2);
    auto place = [&pages, actualSize, &upper](int page, QRectF area, int turns) {
        const Qt::Edges fold = area == upper ? Qt::BottomEdge : Qt::TopEdge;
        return SheetPlacement{page, foldPart(pages.value(page), turns, area, actualSize, fold), turns};
    };
    // The pages that face each other in the open card meet at the fold: the
    // right edge of 4 and the left edge of 1 outside, 2's right and 3's left
    // inside. The inside is printed on the back of the cover, the sheet
    // turned over from left to right, so 2 lies behind 1 and 3 behind 4.
    return {PrintSheet{sheet, {place(3, upper, 1), place(0, lower, 1)}},
            PrintSheet{sheet, {place(1, lower, 3), place(2, upper, 3)}}};
}

// `sheet` turned a quarter counter-clockwise, pages and all.
PrintSheet turnedCounterClockwise(const PrintSheet& sheet)
{
    const double width = sheet.size.width();
    PrintSheet turned{sheet.size.transposed(), {}};
    for (const SheetPlacement& placed : sheet.placements) {
        // (x, y) goes to (y, width - x).
        const QRectF& r = placed.rect;
        turned.placements.append(
            {placed.page, QRectF(r.top(), width - r.right(), r.height(), r.width()), (placed.quarterTurns + 3) % 4});
    }
    return turned;
}

double smallestScale(const QList<PrintSheet>& sheets, const QList<QSizeF>& pages)
{
    double smallest = std::numeric_limits<double>::infinity();
    for (const PrintSheet& sheet : sheets)
        smallest = std::min(smallest, smallestScale(sheet, pages));
    return smallest;
}

} // namespace

QList<PrintSheet> singleFoldSheets(QSizeF sheet, const QList<QSizeF>& pages, bool actualSize)
{
    // Pages standing across a landscape sheet's middle fit its halves only
    // small, far from the fold. Laid out on the paper turned the other way
    // and the two-sided sheet turned back, they fill the halves: turned
    // counter-clockwise as seen from the cover, the sheet is turned
    // clockwise as seen from the inside, so the inside still backs the
    // cover, and both sides show the open card upright (4 left of 1 outside,
    // 2 left of 3 inside).
    const QList<PrintSheet> across = singleFoldAcross(sheet, pages, actualSize);
    const QList<PrintSheet> other = singleFoldAcross(sheet.transposed(), pages, actualSize);
    const QList<PrintSheet> turned{turnedCounterClockwise(other[0]), turnedClockwise(other[1])};
    constexpr double sameScale = 1e-9;
    return smallestScale(turned, pages) > smallestScale(across, pages) + sameScale ? turned : across;
}

PrintSheet singleFoldSide(QSizeF sheet, bool cover, const QList<QSizeF>& pages, bool actualSize)
{
    return singleFoldSheets(sheet, pages, actualSize).at(cover ? 0 : 1);
}

double actualSizeScale(PrintFormat format, QSizeF sheet, const QList<QSizeF>& pages)
{
    const QList<PrintSheet> sheets = format == PrintFormat::singleFold
                                         ? singleFoldSheets(sheet, pages, true)
                                         : QList<PrintSheet>{quarterFoldSheet(sheet, pages, true)};
    const double smallest = smallestScale(sheets, pages);
    // Sizes from pixel counts differ from the page's own by a hair.
    return std::isfinite(smallest) && smallest < 1.0 - 1e-6 ? smallest : 1.0;
}

PrintSheet labelSheet(QSizeF label, QSizeF sheet, QMarginsF margins, LabelGrid grid, bool fill)
{
    PrintSheet result{sheet, {}};
    const double w = label.width();
    const double h = label.height();
    if (!fill) {
        result.placements.append({0, QRectF(margins.left(), margins.top(), w, h), 0});
        return result;
    }
    const int columns = qBound(1, grid.columns, maxLabelsPerSide);
    const int rows = qBound(1, grid.rows, maxLabelsPerSide);
    margins = labelMargins(label, sheet, margins, LabelGrid{columns, rows});
    const double horizontalGap = gap(sheet.width() - margins.left() - margins.right(), w, columns);
    const double verticalGap = gap(sheet.height() - margins.top() - margins.bottom(), h, rows);
    result.placements.reserve(columns * rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            result.placements.append({0,
                                      QRectF(margins.left() + c * (w + horizontalGap),
                                             margins.top() + r * (h + verticalGap), w, h),
                                      0});
        }
    }
    return result;
}

PrintSheet plainSheet(int page, QSizeF pageSize, QSizeF sheet, double quality)
{
    QSizeF size = quality < 1.0 ? pageSize * quality : pageSize;
    if (hasSize(size) && (size.width() > sheet.width() || size.height() > sheet.height()))
        size = size.scaled(sheet, Qt::KeepAspectRatio);
    const QPointF origin((sheet.width() - size.width()) / 2, (sheet.height() - size.height()) / 2);
    return {sheet, {{page, QRectF(origin, size), 0}}};
}

QList<PrintSheet> plainSheets(const QList<QSizeF>& pages, QSizeF sheet, double quality)
{
    QList<PrintSheet> sheets;
    sheets.reserve(pages.size());
    for (int i = 0; i < pages.size(); ++i)
        sheets.append(plainSheet(i, pages[i], sheet, quality));
    return sheets;
}

PaperOrientation fittingOrientation(const QList<QSizeF>& pages, PaperSizeOption paper, PaperOrientation preferred)
{
    const double portrait = leastFit(pages, PrintOptions::orientedSize(paper, PaperOrientation::portrait));
    const double landscape = leastFit(pages, PrintOptions::orientedSize(paper, PaperOrientation::landscape));
    // Sizes from pixel counts differ from the paper's by a hair.
    constexpr double same = 1e-6;
    if (landscape > portrait + same)
        return PaperOrientation::landscape;
    if (portrait > landscape + same)
        return PaperOrientation::portrait;
    return preferred;
}

} // namespace SheetComposer
