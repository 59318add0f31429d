#pragma once
// Received blocks built from physics for the radar stages: the transmitted
// train as the direct path, point targets at a range delay (samples, may be
// fractional only through the Doppler phase), a Doppler shift and an
// amplitude, and seeded white noise. Noise is drawn only where the chain
// reads (the synchronisation interval and each pulse's range window behind
// the direct path), which makes noise-only statistics over millions of cells
// affordable; the direct path keeps the synchronisation at index 0.

#include "range_doppler_stage.h"
#include "waveform.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace radar_scene {

using cf = std::complex<float>;

struct Target {
    int delay;          // samples behind the direct path: the range bin
    double dopplerHz;
    double amplitude;   // relative to the direct path's unit amplitude
};

inline const std::vector<cf>& train()
{
    static const std::vector<cf> t = standardLfmPulseTrain();
    return t;
}

inline const RangeDopplerReferences& references()
{
    static const RangeDopplerReferences r = prepareRangeDopplerReferences(train());
    return r;
}

// Gaussian noise, sigma per real and imaginary part, from a small fast
// generator (xorshift, Box-Muller in pairs).
class NoiseSource {
public:
    explicit NoiseSource(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

    cf next(float sigma)
    {
        const double u1 = (static_cast<double>(step() >> 11) + 1.0) * (1.0 / 9007199254740993.0);
        const double u2 = static_cast<double>(step() >> 11) * (1.0 / 9007199254740992.0);
        const double r = sigma * std::sqrt(-2.0 * std::log(u1));
        return {static_cast<float>(r * std::cos(2 * M_PI * u2)), static_cast<float>(r * std::sin(2 * M_PI * u2))};
    }

private:
    std::uint64_t step()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::uint64_t state_;
};

// The direct path plus targets; each target's echo turns by 2 pi f_d t.
inline std::vector<cf> echoes(const std::vector<Target>& targets, bool directPath = true)
{
    const std::vector<cf>& tx = train();
    std::vector<cf> block = directPath ? tx : std::vector<cf>(tx.size());
    for (const Target& t : targets)
        for (std::size_t n = static_cast<std::size_t>(t.delay); n < tx.size(); ++n) {
            const cf s = tx[n - static_cast<std::size_t>(t.delay)];
            if (s == cf{})
                continue;
            const double phase = 2.0 * M_PI * t.dopplerHz * static_cast<double>(n) / 30.72e6;
            block[n] += static_cast<float>(t.amplitude) * s * std::polar(1.0f, static_cast<float>(phase));
        }
    return block;
}

// Adds noise where the chain reads when synchronised at index 0.
inline void addReadNoise(std::vector<cf>& block, float sigma, NoiseSource& noise)
{
    for (std::size_t n = 0; n < 4096 && n < block.size(); ++n)
        block[n] += noise.next(sigma);
    for (std::size_t l = 1; l < 256; ++l)
        for (std::size_t c = 0; c < 128; ++c) {
            const std::size_t n = l * 4096 + c;
            if (n < block.size())
                block[n] += noise.next(sigma);
        }
}

// Noise-only blocks, one after another, reusing one buffer: the direct path
// everywhere and fresh noise where the chain reads; optionally stronger noise
// (by edgeGain) from range sample `edge` of every pulse's window on, a
// clutter edge across the range window.
class NoiseBlocks {
public:
    NoiseBlocks(float sigma, std::uint64_t seed) : sigma_(sigma), block_(train()), noise_(seed) {}

    const std::vector<cf>& next(int edge = 128, float edgeGain = 1.0f)
    {
        const std::vector<cf>& tx = train();
        auto sigma = [&](std::size_t c) { return static_cast<int>(c) >= edge ? sigma_ * edgeGain : sigma_; };
        for (std::size_t n = 0; n < 4096; ++n)
            block_[n] = tx[n] + noise_.next(sigma(n));
        for (std::size_t l = 1; l < 256; ++l)
            for (std::size_t c = 0; c < 128; ++c)
                block_[l * 4096 + c] = tx[l * 4096 + c] + noise_.next(sigma(c));
        return block_;
    }
    // The current block, for adding targets where the chain reads.
    std::vector<cf>& block() { return block_; }

private:
    float sigma_;
    std::vector<cf> block_;
    NoiseSource noise_;
};

inline std::vector<cf> scene(const std::vector<Target>& targets, float sigma, std::uint64_t seed)
{
    std::vector<cf> block = echoes(targets);
    NoiseSource noise(seed);
    addReadNoise(block, sigma, noise);
    return block;
}

}  // namespace radar_scene
