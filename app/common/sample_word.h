#pragma once
// The 32-bit sample word of marked block streams, stream frames and transmit
// packages: I in bits 15-0, Q in bits 31-16, each a two's-complement 16-bit
// value. One codec for every unit that packs or unpacks these words.

#include <cmath>
#include <complex>
#include <cstdint>

namespace sample_word {

// round(x * 32767) half away from zero in single precision, kept to its low
// 16 bits. Values far outside full scale wrap as the board's 16-bit lanes do;
// NaN and values too large to round give 0 rather than undefined behaviour.
inline std::uint16_t quantise(float x)
{
    const float scaled = x * 32767.0f;
    if (!(std::fabs(scaled) < 9.0e18f))
        return 0;
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(std::llround(scaled)) & 0xFFFFu);
}

inline std::uint32_t pack(std::complex<float> s)
{
    return (static_cast<std::uint32_t>(quantise(s.imag())) << 16) | quantise(s.real());
}

// Unscaled: the 16-bit integers as they travel.
inline std::complex<float> unpack(std::uint32_t w)
{
    return {static_cast<float>(static_cast<std::int16_t>(w & 0xFFFFu)),
            static_cast<float>(static_cast<std::int16_t>(w >> 16))};
}

}  // namespace sample_word
