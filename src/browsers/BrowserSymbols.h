#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

// The symbols of the browsers and pickers, our own SVGs (resources/browsers),
// under the names the windows use ("photo", "magnifyingglass", …), drawn in
// one colour at the size asked for.
namespace BrowserSymbols {

// The symbol fitted into `size` (device pixels of `ratio`), its proportions
// kept, in `color`; null when there is no symbol of that name. Kept once made.
QPixmap pixmap(const QString& name, QSize size, const QColor& color, qreal ratio = 1.0);

} // namespace BrowserSymbols
