#pragma once
// Tracks as CSV, the format zelt-rd writes over a sequence of frames: the
// header line frame,track_id,status,range_m,range_rate_mps,velocity_mps,
// azimuth_deg,snr_db,age,hits,misses, then one row per track per frame
// (status as tentative, confirmed or coasting; azimuth_deg empty when the
// track has no angle), '.' as the decimal point whatever the locale.

#include "track.h"

#include <cstdint>
#include <ostream>
#include <vector>

extern const char* const kTrackCsvHeader;

void writeTrackCsvHeader(std::ostream& out);
// The rows of one frame; `frame` is the frame's number in the sequence.
void writeTrackCsv(std::ostream& out, std::uint64_t frame, const std::vector<Track>& tracks);
