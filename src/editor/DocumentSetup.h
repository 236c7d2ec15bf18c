#pragma once

#include "document/QMRFFile.h"

#include <QString>

#include <optional>

// The page size of the "Dimensions" sheet, in the display unit (inches, or
// centimetres under the "measurements" setting "Centimiters").
struct DocumentSetupData {
    // Page 0 as the window first received the document.
    double initialWidth = 0;
    double initialHeight = 0;
    // Handed in: page 0 now; handed back: the size entered.
    double width = 0;
    double height = 0;
    // Scale the sites with the page.
    bool resizeObjects = true;
    // The layout units per inch the entry is turned into; 0 when unknown,
    // and then only sizes not above 0 are refused.
    double layoutInch = 0;

    bool operator==(const DocumentSetupData&) const = default;
};

// What the sheet and `qmrf-tool edit page-size` share: the units, the form in
// which sizes are written and read, and the new document an entry makes.
// Pure functions of their arguments; any thread.
namespace DocumentSetup {

inline constexpr double centimetresPerInch = 2.54;
inline constexpr QLatin1String measurementsKey{"measurements"};
inline constexpr QLatin1String centimetres{"Centimiters"};
inline constexpr QLatin1String inches{"Inches"};
// The steppers beside the fields keep to this range; typed sizes do not.
inline constexpr double stepperMinimum = 0.1;
inline constexpr double stepperMaximum = 100.0;
inline constexpr double stepperStep = 0.1;
// Two sizes closer than this count as the same (Revert stays disabled).
inline constexpr double revertTolerance = 0.001;

// Only "Centimiters" means centimetres; any other value, or none, inches.
bool usesCentimetres(const QString& measurements);
// "cm" or "in".
QString unitLabel(const QString& measurements);

// A size as the fields write it: C locale, no grouping, one to three
// decimals (8.5, 11.0, 21.59, 0.333).
QString formatSize(double value);
// A field's text read back in that form: a plain decimal number, with no
// grouping, exponent or locale's separator; none otherwise. Whether it is
// above 0 is the caller's to check.
std::optional<double> parseNumber(const QString& text);
// A usable size: a number of that form, finite and above 0.
std::optional<double> parseSize(const QString& text);

// Why `value`, a page's width (`width`) or height in the unit of
// `measurements`, cannot be a page side at `layoutInch` layout units per inch,
// in words for the sheet and the tool ("The width must be at most 1000 in:
// no page is larger."); none when it can. The page rule of DesignLimits, so
// what the sheet takes the reader opens.
std::optional<QString> sizeRefusal(double value, bool width, const QString& measurements, double layoutInch);

// The layout fields of a window: page 0 with the card's layoutInch as the
// window first received them, and as they are now.
struct LayoutFields {
    std::optional<double> originalWidth;
    std::optional<double> originalHeight;
    std::optional<double> originalInch;
    std::optional<double> currentWidth;
    std::optional<double> currentHeight;
    std::optional<double> currentInch;
};

// The form's starting values: the first-received size converted with the
// layoutInch of that moment, the current size with the current one. None
// when a field is missing or either layoutInch is not above 0.
std::optional<DocumentSetupData> dataFor(const LayoutFields& fields, const QString& measurements);

// `document` with every page given the entered size (`result.width` ×
// `result.height` in the unit of `measurements`, turned into layout units
// with `layoutInch`, kept to the sides a page may have); with `result.resizeObjects`, every site's length and
// pivot.x scaled by the new width over `currentWidth`, breadth and pivot.y by
// the new height over `currentHeight` (a factor of 1 where that size is not
// above 0), the size of every run of a text by the square root of the two
// factors' product (hundredths of a point, within the sizes a design's type may have),
// and then every text's box grown to the lines its text wraps into
// in its new width, as typing grows it. Nothing else
// changes, layoutInch and dpi included. Lays texts out with the fonts as
// they are.
QMRFFile resized(const QMRFFile& document, const DocumentSetupData& result, const QString& measurements,
                 double layoutInch, double currentWidth, double currentHeight);

} // namespace DocumentSetup
