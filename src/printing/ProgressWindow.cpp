#include "printing/ProgressWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ProgressWindow::ProgressWindow(const QString& title, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("ProgressWindow"));
    // The pages are drawn from the open document: no edits until they are done.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setFixedSize(400, 100);

    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(title, this);
    layout->addWidget(m_text);
    auto* row = new QHBoxLayout;
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 0);
    row->addWidget(m_bar, 1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setAutoDefault(false);
    row->addWidget(m_cancelButton);
    layout->addLayout(row);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ProgressWindow::setProgress(int completed, int total)
{
    m_bar->setRange(0, qMax(0, total));
    m_bar->setValue(qBound(0, completed, qMax(0, total)));
    m_text->setText(total > 0 ? QStringLiteral("%1 of %2 pages").arg(completed).arg(total) : windowTitle());
}

QString ProgressWindow::progressText() const
{
    return m_text->text();
}

void ProgressWindow::finish()
{
    m_finishing = true;
    accept();
}

void ProgressWindow::done(int result)
{
    const bool cancel = !m_finishing && !m_cancelled;
    QDialog::done(result);
    if (cancel) {
        m_cancelled = true;
        emit cancelRequested();
    }
}
