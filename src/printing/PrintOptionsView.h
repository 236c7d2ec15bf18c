#pragma once

#include <QWidget>

class FormatButton;
class PrintManager;
class QComboBox;

// The compact print options form: paper size, print format and fold type,
// bound to the print manager. Choosing a paper size carries it into the print
// operation that runs.
class PrintOptionsView : public QWidget {
    Q_OBJECT
public:
    explicit PrintOptionsView(PrintManager& printManager, QWidget* parent = nullptr);

    QComboBox* paperSizeMenu() const { return m_paperSize; }
    FormatButton* singleFoldButton() const { return m_singleFold; }
    FormatButton* quarterFoldButton() const { return m_quarterFold; }
    FormatButton* topFoldButton() const { return m_topFold; }
    FormatButton* sideFoldButton() const { return m_sideFold; }

private:
    void sync();

    PrintManager& m_printManager;
    QComboBox* m_paperSize = nullptr;
    FormatButton* m_singleFold = nullptr;
    FormatButton* m_quarterFold = nullptr;
    FormatButton* m_topFold = nullptr;
    FormatButton* m_sideFold = nullptr;
};
