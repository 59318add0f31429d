#include "scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kovra_frame_format.h"
#include "render_rows.h"

namespace xdmasim {

static constexpr double kSampleRate = 30.72e6;
static constexpr int kRows = KOVRA_SAMPLES_PER_FRAME;
static constexpr int kSlots = KOVRA_NUM_SLOTS;

Scene::Scene(std::vector<Target> targets, double noise_sigma, double channel_dc, double loopback_gain, uint32_t seed)
    : sigma_(noise_sigma), channel_dc_(channel_dc), loopback_gain_(static_cast<float>(loopback_gain)), rng_(seed)
{
    for (const Target& t : targets) {
        Echo e;
        e.delay = std::llround(t.delay_samples);
        e.doppler_hz = t.doppler_hz;
        e.amplitude = t.amplitude;
        // The turn within an interval is the same every interval; only the
        // interval's starting phase moves, so the table is built once.
        e.turn_re.resize(kRows);
        e.turn_im.resize(kRows);
        for (int j = 0; j < kRows; ++j) {
            const double ph = 2.0 * M_PI * t.doppler_hz * j / kSampleRate;
            e.turn_re[j] = static_cast<float>(t.amplitude * std::cos(ph));
            e.turn_im[j] = static_cast<float>(t.amplitude * std::sin(ph));
        }
        reach_ = std::max(reach_, e.delay);
        echoes_.push_back(std::move(e));
    }
    if (sigma_ > 0) {
        std::normal_distribution<double> gauss(0.0, sigma_);
        noise_table_.resize(size_t(1) << 21);
        for (int16_t& v : noise_table_)
            v = static_cast<int16_t>(std::clamp(std::nearbyint(gauss(rng_)), -32768.0, 32767.0));
    }
    const size_t window = static_cast<size_t>(reach_ + kRows) * kSlots;
    window_re_.assign(window, 0.0f);
    window_im_.assign(window, 0.0f);
    coef_re_.assign(echoes_.size(), std::vector<float>(kRows));
    coef_im_.assign(echoes_.size(), std::vector<float>(kRows));
}

const int16_t* Scene::noise(size_t n)
{
    size_t start = static_cast<size_t>(rng_() % (noise_table_.size() - n));
    return noise_table_.data() + start;
}

void Scene::advance_window(const uint8_t* tx_payload, bool same_as_last)
{
    const bool silent = tx_payload == nullptr;
    const bool same = silent ? last_silent_ && repeats_ > 0 : same_as_last && !last_silent_ && repeats_ > 0;
    repeats_ = same ? repeats_ + 1 : 1;
    last_silent_ = silent;
    // The window spans reach_ + kRows rows, whole intervals' worth once the
    // same payload has been decoded into it this many times in a row.
    const uint64_t fill = static_cast<uint64_t>((reach_ + kRows - 1) / kRows) + 1;
    if (repeats_ > fill)
        return;

    const size_t keep = static_cast<size_t>(reach_) * kSlots;
    const size_t fresh = static_cast<size_t>(kRows) * kSlots;
    if (keep > 0) {
        std::memmove(window_re_.data(), window_re_.data() + fresh, keep * sizeof(float));
        std::memmove(window_im_.data(), window_im_.data() + fresh, keep * sizeof(float));
    }
    float* re = window_re_.data() + keep;
    float* im = window_im_.data() + keep;
    if (!tx_payload) {
        std::fill(re, re + fresh, 0.0f);
        std::fill(im, im + fresh, 0.0f);
        return;
    }
    decode_words(tx_payload, fresh, re, im);
}

void Scene::render(const uint8_t* tx_payload, uint8_t* out, bool same_as_last)
{
    if (pass_through()) {
        if (tx_payload)
            std::memcpy(out, tx_payload, KOVRA_PAYLOAD_SIZE);
        else
            std::memset(out, 0, KOVRA_PAYLOAD_SIZE);
        next_sample_ += kRows;
        return;
    }
    advance_window(tx_payload, same_as_last);

    const size_t values = static_cast<size_t>(kRows) * kSlots * 2;
    int32_t dc[kSlots];
    for (int c = 0; c < kSlots; ++c)
        dc[c] = static_cast<int32_t>(std::lround(channel_dc_ * c));

    // Each echo turns by its Doppler phasor: the phase at this interval's
    // first sample (taken in whole cycles so it stays exact over hours of
    // samples) times the per-sample turn from the table.
    const size_t n_echoes = echoes_.size();
    std::vector<const float*> echo_re(n_echoes), echo_im(n_echoes), coef_re(n_echoes), coef_im(n_echoes);
    for (size_t k = 0; k < n_echoes; ++k) {
        const Echo& e = echoes_[k];
        const double cycles = e.doppler_hz * static_cast<double>(next_sample_) / kSampleRate;
        const double ph = 2.0 * M_PI * (cycles - std::floor(cycles));
        const float sr = static_cast<float>(std::cos(ph)), si = static_cast<float>(std::sin(ph));
        float* cr = coef_re_[k].data();
        float* ci = coef_im_[k].data();
        const float* tr = e.turn_re.data();
        const float* ti = e.turn_im.data();
        for (int j = 0; j < kRows; ++j) {
            cr[j] = sr * tr[j] - si * ti[j];
            ci[j] = sr * ti[j] + si * tr[j];
        }
        const size_t first = static_cast<size_t>(reach_ - e.delay) * kSlots;
        echo_re[k] = window_re_.data() + first;
        echo_im[k] = window_im_.data() + first;
        coef_re[k] = cr;
        coef_im[k] = ci;
    }

    RowsInput in;
    in.rows = kRows;
    in.now_re = window_re_.data() + static_cast<size_t>(reach_) * kSlots;
    in.now_im = window_im_.data() + static_cast<size_t>(reach_) * kSlots;
    in.gain = loopback_gain_;
    in.echoes = n_echoes;
    in.echo_re = echo_re.data();
    in.echo_im = echo_im.data();
    in.coef_re = coef_re.data();
    in.coef_im = coef_im.data();
    in.dc = dc;
    in.noise = sigma_ > 0 ? noise(values) : nullptr;
    render_rows(in, out);
    next_sample_ += kRows;
}

}  // namespace xdmasim
