#pragma once
// Blocking FIFO of sample vectors between the loopback transmit and receive
// workers.
//
// The queue is bounded: a transmitter that runs while nobody reads would
// otherwise pile up one 8 MiB vector per millisecond until memory runs out.
// At the bound the oldest vector is dropped (the receiver wants the newest
// data anyway) and counted in droppedCount().
//
// A reader waiting on the empty queue gives up, with an empty vector, once
// the condition it passed no longer holds; whoever makes it false calls
// wakeReaders() afterwards (the receiver's lifecycle does, as its waker), so
// a receiver waiting for data that never comes stops at once.
//
// Threads: every member function from any thread; the queue and the
// counters are guarded by `mutex`. Lock order: `mutex`, then whatever the
// reader's condition takes (a worker lifecycle's lock, a leaf).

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

    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }
    unsigned long long droppedCount() const;
    // Readers blocked in read() on the empty queue right now: what a test
    // waits on to know the receiver is idle in its wait.
    std::size_t waitingReaders() const;

private:
    const std::size_t capacity_;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Samples> queue;  // guarded by mutex
    unsigned long long dropped_ = 0;  // guarded by mutex
    std::size_t waiting_ = 0;         // guarded by mutex
};
