/*
 * Turns per-channel complex gains into dB and degree form and back, estimates them from
 * direct-path snapshots, and measures what a calibration leaves uncorrected. Both estimate entry
 * points rearrange their samples into one row per channel and hand them to estimateGains, which
 * takes the dominant eigenvector of the rows' covariance. fromEstimate then turns the result into
 * a ChannelCalibration, or into the identity when the estimate reports an error. corrections()
 * inverts the gains for applyCalibration. residualAfterCorrection corrects a block, estimates
 * again, and compares the result with the identity.
 */
#include "calibration.h"

#include "hermitian_eigen.h"

#include <cmath>
#include <limits>

namespace {

using cd = std::complex<double>;
constexpr double kDegree = M_PI / 180.0;
constexpr double kMaxGainDb = 40.0;

// std::remainder gives the nearest-integer remainder, so the result lies in -180 ... 180; for
// example, 350 becomes -10 and 190 becomes -170.
double wrapDegrees(double deg)
{
    return std::remainder(deg, 360.0);
}

}  // namespace

ChannelCalibration ChannelCalibration::identity(double centreFrequencyHz)
{
    ChannelCalibration c;
    c.centreFrequencyHz = centreFrequencyHz;
    return c;
}

ChannelCalibration ChannelCalibration::fromGains(const array_model::Weights& gains, double centreFrequencyHz,
                                                 std::chrono::system_clock::time_point made)
{
    ChannelCalibration c;
    c.centreFrequencyHz = centreFrequencyHz;
    c.made = made;
    for (int ch = 0; ch < NUM_CHANNELS; ++ch) {
        // Channel 0 divided by itself is about 1. Every other channel becomes relative to channel
        // 0, so the absolute scale and phase of the input cancel out.
        const cd relative = gains[ch] / gains[0];
        c.gainDb[ch] = 20.0 * std::log10(std::abs(relative));
        c.phaseDeg[ch] = std::arg(relative) / kDegree;
    }
    // Forces channel 0 to exact zeros, because the complex self-division can leave a tiny
    // imaginary part, and validateCalibration demands exact zeros for channel 0.
    c.gainDb[0] = c.phaseDeg[0] = 0.0;
    return c;
}

std::complex<double> ChannelCalibration::gain(int channel) const
{
    // Magnitude is 10^(dB/20); for example, 6 dB and 90 degrees give about 1.995 i.
    return std::polar(std::pow(10.0, gainDb[channel] / 20.0), phaseDeg[channel] * kDegree);
}

array_model::Weights ChannelCalibration::gains() const
{
    array_model::Weights g;
    for (int ch = 0; ch < NUM_CHANNELS; ++ch)
        g[ch] = gain(ch);
    return g;
}

std::array<std::complex<float>, NUM_CHANNELS> ChannelCalibration::corrections() const
{
    std::array<std::complex<float>, NUM_CHANNELS> k;
    for (int ch = 0; ch < NUM_CHANNELS; ++ch)
        k[ch] = std::complex<float>(1.0 / gain(ch));
    return k;
}

std::string validateCalibration(const ChannelCalibration& c)
{
    for (int ch = 0; ch < NUM_CHANNELS; ++ch) {
        if (!std::isfinite(c.gainDb[ch]) || !std::isfinite(c.phaseDeg[ch]))
            return "channel " + std::to_string(ch) + " has a gain or phase that is not a number";
        if (std::abs(c.gainDb[ch]) > kMaxGainDb)
            return "channel " + std::to_string(ch) + " has a gain beyond +-40 dB";
    }
    // Any phase that is a multiple of 360 passes, but the gain must be exactly 0 dB.
    if (c.gainDb[0] != 0.0 || std::remainder(c.phaseDeg[0], 360.0) != 0.0)
        return "channel 0 must be the reference (0 dB, 0 degrees)";
    if (!std::isfinite(c.centreFrequencyHz) || c.centreFrequencyHz < 0.0)
        return "the centre frequency is not a frequency";
    return {};
}

void applyCalibration(const std::array<std::complex<float>, NUM_CHANNELS>& corrections, ChannelSnapshot& snapshot)
{
    for (int ch = 0; ch < NUM_CHANNELS; ++ch)
        snapshot[ch] *= corrections[ch];
}

void applyCalibration(const ChannelCalibration& calibration, ChannelSnapshot& snapshot)
{
    applyCalibration(calibration.corrections(), snapshot);
}

