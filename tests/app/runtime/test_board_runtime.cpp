// The runtime driving a simulated board end to end: enumeration, the
// hardware workers streaming through the driver library, range-Doppler
// processing of the simulator's scene, channel selection and shutdown.
#include "XDMARxWorker.h"
#include "held_open.h"
#include "worker_lifecycle.h"
#include "runtime.h"
#include "wait_until.h"
#include "sim_process.h"
#include "waveform.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <complex>
#include <vector>

namespace {

using Samples = std::vector<std::complex<float>>;

constexpr int kTargetDelay = 37;
constexpr double kTargetDopplerHz = 937.5;  // Doppler row 128 + 937.5 * 256 / 7500 = 160
constexpr int kTargetDopplerRow = 160;
constexpr double kChannelDcStep = 1000.0;   // channel c carries a DC offset of c * step on I

struct Peak {
    int range = -1, doppler = -1;
    double db = -INFINITY;
};

Peak strongestCell(const RadarFrame& frame)
{
    const RDResult result = rdResultFromViews(frame.views);
    Peak peak;
    for (int r = 0; r < result.rdMap.size(); ++r)
        for (int d = 0; d < result.rdMap[r].size(); ++d)
            if (result.rdMap[r][d] > peak.db)
                peak = {r, d, result.rdMap[r][d]};
    return peak;
}

double meanReal(const Samples& block)
{
    double sum = 0;
    for (const auto& s : block)
        sum += s.real();
    return sum / static_cast<double>(block.size());
}

bool carriesLoopbackTrain(const QList<QVariant>& update, const Samples& train);

class SimulatedBoard : public ::testing::Test {
protected:
    void startSimulator(std::vector<std::string> extra)
    {
        ASSERT_TRUE(dir.isValid());
        extra.insert(extra.end(), {"--channel-dc", std::to_string(kChannelDcStep)});
        sim = std::make_unique<kt::SimProcess>(dir.path().toStdString(), extra);
        ASSERT_TRUE(sim->ready());
        qputenv("ZELT_XDMA_DIR", dir.path().toLocal8Bit());
    }

    void startRuntime(BoardOpener opener = {})
    {
        registerSampleTypes();
        runtime = std::make_unique<Runtime>();
        runtime->setBoardOpener(std::move(opener));
        deviceSpy = std::make_unique<QSignalSpy>(runtime.get(), &Runtime::ui_deviceDetected);
        openingSpy = std::make_unique<QSignalSpy>(runtime.get(), &Runtime::ui_deviceOpening);
        dataSpy = std::make_unique<QSignalSpy>(runtime.get(), &Runtime::frameReady);
        runtime->detectDevices();
    }

    void TearDown() override
    {
        if (runtime)
            runtime->shutdown();
        dataSpy.reset();
        deviceSpy.reset();
        openingSpy.reset();
        runtime.reset();
        qunsetenv("ZELT_XDMA_DIR");
        sim.reset();
    }

    // The next update whose block carries the transmitted train, or an empty list.
    QList<QVariant> nextUpdateWithSignal(int timeoutMs = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            dataSpy->clear();
            if (!dataSpy->wait(2000))
                continue;
            const QList<QVariant> update = dataSpy->takeFirst();
            const Samples excerpt = update.at(0).value<RadarFramePtr>()->excerpt;
            double power = 0;
            for (const auto& s : excerpt)
                power += std::norm(s);
            if (power / excerpt.size() > 1e6)  // a chirp at full scale, not just noise
                return update;
        }
        return {};
    }

    QTemporaryDir dir;
    std::unique_ptr<kt::SimProcess> sim;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<QSignalSpy> deviceSpy, dataSpy, openingSpy;
};

