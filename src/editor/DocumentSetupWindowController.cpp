/*
 * Runs a window-modal sheet in which one page width and one height are typed or stepped, checked
 * against the page rule and handed back through a completion. Typing and stepping feed the same
 * state for each side (a value, a validity flag and a refusal text), from which the fields, the
 * red message and the OK and Revert buttons are refreshed. OK reads both texts once more, stores
 * the result and accepts. Accepting, cancelling and closing all arrive at one finished handler,
 * which saves the frame and calls the completion, so the result has to be stored before the dialog
 * is accepted.
 */
#include "editor/DocumentSetupWindowController.h"

#include "editor/HelpButtonIcon.h"
#include "platform/SettingsStore.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A step lands on the grid of the steps, so 8.5 + 0.1 reads 8.6.
double onStepGrid(double value)
{
    // Rounding to nine decimals strips binary error but keeps typed fractions: 0.1 + 0.2 comes out
    // as 0.3 rather than 0.30000000000000004, while a typed 8.55 stepped up gives 8.65, not 8.6.
    return std::round(value * 1e9) / 1e9;
}

} // namespace

// --- The stepper ------------------------------------------------------------------

namespace {

// The stepper as a screen reader works it: a spin button with the value it
// stands at, stepped by its arrows or a value set.
class SizeStepperAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SizeStepperAccessible(SizeStepper* stepper) : QAccessibleWidget(stepper, QAccessible::SpinBox) {}

    SizeStepper* stepper() const { return static_cast<SizeStepper*>(widget()); }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast picks the second base's part of the object; the plain `this`, passed on as
        // void*, would point at the wrong base.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(stepper()->value());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return stepper()->value(); }
    void setCurrentValue(const QVariant& value) override
    {
        // Turned into whole steps rather than stored, so that each one goes through the range
        // limits and announces itself to the sheet as a click does. From 8.5 with a step of 0.1, a
        // request for 9 makes five steps up; one for 8.54 rounds to none.
        const int steps = int(std::lround((value.toDouble() - stepper()->value()) / stepper()->step()));
        for (int i = 0; i < std::abs(steps); ++i)
            steps > 0 ? stepper()->stepUp() : stepper()->stepDown();
    }
    QVariant maximumValue() const override { return stepper()->maximum(); }
    QVariant minimumValue() const override { return stepper()->minimum(); }
    QVariant minimumStepSize() const override { return stepper()->step(); }
};

// Qt asks an installed factory about objects of other classes too, so the class name is checked
// before the downcast. A null answer leaves the object to the other factories.
QAccessibleInterface* sizeStepperAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("SizeStepper") && object && object->isWidgetType())
        return new SizeStepperAccessible(static_cast<SizeStepper*>(object));
    return nullptr;
}

} // namespace

