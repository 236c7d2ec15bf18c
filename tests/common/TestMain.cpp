// Entry point of the test binaries that need Qt Widgets (windows, the canvas,
// printer dialogs): a QApplication. Without a display the offscreen platform
// is used, so test discovery and CI runs work headless.
#include "TestRun.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace {

// A modal dialog no test answers would hold its binary until the runner's
// timeout kills it, saying nothing of why. One left up this long fails the
// test that shows it, says what it asked, and is closed so the run goes on.
void watchForUnansweredDialogs()
{
    constexpr auto limit = std::chrono::seconds(90);
    auto* timer = new QTimer(qApp);
    auto watched = std::make_shared<QPointer<QWidget>>();
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    QObject::connect(timer, &QTimer::timeout, [watched, since, limit] {
        QWidget* modal = QApplication::activeModalWidget();
        const auto now = std::chrono::steady_clock::now();
        if (modal != watched->data()) {
            *watched = modal;
            *since = now;
            return;
        }
        if (!modal || now - *since < limit)
            return;
        QString asked = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            asked += QStringLiteral(": ") + box->text();
        ADD_FAILURE() << "a modal dialog was never answered: " << asked.toStdString();
        *since = now;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    timer->start(1000);
}

} // namespace

int main(int argc, char** argv)
{
    return testrun::run<QApplication>(argc, argv, testrun::Display::whenThere, &watchForUnansweredDialogs);
}
