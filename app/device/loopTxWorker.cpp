#include "loopTxWorker.h"

#include "noise.h"
#include "signal_buffer.h"
#include "zelt_constants.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace {
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBlockLength = 1u << 20;
constexpr float kNoiseStdDev = 0.01f;
// Idle, the loop waits for a start this long at most, so that it still sees
// a stop request in time; a start wakes it at once.
constexpr unsigned long kIdleBoundMs = 100;
// Longest single sleep, so a stop request is seen promptly.
constexpr auto kMaxSleepSlice = std::chrono::milliseconds(20);

// How long the board takes to play `samples` samples.
Clock::duration playTime(std::size_t samples)
{
    const double seconds = static_cast<double>(samples) / SAMPLE_RATE_HZ;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void sleepUntil(Clock::time_point deadline, QThread* self)
{
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline || self->isInterruptionRequested())
            return;
        const auto slice = std::min<Clock::duration>(deadline - now, kMaxSleepSlice);
        QThread::usleep(static_cast<unsigned long>(std::chrono::duration_cast<std::chrono::microseconds>(slice).count()));
    }
}
}  // namespace

// The buffer is set here rather than when the loop starts, so that a
// startSend arriving before the thread has run is not overwritten.
LoopTxWorker::LoopTxWorker(SignalBuffer* buffer, QObject* parent)
    : QObject(parent), tx_buffer(std::make_shared<const Samples>(kBlockLength)), signal_buffer(buffer)
{
}

void LoopTxWorker::startSend(const std::vector<std::complex<float>>& buff)
{
    auto fresh = std::make_shared<const Samples>(buff);
    {
        QMutexLocker lock(&mutex);
        tx_buffer = std::move(fresh);
    }
    running = true;
    idle.wake();
    std::cout << "LoopTxWorker 开始数据接收..." << std::endl;
}

void LoopTxWorker::stopSend()
{
    running = false;
    std::cout << "LoopTxWorker 停止数据接收..." << std::endl;
}

void LoopTxWorker::processLoopTx()
{
    QThread* self = QThread::currentThread();
    Clock::time_point next = Clock::now();
    while (!self->isInterruptionRequested()) {
        if (!running) {
            emit setTxLED(false);
            idle.sleep(kIdleBoundMs);
            next = Clock::now();
            continue;
        }
        std::shared_ptr<const Samples> source;
        {
            QMutexLocker lock(&mutex);
            source = tx_buffer;
        }
        emit setTxLED(true);
        Samples noisy = signal_buffer->spare();
        noisy.assign(source->begin(), source->end());
        addGaussianNoise(noisy, kNoiseStdDev);
        signal_buffer->write(std::move(noisy));
        ++blocks_queued;
        emit setTxLED(false);

        // Paced like a board's ADC; a host that fell behind starts a fresh
        // schedule instead of bursting to catch up.
        next += std::max(playTime(source->size()), Clock::duration(std::chrono::milliseconds(1)));
        const auto now = Clock::now();
        if (next < now)
            next = now;
        sleepUntil(next, self);
    }
    std::cout << "数据收发任务完成。" << std::endl;
}
