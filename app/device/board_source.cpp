/*
 * Drives an XDMA board through its open and its two worker threads. launch starts a thread that
 * calls the opener and queues finishOpening to the controlling thread. finishOpening joins that
 * thread, builds and wires both workers, starts their threads, and replays start and channel calls
 * remembered under open_mutex while opening was true. Later calls go straight to the workers.
 * stopThreads joins the opener, drops remembered calls, and stops and joins both workers; release
 * then closes the device.
 */
#include "board_source.h"

#include "XDMARxWorker.h"
#include "XDMATxWorker.h"
#include "kovra_api.h"
#include "worker_lifecycle.h"

#include <QMetaObject>

#include <iostream>

// An empty opener falls back to kovra_open_device, so `opener` is never empty afterwards.
BoardSource::BoardSource(const QString& name, int index, BoardOpener opener, QObject* parent)
    : BlockSource(name, parent), index(index), opener(opener ? std::move(opener) : BoardOpener(kovra_open_device))
{
}

// Order matters: threads are stopped before their workers are deleted, and the workers, whose
// destructors close their streams on `device`, are deleted before release closes it.
BoardSource::~BoardSource()
{
    stopThreads();
    delete tx_worker;
    delete rx_worker.load();
    release();
}

bool BoardSource::launch(QString& /*error*/)
{
    if (isLaunched())
        return true;
    // Marked launched before the open ends, so a second launch returns true without starting
    // another thread.
    setLaunched(true);
    {
        std::lock_guard<std::mutex> lock(open_mutex);
        opening = true;
    }
    // For index 2 this gives "devid:2".
    const QByteArray options = "devid:" + QByteArray::number(index);
    opening_thread = std::thread([this, options] {
        device = opener(options.constData());
        // The source outlives this thread (stopThreads joins it), and a
        // call queued to a source deleted before it ran is dropped.
        QMetaObject::invokeMethod(this, [this] { finishOpening(); }, Qt::QueuedConnection);
    });
    return true;
}

bool BoardSource::isOpening() const
{
    std::lock_guard<std::mutex> lock(open_mutex);
    return opening;
}

void BoardSource::finishOpening()
{
    // Joined before `device` is read, since the opening thread wrote it.
    if (opening_thread.joinable())
        opening_thread.join();
    std::unique_lock<std::mutex> lock(open_mutex);
    if (!opening)
        return;  // stopped while it opened; release closes what it brought
    opening = false;
    // A failed open clears the remembered calls and the launched flag, so launch can be tried
    // again.
    if (!device) {
        send_wanted = receive_wanted = false;
        send_buffer.clear();
        setLaunched(false);
        lock.unlock();
        std::cerr << "[Runtime] kovra_open_device 失败" << std::endl;
        emit launchFinished(false, QStringLiteral("无法打开板卡 %1，请检查板卡与驱动；自回环模式仍可使用。").arg(name()));
        return;
    }
    std::cout << "[Runtime] kovra 设备已打开" << std::endl;

    tx_worker = new XDMATxWorker(device);
    tx_worker->setChannelFactors(tx_factors);
    // Direct connections re-emit the worker signals on the worker threads, as block_source.h
    // describes.
    connect(tx_worker, &XDMATxWorker::setTxLED, this, &BlockSource::transmitMoving, Qt::DirectConnection);

    auto* rx = new XDMARxWorker(device);
    connect(rx, &XDMARxWorker::getRXDMAxData, this, &BlockSource::arrayBlock, Qt::DirectConnection);
    connect(rx, &XDMARxWorker::receiveFailed, this, &BlockSource::receiveFailed, Qt::DirectConnection);
    connect(rx, &XDMARxWorker::setRxLED, this, &BlockSource::receiveMoving, Qt::DirectConnection);
    // Only a value from 0 to NUM_CHANNELS-1 is ever stored here, so -1 means none was asked for.
    if (channel_wanted >= 0)
        rx->setRxChannel(channel_wanted);
    // Published only after it is wired, through the atomic that rxChannel reads without a lock.
    rx_worker = rx;

    XDMATxWorker* tx = tx_worker;
    tx_thread = std::thread([tx] { tx->processTx(); });
    rx_thread = std::thread([rx] { rx->processRx(); });
    // Replayed under open_mutex, so a stopSend or stopReceive from another thread cannot fall
    // between this check and the start.
    if (send_wanted)
        tx_worker->startSend(send_buffer);
    if (receive_wanted)
        rx->startReceive();
    send_wanted = receive_wanted = false;
    send_buffer = {};
    lock.unlock();
    emit launchFinished(true, QString());
}

