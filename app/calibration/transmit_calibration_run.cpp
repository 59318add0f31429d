/*
 * Drives the transmit calibration one channel at a time. The caller applies factors(), then feeds
 * every frame to onFrame. onFrame skips frames before firstUsable_, then takes frames on the
 * chosen receive channel until two in a row agree or kMaxCandidates have been seen. Each accepted
 * row goes into rows_ at the current step. After the last step the rows are trimmed and passed to
 * estimateTransmitCalibration. onFrame does nothing until start is called, and start clears
 * everything from the previous run.
 */
#include "transmit_calibration_run.h"

#include <algorithm>
#include <cmath>

namespace {

// Two frames of one steady transmission: the same direct path but for noise.
bool agree(const std::vector<std::complex<float>>& a, const std::vector<std::complex<float>>& b)
{
    // An empty candidate, as at the first frame of a step, never agrees, so each step needs at
    // least two usable frames.
    if (a.empty() || a.size() != b.size())
        return false;
    std::complex<double> cross = 0.0;
    double power = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        cross += std::complex<double>(a[i]) * std::conj(std::complex<double>(b[i]));
        power += std::norm(std::complex<double>(b[i]));
    }
    if (!(power > 0.0))
        return false;
    // cross/power is the least-squares complex ratio of a to b. If a is b times 1.001 at 0.2°, the
    // ratio has angle 0.2° and magnitude 0.0087 dB, both within the limits.
    const std::complex<double> ratio = cross / power;
    constexpr double kDegree = 3.14159265358979323846 / 180.0;
    return std::abs(std::arg(ratio)) < 0.5 * kDegree && std::abs(20.0 * std::log10(std::abs(ratio))) < 0.05;
}

}  // namespace

TransmitCalibrationSequence::TransmitCalibrationSequence(int receiveChannel, int settleFrames)
    : receiveChannel_(std::clamp(receiveChannel, 0, NUM_CHANNELS - 1)), settleFrames_(std::max(1, settleFrames))
{
}

void TransmitCalibrationSequence::start(std::uint64_t lastSerial)
{
    active_ = true;
    step_ = 0;
    // With settleFrames 3 and lastSerial 100, frames 101 and 102 are passed over and 103 is the
    // first considered.
    firstUsable_ = lastSerial + static_cast<std::uint64_t>(settleFrames_);
    for (auto& row : rows_)
        row.clear();
    candidate_.clear();
    candidates_ = 0;
    result_ = ChannelCalibration::identity();
    details_ = GainEstimate();
    problem_.clear();
}

TransmitChannelWeights TransmitCalibrationSequence::factors() const
{
    TransmitChannelWeights f{};
    // After the last step, step_ equals NUM_CHANNELS; the clamp keeps the index in range by naming
    // the last channel.
    f[static_cast<std::size_t>(std::clamp(step_, 0, NUM_CHANNELS - 1))] = 1.0f;
    return f;
}

TransmitCalibrationSequence::Progress TransmitCalibrationSequence::onFrame(const RadarFrame& frame, double carrierHz,
                                                                            std::chrono::system_clock::time_point now)
{
    if (!active_)
        return Progress::Waiting;
    if (frame.arrayChannels != NUM_CHANNELS || frame.directPath.empty() || frame.serial < firstUsable_)
        return Progress::Waiting;
    std::vector<std::complex<float>> row;
    row.reserve(frame.directPath.size());
    for (const ChannelSnapshot& pulse : frame.directPath)
        row.push_back(pulse[static_cast<std::size_t>(receiveChannel_)]);
    const bool steady = agree(row, candidate_);
    // Each frame considered moves firstUsable_ past its serial, so a repeated serial is not
    // counted twice.
    ++candidates_;
    firstUsable_ = frame.serial + 1;
    // At the kMaxCandidates-th frame the row is accepted even if it disagrees; the row kept is
    // always the newest frame's.
    if (!steady && candidates_ < kMaxCandidates) {
        candidate_ = std::move(row);
        return Progress::Waiting;
    }
    rows_[static_cast<std::size_t>(step_)] = std::move(row);
    candidate_.clear();
    candidates_ = 0;
    if (++step_ < NUM_CHANNELS) {
        // The next channel's settling counts from this frame's serial, since the caller switches
        // factors only on NextChannel.
        firstUsable_ = frame.serial + static_cast<std::uint64_t>(settleFrames_);
        return Progress::NextChannel;
    }
    active_ = false;
    // Rows of unequal length (frames of another block size) cannot be compared.
    const std::size_t length = rows_[0].size();
    // Rows longer than row 0 are cut to its length; shorter rows are left as they are.
    for (auto& r : rows_)
        r.resize(std::min(r.size(), length));
    result_ = estimateTransmitCalibration(rows_, carrierHz, now, &details_);
    // active_ is already false here, so later frames return Waiting until start is called again.
    if (!details_.error.empty()) {
        problem_ = "发射校准失败：" + details_.error;
        result_ = ChannelCalibration::identity(carrierHz);
        return Progress::Failed;
    }
    return Progress::Done;
}
