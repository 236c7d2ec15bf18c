#pragma once

#include <functional>

class QObject;

// SIGINT and SIGTERM end the program the way quitting does, not in the middle
// of a write: the handler only writes the signal's number into a pipe; the
// main thread reads it and calls `onSignal` with the number, which ends the
// event loops, so `main` returns and every root finishes its writes (a save
// in flight, a file being exported or printed, a batch of the synchronisation)
// before the process exits. A second signal ends the process at once (the
// handlers are reset after the first), for a program that hangs.
namespace QuitSignals {

// Installs the handlers once; `onSignal` runs on the main thread, on the
// event loop of `context`'s thread. False when the pipe cannot be made (the
// signals then keep their default action).
bool install(QObject* context, std::function<void(int signal)> onSignal);

} // namespace QuitSignals
