#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// A small window that follows a piece of work ("Preparing Pages..."): its
// progress and a Cancel button. Cancel, Escape or closing the window cancel
// the work (cancelRequested, once); finish() closes it without cancelling.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(const QString& title, QWidget* parent = nullptr);

    void setProgress(int completed, int total);
    void finish();

    bool isCancelled() const { return m_cancelled; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QString progressText() const;

signals:
    void cancelRequested();

protected:
    void done(int result) override;

private:
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_cancelled = false;
    bool m_finishing = false;
};
