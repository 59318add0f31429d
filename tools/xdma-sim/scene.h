#pragma once
// What the receiver sees in one pulse interval (one frame of 4096 samples
// per channel): the transmitted samples looped back, delayed and
// Doppler-shifted echoes of point targets, and Gaussian noise.
//
// Simulated time is the sample count: pulse interval m starts at
// m x 4096 / 30.72 MHz = m / 7500 s. A target is in the scene in the
// intervals that start within its [start, end); a moving target's delay is
// taken at the interval's start and held, rounded to whole samples, for the
// whole interval.
//
// Array mode: receive channel c hears every transmit channel t, each path
// through both channels' front-end errors; an echo from azimuth AZ turns by
// 2 pi (t + c) s sin(AZ), and the direct path reaches every receive channel
// as 1/8 of the sum of the transmit channels. Without it, receive channel c
// hears transmit channel c alone.

#include <cstdint>
#include <random>
#include <vector>

#include "options.h"

namespace xdmasim {

struct SceneSetup {
    std::vector<Target> targets;
    double noise_sigma = 0;
    double channel_dc = 0;     // channel c carries c x this on I
    // Scales the direct path (the transmitted samples looped back); below 1
    // it leaves headroom so echoes do not clip the ADC.
    double loopback_gain = 1;
    double carrier_hz = 2.6e9;  // turns a moving target's Doppler into its speed
    bool array = false;
    ArraySetup array_setup;
};

// The scene the command line asks for.
SceneSetup scene_setup(const Options& opt);

class Scene {
public:
    explicit Scene(const SceneSetup& setup, uint32_t seed = 1);
    // Fixed targets on channel-to-channel paths.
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
        return echoes_.empty() && !array_ && sigma_ == 0 && channel_dc_ == 0 && loopback_gain_ == 1.0f;
    }

    // Seconds of simulated time at the start of the next interval rendered.
    double time_s() const;
    // Delay in whole samples of target k in an interval starting at t
    // seconds, or -1 while it is not in the scene.
    int64_t delay_at(size_t k, double t) const;

private:
    // One target as the renderer needs it: its delay and how it changes,
    // when it is in the scene, and its echo's amplitude and Doppler turn at
    // each sample of a pulse interval, relative to the interval's first sample.
    struct Echo {
        double delay0 = 0;      // at `start`
        double delay_rate = 0;  // samples per second; 0 for a fixed target
        bool moving = false;
        double start = 0, end = 0;
        double doppler_hz = 0;
        std::vector<float> turn_re, turn_im;
    };

    // One path through the array (the direct path or an echo's): the
    // transmit channels' samples weighted and summed per row (the beam, kept
    // for the window's rows like the played samples), then weighted per
    // receive channel.
    struct Path {
        float tx_re[kChannels], tx_im[kChannels], rx_re[kChannels], rx_im[kChannels];
        std::vector<float> beam_re, beam_im;
        std::vector<float> z_re, z_im;  // the interval's beam times the path's phasor and amplitude
    };

    // Moves the last `reach_` played rows to the front of the window and
    // decodes this interval's payload (or silence) behind them; nothing to
    // do once the window holds nothing but a repeated payload (false).
    bool advance_window(const uint8_t* tx_payload, bool same_as_last);
    // Brings every path's beam up to date with the window advanced by one interval.
    void advance_beams();
    // Next noise values for one interval (ADC counts, already rounded).
    const int16_t* noise(size_t n);

    std::vector<Echo> echoes_;
    double sigma_;
    double channel_dc_;
    float loopback_gain_;
    bool array_ = false;
    // Array mode only: [0] the direct path, [1 + k] the echo of target k.
    std::vector<Path> paths_;
    std::vector<float> direct_re_, direct_im_;  // the direct path's phasor: the loopback gain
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
    // Pointers handed to the row renderer, for the echoes in the scene.
    std::vector<const float*> echo_re_, echo_im_, coef_re_ptr_, coef_im_ptr_;
    std::vector<size_t> echo_step_;
};

}  // namespace xdmasim
