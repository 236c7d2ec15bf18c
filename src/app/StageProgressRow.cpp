/*
 * Draws one row of a progress display: a thin bar, or a green check mark in its place once
 * progress reaches 1.0, followed by a label with the title and the counts. Values come in through
 * setValues, which stores them first, because text() and showsCheckMark() answer from the stored
 * values and not from the widgets.
 */
#include "app/StageProgressRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>

#include <algorithm>

namespace {

// The bar moves in thousandths, and the conversion cuts off the rest: 0.2567 becomes step 256.
constexpr int barSteps = 1000;

QPixmap checkMarkPixmap(int side, qreal ratio)
{
    // Sized in device pixels but painted in logical ones: side 18 at ratio 2 gives 36 by 36
    // pixels, still drawn from 0 to 18.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so without this the corners around the circle could
    // show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(52, 199, 89));
    painter.drawEllipse(QRectF(0, 0, side, side));
    QPen tick(Qt::white, side * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(tick);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(side * 0.28, side * 0.52);
    path.lineTo(side * 0.44, side * 0.68);
    path.lineTo(side * 0.73, side * 0.36);
    painter.drawPath(path);
    return pixmap;
}

} // namespace

StageProgressRow::StageProgressRow(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_bar = new QProgressBar(this);
    m_bar->setRange(0, barSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setAccessibleName(title);
    QPalette tint = m_bar->palette();
    tint.setColor(QPalette::Highlight, QColor(10, 132, 255));
    // A faint track on the dark card.
    tint.setColor(QPalette::Base, QColor(255, 255, 255, 60));
    tint.setColor(QPalette::Window, QColor(255, 255, 255, 60));
    m_bar->setPalette(tint);
    layout->addWidget(m_bar, 1);

    m_check = new QLabel(this);
    m_check->setPixmap(checkMarkPixmap(18, devicePixelRatioF()));
    m_check->setAccessibleName(title + QStringLiteral(" done"));
    m_check->hide();
    // Same stretch as the bar: a hidden widget takes no room in the layout, so the label stays put
    // when the two swap.
    layout->addWidget(m_check, 1, Qt::AlignLeft | Qt::AlignVCenter);

    m_label = new QLabel(this);
    QFont font = m_label->font();
    font.setPointSizeF(14);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    QPalette white = m_label->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(white);
    m_label->setMinimumWidth(120);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);

    setValues(0, 0, 0);
}

void StageProgressRow::setValues(double progress, qint64 processed, qint64 total)
{
    if (progress == m_progress && processed == m_processed && total == m_total)
        return;
    m_progress = progress;
    m_processed = processed;
    m_total = total;
    // Progress alone decides: at 0.99 the bar stays, even if the counts read 10/10.
    const bool whole = progress >= 1.0;
    m_bar->setVisible(!whole);
    m_check->setVisible(whole);
    m_bar->setValue(int(std::clamp(progress, 0.0, 1.0) * barSteps));
    const QString shown = text();
    m_label->setText(shown);
    m_label->setAccessibleName(shown);
}

QString StageProgressRow::text() const
{
    return m_title + QLatin1Char(' ') + QString::number(m_processed) + QLatin1Char('/') + QString::number(m_total);
}

bool StageProgressRow::showsCheckMark() const
{
    // Not asked of the widget, whose isVisible() is false while the window is not shown.
    return m_progress >= 1.0;
}

#include "moc_StageProgressRow.cpp"
