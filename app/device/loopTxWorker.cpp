#include "loopTxWorker.h"

#include "noise.h"
#include "signal_buffer.h"
#include "zelt_constants.h"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace {
using Clock = WorkerLifecycle::Clock;

constexpr std::size_t kBlockLength = 1u << 20;
constexpr float kNoiseStdDev = 0.01f;

// How long the board takes to play `samples` samples.
Clock::duration playTime(std::size_t samples)
{
    const double seconds = static_cast<double>(samples) / SAMPLE_RATE_HZ;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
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
        std::lock_guard<std::mutex> lock(buffer_mutex);
        tx_buffer = std::move(fresh);
    }
    life.run();
    std::cout << "LoopTxWorker 开始数据接收..." << std::endl;
}

void LoopTxWorker::stopSend()
{
    life.pause();
    std::cout << "LoopTxWorker 停止数据接收..." << std::endl;
}

void LoopTxWorker::processLoopTx()
{
    life.started();
    Clock::time_point next = Clock::now();
    for (;;) {
        WorkerState state = life.state();
        if (state == WorkerState::Idle) {
            state = life.waitWhileIdle();
            next = Clock::now();
        }
        if (state != WorkerState::Running)
            break;
        std::shared_ptr<const Samples> source;
        {
            std::lock_guard<std::mutex> lock(buffer_mutex);
            source = tx_buffer;
        }
        Samples noisy = signal_buffer->spare();
        noisy.assign(source->begin(), source->end());
        addGaussianNoise(noisy, kNoiseStdDev);
        signal_buffer->write(std::move(noisy));
        ++blocks_queued;

        // Paced like a board's ADC; a host that fell behind starts a fresh
        // schedule instead of bursting to catch up.
        next += std::max(playTime(source->size()), Clock::duration(std::chrono::milliseconds(1)));
        const auto now = Clock::now();
        if (next < now)
            next = now;
        life.waitUntil(next);
    }
    std::cout << "数据收发任务完成。" << std::endl;
    life.finished();
}
