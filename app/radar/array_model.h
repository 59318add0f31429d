#pragma once
// The eight receive (and eight transmit) channels as a uniform linear array.
//
// Conventions, shared by the angle estimator, the calibration, the beam
// charts and the simulator's scenes: elements in channel order on a line,
// `spacing` wavelengths apart; azimuth 0 is broadside and positive azimuths
// lie towards higher channel numbers, so a plane wave from azimuth theta
// reaches channel c turned by 2 pi c s sin(theta) relative to channel 0:
//     a(theta)[c] = exp(j 2 pi c s sin(theta)).
// The array factor of per-channel complex weights w is what the array
// radiates towards theta when channel c is driven with w[c] (or, reading the
// other way, what the weighted sum of the channels picks up from theta):
//     AF(theta) = sum_c w[c] a(theta)[c].
// Weights that steer to theta0 undo the turn: w[c] = conj(a(theta0)[c]) / N.
// With spacing 0.5 every azimuth in [-90, 90] has its own phase step; wider
// spacings repeat the pattern (grating lobes), narrower ones widen the beam.
//
// Thread rules: plain functions and a table class; an ArrayFactor is
// prepared once and may then be read by any number of threads, process() may
// be called by one thread at a time per output vector.

#include "zelt_constants.h"

#include <array>
#include <complex>
#include <string>
#include <vector>

// The eight channels' values at one cell (one detection, or the direct
// path on one pulse), in channel order.
using ChannelSnapshot = std::array<std::complex<float>, NUM_CHANNELS>;

namespace array_model {

constexpr int kElements = NUM_CHANNELS;
constexpr double kDefaultSpacing = 0.5;  // wavelengths

using cd = std::complex<double>;
using Weights = std::array<cd, kElements>;

// Phase step between neighbouring elements for an azimuth: 2 pi s sin(theta).
double phaseStep(double azimuthDeg, double spacing);
// The azimuth of a phase step, or NaN when no real direction gives it
// (|phase| > 2 pi s). The direction nearest broadside among the
// ambiguous ones a spacing over half a wavelength allows.
double azimuthOfPhaseStep(double phaseRad, double spacing);

Weights steeringVector(double azimuthDeg, double spacing = kDefaultSpacing);
// Unit-gain weights that steer the beam to azimuthDeg: conj(a) / N.
Weights steeringWeights(double azimuthDeg, double spacing = kDefaultSpacing);
// The transmitted per-channel weights for a steering angle when the
// transmit channels have complex gains txGains (relative to transmit
// channel 0, as a transmit calibration measures them): each steering weight
// divided by its channel's gain, so that what the antennas radiate is the
// plain steering weight.
Weights transmitWeights(double azimuthDeg, double spacing, const Weights& txGains);
// What the array radiates: commanded weights times the channels' gains.
Weights radiatedWeights(const Weights& commanded, const Weights& txGains);

cd arrayFactor(const Weights& w, double azimuthDeg, double spacing = kDefaultSpacing);

// The azimuths of a chart from -90 to 90 degrees, both ends included.
std::vector<double> angleGrid(double stepDeg);

// |AF|^2 over an angle grid, in dB relative to the whole array driven in
// phase with the same weights' total magnitude (sum |w|)^2: 0 dB at the
// peak of well-calibrated steering weights, below elsewhere.
class ArrayFactor {
public:
    struct Config {
        double spacing = kDefaultSpacing;
        double gridStepDeg = 1.0;  // -90 ... 90: 181 points with the default
    };

    // Throws std::invalid_argument for a spacing or step that is not a
    // positive finite number or a step over 90 degrees.
    explicit ArrayFactor(const Config& config);

    const Config& config() const { return config_; }
    const std::vector<double>& gridDeg() const { return grid_; }

    // `db` is resized to the grid once and reused; weights of all zeros
    // give -300 dB everywhere.
    void process(const Weights& w, std::vector<double>& db) const;

private:
    Config config_;
    std::vector<double> grid_;
    std::vector<cd> steering_;  // [angle][element]
};

}  // namespace array_model
