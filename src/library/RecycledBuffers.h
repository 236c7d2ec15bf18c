#pragma once

#include <QByteArray>
#include <QList>

#include <mutex>

// Buffers of downloaded designs, used again once their design is written.
// Memory new to the process costs the system a page fault for each page
// first touched (on a virtual machine a dozen microseconds a page, far more
// than decoding the page's bytes), and a synchronisation decodes thousands
// of designs while those before them are still being written: each decoded
// into fresh memory, the faults came to a large share of the reading of
// the answers. Buffers given back here are taken again for the next designs
// of about their size.
class RecycledBuffers {
public:
    // The process's own, used by the synchronisation's reading and writing.
    static RecycledBuffers& shared();

    // An empty buffer that holds at least `size` bytes without growing: one
    // given back of between that and twice that, else a new one.
    QByteArray take(qsizetype size);
    // Keeps `bytes` for a later take(), when nothing else holds them and
    // what is kept stays within maximumKeptBytes; otherwise they are freed
    // as usual.
    void give(QByteArray&& bytes);
    // Frees everything kept.
    void clear();

    qsizetype keptBytes() const;
    // How many buffers are kept: each one given back and not taken again.
    qsizetype keptBuffers() const;

    static constexpr qsizetype maximumKeptBytes = qsizetype(32) * 1024 * 1024;

private:
    mutable std::mutex mutex_;
    QList<QByteArray> kept_;
    qsizetype keptBytes_ = 0;
};
