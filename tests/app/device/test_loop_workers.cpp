#include "loopRxWorker.h"
#include "loopTxWorker.h"
#include "signal_buffer.h"
#include "wait_until.h"
#include "waveform.h"
#include "worker_lifecycle.h"

#include <QElapsedTimer>
#include <mutex>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Samples = std::vector<std::complex<float>>;

// The two loopback workers in their own threads over one queue, with every
// delivered block collected.
class LoopbackPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        tx = new LoopTxWorker(&buffer);
        rx = new LoopRxWorker(&buffer);
        QObject::connect(
            rx, &LoopRxWorker::getLoopRxData, rx,
            [this](const Samples& block) {
                std::lock_guard<std::mutex> lock(mutex);
                blocks.push_back(block);
            },
            Qt::DirectConnection);
        txThread = std::thread([this] { tx->processLoopTx(); });
        rxThread = std::thread([this] { rx->processLoopRx(); });
    }

    void TearDown() override
    {
        stopAndJoin(tx->lifecycle(), txThread);
        stopAndJoin(rx->lifecycle(), rxThread);
        EXPECT_EQ(tx->lifecycle().state(), WorkerState::Stopped);
        EXPECT_EQ(rx->lifecycle().state(), WorkerState::Stopped);
        delete tx;
        delete rx;
    }

    // Waits until at least n blocks arrived after `from`; returns the count.
    std::size_t waitForBlocks(std::size_t n, int timeoutMs = 5000)
    {
        auto count = [this] {
            std::lock_guard<std::mutex> lock(mutex);
            return blocks.size();
        };
        waitUntil([&] { return count() >= n; }, timeoutMs);
        return count();
    }

    std::vector<Samples> takeBlocks()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Samples> out;
        out.swap(blocks);
        return out;
    }

    static float maxDeviation(const Samples& a, const Samples& b)
    {
        float worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(a[i] - b[i]));
        return worst;
    }

    SignalBuffer buffer;
    std::thread txThread, rxThread;
    LoopTxWorker* tx = nullptr;
    LoopRxWorker* rx = nullptr;
    std::mutex mutex;
    std::vector<Samples> blocks;
};

// Idle, the receiver makes the runtime's block silent once and then stays
// quiet: another zero block would change nothing and cost 8 MiB of copying.
TEST_F(LoopbackPair, IdleReceiverDeliversOneZeroBlockOfFullLength)
{
    ASSERT_GE(waitForBlocks(1), 1u);
    // Gone idle after the silent block: nothing wakes it but a start or a stop.
    ASSERT_TRUE(waitUntil([&] { return rx->idleRounds() >= 1; }));
    const std::vector<Samples> got = takeBlocks();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), 1u << 20);
    EXPECT_EQ(got[0].front(), std::complex<float>(0, 0));
    EXPECT_EQ(got[0].back(), std::complex<float>(0, 0));
}

// Blocks are queued at the pace a board would deliver them: 1,048,576
// samples at 30.72 MHz, 29.3 blocks a second. Only the upper bound is firm:
// a slow machine (or a sanitizer build, where the noise alone takes longer
// than a block's play time) may fall behind the pace, but a transmitter
// running flat out in an optimised build would exceed it.
TEST_F(LoopbackPair, TransmitterKeepsTheBoardsPace)
{
    rx->startReceive();
    tx->startSend(Samples(1u << 20, {0.5f, 0.0f}));
    const unsigned long long before = tx->blocksQueued();
    QElapsedTimer clock;
    clock.start();
    // Thirty blocks at the board's pace take about a second; flat out, far less.
    ASSERT_TRUE(waitUntil([&] { return tx->blocksQueued() - before >= 30; }));
    const double seconds = clock.elapsed() / 1000.0;
    const double perSecond = (tx->blocksQueued() - before) / seconds;
    tx->stopSend();
    EXPECT_LE(perSecond, 29.3 * 1.25);
    EXPECT_GT(perSecond, 0.0);
}

TEST_F(LoopbackPair, SendingWithoutReceivingKeepsTheQueueBounded)
{
    tx->startSend(Samples(1u << 20, {1.0f, 0.0f}));
    std::size_t largest = 0;
    EXPECT_TRUE(waitUntil([&] {
        largest = std::max(largest, buffer.size());
        return buffer.droppedCount() >= 3;
    }));
    EXPECT_LE(largest, buffer.capacity());
    EXPECT_LE(buffer.size(), buffer.capacity());
}

TEST_F(LoopbackPair, ShortBufferGivesShortBlocksAndZeroBlocksKeepTheirLength)
{
    const Samples shortTrain(4096, {0.5f, 0.5f});
    rx->startReceive();
    tx->startSend(shortTrain);
    QElapsedTimer clock;
    clock.start();
    bool sawShort = false;
    while (!sawShort && clock.elapsed() < 5000) {
        waitForBlocks(1);
        for (const Samples& b : takeBlocks())
            sawShort = sawShort || b.size() == 4096;
    }
    ASSERT_TRUE(sawShort);
    tx->stopSend();
    rx->stopReceive();
    // The silent block after the stop keeps the last length.
    bool sawSilent = false;
    clock.restart();
    while (!sawSilent && clock.elapsed() < 5000) {
        waitForBlocks(1, 200);
        for (const Samples& b : takeBlocks()) {
            EXPECT_EQ(b.size(), 4096u);
            sawSilent = sawSilent || b[100] == std::complex<float>(0, 0);
        }
    }
    EXPECT_TRUE(sawSilent);
}

// Reception stopped while the receiver waits in the empty queue: the wait
// ends at once, and the receiver goes silent and idle, data or not.
TEST_F(LoopbackPair, ReceiverWaitingForDataGoesIdleWhenStopped)
{
    rx->startReceive();  // nothing is sent: the receiver waits in the queue
    ASSERT_TRUE(waitUntil([&] { return buffer.waitingReaders() > 0; }));
    const unsigned long long rounds = rx->idleRounds();
    rx->stopReceive();
    EXPECT_TRUE(waitUntil([&] { return rx->idleRounds() > rounds; }));
    EXPECT_EQ(buffer.waitingReaders(), 0u);
}

}  // namespace
