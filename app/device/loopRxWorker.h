#pragma once
// Loopback receiver: while receiving, hands each queued vector to the
// runtime. While not receiving it hands over one zero block of the last
// length, so the runtime's newest block goes silent, and then nothing more
// until reception starts again: further zero blocks would change nothing but
// cost 8 MiB of copying each.
//
// Life cycle (worker_lifecycle.h): STARTING and IDLE at once, RUNNING while
// receiving. Running, it waits in the queue; its lifecycle wakes that wait
// (the waker), so a pause or a stop is seen at once, data or not.
//
// Threads: startReceive, stopReceive and the counters from any thread;
// processLoopRx is the thread's body and alone touches `rx_buffer`.
// getLoopRxData is emitted on the worker's thread. `life` has its own lock,
// `idle_rounds` is atomic.

#include "sample_types.h"
#include "worker_lifecycle.h"

#include <QObject>

#include <atomic>
#include <complex>
#include <vector>

class SignalBuffer;

class LoopRxWorker : public QObject {
    Q_OBJECT
public:
    explicit LoopRxWorker(SignalBuffer* buffer, QObject* parent = nullptr);

    bool isReceiving() const { return life.state() == WorkerState::Running; }
    // Times the loop went idle after its silent block, any thread: a count
    // to wait on where a test needs the loop to have gone round.
    unsigned long long idleRounds() const { return idle_rounds.load(); }
    WorkerLifecycle& lifecycle() { return life; }

    // Any thread.
    void startReceive();
    void stopReceive();
    // Thread body: runs until the lifecycle is stopped, also while it waits
    // for data that never comes.
    void processLoopRx();

signals:
    void getLoopRxData(const std::vector<std::complex<float>>& buffer);

private:
    WorkerLifecycle life;
    std::atomic<unsigned long long> idle_rounds{0};
    std::vector<std::complex<float>> rx_buffer;  // worker thread only
    SignalBuffer* const signal_buffer;
};
