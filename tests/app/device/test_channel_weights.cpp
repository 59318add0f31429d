// The per-channel factors of the transmitted train: what a steering angle
// makes of them, and what the transmitter's write then sends on each channel.
#include "channel_weights.h"
#include "transmit_steering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace {

using cf = std::complex<float>;

std::vector<cf> train(std::size_t n)
{
    std::vector<cf> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = std::polar(1.0f, static_cast<float>(0.001 * static_cast<double>(i * i)));
    // Signed zeros, which a multiplication by (1, 0) could turn.
    x[0] = cf(-0.0f, -0.0f);
    x[1] = cf(0.0f, -0.0f);
    return x;
}

TEST(TransmitSteering, BroadsideLeavesEveryChannelsSamplesBitForBit)
{
    const TransmitChannelWeights factors = transmitChannelWeights(0.0);
    EXPECT_TRUE(isUnit(factors));
    const std::vector<cf> x = train(4096);
    const std::vector<cf> before = x;
    TxChannelWeighting weighting;
    const void* pointers[NUM_CHANNELS];
    weighting.prepare(x.data(), x.size(), factors, pointers);
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        EXPECT_EQ(pointers[c], static_cast<const void*>(x.data())) << "channel " << c;
        EXPECT_EQ(std::memcmp(pointers[c], before.data(), before.size() * sizeof(cf)), 0) << "channel " << c;
    }
}

// The radiated pattern of the factors (the array factor of the weights they
// stand for) peaks where the beam is steered, at the whole array's gain;
// every channel keeps its magnitude.
TEST(TransmitSteering, ArrayFactorPeaksAtTheSteeringAngle)
{
    const double angles[] = {-60.0, -25.0, -3.0, 0.0, 12.0, 30.0, 48.6};
    const array_model::ArrayFactor factor(array_model::ArrayFactor::Config{0.5, 0.1});
    std::vector<double> db;
    for (double angle : angles) {
        const TransmitChannelWeights factors = transmitChannelWeights(angle, 0.5);
        for (int c = 0; c < NUM_CHANNELS; ++c)
            EXPECT_NEAR(std::abs(factors[c]), 1.0f, 1e-6f) << angle << " channel " << c;
        factor.process(arrayWeights(factors), db);
        const std::size_t top = static_cast<std::size_t>(std::max_element(db.begin(), db.end()) - db.begin());
        EXPECT_NEAR(factor.gridDeg()[top], angle, 0.1) << angle;
        EXPECT_NEAR(db[top], 0.0, 1e-3) << angle;
        // Channel c turned back by the path 2 pi c s sin(angle) it gains towards the angle.
        const double step = 2.0 * M_PI * 0.5 * std::sin(angle * M_PI / 180.0);
        EXPECT_NEAR(std::remainder(std::arg(std::complex<double>(factors[5])) + 5 * step, 2 * M_PI), 0.0, 1e-5)
            << angle;
    }
}

TEST(TransmitSteering, SteeredChannelsCarryTheTrainTimesTheirFactor)
{
    const TransmitChannelWeights factors = transmitChannelWeights(30.0, 0.5);
    const std::vector<cf> x = train(1000);
    TxChannelWeighting weighting;
    const void* pointers[NUM_CHANNELS];
    // A longer call after a shorter one: the scratch grows.
    weighting.prepare(x.data(), 10, factors, pointers);
    weighting.prepare(x.data(), x.size(), factors, pointers);
    // Channel 0 is the phase reference: its factor is exactly 1.
    EXPECT_EQ(pointers[0], static_cast<const void*>(x.data()));
    for (int c = 1; c < NUM_CHANNELS; ++c) {
        const cf* channel = static_cast<const cf*>(pointers[c]);
        ASSERT_NE(channel, x.data()) << c;
        for (std::size_t i : {std::size_t(2), std::size_t(500), std::size_t(999)})
            EXPECT_LT(std::abs(channel[i] - x[i] * factors[c]), 1e-6f) << "channel " << c << " sample " << i;
    }
}

}  // namespace
