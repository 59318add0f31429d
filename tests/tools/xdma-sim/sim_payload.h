#pragma once
// Payloads of eight-channel sample words built from a function of (row,
// channel), and single samples read back out of a received payload.

#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kovra_frame_format.h"

namespace kt {

template <class F>
std::vector<uint8_t> payload_with(F sample)
{
    std::vector<uint8_t> p(KOVRA_PAYLOAD_SIZE);
    for (int j = 0; j < 4096; ++j)
        for (int c = 0; c < 8; ++c) {
            const std::complex<float> v = sample(j, c);
            // I in the low half of the word, Q in the high half.
            const uint32_t w = static_cast<uint16_t>(static_cast<int16_t>(v.real())) |
                               static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(v.imag()))) << 16;
            std::memcpy(p.data() + (j * 8 + c) * 4, &w, 4);
        }
    return p;
}

inline std::complex<float> sample_at(const uint8_t* payload, int j, int c)
{
    int16_t v[2];
    std::memcpy(v, payload + (j * 8 + c) * 4, 4);
    return {static_cast<float>(v[0]), static_cast<float>(v[1])};
}

inline std::complex<float> sample_at(const std::vector<uint8_t>& payload, int j, int c)
{
    return sample_at(payload.data(), j, c);
}

}  // namespace kt
