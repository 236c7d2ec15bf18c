#pragma once

#include "platform/WorkProgress.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

// A small window that follows one piece of work ("Preparing Pages..."): 400 ×
// 100, titled and closable, centred each time it shows; the title as its
// headline, a bar and the whole percent done ("66%"). The work advances its
// progress from any thread; the window redraws at most once per turn of the
// event loop. Closing it (its close button, Escape, Cancel or close()) cancels
// the progress, once; it stays closed while the work goes on. finish() closes
// it without cancelling.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    // Follows `progress`, which must outlive the window or be its child.
    ProgressWindow(WorkProgress* progress, const QString& title, QWidget* parent = nullptr);
    // Follows a progress object of its own (setProgress moves it).
    explicit ProgressWindow(const QString& title, QWidget* parent = nullptr);

    WorkProgress* progress() const { return m_progress; }
    // Sets the counts of the progress followed.
    void setProgress(int completed, int total);
    // For work of no known length (waiting for an answer): a busy bar and no
    // percentage.
    void setIndeterminate();
    void finish();

    bool isCancelled() const { return m_cancelled; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    // The percentage as shown, e.g. "25%".
    QString progressText() const;
    // How often the bar and the percentage were brought up to date.
    int redrawCount() const { return m_redraws; }

signals:
    void cancelRequested();

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QPointer<WorkProgress> m_progress;
    QLabel* m_headline = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_cancelled = false;
    bool m_finishing = false;
    int m_redraws = 0;
};
