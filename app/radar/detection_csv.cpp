/*
 * Writes detections as CSV rows to a stream, header first unless asked otherwise; the file variant
 * sends "-" to standard output and reports failure through the stream's state after all rows are
 * written.
 */
#include "detection_csv.h"

#include <cstdio>
#include <fstream>
#include <iostream>

const char* const kDetectionCsvHeader = "range_bin,doppler_row,range_m,velocity_mps,power_db,snr_db,azimuth_deg";

void writeDetectionCsv(std::ostream& out, const std::vector<Detection>& detections, bool header)
{
    if (header)
        out << kDetectionCsvHeader << '\n';
    for (const Detection& d : detections) {
        // Empty where no angle was measured (one channel).
        char azimuth[32] = "";
        if (d.hasAzimuth)
            std::snprintf(azimuth, sizeof azimuth, "%.2f", d.azimuth_deg);
        char line[192];
        // snprintf follows the C locale, which a program only changes on purpose.
        std::snprintf(line, sizeof line, "%d,%d,%.3f,%.3f,%.2f,%.2f,%s\n", d.rangeBin, d.dopplerRow, d.range_m,
                      d.velocity_mps, d.power_db, d.snr_db, azimuth);
        out << line;
    }
}

bool writeDetectionCsvFile(const std::string& path, const std::vector<Detection>& detections)
{
    if (path == "-") {
        writeDetectionCsv(std::cout, detections);
        std::cout.flush();
        return bool(std::cout);
    }
    // Truncation replaces any earlier contents of the file.
    std::ofstream out(path, std::ios::trunc);
    if (!out)
        return false;
    writeDetectionCsv(out, detections);
    // Closing first flushes the buffered rows, so a failed final write shows up in fail() below.
    out.close();
    return !out.fail();
}
