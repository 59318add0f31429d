#pragma once
// Received blocks with a known scene, and where the range-Doppler result
// puts its strongest cell: what the runtime, playback and window tests
// check against.

#include "radar_frame.h"
#include "range_doppler.h"
#include "rd_result.h"
#include "waveform.h"
#include "zelt_constants.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace echo_scene {

// What a board receives from the standard train: the direct path, and one
// moving target `delay` samples further away at `dopplerHz`, half as strong.
inline std::vector<std::complex<float>> echoBlock(int delay, double dopplerHz)
{
    const std::vector<std::complex<float>> tx = standardLfmPulseTrain();
    std::vector<std::complex<float>> block(tx);
    for (std::size_t n = static_cast<std::size_t>(delay); n < tx.size(); ++n) {
        const double phase = 2.0 * M_PI * dopplerHz * static_cast<double>(n) / SAMPLE_RATE_HZ;
        block[n] += 0.5f * tx[n - static_cast<std::size_t>(delay)] *
                    std::complex<float>(static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase)));
    }
    return block;
}

// Receiver noise of deviation `sigma` in each part, drawn from `seed`: the
// same noise every run, so a test that counts detections (at a false-alarm
// probability of 1e-6 over 32,768 cells) cannot meet a false alarm one run
// in thirty.
inline void addSeededNoise(std::vector<std::complex<float>>& block, float sigma, std::uint64_t seed = 1)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<float> part(0.0f, sigma);
    for (std::complex<float>& s : block)
        s += std::complex<float>(part(rng), part(rng));
}

inline int strongestRangeBin(const RDResult& result)
{
    int best = -1;
    double bestValue = -INFINITY;
    for (int r = 0; r < result.rdMap.size(); ++r)
        for (double v : result.rdMap[r])
            if (v > bestValue) {
                bestValue = v;
                best = r;
            }
    return best;
}

inline int strongestRangeBin(const RadarFrame& frame)
{
    return strongestRangeBin(rdResultFromViews(frame.views));
}

}  // namespace echo_scene
