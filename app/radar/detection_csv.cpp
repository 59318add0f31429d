#include "detection_csv.h"

#include <cstdio>

const char* const kDetectionCsvHeader = "range_bin,doppler_row,range_m,velocity_mps,power_db,snr_db";

void writeDetectionCsv(std::ostream& out, const std::vector<Detection>& detections, bool header)
{
    if (header)
        out << kDetectionCsvHeader << '\n';
    for (const Detection& d : detections) {
        char line[160];
        // snprintf follows the C locale, which a program only changes on purpose.
        std::snprintf(line, sizeof line, "%d,%d,%.3f,%.3f,%.2f,%.2f\n", d.rangeBin, d.dopplerRow, d.range_m,
                      d.velocity_mps, d.power_db, d.snr_db);
        out << line;
    }
}
