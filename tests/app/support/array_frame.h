#pragma once
// Eight-channel radar frames built from physics, as the pipeline makes them
// in array mode, for the window and display tests: each detection's
// snapshot is a plane wave from its azimuth (a(theta)[c] = exp(j 2 pi c s
// sin theta)) plus seeded noise, the frame's own spectrum is that of its
// strongest detection, and the direct path is one signal per pulse reaching
// every channel through the channel's complex gain, plus noise.

#include "array_model.h"
#include "doa.h"
#include "radar_frame.h"

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

namespace array_frame {

struct Target {
    double azimuthDeg;
    double snrDb;          // per channel, of its snapshot
    double range_m = 100.0;
    bool hasAzimuth = true;
};

// Per channel: gain in dB and phase in degrees, channel 0 the reference.
struct ChannelErrors {
    double gainDb[NUM_CHANNELS] = {};
    double phaseDeg[NUM_CHANNELS] = {};
    std::complex<double> gain(int c) const
    {
        return std::polar(std::pow(10.0, gainDb[c] / 20.0), phaseDeg[c] * M_PI / 180.0);
    }
};

class Builder {
public:
    explicit Builder(unsigned seed = 7) : rng(seed) {}

    // Targets in the order given, which the frame keeps (strongest first is
    // the caller's choice); the direct path over `pulses` pulses at
    // `directSnrDb` per channel.
    RadarFramePtr make(const std::vector<Target>& targets, const ChannelErrors& errors = {},
                       double directSnrDb = 40.0, int pulses = 256)
    {
        auto frame = std::make_shared<RadarFrame>();
        frame->arrayChannels = NUM_CHANNELS;
        frame->carrierHz = 2.6e9;
        frame->time = std::chrono::system_clock::now();
        for (const Target& t : targets) {
            Detection d;
            d.range_m = t.range_m;
            d.snr_db = t.snrDb;
            d.hasAzimuth = t.hasAzimuth;
            d.azimuth_deg = t.azimuthDeg;
            frame->detections.push_back(d);
            const array_model::Weights a = array_model::steeringVector(t.azimuthDeg);
            const double noise = std::pow(10.0, -t.snrDb / 10.0);
            ChannelSnapshot s;
            for (int c = 0; c < NUM_CHANNELS; ++c)
                s[c] = std::complex<float>(a[c] + gauss(noise));
            frame->snapshots.push_back(s);
        }
        if (!frame->snapshots.empty()) {
            AngleEstimator estimator;
            frame->beamDetection = 0;
            frame->beamGridDeg = estimator.gridDeg();
            estimator.spectrum(frame->snapshots[0], frame->beamDb);
        }
        const double noise = std::pow(10.0, -directSnrDb / 10.0);
        std::uniform_real_distribution<double> turn(-M_PI, M_PI);
        for (int n = 0; n < pulses; ++n) {
            const std::complex<double> signal = std::polar(1.0, turn(rng));
            ChannelSnapshot s;
            for (int c = 0; c < NUM_CHANNELS; ++c)
                s[c] = std::complex<float>(errors.gain(c) * signal + gauss(noise));
            frame->directPath.push_back(s);
        }
        return frame;
    }

private:
    // Complex Gaussian of mean power `power`.
    std::complex<double> gauss(double power)
    {
        std::normal_distribution<double> g(0.0, std::sqrt(power / 2.0));
        return {g(rng), g(rng)};
    }

    std::mt19937 rng;
};

}  // namespace array_frame
