#include "block_source.h"
#include "message_log.h"
#include "runtime.h"
#include "signal_buffer.h"
#include "wait_until.h"
#include "waveform.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <complex>
#include <memory>
#include <vector>

namespace {

using Samples = std::vector<std::complex<float>>;

const QString kLoopbackName = QStringLiteral("0_自回环模式");

struct Captured {
    std::string out, err;
};

class LoopbackRuntime : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSampleTypes();
        runtime = std::make_unique<Runtime>();
        deviceSpy = std::make_unique<QSignalSpy>(runtime.get(), &Runtime::ui_deviceDetected);
        dataSpy = std::make_unique<QSignalSpy>(runtime.get(), &Runtime::frameReady);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        runtime->detectDevices();
        listing.out = testing::internal::GetCapturedStdout();
        listing.err = testing::internal::GetCapturedStderr();
    }

    void TearDown() override
    {
        runtime->shutdown();
        dataSpy.reset();
        deviceSpy.reset();
        runtime.reset();
    }

    // Waits for the next update emitted after the call.
    QList<QVariant> nextUpdate()
    {
        dataSpy->clear();
        if (!dataSpy->wait(3000))
            return {};
        return dataSpy->takeFirst();
    }

    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<QSignalSpy> deviceSpy, dataSpy;
    Captured listing;
};

TEST_F(LoopbackRuntime, ListsOnlyTheLoopbackDeviceWithoutABoard)
{
    QCoreApplication::processEvents();
    ASSERT_EQ(deviceSpy->count(), 1);
    EXPECT_EQ(deviceSpy->at(0).at(0).toString(), kLoopbackName);
    EXPECT_EQ(runtime->currentDevice(), kLoopbackName);
    ASSERT_EQ(runtime->rfConfigs().size(), 1);
    EXPECT_EQ(runtime->rfConfigs()[0].gain, 30.0);
    EXPECT_EQ(runtime->rfConfigs()[0].antenna, QStringLiteral("RX1"));
    EXPECT_NE(listing.out.find("添加自回环模式设备: 0_自回环模式"), std::string::npos);
    EXPECT_NE(listing.err.find("未检测到 XDMA 设备"), std::string::npos);
}

// Updates come on the runtime's 200 ms tick, never faster, however idle:
// consecutive frames' wall-clock stamps lie at least most of a period apart.
TEST_F(LoopbackRuntime, EmitsAnUpdateAboutEveryTwoHundredMilliseconds)
{
    dataSpy->clear();
    ASSERT_TRUE(waitUntil([&] { return dataSpy->count() >= 5; }));
    // Idle updates hand on one frame again; a fresh one each time needs blocks.
    runtime->startSend(standardLfmPulseTrain());
    runtime->startReceive();
    std::vector<RadarFramePtr> fresh;
    ASSERT_TRUE(waitUntil([&] {
        while (!dataSpy->isEmpty()) {
            const RadarFramePtr f = dataSpy->takeFirst().at(0).value<RadarFramePtr>();
            if (fresh.empty() || f->serial != fresh.back()->serial)
                fresh.push_back(f);
        }
        return fresh.size() >= 4;
    }));
    // Each frame is stamped as its update begins: an update that a busy
    // thread begins late makes the next gap short (the timer keeps its
    // beat), so the mean gap is the update period.
    const auto meanGap = (fresh.back()->time - fresh.front()->time) / static_cast<int>(fresh.size() - 1);
    EXPECT_GE(meanGap, std::chrono::milliseconds(150));
    const RadarFramePtr frame = fresh.back();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->excerpt.size(), 4096u);
    EXPECT_EQ(frame->views.rdMapDb.size(), 128u * 256u);
    EXPECT_EQ(frame->map.power.size(), 128u * 256u);
    EXPECT_EQ(frame->source, runtime->currentDevice().toStdString());
    EXPECT_GE(frame->serial, 1u);
}

TEST_F(LoopbackRuntime, TransmittedTrainComesBackThroughTheLoopback)
{
    const Samples train = standardLfmPulseTrain();
    runtime->startSend(train);
    runtime->startReceive();
    // The first updates may still carry zero blocks; wait for the train.
    bool sawTrain = false;
    for (int i = 0; i < 15 && !sawTrain; ++i) {
        const QList<QVariant> update = nextUpdate();
        ASSERT_FALSE(update.isEmpty());
        const RadarFramePtr frame = update.at(0).value<RadarFramePtr>();
        ASSERT_TRUE(frame);
        const Samples& excerpt = frame->excerpt;
        ASSERT_EQ(excerpt.size(), 4096u);
        sawTrain = std::abs(excerpt[10] - train[10]) < 0.1f && std::abs(excerpt[10]) > 0.5f;
        if (sawTrain) {
            for (int k = 0; k < 4096; k += 97)
                EXPECT_LT(std::abs(excerpt[k] - train[k]), 0.1f) << "sample " << k;
            // Loopback has no delay: every raw echo sample lies inside the chirp.
            EXPECT_NEAR(frame->views.rawAt(5, 17), 1.0, 0.1);
        }
    }
    EXPECT_TRUE(sawTrain);
    EXPECT_EQ(runtime->currentReferences().refSpectrum128.size(), 128u);
}

