#include "loopback_source.h"

#include "loopRxWorker.h"
#include "loopTxWorker.h"
#include "signal_buffer.h"
#include "worker_lifecycle.h"

LoopbackSource::LoopbackSource(const QString& name, QObject* parent) : BlockSource(name, parent) {}

LoopbackSource::~LoopbackSource()
{
    stopThreads();
    delete tx_worker;
    delete rx_worker;
    delete signal_buffer;
}

bool LoopbackSource::launch(QString& /*error*/)
{
    if (isLaunched())
        return true;
    signal_buffer = new SignalBuffer();

    tx_worker = new LoopTxWorker(signal_buffer);
    rx_worker = new LoopRxWorker(signal_buffer);
    // Direct: the worker's signal is re-emitted at once, and the runtime's
    // queued connection to complexBlock does the one copy across threads.
    connect(rx_worker, &LoopRxWorker::getLoopRxData, this, &BlockSource::complexBlock, Qt::DirectConnection);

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
    if (tx_worker)
        stopAndJoin(tx_worker->lifecycle(), tx_thread);
    if (rx_worker)
        stopAndJoin(rx_worker->lifecycle(), rx_thread);
}

std::vector<std::pair<const char*, WorkerLifecycle*>> LoopbackSource::workers() const
{
    if (!tx_worker)
        return {};
    return {{"tx", &tx_worker->lifecycle()}, {"rx", &rx_worker->lifecycle()}};
}
