#pragma once
// One device of the device list, as the runtime sees it: something that can
// transmit a buffer, receive blocks and be shut down. The board, the
// software loopback and the playback of recordings are block sources.
//
// Every worker thread of a source follows worker_lifecycle.h: launch starts
// them (STARTING), start and stop calls move them between IDLE and RUNNING,
// stopThreads stops, wakes and joins them.
//
// Threads: launch, stopThreads, release and setTxFactors come from one
// controlling thread (the GUI thread), which also owns `launched_`; the
// start/stop/channel calls and rxChannel may come from any thread (they
// reach the workers through their lifecycles and atomics). Signals are
// emitted on the workers' threads; failures leave the source through queued
// connections whose arguments are copied. A block of complex samples is
// handed over through the source's mailbox (offerBlock, takeNewestBlock,
// guarded by `mailbox_mutex`), so the receiver's thread never shares a
// buffer with a worker; an ArrayBlock is shared instead, but never changed
// once handed on, and goes back to its source's pool when the last reader
// lets go.

#include "array_block.h"
#include "channel_weights.h"
#include "sample_types.h"

#include <QObject>
#include <QString>

#include <complex>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class WorkerLifecycle;

class BlockSource : public QObject {
    Q_OBJECT
public:
    explicit BlockSource(const QString& name, QObject* parent = nullptr) : QObject(parent), name_(name) {}
    ~BlockSource() override;

    // The name shown in the device box ("0_Device", "1_自回环模式", ...).
    // Fixed at construction: any thread.
    QString name() const { return name_; }

    // Starts the source's worker threads (and opens what it needs). On
    // failure returns false and fills `error` with operator-facing text; the
    // source then does nothing until it is shut down. A source whose device
    // takes time to open returns true at once and is opening (isOpening)
    // until it emits launchFinished; start and stop calls made meanwhile
    // take effect once it is open.
    virtual bool launch(QString& error) = 0;
    bool isLaunched() const { return launched_; }
    virtual bool isOpening() const { return false; }

    virtual void startSend(const std::vector<std::complex<float>>& tx_buff) = 0;
    virtual void stopSend() = 0;
    virtual void startReceive() = 0;
    virtual void stopReceive() = 0;
    // Receive channel 0 to 7 where the source has channels; -1 otherwise.
    virtual void setRxChannel(int /*ch*/) {}
    virtual int rxChannel() const { return -1; }
    // Per-channel factors of the transmitted train, where the source sends
    // on every channel of an array; others ignore them.
    virtual void setTxFactors(const TxChannelFactors& /*factors*/) {}

    // Stops the worker threads (each bounded in time) and then releases the
    // device. The runtime stops every source's threads before it releases
    // any device, so the two steps are apart.
    virtual void stopThreads() = 0;
    virtual void release() {}

    // The source's workers by name ("tx", "rx", "reader"), for tests,
    // diagnostics and the shutdown figures; empty before launch.
    virtual std::vector<std::pair<const char*, WorkerLifecycle*>> workers() const { return {}; }

    // Swaps the newest block offered (offerBlock) into `into`; the source
    // keeps `into`'s old storage for the next block. False, and `into`
    // unchanged, when none waits. Any thread.
    bool takeNewestBlock(std::vector<std::complex<float>>& into);
    // Lets the waiting block go (a receiver that does not want it), so the
    // next offer is announced again. Any thread.
    void dropNewestBlock();

signals:
    // An open that launch started has ended (controlling thread); on
    // failure the source does nothing until it is launched again, and
    // `error` is for the operator.
    void launchFinished(bool ok, const QString& error);
    // A received block of complex samples waits for takeNewestBlock
    // (loopback, playback); said once until taken.
    void blockWaiting();
    // A received block of every receive channel (a board, a playback of
    // eight-channel recordings).
    void arrayBlock(ArrayBlockPtr block);
    // The source stopped receiving on its own (a board that went away);
    // the text is for the operator.
    void receiveFailed(const QString& message);
    // Whether the device takes what is transmitted (a board that stops
    // reading, or whose writes fail, gives false); sources that cannot tell
    // never emit it.
    void transmitMoving(bool moving);
    // Whether the device delivers while receiving (a board's stream is
    // read); sources that cannot tell never emit it.
    void receiveMoving(bool moving);

protected:
    void setLaunched(bool launched) { launched_ = launched; }
    // Hands a received block on without a fresh allocation per block, for
    // sources that deliver faster than the receiver takes them: it is
    // copied into storage the source keeps, replacing one not yet taken,
    // and blockWaiting is emitted unless a notice is already on its way.
    // A queued copy per block instead piles 8 MiB vectors up in the
    // receiver's event queue while it is busy, and the allocator keeps the
    // freed ones. Any thread.
    void offerBlock(const std::vector<std::complex<float>>& block);

private:
    QString name_;
    bool launched_ = false;
    std::mutex mailbox_mutex;
    std::vector<std::complex<float>> mailbox;  // guarded by mailbox_mutex
    bool mailbox_full = false;                 // guarded by mailbox_mutex
};
