#include "board_source.h"

#include "XDMARxWorker.h"
#include "XDMATxWorker.h"
#include "kovra_api.h"
#include "worker_lifecycle.h"

#include <iostream>

BoardSource::BoardSource(const QString& name, int index, QObject* parent) : BlockSource(name, parent), index(index)
{
}

BoardSource::~BoardSource()
{
    stopThreads();
    delete tx_worker;
    delete rx_worker;
    release();
}

bool BoardSource::launch(QString& error)
{
    if (isLaunched())
        return true;
    const QByteArray options = "devid:" + QByteArray::number(index);
    device = kovra_open_device(options.constData());
    if (!device) {
        std::cerr << "[Runtime] kovra_open_device 失败" << std::endl;
        error = QStringLiteral("无法打开板卡 %1，请检查板卡与驱动；自回环模式仍可使用。").arg(name());
        return false;
    }
    std::cout << "[Runtime] kovra 设备已打开" << std::endl;

    tx_worker = new XDMATxWorker(device);
    tx_worker->setChannelFactors(tx_factors);
    connect(tx_worker, &XDMATxWorker::setTxLED, this, &BlockSource::transmitMoving, Qt::DirectConnection);

    rx_worker = new XDMARxWorker(device);
    connect(rx_worker, &XDMARxWorker::getRXDMAxData, this, &BlockSource::arrayBlock, Qt::DirectConnection);
    connect(rx_worker, &XDMARxWorker::receiveFailed, this, &BlockSource::receiveFailed, Qt::DirectConnection);
    connect(rx_worker, &XDMARxWorker::setRxLED, this, &BlockSource::receiveMoving, Qt::DirectConnection);

    XDMATxWorker* tx = tx_worker;
    XDMARxWorker* rx = rx_worker;
    tx_thread = std::thread([tx] { tx->processTx(); });
    rx_thread = std::thread([rx] { rx->processRx(); });
    setLaunched(true);
    return true;
}

void BoardSource::startSend(const std::vector<std::complex<float>>& tx_buff)
{
    if (tx_worker)
        tx_worker->startSend(tx_buff);
}

void BoardSource::setTxFactors(const TxChannelFactors& factors)
{
    tx_factors = factors;
    if (tx_worker)
        tx_worker->setChannelFactors(factors);
}

void BoardSource::stopSend()
{
    if (tx_worker)
        tx_worker->stopSend();
}

void BoardSource::startReceive()
{
    if (rx_worker)
        rx_worker->startReceive();
}

void BoardSource::stopReceive()
{
    if (rx_worker)
        rx_worker->stopReceive();
}

void BoardSource::setRxChannel(int ch)
{
    if (rx_worker)
        rx_worker->setRxChannel(ch);
}

int BoardSource::rxChannel() const
{
    return rx_worker ? rx_worker->rxChannel() : -1;
}

void BoardSource::stopThreads()
{
    if (tx_worker)
        stopAndJoin(tx_worker->lifecycle(), tx_thread);
    if (rx_worker)
        stopAndJoin(rx_worker->lifecycle(), rx_thread);
}

std::vector<std::pair<const char*, WorkerLifecycle*>> BoardSource::workers() const
{
    if (!tx_worker)
        return {};
    return {{"tx", &tx_worker->lifecycle()}, {"rx", &rx_worker->lifecycle()}};
}

void BoardSource::release()
{
    if (!device)
        return;
    kovra_close_device(device);
    device = nullptr;
}
