/*
 * Shows a tip before printing and remembers whether to show it again. showPrintTipDialog() reads
 * the stored setting, which the constructor also uses to preset the checkbox. Only the Continue
 * path, through continueAndClose(), writes the setting back and runs the callback. The dialog
 * keeps a reference to the settings, so they must outlive it.
 */
#include "printing/PrintTipWindowController.h"

#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace PrintTip {

bool showPrintTipDialog(const SettingsStore& settings)
{
    return settings.boolValue(QLatin1String(settingKey), true);
}

} // namespace PrintTip

PrintTipWindowController::PrintTipWindowController(SettingsStore& settings, std::function<void()> onContinue,
                                                   QWidget* parent)
    : QDialog(parent), m_settings(settings), m_onContinue(std::move(onContinue))
{
    // The window is named by the tip's headline, so a screen reader and the
    // window list name it.
    setWindowTitle(QStringLiteral("Greeting Card Paper Tip"));
    setAccessibleName(windowTitle());
    // Window-modal blocks only the parent's windows; with no parent there is nothing to attach to,
    // so the whole application is blocked.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setMinimumWidth(350);
    setMaximumWidth(400);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    auto* title = new QLabel(windowTitle(), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto* body = new QLabel(QStringLiteral("You may want to test print your project first using regular paper. "
                                           "A test print will help you determine the proper way to flip your "
                                           "greeting card paper when printing the second side."),
                            this);
    body->setWordWrap(true);
    layout->addWidget(body);

    m_doNotShowAgain = new QCheckBox(QStringLiteral("Do not show again"), this);
    // The setting says show, the box says do not show, so the value is inverted here and again
    // when it is stored.
    m_doNotShowAgain->setChecked(!PrintTip::showPrintTipDialog(m_settings));
    layout->addWidget(m_doNotShowAgain);

    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* continueButton = new QPushButton(QStringLiteral("Continue"), this);
    continueButton->setDefault(true);
    row->addWidget(continueButton);
    layout->addLayout(row);

    QPointer<PrintTipWindowController> self(this);
    connect(continueButton, &QPushButton::clicked, this, [self] {
        if (self)
            self->continueAndClose();
    });
}

void PrintTipWindowController::continueAndClose()
{
    // The choice is stored first, every time, then printing starts, then the sheet goes.
    m_settings.setBool(QLatin1String(PrintTip::settingKey), !m_doNotShowAgain->isChecked());
    // Taken out of the member before the call, so a second Continue, even one arriving while the
    // callback runs, finds it empty and does not print twice.
    if (auto onContinue = std::exchange(m_onContinue, {}))
        onContinue();
    accept();
}

#include "moc_PrintTipWindowController.cpp"
