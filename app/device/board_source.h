#pragma once
// An XDMA board reached through the driver library: a transmit worker
// streams the transmit buffer (CF32, eight channels), a receive worker reads
// eight channels (CS16) and hands on blocks of all eight. The
// board is opened at launch and closed at release, after both workers'
// streams are closed.

#include "block_source.h"

class QThread;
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

    // The receive worker, for its counters; null before launch.
    XDMARxWorker* receiver() const { return rx_worker; }

private:
    int index;
    kovra_device_descriptor* device = nullptr;
    QThread* tx_thread = nullptr;
    QThread* rx_thread = nullptr;
    XDMATxWorker* tx_worker = nullptr;
    XDMARxWorker* rx_worker = nullptr;
    // Kept for a transmit worker made after they were set. GUI thread.
    TxChannelFactors tx_factors = unitTxFactors();
};
