#pragma once
// Hardware transmitter: while sending, streams the transmit buffer to the
// board over and over, at most 4096 samples per call, on all eight channels
// (CF32), each channel multiplied by its factor (all 1 unless the beam is
// steered: then the very same samples go to every channel). The stream is set up when the thread starts and
// stays active until the thread is asked to stop.

#include "channel_weights.h"
#include "stream_cursor.h"

#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>
#include <complex>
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

public slots:
    // Called directly from the GUI thread.
    void startSend(const std::vector<std::complex<float>>& buff);
    void stopSend();
    // Per-channel factors of the transmitted train; the next write uses
    // them. Any thread.
    void setChannelFactors(const TxChannelFactors& factors);
    TxChannelFactors channelFactors() const;
    // Thread body: runs until the thread's interruption is requested.
    void processTx();

private:
    void closeStream();

    std::atomic<bool> running{false};
    kovra_device_descriptor* device;
    kovra_stream* stream = nullptr;
    // Replaced whole, never changed: the loop takes the pointer and the
    // factors under `mutex` and writes outside it, so the GUI thread never
    // waits for a write to the board.
    std::shared_ptr<const std::vector<std::complex<float>>> tx_buffer;  // guarded by mutex
    mutable QMutex mutex;
    TxCursor cursor;                             // transmit thread only
    TxChannelFactors factors = unitTxFactors();  // guarded by mutex
    TxChannelWeighting weighting;                // transmit thread only
};
