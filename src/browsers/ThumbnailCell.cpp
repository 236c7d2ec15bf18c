/*
 * Paints one grid cell from what the model holds for its index, and computes the rectangles of the
 * buttons drawn in it. A single decision, taken from the item and its download progress, picks
 * what the cell shows; painting then goes from the background through the content and the
 * selection to the hover button. Hover, spinner phase and item room are set from outside and only
 * read while painting. Costly shapes and scaled images are kept as pixmaps, keyed by everything
 * that changes their look. A drag also starts here, and the dragged file's cell is dimmed
 * meanwhile.
 */
#include "browsers/ThumbnailCell.h"

#include "browsers/CatalogueOpener.h"

#include "browsers/BrowserSymbols.h"
#include "browsers/SpinnerView.h"
#include "browsers/ThumbnailGridModel.h"

#include <QDrag>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QColor secondary(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.5);
    return color;
}

} // namespace

ThumbnailCell::ImageArea ThumbnailCell::imageArea(const ThumbnailItem& item, double downloadProgress)
{
    if (downloadProgress > 0.0 && downloadProgress < 1.0)
        return ImageArea::downloadSpinner;
    if (item.hasImage())
        return ImageArea::image;
    if (item.isLoading)
        return ImageArea::loadingSpinner;
    if (item.showsFailure())
        return ImageArea::failed;
    return ImageArea::symbol;
}

QString ThumbnailCell::symbolName(ContentFileType type)
{
    switch (type) {
    case ContentFileType::image:
        return QStringLiteral("photo");
    case ContentFileType::video:
        return QStringLiteral("video");
    case ContentFileType::document:
        return QStringLiteral("doc");
    case ContentFileType::other:
        break;
    }
    // Reached by the type other, and by a value outside the enumeration.
    return QStringLiteral("photo.badge.arrow.down");
}

QString ThumbnailCell::displayName(const QString& fileName)
{
    return CatalogueOpener::caption(fileName);
}

// The square includes the inset around the drawn button, so it is larger than the visible circle:
// 24 + 2 * 8 = 40. In a 136 by 144 cell at the origin it starts at (96, 104). The + 1 is needed
// because QRect's right() and bottom() name the last pixel inside.
QRect ThumbnailCell::previewButtonRect(const QRect& cell)
{
    const int side = previewButtonSize + 2 * previewButtonInset;
    return QRect(cell.right() + 1 - side, cell.bottom() + 1 - side, side, side);
}

// For a 136 by 144 cell at the origin: width min(136 - 20, 96) = 96, height 144 / 5 = 28 held to
// 26, bottom gap 4 + 14 = 18, so the button lies at (20, 100). paintFailed draws at this same
// rectangle, so a change here moves the picture and the rectangle given to callers together.
QRect ThumbnailCell::retryButtonRect(const QRect& cell)
{
    // Centred in the lower part of the cell, clear of its rounded corners.
    const int width = std::min(cell.width() - 2 * (imageInset + 6), 96);
    const int height = std::clamp(cell.height() / 5, 16, 26);
    const int bottomGap = imageInset + std::max(4, cell.height() / 10);
    return QRect(cell.left() + (cell.width() - width) / 2, cell.bottom() + 1 - bottomGap - height, width, height);
}

ThumbnailCell::ThumbnailCell(ContentType type, QObject* parent) : QStyledItemDelegate(parent), type_(type) {}

bool ThumbnailCell::offersPreview(const ThumbnailItem& item) const
{
    // A failed cell's corner holds its "Try Again"; its menu still previews.
    return type_ != ContentType::graphics && !item.isLoading && !item.showsFailure();
}

// Only stores the values; the caller has to repaint the rows concerned, as a delegate has no view
// of its own to update.
void ThumbnailCell::setHover(int row, double opacity)
{
    hoveredRow_ = row;
    hoverOpacity_ = opacity;
}

