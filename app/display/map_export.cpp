/*
 * Writes the newest frame's range-Doppler map, detections and tracks as CSV files in one folder.
 * writeFrameData creates the folder, switches this thread's C numeric locale for the whole write
 * so the snprintf-based writers print '.', and then writes rd_map.csv, detections.csv and
 * tracks.csv in that order, stopping at the first failure. writeRdMapCsv changes the stream's
 * locale, flags and precision and then puts them back.
 */
#include "map_export.h"

#include "detection_csv.h"
#include "radar_units.h"
#include "track_csv.h"

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <locale>
#include <locale.h>
#include <system_error>

namespace map_export {

const char* const kRdMapCsvHeader = "range_bin,doppler_row,range_m,velocity_mps,power_db";
const char* const kRdMapCsvName = "rd_map.csv";
const char* const kDetectionsCsvName = "detections.csv";
const char* const kTracksCsvName = "tracks.csv";

namespace {

// The shared CSV writers format with snprintf, which follows the C locale;
// a Qt application has taken that from the environment, where a German
// desktop says ','. Switching this thread alone (uselocale) leaves the
// runtime thread's formatting alone.
class CNumericsOnThisThread {
public:
    // newlocale may fail and return null; c_ then stays null, and neither constructor nor
    // destructor touches the thread's locale.
    CNumericsOnThisThread() : c_(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr)))
    {
        if (c_)
            previous_ = uselocale(c_);
    }
    ~CNumericsOnThisThread()
    {
        if (c_) {
            uselocale(previous_);
            freelocale(c_);
        }
    }
    CNumericsOnThisThread(const CNumericsOnThisThread&) = delete;
    CNumericsOnThisThread& operator=(const CNumericsOnThisThread&) = delete;

private:
    locale_t c_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

}  // namespace

void writeRdMapCsv(std::ostream& out, const RadarFrame& frame)
{
    // The classic locale makes '.' the decimal point; the old locale, flags and precision are
    // saved here and restored at the end, so the caller's stream comes back unchanged.
    const std::locale previous = out.imbue(std::locale::classic());
    const std::ios::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision();
    out << kRdMapCsvHeader << '\n';
    const std::vector<double>& db = frame.views.rdMapDb;
    // A carrier of zero or below means the frame names none, so the default carrier sets the
    // velocity column.
    const double carrier = frame.carrierHz > 0 ? frame.carrierHz : radar::kDefaultCarrierHz;
    constexpr int kCells = radar::kRangeBins * radar::kDopplerRows;
    // A map of any other size writes nothing past the header.
    if (db.size() == static_cast<std::size_t>(kCells)) {
        // The velocities of the 256 rows are the same on every range bin.
        std::vector<double> velocity(radar::kDopplerRows);
        for (int row = 0; row < radar::kDopplerRows; ++row)
            velocity[static_cast<std::size_t>(row)] = radar::dopplerRowToVelocity(row, carrier);
        // Fixed notation, with the precision of 4 set in the loop, gives range, velocity and power
        // four decimals each; the integer bin and row are unaffected.
        out.setf(std::ios::fixed, std::ios::floatfield);
        for (int bin = 0; bin < radar::kRangeBins; ++bin) {
            const double range = radar::rangeBinToMetres(bin);
            for (int row = 0; row < radar::kDopplerRows; ++row) {
                // Four decimals keep the map well inside a hundredth of a dB
                // of the f64 zelt-rd writes.
                out << bin << ',' << row << ',' << std::setprecision(4) << range << ','
                    << velocity[static_cast<std::size_t>(row)] << ','
                    << db[static_cast<std::size_t>(RangeDopplerViews::index(bin, row))] << '\n';
            }
        }
    }
    out.precision(precision);
    out.flags(flags);
    out.imbue(previous);
}

Written writeFrameData(const RadarFrame& frame, const std::string& dir)
{
    Written result;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The error from create_directories is ignored; only whether the path is now a directory
    // counts, so an existing folder passes.
    if (!std::filesystem::is_directory(dir)) {
        result.error = dir + ": cannot create the folder";
        return result;
    }
    const std::filesystem::path base(dir);
    // Held until return, so the detection and track writers also print '.'.
    const CNumericsOnThisThread cNumerics;

    const std::string mapPath = (base / kRdMapCsvName).string();
    {
        std::ofstream out(mapPath, std::ios::trunc);
        if (out)
            writeRdMapCsv(out, frame);
        // A failed open or write leaves the stream failed, and the check below turns that into an
        // error.
        out.close();
        if (!out) {
            result.error = mapPath + ": cannot write";
            return result;
        }
        result.files.push_back(mapPath);
    }

    const std::string detectionsPath = (base / kDetectionsCsvName).string();
    if (!writeDetectionCsvFile(detectionsPath, frame.detections)) {
        result.error = detectionsPath + ": cannot write";
        return result;
    }
    result.files.push_back(detectionsPath);

    const std::string tracksPath = (base / kTracksCsvName).string();
    {
        std::ofstream out(tracksPath, std::ios::trunc);
        if (out) {
            writeTrackCsvHeader(out);
            writeTrackCsv(out, frame.serial, frame.tracks);
        }
        out.close();
        if (!out) {
            result.error = tracksPath + ": cannot write";
            return result;
        }
        result.files.push_back(tracksPath);
    }
    return result;
}

}  // namespace map_export