TEST_F(SimulatedBoard, MovingTargetAppearsAtItsRangeAndDopplerCell)
{
    // In step with the host's reads: a loaded machine loses no frames, so the
    // pulse-to-pulse phase of the echo stays intact.
    // The direct path at half scale keeps the echo below the ADC's clip.
    startSimulator({"--rate", "0", "--loopback-gain", "0.5", "--target",
                    std::to_string(kTargetDelay) + "," + std::to_string(kTargetDopplerHz) + ",0.25"});
    startRuntime();
    QCoreApplication::processEvents();
    ASSERT_EQ(deviceSpy->count(), 2);
    EXPECT_EQ(deviceSpy->at(0).at(0).toString(), QStringLiteral("0_Device"));
    EXPECT_EQ(deviceSpy->at(1).at(0).toString(), QStringLiteral("1_自回环模式"));
    EXPECT_EQ(runtime->currentDevice(), QStringLiteral("0_Device"));

    runtime->startSend(standardLfmPulseTrain());
    runtime->startReceive();
    // Blocks straddling the start of transmission hold a partial train; take a later one.
    ASSERT_FALSE(nextUpdateWithSignal().isEmpty()) << "no block with the transmitted train arrived";
    const QList<QVariant> update = nextUpdateWithSignal();
    ASSERT_FALSE(update.isEmpty());
    const RadarFrame& frame = *update.at(0).value<RadarFramePtr>();
    const Peak peak = strongestCell(frame);
    EXPECT_EQ(peak.range, kTargetDelay);
    EXPECT_EQ(peak.doppler, kTargetDopplerRow);

    // The detector reports it once, in metres behind the direct path and in
    // metres per second at the default centre frequency (2600 MHz).
    ASSERT_EQ(frame.detections.size(), 1u);
    const Detection& target = frame.detections.front();
    EXPECT_EQ(target.rangeBin, kTargetDelay);
    EXPECT_EQ(target.dopplerRow, kTargetDopplerRow);
    EXPECT_NEAR(target.range_m, kTargetDelay * 299792458.0 / (2 * 30.72e6), 5.0);
    EXPECT_NEAR(target.velocity_mps, kTargetDopplerHz * 299792458.0 / (2 * 2600e6), 0.5);
    EXPECT_EQ(frame.source, "0_Device");
}

// A target the simulator moves at its Doppler's speed: one confirmed track
// whose range follows the target and whose velocity is the Doppler's. In
// step with the host's reads, as a loaded machine needs; the frames carry
// the board's sample clock, so the track's time is the scene's.
TEST_F(SimulatedBoard, MovingTargetIsOneConfirmedTrackThatFollowsIt)
{
    const double c = 299792458.0;
    const double speed = kTargetDopplerHz * c / (2 * 2600e6);  // 54.05 m/s, approaching
    startSimulator({"--rate", "0", "--loopback-gain", "0.5", "--target", "100," + std::to_string(kTargetDopplerHz) + ",0.25,m"});
    startRuntime();
    runtime->startSend(standardLfmPulseTrain());
    runtime->startReceive();

    // The confirmed tracks of the next frames, with the time each frame was made.
    struct Seen {
        std::uint64_t id;
        double range_m, velocity_mps, time_s;
    };
    std::vector<Seen> seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && (seen.empty() || seen.back().time_s - seen.front().time_s < 1.0)) {
        dataSpy->clear();
        if (!dataSpy->wait(2000))
            continue;
        const RadarFramePtr frame = dataSpy->takeFirst().at(0).value<RadarFramePtr>();
        for (const Track& t : frame->tracks)
            if (t.status == TrackStatus::Confirmed)
                seen.push_back({t.id, t.range_m, t.velocity_mps,
                                std::chrono::duration<double>(frame->time.time_since_epoch()).count()});
    }
    ASSERT_GE(seen.size(), 3u) << "no confirmed track";
    std::set<std::uint64_t> ids;
    for (const Seen& s : seen) {
        ids.insert(s.id);
        EXPECT_NEAR(s.velocity_mps, speed, 1.5);
    }
    EXPECT_EQ(ids.size(), 1u) << [&] {
        std::string log;
        for (const Seen& x : seen)
            log += std::to_string(x.id) + " " + std::to_string(x.range_m) + " m " + std::to_string(x.velocity_mps) +
                   " m/s t=" + std::to_string(x.time_s - seen.front().time_s) + "\n";
        return log;
    }();
    // Approaching: the range falls at the target's speed.
    const Seen& first = seen.front();
    const Seen& last = seen.back();
    const double elapsed = last.time_s - first.time_s;
    EXPECT_NEAR(first.range_m - last.range_m, speed * elapsed, 0.3 * speed * elapsed + 10.0)
        << "over " << elapsed << " s";
}

