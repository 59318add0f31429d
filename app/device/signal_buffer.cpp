#include "signal_buffer.h"

#include <QMutexLocker>
#include <QThread>

namespace {
// How often a waiting reader looks at its thread's interruption flag.
constexpr unsigned long kInterruptPollMs = 20;
}  // namespace

SignalBuffer::SignalBuffer(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

void SignalBuffer::write(const Samples& v)
{
    // Copied outside the lock: the reader is not held up by 8 MiB copies.
    write(Samples(v));
}

void SignalBuffer::write(Samples&& v)
{
    Samples copy(std::move(v));
    QMutexLocker lock(&mutex);
    while (queue.size() >= capacity_) {
        keepSpare(std::move(queue.front()));
        queue.pop_front();
        ++dropped_;
    }
    queue.push_back(std::move(copy));
    not_empty.wakeOne();
}

SignalBuffer::Samples SignalBuffer::read()
{
    QMutexLocker lock(&mutex);
    while (queue.empty()) {
        QThread* self = QThread::currentThread();
        if (self->isInterruptionRequested())
            return {};
        ++waiting_;
        not_empty.wait(&mutex, kInterruptPollMs);
        --waiting_;
    }
    Samples front = std::move(queue.front());
    queue.pop_front();
    return front;
}

std::size_t SignalBuffer::size() const
{
    QMutexLocker lock(&mutex);
    return queue.size();
}

std::size_t SignalBuffer::waitingReaders() const
{
    QMutexLocker lock(&mutex);
    return waiting_;
}

unsigned long long SignalBuffer::droppedCount() const
{
    QMutexLocker lock(&mutex);
    return dropped_;
}

SignalBuffer::Samples SignalBuffer::spare()
{
    QMutexLocker lock(&mutex);
    if (spares_.empty())
        return {};
    Samples v = std::move(spares_.back());
    spares_.pop_back();
    return v;
}

void SignalBuffer::recycle(Samples&& v)
{
    Samples taken(std::move(v));
    QMutexLocker lock(&mutex);
    keepSpare(std::move(taken));
}

std::size_t SignalBuffer::spares() const
{
    QMutexLocker lock(&mutex);
    return spares_.size();
}

void SignalBuffer::keepSpare(Samples&& v)
{
    // Over the bound the vector stays with the caller, who frees it.
    if (v.capacity() > 0 && spares_.size() < kSpares)
        spares_.push_back(std::move(v));
}
