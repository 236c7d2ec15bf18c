#pragma once

#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

// The help buttons' question mark in a circle, drawn here: icon themes may
// have no help icon and show a broken image instead.
inline QIcon helpButtonIcon(const QPalette& palette)
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette.color(QPalette::ButtonText);
        painter.setPen(QPen(ink, size / 12.0));
        painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));
        QFont font;
        font.setPixelSize(int(size * 0.7));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
