/*
 * Each per-direction function builds on phaseStep through steeringVector. The weight functions
 * conjugate and normalise it or fold in channel gains, and arrayFactor sums weights against it.
 * ArrayFactor checks its config once and tabulates the steering vector of every grid angle, so
 * process() computes a pattern with no trigonometry.
 */
#include "array_model.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace array_model {

namespace {
constexpr double kDegree = M_PI / 180.0;
constexpr double kFloorDb = -300.0;
}  // namespace

double phaseStep(double azimuthDeg, double spacing)
{
    // For example, 30 degrees at half-wavelength spacing gives 2 pi * 0.5 * 0.5 = pi/2.
    return 2.0 * M_PI * spacing * std::sin(azimuthDeg * kDegree);
}

double azimuthOfPhaseStep(double phaseRad, double spacing)
{
    // Phase is only known modulo 2 pi: take the alias nearest broadside.
    double wrapped = std::remainder(phaseRad, 2.0 * M_PI);
    // std::remainder wraps the phase into [-pi, pi]: 3pi/2 becomes -pi/2, so at spacing 0.5 u is
    // -0.5 and the result is -30 degrees. The tolerance and the clamp absorb rounding near plus or
    // minus 90.
    const double u = wrapped / (2.0 * M_PI * spacing);
    if (std::abs(u) > 1.0 + 1e-12 || !std::isfinite(u))
        return std::numeric_limits<double>::quiet_NaN();
    return std::asin(std::max(-1.0, std::min(1.0, u))) / kDegree;
}

Weights steeringVector(double azimuthDeg, double spacing)
{
    const double step = phaseStep(azimuthDeg, spacing);
    Weights a;
    for (int c = 0; c < kElements; ++c)
        a[c] = std::polar(1.0, step * c);
    return a;
}

Weights steeringWeights(double azimuthDeg, double spacing)
{
    Weights w = steeringVector(azimuthDeg, spacing);
    for (cd& v : w)
        v = std::conj(v) / static_cast<double>(kElements);
    return w;
}

Weights transmitWeights(double azimuthDeg, double spacing, const Weights& txGains)
{
    Weights w = steeringWeights(azimuthDeg, spacing);
    for (int c = 0; c < kElements; ++c)
        w[c] = std::abs(txGains[c]) > 0.0 ? w[c] / txGains[c] : cd(0.0);
    return w;
}

Weights radiatedWeights(const Weights& commanded, const Weights& txGains)
{
    Weights w;
    for (int c = 0; c < kElements; ++c)
        w[c] = commanded[c] * txGains[c];
    return w;
}

cd arrayFactor(const Weights& w, double azimuthDeg, double spacing)
{
    const Weights a = steeringVector(azimuthDeg, spacing);
    cd sum = 0.0;
    for (int c = 0; c < kElements; ++c)
        sum += w[c] * a[c];
    return sum;
}

std::vector<double> angleGrid(double stepDeg)
{
    std::vector<double> grid;
    // The 1e-9 stops a quotient that rounded just below a whole number from dropping the last
    // step. Step 7 gives 25 steps ending at 85, so 90 is appended, making 27 points.
    const int steps = static_cast<int>(std::floor(180.0 / stepDeg + 1e-9));
    for (int i = 0; i <= steps; ++i)
        grid.push_back(-90.0 + i * stepDeg);
    if (grid.back() < 90.0 - 1e-9)
        grid.push_back(90.0);
    return grid;
}

ArrayFactor::ArrayFactor(const Config& config) : config_(config)
{
    if (!(config.spacing > 0.0) || !std::isfinite(config.spacing))
        throw std::invalid_argument("the element spacing must be a positive number of wavelengths");
    if (!(config.gridStepDeg > 0.0) || !(config.gridStepDeg <= 90.0))
        throw std::invalid_argument("the angle step must lie between 0 and 90 degrees");
    grid_ = angleGrid(config.gridStepDeg);
    steering_.reserve(grid_.size() * kElements);
    for (double angle : grid_)
        for (const cd& v : steeringVector(angle, config.spacing))
            steering_.push_back(v);
}

void ArrayFactor::process(const Weights& w, std::vector<double>& db) const
{
    db.resize(grid_.size());
    double total = 0.0;
    for (const cd& v : w)
        total += std::abs(v);
    // Each steering entry has magnitude 1, so |AF| never exceeds sum |w| and every value is at
    // most 0 dB.
    const double reference = total * total;
    for (std::size_t i = 0; i < grid_.size(); ++i) {
        const cd* a = &steering_[i * kElements];
        cd sum = 0.0;
        for (int c = 0; c < kElements; ++c)
            sum += w[c] * a[c];
        const double p = std::norm(sum);
        // The -300 dB floor covers zero weights, exact nulls and anything quieter, and keeps log10
        // away from zero.
        db[i] = reference > 0.0 && p > 0.0 ? std::max(kFloorDb, 10.0 * std::log10(p / reference)) : kFloorDb;
    }
}

}  // namespace array_model
