#pragma once
// The receiver's arithmetic for one pulse interval, eight channels a row:
// the direct path scaled by the loopback gain plus every echo (its delayed
// samples times its amplitude-and-Doppler phasor for the row), then the
// ADC: rounding, channel offset, noise and saturation to 16 bits.

#include <cstddef>
#include <cstdint>

namespace xdmasim {

struct RowsInput {
    size_t rows = 0;
    const float* now_re = nullptr;  // [row][8], this interval's played samples; null for none
    const float* now_im = nullptr;
    float gain = 1.0f;
    size_t echoes = 0;
    const float* const* echo_re = nullptr;  // per echo: [row][8], its delayed samples
    const float* const* echo_im = nullptr;
    const float* const* coef_re = nullptr;  // per echo: [row], its phasor
    const float* const* coef_im = nullptr;
    // Per echo, floats from one row of its samples to the next: 8, or 0 for
    // eight values that hold for every row (the array's per-channel weights,
    // with the row's sample folded into the phasor). Null: 8 for all.
    const size_t* echo_step = nullptr;
    const int32_t* dc = nullptr;     // per channel, added to I
    const int16_t* noise = nullptr;  // per row 8 values for I then 8 for Q; null for none
};

// Writes rows x 8 payload words (I in the low half, Q in the high half).
void render_rows(const RowsInput& in, uint8_t* out);

}  // namespace xdmasim

namespace xdmasim {

// Paths through the array, seen from the transmit side: per row, the sum
// over transmit channels t of tx[t] x[row][t] (the field the transmit array
// radiates one way), for several sets of weights at once.
struct BeamInput {
    size_t rows = 0;
    const float* x_re = nullptr;  // [row][8], the played samples
    const float* x_im = nullptr;
    size_t beams = 0;
    const float* const* tx_re = nullptr;  // per beam: [8], weight of each transmit channel
    const float* const* tx_im = nullptr;
    float* const* out_re = nullptr;  // per beam: [row]
    float* const* out_im = nullptr;
};

void render_beams(const BeamInput& in);

// Splits n payload words into the real (I) and imaginary (Q) parts as floats.
void decode_words(const uint8_t* words, size_t n, float* re, float* im);

}  // namespace xdmasim
