#pragma once
// A channel calibration as a small JSON file, what the calibration windows
// save, varnex loads at start-up and zelt-rd reads and writes:
//
//   {
//     "centre_frequency_hz": 2600000000,
//     "made": "2026-01-31T14:05:09Z",
//     "channels": [ { "gain_db": 0, "phase_deg": 0 }, ... eight entries ]
//   }
//
// Gains and phases per channel relative to channel 0; the time it was made
// in ISO 8601, UTC, to the second (a number is read as seconds since 1970).
// A file that is missing, cut short, not JSON, not of this shape, or made
// at another centre frequency is reported in one line and not used: the
// caller keeps what it had, never a half-read calibration.
//
// The channels' phase differences come mostly from the difference in their
// path lengths, which turns the phase by 360 degrees per nanosecond and GHz:
// a calibration made more than 1 MHz away (kFrequencyToleranceHz) could be a
// degree off for every 3 ns of difference, so it is refused and the
// calibration made again at the new frequency.
//
// Thread rules: plain functions; two threads must not write one path at once.

#include "calibration.h"

#include <string>

namespace calibration_file {

constexpr double kFrequencyToleranceHz = 1e6;

enum class Side { Receive, Transmit };

// <the user's configuration folder for varnex>/receive_calibration.json or
// transmit_calibration.json.
std::string defaultPath(Side side);

// The file's text for a calibration.
std::string toJson(const ChannelCalibration& calibration);

// Empty on success, else one line saying what went wrong. Writes a
// complete new file or leaves the old one as it was; creates the folder.
std::string save(const std::string& path, const ChannelCalibration& calibration);

struct Loaded {
    bool ok = false;
    ChannelCalibration calibration;  // identity unless ok
    std::string error;               // one line naming the file, when not ok
};

// Reads and checks a file. expectedCentreHz <= 0 takes any frequency.
Loaded load(const std::string& path, double expectedCentreHz, double toleranceHz = kFrequencyToleranceHz);

// The same check on a file's text (`name` is what error lines call it).
Loaded parse(const std::string& text, const std::string& name, double expectedCentreHz,
             double toleranceHz = kFrequencyToleranceHz);

}  // namespace calibration_file
