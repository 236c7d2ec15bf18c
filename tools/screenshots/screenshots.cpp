// Writes the README's three pictures from the application as `main` builds it:
// the welcome window once the library is prepared, a document window with a
// card, and the print flow's layout window for that card.
//   quillory-screenshots OUTPUT_DIR CARD.qmrf
// It takes the content server from QUILLORY_CONTENT_SERVICE_URL and should run
// with a home of its own (dev.sh screenshots gives it one). Exits 1, saying
// which picture failed, when a window never appears or cannot be written.
#include "app/AppServices.h"
#include "app/AppShell.h"
#include "app/EditorWindowManager.h"
#include "app/WindowManager.h"
#include "editor/EditorWindowController.h"
#include "platform/PlatformPaths.h"
#include "platform/SettingsStore.h"
#include "printing/PrintFlow.h"
#include "printing/PrintLayoutWindowController.h"
#include "printing/PrintTipWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QWindow>

#include <cstdio>
#include <functional>

namespace {

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Lets the window finish what it draws after it appears (thumbnails and pages
// come back from workers).
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

bool save(QWidget* window, const QString& path)
{
    const QPixmap picture = window->grab();
    if (picture.isNull() || !picture.save(path, "PNG")) {
        std::fprintf(stderr, "quillory-screenshots: could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("quillory-screenshots: %s (%dx%d)\n", qPrintable(path), picture.width(), picture.height());
    return true;
}

template <typename T> T* visibleTopLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

int fail(const char* what)
{
    std::fprintf(stderr, "quillory-screenshots: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(PlatformPaths::bundleIdentifier));
    QCoreApplication::setApplicationName(QLatin1String(PlatformPaths::applicationName));
    QGuiApplication::setApplicationDisplayName(QLatin1String(PlatformPaths::applicationName));
    if (argc != 3)
        return fail("usage: quillory-screenshots OUTPUT_DIR CARD.qmrf");
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString card = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(out.path()))
        return fail("cannot make the output folder");

    AppShell shell;
    // The print tip would come before the layout window; the picture is of the layout.
    shell.root().settings().setBool(QLatin1String(PrintTip::settingKey), false);
    shell.launch({});

    // The welcome screen once its buttons are enabled: the library is prepared.
    QWidget* welcome = nullptr;
    const bool ready = waitFor(
        [&] {
            QWindow* window = shell.windows().findWindowByName(WindowManager::welcomeName);
            if (!window || !window->isVisible())
                return false;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->windowHandle() == window)
                    welcome = widget;
            if (!welcome)
                return false;
            const auto buttons = welcome->findChildren<QAbstractButton*>();
            if (buttons.isEmpty())
                return false;
            for (QAbstractButton* button : buttons)
                if (button->isVisible() && !button->isEnabled())
                    return false;
            return true;
        },
        120000);
    if (!ready)
        return fail("the welcome screen's buttons were not enabled within two minutes (is the content server up?)");
    settle(1000);
    if (!save(welcome, out.filePath(QStringLiteral("welcome.png"))))
        return 1;

    QString reason;
    QPointer<EditorWindowController> editor = shell.editors().openEditor(card, &reason);
    if (!editor)
        return fail(qPrintable(QStringLiteral("cannot open the card: ") + reason));
    if (!waitFor([&] { return editor && editor->isVisible() && editor->printFlow(); }, 30000))
        return fail("the card's window did not appear");
    editor->raise();
    editor->activateWindow();
    settle(3000);
    if (!editor || !save(editor, out.filePath(QStringLiteral("editor.png"))))
        return 1;

    editor->printFlow()->startPrint();
    PrintLayoutWindowController* layout = nullptr;
    if (!waitFor([&] { return (layout = visibleTopLevel<PrintLayoutWindowController>()) != nullptr; }, 60000))
        return fail("the print layout window did not appear");
    settle(2000);
    layout = visibleTopLevel<PrintLayoutWindowController>();
    if (!layout || !save(layout, out.filePath(QStringLiteral("print-layout.png"))))
        return 1;
    layout->reject();
    settle(200);
    return 0;
}
