#pragma once
// Detections as CSV, the format zelt-rd writes and scripts read: the header
// line range_bin,doppler_row,range_m,velocity_mps,power_db,snr_db, then one
// row per detection (the integer cell, the refined range and velocity, power
// and SNR in dB), '.' as the decimal point whatever the locale.

#include "detection.h"

#include <ostream>
#include <vector>

extern const char* const kDetectionCsvHeader;

void writeDetectionCsv(std::ostream& out, const std::vector<Detection>& detections, bool header = true);