TEST_F(SimulatedBoard, ChannelSelectionTakesEffectAtTheNextBlock)
{
    // In step with the host's reads, so no block is lost on a loaded machine.
    startSimulator({"--rate", "0"});
    startRuntime();
    runtime->startReceive();
    // Without transmission the board still delivers noise around each channel's offset.
    ASSERT_TRUE(dataSpy->wait(15000));
    // Mean of the block the runtime shows once `blocks` more have come from the board.
    auto meanAfterNewBlocks = [&](int blocks) -> double {
        XDMARxWorker* rx = runtime->boardReceiver();
        const std::uint64_t target = rx->stats().blocksDelivered + static_cast<std::uint64_t>(blocks);
        waitUntil([&] { return rx->stats().blocksDelivered >= target; });
        EXPECT_GE(rx->stats().blocksDelivered, target) << "the board stopped delivering blocks";
        dataSpy->clear();
        if (!dataSpy->wait(5000))
            return std::nan("");
        return meanReal(dataSpy->takeFirst().at(0).value<RadarFramePtr>()->excerpt);
    };
    EXPECT_NEAR(meanAfterNewBlocks(1), 0.0, kChannelDcStep / 4);
    runtime->setRxChannel(3);
    EXPECT_EQ(runtime->boardRxChannel(), 3);
    EXPECT_NEAR(meanAfterNewBlocks(2), 3 * kChannelDcStep, kChannelDcStep / 4);
    for (int ignored : {8, -1}) {
        runtime->setRxChannel(ignored);
        EXPECT_EQ(runtime->boardRxChannel(), 3) << ignored;
    }
}

// A board delivers every receive channel: its frames run the array
// pipeline (the target's angle measured from the eight), shown through the
// selected channel; the loopback device, one channel, never does.
TEST_F(SimulatedBoard, BoardFramesRunTheArrayAndLoopbackFramesDoNot)
{
    constexpr double kAzimuthDeg = 20.0;
    startSimulator({"--rate", "0", "--loopback-gain", "0.5", "--target",
                    std::to_string(kTargetDelay) + "," + std::to_string(kTargetDopplerHz) + ",0.25," +
                        std::to_string(kAzimuthDeg)});
    startRuntime();
    runtime->setRxChannel(2);
    const Samples train = standardLfmPulseTrain();
    runtime->startSend(train);
    runtime->startReceive();
    ASSERT_FALSE(nextUpdateWithSignal().isEmpty()) << "no block with the transmitted train arrived";
    const QList<QVariant> update = nextUpdateWithSignal();
    ASSERT_FALSE(update.isEmpty());
    const RadarFrame& frame = *update.at(0).value<RadarFramePtr>();
    EXPECT_EQ(frame.arrayChannels, NUM_CHANNELS);
    EXPECT_EQ(frame.channel, 2);
    // The views show the selected channel: its offset.
    EXPECT_NEAR(meanReal(frame.excerpt), 2 * kChannelDcStep, kChannelDcStep / 4);
    ASSERT_EQ(frame.detections.size(), 1u) << frame.looks << " looks";
    EXPECT_TRUE(frame.detections.front().hasAzimuth);
    EXPECT_NEAR(frame.detections.front().azimuth_deg, kAzimuthDeg, 2.0);
    ASSERT_TRUE(runtime->newestArrayBlock());

    ASSERT_TRUE(runtime->selectDevice(1));
    EXPECT_FALSE(runtime->newestArrayBlock());
    runtime->startSend(train);
    runtime->startReceive();
    bool loopbackSeen = false;
    for (int i = 0; i < 40 && !loopbackSeen; ++i) {
        dataSpy->clear();
        if (!dataSpy->wait(2000))
            continue;
        const QList<QVariant> next = dataSpy->takeFirst();
        if (!carriesLoopbackTrain(next, train))
            continue;
        loopbackSeen = true;
        EXPECT_EQ(next.at(0).value<RadarFramePtr>()->arrayChannels, 0);
    }
    EXPECT_TRUE(loopbackSeen);
    EXPECT_FALSE(runtime->newestArrayBlock());
}

