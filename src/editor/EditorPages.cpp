#include "editor/EditorPages.h"

#include "document/QMRFFile.h"
#include "platform/DiagnosticLog.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

const QMRFFile::GreetingCard* cardOf(const QMRFFile* document)
{
    return document ? &document->zedocument.greetingCard : nullptr;
}

// The shortest text that reads back as the same double; whole numbers keep
// one decimal zero (300.0).
QString number(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

void logCanvas(const QString& text)
{
    DiagnosticLog::line(QStringLiteral("🖼️ CANVAS SIZE DEBUG: ") + text);
}

} // namespace

bool EditorPages::isFoldedCard(const QMRFFile* document)
{
    const auto* card = cardOf(document);
    return card && card->panels.size() == 4 && ProjectTypes::isFoldedCard(card->projectType);
}

QString EditorPages::pageTitle(int index, bool foldedCard)
{
    if (!foldedCard)
        return QStringLiteral("Page %1").arg(index + 1);
    switch (index) {
    case 0:
        return QStringLiteral("Front");
    case 1:
        return QStringLiteral("Inside Left");
    case 2:
        return QStringLiteral("Inside Right");
    case 3:
        return QStringLiteral("Back");
    default:
        return QStringLiteral("Page %1").arg(index + 1);
    }
}

EditorPages::Indices EditorPages::panelAndSiteIndices(const QMRFFile* document, bool isFileOpen, int index)
{
    const auto* card = cardOf(document);
    if (!isFileOpen || !card || card->panels.isEmpty())
        return {};
    const int count = int(card->panels.size());
    Indices result;
    if (index >= 0 && index < count)
        result = {index, 0};
    else if (index >= count && index < 2 * count)
        result = {index - count, 1};
    const int sites = int(card->panels[result.panelIndex].sites.size());
    if (result.siteIndex >= sites)
        result.siteIndex = std::max(sites - 1, 0);
    return result;
}

double EditorPages::aspectRatio(const QMRFFile* document, bool isFileOpen, int panelIndex)
{
    const auto* card = cardOf(document);
    if (!isFileOpen || !card || panelIndex < 0 || panelIndex >= card->panels.size())
        return 1.0;
    const auto& panel = card->panels[panelIndex];
    return panel.layoutWidth != 0 ? panel.layoutHeight / panel.layoutWidth : 1.0;
}

int EditorPages::pageCount(const QMRFFile* document)
{
    const auto* card = cardOf(document);
    return card ? int(card->panelCount) : 1;
}

QSizeF EditorPages::physicalCanvasSize(const QMRFFile* document, int panelIndex, bool log)
{
    const auto* card = cardOf(document);
    if (!card || panelIndex < 0 || panelIndex >= card->panels.size())
        return {0, 0};
    const double w = card->panels[panelIndex].layoutWidth;
    const double h = card->panels[panelIndex].layoutHeight;
    const double li = card->layoutInch;
    const double dpi = card->dpi;
    if (log) {
        logCanvas(QStringLiteral("Panel layout: %1 x %2").arg(number(w), number(h)));
        logCanvas(QStringLiteral("LayoutInch: %1, DPI: %2").arg(number(li), number(dpi)));
        logCanvas(QStringLiteral("Is legacy format: %1")
                      .arg(li < 1000 || dpi == 72 ? QLatin1String("true") : QLatin1String("false")));
    }
    if (!(li > 0 && dpi > 0)) {
        if (log)
            logCanvas(QStringLiteral("Invalid layoutInch or DPI - setting to zero"));
        return {0, 0};
    }
    QSizeF size;
    if (dpi == 72) {
        // Old documents place sites in points whatever their layoutInch says.
        size = QSizeF(w, h);
        if (log) {
            logCanvas(QStringLiteral("Using 1:1 ratio for legacy 72 DPI file"));
            logCanvas(QStringLiteral("Direct 1:1 canvas size: %1 x %2").arg(number(w), number(h)));
        }
    } else {
        size = QSizeF(dpi * (w / li), dpi * (h / li));
        if (log) {
            logCanvas(QStringLiteral("Calculation steps:"));
            logCanvas(QStringLiteral("- Width: (%1 / %2) * %3 = %4")
                          .arg(number(w), number(li), number(dpi), number(size.width())));
            logCanvas(QStringLiteral("- Height: (%1 / %2) * %3 = %4")
                          .arg(number(h), number(li), number(dpi), number(size.height())));
        }
    }
    if (log)
        logCanvas(QStringLiteral("Final calculated canvas size: %1 x %2")
                      .arg(number(size.width()), number(size.height())));
    return size;
}

