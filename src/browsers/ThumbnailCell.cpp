#include "browsers/ThumbnailCell.h"

#include "browsers/BrowserSymbols.h"
#include "browsers/ThumbnailGridModel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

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
    return QStringLiteral("photo.badge.arrow.down");
}

QString ThumbnailCell::displayName(const QString& fileName)
{
    QString name = fileName;
    for (const char* code : {"999", "990", "900", "888", "887", ".qmrf", ".pdf", ".jpg"})
        name.remove(QLatin1String(code));
    return name;
}

QRect ThumbnailCell::previewButtonRect(const QRect& cell)
{
    const int side = previewButtonSize + 2 * previewButtonInset;
    return QRect(cell.right() + 1 - side, cell.bottom() + 1 - side, side, side);
}

ThumbnailCell::ThumbnailCell(ContentType type, QObject* parent) : QStyledItemDelegate(parent), type_(type) {}

bool ThumbnailCell::offersPreview(const ThumbnailItem& item) const
{
    return type_ != ContentType::graphics && !item.isLoading;
}

void ThumbnailCell::setHover(int row, double opacity)
{
    hoveredRow_ = row;
    hoverOpacity_ = opacity;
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
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath outline;
    outline.addRoundedRect(cell, cornerRadius, cornerRadius);

    // The shadow: black at 33 %, 2 px soft, no offset, outside the cell.
    for (int i = 2; i >= 1; --i) {
        QPainterPath halo;
        halo.addRoundedRect(cell.adjusted(-i, -i, i, i), cornerRadius + i, cornerRadius + i);
        painter->fillPath(halo.subtracted(outline), QColor(0, 0, 0, i == 1 ? 50 : 25));
    }

    painter->save();
    painter->setClipPath(outline);
    painter->fillRect(cell, palette.color(QPalette::Window));
    paintImageArea(painter, cell.adjusted(imageInset, imageInset, -imageInset, -imageInset), item, progress, palette);
    if (selected) {
        QColor layer = purple();
        layer.setAlphaF(0.2);
        painter->fillRect(cell, layer);
    }
    if (index.row() == hoveredRow_ && hoverOpacity_ > 0.0 && offersPreview(item)) {
        const QRect button = previewButtonRect(option.rect).adjusted(previewButtonInset, previewButtonInset,
                                                                     -previewButtonInset, -previewButtonInset);
        painter->setOpacity(hoverOpacity_);
        // The face's shadow: black at 30 %, 2 px, no offset.
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, 77));
        painter->drawEllipse(QRectF(button).adjusted(-1.5, -1.5, 1.5, 1.5));
        painter->drawPixmap(button, BrowserSymbols::pixmap(QStringLiteral("magnifyingglass.circle.fill"), button.size(),
                                                           Qt::white, painter->device()->devicePixelRatioF()));
    }
    painter->restore();

    // The ring is always drawn, transparent when not selected.
    painter->setPen(QPen(selected ? purple() : QColor(Qt::transparent), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(cell.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    painter->restore();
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
            caption.setPointSizeF(std::max(7.0, caption.pointSizeF() * 0.85));
            const QFontMetricsF metrics(caption);
            const QRectF label(area.left(), area.bottom() - metrics.height(), area.width(), metrics.height());
            imageBox.setBottom(label.top() - 4);
            painter->setFont(caption);
            painter->setPen(secondary(palette));
            painter->drawText(label, Qt::AlignHCenter | Qt::AlignVCenter,
                              metrics.elidedText(displayName(item.contentFile.name), Qt::ElideMiddle, label.width()));
        }
        QSizeF shown = QSizeF(item.image.size()).scaled(imageBox.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), shown);
        target.moveCenter(imageBox.center());
        painter->drawImage(target, item.image);
        return;
    }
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

void ThumbnailCell::paintSpinner(QPainter* painter, const QRectF& area, const QPalette& palette) const
{
    // The platform's indeterminate spinner, 1.5 times its small size: twelve
    // spokes, the leading one darkest.
    const double radius = 12.0 * 1.5;
    const QPointF centre = area.center();
    painter->save();
    for (int spoke = 0; spoke < 12; ++spoke) {
        const double angle = spoke * std::numbers::pi / 6.0;
        QColor color = palette.color(QPalette::WindowText);
        color.setAlphaF(0.15 + 0.6 * (((spoke - spinnerPhase_) % 12 + 12) % 12) / 11.0);
        painter->setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap));
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter->drawLine(centre + direction * radius * 0.45, centre + direction * radius);
    }
    painter->restore();
}