TEST_F(SimulatedBoard, ShutdownWithAStalledBoardEndsEveryThreadCleanly)
{
    startSimulator({"--stall-after", "300"});
    startRuntime();
    QSignalSpy failed(runtime.get(), &Runtime::ui_deviceFailed);
    QSignalSpy txLamp(runtime.get(), &Runtime::ui_setTxLED);
    runtime->startSend(standardLfmPulseTrain());
    runtime->startReceive();
    // Both directions stalled: reception reports the silence, and the
    // transmit lamp goes out once the board stops taking data.
    ASSERT_TRUE(waitUntil([&] {
        return failed.count() >= 1 && !txLamp.isEmpty() && !txLamp.last().at(0).toBool();
    }));
    testing::internal::CaptureStdout();
    runtime->shutdown();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(workerStateName(runtime->boardReceiver()->lifecycle().state()), "stopped");
    EXPECT_NE(out.find("[XDMATxWorker] 退出 TX 主循环，资源已释放"), std::string::npos);
    EXPECT_NE(out.find("[XDMARxWorker] 退出 RX 主循环，资源已释放"), std::string::npos);
    EXPECT_NE(out.find("Runtime shutdown"), std::string::npos);
}

// The excerpt of an update carries the loopback's transmitted train (full
// scale 1.0, not the board's 16-bit scale).
bool carriesLoopbackTrain(const QList<QVariant>& update, const Samples& train)
{
    const Samples excerpt = update.at(0).value<RadarFramePtr>()->excerpt;
    if (excerpt.size() < 300)
        return false;
    for (std::size_t i = 0; i < 256; i += 17)
        if (std::abs(excerpt[i] - train[i]) > 0.1f)
            return false;
    return true;
}

TEST_F(SimulatedBoard, DeviceBoxSwitchesBetweenBoardAndLoopback)
{
    startSimulator({"--rate", "0", "--loopback-gain", "0.5", "--target",
                    std::to_string(kTargetDelay) + "," + std::to_string(kTargetDopplerHz) + ",0.25"});
    startRuntime();
    ASSERT_EQ(runtime->deviceCount(), 2);
    const Samples train = standardLfmPulseTrain();
    runtime->startSend(train);
    runtime->startReceive();
    ASSERT_FALSE(nextUpdateWithSignal().isEmpty()) << "the board delivered nothing";

    struct Step {
        int index;
        const char* device;
        std::vector<const char*> stopLines;  // the old device's directions, stopped first
    };
    const Step steps[] = {
        {1, "1_自回环模式", {"[XDMATxWorker] 停止数据发送...", "[XDMARxWorker] 停止数据接收..."}},
        {0, "0_Device", {"LoopTxWorker 停止数据接收...", "LoopRxWorker 停止数据接收..."}},
    };
    for (const Step& step : steps) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(runtime->selectDevice(step.index));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(runtime->currentDevice(), QString::fromUtf8(step.device));
        for (const char* line : step.stopLines)
            EXPECT_NE(out.find(line), std::string::npos) << step.device << ": missing " << line;

        runtime->startSend(train);
        runtime->startReceive();
        bool delivered = false;
        QElapsedTimer clock;
        clock.start();
        while (!delivered && clock.elapsed() < 15000) {
            const QList<QVariant> update = step.index == 0 ? nextUpdateWithSignal(2000) : QList<QVariant>();
            if (step.index == 0) {
                delivered = !update.isEmpty();
            } else {
                dataSpy->clear();
                if (dataSpy->wait(2000))
                    delivered = carriesLoopbackTrain(dataSpy->takeFirst(), train);
            }
        }
        EXPECT_TRUE(delivered) << step.device << " delivered nothing after the switch";
    }
    EXPECT_FALSE(runtime->selectDevice(2));
    EXPECT_FALSE(runtime->selectDevice(-1));
    EXPECT_EQ(runtime->currentDevice(), QStringLiteral("0_Device"));
}

