/*
 * Paints what the current settings will print into an image, working in sheet points and scaling
 * to pixels only through the painter or the sheet renderer. generate picks the picture by layout
 * kind: the first page as it is, the fold sheets, or the label sheet. Both sheet previews take
 * their placements from SheetComposer and their drawing from PrintSheets, then add guides or
 * captions that belong to the preview alone.
 */
#include "printing/PrintPreview.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace PrintPreview {

namespace {

const QColor lightGray(170, 170, 170);
const QColor darkGray(85, 85, 85);

QImage blankImage(QSizeF points, double pixelsPerPoint)
{
    // Each side is at least one pixel, so a tiny size or scale still gives an image that can be
    // painted on. 612 x 792 points at 1.5 pixels per point become 918 x 1188 pixels.
    QImage image(QSize(qMax(1, qRound(points.width() * pixelsPerPoint)),
                       qMax(1, qRound(points.height() * pixelsPerPoint))),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Captions are laid out in sheet points; a pixel-sized font keeps the
// image's own resolution out of the font size.
QFont captionFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(12);
    return font;
}

} // namespace

QString coverCaption()
{
    return QStringLiteral("Cover (Page 4 & 1 - Rotated 90° CW, Stacked Vertically)");
}

QString insideCaption()
{
    return QStringLiteral("Inside (Page 2 & 3 - Rotated 90° CW + 180°, Stacked Vertically)");
}

QString coverSideBySideCaption()
{
    return QStringLiteral("Cover (Page 4 & 1 - Upright, Side by Side)");
}

QString insideSideBySideCaption()
{
    return QStringLiteral("Inside (Page 2 & 3 - Upright, Side by Side)");
}

QImage generate(PrintLayoutKind kind, const QList<PrintPage>& pages, const PrintSettings& settings,
                LabelGrid labelGrid, double pixelsPerPoint)
{
    switch (kind) {
    // The page's image is returned at its own resolution; neither the settings nor pixelsPerPoint
    // affect it.
    case PrintLayoutKind::simple:
        return pages.isEmpty() ? QImage() : pages.first().image;
    case PrintLayoutKind::multipage:
        return foldPreview(pages, settings, pixelsPerPoint);
    case PrintLayoutKind::labels:
        return labelSheetPreview(pages, settings, labelGrid, pixelsPerPoint);
    }
    return {};
}

QImage foldPreview(const QList<PrintPage>& pages, const PrintSettings& settings, double pixelsPerPoint)
{
    // The fold layouts need the card's four pages, front to back, so any other count gives a null
    // image.
    if (pages.size() != 4)
        return {};
    const QSizeF sheet = settings.sheetSize();
    const QList<QSizeF> sizes = PrintPages::sizesOf(pages);
    const bool actualSize = settings.foldScale == FoldScale::actualSize;
    // A quarter fold puts all four pages on one sheet, so it needs neither the dividing line nor
    // the captions below.
    if (settings.printFormat == PrintFormat::quarterFold)
        return PrintSheets::render(SheetComposer::quarterFoldSheet(sheet, sizes, actualSize), pages, pixelsPerPoint);

    const double w = sheet.width();
    const double h = sheet.height();
    // Room for two sheets and the band: Letter in portrait gives 612 x 1604 points, from 2 * 792 +
    // 20.
    QImage image = blankImage(QSizeF(w, 2 * h + sheetSpacing), pixelsPerPoint);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // From here on coordinates, pen widths and font size are in points, so the picture looks alike
    // at every resolution.
    painter.scale(pixelsPerPoint, pixelsPerPoint);

    // Runs through the middle of the band: y = 802 for a sheet 792 points high, 10 points below
    // the cover.
    painter.setPen(QPen(lightGray, 2));
    painter.drawLine(QPointF(0, h + sheetSpacing / 2), QPointF(w, h + sheetSpacing / 2));

    // The first sheet is the cover and the second the inside; the painting order and the captions
    // both rely on that.
    const QList<PrintSheet> sheets = SheetComposer::singleFoldSheets(sheet, sizes, actualSize);
    PrintSheets::paint(painter, sheets[0], pages);
    painter.save();
    // Moves the inside sheet's origin below the cover and the band. The restore that follows puts
    // the origin back, as both captions are placed from the top of the image.
    painter.translate(0, h + sheetSpacing);
    PrintSheets::paint(painter, sheets[1], pages);
    painter.restore();
    // Pages standing upright side by side (the fold down the sheet's middle)
    // are told so, not as turned.
    const bool sideBySide = !sheets[0].placements.isEmpty() && sheets[0].placements.first().quarterTurns % 2 == 0;

    // Each caption's line of text ends at its point: 20 points below the top
    // of the image, and on the cover sheet's lower edge.
    const QFont font = captionFont();
    // Text is drawn from its baseline, so the descent is taken off to make the bottom of the line,
    // not the baseline, meet the intended height.
    const double descent = QFontMetricsF(font).descent();
    painter.setFont(font);
    painter.setPen(darkGray);
    painter.drawText(QPointF(10, sheetSpacing - descent), sideBySide ? coverSideBySideCaption() : coverCaption());
    painter.drawText(QPointF(10, h - descent), sideBySide ? insideSideBySideCaption() : insideCaption());
    return image;
}

QImage labelSheetPreview(const QList<PrintPage>& pages, const PrintSettings& settings, LabelGrid labelGrid,
                         double pixelsPerPoint)
{
    if (pages.isEmpty())
        return {};
    const QSizeF sheet = settings.sheetSize();
    // Labels that fit only closer to the edges than the margins move them.
    const QMarginsF margins = settings.fillToEndOfPage ? SheetComposer::labelMargins(pages.first().size, sheet,
                                                                                      settings.paperMargins, labelGrid)
                                                       : settings.paperMargins;
    // The margins chosen above go to both the composer and the guide lines, which keeps the lines
    // at the edges the labels were laid out with.
    QImage image = PrintSheets::render(
        SheetComposer::labelSheet(pages.first().size, sheet, margins, labelGrid, settings.fillToEndOfPage), pages,
        pixelsPerPoint);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rendered image is in pixels; scaling lets the guides use the same points as the margins.
    painter.scale(pixelsPerPoint, pixelsPerPoint);
    QColor guide = lightGray;
    guide.setAlphaF(0.3f);
    painter.setPen(QPen(guide, 0.5));
    QPainterPath guides;
    // Two lines across and two down, each running the full sheet. On 612 x 792 points with
    // 18-point margins they lie at y = 18 and 774 and at x = 18 and 594.
    guides.moveTo(0, margins.top());
    guides.lineTo(sheet.width(), margins.top());
    guides.moveTo(0, sheet.height() - margins.bottom());
    guides.lineTo(sheet.width(), sheet.height() - margins.bottom());
    guides.moveTo(margins.left(), 0);
    guides.lineTo(margins.left(), sheet.height());
    guides.moveTo(sheet.width() - margins.right(), 0);
    guides.lineTo(sheet.width() - margins.right(), sheet.height());
    painter.drawPath(guides);
    return image;
}

} // namespace PrintPreview
