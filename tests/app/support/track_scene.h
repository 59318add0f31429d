#pragma once
// Detections as a detector would report them from moving targets, without
// running the chain: each target moves at constant radial velocity (range
// falls for a positive, approaching velocity, range(t) = range0 - v t) and,
// where it has one, at a constant azimuth rate; each frame it is detected
// with probability pd, its range, velocity and azimuth measured with
// Gaussian noise of the stated sigmas. False alarms fall uniformly over the
// map (128 range bins, 256 Doppler rows at the default carrier) at a Poisson
// rate: Pfa times 32768 cells per frame. Seeded, so scenes repeat.

#include "detection.h"
#include "radar_units.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace track_scene {

constexpr double kFrameInterval_s = 0.2;
constexpr int kCells = radar::kRangeBins * radar::kDopplerRows;

inline double rangeSpan_m() { return radar::rangeBinToMetres(radar::kRangeBins); }
// Velocities of Doppler rows 0 and 256 at the default carrier.
inline double velocityLow_mps() { return radar::dopplerRowToVelocity(0, radar::kDefaultCarrierHz); }
inline double velocityHigh_mps() { return radar::dopplerRowToVelocity(radar::kDopplerRows, radar::kDefaultCarrierHz); }

struct Mover {
    double range0_m;
    double velocity_mps;        // radial, positive approaching
    int firstFrame = 0;         // present from this frame ...
    int lastFrame = INT_MAX;    // ... to this one
    std::vector<int> absent{};  // frames in which it is not detected
    bool hasAzimuth = false;
    double azimuth0_deg = 0;
    double azimuthRate_dps = 0;
};

struct Noise {
    double range_m = 1.0;
    double velocity_mps = 0.3;
    double azimuth_deg = 1.0;
};

struct Truth {  // one target present in a frame
    int target;
    int segment;  // counts the target's passes through the window when it wraps
    double range_m;
    double velocity_mps;
    double azimuth_deg;
    int detection;  // its detection in the frame, or -1
};

class Scene {
public:
    Scene(std::vector<Mover> movers, Noise noise, double pd, double pfa, std::uint64_t seed)
        : movers_(std::move(movers)), noise_(noise), pd_(pd), falseAlarms_(pfa * kCells), rng_(seed)
    {
    }

    // Targets that leave the range window come back in at the other side as
    // new targets (a new segment) instead of leaving it.
    void wrapRange(bool wrap) { wrap_ = wrap; }

    double time(int frame) const { return frame * kFrameInterval_s; }

    // The detections of frame k (strongest SNR first, as the detector lists
    // them) and the targets present.
    void frame(int k, std::vector<Detection>& dets, std::vector<Truth>& truth)
    {
        dets.clear();
        truth.clear();
        const double t = time(k);
        for (std::size_t i = 0; i < movers_.size(); ++i) {
            const Mover& m = movers_[i];
            if (k < m.firstFrame || k > m.lastFrame)
                continue;
            Truth tr{static_cast<int>(i), 0, m.range0_m - m.velocity_mps * (t - time(m.firstFrame)), m.velocity_mps,
                     m.azimuth0_deg + m.azimuthRate_dps * (t - time(m.firstFrame)), -1};
            if (wrap_) {
                const double span = rangeSpan_m();
                tr.segment = static_cast<int>(std::floor(tr.range_m / span));
                tr.range_m -= tr.segment * span;
            }
            const bool absent = std::find(m.absent.begin(), m.absent.end(), k) != m.absent.end();
            if (!absent && uniform_(rng_) < pd_) {
                Detection d;
                d.range_m = tr.range_m + noise_.range_m * normal_(rng_);
                d.velocity_mps = tr.velocity_mps + noise_.velocity_mps * normal_(rng_);
                d.hasAzimuth = m.hasAzimuth;
                d.azimuth_deg = m.hasAzimuth ? tr.azimuth_deg + noise_.azimuth_deg * normal_(rng_) : 0.0;
                d.snr_db = 20.0 + 3.0 * normal_(rng_);
                tr.detection = static_cast<int>(dets.size());
                dets.push_back(d);
            }
            truth.push_back(tr);
        }
        std::poisson_distribution<int> count(falseAlarms_);
        for (int n = count(rng_); n > 0; --n) {
            Detection d;
            d.range_m = rangeSpan_m() * uniform_(rng_);
            d.velocity_mps = velocityLow_mps() + (velocityHigh_mps() - velocityLow_mps()) * uniform_(rng_);
            d.snr_db = 12.0 + 2.0 * uniform_(rng_);
            dets.push_back(d);
        }
        // Strongest first, keeping each target's index in its truth.
        order_.resize(dets.size());
        for (std::size_t i = 0; i < order_.size(); ++i)
            order_[i] = static_cast<int>(i);
        std::stable_sort(order_.begin(), order_.end(),
                         [&](int a, int b) { return dets[static_cast<std::size_t>(a)].snr_db > dets[static_cast<std::size_t>(b)].snr_db; });
        sorted_.clear();
        for (int i : order_)
            sorted_.push_back(dets[static_cast<std::size_t>(i)]);
        dets.swap(sorted_);
        for (Truth& tr : truth)
            if (tr.detection >= 0)
                tr.detection = static_cast<int>(std::find(order_.begin(), order_.end(), tr.detection) - order_.begin());
    }

private:
    std::vector<Mover> movers_;
    Noise noise_;
    double pd_;
    double falseAlarms_;
    bool wrap_ = false;
    std::mt19937_64 rng_;
    std::normal_distribution<double> normal_;
    std::uniform_real_distribution<double> uniform_;
    std::vector<int> order_;
    std::vector<Detection> sorted_;
};

}  // namespace track_scene
