// Channel calibration from the direct path: injected gain and phase errors
// are measured back within the goal (1 degree, 0.2 dB RMS at 20 dB), their
// removal leaves nothing that a later block can see, angles without it are
// wrong by what the errors' phases predict and right with it, and the
// transmit side is measured and allowed for the same way.
//
// The direct path's snapshots are the cell of the direct path on each of a
// block's 256 pulses (after range compression): 256 snapshots, or 128 for
// the range window's samples of one pulse; the SNR is per channel and per
// snapshot, for a channel of unit gain.

#include "array_scene.h"
#include "calibration.h"
#include "doa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using array_scene::ChannelErrors;
using cf = std::complex<float>;
constexpr double kDeg = M_PI / 180.0;
const auto kMade = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));

// The direct path: one signal on every channel, turned by the channels'
// errors; the signal's own phase changes from snapshot to snapshot.
std::vector<ChannelSnapshot> directPath(const ChannelErrors& errors, int snapshots, double snrDb,
                                        std::uint64_t seed)
{
    radar_scene::NoiseSource rng(seed);
    std::vector<ChannelSnapshot> out;
    const double noise = array_scene::noisePowerForSnrDb(snrDb);
    for (int n = 0; n < snapshots; ++n) {
        const std::complex<double> s = std::polar(1.0, 0.37 * n * n);
        ChannelSnapshot x;
        for (int c = 0; c < NUM_CHANNELS; ++c)
            x[c] = cf(s * errors.gain(c) + array_scene::noise(rng, noise));
        out.push_back(x);
    }
    return out;
}

ChannelCalibration truth(const ChannelErrors& e)
{
    ChannelCalibration c;
    c.gainDb = e.gainDb;
    c.phaseDeg = e.phaseDeg;
    return c;
}

// The extremes of the range, alternating, and random draws within it.
std::vector<ChannelErrors> errorSets()
{
    std::vector<ChannelErrors> sets;
    ChannelErrors extreme;
    for (int c = 1; c < NUM_CHANNELS; ++c) {
        extreme.gainDb[c] = c % 2 ? 3.0 : -3.0;
        extreme.phaseDeg[c] = c % 3 == 0 ? 30.0 : -30.0;
    }
    sets.push_back(extreme);
    for (std::uint64_t seed = 1; seed <= 6; ++seed)
        sets.push_back(array_scene::randomErrors(seed, 3.0, 30.0));
    return sets;
}

TEST(Calibration, InjectedErrorsAreMeasuredBackWithinOneDegreeAndAFifthOfADecibel)
{
    int set = 0;
    for (const ChannelErrors& errors : errorSets()) {
        for (int snapshots : {128, 256}) {
            GainEstimate details;
            const ChannelCalibration measured = estimateReceiveCalibration(
                directPath(errors, snapshots, 20.0, 100 + set), 2.6e9, kMade, &details);
            ASSERT_EQ(details.error, "");
            const CalibrationResidual r = compareCalibrations(measured, truth(errors));
            EXPECT_LE(r.phaseRmsDeg, 1.0) << "set " << set << " N " << snapshots;
            EXPECT_LE(r.gainRmsDb, 0.2) << "set " << set << " N " << snapshots;
            // Noise alone, so well inside the goal: 1 / sqrt(2 N SNR) rad.
            EXPECT_LE(r.phaseRmsDeg, 3.0 / std::sqrt(2.0 * snapshots * 100.0) / kDeg);
            EXPECT_EQ(measured.centreFrequencyHz, 2.6e9);
            EXPECT_EQ(measured.made, kMade);
            EXPECT_EQ(measured.gainDb[0], 0.0);
            EXPECT_EQ(measured.phaseDeg[0], 0.0);
            EXPECT_EQ(validateCalibration(measured), "");
            // The eigenvalues see the SNR the channels have on average.
            double meanGain = 0.0;
            for (int c = 0; c < NUM_CHANNELS; ++c)
                meanGain += std::norm(errors.gain(c)) / NUM_CHANNELS;
            EXPECT_NEAR(details.snrDb, 20.0 + 10.0 * std::log10(meanGain), 1.0);
            EXPECT_LT(details.misfit, 0.02);
        }
        ++set;
    }
}

TEST(Calibration, AfterCorrectionALaterBlockShowsNothingLeftAndBeforeItShowsTheErrors)
{
    int set = 0;
    for (const ChannelErrors& errors : errorSets()) {
        const ChannelCalibration measured =
            estimateReceiveCalibration(directPath(errors, 256, 20.0, 200 + set), 2.6e9, kMade);
        const std::vector<ChannelSnapshot> later = directPath(errors, 256, 20.0, 300 + set);
        const CalibrationResidual left = residualAfterCorrection(measured, later);
        EXPECT_EQ(left.error, "");
        EXPECT_LE(left.phaseRmsDeg, 1.0) << set;
        EXPECT_LE(left.gainRmsDb, 0.2) << set;
        const CalibrationResidual raw = residualAfterCorrection(ChannelCalibration::identity(), later);
        for (int c = 1; c < NUM_CHANNELS; ++c) {
            EXPECT_NEAR(raw.phaseDeg[c], errors.phaseDeg[c], 1.5) << set << " channel " << c;
            EXPECT_NEAR(raw.gainDb[c], errors.gainDb[c], 0.3) << set << " channel " << c;
        }
        ++set;
    }
    const CalibrationResidual nothing = residualAfterCorrection(ChannelCalibration::identity(), {});
    EXPECT_NE(nothing.error, "");
}