TEST_F(LoopbackRuntime, ReceptionStopsAtTheRuntimeNotTheQueue)
{
    const Samples train = standardLfmPulseTrain();
    runtime->startSend(train);
    runtime->startReceive();
    ASSERT_TRUE(waitUntil([&] {
        const QList<QVariant> update = nextUpdate();
        return !update.isEmpty() && std::abs(update.at(0).value<RadarFramePtr>()->excerpt[10]) > 0.5f;
    })) << "reception never started";
    testing::internal::CaptureStdout();
    runtime->stopSend();
    runtime->stopReceive();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("停止数据发送..."), std::string::npos);
    EXPECT_NE(out.find("停止数据接收..."), std::string::npos);
    // After the stop the idle receiver hands over zero blocks again.
    bool sawZero = false;
    for (int i = 0; i < 15 && !sawZero; ++i) {
        const QList<QVariant> update = nextUpdate();
        ASSERT_FALSE(update.isEmpty());
        sawZero = update.at(0).value<RadarFramePtr>()->excerpt[10] == std::complex<float>(0, 0);
    }
    EXPECT_TRUE(sawZero);
}

TEST_F(LoopbackRuntime, ShortBlockWarnsAndEmitsNothing)
{
    MessageLog log;
    runtime->startSend(Samples(3000, {0.25f, 0.0f}));
    runtime->startReceive();
    const QString warning = QStringLiteral("rx_signal_std too short!");
    // Once the 3000-sample blocks replace the zero block, updates warn instead.
    ASSERT_TRUE(waitUntil([&] { return log.countWarnings(warning) >= 1; }));
    dataSpy->clear();
    const int warningsBefore = log.countWarnings(warning);
    ASSERT_TRUE(waitUntil([&] { return log.countWarnings(warning) - warningsBefore >= 2; }));
    EXPECT_EQ(dataSpy->count(), 0);
}

TEST_F(LoopbackRuntime, ShutdownWhileWaitingForDataEndsEveryWorkerCleanly)
{
    runtime->startReceive();  // nothing sent: the receiver waits in the queue
    ASSERT_TRUE(waitUntil([&] { return runtime->loopSignalBuffer()->waitingReaders() > 0; }));
    testing::internal::CaptureStdout();
    runtime->shutdown();
    const std::string out = testing::internal::GetCapturedStdout();
    // Each loop prints its farewell only when it ends by itself.
    std::size_t farewells = 0;
    for (std::size_t at = out.find("数据收发任务完成。"); at != std::string::npos;
         at = out.find("数据收发任务完成。", at + 1))
        ++farewells;
    EXPECT_EQ(farewells, 2u);
    EXPECT_NE(out.find("Runtime shutdown"), std::string::npos);
}

// Idle, no block arrives between updates: the result is handed over again,
// not computed anew, and a new transmission's references make it fresh.
TEST_F(LoopbackRuntime, UpdatesWithoutNewDataHandOverTheSameResult)
{
    QList<QVariant> first = nextUpdate();
    QList<QVariant> second = nextUpdate();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    // The zero block of the idle receiver may land between the first two.
    auto frame = [](const QList<QVariant>& update) { return update.at(0).value<RadarFramePtr>(); };
    if (frame(first) != frame(second)) {
        first = second;
        second = nextUpdate();
        ASSERT_FALSE(second.isEmpty());
    }
    EXPECT_EQ(frame(first), frame(second));

    testing::internal::CaptureStdout();
    runtime->startSend(standardLfmPulseTrain());
    runtime->stopSend();
    testing::internal::GetCapturedStdout();
    const QList<QVariant> third = nextUpdate();
    ASSERT_FALSE(third.isEmpty());
    EXPECT_NE(frame(second), frame(third));
}

// A source that never delivers, as an idle device.
class QuietSource : public BlockSource {
public:
    explicit QuietSource(const QString& name) : BlockSource(name) {}
    bool launch(QString&) override
    {
        setLaunched(true);
        return true;
    }
    void startSend(const std::vector<std::complex<float>>&) override {}
    void stopSend() override {}
    void startReceive() override {}
    void stopReceive() override {}
    void stopThreads() override {}
};

TEST_F(LoopbackRuntime, ABlockCountsOnlyForTheDeviceThatWasCurrentWhenItCame)
{
    EXPECT_FALSE(runtime->hasBlockFromCurrentSource()) << "the block the runtime starts with is not received";
    runtime->getLoopRxData(Samples(Runtime::kBlockLength));
    EXPECT_FALSE(runtime->hasBlockFromCurrentSource()) << "the idle loopback's silence is not received";
    runtime->getLoopRxData(Samples(Runtime::kBlockLength, {1.0f, 0.0f}));
    EXPECT_TRUE(runtime->hasBlockFromCurrentSource());

    testing::internal::CaptureStdout();
    const int quiet = runtime->addSource(std::make_unique<QuietSource>(QStringLiteral("quiet")));
    ASSERT_TRUE(runtime->selectDevice(quiet));
    EXPECT_FALSE(runtime->hasBlockFromCurrentSource()) << "the newest block is the old device's";
    ASSERT_TRUE(runtime->selectDevice(0));
    EXPECT_FALSE(runtime->hasBlockFromCurrentSource()) << "nothing came since the device became current again";
    runtime->removeSource(quiet);
    testing::internal::GetCapturedStdout();
}

TEST(RuntimeWithoutDevices, ShutdownOnlyReports)
{
    Runtime runtime;
    testing::internal::CaptureStdout();
    runtime.shutdown();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Runtime shutdown\n");
}

TEST(RuntimeWithoutDevices, ReferencesStartAsZeros)
{
    Runtime runtime;
    const RangeDopplerReferences refs = runtime.currentReferences();
    ASSERT_EQ(refs.refSpectrum4096.size(), 4096u);
    for (const auto& v : refs.refSpectrum4096)
        ASSERT_EQ(v, std::complex<float>(0, 0));
}

}  // namespace
