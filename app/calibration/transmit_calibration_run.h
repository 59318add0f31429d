#pragma once
// The transmit calibration as the window runs it: each transmit channel on
// alone in turn, its direct path measured on one receive channel of the
// eight-channel frames that follow, and the transmit channels' complex gains
// estimated from the eight rows (calibration.h). The sequence only says
// which factors to transmit and takes the frames; the window applies the
// factors and saves what comes out.
//
// A frame counts for a step once `settleFrames` frames have passed since
// that step's factors were set (the first blocks after a change may still
// hold what was sent before it), and once two such frames in a row agree
// (their direct paths within 0.5 degrees and 0.05 dB of each other): a
// block that straddles the change never does, however late the board's
// loop brings it. A direct path too noisy ever to agree so closely is taken
// after kMaxCandidates frames.
//
// Thread rules: one thread at a time (the window's).

#include "calibration.h"
#include "radar_frame.h"
#include "transmit_steering.h"

#include <array>
#include <chrono>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

class TransmitCalibrationSequence {
public:
    enum class Progress { Waiting, NextChannel, Done, Failed };

    // receiveChannel: where the direct path is measured (0 ... 7).
    static constexpr int kMaxCandidates = 6;

    explicit TransmitCalibrationSequence(int receiveChannel = 0, int settleFrames = 3);

    // Starts at transmit channel 0; `lastSerial` is the serial of the newest
    // frame seen, so only later frames count.
    void start(std::uint64_t lastSerial);
    bool active() const { return active_; }
    int step() const { return step_; }  // the transmit channel on now

    // Channel step() alone: 1 there, 0 on the others.
    TransmitChannelWeights factors() const;

    // Takes one frame. NextChannel: apply factors() now; Done: result() holds
    // the calibration; Failed: problem() says why. Frames without every
    // receive channel's direct path are passed over.
    Progress onFrame(const RadarFrame& frame, double carrierHz, std::chrono::system_clock::time_point now);

    const ChannelCalibration& result() const { return result_; }
    const GainEstimate& details() const { return details_; }
    const std::string& problem() const { return problem_; }

private:
    int receiveChannel_;
    int settleFrames_;
    bool active_ = false;
    int step_ = 0;
    std::uint64_t firstUsable_ = 0;
    std::array<std::vector<std::complex<float>>, NUM_CHANNELS> rows_;
    std::vector<std::complex<float>> candidate_;  // the step's last frame, not yet confirmed
    int candidates_ = 0;
    ChannelCalibration result_ = ChannelCalibration::identity();
    GainEstimate details_;
    std::string problem_;
};
