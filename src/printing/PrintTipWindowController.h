#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class SettingsStore;

// Whether the tip comes before printing: the setting "showPrintTipDialog",
// true when missing or not a Boolean.
namespace PrintTip {
inline constexpr const char* settingKey = "showPrintTipDialog";
bool showPrintTipDialog(const SettingsStore& settings);
} // namespace PrintTip

// The tip about test printing on plain paper, as a window-modal sheet of the
// document window. "Continue" stores whether to show it again, calls
// onContinue and closes; closing it any other way prints nothing and stores
// nothing.
class PrintTipWindowController : public QDialog {
    Q_OBJECT
public:
    PrintTipWindowController(SettingsStore& settings, std::function<void()> onContinue, QWidget* parent = nullptr);

    QCheckBox* doNotShowAgainBox() const { return m_doNotShowAgain; }

    void continueAndClose();

private:
    SettingsStore& m_settings;
    std::function<void()> m_onContinue;
    QCheckBox* m_doNotShowAgain = nullptr;
};
