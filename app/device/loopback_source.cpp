#include "loopback_source.h"

#include "loopRxWorker.h"
#include "loopTxWorker.h"
#include "signal_buffer.h"
#include "thread_stop.h"

#include <QThread>

#include <iostream>

LoopbackSource::LoopbackSource(const QString& name, QObject* parent) : BlockSource(name, parent) {}

LoopbackSource::~LoopbackSource()
{
    stopThreads();
    delete tx_worker;
    delete rx_worker;
    delete tx_thread;
    delete rx_thread;
    delete signal_buffer;
}

bool LoopbackSource::launch(QString& /*error*/)
{
    if (isLaunched())
        return true;
    signal_buffer = new SignalBuffer();

    tx_thread = new QThread();
    tx_worker = new LoopTxWorker(signal_buffer);
    tx_worker->moveToThread(tx_thread);
    connect(tx_thread, &QThread::started, tx_worker, &LoopTxWorker::processLoopTx);

    rx_thread = new QThread();
    rx_worker = new LoopRxWorker(signal_buffer);
    rx_worker->moveToThread(rx_thread);
    connect(rx_thread, &QThread::started, rx_worker, &LoopRxWorker::processLoopRx);
    // Direct: the block goes into the mailbox on the receive thread.
    connect(
        rx_worker, &LoopRxWorker::getLoopRxData, this,
        [this](const std::vector<std::complex<float>>& block) { offerBlock(block); }, Qt::DirectConnection);

    tx_thread->start();
    rx_thread->start();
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
    const bool wasRunning = tx_thread && tx_thread->isRunning();
    stopWorkerThread(tx_thread);
    stopWorkerThread(rx_thread);
    // Blocks dropped here were sent and never received: the loopback's
    // counterpart of a board's lost frames.
    if (wasRunning && tx_worker && signal_buffer)
        std::cout << "[Loopback] 块: 发送 " << tx_worker->blocksQueued() << ", 丢弃 " << signal_buffer->droppedCount()
                  << ", 未读 " << signal_buffer->size() << std::endl;
}
