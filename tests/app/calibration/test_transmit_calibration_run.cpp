// The transmit calibration's sequence on frames built from physics: with
// transmit channel t alone on, receive channel 0's direct path on pulse n is
// h_t s_n plus noise, the same train s_n on every transmission. The
// sequence steps through the channels only on frames that came after the
// settling frames, and measures the injected transmit gains back.

#include "transmit_calibration_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace {

using cd = std::complex<double>;

struct Bench {
    std::mt19937 rng{5};
    std::array<cd, NUM_CHANNELS> gains{};
    std::vector<cd> train;  // s_n, one value a pulse
    double noise = 1e-4;

    Bench()
    {
        const double gainDb[NUM_CHANNELS] = {0, 1.5, -2.5, 0.7, 2.9, -1.2, -3.0, 0.4};
        const double phaseDeg[NUM_CHANNELS] = {0, 28, -17, 95, -140, 60, 12, -29};
        for (int t = 0; t < NUM_CHANNELS; ++t)
            gains[t] = std::polar(2.0 * std::pow(10.0, gainDb[t] / 20.0), phaseDeg[t] * M_PI / 180.0);
        std::uniform_real_distribution<double> phase(-M_PI, M_PI);
        for (int n = 0; n < 256; ++n)
            train.push_back(std::polar(1.0, phase(rng)));
    }

    // What transmit channel `on` alone gives (-1: every channel), as an
    // eight-channel frame; the other receive channels hear something else.
    // From pulse `from` on, channel `then` instead: a block that straddles
    // a change of factors.
    RadarFrame frame(std::uint64_t serial, int on, std::size_t from = ~std::size_t(0), int then = 0)
    {
        std::normal_distribution<double> g(0.0, std::sqrt(noise / 2));
        RadarFrame f;
        f.serial = serial;
        f.arrayChannels = NUM_CHANNELS;
        for (std::size_t n = 0; n < train.size(); ++n) {
            ChannelSnapshot s{};
            cd h = 0.0;
            const int now = n >= from ? then : on;
            for (int t = 0; t < NUM_CHANNELS; ++t)
                if (now < 0 || now == t)
                    h += gains[t];
            s[0] = std::complex<float>(h * train[n] + cd(g(rng), g(rng)));
            for (int c = 1; c < NUM_CHANNELS; ++c)
                s[c] = std::complex<float>(cd(g(rng), g(rng)));
            f.directPath.push_back(s);
        }
        return f;
    }
};

const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1800000000));

// Frames still carrying the previous factors (within the settling frames)
// are not taken, nor a block that straddles the change: each channel is
// measured once two frames after its settling agree, and the gains come
// back within a degree and a fifth of a decibel.
TEST(TransmitCalibrationSequence, StepsThroughTheChannelsAndMeasuresTheirGains)
{
    Bench bench;
    TransmitCalibrationSequence sequence(0, 3);
    sequence.start(10);
    ASSERT_TRUE(sequence.active());
    std::uint64_t serial = 10;
    int on = -1;  // what the board sends: everything, until the factors arrive
    RadarFrame single;  // a frame of one channel is passed over
    single.serial = 100;
    EXPECT_EQ(sequence.onFrame(single, 2.6e9, kNow), TransmitCalibrationSequence::Progress::Waiting);
    for (int expected = 0; expected < NUM_CHANNELS; ++expected) {
        ASSERT_EQ(sequence.step(), expected);
        const TransmitChannelWeights f = sequence.factors();
        for (int t = 0; t < NUM_CHANNELS; ++t)
            EXPECT_EQ(f[t], std::complex<float>(t == expected ? 1.0f : 0.0f));
        // Two frames of the old factors, one straddling the change, then
        // the new ones in steady state.
        using P = TransmitCalibrationSequence::Progress;
        for (int k = 0; k < 2; ++k)
            ASSERT_EQ(sequence.onFrame(bench.frame(++serial, on), 2.6e9, kNow), P::Waiting) << expected << " " << k;
        ASSERT_EQ(sequence.onFrame(bench.frame(++serial, on, 128, expected), 2.6e9, kNow), P::Waiting) << expected;
        on = expected;
        ASSERT_EQ(sequence.onFrame(bench.frame(++serial, on), 2.6e9, kNow), P::Waiting) << expected;
        // The same frame again (no new block) does not count twice.
        ASSERT_EQ(sequence.onFrame(bench.frame(serial, on), 2.6e9, kNow), P::Waiting) << expected;
        const P p = sequence.onFrame(bench.frame(++serial, on), 2.6e9, kNow);
        ASSERT_EQ(p, expected + 1 < NUM_CHANNELS ? P::NextChannel : P::Done) << expected << " " << sequence.problem();
    }
    EXPECT_FALSE(sequence.active());
    const ChannelCalibration& measured = sequence.result();
    EXPECT_EQ(measured.centreFrequencyHz, 2.6e9);
    for (int t = 1; t < NUM_CHANNELS; ++t) {
        const cd ratio = bench.gains[t] / bench.gains[0];
        EXPECT_NEAR(measured.gainDb[t], 20 * std::log10(std::abs(ratio)), 0.2) << t;
        EXPECT_NEAR(std::remainder(measured.phaseDeg[t] - std::arg(ratio) * 180 / M_PI, 360.0), 0.0, 1.0) << t;
    }
}

// Silence on every transmission: no two frames ever agree, so each channel
// is taken after the most frames it waits for; nothing to measure, said,
// and the calibration left at identity.
TEST(TransmitCalibrationSequence, NothingToMeasureFailsWithTheReason)
{
    Bench bench;
    for (cd& g : bench.gains)
        g = 0.0;
    bench.noise = 0.0;
    TransmitCalibrationSequence sequence(0, 1);
    sequence.start(0);
    TransmitCalibrationSequence::Progress p = TransmitCalibrationSequence::Progress::Waiting;
    std::uint64_t serial = 0;
    while (sequence.active() && serial < 200)
        p = sequence.onFrame(bench.frame(++serial, 0), 2.6e9, kNow);
    EXPECT_EQ(p, TransmitCalibrationSequence::Progress::Failed);
    EXPECT_LE(serial, static_cast<std::uint64_t>(NUM_CHANNELS * (1 + TransmitCalibrationSequence::kMaxCandidates)));
    EXPECT_FALSE(sequence.problem().empty());
    EXPECT_EQ(sequence.result().phaseDeg[3], 0.0);
}

}  // namespace
