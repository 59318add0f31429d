#include "cfar_threshold.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace cfar {

bool parseMethod(const std::string& name, Method& method)
{
    if (name == "ca")
        method = Method::CellAveraging;
    else if (name == "go")
        method = Method::GreatestOf;
    else if (name == "so")
        method = Method::SmallestOf;
    else if (name == "os")
        method = Method::OrderedStatistic;
    else
        return false;
    return true;
}

const char* methodName(Method method)
{
    switch (method) {
    case Method::CellAveraging:
        return "ca";
    case Method::GreatestOf:
        return "go";
    case Method::SmallestOf:
        return "so";
    case Method::OrderedStatistic:
        return "os";
    }
    return "?";
}

double regularizedGammaP(double a, double x)
{
    if (!(a > 0.0) || x < 0.0)
        throw std::invalid_argument("regularizedGammaP: a > 0 and x >= 0 required");
    if (x == 0.0)
        return 0.0;
    const double logPrefix = a * std::log(x) - x - std::lgamma(a);
    if (x < a + 1.0) {
        // Series, converging fast below the mode.
        double term = 1.0 / a;
        double sum = term;
        for (int n = 1; n < 10000; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * 1e-16)
                break;
        }
        return sum * std::exp(logPrefix);
    }
    // Continued fraction for Q(a, x) (modified Lentz).
    constexpr double tiny = 1e-300;
    double b = x + 1.0 - a;
    double c = 1.0 / tiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < 10000; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < 1e-16)
            break;
    }
    return 1.0 - std::exp(logPrefix) * h;
}

double regularizedBeta(double a, double b, double x)
{
    if (!(a > 0.0 && b > 0.0) || !(x >= 0.0 && x <= 1.0))
        throw std::invalid_argument("regularizedBeta: a, b > 0 and x in [0, 1] required");
    if (x == 0.0 || x == 1.0)
        return x;
    // The continued fraction converges fast for x below (a + 1) / (a + b + 2);
    // above it the symmetry I_x(a, b) = 1 - I_(1-x)(b, a) is used.
    if (x > (a + 1.0) / (a + b + 2.0))
        return 1.0 - regularizedBeta(b, a, 1.0 - x);
    const double logPrefix =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    constexpr double tiny = 1e-300;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m < 10000; ++m) {
        // Even step, then odd step (modified Lentz).
        double num = m * (b - m) * x / ((a + 2.0 * m - 1.0) * (a + 2.0 * m));
        d = 1.0 + num * d;
        d = std::fabs(d) < tiny ? 1.0 / tiny : 1.0 / d;
        c = 1.0 + num / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        h *= d * c;
        num = -(a + m) * (a + b + m) * x / ((a + 2.0 * m) * (a + 2.0 * m + 1.0));
        d = 1.0 + num * d;
        d = std::fabs(d) < tiny ? 1.0 / tiny : 1.0 / d;
        c = 1.0 + num / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < 1e-15)
            break;
    }
    return std::exp(logPrefix) * h / a;
}

