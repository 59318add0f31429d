#pragma once
// The software loopback device: a transmit worker adds noise to the
// transmit buffer and queues it, a receive worker hands the queued blocks
// on, each in a thread of its own. Needs no hardware.
//
// Threads: as block_source.h says; the worker and thread members are set by
// launch and cleared by the destructor, both on the controlling thread.

#include "block_source.h"

#include <thread>

class LoopRxWorker;
class LoopTxWorker;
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
    std::vector<std::pair<const char*, WorkerLifecycle*>> workers() const override;

    // For tests and diagnostics; null before launch.
    SignalBuffer* signalBuffer() const { return signal_buffer; }
    LoopTxWorker* transmitter() const { return tx_worker; }

private:
    SignalBuffer* signal_buffer = nullptr;
    std::thread tx_thread;
    std::thread rx_thread;
    LoopTxWorker* tx_worker = nullptr;
    LoopRxWorker* rx_worker = nullptr;
};
