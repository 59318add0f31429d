#include "loopRxWorker.h"
#include "loopTxWorker.h"
#include "signal_buffer.h"
#include "wait_until.h"
#include "waveform.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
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
        tx->moveToThread(&txThread);
        rx->moveToThread(&rxThread);
        QObject::connect(&txThread, &QThread::started, tx, &LoopTxWorker::processLoopTx);
        QObject::connect(&rxThread, &QThread::started, rx, &LoopRxWorker::processLoopRx);
        QObject::connect(
            rx, &LoopRxWorker::getLoopRxData, rx,
            [this](const Samples& block) {
                QMutexLocker lock(&mutex);
                blocks.push_back(block);
            },
            Qt::DirectConnection);
        txThread.start();
        rxThread.start();
    }

    void TearDown() override
    {
        for (QThread* t : {&txThread, &rxThread}) {
            t->requestInterruption();
            t->quit();
            EXPECT_TRUE(t->wait(2000)) << "a loopback worker did not stop";
        }
        delete tx;
        delete rx;
    }

    // Waits until at least n blocks arrived after `from`; returns the count.
    std::size_t waitForBlocks(std::size_t n, int timeoutMs = 5000)
    {
        auto count = [this] {
            QMutexLocker lock(&mutex);
            return blocks.size();
        };
        waitUntil([&] { return count() >= n; }, timeoutMs);
        return count();
    }

    std::vector<Samples> takeBlocks()
    {
        QMutexLocker lock(&mutex);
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
    QThread txThread, rxThread;
    LoopTxWorker* tx = nullptr;
    LoopRxWorker* rx = nullptr;
    QMutex mutex;
    std::vector<Samples> blocks;
};

// Idle, the receiver makes the runtime's block silent once and then stays
// quiet: another zero block would change nothing and cost 8 MiB of copying.
TEST_F(LoopbackPair, IdleReceiverDeliversOneZeroBlockOfFullLength)
{
    ASSERT_GE(waitForBlocks(1), 1u);
    // Fifteen idle rounds of the receive loop after the silent block.
    const unsigned long long rounds = rx->idleRounds();
    ASSERT_TRUE(waitUntil([&] { return rx->idleRounds() >= rounds + 15; }));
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

TEST_F(LoopbackPair, ReceiverWaitingForDataStopsWhenAsked)
{
    rx->startReceive();  // nothing is sent: the receiver waits in the queue
    ASSERT_TRUE(waitUntil([&] { return buffer.waitingReaders() > 0; }));
    rxThread.requestInterruption();
    rxThread.quit();
    EXPECT_TRUE(rxThread.wait(2000));
}

}  // namespace
