#pragma once

#include <QDeadlineTimer>

#include <functional>

// Threads the process starts and does not join where they are made (a pool
// kept for the whole run, whose work may wait on a server). Before the
// process ends each is finished or given a moment: a worker still loading a
// plugin or holding a lock of Qt's while the statics and libraries are taken
// down crashes the exit.
namespace ExitWorkers {

// `finish` stops what has not started and waits until `deadline` for the
// rest; true when nothing runs any more. It is called once, on the main
// thread, by `leave`. Safe from any thread.
void add(std::function<bool(QDeadlineTimer deadline)> finish);

// How long work still running at exit is waited for: a question a server
// never answers holds the quit no longer than this.
inline constexpr int momentMs = 2000;

// Called last by `main` with its exit status, while the application object
// still exists: waits for every worker added, together at most `momentMs`.
// Returns `status` when all finished; otherwise the process ends here with
// `status`, its output flushed, without taking down the statics and libraries
// the unfinished worker is still using.
int leave(int status, int waitMs = momentMs);

} // namespace ExitWorkers
