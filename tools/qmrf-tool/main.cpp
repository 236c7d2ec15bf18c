#include "Command.h"

#include "library/LibraryServices.h"
#include "platform/DiagnosticLog.h"
#include "platform/PlatformPaths.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

std::map<QString, Command>& registry()
{
    static std::map<QString, Command> commands;
    return commands;
}

int usage()
{
    std::fprintf(stderr, "usage: qmrf-tool COMMAND [ARGS]\n");
    for (const auto& [name, command] : registry())
        std::fprintf(stderr, "  %s\n", qPrintable(command.usage));
    return 2;
}

// SIGINT and SIGTERM end a command the way quitting ends the application: the
// handler only writes the signal's number into a pipe; the main loop reads it
// and quits every event loop, so the command returns, the library's root
// finishes its writes and the process exits normally. A second signal kills
// at once (the handler is reset after the first).
int signalPipe[2] = {-1, -1};
std::atomic<int> interruptedBy = 0;

void onSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void quitOnSignals(QCoreApplication& app)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        unsigned char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1)
            interruptedBy = byte;
        // exit(), not quit(): it also ends the nested loops a command waits in.
        QCoreApplication::exit(128 + interruptedBy.load());
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int runCommand(QStringList args)
{
    // A two-word command ("library sync") is a sub-command registered on its
    // own; it goes before the one-word command of the same first word.
    if (args.size() >= 2) {
        auto sub = registry().find(args[0] + QLatin1Char(' ') + args[1]);
        if (sub != registry().end())
            return sub->second.run(args.mid(2));
    }
    const QString name = args.takeFirst();
    auto it = registry().find(name);
    if (it == registry().end())
        return usage();
    return it->second.run(args);
}

} // namespace

CommandRegistration::CommandRegistration(Command command)
{
    registry()[command.name] = std::move(command);
}

int fail(const QString& message)
{
    std::fprintf(stderr, "qmrf-tool: %s\n", qPrintable(message));
    return 1;
}

int main(int argc, char** argv)
{
    // Fonts and text documents need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(PlatformPaths::bundleIdentifier));
    QCoreApplication::setApplicationName(QLatin1String(PlatformPaths::applicationName));

    QStringList args = app.arguments().mid(1);
    // The library's diagnostic lines would drown a command's own output;
    // they stay off unless asked for here or through QT_LOGGING_RULES.
    if (args.removeAll(QStringLiteral("--verbose")) == 0)
        DiagnosticLog::silenceByDefault();
    if (args.isEmpty())
        return usage();
    quitOnSignals(app);

    int status = 0;
    {
        // The library's shared services: made after the application object,
        // taken down before it (pools joined, writes finished).
        LibraryServices library;
        status = runCommand(args);
    }
    if (const int signal = interruptedBy.load()) {
        std::fprintf(stderr, "qmrf-tool: interrupted\n");
        return 128 + signal;
    }
    return status;
}
