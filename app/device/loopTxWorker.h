#pragma once
// Loopback transmitter: while sending, queues a noisy copy of the transmit
// buffer into the shared SignalBuffer at the pace a board would deliver it
// (one buffer's worth of samples at 30.72 MHz: a 1,048,576-sample block
// every 34.13 ms), not as fast as the noise can be made.
//
// Life cycle (worker_lifecycle.h): STARTING and IDLE at once (nothing to
// set up), RUNNING while sending. Between two blocks it waits on its
// lifecycle, so a stop is seen at once; making one block of noise is the
// longest step.
//
// Threads: startSend, stopSend and the counters from any thread (the GUI
// thread calls them); processLoopTx is the thread's body.
// - `life`: its own lock (worker_lifecycle.h).
// - `tx_buffer`: guarded by `buffer_mutex`, which guards only the pointer
//   swap: the loop takes its own reference and makes the noisy copy
//   outside the lock.
// - `blocks_queued`: atomic.
// - `signal_buffer`: set at construction; the queue locks itself.

#include "worker_lifecycle.h"

#include <QObject>

#include <atomic>
#include <complex>
#include <memory>
#include <mutex>
#include <vector>

class SignalBuffer;

class LoopTxWorker : public QObject {
    Q_OBJECT
public:
    explicit LoopTxWorker(SignalBuffer* buffer, QObject* parent = nullptr);

    bool isSending() const { return life.state() == WorkerState::Running; }
    // Blocks queued since construction; any thread.
    unsigned long long blocksQueued() const { return blocks_queued.load(); }
    WorkerLifecycle& lifecycle() { return life; }

    // Take effect at once: a stop ends the wait between two blocks. Neither
    // waits for a block of noise being made. Any thread.
    void startSend(const std::vector<std::complex<float>>& buff);
    void stopSend();
    // Thread body: runs until the lifecycle is stopped.
    void processLoopTx();

private:
    using Samples = std::vector<std::complex<float>>;

    WorkerLifecycle life;
    std::atomic<unsigned long long> blocks_queued{0};
    std::mutex buffer_mutex;
    std::shared_ptr<const Samples> tx_buffer;  // guarded by buffer_mutex
    SignalBuffer* const signal_buffer;
};
