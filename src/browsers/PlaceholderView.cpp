/*
 * Draws a muted symbol above a title as one block, centred in the widget. The title is the label's
 * own text and accessible name, but the painting is done here in full, without calling the QLabel
 * base. The size hint and the painter each add up symbol edge, gap and title line, so a change to
 * the block's make-up has to be made in both.
 */
#include "browsers/PlaceholderView.h"

#include "browsers/BrowserSymbols.h"

#include <QPainter>

#include <algorithm>

namespace {

// A symbol drawn at a font's size is about its cap height and a half.
int symbolEdge()
{
    QFont font;
    font.setPointSize(PlaceholderView::symbolPointSize);
    return QFontMetrics(font).height();
}

} // namespace

PlaceholderView::PlaceholderView(const QString& title, const QString& systemImage, QWidget* parent)
    : QLabel(title, parent), systemImage_(systemImage)
{
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QFont PlaceholderView::titleFont() const
{
    // The platform's "title 3": a little over the body size.
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    return font;
}

QSize PlaceholderView::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    return QSize(std::max(symbolEdge(), metrics.horizontalAdvance(text())), symbolEdge() + spacing + metrics.height());
}

QSize PlaceholderView::minimumSizeHint() const
{
    return sizeHint();
}

void PlaceholderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.5);
    QColor tertiary = secondary;
    tertiary.setAlphaF(0.35);

    const QFontMetrics metrics(titleFont());
    const int edge = symbolEdge();
    const int height = edge + spacing + metrics.height();
    // With an edge of 44 and a title line of 20 the block is 44 + 12 + 20 = 76 high; in a widget
    // 200 high it starts at 62 and the title's box at 118.
    const int top = (this->height() - height) / 2;
    const QRect symbolBox((width() - edge) / 2, top, edge, edge);
    painter.drawPixmap(symbolBox, BrowserSymbols::pixmap(systemImage_, symbolBox.size(), tertiary, devicePixelRatioF()));
    painter.setFont(titleFont());
    painter.setPen(secondary);
    painter.drawText(QRect(0, top + edge + spacing, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                     text());
}

#include "moc_PlaceholderView.cpp"
