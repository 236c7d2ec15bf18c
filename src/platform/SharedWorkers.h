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

// Qt's global pool, over which Qt's raster painting splits large fills and
// waits for them, kept ready while one of these is held (an editor window
// holds one for its life): its threads are started as each is made, ahead
// of that window's first paint (started by the paint, on a busy machine it
// would wait for each to be made and scheduled), and stay for Qt's own idle
// expiry. Once the last is let go, its idle threads end within moments, as
// ours do, and give back what they made for themselves. On the main thread.
class PaintingWorkers {
public:
    PaintingWorkers();
    ~PaintingWorkers();
    PaintingWorkers(const PaintingWorkers&) = delete;
    PaintingWorkers& operator=(const PaintingWorkers&) = delete;
};

// Qt's global pool as it is with no PaintingWorkers held: its idle threads
// end within moments. Set as the application starts; nothing while one is
// held.
void letPaintingWorkersEndSoon();

} // namespace SharedWorkers
