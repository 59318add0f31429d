// The pipeline on the eight channels of one block built from physics: the
// direct path and point targets reach channel c turned by 2 pi c s sin(az),
// each channel through its own gain, with seeded noise. Targets land at
// their azimuths, the direct path the frame keeps measures the channels'
// errors back, and the calibration puts the angles right again.

#include "array_scene.h"
#include "pipeline.h"
#include "radar_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using namespace radar_scene;

struct ArrayTarget {
    int delay;
    double dopplerHz;
    double amplitude;
    double azimuthDeg;
};

// One block per channel: the direct path (broadside: the same on every
// channel) plus the targets' echoes turned by their azimuths, times the
// channel's gain, plus noise where the chain reads.
std::array<std::vector<cf>, NUM_CHANNELS> arrayBlocks(const std::vector<ArrayTarget>& targets, float sigma,
                                                      std::uint64_t seed,
                                                      const array_scene::ChannelErrors& errors = {})
{
    std::vector<std::vector<cf>> echo;
    for (const ArrayTarget& t : targets)
        echo.push_back(echoes({{t.delay, t.dopplerHz, t.amplitude}}, false));
    std::array<std::vector<cf>, NUM_CHANNELS> blocks;
    NoiseSource noise(seed);
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        std::vector<cf> block = train();
        for (std::size_t t = 0; t < targets.size(); ++t) {
            const cf turn = std::polar(1.0f, static_cast<float>(array_model::phaseStep(targets[t].azimuthDeg, 0.5) * c));
            for (std::size_t n = 0; n < block.size(); ++n)
                block[n] += turn * echo[t][n];
        }
        const cf gain(errors.gain(c));
        for (cf& s : block)
            s *= gain;
        addReadNoise(block, sigma, noise);
        blocks[static_cast<std::size_t>(c)] = std::move(block);
    }
    return blocks;
}

class PipelineArray : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pipeline_ = std::make_unique<Pipeline>(); }
    static void TearDownTestSuite() { pipeline_.reset(); }

    static RadarFrame run(const std::array<std::vector<cf>, NUM_CHANNELS>& blocks)
    {
        PipelineInput in{blocks[2], references(), "array scene", 2};
        for (int c = 0; c < NUM_CHANNELS; ++c)
            in.channels[static_cast<std::size_t>(c)] = &blocks[static_cast<std::size_t>(c)];
        RadarFrame frame;
        pipeline_->process(in, frame);
        return frame;
    }

    // Cells over threshold at Pfa 1e-3 over the frames `make` gives for
    // seeds 0, 1, ..., as a ratio to that probability; each frame must have
    // been taken for `looks` looks.
    static double crossingRatio(int frames, const std::function<RadarFrame(std::uint64_t)>& make, int looks)
    {
        CfarConfig config;
        config.pfa = 1e-3;
        pipeline_->setDetection(config);
        long long over = 0, cells = 0;
        for (int m = 0; m < frames; ++m) {
            const RadarFrame frame = make(static_cast<std::uint64_t>(m));
            EXPECT_EQ(frame.looks, looks);
            over += frame.cellsOverThreshold;
            cells += 128 * 256;
        }
        pipeline_->setDetection(CfarConfig());
        return static_cast<double>(over) / cells / 1e-3;
    }

    static std::unique_ptr<Pipeline> pipeline_;
};
std::unique_ptr<Pipeline> PipelineArray::pipeline_;

// The detection in a target's cell, or null.
const Detection* at(const RadarFrame& f, int delay, int row)
{
    for (const Detection& d : f.detections)
        if (std::abs(d.rangeBin - delay) <= 1 && std::abs(d.dopplerRow - row) <= 1)
            return &d;
    return nullptr;
}

double beamPeakDeg(const RadarFrame& f)
{
    const auto peak = std::max_element(f.beamDb.begin(), f.beamDb.end());
    return f.beamGridDeg[static_cast<std::size_t>(peak - f.beamDb.begin())];
}

// A target well over the noise (over 30 dB in its cell) lands within a
// degree of its azimuth with either estimator, and the frame's beam pattern
// peaks there; the map the detector read is the channels' mean power.
TEST_F(PipelineArray, TargetsLandAtTheirAzimuths)
{
    for (doa::Method method : {doa::Method::Bartlett, doa::Method::Music}) {
        AngleConfig angle;
        angle.method = method;
        pipeline_->setAngle(angle);
        for (double azimuth : {-60.0, -20.0, 0.0, 35.0, 60.0}) {
            const RadarFrame f = run(arrayBlocks({{37, 937.5, 0.05, azimuth}}, 0.01f, 11));
            ASSERT_EQ(f.arrayChannels, NUM_CHANNELS);
            const Detection* d = at(f, 37, 160);
            ASSERT_NE(d, nullptr) << doa::methodName(method) << " " << azimuth;
            EXPECT_GT(d->snr_db, 30.0);
            ASSERT_TRUE(d->hasAzimuth);
            EXPECT_NEAR(d->azimuth_deg, azimuth, 1.0) << doa::methodName(method);
            ASSERT_EQ(f.snapshots.size(), f.detections.size());
            ASSERT_EQ(f.beamDetection, 0);
            EXPECT_NEAR(beamPeakDeg(f), f.detections[0].azimuth_deg, 1.0);
            EXPECT_EQ(f.directPath.size(), 256u);
        }
    }
    pipeline_->setAngle(AngleConfig());
}