// A board slow to answer its open: the device list is made and the board
// is current at once, the operator's calls are taken while it opens (and
// the status says so), and the board runs with them once it is open.
TEST_F(SimulatedBoard, BoardThatOpensSlowlyRunsWhatWasAskedOnceOpen)
{
    startSimulator({"--rate", "0", "--loopback-gain", "0.5", "--target",
                    std::to_string(kTargetDelay) + "," + std::to_string(kTargetDopplerHz) + ",0.25"});
    HeldOpen gate;
    startRuntime(gate.opener());
    QSignalSpy& opening = *openingSpy;
    ASSERT_TRUE(waitUntil([&] { return gate.begun() == 1; }));
    ASSERT_EQ(opening.count(), 1);
    EXPECT_EQ(opening.first().at(0).toString(), QStringLiteral("0_Device"));
    EXPECT_TRUE(opening.first().at(1).toBool());
    ASSERT_EQ(runtime->deviceCount(), 2);
    EXPECT_EQ(runtime->currentDevice(), QStringLiteral("0_Device"));
    EXPECT_EQ(runtime->boardReceiver(), nullptr);
    runtime->setRxChannel(2);
    runtime->startSend(standardLfmPulseTrain());
    runtime->startReceive();

    gate.release();
    ASSERT_TRUE(waitUntil([&] { return opening.count() == 2; }));
    EXPECT_EQ(opening.last().at(0).toString(), QStringLiteral("0_Device"));
    EXPECT_FALSE(opening.last().at(1).toBool());
    ASSERT_TRUE(runtime->boardReceiver());
    EXPECT_EQ(runtime->boardRxChannel(), 2);
    const QList<QVariant> update = nextUpdateWithSignal();
    ASSERT_FALSE(update.isEmpty()) << "the board delivered nothing after it opened";
    EXPECT_NEAR(meanReal(update.at(0).value<RadarFramePtr>()->excerpt), 2 * kChannelDcStep, kChannelDcStep / 4);
}

TEST_F(SimulatedBoard, BoardThatCannotBeOpenedLeavesTheLoopbackWorking)
{
    // A register node and nothing else: the board is listed, but its stream
    // nodes are missing, so it cannot be opened.
    ASSERT_TRUE(dir.isValid());
    QFile user(dir.filePath(QStringLiteral("xdma0_user")));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write(QByteArray(4096, '\0'));
    user.close();
    qputenv("ZELT_XDMA_DIR", dir.path().toLocal8Bit());

    registerSampleTypes();
    runtime = std::make_unique<Runtime>();
    QSignalSpy failSpy(runtime.get(), &Runtime::ui_deviceFailed);
    dataSpy = std::make_unique<QSignalSpy>(runtime.get(), &Runtime::frameReady);
    testing::internal::CaptureStderr();
    runtime->detectDevices();
    // The open runs on a thread of its own; its failure arrives through
    // this thread's event loop.
    const bool failed = failSpy.count() > 0 || failSpy.wait(15000);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failed);
    EXPECT_NE(err.find("[Runtime] kovra_open_device 失败"), std::string::npos);
    ASSERT_EQ(failSpy.count(), 1);
    EXPECT_EQ(failSpy.at(0).at(0).toString(), QStringLiteral("0_Device"));
    EXPECT_FALSE(failSpy.at(0).at(1).toString().isEmpty());
    EXPECT_EQ(runtime->currentDevice(), QStringLiteral("1_自回环模式"));

    const Samples train = standardLfmPulseTrain();
    runtime->startSend(train);
    runtime->startReceive();
    bool delivered = false;
    for (int i = 0; i < 40 && !delivered; ++i) {
        dataSpy->clear();
        if (dataSpy->wait(2000))
            delivered = carriesLoopbackTrain(dataSpy->takeFirst(), train);
    }
    EXPECT_TRUE(delivered);
}

