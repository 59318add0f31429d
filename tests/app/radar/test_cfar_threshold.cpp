#include "cfar_threshold.h"

#include <gtest/gtest.h>

#include <cmath>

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