namespace {

// Pfa = integral over u of p(u) F_Z(u / factor), Z a noise estimate of unit
// mean with distribution function F_Z, p the density of the cell under test:
// exponential, or Gamma(L, 1/L) for the mean of L looks. Simpson's rule over
// u in [0, (60 + 4 L) / L]: the cell's tail beyond is far below any Pfa
// asked for.
double integrateOverEstimate(double factor, const std::function<double(double)>& cdf, int looks = 1)
{
    constexpr int kIntervals = 1200;  // even
    const double L = looks;
    const double upper = looks == 1 ? 60.0 : (60.0 + 4.0 * L) / L;
    const double h = upper / kIntervals;
    const double logNorm = L * std::log(L) - std::lgamma(L);
    double sum = 0.0;
    for (int i = 0; i <= kIntervals; ++i) {
        const double u = i * h;
        const double weight = (i == 0 || i == kIntervals) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        const double density =
            looks == 1 ? std::exp(-u) : (u > 0.0 ? std::exp(logNorm + (L - 1.0) * std::log(u) - L * u) : 0.0);
        if (density > 0.0)
            sum += weight * density * cdf(u / factor);
    }
    return sum * h / 3.0;
}

// Mean of m unit-mean exponentials: Gamma(m, 1/m).
double meanCdf(double m, double z) { return regularizedGammaP(m, m * z); }

// The factor whose false-alarm probability is pfa, for a probability that
// falls as the factor grows; bisection on the logarithm of the factor.
double solveFactor(double pfa, const std::function<double(double)>& falseAlarm)
{
    if (!(pfa > 0.0 && pfa < 1.0))
        throw std::invalid_argument("false-alarm probability must lie in (0, 1)");
    double lo = 1e-6, hi = 1.0;
    while (falseAlarm(hi) > pfa) {
        hi *= 2.0;
        if (hi > 1e12)
            throw std::invalid_argument("no threshold factor reaches that false-alarm probability");
    }
    for (int i = 0; i < 60; ++i) {
        const double mid = std::sqrt(lo * hi);
        if (falseAlarm(mid) > pfa)
            lo = mid;
        else
            hi = mid;
        if (hi / lo < 1.0 + 1e-10)
            break;
    }
    return std::sqrt(lo * hi);
}

}  // namespace

double caThresholdFactor(double cells, double pfa, int looks)
{
    if (looks == 1)
        return cells * (std::pow(pfa, -1.0 / cells) - 1.0);
    return solveFactor(pfa, [cells, looks](double t) { return caFalseAlarmProbability(cells, t, looks); });
}

double caFalseAlarmProbability(double cells, double factor, int looks)
{
    if (looks == 1)
        return std::pow(1.0 + factor / cells, -cells);
    const double n = cells * looks;  // looks in the training cells together
    const double b = factor / cells;
    double sum = 0.0;
    for (int k = 0; k < looks; ++k)
        sum += std::exp(std::lgamma(n + k) - std::lgamma(n) - std::lgamma(k + 1.0) + k * std::log(b) -
                        (n + k) * std::log1p(b));
    return sum;
}

double goFalseAlarmProbability(double m1, double m2, double factor, int looks)
{
    const double a = m1 * looks, b = m2 * looks;
    return integrateOverEstimate(factor, [a, b](double z) { return meanCdf(a, z) * meanCdf(b, z); }, looks);
}

double soFalseAlarmProbability(double m1, double m2, double factor, int looks)
{
    const double a = m1 * looks, b = m2 * looks;
    return integrateOverEstimate(
        factor, [a, b](double z) { return 1.0 - (1.0 - meanCdf(a, z)) * (1.0 - meanCdf(b, z)); }, looks);
}

double goThresholdFactor(double m1, double m2, double pfa, int looks)
{
    return solveFactor(pfa, [m1, m2, looks](double t) { return goFalseAlarmProbability(m1, m2, t, looks); });
}

double soThresholdFactor(double m1, double m2, double pfa, int looks)
{
    return solveFactor(pfa, [m1, m2, looks](double t) { return soFalseAlarmProbability(m1, m2, t, looks); });
}

double osFalseAlarmProbability(double cells, double rank, double factor, int looks)
{
    const double n = cells, k = rank;
    if (looks == 1)
        return std::exp(std::lgamma(n + 1.0) + std::lgamma(n - k + 1.0 + factor) - std::lgamma(n - k + 1.0) -
                        std::lgamma(n + 1.0 + factor));
    // P(k-th smallest of n cells <= z) = I_F(z)(k, n - k + 1), F a cell's
    // distribution function.
    const double L = looks;
    return integrateOverEstimate(
        factor, [n, k, L](double z) { return regularizedBeta(k, n - k + 1.0, meanCdf(L, z)); }, looks);
}

double osThresholdFactor(double cells, double rank, double pfa, int looks)
{
    return solveFactor(pfa,
                       [cells, rank, looks](double t) { return osFalseAlarmProbability(cells, rank, t, looks); });
}

double noiseMedianOverMean(int looks)
{
    if (looks == 1)
        return std::log(2.0);
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (meanCdf(looks, mid) < 0.5)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace cfar
