// The whole pipeline on blocks built from physics: targets at known delays,
// Doppler shifts and SNRs land as one detection each where physics puts
// them, and noise alone crosses the threshold as often as the set
// false-alarm probability says.

#include "pipeline.h"
#include "radar_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace radar_scene;

constexpr double c = 299792458.0;
constexpr double kMetresPerBin = c / (2 * 30.72e6);
constexpr double kHertzPerRow = 7500.0 / 256;
constexpr float kSigma = 0.01f;

double velocityOf(double dopplerHz, double carrierHz = 2600e6) { return dopplerHz * c / (2 * carrierHz); }

class PipelineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pipeline_ = std::make_unique<Pipeline>(); }
    static void TearDownTestSuite() { pipeline_.reset(); }

    static RadarFrame run(const std::vector<cf>& block, Pipeline& p = *pipeline_)
    {
        RadarFrame frame;
        p.process({block, references(), "scene", 3}, frame);
        return frame;
    }

    // Mean noise power of a Doppler row's cells, from noise-only blocks.
    static double noiseAtRow(int row)
    {
        double sum = 0.0;
        int n = 0;
        for (std::uint64_t seed = 900; seed < 904; ++seed) {
            const RadarFrame f = run(scene({}, kSigma, seed));
            for (int r = 0; r < 128; ++r, ++n)
                sum += f.map.at(r, row);
        }
        return sum / n;
    }

    // The amplitude that puts a target `snrDb` over the noise of its cell.
    static double amplitudeFor(int delay, double dopplerHz, int row, double snrDb)
    {
        const RadarFrame f = run(echoes({{delay, dopplerHz, 0.1}}));
        const double gain = f.map.at(delay, row) / 0.01;
        return std::sqrt(std::pow(10.0, snrDb / 10.0) * noiseAtRow(row) / gain);
    }

    static std::unique_ptr<Pipeline> pipeline_;
};
std::unique_ptr<Pipeline> PipelineTest::pipeline_;

struct TargetCase {
    int delay;
    double dopplerHz;
};

void PrintTo(const TargetCase& t, std::ostream* os) { *os << "range bin " << t.delay << ", " << t.dopplerHz << " Hz"; }

class PointTarget : public PipelineTest, public ::testing::WithParamInterface<TargetCase> {};

