#include "cfar_threshold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

double binomial(int n, int k)
{
    return std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0));
}

// Textbook closed forms for two halves of m cells each, the factor t
// multiplying a half's sum: SO = 2 sum_k C(m-1+k, k) (2+t)^-(m+k), GO = 2 (1+t)^-m - SO.
double soClosedForm(int m, double t)
{
    double sum = 0.0;
    for (int k = 0; k < m; ++k)
        sum += binomial(m - 1 + k, k) * std::pow(2.0 + t, -(m + k));
    return 2.0 * sum;
}

double goClosedForm(int m, double t) { return 2.0 * std::pow(1.0 + t, -m) - soClosedForm(m, t); }

TEST(CfarThreshold, CellAveragingFactorIsTheClosedForm)
{
    // 144 training cells (guard 2 x 2, training 4 x 4) at Pfa 1e-6.
    const double factor = cfar::caThresholdFactor(144, 1e-6);
    EXPECT_NEAR(factor, 144.0 * (std::pow(1e-6, -1.0 / 144.0) - 1.0), 1e-12);
    EXPECT_NEAR(factor, 14.50, 0.01);
    EXPECT_NEAR(cfar::caFalseAlarmProbability(144, factor), 1e-6, 1e-15);
    // Many cells: the threshold of a known noise level, -ln Pfa.
    EXPECT_NEAR(cfar::caThresholdFactor(1e7, 1e-6), -std::log(1e-6), 1e-4);
}

TEST(CfarThreshold, NumericGreatestAndSmallestOfMatchTheTextbookForEqualHalves)
{
    for (int m : {8, 36, 72})
        for (double tSum : {0.05, 0.2, 0.5}) {
            const double meanFactor = tSum * m;  // ours multiplies the half's mean
            EXPECT_NEAR(cfar::soFalseAlarmProbability(m, m, meanFactor) / soClosedForm(m, tSum), 1.0, 1e-4)
                << m << " " << tSum;
            const double go = goClosedForm(m, tSum);
            if (go > 1e-12) {
                EXPECT_NEAR(cfar::goFalseAlarmProbability(m, m, meanFactor) / go, 1.0, 1e-4) << m << " " << tSum;
            }
        }
}

TEST(CfarThreshold, FactorsGiveBackTheirFalseAlarmProbability)
{
    for (double pfa : {1e-3, 1e-4, 1e-6}) {
        EXPECT_NEAR(cfar::goFalseAlarmProbability(72, 60, cfar::goThresholdFactor(72, 60, pfa)) / pfa, 1.0, 1e-6);
        EXPECT_NEAR(cfar::soFalseAlarmProbability(72, 60, cfar::soThresholdFactor(72, 60, pfa)) / pfa, 1.0, 1e-6);
        EXPECT_NEAR(cfar::osFalseAlarmProbability(144, 108, cfar::osThresholdFactor(144, 108, pfa)) / pfa, 1.0,
                    1e-6);
        // The larger half's mean is never below the whole mean, the smaller
        // half's never above it: the factors on them order the other way.
        EXPECT_LT(cfar::goThresholdFactor(72, 72, pfa), cfar::caThresholdFactor(144, pfa));
        EXPECT_GT(cfar::soThresholdFactor(72, 72, pfa), cfar::caThresholdFactor(144, pfa));
    }
}

TEST(CfarThreshold, OrderedStatisticIsRohlingsProduct)
{
    // Pfa = prod_{i=0}^{k-1} (N - i) / (N - i + T).
    for (int k : {1, 10, 18}) {
        const int n = 24;
        const double t = 7.5;
        double product = 1.0;
        for (int i = 0; i < k; ++i)
            product *= (n - i) / (n - i + t);
        EXPECT_NEAR(cfar::osFalseAlarmProbability(n, k, t) / product, 1.0, 1e-9) << k;
    }
}

TEST(CfarThreshold, IncompleteGammaOfIntegerOrderIsAPoissonTail)
{
    for (int a : {1, 3, 20})
        for (double x : {0.5, 3.0, 25.0}) {
            double term = 1.0, sum = 0.0;
            for (int k = 0; k < a; ++k) {
                sum += term;
                term *= x / (k + 1);
            }
            EXPECT_NEAR(cfar::regularizedGammaP(a, x), 1.0 - std::exp(-x) * sum, 1e-12) << a << " " << x;
        }
    EXPECT_THROW(cfar::regularizedGammaP(0.0, 1.0), std::invalid_argument);
    EXPECT_THROW(cfar::goThresholdFactor(10, 10, 1.5), std::invalid_argument);
    EXPECT_THROW(cfar::osThresholdFactor(10, 5, 0.0), std::invalid_argument);
}

