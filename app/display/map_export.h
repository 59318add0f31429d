#pragma once
// The newest frame as files a script or a spreadsheet reads: the range-Doppler
// map with its axes, and the detections and tracks in the formats zelt-rd
// writes (detection_csv.h, track_csv.h). No Qt: the window, the command line
// and tests call the same writers.

#include "radar_frame.h"

#include <ostream>
#include <string>
#include <vector>

namespace map_export {

// range_bin,doppler_row,range_m,velocity_mps,power_db
extern const char* const kRdMapCsvHeader;

// The header, then one row per cell, range bin by range bin and Doppler row
// by Doppler row within it (128 x 256 rows for a full map): the cell, its
// range and radial velocity (radar_units.h, at the frame's carrier, or the
// default carrier when the frame names none) and the power on the "RD图"
// scale. '.' as the decimal point whatever the stream's or the program's
// locale. A frame without a map writes the header alone.
void writeRdMapCsv(std::ostream& out, const RadarFrame& frame);

// The file names the frame is written under inside the chosen folder.
extern const char* const kRdMapCsvName;      // rd_map.csv
extern const char* const kDetectionsCsvName;  // detections.csv
extern const char* const kTracksCsvName;      // tracks.csv

struct Written {
    std::vector<std::string> files;  // the paths written, in the order above
    std::string error;               // empty when every file was written
    bool ok() const { return error.empty(); }
};

// Writes rd_map.csv, detections.csv and tracks.csv of `frame` into `dir`,
// creating it when missing. tracks.csv carries the frame's serial as its
// frame number (0 for a frame no pipeline made). Numbers in every file use
// '.' whatever the program's locale.
Written writeFrameData(const RadarFrame& frame, const std::string& dir);

}  // namespace map_export
