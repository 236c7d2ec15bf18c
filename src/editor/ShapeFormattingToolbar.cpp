/*
 * Builds a row of three controls, a thickness list and two colour wells, over a copy of a shape's
 * style. A pick copies that style, changes one field and goes through userChanged, which stores
 * it, refreshes the controls and hands it to the throttle; the throttle's forwarded signal leaves
 * as attributeChanged. A style coming from the shape enters by setAttributes, which updates the
 * throttle's baseline first and the controls only when no user change is waiting.
 */
#include "editor/ShapeFormattingToolbar.h"

#include "editor/ToolbarControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

ShapeFormattingToolbar::ShapeFormattingToolbar(const ShapeAttributes& attributes, ShapeStyleThrottle::Clock clock,
                                               QWidget* parent)
    : QWidget(parent), m_attributes(attributes),
      m_throttle(new ShapeStyleThrottle(attributes, std::move(clock), this))
{
    setAccessibleName(QStringLiteral("Shape Formatting Toolbar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(10);

    auto group = [&](const QString& caption) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(toolbarCaption(caption, 50, this));
        layout->addLayout(row);
        return row;
    };
    QHBoxLayout* thickness = group(QStringLiteral("Outline Size"));
    m_thickness = new QComboBox(this);
    m_thickness->setAccessibleName(QStringLiteral("Outline Thickness"));
    m_thickness->setFixedWidth(70);
    // Each entry carries its exact double as item data, which a pick reads back instead of parsing
    // the rounded text. Row numbers equal the indexes in outlineSizes, which showAttributes relies
    // on.
    for (const double size : outlineSizes)
        m_thickness->addItem(QString::asprintf("%.1f", size), size);
    thickness->addWidget(m_thickness);
    m_fill = new ToolbarColorWell(QStringLiteral("Shape Fill Color"), true, this);
    group(QStringLiteral("Fill Color"))->addWidget(m_fill);
    m_outline = new ToolbarColorWell(QStringLiteral("Shape Outline Color"), true, this);
    group(QStringLiteral("Outline Color"))->addWidget(m_outline);

    showAttributes();
    // The activated signal fires on a user's pick but not on setCurrentIndex, so showAttributes
    // can move the row without starting another change.
    connect(m_thickness, &QComboBox::activated, this, [this](int index) {
        ShapeAttributes changed = m_attributes;
        changed.outlineThickness = m_thickness->itemData(index).toDouble();
        userChanged(changed);
    });
    connect(m_fill, &ToolbarColorWell::colorChosen, this, [this](const QColor& c) {
        ShapeAttributes changed = m_attributes;
        changed.fillColor = c;
        userChanged(changed);
    });
    connect(m_outline, &ToolbarColorWell::colorChosen, this, [this](const QColor& c) {
        ShapeAttributes changed = m_attributes;
        changed.outlineColor = c;
        userChanged(changed);
    });
    connect(m_throttle, &ShapeStyleThrottle::forwarded, this, &ShapeFormattingToolbar::attributeChanged);

    setFixedHeight(40);
    setFixedWidth(sizeHint().width());
}

void ShapeFormattingToolbar::userChanged(const ShapeAttributes& changed)
{
    // Picking the value already held ends here, so it doesn't use up the throttle's interval.
    if (changed == m_attributes)
        return;
    m_attributes = changed;
    showAttributes();
    m_throttle->change(m_attributes);
}

void ShapeFormattingToolbar::setAttributes(const ShapeAttributes& attributes)
{
    // The baseline is set even when the controls stay as they are, because the throttle compares
    // the next style to send with the shape's own.
    m_throttle->setBaseline(attributes);
    if (m_throttle->hasWaitingChange() || attributes == m_attributes)
        return;
    m_attributes = attributes;
    showAttributes();
}

void ShapeFormattingToolbar::showAttributes()
{
    int row = -1;
    for (int i = 0; i < int(outlineSizes.size()); ++i) {
        if (outlineSizes[i] == m_attributes.outlineThickness)
            row = i;
    }
    // Another thickness (7, say) shows no row and stays until one is picked.
    m_thickness->setCurrentIndex(row);
    m_fill->setColor(m_attributes.fillColor);
    m_outline->setColor(m_attributes.outlineColor);
    // At thickness 0 the outline colour can't be picked, but it stays in the copy for when a
    // thickness is chosen.
    m_outline->setEnabled(m_attributes.outlineThickness > 0);
}

void ShapeFormattingToolbar::paintEvent(QPaintEvent*)
{
    paintToolbarGround(*this);
}

#include "moc_ShapeFormattingToolbar.cpp"
