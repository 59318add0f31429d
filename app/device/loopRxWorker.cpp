#include "loopRxWorker.h"

#include "signal_buffer.h"
#include "zelt_constants.h"

#include <QThread>

#include <algorithm>
#include <iostream>

namespace {
constexpr unsigned long kLoopPauseMs = 20;
// Idle after the silent block, the loop waits for a start this long at most,
// so that it still sees a stop request in time; a start wakes it at once.
constexpr unsigned long kIdleBoundMs = 100;
}  // namespace

LoopRxWorker::LoopRxWorker(SignalBuffer* buffer, QObject* parent) : QObject(parent), signal_buffer(buffer) {}

void LoopRxWorker::startReceive()
{
    running = true;
    idle.wake();
    std::cout << "LoopRxWorker 开始数据接收..." << std::endl;
}

void LoopRxWorker::stopReceive()
{
    running = false;
    std::cout << "LoopRxWorker 停止数据接收..." << std::endl;
}

void LoopRxWorker::processLoopRx()
{
    rx_buffer.assign(RX_BLOCK_SAMPLES, {0.0f, 0.0f});
    bool silentDelivered = false;
    QThread* self = QThread::currentThread();
    while (!self->isInterruptionRequested()) {
        if (running) {
            emit setRxLED(true);
            std::vector<std::complex<float>> block = signal_buffer->read();
            // An empty vector means the wait was cut short by a stop request.
            if (!block.empty() || !self->isInterruptionRequested()) {
                std::swap(rx_buffer, block);
                // The block shown before goes back to the transmitter to
                // fill again (the queued signal below has its own copy).
                signal_buffer->recycle(std::move(block));
                emit getLoopRxData(rx_buffer);
                silentDelivered = false;
            }
            emit setRxLED(false);
        } else if (!silentDelivered) {
            emit setRxLED(false);
            std::fill(rx_buffer.begin(), rx_buffer.end(), std::complex<float>(0.0f, 0.0f));
            emit getLoopRxData(rx_buffer);
            silentDelivered = true;
        } else {
            idle.sleep(kIdleBoundMs);
            ++idle_rounds;
            continue;
        }
        QThread::msleep(kLoopPauseMs);
    }
    std::cout << "数据收发任务完成。" << std::endl;
}
