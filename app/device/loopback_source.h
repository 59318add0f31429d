#pragma once
// The software loopback device: a transmit worker adds noise to the
// transmit buffer and queues it, a receive worker hands the queued blocks
// on, each in a thread of its own. Needs no hardware.

#include "block_source.h"

class LoopRxWorker;
class LoopTxWorker;
class QThread;
class SignalBuffer;

class LoopbackSource : public BlockSource {
    Q_OBJECT
public:
    explicit LoopbackSource(const QString& name, QObject* parent = nullptr);
    ~LoopbackSource() override;

    bool launch(QString& error) override;
    void startSend(const std::vector<std::complex<float>>& tx_buff) override;
    void stopSend() override;
    void startReceive() override;
    void stopReceive() override;
    // Transmit thread first, then receive thread.
    void stopThreads() override;

    // For tests and diagnostics; null before launch.
    SignalBuffer* signalBuffer() const { return signal_buffer; }
    LoopTxWorker* transmitter() const { return tx_worker; }

private:
    SignalBuffer* signal_buffer = nullptr;
    QThread* tx_thread = nullptr;
    QThread* rx_thread = nullptr;
    LoopTxWorker* tx_worker = nullptr;
    LoopRxWorker* rx_worker = nullptr;
};
