#pragma once

#include "editor/DocumentSetup.h"
#include "platform/TypedNumber.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SettingsStore;

// The arrows beside a size field: one step up or down, within a range; the
// value itself may lie outside it (a typed size), and a step brings it back.
class SizeStepper : public QWidget {
    Q_OBJECT
public:
    SizeStepper(double minimum, double maximum, double step, QWidget* parent = nullptr);
    // Names the arrows after the field they step ("Increment Width").
    void nameButtonsFor(const QString& field);

    double value() const { return m_value; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double step() const { return m_step; }
    // Shows `value` without announcing it to the sheet (a screen reader hears it).
    void setValue(double value);
    void stepUp();
    void stepDown();
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void stepped(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void stepTo(double value);

    double m_minimum;
    double m_maximum;
    double m_step;
    double m_value = 0;
    QToolButton* m_up;
    QToolButton* m_down;
};

// The "Dimensions" sheet: one width and one height for every page, in the
// display unit, and whether the sites are scaled along ("Resize Objects").
// A window-modal dialog on the editor window; it reports once, through its
// completion, with the entry on OK and none on Cancel or when it is closed.
class DocumentSetupWindowController : public QDialog {
    Q_OBJECT
public:
    using Completion = std::function<void(const std::optional<DocumentSetupData>& result)>;

    // The key of the sheet's frame in the settings store.
    static constexpr QLatin1String frameName{"DimensionsWindow"};
    static constexpr QLatin1String helpAnchor{"2030"};

    // `settings` keeps the frame; `openHelp` opens the help book at an anchor.
    // Both must outlive the sheet.
    DocumentSetupWindowController(const DocumentSetupData& originalData, const QString& measurementUnit,
                                  Completion completion, SettingsStore& settings,
                                  std::function<void(const QString& anchor)> openHelp, QWidget* parent = nullptr);
    ~DocumentSetupWindowController() override;

    // Shows the sheet on `parent`'s window, window-modal.
    void beginSheet();
    // Ends the sheet as Cancel does, the result left as it is.
    void endSheet();

    const std::optional<DocumentSetupData>& finalSetupData() const { return m_finalSetupData; }
    const DocumentSetupData& originalData() const { return m_originalData; }
    const QString& unitLabel() const { return m_unitLabel; }

    // The form's state.
    double widthValue() const { return m_widthValue; }
    double heightValue() const { return m_heightValue; }
    bool isWidthValid() const { return m_widthValid; }
    bool isHeightValid() const { return m_heightValid; }
    bool canRevert() const { return m_canRevert; }

    QLineEdit* widthField() const { return m_widthField; }
    QLineEdit* heightField() const { return m_heightField; }
    SizeStepper* widthStepper() const { return m_widthStepper; }
    SizeStepper* heightStepper() const { return m_heightStepper; }
    QCheckBox* resizeObjectsBox() const { return m_resizeObjects; }
    QToolButton* helpButton() const { return m_help; }
    QPushButton* revertButton() const { return m_revert; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* okButton() const { return m_ok; }
    // Why a field's text is not taken, in words; hidden while both are sizes.
    QLabel* refusalLabel() const { return m_refusal; }

    // The buttons' work.
    void revert();
    void confirm();
    void cancel();

private:
    QWidget* buildFieldRow(QLineEdit*& field, SizeStepper*& stepper, const QString& name);
    void textEdited(bool width);
    void valueStepped(bool width, double value);
    void showText(bool width);
    void showValidity();
    // A field's text read as a size in the user's locale, or why it is none.
    TypedNumber::Reading readSize(bool width) const;
    void updateCanRevert();
    // Reads both texts as a change of each would; true when both are sizes.
    bool validateEntries();
    void finish(int result);

    DocumentSetupData m_originalData;
    QString m_measurementUnit;
    QString m_unitLabel;
    Completion m_completion;
    SettingsStore& m_settings;
    std::function<void(const QString&)> m_openHelp;
    std::optional<DocumentSetupData> m_finalSetupData;

    double m_widthValue;
    double m_heightValue;
    bool m_widthValid = true;
    bool m_heightValid = true;
    QString m_widthRefusal;
    QString m_heightRefusal;
    bool m_canRevert = false;

    QLineEdit* m_widthField = nullptr;
    QLineEdit* m_heightField = nullptr;
    SizeStepper* m_widthStepper = nullptr;
    SizeStepper* m_heightStepper = nullptr;
    QCheckBox* m_resizeObjects = nullptr;
    QToolButton* m_help = nullptr;
    QPushButton* m_revert = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_ok = nullptr;
    QLabel* m_refusal = nullptr;
};
