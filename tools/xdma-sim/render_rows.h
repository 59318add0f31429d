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
    const float* now_re = nullptr;  // [row][8], this interval's played samples
    const float* now_im = nullptr;
    float gain = 1.0f;
    size_t echoes = 0;
    const float* const* echo_re = nullptr;  // per echo: [row][8], its delayed samples
    const float* const* echo_im = nullptr;
    const float* const* coef_re = nullptr;  // per echo: [row], its phasor
    const float* const* coef_im = nullptr;
    const int32_t* dc = nullptr;     // per channel, added to I
    const int16_t* noise = nullptr;  // per row 8 values for I then 8 for Q; null for none
};

// Writes rows x 8 payload words (I in the low half, Q in the high half).
void render_rows(const RowsInput& in, uint8_t* out);

}  // namespace xdmasim

namespace xdmasim {

// One path through the array: the transmit channels' samples of a row
// weighted and summed (the field the transmit array radiates that way), then
// weighted per receive channel.
struct ImageInput {
    size_t rows = 0;
    const float* x_re = nullptr;  // [row][8], the played samples
    const float* x_im = nullptr;
    const float* tx_re = nullptr;  // [8], weight of each transmit channel
    const float* tx_im = nullptr;
    const float* rx_re = nullptr;  // [8], weight of each receive channel
    const float* rx_im = nullptr;
};

// Writes rows x 8 values: out[row][c] = rx[c] * sum over t of tx[t] x[row][t].
void render_image(const ImageInput& in, float* out_re, float* out_im);

// Splits n payload words into the real (I) and imaginary (Q) parts as floats.
void decode_words(const uint8_t* words, size_t n, float* re, float* im);

}  // namespace xdmasim
