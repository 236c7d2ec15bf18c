/*
 * Turns SIGINT and SIGTERM into a call on an event loop through a non-blocking pipe. The signal
 * handler writes one byte, the signal's number; a socket notifier on the read end drains the pipe
 * and passes on the last number read. The pipe and the notifier are made before the signal
 * handlers are set, so a signal finds both in place.
 */
#include "platform/QuitSignals.h"

#include "platform/DiagnosticLog.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

bool QuitSignals::install(QObject* context, std::function<void(int)> handler)
{
    // Already installed: the first handler stays and this one is dropped.
    if (signalPipe[0] >= 0)
        return false;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        DiagnosticLog::warning(QStringLiteral("QuitSignals: no pipe for the signals; they end the program at once"));
        return false;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        unsigned char byte = 0;
        int last = 0;
        while (::read(signalPipe[0], &byte, 1) == 1)
            last = byte;
        if (last != 0)
            handler(last);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return true;
}
