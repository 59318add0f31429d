// The board source against the simulator in array mode: every block carries
// all eight receive channels as the simulated board sent them, and the pool
// behind them stays bounded while a reader holds blocks.
#include "XDMARxWorker.h"
#include "board_source.h"
#include "held_open.h"
#include "sample_types.h"
#include "sim_process.h"
#include "wait_until.h"
#include "waveform.h"
#include "worker_lifecycle.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kDcStep = 1000.0;  // channel c carries c x step on I
// Gain errors of the receive channels, dB: each channel its own level.
const double kRxGainDb[NUM_CHANNELS] = {0, -1, -2, -3, -4, -5, -6, -7};

// Keeps (or only counts) the blocks a source hands on, on the test thread,
// as the runtime would take them.
class Taker : public QObject {
public:
    Taker(BlockSource* source, bool keepAll)
    {
        connect(source, &BlockSource::arrayBlock, this,
                [this, keepAll](ArrayBlockPtr block) {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++count;
                    if (keepAll)
                        held.push_back(std::move(block));
                    else
                        newest = std::move(block);
                },
                Qt::QueuedConnection);
    }
    int taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    ArrayBlockPtr latest()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return held.empty() ? newest : held.back();
    }
    void releaseAll()
    {
        std::lock_guard<std::mutex> lock(mutex);
        held.clear();
        newest.reset();
    }

private:
    std::mutex mutex;
    int count = 0;
    std::vector<ArrayBlockPtr> held;
    ArrayBlockPtr newest;
};

struct ChannelFigures {
    std::complex<double> mean;
    double acPower = 0;  // power about the mean
};

ChannelFigures figures(const std::vector<int16_t>& iq)
{
    const std::size_t n = iq.size() / 2;
    std::complex<double> sum;
    double power = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::complex<double> s(iq[2 * i], iq[2 * i + 1]);
        sum += s;
        power += std::norm(s);
    }
    ChannelFigures f;
    f.mean = sum / double(n);
    f.acPower = power / double(n) - std::norm(f.mean);
    return f;
}

// |<a - mean a, b - mean b>| / (|a - mean a| |b - mean b|): 1 when the two
// channels hold the same waveform at the same instants, whatever their gain.
double coherence(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    const ChannelFigures fa = figures(a), fb = figures(b);
    std::complex<double> cross;
    for (std::size_t i = 0; i < a.size() / 2; ++i)
        cross += (std::complex<double>(a[2 * i], a[2 * i + 1]) - fa.mean) *
                 std::conj(std::complex<double>(b[2 * i], b[2 * i + 1]) - fb.mean);
    const double n = double(a.size() / 2);
    return std::abs(cross) / n / std::sqrt(fa.acPower * fb.acPower);
}

class ArrayBoard : public ::testing::Test {
protected:
    // `array`: the simulator's array mode with a gain error per channel;
    // otherwise its plain mode, which renders faster.
    void start(bool keepAll, bool array, BoardOpener opener = {})
    {
        ASSERT_TRUE(dir.isValid());
        std::string gains;
        for (double g : kRxGainDb)
            gains += (gains.empty() ? "" : ",") + std::to_string(g);
        // In step with the host's reads, so a loaded machine loses no frames.
        std::vector<std::string> options{"--rate", "0", "--channel-dc", std::to_string(kDcStep)};
        if (array)
            options.insert(options.end(), {"--array", "--rx-gain-db", gains, "--loopback-gain", "0.5"});
        sim = std::make_unique<kt::SimProcess>(dir.path().toStdString(), options);
        ASSERT_TRUE(sim->ready());
        qputenv("ZELT_XDMA_DIR", dir.path().toLocal8Bit());
        registerSampleTypes();
        const bool held = bool(opener);
        source = std::make_unique<BoardSource>(QStringLiteral("0_Device"), 0, std::move(opener));
        taker = std::make_unique<Taker>(source.get(), keepAll);
        QString error;
        ASSERT_TRUE(source->launch(error)) << error.toStdString();
        // The board opens on a thread of its own; this event loop finishes it.
        if (!held) {
            ASSERT_TRUE(waitUntil([&] { return !source->isOpening(); }));
            ASSERT_TRUE(source->receiver()) << "the simulated board did not open";
        }
    }

    void TearDown() override
    {
        if (source) {
            source->stopThreads();
            source->release();
        }
        taker.reset();
        source.reset();
        qunsetenv("ZELT_XDMA_DIR");
        sim.reset();
    }

    QTemporaryDir dir;
    std::unique_ptr<kt::SimProcess> sim;
    std::unique_ptr<BoardSource> source;
    std::unique_ptr<Taker> taker;
};

