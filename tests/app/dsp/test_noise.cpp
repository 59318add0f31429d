/*
 * Checks addGaussianNoise statistically and at its edges. It must add noise with zero mean and the
 * requested deviation in each part, with uncorrelated parts and the normal law's tail shares. Each
 * call must draw fresh noise, and a non-positive deviation or empty input must leave the input as
 * it was. A separate probe program, run twice, shows that two processes draw different noise.
 */
#include "noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using cf = std::complex<float>;

TEST(GaussianNoise, HasZeroMeanRequestedDeviationAndIndependentParts)
{
    const std::size_t n = 200000;
    const float sigma = 0.01f;
    const cf offset(0.5f, -0.25f);
    std::vector<cf> x(n, offset);
    addGaussianNoise(x, sigma);

    double sr = 0, si = 0, srr = 0, sii = 0, sri = 0;
    for (const auto& v : x) {
        const double r = v.real() - offset.real(), i = v.imag() - offset.imag();
        sr += r, si += i, srr += r * r, sii += i * i, sri += r * i;
    }
    // The tolerance is five standard errors of the mean. With sigma 0.01 and n 200000 that is
    // about 1.1e-4.
    const double meanTol = 5 * sigma / std::sqrt(double(n));
    EXPECT_NEAR(sr / n, 0, meanTol);
    EXPECT_NEAR(si / n, 0, meanTol);
    EXPECT_NEAR(std::sqrt(srr / n), sigma, 0.02 * sigma);
    EXPECT_NEAR(std::sqrt(sii / n), sigma, 0.02 * sigma);
    // The cross term divided by sigma² is the correlation of the two parts. It must be within 0.02
    // of zero.
    EXPECT_NEAR(sri / n / (sigma * sigma), 0, 0.02);
}

// The shape, not only the spread: the share of values beyond 1, 2, 3 and
// 3.7 standard deviations (the last reaches the generator's tail) is the
// normal law's, within five binomial standard errors.
TEST(GaussianNoise, ShareBeyondEachDeviationIsTheNormalOne)
{
    const std::size_t n = 500000;
    const float sigma = 0.01f;
    std::vector<cf> x(n);
    addGaussianNoise(x, sigma);
    const struct {
        double k;
        double share;  // P(|Z| > k)
    } rows[] = {{1.0, 0.31731}, {2.0, 0.045500}, {3.0, 0.0026998}, {3.7, 0.00021562}};
    for (const auto& row : rows) {
        std::size_t beyond = 0;
        for (const auto& v : x)
            beyond += (std::abs(v.real()) > row.k * sigma) + (std::abs(v.imag()) > row.k * sigma);
        const double values = 2.0 * n;
        // Five binomial standard errors. For k = 1: 5 * sqrt(0.31731 * 0.68269 / 1e6) ≈ 0.0023.
        const double tol = 5 * std::sqrt(row.share * (1 - row.share) / values);
        EXPECT_NEAR(beyond / values, row.share, tol) << "beyond " << row.k << " sigma";
    }
}

TEST(GaussianNoise, SuccessiveCallsDrawFreshNoise)
{
    std::vector<cf> a(64), b(64);
    addGaussianNoise(a, 1.0f);
    addGaussianNoise(b, 1.0f);
    EXPECT_NE(a, b);
}

TEST(GaussianNoise, NonPositiveDeviationLeavesSamplesAlone)
{
    for (float sigma : {0.0f, -1.0f}) {
        std::vector<cf> x(16, cf(1, 2));
        addGaussianNoise(x, sigma);
        EXPECT_EQ(x, std::vector<cf>(16, cf(1, 2)));
    }
    std::vector<cf> empty;
    addGaussianNoise(empty, 0.01f);
    EXPECT_TRUE(empty.empty());
}

}  // namespace

namespace {

std::string firstNoiseOfAFreshProcess()
{
    std::string out;
    // Runs the probe as its own process and collects its stdout. A failed popen returns an empty
    // string, which the ASSERT_FALSE below catches.
    FILE* probe = popen(NOISE_PROBE_PATH, "r");
    if (!probe)
        return out;
    char buf[256];
    while (fgets(buf, sizeof buf, probe))
        out += buf;
    pclose(probe);
    return out;
}

TEST(GaussianNoise, DiffersFromRunToRun)
{
    // The generator is seeded from the system's random device, so two
    // processes never replay the same noise.
    const std::string first = firstNoiseOfAFreshProcess();
    const std::string second = firstNoiseOfAFreshProcess();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
}

}  // namespace
