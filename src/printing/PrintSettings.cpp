/*
 * Lists the print options, converts them to and from their display texts, and gives paper sizes in
 * points. The texts are written once, in the rawValue overloads; reading a text back compares it
 * with the text of each listed case, so the two directions cannot drift apart.
 */
#include "printing/PrintSettings.h"

namespace PrintOptions {

namespace {

// Casts 0 to N - 1 to the enum, so the enumerators must count up from 0 without gaps and N must
// equal their number. A new enumerator needs N raised wherever it is given.
template <typename Enum, std::size_t N>
const std::array<Enum, N>& casesOf()
{
    static const std::array<Enum, N> cases = [] {
        std::array<Enum, N> all{};
        for (std::size_t i = 0; i < N; ++i)
            all[i] = static_cast<Enum>(i);
        return all;
    }();
    return cases;
}

template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(const QString& raw)
{
    // The first case with an equal text wins, so texts within one enum must differ. "Top Fold"
    // gives topFold, while "top fold" gives nullopt.
    for (Enum value : casesOf<Enum, N>()) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

} // namespace

const std::array<PaperSizeOption, 2>& paperSizes() { return casesOf<PaperSizeOption, 2>(); }
const std::array<PrintFormat, 2>& printFormats() { return casesOf<PrintFormat, 2>(); }
const std::array<FoldType, 2>& foldTypes() { return casesOf<FoldType, 2>(); }
const std::array<PaperOrientation, 2>& orientations() { return casesOf<PaperOrientation, 2>(); }

QString rawValue(PaperSizeOption value)
{
    // Any value but the first reads as A4, so a third paper size would need its own branch here
    // and in portraitSize.
    return value == PaperSizeOption::usLetterBorderless ? QStringLiteral("US Letter Borderless")
                                                        : QStringLiteral("A4 Borderless");
}

QString rawValue(PrintFormat value)
{
    return value == PrintFormat::singleFold ? QStringLiteral("Single Fold") : QStringLiteral("Quarter Fold");
}

QString rawValue(FoldScale value)
{
    return value == FoldScale::fitToFold ? QStringLiteral("Fit to the fold") : QStringLiteral("Actual size");
}

QString rawValue(FoldType value)
{
    return value == FoldType::topFold ? QStringLiteral("Top Fold") : QStringLiteral("Side Fold");
}

QString rawValue(PaperOrientation value)
{
    return value == PaperOrientation::portrait ? QStringLiteral("Portrait") : QStringLiteral("Landscape");
}

std::optional<PaperSizeOption> paperSizeFromRawValue(const QString& raw) { return fromRaw<PaperSizeOption, 2>(raw); }
std::optional<PrintFormat> printFormatFromRawValue(const QString& raw) { return fromRaw<PrintFormat, 2>(raw); }
std::optional<FoldType> foldTypeFromRawValue(const QString& raw) { return fromRaw<FoldType, 2>(raw); }
std::optional<PaperOrientation> orientationFromRawValue(const QString& raw)
{
    return fromRaw<PaperOrientation, 2>(raw);
}

QSizeF portraitSize(PaperSizeOption paper)
{
    return paper == PaperSizeOption::usLetterBorderless ? QSizeF(612, 792) : QSizeF(595, 842);
}

QSizeF orientedSize(PaperSizeOption paper, PaperOrientation orientation)
{
    const QSizeF size = portraitSize(paper);
    // Letter in landscape becomes 792 x 612; the paper itself is always stored upright.
    return orientation == PaperOrientation::portrait ? size : size.transposed();
}

} // namespace PrintOptions