GainEstimate estimateGains(const std::vector<std::vector<std::complex<float>>>& rows)
{
    GainEstimate out;
    const int n = static_cast<int>(rows.size());
    // The covariance and eigen buffers below are fixed arrays of kMaxOrder squared, so n must fit
    // them.
    if (n < 1 || n > hermitian::kMaxOrder) {
        out.error = "between 1 and 8 channels are needed";
        return out;
    }
    const std::size_t samples = rows[0].size();
    if (samples == 0) {
        out.error = "no snapshots of the direct path";
        return out;
    }
    for (const auto& r : rows)
        if (r.size() != samples) {
            out.error = "the channels hold different numbers of snapshots";
            return out;
        }

    // Only the upper triangle is summed and the lower one is mirrored as its conjugate, which
    // keeps the matrix exactly Hermitian. It is stored row-major with stride n inside the larger
    // buffer.
    cd covariance[hermitian::kMaxOrder * hermitian::kMaxOrder] = {};
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            cd sum = 0.0;
            for (std::size_t k = 0; k < samples; ++k)
                sum += cd(rows[i][k]) * std::conj(cd(rows[j][k]));
            covariance[i * n + j] = sum / static_cast<double>(samples);
            covariance[j * n + i] = std::conj(covariance[i * n + j]);
        }
    double trace = 0.0;
    for (int i = 0; i < n; ++i)
        trace += covariance[i * n + i].real();
    if (!std::isfinite(trace)) {
        out.error = "the snapshots hold values that are not finite";
        return out;
    }
    // A zero trace means every sample was zero, which leaves no direction to take an eigenvector
    // from.
    if (!(trace > 0.0)) {
        out.error = "the direct path is silent on every channel";
        return out;
    }

    double values[hermitian::kMaxOrder];
    cd vectors[hermitian::kMaxOrder * hermitian::kMaxOrder];
    hermitian::eigen(n, covariance, values, vectors);
    // The code takes the last eigenvalue, and column n-1 of the vectors, as the dominant pair.
    const double dominant = values[n - 1];
    const cd reference = vectors[0 * n + (n - 1)];
    // Dividing by channel 0's entry fixes the eigenvector's arbitrary phase and scale, so that
    // entry must not be near zero.
    if (std::norm(reference) < 1e-8) {
        out.error = "channel 0 receives nothing of the direct path";
        return out;
    }
    for (int i = 0; i < n; ++i)
        out.gains[i] = vectors[i * n + (n - 1)] / reference;

    // For example, a trace of 10 with a dominant eigenvalue of 9 gives a misfit of 0.1. The max
    // hides small negative results from rounding.
    out.misfit = std::max(0.0, (trace - dominant) / trace);
    double rest = 0.0;
    for (int i = 0; i < n - 1; ++i)
        rest += values[i];
    // The noise level is the mean of the non-dominant eigenvalues. For example, with n = 8, a
    // noise of 1 and a dominant eigenvalue of 81, snr = (81 - 1) / 8 = 10, which is 10 dB.
    if (n > 1 && samples >= static_cast<std::size_t>(n) && rest > 0.0) {
        const double noise = rest / (n - 1);
        const double snr = (dominant / noise - 1.0) / n;
        out.snrDb = snr > 0.0 ? 10.0 * std::log10(snr) : -std::numeric_limits<double>::infinity();
    } else {
        out.snrDb = std::numeric_limits<double>::quiet_NaN();
    }
    return out;
}

namespace {

ChannelCalibration fromEstimate(const GainEstimate& estimate, double centreFrequencyHz,
                                std::chrono::system_clock::time_point made, GainEstimate* details)
{
    if (details)
        *details = estimate;
    if (!estimate.error.empty())
        return ChannelCalibration::identity(centreFrequencyHz);
    return ChannelCalibration::fromGains(estimate.gains, centreFrequencyHz, made);
}

}  // namespace

ChannelCalibration estimateReceiveCalibration(const std::vector<ChannelSnapshot>& snapshots,
                                              double centreFrequencyHz,
                                              std::chrono::system_clock::time_point made, GainEstimate* details)
{
    // Turns snapshot-major input into channel-major rows, one row per channel with one sample per
    // snapshot.
    std::vector<std::vector<std::complex<float>>> rows(NUM_CHANNELS);
    for (auto& r : rows)
        r.reserve(snapshots.size());
    for (const ChannelSnapshot& s : snapshots)
        for (int ch = 0; ch < NUM_CHANNELS; ++ch)
            rows[ch].push_back(s[ch]);
    return fromEstimate(estimateGains(rows), centreFrequencyHz, made, details);
}

ChannelCalibration estimateTransmitCalibration(
    const std::array<std::vector<std::complex<float>>, NUM_CHANNELS>& perTransmitChannel, double centreFrequencyHz,
    std::chrono::system_clock::time_point made, GainEstimate* details)
{
    const std::vector<std::vector<std::complex<float>>> rows(perTransmitChannel.begin(), perTransmitChannel.end());
    return fromEstimate(estimateGains(rows), centreFrequencyHz, made, details);
}

CalibrationResidual compareCalibrations(const ChannelCalibration& measured, const ChannelCalibration& reference)
{
    CalibrationResidual r;
    double gainSum = 0.0, phaseSum = 0.0;
    for (int ch = 0; ch < NUM_CHANNELS; ++ch) {
        const cd ratio = measured.gain(ch) / reference.gain(ch);
        r.gainDb[ch] = 20.0 * std::log10(std::abs(ratio));
        // Wrapping keeps a phase difference such as 359 degrees from counting as large; it becomes
        // -1.
        r.phaseDeg[ch] = wrapDegrees(std::arg(ratio) / kDegree);
        if (ch > 0) {
            gainSum += r.gainDb[ch] * r.gainDb[ch];
            phaseSum += r.phaseDeg[ch] * r.phaseDeg[ch];
        }
    }
    // Channel 0 is left out of both sums, so the mean divides by the other NUM_CHANNELS - 1
    // channels.
    r.gainRmsDb = std::sqrt(gainSum / (NUM_CHANNELS - 1));
    r.phaseRmsDeg = std::sqrt(phaseSum / (NUM_CHANNELS - 1));
    return r;
}

CalibrationResidual residualAfterCorrection(const ChannelCalibration& applied,
                                            const std::vector<ChannelSnapshot>& snapshots)
{
    // Works on a copy, so the caller's snapshots stay uncorrected.
    std::vector<ChannelSnapshot> corrected(snapshots);
    const auto k = applied.corrections();
    for (ChannelSnapshot& s : corrected)
        applyCalibration(k, s);
    GainEstimate details;
    const ChannelCalibration again =
        estimateReceiveCalibration(corrected, applied.centreFrequencyHz, applied.made, &details);
    if (!details.error.empty()) {
        CalibrationResidual none;
        none.error = details.error;
        return none;
    }
    // The identity's gains are all 1, so the residual is simply the re-estimated gains of the
    // corrected data.
    return compareCalibrations(again, ChannelCalibration::identity());
}