// The incomplete beta of integer orders is a binomial tail:
// I_x(k, n - k + 1) = P(at least k of n successes of probability x).
TEST(CfarThreshold, IncompleteBetaOfIntegerOrderIsABinomialTail)
{
    for (int n : {1, 5, 20, 108})
        for (int k : {1, n / 2 + 1, n})
            for (double x : {0.01, 0.3, 0.75, 0.99}) {
                double tail = 0.0;
                for (int j = k; j <= n; ++j)
                    tail += binomial(n, j) * std::pow(x, j) * std::pow(1.0 - x, n - j);
                EXPECT_NEAR(cfar::regularizedBeta(k, n - k + 1.0, x), tail, 1e-12 + 1e-9 * tail)
                    << n << " " << k << " " << x;
            }
}

// Cells that are each the mean of eight looks: every method's factor, put
// to a simulation of such cells (seeded), crosses at its false-alarm
// probability, where the one-look factor would almost never cross. 400,000
// trials at Pfa 1e-2: 4,000 expected, a standard deviation of 1.6 %.
TEST(CfarThreshold, FactorsForSeveralLooksHoldTheirRateOnSuchCells)
{
    constexpr int kLooks = 8, kCells = 16, kRank = 12, kTrials = 400000;
    constexpr double kPfa = 1e-2;
    const double ca = cfar::caThresholdFactor(kCells, kPfa, kLooks);
    const double go = cfar::goThresholdFactor(kCells / 2, kCells / 2, kPfa, kLooks);
    const double so = cfar::soThresholdFactor(kCells / 2, kCells / 2, kPfa, kLooks);
    const double os = cfar::osThresholdFactor(kCells, kRank, kPfa, kLooks);
    std::mt19937_64 rng(77);
    std::gamma_distribution<double> cell(kLooks, 1.0 / kLooks);
    int over[4] = {}, overOneLook = 0;
    std::vector<double> train(kCells);
    for (int t = 0; t < kTrials; ++t) {
        const double x = cell(rng);
        for (double& v : train)
            v = cell(rng);
        double near = 0.0, far = 0.0;
        for (int i = 0; i < kCells / 2; ++i) {
            near += train[i];
            far += train[i + kCells / 2];
        }
        near /= kCells / 2;
        far /= kCells / 2;
        const double mean = 0.5 * (near + far);
        std::nth_element(train.begin(), train.begin() + (kRank - 1), train.end());
        over[0] += x > ca * mean;
        over[1] += x > go * std::max(near, far);
        over[2] += x > so * std::min(near, far);
        over[3] += x > os * train[kRank - 1];
        overOneLook += x > cfar::caThresholdFactor(kCells, kPfa) * mean;
    }
    const char* names[] = {"ca", "go", "so", "os"};
    for (int m = 0; m < 4; ++m)
        EXPECT_NEAR(static_cast<double>(over[m]) / kTrials / kPfa, 1.0, 0.06) << names[m];
    EXPECT_LT(overOneLook, kTrials * kPfa / 20);
    // One look through the sum is the closed form.
    EXPECT_NEAR(cfar::caFalseAlarmProbability(30.5, 9.0, 1), std::pow(1.0 + 9.0 / 30.5, -30.5), 1e-15);
}

TEST(CfarThreshold, NoiseMedianOverMeanIsLn2ForOneLookAndNearerOneForMore)
{
    EXPECT_DOUBLE_EQ(cfar::noiseMedianOverMean(1), std::log(2.0));
    // Two looks: the sum of two exponentials has P(X > x) = (1 + x) e^-x.
    const double x = 2.0 * cfar::noiseMedianOverMean(2);
    EXPECT_NEAR((1.0 + x) * std::exp(-x), 0.5, 1e-9);
    // Gamma(L, 1): the median is L - 1/3 + 8 / (405 L) to O(1/L^2).
    for (int looks : {8, 32})
        EXPECT_NEAR(cfar::noiseMedianOverMean(looks), (looks - 1.0 / 3 + 8.0 / (405.0 * looks)) / looks,
                    1e-3 / looks)
            << looks;
}

TEST(CfarThreshold, MethodNames)
{
    struct Case {
        const char* name;
        bool known;
        cfar::Method method;
    };
    const Case cases[] = {{"ca", true, cfar::Method::CellAveraging},
                          {"go", true, cfar::Method::GreatestOf},
                          {"so", true, cfar::Method::SmallestOf},
                          {"os", true, cfar::Method::OrderedStatistic},
                          {"CA", false, cfar::Method::CellAveraging},
                          {"", false, cfar::Method::CellAveraging}};
    for (const Case& c : cases) {
        cfar::Method m = cfar::Method::CellAveraging;
        EXPECT_EQ(cfar::parseMethod(c.name, m), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(m, c.method);
            EXPECT_STREQ(cfar::methodName(m), c.name);
        }
    }
}

}  // namespace
