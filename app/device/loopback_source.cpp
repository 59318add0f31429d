/*
 * Runs the loopback device. launch makes one SignalBuffer, a transmit worker that fills it and a
 * receive worker that drains it, and drives each worker from its own std::thread. Each block the
 * receive worker emits goes to offerBlock. The start and stop calls only pass through to a worker
 * and do nothing before launch. stopThreads stops and joins both threads, then prints the sent,
 * dropped and unread block counts.
 */
#include "loopback_source.h"

#include "loopRxWorker.h"
#include "loopTxWorker.h"
#include "signal_buffer.h"
#include "worker_lifecycle.h"

#include <iostream>

LoopbackSource::LoopbackSource(const QString& name, QObject* parent) : BlockSource(name, parent) {}

LoopbackSource::~LoopbackSource()
{
    // The threads are joined before the workers they run are deleted, and the buffer is deleted
    // last because both workers hold its pointer.
    stopThreads();
    delete tx_worker;
    delete rx_worker;
    delete signal_buffer;
}

bool LoopbackSource::launch(QString& /*error*/)
{
    if (isLaunched())
        return true;
    // A repeated launch returns early above, so the buffer, the workers and the threads are each
    // made only once.
    signal_buffer = new SignalBuffer();

    tx_worker = new LoopTxWorker(signal_buffer);
    rx_worker = new LoopRxWorker(signal_buffer);
    // Direct: the block goes into the mailbox on the receive thread.
    connect(
        rx_worker, &LoopRxWorker::getLoopRxData, this,
        [this](const std::vector<std::complex<float>>& block) { offerBlock(block); }, Qt::DirectConnection);

    LoopTxWorker* tx = tx_worker;
    LoopRxWorker* rx = rx_worker;
    tx_thread = std::thread([tx] { tx->processLoopTx(); });
    rx_thread = std::thread([rx] { rx->processLoopRx(); });
    setLaunched(true);
    return true;
}

void LoopbackSource::startSend(const std::vector<std::complex<float>>& tx_buff)
{
    if (tx_worker)
        tx_worker->startSend(tx_buff);
}

void LoopbackSource::stopSend()
{
    if (tx_worker)
        tx_worker->stopSend();
}

void LoopbackSource::startReceive()
{
    if (rx_worker)
        rx_worker->startReceive();
}

void LoopbackSource::stopReceive()
{
    if (rx_worker)
        rx_worker->stopReceive();
}

void LoopbackSource::stopThreads()
{
    // This is read before joining, because a joined thread is no longer joinable; it decides
    // whether the counts are printed.
    const bool wasLaunched = tx_thread.joinable();
    if (tx_worker)
        stopAndJoin(tx_worker->lifecycle(), tx_thread);
    if (rx_worker)
        stopAndJoin(rx_worker->lifecycle(), rx_thread);
    // Blocks dropped here were sent and never received: the loopback's
    // counterpart of a board's lost frames.
    if (wasLaunched && tx_worker && signal_buffer)
        std::cout << "[Loopback] 块: 发送 " << tx_worker->blocksQueued() << ", 丢弃 " << signal_buffer->droppedCount()
                  << ", 未读 " << signal_buffer->size() << std::endl;
}

std::vector<std::pair<const char*, WorkerLifecycle*>> LoopbackSource::workers() const
{
    if (!tx_worker)
        return {};
    // launch sets rx_worker together with tx_worker, so checking tx_worker alone covers both.
    return {{"tx", &tx_worker->lifecycle()}, {"rx", &rx_worker->lifecycle()}};
}
