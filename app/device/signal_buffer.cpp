#include "signal_buffer.h"

SignalBuffer::SignalBuffer(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

void SignalBuffer::write(const Samples& v)
{
    // Copied outside the lock: the reader is not held up by 8 MiB copies.
    write(Samples(v));
}

void SignalBuffer::write(Samples&& v)
{
    Samples copy(std::move(v));
    Samples oldest;  // freed outside the lock when there is no room among the spares
    {
        std::lock_guard<std::mutex> lock(mutex);
        while (queue.size() >= capacity_) {
            oldest = std::move(queue.front());
            queue.pop_front();
            ++dropped_;
            keepSpare(std::move(oldest));
        }
        queue.push_back(std::move(copy));
    }
    changed.notify_all();
}

SignalBuffer::Samples SignalBuffer::read(const std::function<bool()>& keepWaiting)
{
    std::unique_lock<std::mutex> lock(mutex);
    while (queue.empty()) {
        if (keepWaiting && !keepWaiting())
            return {};
        ++waiting_;
        changed.wait(lock);
        --waiting_;
    }
    Samples front = std::move(queue.front());
    queue.pop_front();
    return front;
}

void SignalBuffer::wakeReaders()
{
    // Taking the lock orders this after a reader's look at its condition:
    // a reader is either waiting already or will see the new condition.
    { std::lock_guard<std::mutex> lock(mutex); }
    changed.notify_all();
}

std::size_t SignalBuffer::size() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return queue.size();
}

std::size_t SignalBuffer::waitingReaders() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return waiting_;
}

unsigned long long SignalBuffer::droppedCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return dropped_;
}

SignalBuffer::Samples SignalBuffer::spare()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (spares_.empty())
        return {};
    Samples v = std::move(spares_.back());
    spares_.pop_back();
    return v;
}

void SignalBuffer::recycle(Samples&& v)
{
    Samples taken(std::move(v));
    std::lock_guard<std::mutex> lock(mutex);
    keepSpare(std::move(taken));
}

std::size_t SignalBuffer::spares() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return spares_.size();
}

void SignalBuffer::keepSpare(Samples&& v)
{
    // Over the bound the vector stays with the caller, who frees it.
    if (v.capacity() > 0 && spares_.size() < kSpares)
        spares_.push_back(std::move(v));
}
