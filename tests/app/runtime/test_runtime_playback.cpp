/*
 * Plays recorded capture folders through a Runtime and checks the frames that come out. Each test
 * writes sample files, named in the data_<stamp>_idx<n> form, into a fresh temporary folder. It
 * calls startPlayback on that folder, reads frames from frameReady through a QSignalSpy, and then
 * calls stopPlayback(0). Starting playback makes a playback device current, and stopping removes
 * it and hands back to the loopback device that detectDevices found in SetUp. A folder with
 * nothing playable is refused, and the device stays as it was.
 */
#include "echo_scene.h"
#include "block_source.h"
#include "runtime.h"
#include "sample_file.h"
#include "waveform.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <set>
#include <vector>

namespace {

using Samples = std::vector<std::complex<float>>;

// The loopback device's name as detectDevices lists it with no board; after playback ends the
// runtime must be back on this device.
const QString kLoopbackName = QStringLiteral("0_自回环模式");

using echo_scene::echoBlock;
using echo_scene::strongestRangeBin;

class RuntimePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test writes into this folder, so a folder that could not be created ends the test
        // here.
        ASSERT_TRUE(folder.isValid());
        registerSampleTypes();
        // Makes RDResult known to Qt's meta-type system, so it can be carried in QVariant and
        // queued signals.
        qRegisterMetaType<RDResult>("RDResult");
        runtime = std::make_unique<Runtime>();
        // Device detection prints a listing; both streams are captured and thrown away to keep the
        // test output quiet.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        runtime->detectDevices();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }

    void TearDown() override
    {
        // Shutdown prints as well; stdout stays captured until the runtime is destroyed and is
        // then discarded.
        testing::internal::CaptureStdout();
        runtime->shutdown();
        runtime.reset();
        testing::internal::GetCapturedStdout();
    }

    QTemporaryDir folder;
    std::unique_ptr<Runtime> runtime;
};

TEST_F(RuntimePlayback, TwoRecordedTargetsAlternateInTheResultAndReceptionComesBack)
{
    // The two files put their echo in different range bins, so a frame's strongest bin shows which
    // file it was computed from.
    constexpr int kNearBin = 20;
    constexpr int kFarBin = 70;
    ASSERT_TRUE(writeSampleFile(folder.filePath(QStringLiteral("data_20250220_164345_007_idx0.bin")).toStdString(),
                                echoBlock(kNearBin, 937.5)));
    ASSERT_TRUE(writeSampleFile(folder.filePath(QStringLiteral("data_20250220_164345_120_idx1.bin")).toStdString(),
                                echoBlock(kFarBin, 1875.0)));

    // The spy is attached before playback starts, so no early frame is missed.
    QSignalSpy updates(runtime.get(), &Runtime::frameReady);
    testing::internal::CaptureStdout();
    const bool started = runtime->startPlayback(folder.path());
    const QString device = runtime->currentDevice();
    std::vector<int> bins;
    // Collects the strongest range bin of up to 14 frames, and stops early if playback did not
    // start or no frame arrives within 3 s.
    for (int updatesSeen = 0; started && updatesSeen < 14 && updates.wait(3000); ++updatesSeen)
        bins.push_back(strongestRangeBin(*updates.takeFirst().at(0).value<RadarFramePtr>()));

    const bool stopped = runtime->stopPlayback(0);
    // Output is read only after the stop, so it holds both the start message and the end message
    // with the folder path.
    const std::string out = testing::internal::GetCapturedStdout();

    ASSERT_TRUE(started);
    EXPECT_TRUE(device.startsWith(QStringLiteral("回放: ")));
    ASSERT_GE(bins.size(), 10u);
    // The first update may still show the block from before the playback.
    const std::set<int> seen(bins.begin() + 2, bins.end());
    EXPECT_EQ(seen, (std::set<int>{kNearBin, kFarBin}));
    // Counts switches between neighbouring frames from bins[2] onward; with two files taking
    // turns, 4 or more changes over about 11 comparisons means the result follows the files and
    // does not stick to one.
    int changes = 0;
    for (std::size_t i = 3; i < bins.size(); ++i)
        changes += bins[i] != bins[i - 1];
    EXPECT_GE(changes, 4) << "the strongest cell follows the files in turn";

    // Stopping removes the playback device: the loopback is current again and the list is back to
    // one device.
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(runtime->isPlayingBack());
    EXPECT_EQ(runtime->currentDevice(), kLoopbackName);
    EXPECT_EQ(runtime->deviceCount(), 1);
    EXPECT_NE(out.find("[回放] 开始回放: " + folder.path().toStdString()), std::string::npos);
    EXPECT_NE(out.find("[回放] 回放结束: " + folder.path().toStdString()), std::string::npos);
}