TEST(Calibration, WithoutItAnglesTurnAsThePhaseRampPredictsAndWithItTheyAreRight)
{
    // A phase error growing by delta per channel looks like a plane wave's
    // own step: sin(apparent) = sin(true) + delta / (2 pi s).
    struct Case {
        double rampDeg, target;
    };
    const Case cases[] = {{10.0, 0.0}, {-15.0, 30.0}, {25.0, -20.0}, {8.0, 45.0}, {-20.0, -50.0}};
    AngleEstimator estimator;
    for (const Case& c : cases) {
        ChannelErrors errors;
        for (int ch = 0; ch < NUM_CHANNELS; ++ch) {
            errors.phaseDeg[ch] = c.rampDeg * ch;
            errors.gainDb[ch] = ch % 2 ? 1.5 : -1.0;
        }
        errors.gainDb[0] = 0.0;
        const ChannelCalibration measured = estimateReceiveCalibration(directPath(errors, 256, 20.0, 7), 2.6e9, kMade);
        radar_scene::NoiseSource rng(9);
        std::vector<ChannelSnapshot> echoes;
        for (int draw = 0; draw < 20; ++draw)
            echoes.push_back(
                array_scene::snapshot({{c.target, 1.0, 30.0 * draw}}, array_scene::noisePowerForSnrDb(30.0), rng, errors));
        const double predicted = std::asin(std::sin(c.target * kDeg) + c.rampDeg * kDeg / M_PI) / kDeg;
        AngleOutput raw, corrected;
        estimator.process({echoes}, raw);
        estimator.process({echoes, &measured}, corrected);
        for (std::size_t i = 0; i < echoes.size(); ++i) {
            EXPECT_NEAR(raw.azimuthDeg[i], predicted, 1.0) << "ramp " << c.rampDeg << " target " << c.target;
            EXPECT_NEAR(corrected.azimuthDeg[i], c.target, 1.0) << "ramp " << c.rampDeg << " target " << c.target;
        }
        EXPECT_GT(std::abs(predicted - c.target), 2.5);  // the case shows something
    }
}

TEST(Calibration, WithoutItIrregularErrorsTurnAnglesByTheirPhasesFittedSlopeAndWithItTheyAreRight)
{
    // To first order a single target's beam peak moves by the least-squares
    // slope of the errors' phases over the channels, each counted by its
    // power, the same shift the ramp above makes exactly.
    AngleEstimator estimator;
    int set = 0;
    for (const ChannelErrors& errors : errorSets()) {
        double w = 0.0, wc = 0.0;
        for (int c = 0; c < NUM_CHANNELS; ++c) {
            w += std::norm(errors.gain(c));
            wc += std::norm(errors.gain(c)) * c;
        }
        const double mean = wc / w;
        double num = 0.0, den = 0.0;
        for (int c = 0; c < NUM_CHANNELS; ++c) {
            num += std::norm(errors.gain(c)) * (c - mean) * errors.phaseDeg[c];
            den += std::norm(errors.gain(c)) * (c - mean) * (c - mean);
        }
        const double slopeDeg = num / den;
        const ChannelCalibration measured =
            estimateReceiveCalibration(directPath(errors, 256, 20.0, 400 + set), 2.6e9, kMade);
        radar_scene::NoiseSource rng(11);
        for (double target : {-35.0, 0.0, 20.0}) {
            std::vector<ChannelSnapshot> echo = {
                array_scene::snapshot({{target, 1.0, 0.0}}, array_scene::noisePowerForSnrDb(30.0), rng, errors)};
            AngleOutput raw, corrected;
            estimator.process({echo}, raw);
            estimator.process({echo, &measured}, corrected);
            const double predicted = std::asin(std::sin(target * kDeg) + slopeDeg * kDeg / M_PI) / kDeg;
            EXPECT_NEAR(raw.azimuthDeg[0], predicted, 1.0) << "set " << set << " target " << target;
            EXPECT_NEAR(corrected.azimuthDeg[0], target, 1.0) << "set " << set << " target " << target;
        }
        ++set;
    }
}