SizeStepper::SizeStepper(double minimum, double maximum, double step, QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_step(step)
{
    // A function-local static is initialised once, so the factory is installed with the first
    // stepper and not again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(sizeStepperAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    // Tab reaches the stepper itself and its arrows take no focus, so the Up and Down keys arrive
    // in keyPressEvent, and a mouse click on an arrow leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_up->setAccessibleName(QStringLiteral("Increment"));
    // A held arrow keeps sending clicked, and each of those signals is one step.
    m_up->setAutoRepeat(true);
    m_up->setFixedSize(18, 12);
    m_up->setFocusPolicy(Qt::NoFocus);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    m_down->setAccessibleName(QStringLiteral("Decrement"));
    m_down->setAutoRepeat(true);
    m_down->setFixedSize(18, 12);
    m_down->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    connect(m_up, &QToolButton::clicked, this, &SizeStepper::stepUp);
    connect(m_down, &QToolButton::clicked, this, &SizeStepper::stepDown);
}

void SizeStepper::nameButtonsFor(const QString& field)
{
    // The sheet passes its row labels, whose closing colon does not belong in a spoken name:
    // "Width:" gives "Increment Width".
    QString name = field;
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    m_up->setAccessibleName(QStringLiteral("Increment ") + name);
    m_down->setAccessibleName(QStringLiteral("Decrement ") + name);
}

void SizeStepper::stepUp()
{
    // The upper limit also catches a typed value beyond it: at 99.95 or at 150, with a maximum of
    // 100, one step up gives 100.
    stepTo(std::min(m_value + m_step, m_maximum));
}

void SizeStepper::stepDown()
{
    // Likewise at the lower end: with a minimum of 0.1, a step down from 0.15 or from a typed 0.05
    // gives 0.1.
    stepTo(std::max(m_value - m_step, m_minimum));
}

void SizeStepper::setValue(double value)
{
    // An unchanged value is not announced again to a screen reader. stepped is not emitted from
    // here at all, so the sheet can call this while handling that signal without starting a loop.
    if (value == m_value)
        return;
    m_value = value;
    QAccessibleValueChangeEvent changed(this, value);
    QAccessible::updateAccessibility(&changed);
}

void SizeStepper::stepTo(double value)
{
    // The value is stored before the signal, so a receiver that asks value() sees the new one. The
    // signal goes out even at a limit where nothing changed, which lets the sheet rewrite a field
    // whose text had been refused.
    setValue(onStepGrid(value));
    emit stepped(m_value);
}

void SizeStepper::keyPressEvent(QKeyEvent* event)
{
    // Other keys go to the base class, which ignores them, so Enter and Escape still reach the
    // dialog.
    if (event->key() == Qt::Key_Up)
        stepUp();
    else if (event->key() == Qt::Key_Down)
        stepDown();
    else
        QWidget::keyPressEvent(event);
}

// --- The sheet ----------------------------------------------------------------------

DocumentSetupWindowController::DocumentSetupWindowController(const DocumentSetupData& originalData,
                                                             const QString& measurementUnit, Completion completion,
                                                             SettingsStore& settings,
                                                             std::function<void(const QString&)> openHelp,
                                                             QWidget* parent)
    : QDialog(parent), m_originalData(originalData), m_measurementUnit(measurementUnit),
      m_unitLabel(DocumentSetup::unitLabel(measurementUnit)), m_completion(std::move(completion)),
      m_settings(settings), m_openHelp(std::move(openHelp)), m_widthValue(originalData.width),
      m_heightValue(originalData.height)
{
    setWindowTitle(QStringLiteral("Dimensions"));
    setAccessibleName(QStringLiteral("Dimensions"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumWidth(400);
    resize(450, 300);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(0, 16, 0, 0);

    auto* title = new QLabel(QStringLiteral("Dimensions"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);

    auto* note = new QLabel(QStringLiteral("The dimensions do not include any margins at the page edges."), this);
    note->setAlignment(Qt::AlignHCenter);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(note);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(15);
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(16, 0, 16, 0);
    const struct {
        QString label;
        bool width;
    } rows[] = {{QStringLiteral("Width:"), true}, {QStringLiteral("Height:"), false}};
    for (int row = 0; row < 2; ++row) {
        auto* label = new QLabel(rows[row].label, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // References to the member pointers themselves: buildFieldRow creates the widgets and
        // fills the members through them.
        QLineEdit*& field = rows[row].width ? m_widthField : m_heightField;
        SizeStepper*& stepper = rows[row].width ? m_widthStepper : m_heightStepper;
        QWidget* fieldRow = buildFieldRow(field, stepper, rows[row].label);
        // Possible only after buildFieldRow, as the field does not exist before it.
        label->setBuddy(field);
        grid->addWidget(label, row, 1);
        grid->addWidget(fieldRow, row, 2);
    }
    // The empty outer columns share the spare width equally, which keeps the labels and fields
    // centred.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);

    m_refusal = new QLabel(this);
    m_refusal->setAlignment(Qt::AlignHCenter);
    m_refusal->setWordWrap(true);
    m_refusal->setContentsMargins(16, 0, 16, 0);
    QPalette refusalColours = m_refusal->palette();
    refusalColours.setColor(QPalette::WindowText, Qt::red);
    m_refusal->setPalette(refusalColours);
    m_refusal->hide();
    layout->addWidget(m_refusal);

    m_resizeObjects = new QCheckBox(QStringLiteral("Resize Objects"), this);
    m_resizeObjects->setAccessibleName(QStringLiteral("Resize Objects"));
    // The toggle starts on, whatever the record handed in says; Revert goes
    // back to the record's.
    m_resizeObjects->setChecked(true);
    auto* toggleRow = new QHBoxLayout;
    toggleRow->setContentsMargins(16, 0, 16, 0);
    toggleRow->addStretch(1);
    toggleRow->addWidget(m_resizeObjects);
    toggleRow->addStretch(1);
    layout->addLayout(toggleRow);
    // Connected only after the box is first checked: updateCanRevert uses m_revert, which is
    // created further down and is still null here.
    connect(m_resizeObjects, &QCheckBox::toggled, this, &DocumentSetupWindowController::updateCanRevert);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 16);
    m_help = new QToolButton(this);
    m_help->setIcon(helpButtonIcon(palette()));
    m_help->setAutoRaise(true);
    m_help->setToolTip(QStringLiteral("Open Help"));
    m_help->setAccessibleName(QStringLiteral("Open Help"));
    // The help callback may be empty; the button then does nothing.
    connect(m_help, &QToolButton::clicked, this, [this] {
        if (m_openHelp)
            m_openHelp(helpAnchor);
    });
    buttons->addWidget(m_help);
    buttons->addStretch(1);
    m_revert = new QPushButton(QStringLiteral("Revert"), this);
    m_revert->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    // Without this, Revert or Cancel would become the default button while focused, and Enter
    // would no longer mean OK.
    m_revert->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    for (QPushButton* button : {m_revert, m_cancel, m_ok}) {
        button->setAccessibleName(button->text());
        button->setMinimumWidth(80);
        buttons->addWidget(button, 1);
    }
    layout->addLayout(buttons);
    connect(m_revert, &QPushButton::clicked, this, &DocumentSetupWindowController::revert);
    connect(m_cancel, &QPushButton::clicked, this, &DocumentSetupWindowController::cancel);
    connect(m_ok, &QPushButton::clicked, this, &DocumentSetupWindowController::confirm);

    // The sizes handed in are shown and count as valid until a field is edited or stepped, or OK
    // is pressed. showValidity and updateCanRevert touch the label and buttons, so they have to
    // wait until all of those exist.
    showText(true);
    showText(false);
    showValidity();
    updateCanRevert();

    // With no stored frame the 450 by 300 set above stands. Restoring comes after that resize,
    // which would otherwise undo it.
    const QByteArray frame = m_settings.dataValue(frameName);
    if (!frame.isEmpty())
        restoreGeometry(frame);
    connect(this, &QDialog::finished, this, &DocumentSetupWindowController::finish);
}

DocumentSetupWindowController::~DocumentSetupWindowController()
{
    // A sheet destroyed with its window reports nothing.
    disconnect(this, &QDialog::finished, this, nullptr);
}

QWidget* DocumentSetupWindowController::buildFieldRow(QLineEdit*& field, SizeStepper*& stepper, const QString& name)
{
    // The side is told by the address of the reference, so callers must pass m_widthField or
    // m_heightField itself; a local pointer would always count as the height.
    const bool width = &field == &m_widthField;
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    field = new QLineEdit(row);
    field->setAccessibleName(name);
    field->setAlignment(Qt::AlignRight);
    field->setMaximumWidth(80);
    field->setPlaceholderText(QString());
    stepper = new SizeStepper(DocumentSetup::stepperMinimum, DocumentSetup::stepperMaximum,
                              DocumentSetup::stepperStep, row);
    QString stepperName = name;
    if (stepperName.endsWith(QLatin1Char(':')))
        stepperName.chop(1);
    stepper->setAccessibleName(stepperName + QStringLiteral(" Stepper"));
    // Each arrow says which field it steps: "Increment Width", not one of two "Increment".
    stepper->nameButtonsFor(name);
    auto* unit = new QLabel(m_unitLabel, row);
    layout->addWidget(field);
    layout->addWidget(stepper);
    layout->addWidget(unit);
    layout->addStretch(1);
    // textEdited is sent for the user's typing and not for setText, so showText can rewrite a
    // field without coming back here.
    connect(field, &QLineEdit::textEdited, this, [this, width] { textEdited(width); });
    connect(stepper, &SizeStepper::stepped, this, [this, width](double value) { valueStepped(width, value); });
    return row;
}

// Works in two stages: TypedNumber turns the text into a number or a reason, then the page rule
// may still turn the number down. A reading that holds a value has passed both.
TypedNumber::Reading DocumentSetupWindowController::readSize(bool width) const
{
    TypedNumber::Reading reading = TypedNumber::read((width ? m_widthField : m_heightField)->text());
    // What the page rule refuses is refused here, so every size taken opens again.
    if (reading.value) {
        if (std::optional<QString> refusal =
                DocumentSetup::sizeRefusal(*reading.value, width, m_measurementUnit, m_originalData.layoutInch)) {
            reading.value.reset();
            reading.refusal = *refusal;
        }
    }
    return reading;
}

void DocumentSetupWindowController::textEdited(bool width)
{
    // The text typed stays as typed: rewriting it in the written form under
    // the cursor would turn "150", typed a digit at a time, into 1.05.
    const TypedNumber::Reading size = readSize(width);
    // A refused text leaves the value and the stepper at the last size taken, so the arrows go on
    // from there: after 8.5 and then a refused text, Up gives 8.6.
    if (size.value) {
        (width ? m_widthValue : m_heightValue) = *size.value;
        (width ? m_widthStepper : m_heightStepper)->setValue(*size.value);
    }
    (width ? m_widthValid : m_heightValid) = size.value.has_value();
    (width ? m_widthRefusal : m_heightRefusal) = size.refusal;
    showValidity();
    updateCanRevert();
}

// Unlike typing, a step rewrites the field, so it also replaces a text that was refused. The new
// value is stored before it is checked, which keeps the value, the stepper and the text in
// agreement whatever the outcome.
void DocumentSetupWindowController::valueStepped(bool width, double value)
{
    (width ? m_widthValue : m_heightValue) = value;
    // The stepper's own range is fixed and knows nothing of the page rule, so a stepped value is
    // checked like a typed one.
    const std::optional<QString> refusal =
        DocumentSetup::sizeRefusal(value, width, m_measurementUnit, m_originalData.layoutInch);
    (width ? m_widthValid : m_heightValid) = !refusal;
    (width ? m_widthRefusal : m_heightRefusal) = refusal.value_or(QString());
    showText(width);
    showValidity();
    updateCanRevert();
}

// Pushes the stored value out to the field and the stepper, so callers set m_widthValue or
// m_heightValue first. Neither call signals back to the sheet.
void DocumentSetupWindowController::showText(bool width)
{
    const double value = width ? m_widthValue : m_heightValue;
    // Written as the user's locale writes numbers, one to three decimals.
    (width ? m_widthField : m_heightField)->setText(TypedNumber::write(value, 3, 1));
    (width ? m_widthStepper : m_heightStepper)->setValue(value);
}

void DocumentSetupWindowController::showValidity()
{
    for (const auto& [field, valid] : {std::pair{m_widthField, m_widthValid}, std::pair{m_heightField, m_heightValid}}) {
        QPalette palette = field->palette();
        // A valid field gets the dialog's own text colour back, which undoes an earlier red.
        // `this->` is needed because the local palette hides the method.
        palette.setColor(QPalette::Text, valid ? this->palette().color(QPalette::Text) : QColor(Qt::red));
        field->setPalette(palette);
    }
    m_ok->setEnabled(m_widthValid && m_heightValid);
    // OK is never greyed without a word of why.
    QStringList reasons;
    if (!m_widthValid)
        reasons << QStringLiteral("Width: ") + m_widthRefusal;
    if (!m_heightValid)
        reasons << QStringLiteral("Height: ") + m_heightRefusal;
    // One line for each refused side. With both sides valid the text is empty and the label is
    // hidden, taking no room in the layout.
    const QString refusal = reasons.join(QLatin1Char('\n'));
    m_refusal->setText(refusal);
    m_refusal->setAccessibleName(refusal);
    m_refusal->setVisible(!refusal.isEmpty());
}

void DocumentSetupWindowController::updateCanRevert()
{
    // Compared with the size first received, not the one handed in: a first width of 8.5 and a
    // current one of 11 enable Revert as soon as the sheet opens. The tolerance absorbs the
    // rounding to three decimals, as 8.26772 read back as 8.268 differs by only 0.00028.
    const bool canRevert = std::abs(m_widthValue - m_originalData.initialWidth) > DocumentSetup::revertTolerance
                           || std::abs(m_heightValue - m_originalData.initialHeight) > DocumentSetup::revertTolerance
                           || m_resizeObjects->isChecked() != m_originalData.resizeObjects;
    if (canRevert != m_canRevert)
        m_canRevert = canRevert;
    m_revert->setEnabled(m_canRevert);
}

// Goes by the texts, not the stored values, so the result is what the user sees: a value of
// 8.26772 shown as 8.268 is taken as 8.268. Both sides are read even if the first fails, so that
// both reasons can be shown.
bool DocumentSetupWindowController::validateEntries()
{
    for (bool width : {true, false}) {
        const TypedNumber::Reading size = readSize(width);
        if (size.value)
            (width ? m_widthValue : m_heightValue) = *size.value;
        (width ? m_widthValid : m_heightValid) = size.value.has_value();
        (width ? m_widthRefusal : m_heightRefusal) = size.refusal;
    }
    showValidity();
    return m_widthValid && m_heightValid;
}

void DocumentSetupWindowController::revert()
{
    // The values are set first because showText writes from them.
    m_widthValue = m_originalData.initialWidth;
    m_heightValue = m_originalData.initialHeight;
    showText(true);
    showText(false);
    m_resizeObjects->setChecked(m_originalData.resizeObjects);
    m_widthValid = true;
    m_heightValid = true;
    m_widthRefusal.clear();
    m_heightRefusal.clear();
    showValidity();
    // Set directly because toggled, which would call updateCanRevert, is not sent when the box
    // already had the record's state.
    m_canRevert = false;
    m_revert->setEnabled(false);
}

// A refused entry keeps the sheet open with its reasons showing and leaves the result unset.
void DocumentSetupWindowController::confirm()
{
    if (!validateEntries())
        return;
    // Starting from the record handed in carries its first-received size and layoutInch through
    // unchanged.
    DocumentSetupData result = m_originalData;
    result.width = m_widthValue;
    result.height = m_heightValue;
    result.resizeObjects = m_resizeObjects->isChecked();
    // Must come before accept(), which sends finished at once and so runs finish, where this
    // result is handed on.
    m_finalSetupData = result;
    accept();
}

void DocumentSetupWindowController::cancel()
{
    // An empty result is how the completion learns of a cancel.
    m_finalSetupData.reset();
    reject();
}

void DocumentSetupWindowController::beginSheet()
{
    setWindowModality(Qt::WindowModal);
    // Returns at once; the outcome comes later through the completion.
    open();
}

void DocumentSetupWindowController::endSheet()
{
    // A sheet that is not showing is left alone, so its completion is not called.
    if (isVisible())
        reject();
}

// The dialog's result code is not used: m_finalSetupData alone tells OK from Cancel.
void DocumentSetupWindowController::finish(int)
{
    m_settings.setData(frameName, saveGeometry());
    // Once, whichever way the sheet ended.
    Completion completion = std::move(m_completion);
    // A moved-from std::function may still hold something, so it is emptied explicitly; a second
    // finished signal then finds nothing to call.
    m_completion = {};
    if (completion)
        completion(m_finalSetupData);
}

#include "moc_DocumentSetupWindowController.cpp"
