#pragma once
// Detections as CSV, the format zelt-rd writes and scripts read: the header
// line range_bin,doppler_row,range_m,velocity_mps,power_db,snr_db,azimuth_deg,
// then one row per detection (the integer cell, the refined range and
// velocity, power and SNR in dB, the azimuth in degrees or nothing where no
// angle was measured), '.' as the decimal point whatever the locale.

#include "detection.h"

#include <ostream>
#include <string>
#include <vector>

extern const char* const kDetectionCsvHeader;

void writeDetectionCsv(std::ostream& out, const std::vector<Detection>& detections, bool header = true);

// The same, with its header, into a new file, or to standard output for
// "-"; false when it could not be written.
bool writeDetectionCsvFile(const std::string& path, const std::vector<Detection>& detections);
