#include "loopRxWorker.h"

#include "signal_buffer.h"
#include "zelt_constants.h"

#include <algorithm>
#include <iostream>

LoopRxWorker::LoopRxWorker(SignalBuffer* buffer, QObject* parent) : QObject(parent), signal_buffer(buffer)
{
    life.setWaker([buffer] { buffer->wakeReaders(); });
}

void LoopRxWorker::startReceive()
{
    life.run();
    std::cout << "LoopRxWorker 开始数据接收..." << std::endl;
}

void LoopRxWorker::stopReceive()
{
    life.pause();
    std::cout << "LoopRxWorker 停止数据接收..." << std::endl;
}

void LoopRxWorker::processLoopRx()
{
    rx_buffer.assign(RX_BLOCK_SAMPLES, {0.0f, 0.0f});
    life.started();
    bool silentDelivered = false;
    for (;;) {
        const WorkerState state = life.state();
        if (state == WorkerState::Running) {
            std::vector<std::complex<float>> block =
                signal_buffer->read([this] { return life.state() == WorkerState::Running; });
            // An empty vector means the wait was cut short by a pause or a stop.
            if (!block.empty()) {
                std::swap(rx_buffer, block);
                // The block shown before goes back to the transmitter to
                // fill again (the mailbox keeps its own copy).
                signal_buffer->recycle(std::move(block));
                emit getLoopRxData(rx_buffer);
                silentDelivered = false;
            }
        } else if (state == WorkerState::Idle && !silentDelivered) {
            std::fill(rx_buffer.begin(), rx_buffer.end(), std::complex<float>(0.0f, 0.0f));
            emit getLoopRxData(rx_buffer);
            silentDelivered = true;
        } else if (state == WorkerState::Idle) {
            ++idle_rounds;
            life.waitWhileIdle();
        } else {
            break;
        }
    }
    std::cout << "数据收发任务完成。" << std::endl;
    life.finished();
}