// With no worker and no open in progress (never launched or failed open), the call is dropped.
void BoardSource::startSend(const std::vector<std::complex<float>>& tx_buff)
{
    std::lock_guard<std::mutex> lock(open_mutex);
    if (tx_worker) {
        tx_worker->startSend(tx_buff);
    } else if (opening) {
        send_wanted = true;
        send_buffer = tx_buff;
    }
}

void BoardSource::setTxFactors(const TxChannelFactors& factors)
{
    std::lock_guard<std::mutex> lock(open_mutex);
    tx_factors = factors;
    if (tx_worker)
        tx_worker->setChannelFactors(factors);
}

// Clears the remembered start too, so a stop during the open cancels a start made earlier in it.
void BoardSource::stopSend()
{
    std::lock_guard<std::mutex> lock(open_mutex);
    send_wanted = false;
    send_buffer = {};
    if (tx_worker)
        tx_worker->stopSend();
}

void BoardSource::startReceive()
{
    std::lock_guard<std::mutex> lock(open_mutex);
    if (XDMARxWorker* rx = rx_worker.load())
        rx->startReceive();
    else if (opening)
        receive_wanted = true;
}

void BoardSource::stopReceive()
{
    std::lock_guard<std::mutex> lock(open_mutex);
    receive_wanted = false;
    if (XDMARxWorker* rx = rx_worker.load())
        rx->stopReceive();
}

// While opening, an out-of-range channel is ignored; once the worker exists, every value is passed
// on to it.
void BoardSource::setRxChannel(int ch)
{
    std::lock_guard<std::mutex> lock(open_mutex);
    if (XDMARxWorker* rx = rx_worker.load())
        rx->setRxChannel(ch);
    else if (ch >= 0 && ch < NUM_CHANNELS)
        channel_wanted = ch;
}

int BoardSource::rxChannel() const
{
    const XDMARxWorker* rx = rx_worker.load();
    return rx ? rx->rxChannel() : -1;
}

// Clearing `opening` here makes a finishOpening still queued return early without making workers.
void BoardSource::stopThreads()
{
    // An open cannot be called off; it is waited for, and whatever it
    // brings is closed by release.
    if (opening_thread.joinable())
        opening_thread.join();
    {
        std::lock_guard<std::mutex> lock(open_mutex);
        opening = false;
        send_wanted = receive_wanted = false;
        send_buffer = {};
    }
    if (tx_worker)
        stopAndJoin(tx_worker->lifecycle(), tx_thread);
    if (XDMARxWorker* rx = rx_worker.load())
        stopAndJoin(rx->lifecycle(), rx_thread);
}

// finishOpening sets both workers in one call, so a non-null tx_worker is taken to mean rx_worker
// is set.
std::vector<std::pair<const char*, WorkerLifecycle*>> BoardSource::workers() const
{
    if (!tx_worker)
        return {};
    return {{"tx", &tx_worker->lifecycle()}, {"rx", &rx_worker.load()->lifecycle()}};
}

// The null check makes repeated calls, and a failed open's null device, do nothing.
void BoardSource::release()
{
    if (!device)
        return;
    kovra_close_device(device);
    device = nullptr;
}
