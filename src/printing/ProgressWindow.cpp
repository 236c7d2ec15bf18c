/*
 * Mirrors a WorkProgress in a small modal dialog and turns closing it into a cancel request. A
 * fractionChanged signal leads to refresh(), which reads the progress and updates the bar and
 * percentage; setProgress() only changes the counts. Cancel, Escape and the close button end in
 * done(), which cancels the progress unless finish() was called or it was cancelled before. The
 * progress is held through a QPointer, so the window tolerates its deletion.
 */
#include "printing/ProgressWindow.h"

#include "platform/WorkProgress.h"

#include <QFontDatabase>
#include <algorithm>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The bar's steps: fine enough that every page of a long job moves it.
constexpr int barSteps = 10000;

} // namespace

ProgressWindow::ProgressWindow(const QString& title, QWidget* parent)
    : ProgressWindow(new WorkProgress(0), title, parent)
{
    // Created without a parent because the dialog's base is not constructed yet when the argument
    // is evaluated; from here on the window deletes it.
    m_progress->setParent(this);
}

ProgressWindow::ProgressWindow(WorkProgress* progress, const QString& title, QWidget* parent)
    : QDialog(parent), m_progress(progress)
{
    setWindowTitle(title);
    setAccessibleName(title);
    setObjectName(QStringLiteral("ProgressWindow"));
    // Titled and closable only.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // The pages are drawn from the open document: no edits until they are done.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setFixedSize(400, 100);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    m_headline = new QLabel(title, this);
    QFont headline = m_headline->font();
    headline.setBold(true);
    m_headline->setFont(headline);
    m_headline->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_headline);

    auto* row = new QHBoxLayout;
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, barSteps);
    m_bar->setFixedHeight(20);
    m_bar->setAccessibleName(title);
    row->addWidget(m_bar, 1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default, so Enter could otherwise press Cancel and stop
    // the work.
    m_cancelButton->setAutoDefault(false);
    row->addWidget(m_cancelButton);
    layout->addLayout(row);

    m_percent = new QLabel(this);
    m_percent->setAlignment(Qt::AlignCenter);
    // Digits of one width, so the figure does not jitter as it counts.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(m_percent->font().pointSizeF() * 0.9);
    m_percent->setFont(digits);
    layout->addWidget(m_percent);

    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    if (m_progress)
        connect(m_progress, &WorkProgress::fractionChanged, this, &ProgressWindow::refresh);
    refresh();
    // The refresh that fills in the first figures is not counted as a redraw.
    m_redraws = 0;
}

void ProgressWindow::setProgress(int completed, int total)
{
    if (!m_progress)
        return;
    m_progress->setTotalUnitCount(total);
    m_progress->setCompletedUnitCount(completed);
}

void ProgressWindow::setIndeterminate()
{
    // QProgressBar shows a busy bar when minimum and maximum are both 0.
    m_bar->setRange(0, 0);
    m_percent->hide();
}

void ProgressWindow::refresh()
{
    ++m_redraws;
    const double fraction = m_progress ? m_progress->fractionCompleted() : 0.0;
    // A fraction of 0.25 gives step 2500; the clamp matters because QProgressBar ignores values
    // outside its range.
    m_bar->setValue(int(std::clamp(fraction, 0.0, 1.0) * barSteps));
    const QString text = QString::number(m_progress ? m_progress->wholePercent() : 0) + QLatin1Char('%');
    m_percent->setText(text);
    m_percent->setAccessibleName(text);
}

QString ProgressWindow::progressText() const
{
    return m_percent->text();
}

void ProgressWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred each time it shows: over its window, else on its screen.
    QRect area;
    if (QWidget* over = parentWidget() ? parentWidget()->window() : nullptr)
        area = over->frameGeometry();
    else if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) {
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
}

void ProgressWindow::finish()
{
    m_finishing = true;
    accept();
}

void ProgressWindow::done(int result)
{
    // finish() sets its flag before accept() arrives here, and a window cancelled once stays so,
    // even if it is shown and closed again.
    const bool cancel = !m_finishing && !m_cancelled;
    QDialog::done(result);
    if (cancel) {
        // Set before the progress and the listeners are told, so a close they trigger does not
        // cancel a second time.
        m_cancelled = true;
        if (m_progress)
            m_progress->cancel();
        emit cancelRequested();
    }
}

#include "moc_ProgressWindow.cpp"
