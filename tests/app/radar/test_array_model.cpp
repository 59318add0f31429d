// The array's geometry and beams: steering weights put the beam's peak on
// the steering angle with the width and nulls an eight-element aperture
// has, wide spacings grow grating lobes where geometry puts them, and
// transmit weights that allow for the channels' gains radiate the plain
// steered beam.

#include "array_model.h"
#include "array_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace array_model;

constexpr double kDeg = M_PI / 180.0;

double peakOf(const ArrayFactor& af, const Weights& w)
{
    std::vector<double> db;
    af.process(w, db);
    const auto top = std::max_element(db.begin(), db.end());
    return af.gridDeg()[static_cast<std::size_t>(top - db.begin())];
}

TEST(ArrayModel, SteeringVectorIsThePlaneWavesPathDifference)
{
    // A wave from theta reaches element c later by c d sin(theta) / c0 on
    // the far side; in phase that is 2 pi c s sin(theta) ahead on the near
    // side: the scene's own plane wave, element by element.
    radar_scene::NoiseSource rng(1);
    for (double theta : {-70.0, -10.0, 0.0, 25.0, 61.0})
        for (double spacing : {0.25, 0.5, 0.8}) {
            const Weights a = steeringVector(theta, spacing);
            const ChannelSnapshot wave = array_scene::snapshot({{theta, 1.0, 0.0}}, 0.0, rng, {}, spacing);
            for (int c = 0; c < kElements; ++c)
                EXPECT_LT(std::abs(a[c] - cd(wave[c])), 1e-6) << theta << " " << spacing << " " << c;
            if (spacing <= 0.5) {  // wider spacings alias: the array cannot invert them
                EXPECT_NEAR(azimuthOfPhaseStep(phaseStep(theta, spacing), spacing), theta, 1e-9);
            }
        }
    EXPECT_TRUE(std::isnan(azimuthOfPhaseStep(2.0, 0.25)));  // beyond 2 pi s: no direction
}

TEST(ArrayModel, SteeredBeamPeaksAtItsAngleWithTheApertureWidthAndNulls)
{
    ArrayFactor af({0.5, 0.1});
    for (double steer : {-60.0, -30.0, -5.0, 0.0, 20.0, 45.0, 60.0}) {
        const Weights w = steeringWeights(steer);
        std::vector<double> db;
        af.process(w, db);
        const auto top = std::max_element(db.begin(), db.end());
        const double peak = af.gridDeg()[static_cast<std::size_t>(top - db.begin())];
        EXPECT_NEAR(peak, steer, 0.05 + 1e-9) << steer;
        EXPECT_NEAR(*top, 0.0, 1e-3);
        EXPECT_NEAR(std::abs(arrayFactor(w, steer)), 1.0, 1e-12);
        // First nulls at sin(theta) = sin(steer) +- 1 / (N s); half-power
        // width 0.886 / (N s) in sin(theta) (a uniform aperture).
        const double u = std::sin(steer * kDeg);
        for (double side : {-1.0, 1.0}) {
            const double null = u + side * 0.25;
            if (std::abs(null) < 1.0) {
                EXPECT_LT(std::abs(arrayFactor(w, std::asin(null) / kDeg)), 1e-9) << steer;
            }
        }
        const double halfWidth = 0.5 * 0.886 / 4.0;
        for (double side : {-1.0, 1.0}) {
            const double edge = u + side * halfWidth;
            if (std::abs(edge) < 1.0) {
                EXPECT_NEAR(20.0 * std::log10(std::abs(arrayFactor(w, std::asin(edge) / kDeg))), -3.0, 0.1);
            }
        }
        // Highest sidelobe of uniform weights: -12.8 dB for eight elements.
        // The main lobe is a phase step within 2 pi / N of the steering
        // one, counted round the circle: steered far off broadside, its
        // edge wraps round to the other end of the visible region.
        double sidelobe = -300.0;
        for (std::size_t i = 0; i < db.size(); ++i)
            if (std::abs(std::remainder(M_PI * (std::sin(af.gridDeg()[i] * kDeg) - u), 2.0 * M_PI)) >
                M_PI / 4.0 + 1e-6)
                sidelobe = std::max(sidelobe, db[i]);
        EXPECT_NEAR(sidelobe, -12.8, 0.3) << steer;
    }
}

TEST(ArrayModel, WideSpacingGrowsGratingLobesWhereGeometryPutsThem)
{
    // One wavelength: sin(theta) - 1 radiates as strongly as sin(theta).
    const double steer = 30.0;
    const Weights w = steeringWeights(steer, 1.0);
    const double lobe = std::asin(std::sin(steer * kDeg) - 1.0) / kDeg;  // -30
    EXPECT_NEAR(std::abs(arrayFactor(w, lobe, 1.0)), 1.0, 1e-9);
    EXPECT_NEAR(std::abs(arrayFactor(steeringWeights(steer, 0.5), lobe, 0.5)), 0.0, 0.2);
}

TEST(ArrayModel, TransmitWeightsAllowForTheChannelsGainsSoTheRadiatedBeamPeaksAtTheSteeringAngle)
{
    ArrayFactor af({0.5, 0.5});
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        const array_scene::ChannelErrors errors = array_scene::randomErrors(seed, 3.0, 30.0);
        Weights gains;
        for (int c = 0; c < kElements; ++c)
            gains[c] = errors.gain(c);
        for (double steer : {-40.0, 0.0, 25.0}) {
            const Weights commanded = transmitWeights(steer, 0.5, gains);
            const Weights radiated = radiatedWeights(commanded, gains);
            EXPECT_NEAR(peakOf(af, radiated), steer, 0.25 + 1e-9);
            for (int c = 0; c < kElements; ++c)
                EXPECT_LT(std::abs(radiated[c] - steeringWeights(steer)[c]), 1e-12);
        }
    }
    // A phase ramp on the transmitters, left uncorrected, turns the beam by
    // the ramp: sin(peak) = sin(steer) - ramp / (2 pi s).
    Weights ramp;
    for (int c = 0; c < kElements; ++c)
        ramp[c] = std::polar(1.0, 20.0 * kDeg * c);
    const double steer = 10.0;
    const double expected = std::asin(std::sin(steer * kDeg) - (20.0 * kDeg) / M_PI) / kDeg;
    EXPECT_NEAR(peakOf(af, radiatedWeights(steeringWeights(steer), ramp)), expected, 0.25 + 1e-9);
}

TEST(ArrayModel, ChartGridRunsFromMinus90To90AndSilenceIsTheFloor)
{
    ArrayFactor af({0.5, 1.0});
    ASSERT_EQ(af.gridDeg().size(), 181u);
    EXPECT_EQ(af.gridDeg().front(), -90.0);
    EXPECT_EQ(af.gridDeg().back(), 90.0);
    EXPECT_EQ(angleGrid(7.0).back(), 90.0);
    std::vector<double> db;
    af.process(Weights{}, db);
    EXPECT_EQ(db.size(), 181u);
    EXPECT_TRUE(std::all_of(db.begin(), db.end(), [](double v) { return v == -300.0; }));
    EXPECT_THROW(ArrayFactor({0.0, 1.0}), std::invalid_argument);
    EXPECT_THROW(ArrayFactor({0.5, 0.0}), std::invalid_argument);
    EXPECT_THROW(ArrayFactor({0.5, 91.0}), std::invalid_argument);
}

}  // namespace
