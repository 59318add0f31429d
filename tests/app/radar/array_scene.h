#pragma once
// Snapshots of the eight channels built from physics: plane waves from
// point targets, each reaching element c after a path c d sin(theta) longer
// than element 0 (a phase of 2 pi c d sin(theta) / lambda), channel errors
// as complex gains, and seeded complex Gaussian noise of a given power.

#include "calibration.h"
#include "radar_scene.h"

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace array_scene {

struct Source {
    double azimuthDeg;
    double amplitude = 1.0;
    double phaseDeg = 0.0;  // of the echo at element 0
};

// Per-channel errors: magnitude in dB, phase in degrees.
struct ChannelErrors {
    std::array<double, NUM_CHANNELS> gainDb{};
    std::array<double, NUM_CHANNELS> phaseDeg{};

    std::complex<double> gain(int c) const
    {
        return std::polar(std::pow(10.0, gainDb[c] / 20.0), phaseDeg[c] * M_PI / 180.0);
    }
};

// Complex Gaussian noise of mean power `power` (both parts together).
inline std::complex<double> noise(radar_scene::NoiseSource& source, double power)
{
    return std::complex<double>(source.next(static_cast<float>(std::sqrt(power / 2.0))));
}

inline ChannelSnapshot snapshot(const std::vector<Source>& sources, double noisePower,
                                radar_scene::NoiseSource& rng, const ChannelErrors& errors = {},
                                double spacing = 0.5)
{
    ChannelSnapshot s;
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        std::complex<double> v = 0.0;
        for (const Source& src : sources) {
            const double path = c * spacing * std::sin(src.azimuthDeg * M_PI / 180.0);  // wavelengths
            v += std::polar(src.amplitude, src.phaseDeg * M_PI / 180.0 + 2.0 * M_PI * path);
        }
        v = v * errors.gain(c) + (noisePower > 0.0 ? noise(rng, noisePower) : 0.0);
        s[c] = std::complex<float>(v);
    }
    return s;
}

inline double noisePowerForSnrDb(double snrDb, double amplitude = 1.0)
{
    return amplitude * amplitude / std::pow(10.0, snrDb / 10.0);
}

// Up to +-maxPhaseDeg and +-maxGainDb, uniform, channel 0 the reference.
inline ChannelErrors randomErrors(std::uint64_t seed, double maxGainDb, double maxPhaseDeg)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    ChannelErrors e;
    for (int c = 1; c < NUM_CHANNELS; ++c) {
        e.gainDb[c] = maxGainDb * unit(rng);
        e.phaseDeg[c] = maxPhaseDeg * unit(rng);
    }
    return e;
}

}  // namespace array_scene
