#pragma once
// An XDMA board reached through the driver library: a transmit worker
// streams the transmit buffer (CF32, eight channels), a receive worker reads
// eight channels (CS16) and hands on blocks of all eight. The
// board is opened at launch and closed at release, after both workers'
// streams are closed.
//
// Threads: as block_source.h says; `device`, the worker and thread members
// and `tx_factors` are set by launch, setTxFactors and release and cleared
// by the destructor, all on the controlling thread. The workers' lamp
// signals become transmitMoving and receiveMoving.

#include "block_source.h"

#include <thread>

class XDMARxWorker;
class XDMATxWorker;
struct kovra_device_descriptor;

class BoardSource : public BlockSource {
    Q_OBJECT
public:
    // `index` is the board's number in the enumeration, used in the open
    // options ("devid:<index>").
    BoardSource(const QString& name, int index, QObject* parent = nullptr);
    ~BoardSource() override;

    bool launch(QString& error) override;
    void startSend(const std::vector<std::complex<float>>& tx_buff) override;
    void stopSend() override;
    void startReceive() override;
    void stopReceive() override;
    void setRxChannel(int ch) override;
    int rxChannel() const override;
    void setTxFactors(const TxChannelFactors& factors) override;
    // Transmit thread first, then receive thread.
    void stopThreads() override;
    // Closes the board; the threads must have been stopped.
    void release() override;
    std::vector<std::pair<const char*, WorkerLifecycle*>> workers() const override;

    // The receive worker, for its counters; null before launch.
    XDMARxWorker* receiver() const { return rx_worker; }

private:
    int index;
    kovra_device_descriptor* device = nullptr;
    std::thread tx_thread;
    std::thread rx_thread;
    XDMATxWorker* tx_worker = nullptr;
    XDMARxWorker* rx_worker = nullptr;
    // Kept for a transmit worker made after they were set.
    TxChannelFactors tx_factors = unitTxFactors();
};
