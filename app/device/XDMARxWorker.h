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

#include "array_block.h"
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

    explicit XDMARxWorker(kovra_device_descriptor* device, QObject* parent = nullptr);
    ~XDMARxWorker() override;

    int rxChannel() const { return rx_channel.load(); }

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

public slots:
    void startReceive();
    void stopReceive();
    // 0 to 7; other values are ignored. Takes effect at the next block.
    void setRxChannel(int ch);
    void processRx();

private:
    void closeStream();
    void fail(const QString& message);

    std::atomic<bool> running{false};
    kovra_device_descriptor* device;
    kovra_stream* stream = nullptr;
    ArrayBlockPool pool{kPoolBlocks};  // the worker thread alone acquires
    std::atomic<int> rx_channel{0};
    std::atomic<std::uint64_t> blocks_delivered{0};
    std::atomic<std::uint64_t> frames_ok{0};
    std::atomic<std::uint64_t> frames_bad{0};
    std::atomic<std::uint64_t> blocks_dropped{0};
};
