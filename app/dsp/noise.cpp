#include "noise.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>

namespace {

// xoshiro256+ (Blackman and Vigna): a few instructions per 64 random bits,
// which is what a million Gaussian pairs per block needs; the Mersenne
// Twister with std::normal_distribution took about 40 ms per block.
class Xoshiro256Plus {
public:
    explicit Xoshiro256Plus(std::random_device&& rd)
    {
        // All four words from the random device, so no two processes share a
        // stream; an all-zero state would stay zero for ever.
        do {
            for (auto& w : s_)
                w = (static_cast<uint64_t>(rd()) << 32) | rd();
        } while ((s_[0] | s_[1] | s_[2] | s_[3]) == 0);
    }

    uint64_t next()
    {
        const uint64_t result = s_[0] + s_[3];
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    // Uniform in (0, 1], from the 53 high bits (the low bits of xoshiro256+
    // are its weak ones).
    double uniform() { return (static_cast<double>(next() >> 11) + 1.0) * 0x1.0p-53; }

private:
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4];
};

// Standard normal deviates by Marsaglia and Tsang's ziggurat with 256
// layers: in about 99 % of draws 32 random bits, a table look-up, a
// multiply and a compare; the rest fall back on the exact wedge or tail test,
// so the distribution is the normal one, not an approximation.
class Ziggurat {
public:
    Ziggurat()
    {
        const double m = 8388608.0;  // 2^23: the signed 24-bit abscissa spans +-m
        const double v = 4.92867323399e-3;  // area of each layer
        double dn = kR, tn = kR;
        const double q = v / std::exp(-0.5 * dn * dn);
        k_[0] = static_cast<uint32_t>((dn / q) * m);
        k_[1] = 0;
        w_[0] = static_cast<float>(q / m);
        w_[255] = static_cast<float>(dn / m);
        f_[0] = 1.0f;
        f_[255] = static_cast<float>(std::exp(-0.5 * dn * dn));
        for (int i = 254; i >= 1; --i) {
            dn = std::sqrt(-2.0 * std::log(v / dn + std::exp(-0.5 * dn * dn)));
            k_[i + 1] = static_cast<uint32_t>((dn / tn) * m);
            tn = dn;
            f_[i] = static_cast<float>(std::exp(-0.5 * dn * dn));
            w_[i] = static_cast<float>(dn / m);
        }
    }

    // One deviate from 32 random bits: the layer from the low byte, the
    // signed abscissa from the 24 bits above it (disjoint bits, so layer and
    // value are independent). 24 bits are finer than a float's resolution
    // of the noise.
    float draw(uint32_t bits, Xoshiro256Plus& rng) const
    {
        const unsigned i = bits & 0xFF;
        const int32_t h = static_cast<int32_t>(bits) >> 8;
        const uint32_t magnitude = static_cast<uint32_t>(h < 0 ? -h : h);
        if (__builtin_expect(magnitude < k_[i], 1))
            return static_cast<float>(h) * w_[i];
        return edge(bits, rng);
    }

private:
    static constexpr double kR = 3.6541528853610088;  // start of the tail

    // The draws outside a layer's rectangle: the wedge test, or the tail.
    __attribute__((noinline)) float edge(uint32_t bits, Xoshiro256Plus& rng) const
    {
        for (;;) {
            const unsigned i = bits & 0xFF;
            const int32_t h = static_cast<int32_t>(bits) >> 8;
            const uint32_t magnitude = static_cast<uint32_t>(h < 0 ? -h : h);
            const float x = static_cast<float>(h) * w_[i];
            if (magnitude < k_[i])
                return x;
            if (i == 0)
                return tail(rng, h < 0);
            const double y = f_[i] + rng.uniform() * (static_cast<double>(f_[i - 1]) - f_[i]);
            if (y < std::exp(-0.5 * static_cast<double>(x) * x))
                return x;
            bits = static_cast<uint32_t>(rng.next() >> 32);
        }
    }

    static float tail(Xoshiro256Plus& rng, bool negative)
    {
        double x, y;
        do {
            x = -std::log(rng.uniform()) / kR;
            y = -std::log(rng.uniform());
        } while (y + y < x * x);
        return static_cast<float>(negative ? -(kR + x) : kR + x);
    }

    uint32_t k_[256];
    float w_[256];
    float f_[256];
};

struct SharedGenerator {
    std::mutex mutex;
    Xoshiro256Plus engine{std::random_device{}};
    Ziggurat normal;
};

SharedGenerator& generator()
{
    static SharedGenerator g;
    return g;
}

}  // namespace

void addGaussianNoise(std::vector<std::complex<float>>& samples, float sigma)
{
    // The distribution is undefined for a non-positive deviation; that is no noise.
    if (!(sigma > 0.0f))
        return;
    SharedGenerator& g = generator();
    std::lock_guard<std::mutex> lock(g.mutex);
    // The state lives in registers for the loop, not in the shared object.
    Xoshiro256Plus engine = g.engine;
    const Ziggurat& normal = g.normal;
    for (auto& s : samples) {
        // One 64-bit draw feeds both parts in the common case.
        const uint64_t bits = engine.next();
        const float re = sigma * normal.draw(static_cast<uint32_t>(bits), engine);
        const float im = sigma * normal.draw(static_cast<uint32_t>(bits >> 32), engine);
        s += std::complex<float>(re, im);
    }
    g.engine = engine;
}