TEST(Calibration, TransmitGainsAreMeasuredOneChannelAtATimeAndSteerTheRadiatedBeam)
{
    array_model::ArrayFactor af({0.5, 0.25});
    int set = 0;
    for (const ChannelErrors& tx : errorSets()) {
        // Transmit channel t alone, heard on one receive channel whose own
        // gain and the coupling's are common to every t.
        const std::complex<double> common = std::polar(0.7, 1.1);
        radar_scene::NoiseSource rng(500 + set);
        const double noise = array_scene::noisePowerForSnrDb(20.0);
        std::array<std::vector<cf>, NUM_CHANNELS> heard;
        for (int t = 0; t < NUM_CHANNELS; ++t)
            for (int n = 0; n < 256; ++n)
                heard[t].push_back(cf(common * tx.gain(t) * std::polar(1.0, 0.21 * n) + array_scene::noise(rng, noise)));
        GainEstimate details;
        const ChannelCalibration measured = estimateTransmitCalibration(heard, 2.6e9, kMade, &details);
        ASSERT_EQ(details.error, "");
        const CalibrationResidual r = compareCalibrations(measured, truth(tx));
        EXPECT_LE(r.phaseRmsDeg, 1.0) << set;
        EXPECT_LE(r.gainRmsDb, 0.2) << set;

        array_model::Weights trueGains;
        for (int t = 0; t < NUM_CHANNELS; ++t)
            trueGains[t] = tx.gain(t);
        for (double steer : {-30.0, 0.0, 40.0}) {
            const array_model::Weights radiated =
                array_model::radiatedWeights(array_model::transmitWeights(steer, 0.5, measured.gains()), trueGains);
            std::vector<double> db;
            af.process(radiated, db);
            const auto top = std::max_element(db.begin(), db.end());
            EXPECT_NEAR(af.gridDeg()[static_cast<std::size_t>(top - db.begin())], steer, 0.5) << set;
            EXPECT_GT(*top, -0.1);  // the full gain of a coherent sum
        }
        ++set;
    }
}

TEST(Calibration, MeasurementsThatCannotWorkSayWhyAndChangeNothing)
{
    struct Case {
        const char* what;
        std::vector<std::vector<cf>> rows;
    };
    const cf one(1.0f, 0.0f), nan(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    const Case cases[] = {
        {"no channels", {}},
        {"nine channels", std::vector<std::vector<cf>>(9, std::vector<cf>(4, one))},
        {"no snapshots", std::vector<std::vector<cf>>(8)},
        {"unequal lengths", {{one, one}, {one}}},
        {"silence", std::vector<std::vector<cf>>(8, std::vector<cf>(16, cf(0.0f)))},
        {"not finite", {{one, nan}, {one, one}}},
        {"channel 0 dead", {{cf(0.0f), cf(0.0f)}, {one, one}, {one, -one}}},
    };
    for (const Case& c : cases)
        EXPECT_NE(estimateGains(c.rows).error, "") << c.what;

    GainEstimate details;
    const ChannelCalibration nothing = estimateReceiveCalibration({}, 2.6e9, kMade, &details);
    EXPECT_NE(details.error, "");
    const CalibrationResidual r = compareCalibrations(nothing, ChannelCalibration::identity());
    EXPECT_EQ(r.gainRmsDb, 0.0);
    EXPECT_EQ(r.phaseRmsDeg, 0.0);

    // One snapshot is enough to measure (noise-free), too few to see the noise.
    const GainEstimate single = estimateGains({{one}, {cf(0.0f, 2.0f)}});
    EXPECT_EQ(single.error, "");
    EXPECT_NEAR(std::abs(single.gains[1] - std::complex<double>(0.0, 2.0)), 0.0, 1e-6);
    EXPECT_TRUE(std::isnan(single.snrDb));
}

TEST(Calibration, CalibrationsThatCannotBeAppliedAreRefused)
{
    struct Case {
        const char* what;
        int channel;
        double gainDb, phaseDeg;
    };
    const Case cases[] = {
        {"gain not a number", 3, std::nan(""), 0.0},
        {"phase infinite", 5, 0.0, HUGE_VAL},
        {"gain beyond 40 dB", 2, 45.0, 0.0},
        {"channel 0 not the reference", 0, 1.0, 0.0},
        {"channel 0 turned", 0, 0.0, 10.0},
    };
    for (const Case& c : cases) {
        ChannelCalibration cal = ChannelCalibration::identity(2.6e9);
        cal.gainDb[c.channel] = c.gainDb;
        cal.phaseDeg[c.channel] = c.phaseDeg;
        EXPECT_NE(validateCalibration(cal), "") << c.what;
    }
    ChannelCalibration negative = ChannelCalibration::identity(-1.0);
    EXPECT_NE(validateCalibration(negative), "");
    EXPECT_EQ(validateCalibration(ChannelCalibration::identity(2.6e9)), "");

    // Gains given relative to any channel 0 come back relative to it.
    array_model::Weights g;
    for (int c = 0; c < NUM_CHANNELS; ++c)
        g[c] = std::polar(2.0 + 0.1 * c, 0.3 * c - 1.0);
    const ChannelCalibration cal = ChannelCalibration::fromGains(g, 1e9, kMade);
    EXPECT_EQ(validateCalibration(cal), "");
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        EXPECT_LT(std::abs(cal.gain(c) - g[c] / g[0]), 1e-12);
        EXPECT_LT(std::abs(std::complex<double>(cal.corrections()[c]) * g[c] / g[0] - 1.0), 1e-6);
    }
}

}  // namespace
