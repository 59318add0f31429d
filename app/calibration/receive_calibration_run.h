#pragma once
// One receive calibration as the window makes it: measured from the direct
// path an eight-channel frame carries, and told to the operator in console
// lines. Qt-free; the window saves and applies what comes out.
//
// Thread rules: plain functions.

#include "calibration.h"
#include "radar_frame.h"

#include <chrono>
#include <string>
#include <vector>

struct ReceiveCalibrationRun {
    bool ok = false;
    ChannelCalibration calibration;  // identity unless ok
    GainEstimate details;
    std::string problem;             // for the operator, in Chinese, when not ok
};

// From `frame`'s direct path (null, or a frame without every receive
// channel, is refused with the reason) at the carrier the radar is tuned to.
ReceiveCalibrationRun measureReceiveCalibration(const RadarFrame* frame, double carrierHz,
                                                std::chrono::system_clock::time_point now);

// What was measured: a summary line (carrier, pulses, SNR), then one line
// per channel with its gain in dB and phase in degrees.
std::vector<std::string> describeReceiveCalibration(const ReceiveCalibrationRun& run, std::size_t pulses);
