#include "transmit_calibration_run.h"

#include <algorithm>

TransmitCalibrationSequence::TransmitCalibrationSequence(int receiveChannel, int settleFrames)
    : receiveChannel_(std::clamp(receiveChannel, 0, NUM_CHANNELS - 1)), settleFrames_(std::max(1, settleFrames))
{
}

void TransmitCalibrationSequence::start(std::uint64_t lastSerial)
{
    active_ = true;
    step_ = 0;
    firstUsable_ = lastSerial + static_cast<std::uint64_t>(settleFrames_);
    for (auto& row : rows_)
        row.clear();
    result_ = ChannelCalibration::identity();
    details_ = GainEstimate();
    problem_.clear();
}

TransmitChannelWeights TransmitCalibrationSequence::factors() const
{
    TransmitChannelWeights f{};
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
    std::vector<std::complex<float>>& row = rows_[static_cast<std::size_t>(step_)];
    row.reserve(frame.directPath.size());
    for (const ChannelSnapshot& pulse : frame.directPath)
        row.push_back(pulse[static_cast<std::size_t>(receiveChannel_)]);
    if (++step_ < NUM_CHANNELS) {
        firstUsable_ = frame.serial + static_cast<std::uint64_t>(settleFrames_);
        return Progress::NextChannel;
    }
    active_ = false;
    // Rows of unequal length (frames of another block size) cannot be compared.
    const std::size_t length = rows_[0].size();
    for (auto& r : rows_)
        r.resize(std::min(r.size(), length));
    result_ = estimateTransmitCalibration(rows_, carrierHz, now, &details_);
    if (!details_.error.empty()) {
        problem_ = "发射校准失败：" + details_.error;
        result_ = ChannelCalibration::identity(carrierHz);
        return Progress::Failed;
    }
    return Progress::Done;
}