// Waits, running the event loop, until `spy` has a signal and `holds` is
// true of what it recorded.
bool waitUntilSignalled(QSignalSpy& spy, const std::function<bool()>& holds, int boundMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (spy.isEmpty() || !holds()) {
        if (clock.elapsed() > boundMs)
            return false;
        spy.wait(100);
    }
    return true;
}

// A board that stops taking data while varnex transmits: the transmit lamp
// goes grey within a few seconds, the transmission still switched on.
TEST_F(SimulatedBoard, TransmitLampGoesOutWhenTheBoardStopsTakingData)
{
    startSimulator({"--stall-after", "300"});
    startRuntime();
    QSignalSpy txLampSpy(runtime.get(), &Runtime::ui_setTxLED);
    runtime->startSend(standardLfmPulseTrain());
    ASSERT_TRUE(txLampSpy.count() > 0 || txLampSpy.wait(5000));
    EXPECT_TRUE(txLampSpy.first().at(0).toBool());
    EXPECT_TRUE(waitUntilSignalled(txLampSpy, [&] { return !txLampSpy.last().at(0).toBool(); }))
        << txLampSpy.count() << " lamp changes, none to off";
}

// A board that goes away while varnex receives from it: killed outright, or
// stalled. The operator is told (a failure with text, the Rx lamp off) and
// shutdown still ends every thread without forced termination.
TEST_F(SimulatedBoard, BoardThatGoesAwayIsReportedAndShutsDownCleanly)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool kill;
    };
    const Case cases[] = {
        {"killed", {}, true},
        {"stalled", {"--stall-after", "300"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startSimulator(c.options);
        startRuntime();
        QSignalSpy failSpy(runtime.get(), &Runtime::ui_deviceFailed);
        QSignalSpy lampSpy(runtime.get(), &Runtime::ui_setRxLED);
        QSignalSpy txLampSpy(runtime.get(), &Runtime::ui_setTxLED);
        runtime->startSend(standardLfmPulseTrain());
        runtime->startReceive();
        if (c.kill) {
            ASSERT_FALSE(nextUpdateWithSignal().isEmpty());
            sim->kill_now();
        }
        ASSERT_TRUE(failSpy.count() > 0 || failSpy.wait(15000)) << "no failure reported";
        EXPECT_EQ(failSpy.at(0).at(0).toString(), QStringLiteral("0_Device"));
        ASSERT_GE(lampSpy.count(), 2);
        EXPECT_FALSE(lampSpy.last().at(0).toBool());
        // The board takes nothing any more: the transmit lamp goes out too,
        // though the operator has not stopped sending.
        EXPECT_TRUE(waitUntilSignalled(txLampSpy, [&] { return !txLampSpy.last().at(0).toBool(); }))
            << "transmit lamp still on";

        testing::internal::CaptureStdout();
        runtime->shutdown();
        testing::internal::GetCapturedStdout();
        EXPECT_STREQ(workerStateName(runtime->boardReceiver()->lifecycle().state()), "stopped");
        runtime.reset();
        dataSpy.reset();
        deviceSpy.reset();
        sim.reset();
    }
}

}  // namespace
