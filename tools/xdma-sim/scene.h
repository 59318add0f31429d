#pragma once
// What the receiver sees in one pulse interval (one frame of 4096 samples
// per channel): the transmitted samples looped back, delayed and
// Doppler-shifted echoes of point targets, and Gaussian noise.

#include <cstdint>
#include <random>
#include <vector>

#include "options.h"

namespace xdmasim {

class Scene {
public:
    // loopback_gain scales the direct path (the transmitted samples looped
    // back); below 1 it leaves headroom so echoes do not clip the ADC.
    Scene(std::vector<Target> targets, double noise_sigma, double channel_dc = 0.0, double loopback_gain = 1.0,
          uint32_t seed = 1);

    // tx_payload: the 131072-byte payload played in this interval, or null
    // when nothing was transmitted. Writes the received payload to `out`.
    // same_as_last: the caller knows this payload is the one of the previous
    // call (a pulse train repeats its frames), so the played samples need
    // not be decoded again.
    void render(const uint8_t* tx_payload, uint8_t* out, bool same_as_last = false);

    // Exact integer loopback is used when there are neither echoes nor noise.
    bool pass_through() const
    {
        return echoes_.empty() && sigma_ == 0 && channel_dc_ == 0 && loopback_gain_ == 1.0f;
    }

private:
    // One target as the renderer needs it: its delay in whole samples and
    // its echo's amplitude and Doppler turn at each sample of a pulse
    // interval, relative to the interval's first sample.
    struct Echo {
        int64_t delay = 0;
        double doppler_hz = 0;
        double amplitude = 0;
        std::vector<float> turn_re, turn_im;
    };

    // Moves the last `reach_` played rows to the front of the window and
    // decodes this interval's payload (or silence) behind them; nothing to
    // do once the window holds nothing but a repeated payload.
    void advance_window(const uint8_t* tx_payload, bool same_as_last);
    // Next noise values for one interval (ADC counts, already rounded).
    const int16_t* noise(size_t n);

    std::vector<Echo> echoes_;
    double sigma_;
    double channel_dc_;
    float loopback_gain_;
    std::mt19937_64 rng_;
    // Gaussian noise drawn once and read from a random place per frame:
    // drawing 65536 values per frame would keep the board from real time.
    std::vector<int16_t> noise_table_;
    int64_t next_sample_ = 0;  // global index of this frame's first sample
    int64_t reach_ = 0;        // longest echo delay, in samples
    // Played samples of this interval and of the `reach_` samples before
    // it, decoded once per interval so each echo is an offset read:
    // [row][channel], real and imaginary parts apart.
    std::vector<float> window_re_, window_im_;
    bool last_silent_ = false;  // the previous interval played nothing
    uint64_t repeats_ = 0;      // intervals in a row with the same payload
    // Per echo, its phasor at each row of the interval being rendered.
    std::vector<std::vector<float>> coef_re_, coef_im_;
};

}  // namespace xdmasim
