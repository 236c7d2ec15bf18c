#include "editor/ToolbarControls.h"

#include <QAccessibleWidget>
#include <QColorDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionToolButton>

#include <algorithm>
#include <cmath>

namespace {

// The arrows as a screen reader works them: "Increase" and "Decrease", and
// the value they stand at. The stepper has no field to type a value into.
class StepperAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit StepperAccessible(ToolbarStepper* stepper) : QAccessibleWidget(stepper, QAccessible::SpinBox) {}

    ToolbarStepper* stepper() const { return static_cast<ToolbarStepper*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return stepper()->value(); }
    // A value set from outside is a step of the user's, as the arrows make.
    void setCurrentValue(const QVariant& value) override
    {
        const int steps = int(std::lround((value.toDouble() - stepper()->value()) / stepper()->step()));
        if (steps != 0)
            stepper()->stepBy(steps);
    }
    QVariant maximumValue() const override { return stepper()->maximum(); }
    QVariant minimumValue() const override { return stepper()->minimum(); }
    QVariant minimumStepSize() const override { return stepper()->step(); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(stepper()->value());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == increaseAction())
            stepper()->stepBy(1);
        else if (name == decreaseAction())
            stepper()->stepBy(-1);
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* stepperAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("ToolbarStepper") && object && object->isWidgetType())
        return new StepperAccessible(static_cast<ToolbarStepper*>(object));
    return nullptr;
}

} // namespace

ToolbarStepper::ToolbarStepper(double minimum, double maximum, double step, QWidget* parent)
    : QAbstractSpinBox(parent), m_minimum(minimum), m_maximum(maximum), m_step(step)
{
    static const bool accessible = [] {
        QAccessible::installFactory(stepperAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setReadOnly(true);
    setFrame(false);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The value is shown beside the arrows by the owner.
    lineEdit()->hide();
}

void ToolbarStepper::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
    // A screen reader hears the value the arrows (or the text) brought.
    QAccessibleValueChangeEvent changed(this, value);
    QAccessible::updateAccessibility(&changed);
}

void ToolbarStepper::stepBy(int steps)
{
    double next = m_value + steps * m_step;
    next = std::clamp(next, m_minimum, m_maximum);
    if (next == m_value)
        return;
    m_value = next;
    update();
    emit stepped(m_value, steps);
}

QAbstractSpinBox::StepEnabled ToolbarStepper::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (m_value < m_maximum)
        enabled |= StepUpEnabled;
    if (m_value > m_minimum)
        enabled |= StepDownEnabled;
    return enabled;
}

QSize ToolbarStepper::sizeHint() const
{
    return {18, 24};
}

ToolbarColorWell::ToolbarColorWell(const QString& accessibleName, bool allowsAlpha, QWidget* parent)
    : QToolButton(parent), m_allowsAlpha(allowsAlpha)
{
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setFixedSize(34, 22);
    setAutoRaise(false);
    connect(this, &QToolButton::clicked, this, &ToolbarColorWell::openDialog);
}

void ToolbarColorWell::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ToolbarColorWell::choose(const QColor& color)
{
    if (!color.isValid() || color == m_color)
        return;
    m_color = color;
    update();
    emit colorChosen(color);
}

void ToolbarColorWell::openDialog()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    // The dialog keeps its alpha while a swatch is picked or a colour typed:
    // started from a colour that cannot be seen (a shape without outline
    // has a fully transparent one) it would give only unseen colours. It
    // starts opaque then, so what is picked is seen unless the user sets
    // its alpha.
    QColor start = m_color.isValid() ? m_color : QColor(Qt::black);
    if (start.alpha() == 0)
        start.setAlpha(255);
    auto* dialog = new QColorDialog(start, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::ShowAlphaChannel, m_allowsAlpha);
    dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    dialog->setWindowTitle(accessibleName());
    dialog->setAccessibleName(accessibleName());
    auto chosen = [this](const QColor& color) {
        QColor opaque = color;
        if (!m_allowsAlpha)
            opaque.setAlpha(255);
        choose(opaque);
    };
    if (!m_color.isValid()) {
        connect(dialog, &QColorDialog::colorSelected, this, chosen);
    } else {
        // Every colour on the way is shown on the page as the user picks it.
        connect(dialog, &QColorDialog::currentColorChanged, this, chosen);
        // Cancel takes the colour back to what it was when the dialog opened.
        connect(dialog, &QDialog::rejected, this, [this, before = m_color] { choose(before); });
    }
    m_dialog = dialog;
    dialog->open();
}

void ToolbarColorWell::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF swatch = QRectF(rect()).adjusted(6, 5, -6, -5);
    // A checkerboard behind a colour that lets it through.
    if (m_color.isValid() && m_color.alpha() < 255) {
        painter.save();
        painter.setClipRect(swatch);
        for (int y = 0; y * 4 < swatch.height(); ++y)
            for (int x = 0; x * 4 < swatch.width(); ++x)
                painter.fillRect(QRectF(swatch.left() + x * 4, swatch.top() + y * 4, 4, 4),
                                 (x + y) % 2 ? QColor(200, 200, 200) : Qt::white);
        painter.restore();
    }
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(m_color.isValid() ? QBrush(m_color) : QBrush(Qt::NoBrush));
    if (!isEnabled())
        painter.setOpacity(0.4);
    painter.drawRoundedRect(swatch, 2, 2);
}

QLabel* toolbarCaption(const QString& text, int width, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.8));
    label->setFont(font);
    label->setWordWrap(true);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    return label;
}

QWidget* toolbarDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(22);
    return line;
}

void paintToolbarGround(QWidget& toolbar)
{
    QPainter painter(&toolbar);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ground = toolbar.palette().color(QPalette::Window);
    ground.setAlpha(240);
    painter.setPen(QPen(toolbar.palette().color(QPalette::Mid), 1));
    painter.setBrush(ground);
    painter.drawRoundedRect(QRectF(toolbar.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

#include "moc_ToolbarControls.cpp"