TEST_F(ArrayBoard, EveryChannelOfABlockIsWhatTheBoardReceivedOnIt)
{
    start(false, true);
    source->setRxChannel(5);
    source->startSend(standardLfmPulseTrain());
    source->startReceive();
    // Blocks straddling the start of transmission hold a partial train:
    // take one that begins after a whole block with the train in it.
    int withTrain = -1;
    ASSERT_TRUE(waitUntil([&] {
        const ArrayBlockPtr block = taker->latest();
        if (block && withTrain < 0 && figures(block->cs16[0]).acPower > 1e5)
            withTrain = taker->taken();
        return withTrain >= 0 && taker->taken() >= withTrain + 2;
    }, 60000)) << "no block carried the transmitted train";
    const ArrayBlockPtr block = taker->latest();
    EXPECT_EQ(block->selected, 5);
    EXPECT_GT(block->serial, 0u);

    const ChannelFigures reference = figures(block->cs16[0]);
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        const std::vector<int16_t>& values = block->cs16[std::size_t(c)];
        ASSERT_EQ(values.size(), 2 * RX_BLOCK_SAMPLES);
        const ChannelFigures f = figures(values);
        // The channel's own offset tells it apart: it is in its place.
        EXPECT_NEAR(f.mean.real(), c * kDcStep, kDcStep / 10);
        EXPECT_NEAR(f.mean.imag(), 0.0, kDcStep / 10);
        // The direct path reaches every channel alike but for its gain error.
        EXPECT_NEAR(10 * std::log10(f.acPower / reference.acPower), kRxGainDb[c], 0.1);
        // The same waveform at the same instants, I and Q in their places.
        EXPECT_GT(coherence(values, block->cs16[0]), 0.999);
    }
}

TEST_F(ArrayBoard, PoolStaysBoundedWhileAReaderHoldsEveryBlock)
{
    start(true, false);
    source->startReceive();
    XDMARxWorker* rx = source->receiver();
    const int pool = int(XDMARxWorker::kPoolBlocks);
    // The reader keeps every block: once it holds the whole pool the worker
    // reads on and drops, and makes no block more.
    ASSERT_TRUE(waitUntil([&] { return taker->taken() >= pool && rx->stats().blocksDropped >= 1; }, 120000))
        << "taken " << taker->taken() << ", dropped " << rx->stats().blocksDropped;
    EXPECT_EQ(taker->taken(), pool);
    EXPECT_EQ(rx->stats().poolBlocks, XDMARxWorker::kPoolBlocks);
    const std::uint64_t heldSerial = taker->latest()->serial;

    // Let go: blocks flow again from the same pool, and their serials count
    // the blocks dropped meanwhile.
    const std::uint64_t droppedBefore = rx->stats().blocksDropped;
    taker->releaseAll();
    ASSERT_TRUE(waitUntil([&] { return taker->taken() > pool; }, 60000));
    EXPECT_EQ(rx->stats().poolBlocks, XDMARxWorker::kPoolBlocks);
    const ArrayBlockPtr next = taker->latest();
    EXPECT_GE(next->serial, heldSerial + 1 + droppedBefore) << "dropped blocks not counted in the serial";
}

