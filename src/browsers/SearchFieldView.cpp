#include "browsers/SearchFieldView.h"

#include "browsers/BrowserSymbols.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace {

QIcon symbolIcon(const QString& name, const QColor& color)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(BrowserSymbols::pixmap(name, QSize(16, 16), color, ratio));
    return icon;
}

} // namespace

QHBoxLayout* SearchFieldView::row(SearchFieldView* field, const QMargins& margins)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(margins);
    row->addWidget(field);
    row->addStretch(1);
    return row;
}

SearchFieldView::SearchFieldView(const QString& prompt, int width, QWidget* parent) : QLineEdit(parent)
{
    setPlaceholderText(prompt);
    setAccessibleName(prompt);
    setFixedWidth(width);
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setTextMargins(padding / 2, padding, padding / 2, padding);

    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.5);
    auto* magnifier = addAction(symbolIcon(QStringLiteral("magnifyingglass"), secondary), QLineEdit::LeadingPosition);
    // A screen reader names the icon's button by its action.
    magnifier->setText(QStringLiteral("Search"));
    clear_ = addAction(symbolIcon(QStringLiteral("xmark.circle.fill"), secondary), QLineEdit::TrailingPosition);
    clear_->setText(QStringLiteral("Clear search text"));
    clear_->setToolTip(QStringLiteral("Clear search text"));
    clear_->setVisible(false);
    // Shown from the first character however the text changes, hidden as
    // soon as it is empty; a text of spaces counts as text.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { clear_->setVisible(!text.isEmpty()); });
    // One change: the text becomes empty; focus stays where it is.
    connect(clear_, &QAction::triggered, this, [this] { setText(QString()); });
}

void SearchFieldView::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(shape, palette().color(QPalette::Base));
    }
    QLineEdit::paintEvent(event);
}

#include "moc_SearchFieldView.cpp"