// At 20 dB over its cell's noise a target is one detection in its cell, its
// range and velocity within half a cell of the truth.
TEST_P(PointTarget, IsOneDetectionAtItsRangeAndVelocity)
{
    const TargetCase t = GetParam();
    const int row = 128 + static_cast<int>(std::lround(t.dopplerHz / kHertzPerRow)) % 256;
    const double amplitude = amplitudeFor(t.delay, t.dopplerHz, (row + 256) % 256, 20.0);
    const RadarFrame frame = run(scene({{t.delay, t.dopplerHz, amplitude}}, kSigma, 42 + t.delay));
    ASSERT_EQ(frame.detections.size(), 1u);
    const Detection& d = frame.detections[0];
    // Far out the response is a flat top a few bins wide; its strongest bin
    // may be a neighbour, the refined range is not.
    EXPECT_LE(std::abs(d.rangeBin - t.delay), t.delay < 60 ? 0 : 1);
    EXPECT_EQ(d.dopplerRow, (row + 256) % 256);
    EXPECT_NEAR(d.range_m, t.delay * kMetresPerBin, 0.5 * kMetresPerBin);
    // Row 0 holds -3750 Hz, which is also +3750 Hz: the edge rows are ambiguous.
    double velocity = d.velocity_mps;
    if (std::abs(t.dopplerHz) > 3700 && velocity * t.dopplerHz < 0)
        velocity += (t.dopplerHz > 0 ? 1 : -1) * velocityOf(7500.0);
    EXPECT_NEAR(velocity, velocityOf(t.dopplerHz), 0.5 * velocityOf(kHertzPerRow));
    // The broad far response reaches into the training cells and raises the
    // noise estimate there.
    EXPECT_NEAR(d.snr_db, 20.0, t.delay < 60 ? 4.0 : 8.0);
    EXPECT_EQ(frame.channel, 3);
    EXPECT_EQ(frame.source, "scene");
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, PointTarget,
    ::testing::Values(TargetCase{37, 937.5}, TargetCase{20, -1875.0}, TargetCase{60, 2812.5},
                      TargetCase{5, -3281.25}, TargetCase{80, 468.75},
                      // Doppler rows 0 and 255, where the window wraps round.
                      TargetCase{30, -3750.0}, TargetCase{45, 3720.703125},
                      // Next to the direct path, and far out where each pulse's
                      // window holds little of the echo.
                      TargetCase{1, 1406.25}, TargetCase{90, -937.5}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(PipelineTest, CloseTargetsAreTwoDetections)
{
    struct Case {
        const char* name;
        Target a, b;
    };
    const Case cases[] = {
        // Near the direct path, where each pulse's window holds the whole
        // echo and the range response is narrowest.
        {"5 range bins apart on one Doppler row", {10, 937.5, 0}, {15, 937.5, 0}},
        {"4 Doppler rows apart in one range bin", {30, 937.5, 0}, {30, 937.5 + 4 * kHertzPerRow, 0}},
    };
    for (const Case& k : cases) {
        Target a = k.a, b = k.b;
        a.amplitude = amplitudeFor(a.delay, a.dopplerHz, 160, 25.0);
        b.amplitude = a.amplitude;
        const RadarFrame frame = run(scene({a, b}, kSigma, 7));
        ASSERT_EQ(frame.detections.size(), 2u) << k.name;
        for (const Target& t : {a, b}) {
            const int row = 128 + static_cast<int>(std::lround(t.dopplerHz / kHertzPerRow));
            bool found = false;
            for (const Detection& d : frame.detections)
                found = found || (std::abs(d.rangeBin - t.delay) <= 1 && d.dopplerRow == row);
            EXPECT_TRUE(found) << k.name << ": nothing at range bin " << t.delay << ", row " << row;
        }
    }
}

TEST_F(PipelineTest, StrongTargetLeavesNoSidelobeGhosts)
{
    // 6 dB below the direct path, about 60 dB over the noise: its range
    // sidelobes along the Doppler row stand far above the noise.
    for (int delay : {10, 37, 64}) {
        const RadarFrame frame = run(scene({{delay, 937.5, 0.5}}, kSigma, 100 + delay));
        ASSERT_EQ(frame.detections.size(), 1u) << "range bin " << delay;
        EXPECT_EQ(frame.detections[0].rangeBin, delay);
    }
}

// A target closing at 54 m/s crosses a range bin every 90 ms, so one block
// in three holds it at two ranges, the step somewhere in its 256 pulses. The
// cell it leaves and the cell it enters are then on for only part of the
// pulses: their power spreads across Doppler until the target can fail its
// own threshold. Its range sidelobes on its Doppler row stand out of quiet
// cells all the same, and must not be reported as targets in its stead.
TEST_F(PipelineTest, TargetCrossingARangeBinLeavesNoSidelobeGhosts)
{
    const double dopplerHz = 937.5;
    for (int from : {20, 50, 80, 96, 110})
        for (int stepPulse : {64, 96, 128, 160, 192}) {
            const std::vector<cf> before = echoes({{from, dopplerHz, 0.25}});
            std::vector<cf> block = echoes({{from - 1, dopplerHz, 0.25}});
            std::copy(before.begin(), before.begin() + stepPulse * 4096, block.begin());
            NoiseSource noise(static_cast<std::uint64_t>(300 * from + stepPulse));
            addReadNoise(block, kSigma, noise);
            const RadarFrame frame = run(block);
            for (const Detection& d : frame.detections)
                EXPECT_TRUE(std::abs(d.rangeBin - from) <= 2 && std::abs(d.dopplerRow - 160) <= 1)
                    << "from range bin " << from << ", step at pulse " << stepPulse << ": detection at range bin "
                    << d.rangeBin << ", row " << d.dopplerRow << ", " << d.snr_db << " dB";
        }
}

TEST_F(PipelineTest, CentreFrequencySetsTheVelocity)
{
    const RadarFrame before = run(scene({{37, 937.5, 0.05}}, kSigma, 5));
    Pipeline other;
    CfarConfig config;
    config.carrierHz = 5200e6;
    other.setDetection(config);
    const RadarFrame after = run(scene({{37, 937.5, 0.05}}, kSigma, 5), other);
    ASSERT_EQ(before.detections.size(), 1u);
    ASSERT_EQ(after.detections.size(), 1u);
    EXPECT_NEAR(after.detections[0].velocity_mps, before.detections[0].velocity_mps / 2, 1e-9);
    EXPECT_EQ(after.carrierHz, 5200e6);
    EXPECT_EQ(after.serial, 1u);
    EXPECT_THROW(other.setDetection(CfarConfig{cfar::Method::CellAveraging, 2.0}), std::invalid_argument);
}

// Noise alone through the whole chain: the canceller shapes it across
// Doppler, the matched filter and the window correlate neighbouring cells,
// and still the cells over threshold come at the set rate.
TEST_F(PipelineTest, NoiseAloneCrossesAtTheSetFalseAlarmRate)
{
    CfarConfig config;
    config.pfa = 1e-3;
    Pipeline pipeline(config);
    NoiseBlocks blocks(kSigma, 2024);
    long long over = 0, cells = 0;
    for (int m = 0; m < 31; ++m) {  // 1,015,808 cells
        RadarFrame frame;
        pipeline.process({blocks.next(), references(), "noise", 0}, frame);
        over += frame.cellsOverThreshold;
        cells += 128 * 256;
    }
    const double ratio = static_cast<double>(over) / cells / 1e-3;
    EXPECT_GT(ratio, 0.7) << over << " crossings in " << cells << " cells";
    EXPECT_LT(ratio, 1.4) << over << " crossings in " << cells << " cells";
}

}  // namespace
