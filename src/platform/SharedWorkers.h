#pragma once

class QThreadPool;

// The application's own pool for work off the main thread that has no pool
// of its own: parsing, decoding, writing, and the release of what a closed
// page or design held.
//
// Kept apart from Qt's global pool, over which Qt's raster painting splits
// large fills and image conversions and then waits for them on the painting
// thread. Work of ours queued there would hold up a window's paint behind it;
// and ours lets its idle workers end within a second (so that what they made
// for themselves goes back to the system after a close), which would leave
// Qt's pool to start its threads again at every first paint. Qt's pool keeps
// its own expiry.
namespace SharedWorkers {

// Made at its first use, on any thread; its idle workers end soon.
QThreadPool& pool();

// Starts the threads of Qt's global pool now, ahead of a window's first
// paint, which splits its large fills over them and waits: started by that
// paint, on a busy machine it would wait for each to be made and scheduled.
// Returns at once; they stay for Qt's idle expiry.
void startPaintingWorkers();

} // namespace SharedWorkers