// Each begin() that returns data is matched by an end() once the drag is over, and between the two
// draggedFile() lets paint dim the cell. Without a drag-out, a source or data, nothing starts and
// the result is false. True means that a drag ran, not that a target accepted it.
bool ThumbnailCell::drag(const ThumbnailItem& item, QObject* source)
{
    if (!dragOut_ || !source)
        return false;
    QMimeData* data = dragOut_->begin(item);
    if (!data)
        return false;
    QDrag drag(source);
    drag.setMimeData(data);
    // The drag picture fits in 64 by 64 with its proportions kept: a 200 by 100 image becomes 64
    // by 32.
    const QSize shown = QSizeF(item.image.size()).scaled(QSizeF(64, 64), Qt::KeepAspectRatio).toSize();
    if (!shown.isEmpty())
        drag.setPixmap(QPixmap::fromImage(item.image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    // Both ways block until the drop or the cancel. Events are handled meanwhile, so dragOut_ may
    // have been reset through setDragOut and is tested again below.
    if (dragRunner_)
        dragRunner_(drag);
    else
        drag.exec(Qt::CopyAction);
    // Whatever the target took (only the image, the file, nothing).
    if (dragOut_)
        dragOut_->end();
    return true;
}

QSize ThumbnailCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The whole grid cell, so the list's own layout covers every square.
    return itemRoom_;
}

void ThumbnailCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ThumbnailItem item = index.data(ThumbnailGridModel::ItemRole).value<ThumbnailItem>();
    const double progress = index.data(ThumbnailGridModel::ProgressRole).toDouble();
    const bool selected = index.data(ThumbnailGridModel::SelectedRole).toBool();
    const QRectF cell = QRectF(option.rect);
    const QPalette& palette = option.palette;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (dragOut_ && dragOut_->draggedFile() == item.contentFile.id)
        painter->setOpacity(0.5);
    const qreal ratio = painter->device()->devicePixelRatioF();
    // The chrome pixmap is larger than the cell by the margin on every side, so it starts that
    // much further up and left.
    const QPoint chromeAt = option.rect.topLeft() - QPoint(chromeMargin, chromeMargin);
    painter->drawPixmap(chromeAt, chrome(false, option.rect.size(), palette.color(QPalette::Window), ratio));
    painter->save();
    // The image area's inset keeps its content clear of the rounded corners.
    if (imageArea(item, progress) == ImageArea::failed)
        paintFailed(painter, cell, palette);
    else
        paintImageArea(painter, cell.adjusted(imageInset, imageInset, -imageInset, -imageInset), item, progress,
                       palette);
    // Drawn after the content, so the translucent layer tints the thumbnail as well as the
    // background.
    if (selected)
        painter->drawPixmap(chromeAt, chrome(true, option.rect.size(), palette.color(QPalette::Window), ratio));
    // The button comes last, above the selection layer, and only on the hovered row. Taking the
    // inset off the 40 pixel square leaves the 24 pixel face.
    if (index.row() == hoveredRow_ && hoverOpacity_ > 0.0 && offersPreview(item)) {
        const QRect button = previewButtonRect(option.rect).adjusted(previewButtonInset, previewButtonInset,
                                                                     -previewButtonInset, -previewButtonInset);
        // setOpacity replaces the painter's value rather than multiplying it, so the button fades
        // by the hover opacity alone. The restore below ends its effect.
        painter->setOpacity(hoverOpacity_);
        // The face's shadow: black at 30 %, 2 px, no offset.
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, 77));
        painter->drawEllipse(QRectF(button).adjusted(-1.5, -1.5, 1.5, 1.5));
        painter->drawPixmap(button, BrowserSymbols::pixmap(QStringLiteral("magnifyingglass.circle.fill"), button.size(),
                                                           Qt::white, painter->device()->devicePixelRatioF()));
    }
    painter->restore();

    painter->restore();
}

