#pragma once

#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

// The print settings as one value: what the sheet compositions and the print
// job read. PrintManager publishes the same fields one by one.

enum class PaperSizeOption { usLetterBorderless, a4Borderless };
enum class PrintFormat { singleFold, quarterFold };
enum class FoldType { topFold, sideFold };
enum class PaperOrientation { portrait, landscape };
// How large the pages of a folded card print: as large as fits each part of
// the sheet ("Fit to the fold"), or at the design's own size ("Actual size").
enum class FoldScale { fitToFold, actualSize };

// The raw values are the texts the menus and summaries show; making a value
// from a text needs an exact, case-sensitive match.
namespace PrintOptions {

const std::array<PaperSizeOption, 2>& paperSizes();
const std::array<PrintFormat, 2>& printFormats();
const std::array<FoldType, 2>& foldTypes();
const std::array<PaperOrientation, 2>& orientations();

QString rawValue(PaperSizeOption value);
QString rawValue(PrintFormat value);
QString rawValue(FoldType value);
QString rawValue(PaperOrientation value);
QString rawValue(FoldScale value);

std::optional<PaperSizeOption> paperSizeFromRawValue(const QString& raw);
std::optional<PrintFormat> printFormatFromRawValue(const QString& raw);
std::optional<FoldType> foldTypeFromRawValue(const QString& raw);
std::optional<PaperOrientation> orientationFromRawValue(const QString& raw);

// In points: 612 x 792 for US Letter, 595 x 842 for A4.
QSizeF portraitSize(PaperSizeOption paper);
// Width and height exchanged in landscape.
QSizeF orientedSize(PaperSizeOption paper, PaperOrientation orientation);

} // namespace PrintOptions

struct PrintSettings {
    PaperSizeOption paperSize = PaperSizeOption::usLetterBorderless;
    PaperOrientation paperOrientation = PaperOrientation::portrait;
    PrintFormat printFormat = PrintFormat::singleFold;
    FoldType foldType = FoldType::topFold;
    bool fillToEndOfPage = true;
    FoldScale foldScale = FoldScale::fitToFold;
    // Of label sheets only; the fold sheets and the print job have none.
    QMarginsF paperMargins{18, 18, 18, 18};
    // Below 1.0 a plainly printed page is shrunk by it; nothing sets it.
    double quality = 1.0;

    QSizeF sheetSize() const { return PrintOptions::orientedSize(paperSize, paperOrientation); }
};
