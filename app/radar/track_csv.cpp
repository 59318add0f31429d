/*
 * Formats tracks as CSV: writeTrackCsvHeader writes the header once, then each call to
 * writeTrackCsv appends one row per track of one frame, each row formatted into a local buffer and
 * streamed out.
 */
#include "track_csv.h"

#include <cinttypes>
#include <cstdio>

// The column order here must match the format string in writeTrackCsv.
const char* const kTrackCsvHeader =
    "frame,track_id,status,range_m,range_rate_mps,velocity_mps,azimuth_deg,snr_db,age,hits,misses";

void writeTrackCsvHeader(std::ostream& out) { out << kTrackCsvHeader << '\n'; }

void writeTrackCsv(std::ostream& out, std::uint64_t frame, const std::vector<Track>& tracks)
{
    for (const Track& t : tracks) {
        // Stays an empty string when the track has no angle, which leaves an empty field between
        // two commas.
        char azimuth[32] = "";
        if (t.hasAzimuth)
            std::snprintf(azimuth, sizeof azimuth, "%.2f", t.azimuth_deg);
        char line[256];
        // snprintf follows the C locale, which a program only changes on purpose.
        std::snprintf(line, sizeof line, "%" PRIu64 ",%" PRIu64 ",%s,%.3f,%.3f,%.3f,%s,%.2f,%d,%d,%d\n", frame, t.id,
                      trackStatusName(t.status), t.range_m, t.range_rate_mps, t.velocity_mps, azimuth, t.snr_db,
                      t.age, t.hits, t.misses);
        out << line;
    }
}
