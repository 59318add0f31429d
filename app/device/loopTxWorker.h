#pragma once
// Loopback transmitter: while sending, queues a noisy copy of the transmit
// buffer into the shared SignalBuffer at the pace a board would deliver it
// (one buffer's worth of samples at 30.72 MHz: a 1,048,576-sample block
// every 34.13 ms), not as fast as the noise can be made.

#include "idle_wait.h"

#include <QMutex>
#include <QObject>

#include <atomic>
#include <complex>
#include <memory>
#include <vector>

class SignalBuffer;

class LoopTxWorker : public QObject {
    Q_OBJECT
public:
    explicit LoopTxWorker(SignalBuffer* buffer, QObject* parent = nullptr);

    bool isSending() const { return running.load(); }
    // Blocks queued since construction; any thread.
    unsigned long long blocksQueued() const { return blocks_queued.load(); }

signals:
    void setTxLED(bool isOn);

public slots:
    // Called directly from the GUI thread; take effect at the loop's next
    // iteration. Neither waits for a block of noise being made.
    void startSend(const std::vector<std::complex<float>>& buff);
    void stopSend();
    // Thread body: runs until the thread's interruption is requested.
    void processLoopTx();

private:
    using Samples = std::vector<std::complex<float>>;

    std::atomic<bool> running{false};
    std::atomic<unsigned long long> blocks_queued{0};
    // Guards only the pointer swap: the loop takes its own reference and
    // makes the noisy copy outside the lock.
    QMutex mutex;
    std::shared_ptr<const Samples> tx_buffer;
    SignalBuffer* signal_buffer;
    IdleWait idle;
};
