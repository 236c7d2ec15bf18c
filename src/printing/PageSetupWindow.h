#pragma once

#include "printing/PrintManager.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QPushButton;
class QRadioButton;

// The "Page Setup" sheet: the paper every print starts on and the way pages
// printed as they are lie on it. It opens on the choice in force and asks no
// printer anything, so it works the same with no printer installed; OK makes
// its choice the one in force, kept for later runs (PrintManager::
// applyPageSetup); Cancel, Escape or closing it changes nothing.
class PageSetupWindow : public QDialog {
    Q_OBJECT
public:
    // `shownOrientation`: the orientation the design in front will print
    // in, which the window opens on; Page Setup's own when none.
    explicit PageSetupWindow(PrintManager& printManager, QWidget* parent = nullptr,
                             std::optional<PaperOrientation> shownOrientation = std::nullopt);

    // What the controls show now.
    PageSetup choice() const;

    QComboBox* paperSizeBox() const { return m_paperSize; }
    QRadioButton* portraitButton() const { return m_portrait; }
    QRadioButton* landscapeButton() const { return m_landscape; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    // OK was pressed and its choice applied.
    void chosen(PageSetup choice);

private:
    PrintManager& m_printManager;
    QComboBox* m_paperSize = nullptr;
    QRadioButton* m_portrait = nullptr;
    QRadioButton* m_landscape = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