// Both board workers stopped from each state they can be in: each thread
// is joined (none forced), its stream closed, and the board can then be
// closed. A stop that comes before a worker has set up its stream is taken
// as it comes: STARTING or IDLE.
TEST_F(ArrayBoard, BothWorkersStopFromEveryState)
{
    struct Case {
        const char* name;
        bool waitSetUp;
        bool receive;
        bool send;
    };
    const Case cases[] = {
        {"just launched", false, false, false},
        {"idle", true, false, false},
        {"receiving", true, true, false},
        {"sending and receiving", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh simulator and source per case.
        TearDown();
        start(false, false);
        ASSERT_TRUE(source);
        const auto workers = source->workers();
        ASSERT_EQ(workers.size(), 2u);
        if (c.waitSetUp) {
            for (const auto& w : workers) {
                ASSERT_TRUE(w.second->waitFor(WorkerState::Idle, 60000)) << w.first;
            }
        }
        if (c.receive)
            source->startReceive();
        if (c.send)
            source->startSend(standardLfmPulseTrain());
        if (c.receive) {
            EXPECT_STREQ(workerStateName(workers[1].second->state()), "running");
            // Reading: a block came. On a machine too loaded for the
            // simulator to start within the receiver's 1 s stall bound, the
            // receiver falls idle on its own instead; either way it is then
            // stopped from where it is.
            ASSERT_TRUE(waitUntil([&] {
                return taker->taken() >= 1 || workers[1].second->state() != WorkerState::Running;
            }, 60000));
        }
        if (c.send) {
            EXPECT_STREQ(workerStateName(workers[0].second->state()), "running");
        }

        source->stopThreads();
        for (const auto& w : workers) {
            EXPECT_STREQ(workerStateName(w.second->state()), "stopped") << w.first;
        }
        source->release();
        source.reset();
    }
}

// A board slow to answer its open: launch returns at once and the caller's
// event loop keeps running while the open is held; what was asked meanwhile
// is carried out once the board is open, or dropped if the open fails, and
// a failed open can be tried again.
TEST_F(ArrayBoard, CallsMadeWhileTheBoardOpensTakeEffectOnceItIsOpen)
{
    struct Case {
        const char* name;
        bool callOff;  // stop both directions again before the open ends
        bool fail;     // the open fails (then a second launch succeeds)
    };
    const Case cases[] = {
        {"started while opening", false, false},
        {"started and stopped while opening", true, false},
        {"started, then the open fails", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        HeldOpen gate;
        start(false, false, gate.opener());
        QSignalSpy finished(source.get(), &BlockSource::launchFinished);
        ASSERT_TRUE(waitUntil([&] { return gate.begun() == 1; }));
        EXPECT_TRUE(source->isOpening());
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(5);
        source->setRxChannel(5);
        source->startSend(standardLfmPulseTrain());
        source->startReceive();
        if (c.callOff) {
            source->stopReceive();
            source->stopSend();
        }
        EXPECT_EQ(source->receiver(), nullptr);
        EXPECT_EQ(source->rxChannel(), -1);
        // Nothing waits for the open: this thread's timer goes on ticking.
        EXPECT_TRUE(waitUntil([&] { return ticks >= 3; }));
        gate.release(c.fail);
        ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
        ASSERT_EQ(finished.count(), 1);
        EXPECT_FALSE(source->isOpening());

        if (c.fail) {
            EXPECT_FALSE(finished.at(0).at(0).toBool());
            EXPECT_EQ(finished.at(0).at(1).toString(),
                      QStringLiteral("无法打开板卡 0_Device，请检查板卡与驱动；自回环模式仍可使用。"));
            EXPECT_FALSE(source->isLaunched());
            EXPECT_EQ(source->receiver(), nullptr);
            // Tried again: the calls of the failed attempt are not carried over.
            QString error;
            ASSERT_TRUE(source->launch(error));
            gate.release();
            ASSERT_TRUE(finished.count() > 1 || finished.wait(30000));
            EXPECT_TRUE(finished.last().at(0).toBool());
            ASSERT_TRUE(source->receiver());
            for (const auto& w : source->workers())
                EXPECT_TRUE(w.second->waitFor(WorkerState::Idle, 60000)) << w.first;
            continue;
        }
        EXPECT_TRUE(finished.at(0).at(0).toBool());
        EXPECT_TRUE(finished.at(0).at(1).toString().isEmpty());
        ASSERT_TRUE(source->receiver());
        EXPECT_EQ(source->rxChannel(), 5);
        const auto workers = source->workers();
        ASSERT_EQ(workers.size(), 2u);
        if (c.callOff) {
            for (const auto& w : workers)
                EXPECT_TRUE(w.second->waitFor(WorkerState::Idle, 60000)) << w.first;
            EXPECT_EQ(taker->taken(), 0);
        } else {
            EXPECT_STREQ(workerStateName(workers[0].second->state()), "running");
            ASSERT_TRUE(waitUntil([&] { return taker->taken() >= 1; }, 60000)) << "no block came";
            EXPECT_EQ(taker->latest()->selected, 5);
        }
    }
}

// Shut down while the board opens: the open is waited for, no worker is
// made after it, and the board it brought is closed by release (the leak
// checker would name it otherwise).
TEST_F(ArrayBoard, StopWhileTheBoardOpensMakesNoWorkers)
{
    HeldOpen gate;
    start(false, false, gate.opener());
    QSignalSpy finished(source.get(), &BlockSource::launchFinished);
    source->startReceive();
    ASSERT_TRUE(waitUntil([&] { return gate.begun() == 1; }));
    std::thread letGo([&] { gate.release(); });
    source->stopThreads();
    letGo.join();
    // Whatever the opening thread queued to this one has no effect.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(source->isOpening());
    EXPECT_EQ(source->receiver(), nullptr);
    EXPECT_TRUE(source->workers().empty());
    source->release();
}

}  // namespace
