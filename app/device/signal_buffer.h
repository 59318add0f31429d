#pragma once
// Blocking FIFO of sample vectors between the loopback transmit and receive
// workers.
//
// The queue is bounded: a transmitter that runs while nobody reads would
// otherwise pile up one 8 MiB vector per millisecond until memory runs out.
// At the bound the oldest vector is dropped (the receiver wants the newest
// data anyway) and counted in droppedCount().
//
// The vectors themselves are reused: what the writer drops at the bound and
// what the reader is done with (recycle()) is kept, up to kSpares, for the
// writer's next spare(). Streaming then allocates nothing per block; each
// fresh 8 MiB vector made on one thread and freed on another would leave
// the allocator's per-thread arenas holding freed blocks that resident
// memory shows as growth.
//
// read() also returns, with an empty vector, once the calling thread's
// interruption has been requested, so a receiver waiting on an empty queue
// stops without being terminated.

#include <QMutex>
#include <QWaitCondition>

#include <complex>
#include <cstddef>
#include <deque>
#include <vector>

class SignalBuffer {
public:
    using Samples = std::vector<std::complex<float>>;

    static constexpr std::size_t kDefaultCapacity = 4;
    // Vectors kept for reuse at most: the queue's worth turned over at once
    // fits.
    static constexpr std::size_t kSpares = kDefaultCapacity;

    explicit SignalBuffer(std::size_t capacity = kDefaultCapacity);

    void write(const Samples& v);
    // Takes the vector over: no copy of the samples.
    void write(Samples&& v);
    Samples read();
    // A vector for the writer to fill: one given back, its storage kept (its
    // contents are stale), or an empty one when none is. Any thread.
    Samples spare();
    // Gives back a vector whose samples nobody needs any more.
    void recycle(Samples&& v);
    std::size_t spares() const;

    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }
    unsigned long long droppedCount() const;
    // Readers blocked in read() on the empty queue right now: what a test
    // waits on to know the receiver is idle in its wait.
    std::size_t waitingReaders() const;

private:
    // Under `mutex`.
    void keepSpare(Samples&& v);

    const std::size_t capacity_;
    std::deque<Samples> queue;
    std::vector<Samples> spares_;
    mutable QMutex mutex;
    QWaitCondition not_empty;
    unsigned long long dropped_ = 0;
    std::size_t waiting_ = 0;
};
