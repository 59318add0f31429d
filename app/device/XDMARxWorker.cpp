#include "XDMARxWorker.h"

#include "kovra_api.h"
#include "stream_cursor.h"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace {
using Clock = WorkerLifecycle::Clock;
const uint64_t kChannelList[8] = {0, 1, 2, 3, 4, 5, 6, 7};

void publishStats(kovra_stream* stream, std::atomic<std::uint64_t>& blocks, std::atomic<std::uint64_t>& ok,
                  std::atomic<std::uint64_t>& bad, int newBlocks = 1)
{
    uint64_t framesOk = 0, framesBad = 0;
    if (kovra_get_stream_stats(stream, &framesOk, &framesBad) == 0) {
        ok = framesOk;
        bad = framesBad;
    }
    blocks += static_cast<std::uint64_t>(newBlocks);
}
}  // namespace

XDMARxWorker::Stats XDMARxWorker::stats() const
{
    return {blocks_delivered.load(), frames_ok.load(), frames_bad.load(), blocks_dropped.load(), pool.allocated()};
}

XDMARxWorker::XDMARxWorker(kovra_device_descriptor* device, QObject* parent) : QObject(parent), device(device) {}

XDMARxWorker::~XDMARxWorker()
{
    closeStream();
}

void XDMARxWorker::closeStream()
{
    if (!stream)
        return;
    kovra_deactivate_stream(device, stream);
    kovra_close_stream(device, stream);
    stream = nullptr;
}

void XDMARxWorker::startReceive()
{
    life.run();
    std::cout << "[XDMARxWorker] 开始数据接收..." << std::endl;
}

void XDMARxWorker::stopReceive()
{
    life.pause();
    std::cout << "[XDMARxWorker] 停止数据接收..." << std::endl;
}

void XDMARxWorker::setRxChannel(int ch)
{
    if (ch >= 0 && ch < kChannels)
        rx_channel.exchange(ch);
}

void XDMARxWorker::fail(const QString& message)
{
    life.fallIdle();
    std::cerr << message.toStdString() << std::endl;
    emit setRxLED(false);
    emit receiveFailed(message);
}

void XDMARxWorker::processRx()
{
    // A stop that came before the thread ran leaves the board alone.
    if (life.state() == WorkerState::Stopping) {
        life.finished();
        return;
    }
    stream = kovra_setup_stream(device, KOVRA_RX, "CS16", kChannelList, 8);
    if (!stream) {
        std::cerr << "[XDMARxWorker] 创建 RX stream 失败" << std::endl;
        fail(QStringLiteral("[XDMARxWorker] 板卡接收通道无法建立，接收已停止"));
        life.finished();
        return;
    }
    const int activated = kovra_activate_stream(device, stream);
    if (activated < 0) {
        closeStream();
        fail(QStringLiteral("[XDMARxWorker] RX 数据流激活失败（错误 %1），接收已停止").arg(activated));
        life.finished();
        return;
    }
    std::cout << "[XDMARxWorker] RX 数据流已激活，进入主循环" << std::endl;
    life.started();

    // The selected channel is taken at the start of each block (a change
    // takes effect at the next block), and so is the block to fill: none
    // free means this block is read without being unpacked.
    std::size_t position = 0;
    int blockChannel = 0;
    std::uint64_t blockSerial = 0;
    std::shared_ptr<ArrayBlock> filling;
    bool lampOn = false;
    Clock::time_point lastData = Clock::now();

    for (;;) {
        WorkerState state = life.state();
        // The lamp follows the receiving state; one signal per change, not
        // two per frame.
        if ((state == WorkerState::Running) != lampOn) {
            lampOn = state == WorkerState::Running;
            emit setRxLED(lampOn);
        }
        if (state == WorkerState::Idle) {
            state = life.waitWhileIdle();
            // A stall is counted from the start of reception.
            lastData = Clock::now();
            continue;
        }
        if (state != WorkerState::Running)
            break;
        if (position == 0) {
            blockChannel = rx_channel.load();
            if (blockChannel < 0 || blockChannel >= kChannels)
                blockChannel = 0;
            filling = pool.acquire();
            if (filling)
                for (std::vector<int16_t>& channel : filling->cs16)
                    if (channel.size() != 2 * kBlockSamples)
                        channel.assign(2 * kBlockSamples, 0);
        }
        const std::size_t n = std::min(kBlockSamples - position, XDMA_FFTPOINT_PERCHIRP);
        // All null when dropping: the library then skips the unpacking
        // and only takes the frames off the ring.
        void* pointers[kChannels] = {};
        if (filling)
            for (int c = 0; c < kChannels; ++c)
                pointers[c] = filling->cs16[static_cast<std::size_t>(c)].data() + 2 * position;
        int flags = 0;
        long long time = 0;
        // Waiting inside the library resumes within its poll interval of
        // a frame arriving; a sleep of our own would let a millisecond of
        // frames pile up each time the ring runs dry.
        const int r = kovra_read_stream(device, stream, pointers, n, &flags, &time, kReadWaitUs);
        if (r > 0) {
            position += static_cast<std::size_t>(r);
            if (position >= kBlockSamples) {
                ++blockSerial;
                const bool delivered = filling != nullptr;
                if (delivered) {
                    filling->selected = blockChannel;
                    filling->serial = blockSerial;
                    // The queued event and the runtime share this block;
                    // the worker lets go of it here.
                    emit getRXDMAxData(ArrayBlockPtr(std::move(filling)));
                    filling.reset();
                } else {
                    ++blocks_dropped;
                }
                position = 0;
                publishStats(stream, blocks_delivered, frames_ok, frames_bad, delivered ? 1 : 0);
            }
            lastData = Clock::now();
        } else if (r == 0) {
            if (Clock::now() - lastData >= std::chrono::milliseconds(kStallTimeoutMs)) {
                fail(QStringLiteral("[XDMARxWorker] 板卡超过 1 秒没有送来数据，接收已停止"));
                lampOn = false;
            }
        } else {
            std::cerr << "[XDMARxWorker] kovra_read_stream 错误: " << r << std::endl;
            fail(QStringLiteral("[XDMARxWorker] 板卡读取失败（错误 %1：%2），接收已停止")
                     .arg(r)
                     .arg(QString::fromUtf8(kovra_strerror(r))));
            emit boardLost();
            lampOn = false;
        }
    }
    if (lampOn)
        emit setRxLED(false);
    publishStats(stream, blocks_delivered, frames_ok, frames_bad, 0);
    closeStream();
    // Set against the board's own count of frames sent and dropped, this
    // says whether anything went missing between the board and the host.
    std::cout << "[XDMARxWorker] 帧: 正确 " << frames_ok.load() << ", 错误 " << frames_bad.load() << "; 块: 交付 "
              << blocks_delivered.load() << ", 丢弃 " << blocks_dropped.load() << std::endl;
    std::cout << "[XDMARxWorker] 退出 RX 主循环，资源已释放" << std::endl;
    life.finished();
}
