/*
 * Streams the transmit train to the board on the worker's thread. startSend and stopSend replace
 * an immutable shared train under `mutex` and move the lifecycle. processTx sets up and activates
 * an eight-channel CF32 stream. It then repeatedly copies the train pointer and factors under the
 * lock, weights the next slice, and writes it without waiting, advancing the cursor by what the
 * board took. Changes in whether data moves drive setTxLED.
 */
#include "XDMATxWorker.h"

#include "kovra_api.h"

#include <chrono>
#include <iostream>

namespace {
using Clock = WorkerLifecycle::Clock;
// Passed to kovra_setup_stream with the count 8, so the stream spans channels 0 to 7 in this
// order.
const uint64_t kChannels[8] = {0, 1, 2, 3, 4, 5, 6, 7};
// Wait while the board's ring has no room.
constexpr auto kFullRingPause = std::chrono::milliseconds(1);
}  // namespace

XDMATxWorker::XDMATxWorker(kovra_device_descriptor* device, QObject* parent) : QObject(parent), device(device) {}

XDMATxWorker::~XDMATxWorker()
{
    // Does nothing when processTx has already closed the stream, since closeStream sets it to
    // null.
    closeStream();
}

void XDMATxWorker::closeStream()
{
    if (!stream)
        return;
    kovra_deactivate_stream(device, stream);
    kovra_close_stream(device, stream);
    stream = nullptr;
}

void XDMATxWorker::startSend(const std::vector<std::complex<float>>& buff)
{
    // The copy is made before the lock is taken, so the loop never waits on it. The loop's own
    // shared copy keeps an older train alive through a write already in progress.
    auto fresh = std::make_shared<const std::vector<std::complex<float>>>(buff);
    {
        std::lock_guard<std::mutex> lock(mutex);
        tx_buffer = std::move(fresh);
    }
    life.run();
    std::cout << "[XDMATxWorker] 开始数据发送..." << std::endl;
}

void XDMATxWorker::stopSend()
{
    life.pause();
    std::shared_ptr<const std::vector<std::complex<float>>> old;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Swapped out so that, if this was the last reference, the vector is freed after the lock
        // is released.
        old.swap(tx_buffer);
    }
    std::cout << "[XDMATxWorker] 停止数据发送..." << std::endl;
}

void XDMATxWorker::setChannelFactors(const TxChannelFactors& f)
{
    std::lock_guard<std::mutex> lock(mutex);
    factors = f;
}

TxChannelFactors XDMATxWorker::channelFactors() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return factors;
}

void XDMATxWorker::processTx()
{
    // A stop that came before the thread ran leaves the board alone.
    if (life.state() == WorkerState::Stopping) {
        life.finished();
        return;
    }
    stream = kovra_setup_stream(device, KOVRA_TX, "CF32", kChannels, 8);
    if (!stream) {
        std::cerr << "[XDMATxWorker] 创建 TX stream 失败" << std::endl;
        life.finished();
        return;
    }
    const int activated = kovra_activate_stream(device, stream);
    if (activated < 0) {
        // A stream that never started would take writes for ever without
        // sending anything.
        std::cerr << "[XDMATxWorker] TX 数据流激活失败（错误 " << activated << "），发送线程结束" << std::endl;
        closeStream();
        life.finished();
        return;
    }
    std::cout << "[XDMATxWorker] TX 数据流已激活，进入主循环" << std::endl;
    life.started();

    // Whether the board takes data, as last signalled; a ring that stays
    // full (the board stopped reading) shows as a stop, not as sending.
    bool moving = false;
    Clock::time_point lastData = Clock::now();
    for (;;) {
        WorkerState state = life.state();
        if (state == WorkerState::Idle) {
            if (moving) {
                moving = false;
                emit setTxLED(false);
            }
            state = life.waitWhileIdle();
            // Restarted so the stall timer counts from the resume, not from before the idle spell.
            lastData = Clock::now();
        }
        if (state != WorkerState::Running)
            break;
        bool sent = false;
        bool failed = false;
        std::shared_ptr<const std::vector<std::complex<float>>> buffer;
        TxChannelFactors f;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Only the pointer is copied, not the samples, so the lock stays short; the write
            // below runs without it.
            buffer = tx_buffer;
            f = factors;
        }
        if (buffer && !buffer->empty()) {
            // The cursor is given the current buffer's size, which can differ from the last pass
            // after startSend swaps in another train.
            const std::size_t n = cursor.nextCount(buffer->size());
            const void* pointers[NUM_CHANNELS];
            weighting.prepare(buffer->data() + cursor.position, n, f, pointers);
            int flags = 0;
            // With timeout 0, a full ring returns 0 at once instead of blocking, so a stop is seen
            // within about kFullRingPause.
            const int r = kovra_write_stream(device, stream, pointers, n, &flags, 0, 0);
            if (r > 0) {
                cursor.advance(static_cast<std::size_t>(r), buffer->size());
                sent = true;
            } else if (r < 0) {
                // The library keeps a failed direction failed until it is
                // started again, so one line says it; the loop then idles.
                std::cerr << "[XDMATxWorker] kovra_write_stream 错误: " << r << "（" << kovra_strerror(r)
                          << "），发送已停止" << std::endl;
                life.fallIdle();
                failed = true;
            }
        }
        if (sent) {
            lastData = Clock::now();
            if (!moving) {
                moving = true;
                emit setTxLED(true);
            }
            continue;
        }
        // Worked case: while sending, r stays 0. After 1000 ms since lastData the LED goes off
        // once, and moving=false keeps it from repeating while retries go on every 1 ms.
        if (moving && (failed || Clock::now() - lastData >= std::chrono::milliseconds(kStallTimeoutMs))) {
            if (!failed)
                std::cerr << "[XDMATxWorker] 板卡超过 1 秒没有接收发送数据" << std::endl;
            moving = false;
            emit setTxLED(false);
        }
        // After a failure the lifecycle is already idle, so the next pass waits in waitWhileIdle
        // instead.
        if (!failed)
            life.waitUntil(Clock::now() + kFullRingPause);
    }
    if (moving)
        emit setTxLED(false);
    closeStream();
    std::cout << "[XDMATxWorker] 退出 TX 主循环，资源已释放" << std::endl;
    life.finished();
}