// Two targets in different cells keep their own angles.
TEST_F(PipelineArray, TargetsInOtherCellsKeepTheirOwnAngles)
{
    const RadarFrame f = run(arrayBlocks({{37, 937.5, 0.05, -25.0}, {60, -1500.0, 0.05, 40.0}}, 0.01f, 12));
    const Detection* a = at(f, 37, 160);
    const Detection* b = at(f, 60, 128 - 51);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(a->azimuth_deg, -25.0, 1.0);
    EXPECT_NEAR(b->azimuth_deg, 40.0, 1.0);
}

// Channel errors of up to 30 degrees and 3 dB, on a ramp of 20 degrees a
// channel: the direct path of the frame (20 dB SNR per sample) measures
// them back within a degree and a fifth of a decibel RMS. Without the
// calibration the target sits where the errors' phases turn it (their
// least-squares slope over the channels, what Bartlett's beam follows);
// with it, at its azimuth.
TEST_F(PipelineArray, TheDirectPathCalibratesTheChannels)
{
    const float sigma = static_cast<float>(std::sqrt(0.01 / 2));  // per part: 20 dB below the direct path
    for (std::uint64_t seed : {21u, 22u, 23u}) {
        array_scene::ChannelErrors errors = array_scene::randomErrors(seed, 3.0, 30.0);
        for (int c = 0; c < NUM_CHANNELS; ++c)
            errors.phaseDeg[static_cast<std::size_t>(c)] += 20.0 * c;
        const auto withErrors = arrayBlocks({{37, 937.5, 0.3, 20.0}}, sigma, seed, errors);
        pipeline_->clearCalibration();
        const RadarFrame raw = run(withErrors);
        ASSERT_EQ(raw.directPath.size(), 256u);
        GainEstimate details;
        const ChannelCalibration measured =
            estimateReceiveCalibration(raw.directPath, 2600e6, std::chrono::system_clock::now(), &details);
        ASSERT_TRUE(details.error.empty()) << details.error;
        ChannelCalibration truth;
        for (int c = 0; c < NUM_CHANNELS; ++c) {
            truth.gainDb[static_cast<std::size_t>(c)] = errors.gainDb[static_cast<std::size_t>(c)];
            truth.phaseDeg[static_cast<std::size_t>(c)] = errors.phaseDeg[static_cast<std::size_t>(c)];
        }
        const CalibrationResidual residual = compareCalibrations(measured, truth);
        EXPECT_LE(residual.phaseRmsDeg, 1.0) << seed;
        EXPECT_LE(residual.gainRmsDb, 0.2) << seed;

        pipeline_->setCalibration(measured);
        const RadarFrame corrected = run(withErrors);
        pipeline_->clearCalibration();
        const Detection* before = at(raw, 37, 160);
        const Detection* after = at(corrected, 37, 160);
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        EXPECT_TRUE(corrected.calibrated);
        EXPECT_NEAR(after->azimuth_deg, 20.0, 1.0) << seed;
        // The errors' phases, least-squares fitted with a line over the
        // channels, move the beam by that slope: where Bartlett points.
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (int c = 0; c < NUM_CHANNELS; ++c) {
            const double y = errors.phaseDeg[static_cast<std::size_t>(c)] * M_PI / 180.0;
            sx += c;
            sy += y;
            sxx += c * c;
            sxy += c * y;
        }
        const double slope = (NUM_CHANNELS * sxy - sx * sy) / (NUM_CHANNELS * sxx - sx * sx);
        const double predicted =
            std::asin(std::sin(20.0 * M_PI / 180.0) + slope / M_PI) * 180.0 / M_PI;
        EXPECT_NEAR(before->azimuth_deg, predicted, 0.5) << seed;
        EXPECT_GT(std::abs(predicted - 20.0), 2.0) << seed;
    }
}

// Noise alone on all eight channels: the detector reads their mean power,
// cells of eight looks, and still crosses near the set rate (twenty maps,
// 655,360 cells, 655 crossings expected; 1.33 times that measured over
// forty). Thresholds for one look would give next to none.
TEST_F(PipelineArray, NoiseAloneCrossesAtTheSetFalseAlarmRate)
{
    const double ratio =
        crossingRatio(20, [](std::uint64_t seed) { return run(arrayBlocks({}, 0.01f, 500 + seed)); }, NUM_CHANNELS);
    EXPECT_GT(ratio, 0.8);
    EXPECT_LT(ratio, 1.6);
}

// Channels that carry the same noise (a common interferer) are one look,
// not eight: their mean power is the noise of one channel, and thresholds
// for eight looks would cross all over it.
TEST_F(PipelineArray, ChannelsOfTheSameNoiseCountAsOneLook)
{
    const double ratio = crossingRatio(
        10,
        [](std::uint64_t seed) {
            std::vector<cf> block = train();
            NoiseSource noise(700 + seed);
            addReadNoise(block, 0.01f, noise);
            std::array<std::vector<cf>, NUM_CHANNELS> blocks;
            blocks.fill(block);
            return run(blocks);
        },
        1);
    EXPECT_GT(ratio, 0.6);
    EXPECT_LT(ratio, 1.5);
}

}  // namespace
