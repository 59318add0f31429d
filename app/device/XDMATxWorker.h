#pragma once
// Hardware transmitter: while sending, streams the transmit buffer to the
// board over and over, at most 4096 samples per call, on all eight channels
// (CF32), each channel multiplied by its factor (all 1 unless the beam is
// steered: then the very same samples go to every channel). The stream is
// set up when the thread starts and stays active until the thread stops.
//
// Life cycle (worker_lifecycle.h): STARTING while the stream is set up (a
// stream that cannot be set up or started ends the thread: STOPPED), IDLE
// until startSend, RUNNING while sending; a failed write falls back to IDLE.
// Writes never wait (timeout 0); while the board's ring is full the loop
// waits 1 ms on its lifecycle, so a stop is seen at once.
//
// Threads: startSend, stopSend, setChannelFactors and channelFactors from any
// thread (the GUI thread calls them); processTx is the thread's body.
// setTxLED is emitted on the worker's thread.
// - `life`: its own lock.
// - `tx_buffer`, `factors`: guarded by `mutex`; the loop copies them under
//   it and writes to the board outside it, so no caller ever waits for a
//   write to the board.
// - `stream`, `cursor`, `weighting`: the worker's thread only (the
//   destructor closes a stream only after the thread has been joined).
// - `device`: set at construction; the library allows one thread per stream
//   (kovra_api.h).

#include "channel_weights.h"
#include "stream_cursor.h"
#include "worker_lifecycle.h"

#include <QObject>

#include <complex>
#include <memory>
#include <mutex>
#include <vector>

struct kovra_device_descriptor;
struct kovra_stream;

class XDMATxWorker : public QObject {
    Q_OBJECT
public:
    explicit XDMATxWorker(kovra_device_descriptor* device, QObject* parent = nullptr);
    ~XDMATxWorker() override;

    // Longest time a running transmission may go without the board taking
    // a sample before it counts as stopped.
    static constexpr int kStallTimeoutMs = 1000;

signals:
    // Whether the board is taking what is sent: false once a running
    // transmission has moved nothing for kStallTimeoutMs or its write
    // failed, true again when data moves. One signal per change.
    void setTxLED(bool isOn);

public:
    WorkerLifecycle& lifecycle() { return life; }

    void startSend(const std::vector<std::complex<float>>& buff);
    void stopSend();
    // Per-channel factors of the transmitted train; the next write uses
    // them. Any thread.
    void setChannelFactors(const TxChannelFactors& factors);
    TxChannelFactors channelFactors() const;
    // Thread body: runs until the lifecycle is stopped.
    void processTx();

private:
    void closeStream();

    WorkerLifecycle life;
    kovra_device_descriptor* const device;
    kovra_stream* stream = nullptr;  // transmit thread only
    mutable std::mutex mutex;
    // Replaced whole, never changed in place.
    std::shared_ptr<const std::vector<std::complex<float>>> tx_buffer;  // guarded by mutex
    TxCursor cursor;                             // transmit thread only
    TxChannelFactors factors = unitTxFactors();  // guarded by mutex
    TxChannelWeighting weighting;                // transmit thread only
};