// A recording of every receive channel: a target at 20 degrees reaches the
// half-wavelength array's channel c turned by 2 pi c 0.5 sin(20 deg), the
// direct path alike on all. Played back, the runtime runs the array on it:
// the angle measured from the eight, the views on the box's channel.
TEST_F(RuntimePlayback, AnEightChannelRecordingRunsTheArrayPipeline)
{
    constexpr int kBin = 30;
    constexpr double kAzimuthDeg = 20.0;
    const Samples tx = standardLfmPulseTrain();
    const Samples single = echoBlock(kBin, 937.5);
    // A fixed seed gives the same noise on every run.
    std::uint32_t seed = 12345;
    // A linear congruential step: the top 24 bits of the 32-bit state divided by 2^24 lie in [0,
    // 1), so after the shift and scale each noise part lies in [-0.01, 0.01).
    const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.02f;
    };
    // Only single minus tx is rotated, so the tx part is equal on every channel; the rotation is
    // 2π·c·0.5·sin 20°, about 1.07 rad per channel, so about 3.22 rad on channel 3.
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        const std::complex<float> turn =
            std::polar(1.0f, static_cast<float>(2 * M_PI * c * 0.5 * std::sin(kAzimuthDeg * M_PI / 180)));
        Samples channel(single.size());
        for (std::size_t n = 0; n < single.size(); ++n)
            channel[n] = tx[n] + (single[n] - tx[n]) * turn + std::complex<float>(noise(), noise());
        // One stamp and one index with a _ch<c> suffix, so the eight files are the channels of a
        // single block.
        const QString name = QStringLiteral("data_20250220_164345_007_idx0_ch%1.bin").arg(c);
        ASSERT_TRUE(writeSampleFile(folder.filePath(name).toStdString(), channel));
    }
    // Selects the channel that the views are built from; the frame has to report it back as
    // channel 3.
    runtime->rx_channel = 3;
    QSignalSpy updates(runtime.get(), &Runtime::frameReady);
    testing::internal::CaptureStdout();
    const bool started = runtime->startPlayback(folder.path());
    RadarFramePtr frame;
    // Keeps the first frame, from the third on, that came from the playback source and used all
    // NUM_CHANNELS channels; each frame gets up to 5 s to arrive.
    for (int seen = 0; started && seen < 10 && updates.wait(5000); ++seen) {
        const RadarFramePtr next = updates.takeFirst().at(0).value<RadarFramePtr>();
        if (runtime->hasBlockFromCurrentSource() && next->arrayChannels == NUM_CHANNELS && seen >= 2) {
            frame = next;
            break;
        }
    }
    runtime->stopPlayback(0);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started);
    ASSERT_TRUE(frame) << "no frame ran the array";
    EXPECT_EQ(frame->channel, 3);
    EXPECT_EQ(strongestRangeBin(*frame), kBin);
    // Several detections can share the target's bin, so the one with the highest SNR is taken.
    const Detection* target = nullptr;
    for (const Detection& d : frame->detections)
        if (d.rangeBin == kBin && (!target || d.snr_db > target->snr_db))
            target = &d;
    ASSERT_TRUE(target) << frame->detections.size() << " detections, none at the target";
    EXPECT_TRUE(target->hasAzimuth);
    EXPECT_NEAR(target->azimuth_deg, kAzimuthDeg, 2.0);
}

TEST_F(RuntimePlayback, AFolderWithoutCaptureFilesChangesNothing)
{
    // A 10-sample file with a capture name is not enough to play; startPlayback must say so on
    // stderr and refuse the folder.
    ASSERT_TRUE(writeSampleFile(folder.filePath(QStringLiteral("data_20250220_164345_007_idx0.bin")).toStdString(),
                                Samples(10)));
    testing::internal::CaptureStderr();
    const bool started = runtime->startPlayback(folder.path());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(started);
    EXPECT_FALSE(runtime->isPlayingBack());
    EXPECT_EQ(runtime->currentDevice(), kLoopbackName);
    EXPECT_EQ(runtime->deviceCount(), 1);
    EXPECT_NE(err.find("跳过"), std::string::npos);
    EXPECT_NE(err.find("没有可回放的采集文件"), std::string::npos);
    // With no playback running, stopPlayback reports false.
    EXPECT_FALSE(runtime->stopPlayback(0));
}

}  // namespace
