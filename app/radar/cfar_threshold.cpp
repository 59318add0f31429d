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

double caThresholdFactor(double cells, double pfa)
{
    return cells * (std::pow(pfa, -1.0 / cells) - 1.0);
}

double caFalseAlarmProbability(double cells, double factor)
{
    return std::pow(1.0 + factor / cells, -cells);
}

namespace {

// Pfa = integral over u of exp(-u) F_Z(u / factor), Z a noise estimate of
// unit mean with distribution function F_Z, the cell under test exponential.
// Simpson's rule over u in [0, 60]: exp(-60) is far below any Pfa asked for.
double integrateOverEstimate(double factor, const std::function<double(double)>& cdf)
{
    constexpr int kIntervals = 1200;  // even
    constexpr double kUpper = 60.0;
    const double h = kUpper / kIntervals;
    double sum = 0.0;
    for (int i = 0; i <= kIntervals; ++i) {
        const double u = i * h;
        const double weight = (i == 0 || i == kIntervals) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        sum += weight * std::exp(-u) * cdf(u / factor);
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

double goFalseAlarmProbability(double m1, double m2, double factor)
{
    return integrateOverEstimate(factor, [m1, m2](double z) { return meanCdf(m1, z) * meanCdf(m2, z); });
}

double soFalseAlarmProbability(double m1, double m2, double factor)
{
    return integrateOverEstimate(factor, [m1, m2](double z) {
        return 1.0 - (1.0 - meanCdf(m1, z)) * (1.0 - meanCdf(m2, z));
    });
}

double goThresholdFactor(double m1, double m2, double pfa)
{
    return solveFactor(pfa, [m1, m2](double t) { return goFalseAlarmProbability(m1, m2, t); });
}

double soThresholdFactor(double m1, double m2, double pfa)
{
    return solveFactor(pfa, [m1, m2](double t) { return soFalseAlarmProbability(m1, m2, t); });
}

double osFalseAlarmProbability(double cells, double rank, double factor)
{
    const double n = cells, k = rank;
    return std::exp(std::lgamma(n + 1.0) + std::lgamma(n - k + 1.0 + factor) - std::lgamma(n - k + 1.0) -
                    std::lgamma(n + 1.0 + factor));
}

double osThresholdFactor(double cells, double rank, double pfa)
{
    return solveFactor(pfa, [cells, rank](double t) { return osFalseAlarmProbability(cells, rank, t); });
}

}  // namespace cfar