// The key holds the layer, size, window colour and pixel ratio. Anything else that comes to affect
// the drawing must join it, or stale pixmaps will be returned.
QPixmap ThumbnailCell::chrome(bool selectedLayer, QSize cell, const QColor& window, qreal ratio) const
{
    // Antialiased rounded shapes are costly to rasterise; a frame of many
    // cells draws them from two pixmaps made once per cell size.
    const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                            .arg(selectedLayer)
                            .arg(cell.width())
                            .arg(cell.height())
                            .arg(window.rgba())
                            .arg(ratio);
    if (auto it = chrome_.constFind(key); it != chrome_.constEnd())
        return *it;
    // Resizing the grid makes new keys, so the cache is emptied once it has passed 64 entries. The
    // spinner frames live in the same hash and go too; they are drawn again when next needed.
    if (chrome_.size() > 64)
        chrome_.clear();
    // Sizes are logical here and multiplied by the ratio for the real pixels: a 136 by 144 cell
    // gives 142 by 150, or 284 by 300 at ratio 2.
    const QSize size = cell + QSize(2 * chromeMargin, 2 * chromeMargin);
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(chromeMargin, chromeMargin, cell.width(), cell.height());
    if (!selectedLayer) {
        // The shadow: black at 33 %, 2 px soft, no offset, just outside the
        // cell; then the window background inside the rounded rectangle.
        painter.setBrush(Qt::NoBrush);
        // The outer line comes first, 1.5 out and fainter, then the inner one 0.5 out. With 1
        // pixel pens they cover the two pixels around the cell, inside the margin of 3; a wider
        // shadow needs a wider margin. The radius grows by the same amount to keep the corners
        // concentric.
        for (int i = 2; i >= 1; --i) {
            painter.setPen(QPen(QColor(0, 0, 0, i == 1 ? 50 : 25), 1));
            const double out = i - 0.5;
            painter.drawRoundedRect(box.adjusted(-out, -out, out, out), cornerRadius + out, cornerRadius + out);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(window);
        painter.drawRoundedRect(box, cornerRadius, cornerRadius);
    } else {
        // The selection: a purple layer at 20 % and the 2 px ring (transparent,
        // so not drawn, when not selected).
        QColor layer = purple();
        layer.setAlphaF(0.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        painter.drawRoundedRect(box, cornerRadius, cornerRadius);
        painter.setPen(QPen(purple(), 2));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so moving the path in by 1 keeps the whole 2 pixel ring
        // inside the cell, and the smaller radius keeps its outer corner at 8.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    }
    painter.end();
    chrome_.insert(key, pixmap);
    return pixmap;
}

void ThumbnailCell::paintImageArea(QPainter* painter, const QRectF& area, const ThumbnailItem& item, double progress,
                                   const QPalette& palette) const
{
    switch (imageArea(item, progress)) {
    case ImageArea::downloadSpinner:
    case ImageArea::loadingSpinner:
        paintSpinner(painter, area, palette);
        return;
    case ImageArea::image: {
        QRectF imageBox = area;
        if (type_ == ContentType::blanks) {
            QFont caption = painter->font();
            // The caption is 85 % of the painter's font but at least 7 points: 10 becomes 8.5 and
            // 8 becomes 7. A font sized in pixels reports -1 and also ends at 7.
            caption.setPointSizeF(std::max(7.0, caption.pointSizeF() * 0.85));
            const QFontMetricsF metrics(caption);
            const QRectF label(area.left(), area.bottom() - metrics.height(), area.width(), metrics.height());
            // The image gives up the caption's height and a gap of 4, so the two cannot overlap.
            imageBox.setBottom(label.top() - 4);
            painter->setFont(caption);
            painter->setPen(secondary(palette));
            painter->drawText(label, Qt::AlignHCenter | Qt::AlignVCenter,
                              metrics.elidedText(displayName(item.contentFile.name), Qt::ElideMiddle, label.width()));
        }
        const qreal ratio = painter->device()->devicePixelRatioF();
        const QSize shown = QSizeF(item.image.size()).scaled(imageBox.size(), Qt::KeepAspectRatio).toSize();
        // A box with no room left gives an empty size, and nothing is drawn.
        if (shown.isEmpty())
            return;
        // Scaled once per image and size, not once per frame.
        const QString key = QStringLiteral("thumbnail-cell:%1:%2x%3@%4")
                                .arg(item.image.cacheKey())
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(ratio);
        QPixmap scaled;
        if (!QPixmapCache::find(key, &scaled)) {
            scaled = QPixmap::fromImage(
                item.image.scaled(shown * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            scaled.setDevicePixelRatio(ratio);
            QPixmapCache::insert(key, scaled);
        }
        QRectF target(QPointF(0, 0), QSizeF(shown));
        target.moveCenter(imageBox.center());
        // Rounded to a whole position to avoid blurring the already scaled pixmap.
        painter->drawPixmap(target.topLeft().toPoint(), scaled);
        return;
    }
    case ImageArea::failed:
        return; // drawn over the whole cell by paintFailed
    case ImageArea::symbol: {
        // The default padding around a symbol fitted to the area.
        const QRectF box = area.adjusted(area.width() * 0.2, area.height() * 0.2, -area.width() * 0.2,
                                         -area.height() * 0.2);
        const QPixmap symbol = BrowserSymbols::pixmap(symbolName(item.contentFile.type), box.size().toSize(),
                                                      secondary(palette), painter->device()->devicePixelRatioF());
        QRectF target(QPointF(), QSizeF(symbol.deviceIndependentSize()));
        target.moveCenter(box.center());
        painter->drawPixmap(target.topLeft(), symbol);
        return;
    }
    }
}

// Laid out from the bottom up: the button's place is fixed, the text sits 4 above it, and the sign
// takes what is left.
void ThumbnailCell::paintFailed(QPainter* painter, const QRectF& cell, const QPalette& palette) const
{
    // A warning sign and "Not loaded" above the "Try Again" button.
    const QRectF button = QRectF(retryButtonRect(cell.toAlignedRect()));
    QFont caption = painter->font();
    caption.setPointSizeF(std::max(7.0, caption.pointSizeF() * 0.85));
    const QFontMetricsF metrics(caption);
    const double top = cell.top() + imageInset + cell.height() * 0.08;
    const double textHeight = metrics.height();
    const double room = button.top() - 4 - textHeight - top;
    // With a cell height of 144 at the origin and a text height of 14, room is 100 - 4 - 14 -
    // 15.52 = 66.48. In a low cell with less than 10 left the sign is dropped, while the text and
    // the button are still drawn.
    if (room >= 10) {
        const double edge = std::min(room, cell.width() * 0.3);
        const QPixmap sign = BrowserSymbols::pixmap(QStringLiteral("exclamationmark.triangle"), QSize(int(edge), int(edge)),
                                                    secondary(palette), painter->device()->devicePixelRatioF());
        QRectF target(QPointF(), QSizeF(sign.deviceIndependentSize()));
        target.moveCenter(QPointF(cell.center().x(), top + room / 2));
        painter->drawPixmap(target.topLeft(), sign);
    }
    painter->setFont(caption);
    painter->setPen(secondary(palette));
    const QRectF label(cell.left() + imageInset, button.top() - 4 - textHeight, cell.width() - 2 * imageInset, textHeight);
    painter->drawText(label, Qt::AlignHCenter | Qt::AlignVCenter,
                      metrics.elidedText(failedText(), Qt::ElideRight, label.width()));

    painter->setPen(QPen(palette.color(QPalette::Mid), 1));
    painter->setBrush(palette.color(QPalette::Button));
    // The half pixel inset puts the 1 pixel outline on whole pixels, so it stays sharp.
    painter->drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter->setPen(palette.color(QPalette::ButtonText));
    painter->drawText(button, Qt::AlignCenter, metrics.elidedText(retryTitle(), Qt::ElideRight, button.width() - 6));
}

// The edge of 40 holds two radii of 18 and 2 pixels on each side for the caps; a larger spinner
// needs a larger edge or its spokes are cut off.
void ThumbnailCell::paintSpinner(QPainter* painter, const QRectF& area, const QPalette& palette) const
{
    // The platform's indeterminate spinner, 1.5 times its small size: twelve
    // spokes, the leading one darkest. Each of its twelve steps is drawn once.
    constexpr int edge = 40;
    const qreal ratio = painter->device()->devicePixelRatioF();
    // Brings any phase into 0 to 11, so 13 becomes 1 and -1 becomes 11. This limits the cache to
    // twelve frames for each colour and ratio.
    const int step = ((spinnerPhase_ % 12) + 12) % 12;
    const QColor color = palette.color(QPalette::WindowText);
    // The prefix keeps these keys apart from those of chrome(), which start with 0 or 1.
    const QString key = QStringLiteral("spinner|%1|%2|%3").arg(step).arg(color.rgba()).arg(ratio);
    QPixmap frame;
    if (auto it = chrome_.constFind(key); it != chrome_.constEnd()) {
        frame = *it;
    } else {
        frame = QPixmap(QSize(edge, edge) * ratio);
        frame.setDevicePixelRatio(ratio);
        frame.fill(Qt::transparent);
        QPainter spinner(&frame);
        Spinner::paintSpokes(spinner, QPointF(edge / 2.0, edge / 2.0), Spinner::smallRadius * 1.5, color, step);
        spinner.end();
        chrome_.insert(key, frame);
    }
    const QPointF at = area.center() - QPointF(edge / 2.0, edge / 2.0);
    painter->drawPixmap(at.toPoint(), frame);
}

#include "moc_ThumbnailCell.cpp"
