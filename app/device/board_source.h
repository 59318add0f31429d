#pragma once
// An XDMA board reached through the driver library: a transmit worker
// streams the transmit buffer (CF32, eight channels), a receive worker reads
// eight channels (CS16) and hands on blocks of all eight. The board is
// closed at release, after both workers' streams are closed.
//
// Opening. A board can take its time to answer an open (a driver that
// resets the card, a link that trains), so launch opens it on a thread of
// its own and returns at once; the controlling thread's event loop then
// makes the workers and emits launchFinished. Start, stop and channel calls
// made while the board opens are remembered and carried out once it is
// open; stopThreads waits for an open in progress and the board it brings
// is closed by release.
//
// Threads: as block_source.h says. The worker pointers and `device` are
// written on the controlling thread (device by the opening thread, which
// that thread joins before reading it); `open_mutex` guards the opening
// state, the remembered calls and the worker pointers' publication, and is
// taken before a worker's own locks. rxChannel takes no lock (the runtime
// calls it under its own mutex). The workers' lamp signals become
// transmitMoving and receiveMoving.

#include "block_source.h"
#include "board_opener.h"

#include <atomic>
#include <mutex>
#include <thread>

class XDMARxWorker;
class XDMATxWorker;

class BoardSource : public BlockSource {
    Q_OBJECT
public:
    // `index` is the board's number in the enumeration, used in the open
    // options ("devid:<index>"); an empty `opener` is kovra_open_device.
    BoardSource(const QString& name, int index, BoardOpener opener = {}, QObject* parent = nullptr);
    ~BoardSource() override;

    // Starts opening the board; true unless it is already launched.
    bool launch(QString& error) override;
    bool isOpening() const override;
    void startSend(const std::vector<std::complex<float>>& tx_buff) override;
    void stopSend() override;
    void startReceive() override;
    void stopReceive() override;
    void setRxChannel(int ch) override;
    int rxChannel() const override;
    void setTxFactors(const TxChannelFactors& factors) override;
    // Waits for an open in progress, then stops the transmit thread and the
    // receive thread.
    void stopThreads() override;
    // Closes the board; the threads must have been stopped.
    void release() override;
    std::vector<std::pair<const char*, WorkerLifecycle*>> workers() const override;

    // The receive worker, for its counters; null until the board is open.
    // Controlling thread.
    XDMARxWorker* receiver() const { return rx_worker.load(); }

private:
    // Controlling thread, queued from the opening thread.
    void finishOpening();

    int index;
    BoardOpener opener;
    kovra_device_descriptor* device = nullptr;
    std::thread opening_thread;
    std::thread tx_thread;
    std::thread rx_thread;
    XDMATxWorker* tx_worker = nullptr;
    std::atomic<XDMARxWorker*> rx_worker{nullptr};
    // Kept for a transmit worker made after they were set.
    TxChannelFactors tx_factors = unitTxFactors();

    mutable std::mutex open_mutex;
    bool opening = false;  // guarded by open_mutex
    // What was asked while the board opened; guarded by open_mutex.
    bool send_wanted = false;
    std::vector<std::complex<float>> send_buffer;
    bool receive_wanted = false;
    int channel_wanted = -1;
};
