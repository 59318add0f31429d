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
// A reader waiting on the empty queue gives up, with an empty vector, once
// the condition it passed no longer holds; whoever makes it false calls
// wakeReaders() afterwards (the receiver's lifecycle does, as its waker), so
// a receiver waiting for data that never comes stops at once.
//
// Threads: every member function from any thread; the queue, the spares
// and the counters are guarded by `mutex`. Lock order: `mutex`, then
// whatever the reader's condition takes (a worker lifecycle's lock, a leaf).

#include <condition_variable>
#include <complex>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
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
    // The oldest queued vector; on an empty queue waits for one while
    // `keepWaiting` holds (always, when it is empty) and returns an empty
    // vector once it does not. What is queued is delivered whatever the
    // condition says.
    Samples read(const std::function<bool()>& keepWaiting = {});
    // Makes waiting readers look at their condition again.
    void wakeReaders();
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
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Samples> queue;        // guarded by mutex
    std::vector<Samples> spares_;     // guarded by mutex
    unsigned long long dropped_ = 0;  // guarded by mutex
    std::size_t waiting_ = 0;         // guarded by mutex
};
