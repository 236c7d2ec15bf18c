#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// One stage of a long piece of work in a row: a blue bar, or a green check
// mark once the stage is whole (1.0), then the title, a space and
// "processed/total" in white ("Downloading 12/500").
class StageProgressRow : public QWidget {
    Q_OBJECT
public:
    explicit StageProgressRow(const QString& title, QWidget* parent = nullptr);

    void setValues(double progress, qint64 processed, qint64 total);

    QString title() const { return m_title; }
    QString text() const;
    bool showsCheckMark() const;
    QProgressBar* bar() const { return m_bar; }
    QLabel* checkMark() const { return m_check; }
    QLabel* label() const { return m_label; }

private:
    QString m_title;
    QProgressBar* m_bar = nullptr;
    QLabel* m_check = nullptr;
    QLabel* m_label = nullptr;
    double m_progress = -1;
    qint64 m_processed = -1;
    qint64 m_total = -1;
};
