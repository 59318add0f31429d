#include "scene.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "kovra_frame_format.h"
#include "render_rows.h"

namespace xdmasim {

static constexpr double kSampleRate = 30.72e6;
static constexpr int kRows = KOVRA_SAMPLES_PER_FRAME;
static constexpr int kSlots = KOVRA_NUM_SLOTS;

namespace {

std::complex<double> channel_error(double gain_db, double phase_deg)
{
    return std::polar(std::pow(10.0, gain_db / 20.0), phase_deg * M_PI / 180.0);
}

}  // namespace

SceneSetup scene_setup(const Options& opt)
{
    SceneSetup s;
    s.targets = opt.targets;
    s.noise_sigma = opt.noise;
    s.channel_dc = opt.channel_dc;
    s.loopback_gain = opt.loopback_gain;
    s.carrier_hz = opt.carrier_mhz * 1e6;
    s.array = opt.array;
    s.array_setup = opt.array_setup;
    return s;
}

Scene::Scene(std::vector<Target> targets, double noise_sigma, double channel_dc, double loopback_gain, uint32_t seed)
    : Scene(
          [&] {
              SceneSetup s;
              s.targets = std::move(targets);
              s.noise_sigma = noise_sigma;
              s.channel_dc = channel_dc;
              s.loopback_gain = loopback_gain;
              return s;
          }(),
          seed)
{
}

Scene::Scene(const SceneSetup& setup, uint32_t seed)
    : sigma_(setup.noise_sigma),
      channel_dc_(setup.channel_dc),
      loopback_gain_(static_cast<float>(setup.loopback_gain)),
      array_(setup.array),
      rng_(seed)
{
    for (const Target& t : setup.targets) {
        Echo e;
        e.delay0 = t.delay_samples;
        e.moving = t.moving;
        // Range shrinks at v = F c / (2 fc) while one sample of delay is
        // c / (2 fs) of range: the delay moves by -F fs / fc samples a second.
        e.delay_rate = t.moving ? -t.doppler_hz * kSampleRate / setup.carrier_hz : 0.0;
        e.start = t.start_s;
        e.end = t.end_s;
        e.doppler_hz = t.doppler_hz;
        // The turn within an interval is the same every interval; only the
        // interval's starting phase moves, so the table is built once.
        e.turn_re.resize(kRows);
        e.turn_im.resize(kRows);
        for (int j = 0; j < kRows; ++j) {
            const double ph = 2.0 * M_PI * t.doppler_hz * j / kSampleRate;
            e.turn_re[j] = static_cast<float>(t.amplitude * std::cos(ph));
            e.turn_im[j] = static_cast<float>(t.amplitude * std::sin(ph));
        }
        reach_ = std::max<int64_t>(reach_, t.moving ? kFarthestBin : std::llround(t.delay_samples));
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

    if (array_) {
        // A passive network that combines the eight transmit channels and
        // splits them again to the eight receivers passes 1/8 of the sum, so
        // eight equal channels come back at their own level; each pair of
        // channels carries 1/8 of an echo likewise.
        const ArraySetup& a = setup.array_setup;
        auto add_path = [&](double sin_az) {
            Path p;
            for (int c = 0; c < kChannels; ++c) {
                const std::complex<double> steer = std::polar(1.0, 2.0 * M_PI * c * a.spacing * sin_az);
                const std::complex<double> tx = channel_error(a.tx_gain_db[c], a.tx_phase_deg[c]) * steer / 8.0;
                const std::complex<double> rx = channel_error(a.rx_gain_db[c], a.rx_phase_deg[c]) * steer;
                p.tx_re[c] = static_cast<float>(tx.real());
                p.tx_im[c] = static_cast<float>(tx.imag());
                p.rx_re[c] = static_cast<float>(rx.real());
                p.rx_im[c] = static_cast<float>(rx.imag());
            }
            p.beam_re.assign(static_cast<size_t>(reach_ + kRows), 0.0f);
            p.beam_im.assign(static_cast<size_t>(reach_ + kRows), 0.0f);
            p.z_re.assign(kRows, 0.0f);
            p.z_im.assign(kRows, 0.0f);
            paths_.push_back(std::move(p));
        };
        add_path(0.0);
        direct_re_.assign(kRows, loopback_gain_);
        direct_im_.assign(kRows, 0.0f);
        for (const Target& t : setup.targets)
            add_path(t.has_azimuth ? std::sin(t.azimuth_deg * M_PI / 180.0) : 0.0);
    }
    echo_re_.reserve(echoes_.size() + 1);
    echo_im_.reserve(echoes_.size() + 1);
    coef_re_ptr_.reserve(echoes_.size() + 1);
    coef_im_ptr_.reserve(echoes_.size() + 1);
    echo_step_.reserve(echoes_.size() + 1);
}

double Scene::time_s() const
{
    return static_cast<double>(next_sample_) / kSampleRate;
}

int64_t Scene::delay_at(size_t k, double t) const
{
    const Echo& e = echoes_[k];
    if (!(t >= e.start && t < e.end))
        return -1;
    if (!e.moving)
        return std::llround(e.delay0);
    // Wrapped so that each of the bins 1..127 gets an equal share of the
    // way: a target leaving one edge of the window comes in at the other.
    const double lo = kNearestBin - 0.5;
    const double span = kFarthestBin - kNearestBin + 1;
    double w = std::fmod(e.delay0 + e.delay_rate * (t - e.start) - lo, span);
    if (w < 0)
        w += span;
    return std::clamp<int64_t>(std::llround(lo + w), kNearestBin, kFarthestBin);
}

const int16_t* Scene::noise(size_t n)
{
    size_t start = static_cast<size_t>(rng_() % (noise_table_.size() - n));
    return noise_table_.data() + start;
}

bool Scene::advance_window(const uint8_t* tx_payload, bool same_as_last)
{
    const bool silent = tx_payload == nullptr;
    const bool same = silent ? last_silent_ && repeats_ > 0 : same_as_last && !last_silent_ && repeats_ > 0;
    repeats_ = same ? repeats_ + 1 : 1;
    last_silent_ = silent;
    // The window spans reach_ + kRows rows, whole intervals' worth once the
    // same payload has been decoded into it this many times in a row.
    const uint64_t fill = static_cast<uint64_t>((reach_ + kRows - 1) / kRows) + 1;
    if (repeats_ > fill)
        return false;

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
        return true;
    }
    decode_words(tx_payload, fresh, re, im);
    return true;
}

void Scene::advance_beams()
{
    const size_t keep = static_cast<size_t>(reach_);
    std::vector<const float*> tx_re, tx_im;
    std::vector<float*> out_re, out_im;
    for (Path& p : paths_) {
        if (keep > 0) {
            std::memmove(p.beam_re.data(), p.beam_re.data() + kRows, keep * sizeof(float));
            std::memmove(p.beam_im.data(), p.beam_im.data() + kRows, keep * sizeof(float));
        }
        tx_re.push_back(p.tx_re);
        tx_im.push_back(p.tx_im);
        out_re.push_back(p.beam_re.data() + keep);
        out_im.push_back(p.beam_im.data() + keep);
    }
    BeamInput in;
    in.rows = kRows;
    in.x_re = window_re_.data() + keep * kSlots;
    in.x_im = window_im_.data() + keep * kSlots;
    in.beams = paths_.size();
    in.tx_re = tx_re.data();
    in.tx_im = tx_im.data();
    in.out_re = out_re.data();
    in.out_im = out_im.data();
    render_beams(in);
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
    if (advance_window(tx_payload, same_as_last) && array_)
        advance_beams();

    const size_t values = static_cast<size_t>(kRows) * kSlots * 2;
    int32_t dc[kSlots];
    for (int c = 0; c < kSlots; ++c)
        dc[c] = static_cast<int32_t>(std::lround(channel_dc_ * c));

    // Each echo turns by its Doppler phasor: the phase at this interval's
    // first sample (taken in whole cycles so it stays exact over hours of
    // samples) times the per-sample turn from the table.
    const double now = time_s();
    echo_re_.clear();
    echo_im_.clear();
    coef_re_ptr_.clear();
    coef_im_ptr_.clear();
    echo_step_.clear();
    // In array mode every path is one value per row (its beam, times its
    // phasor) spread over the channels by its receive weights; the direct
    // path is one of them.
    auto add_path = [&](Path& p, const float* cr, const float* ci, size_t first) {
        const float* br = p.beam_re.data() + first;
        const float* bi = p.beam_im.data() + first;
        for (int j = 0; j < kRows; ++j) {
            p.z_re[j] = cr[j] * br[j] - ci[j] * bi[j];
            p.z_im[j] = cr[j] * bi[j] + ci[j] * br[j];
        }
        echo_re_.push_back(p.rx_re);
        echo_im_.push_back(p.rx_im);
        coef_re_ptr_.push_back(p.z_re.data());
        coef_im_ptr_.push_back(p.z_im.data());
        echo_step_.push_back(0);
    };
    if (array_)
        add_path(paths_[0], direct_re_.data(), direct_im_.data(), static_cast<size_t>(reach_));
    for (size_t k = 0; k < echoes_.size(); ++k) {
        const int64_t delay = delay_at(k, now);
        if (delay < 0)
            continue;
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
        const size_t first = static_cast<size_t>(reach_ - delay);
        if (array_) {
            add_path(paths_[1 + k], cr, ci, first);
            continue;
        }
        echo_re_.push_back(window_re_.data() + first * kSlots);
        echo_im_.push_back(window_im_.data() + first * kSlots);
        coef_re_ptr_.push_back(cr);
        coef_im_ptr_.push_back(ci);
        echo_step_.push_back(kSlots);
    }

    RowsInput in;
    in.rows = kRows;
    const size_t keep = static_cast<size_t>(reach_) * kSlots;
    in.now_re = array_ ? nullptr : window_re_.data() + keep;
    in.now_im = array_ ? nullptr : window_im_.data() + keep;
    in.gain = loopback_gain_;
    in.echoes = echo_re_.size();
    in.echo_re = echo_re_.data();
    in.echo_im = echo_im_.data();
    in.coef_re = coef_re_ptr_.data();
    in.coef_im = coef_im_ptr_.data();
    in.echo_step = echo_step_.data();
    in.dc = dc;
    in.noise = sigma_ > 0 ? noise(values) : nullptr;
    render_rows(in, out);
    next_sample_ += kRows;
}

}  // namespace xdmasim
