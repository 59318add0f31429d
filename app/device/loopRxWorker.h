#pragma once
// Loopback receiver: while receiving, hands each queued vector to the
// runtime. While not receiving it hands over one zero block of the last
// length, so the runtime's newest block goes silent, and then nothing more
// until reception starts again: further zero blocks would change nothing but
// cost 8 MiB of copying each.

#include "idle_wait.h"
#include "sample_types.h"

#include <QObject>

#include <atomic>
#include <complex>
#include <vector>

class SignalBuffer;

class LoopRxWorker : public QObject {
    Q_OBJECT
public:
    explicit LoopRxWorker(SignalBuffer* buffer, QObject* parent = nullptr);

    bool isReceiving() const { return running.load(); }
    // Rounds of the loop spent idle after the silent block, any thread: a
    // count to wait on where a test needs the loop to have gone round.
    unsigned long long idleRounds() const { return idle_rounds.load(); }

signals:
    void setRxLED(bool isOn);
    void getLoopRxData(const std::vector<std::complex<float>>& buffer);

public slots:
    void startReceive();
    void stopReceive();
    // Thread body: runs until the thread's interruption is requested, also
    // while it waits for data that never comes.
    void processLoopRx();

private:
    std::atomic<bool> running{false};
    std::atomic<unsigned long long> idle_rounds{0};
    std::vector<std::complex<float>> rx_buffer;
    SignalBuffer* signal_buffer;
    IdleWait idle;
};
