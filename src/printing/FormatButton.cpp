#include "printing/FormatButton.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {
constexpr int tileSize = 52;
constexpr int padding = 6;
constexpr int labelGap = 6;
} // namespace

FormatButton::FormatButton(const QString& label, const QString& imageName, QWidget* parent)
    : QAbstractButton(parent), m_imageName(imageName)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FormatButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QString FormatButton::imagePath(const QString& imageName)
{
    const QString path = QStringLiteral(":/printing/images/%1.svg").arg(imageName);
    return QFile::exists(path) ? path : QString();
}

QSize FormatButton::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    return {qMax(tileSize + 2 * padding, textWidth + 2 * padding),
            tileSize + 2 * padding + labelGap + fontMetrics().height()};
}

void FormatButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);

    const QRectF tile((width() - tileSize - 2 * padding) / 2.0, 0.5, tileSize + 2 * padding,
                      tileSize + 2 * padding);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor ground = m_selected ? accent : palette().color(QPalette::Button);
    if (m_selected)
        ground.setAlphaF(0.18f);
    painter.setPen(QPen(m_selected ? accent : palette().color(QPalette::Mid), m_selected ? 2.0 : 1.0));
    painter.setBrush(ground);
    painter.drawRoundedRect(tile, 8, 8);

    const QString path = imagePath(m_imageName);
    if (!path.isEmpty()) {
        QSvgRenderer renderer(path);
        renderer.render(&painter, tile.adjusted(padding, padding, -padding, -padding));
    }

    QFont font = painter.font();
    font.setBold(m_selected);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRectF label(0, tile.bottom() + labelGap, width(), fontMetrics().height() + 2);
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, text());
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(accent, 1, Qt::DotLine));
        painter.drawRoundedRect(tile.adjusted(-2, -2, 2, 2), 9, 9);
    }
}
