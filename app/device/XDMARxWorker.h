#pragma once
// Hardware receiver: streams all eight channels (CS16) and, every 1,048,576
// samples per channel, hands the runtime one ArrayBlock holding all eight
// (and which channel was selected when the block began).
//
// Blocks come from a pool of kPoolBlocks: one being filled, the newest one
// the runtime keeps, and room for two waiting in its queue. When a reader
// holds all of them (the runtime's thread busy for longer than the queue
// covers) the next block is read and thrown away instead of unpacked, and
// counted in Stats::blocksDropped: only the newest block matters to the
// views, and memory stays at kPoolBlocks x 32 MiB however far behind the
// reader falls.
//
// Life cycle (worker_lifecycle.h): STARTING while the stream is set up (a
// stream that cannot be set up or started ends the thread: STOPPED, with
// receiveFailed), IDLE until startReceive, RUNNING while receiving; a failed
// read or a stall falls back to IDLE. Each read waits at most kReadWaitUs
// inside the library, so a stop is seen within that.
//
// Threads: startReceive, stopReceive, setRxChannel, rxChannel and stats
// from any thread (the GUI thread calls them); processRx is the thread's
// body. Signals are emitted on the worker's thread.
// - `life`: its own lock.
// - `rx_channel` and the counters: atomic.
// - `stream`: the worker's thread only (the destructor closes a stream only
//   after the thread has been joined).
// - `pool`: only the worker's thread acquires; blocks go back to it from
//   any thread (array_block.h).

#include "array_block.h"
#include "worker_lifecycle.h"
#include "zelt_constants.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <vector>

struct kovra_device_descriptor;
struct kovra_stream;

class XDMARxWorker : public QObject {
    Q_OBJECT
public:
    static constexpr int kChannels = NUM_CHANNELS;
    static constexpr std::size_t kBlockSamples = RX_BLOCK_SAMPLES;
    static constexpr int kStallTimeoutMs = 1000;
    static constexpr std::size_t kPoolBlocks = 4;
    // Longest wait for a frame per read.
    static constexpr long kReadWaitUs = 20000;

    explicit XDMARxWorker(kovra_device_descriptor* device, QObject* parent = nullptr);
    ~XDMARxWorker() override;

    int rxChannel() const { return rx_channel.load(); }
    WorkerLifecycle& lifecycle() { return life; }

    // Counters for figures and diagnostics; any thread.
    struct Stats {
        std::uint64_t blocksDelivered = 0;
        std::uint64_t framesOk = 0;
        std::uint64_t framesBad = 0;
        // Blocks read whole but thrown away because every pooled block was held.
        std::uint64_t blocksDropped = 0;
        // Blocks the pool has made (at most kPoolBlocks).
        std::size_t poolBlocks = 0;
    };
    Stats stats() const;

signals:
    // Whether blocks are being read: on when reception starts on an open
    // stream, off when it stops or fails. One signal per change.
    void setRxLED(bool isOn);
    // Every receive channel of one block; the block is never changed after.
    void getRXDMAxData(ArrayBlockPtr block);
    // Reception ended on its own: the stream could not be started, a read
    // failed, or no frame came for kStallTimeoutMs while receiving. The text
    // is for the operator; the worker stays idle until startReceive.
    void receiveFailed(const QString& message);
    // The board itself went away (a read failed, its node vanished, its
    // data ended), as opposed to a stall; follows receiveFailed.
    void boardLost();

public:
    void startReceive();
    void stopReceive();
    // 0 to 7; other values are ignored. Takes effect at the next block.
    void setRxChannel(int ch);
    // Thread body: runs until the lifecycle is stopped.
    void processRx();

private:
    void closeStream();
    void fail(const QString& message);

    WorkerLifecycle life;
    kovra_device_descriptor* const device;
    kovra_stream* stream = nullptr;  // receive thread only
    ArrayBlockPool pool{kPoolBlocks};  // the worker thread alone acquires
    std::atomic<int> rx_channel{0};
    std::atomic<std::uint64_t> blocks_delivered{0};
    std::atomic<std::uint64_t> frames_ok{0};
    std::atomic<std::uint64_t> frames_bad{0};
    std::atomic<std::uint64_t> blocks_dropped{0};
};