QString EditorPages::pageStatsText(const QMRFFile* document, QSizeF physicalCanvasSize, int panelIndex,
                                   const QString& measurements)
{
    const auto* card = cardOf(document);
    if (!card || (physicalCanvasSize.width() == 0 && physicalCanvasSize.height() == 0))
        return QStringLiteral("No file open");
    if (panelIndex < 0 || panelIndex >= card->panels.size())
        return QStringLiteral("Invalid page");
    const double li = card->layoutInch;
    if (!(li > 0))
        return QStringLiteral("Invalid layoutInch");
    double a = card->panels[panelIndex].layoutWidth / li;
    double b = card->panels[panelIndex].layoutHeight / li;
    QString unit = QStringLiteral("\"");
    if (measurements == QLatin1String("Centimiters")) {
        a *= 2.54;
        b *= 2.54;
        unit = QStringLiteral("cm");
    }
    auto whole = [](double value) {
        return std::isfinite(value) ? QString::number(qint64(std::trunc(value))) : QString::number(value);
    };
    return QStringLiteral("W: %1 %2 × H: %3 %2 (%4×%5px) @ %6 DPI")
        .arg(QString::asprintf("%.1f", a), unit, QString::asprintf("%.1f", b), whole(physicalCanvasSize.width()),
             whole(physicalCanvasSize.height()), whole(card->dpi));
}

double EditorZoom::zoomIn(double zoom)
{
    return std::min(zoom + step, stepMaximum);
}

double EditorZoom::zoomOut(double zoom)
{
    return std::max(zoom - step, stepMinimum);
}

double EditorZoom::zoomToFit(QSizeF canvasSize, QSizeF visibleSize)
{
    if (!(canvasSize.width() > 0 && canvasSize.height() > 0 && visibleSize.width() > 0 && visibleSize.height() > 0))
        return 1.0;
    const double fit = std::min(std::max(visibleSize.width() - 40, 1.0) / canvasSize.width(),
                                std::max(visibleSize.height() - 40, 1.0) / canvasSize.height());
    return std::max(std::min(fit, stepMaximum), fitMinimum);
}

std::optional<double> EditorZoom::initialFit(QSizeF availableSize, QSizeF canvasSize)
{
    if (!(availableSize.width() > 0 && availableSize.height() > 0 && canvasSize.width() > 0
          && canvasSize.height() > 0))
        return std::nullopt;
    const double width = availableSize.width() - 2 * canvasPadding;
    const double height = availableSize.height() - 2 * canvasPadding;
    if (!(width > 0 && height > 0))
        return std::nullopt;
    return std::max(std::min(width / canvasSize.width(), height / canvasSize.height()), initialFitMinimum);
}

std::optional<int> EditorZoom::pickerRow(double zoom)
{
    for (size_t i = 0; i < levels.size(); ++i) {
        if (std::abs(levels[i] / 100.0 - zoom) < 0.001)
            return int(i);
    }
    return std::nullopt;
}

double EditorZoom::afterSaveAdjustment(double zoom, double zoomAdjustment)
{
    return std::max(std::min(zoom * zoomAdjustment, stepMaximum), fitMinimum);
}

QSizeF EditorZoom::effectiveCanvasSize(QSizeF physicalCanvasSize)
{
    return physicalCanvasSize.width() == 0 && physicalCanvasSize.height() == 0 ? QSizeF(300, 300)
                                                                               : physicalCanvasSize;
}

double EditorZoom::sceneZoom(double zoom, QSizeF physicalCanvasSize, double layoutWidth, double layoutInch)
{
    if (!(physicalCanvasSize.width() > 0 && layoutWidth > 0 && layoutInch > 0))
        return zoom;
    const double pointsPerLayoutUnit = physicalCanvasSize.width() / layoutWidth;
    return zoom * pointsPerLayoutUnit * layoutInch / 72.0;
}
