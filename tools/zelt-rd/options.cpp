/*
 * Turns the command line into an RdOptions and checks that the options fit together. Each option
 * is read as "--name value" or "--name=value". Some options also switch a mode on: the angle and
 * calibration options set array, --tracks sets sequence, and --jobs and --resume set batch. After
 * the loop, the rules for whichever mode was chosen are checked: array first, then sequence, then
 * single or batch. The detector settings are checked last, for every mode. rdUsage is the text
 * that the error lines point to.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Reads the whole string with strtod. It rejects trailing characters ("1e-6x"), overflow that sets
// errno ("1e999" gives ERANGE), and values that are not finite ("inf", "nan"). An empty string is
// refused before strtod runs.
bool parseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

// Only plain digits are accepted, so "-1" and "+3" fail. The 4-character limit keeps the value at
// 9999 or less, so atoi cannot overflow. "0" is accepted, and callers check the range themselves.
bool parseCount(const std::string& text, int& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 4)
        return false;
    value = std::atoi(text.c_str());
    return true;
}

// "R,D": two counts of cells, range then Doppler.
bool parsePair(const std::string& text, int& range, int& doppler)
{
    // The text is split at the first comma. "2,2,2" fails because its second part "2,2" contains a
    // comma. "2," fails because its second part is empty. The range count may already be written
    // when the Doppler count fails.
    const std::size_t comma = text.find(',');
    return comma != std::string::npos && parseCount(text.substr(0, comma), range) &&
           parseCount(text.substr(comma + 1), doppler);
}

}  // namespace

const char* rdUsage()
{
    return "usage: zelt-rd CAPTURE [--ref TX_FILE] [--out DIR] [--detections FILE]\n"
           "               [--cfar ca|go|so|os] [--pfa P] [--guard R,D] [--train R,D] [--carrier-mhz F]\n"
           "       zelt-rd CAPTURE|FOLDER... --detections FILE [--jobs N] [--resume] [detector options]\n"
           "       zelt-rd CAPTURE|FOLDER... --sequence --tracks FILE [detector options]\n"
           "       zelt-rd C0 ... C7 [--array] --detections FILE [--calibration FILE] [--spacing S]\n"
           "               [--doa bartlett|music] [detector options]\n"
           "       zelt-rd --calibrate C0 ... C7 --write-calibration FILE [--carrier-mhz F]\n"
           "Runs the range-Doppler chain and the detector of varnex on one capture file\n"
           "(1,048,576 samples of two little-endian float32; shorter files are zero-extended).\n"
           "--out DIR writes rdMap.f64, rawEcho.f64, compressedEcho.f64 (row-major 128 x 256\n"
           "float64, little-endian) and rdMap.png into DIR. --detections FILE writes the\n"
           "detections as CSV (range_bin,doppler_row,range_m,velocity_mps,power_db,snr_db;\n"
           "'-' for standard output); one of the two is needed. Detection: --cfar method\n"
           "(default ca), --pfa false-alarm probability (default 1e-6), --guard and --train\n"
           "cells on each side in range and Doppler (defaults 2,2 and 4,4), --carrier-mhz the\n"
           "centre frequency for velocities (default 2600). Range is relative to the direct\n"
           "path, 4.8794 m a bin; velocity is positive for an approaching target.\n"
           "The reference is the standard LFM train unless --ref names a file in tx_buff.dat\n"
           "format. A capture's SigMF metadata (NAME.sigmf-meta beside NAME.bin), when there,\n"
           "gives the centre frequency unless --carrier-mhz is given.\n"
           "Many recordings: several captures, folders (searched recursively for *.bin, taken in\n"
           "name order), --jobs or --resume make one CSV for all, with a first column 'file'; a\n"
           "file without detections has one row holding only its name. --jobs N processes N files\n"
           "at once (default: one per core); --resume skips the files FILE already lists and\n"
           "appends the others. Progress goes to standard error when it is a terminal.\n"
           "A sequence: --sequence --tracks FILE takes the captures as consecutive frames 200 ms\n"
           "apart (a folder's files by their _idxN index), detects and tracks, and writes\n"
           "frame,track_id,status,range_m,range_rate_mps,velocity_mps,azimuth_deg,snr_db,age,hits,misses\n"
           "with one row per track per frame, frames counted from 0.\n"
           "Eight channels: the captures C0 ... C7 of one block, in channel order, taken as the\n"
           "uniform linear array (with --array, any angle option, or when their metadata name\n"
           "receive channels 0 to 7 in order): detection on the channels' mean power and an\n"
           "azimuth_deg per detection (0 broadside, positive towards higher channels).\n"
           "--calibration FILE applies a receive calibration (the JSON varnex writes),\n"
           "--spacing S the element spacing in wavelengths (default 0.5), --doa the estimator\n"
           "(default bartlett). --calibrate measures the receive calibration from the direct\n"
           "path of the eight captures and --write-calibration FILE writes it.\n"
           "Exit status: 0 done, 2 bad input or usage, 1 the results could not be written.\n";
}

// Options are read left to right, and a repeated option overwrites the earlier value. A value
// taken from the next argument is skipped by the loop.
bool parseRdOptions(int argc, char** argv, RdOptions& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Matches the exact name or a "name=" prefix, so "--refx" is not taken as --ref. rfind(x,
        // 0) == 0 is a starts-with test.
        auto is = [&arg](const std::string& name) { return arg == name || arg.rfind(name + "=", 0) == 0; };
        // The inline form can give an empty value ("--out="). Only the options that check for
        // emptiness reject it, so an empty --out simply means no output folder.
        auto value = [&](const std::string& name, std::string& into) {
            if (arg.rfind(name + "=", 0) == 0) {
                into = arg.substr(name.size() + 1);
                return true;
            }
            if (i + 1 >= argc) {
                error = "option " + name + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        std::string text;
        // Returns at once and skips every later check, so "--help" succeeds even with no capture
        // given.
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return true;
        } else if (is("--ref")) {
            if (!value("--ref", options.ref))
                return false;
            if (options.ref.empty()) {
                error = "option --ref needs a file name";
                return false;
            }
        } else if (is("--out")) {
            if (!value("--out", options.outDir))
                return false;
        } else if (is("--detections")) {
            if (!value("--detections", options.detections))
                return false;
            if (options.detections.empty()) {
                error = "option --detections needs a file name or -";
                return false;
            }
        } else if (is("--cfar")) {
            if (!value("--cfar", text))
                return false;
            if (!cfar::parseMethod(text, options.cfar.method)) {
                error = "--cfar takes ca, go, so or os, not '" + text + "'";
                return false;
            }
        } else if (is("--pfa")) {
            if (!value("--pfa", text))
                return false;
            // Accepts only the open interval from 0 to 0.5. Both 0 and 0.5 are refused.
            if (!parseNumber(text, options.cfar.pfa) || !(options.cfar.pfa > 0.0 && options.cfar.pfa < 0.5)) {
                error = "--pfa takes a probability between 0 and 0.5, not '" + text + "'";
                return false;
            }
        } else if (is("--guard") || is("--train")) {
            // --guard and --train share one parser. The references choose which pair of CfarConfig
            // fields receives the counts.
            const bool guard = is("--guard");
            const std::string name = guard ? "--guard" : "--train";
            if (!value(name, text))
                return false;
            int& range = guard ? options.cfar.guardRange : options.cfar.trainRange;
            int& doppler = guard ? options.cfar.guardDoppler : options.cfar.trainDoppler;
            if (!parsePair(text, range, doppler)) {
                error = name + " takes two cell counts R,D (range, Doppler), not '" + text + "'";
                return false;
            }
        } else if (arg == "--array") {
            options.array = true;
        } else if (is("--calibration")) {
            if (!value("--calibration", options.calibration))
                return false;
            if (options.calibration.empty()) {
                error = "option --calibration needs a file name";
                return false;
            }
            // A calibration file only matters for the eight-channel array, so giving it selects
            // array mode.
            options.array = true;
        } else if (is("--spacing")) {
            if (!value("--spacing", text))
                return false;
            if (!parseNumber(text, options.angle.spacing) || !(options.angle.spacing > 0.0 && options.angle.spacing <= 4.0)) {
                error = "--spacing takes an element spacing in wavelengths, over 0 and up to 4, not '" + text + "'";
                return false;
            }
            // Like the other angle options, --spacing selects array mode.
            options.array = true;
        } else if (is("--doa")) {
            if (!value("--doa", text))
                return false;
            if (!doa::parseMethod(text, options.angle.method)) {
                error = "--doa takes bartlett or music, not '" + text + "'";
                return false;
            }
            options.array = true;
        } else if (arg == "--calibrate") {
            options.calibrate = true;
            // Calibration is measured from the eight channels, so --calibrate implies array mode
            // as well.
            options.array = true;
        } else if (is("--write-calibration")) {
            if (!value("--write-calibration", options.writeCalibration))
                return false;
            if (options.writeCalibration.empty()) {
                error = "option --write-calibration needs a file name";
                return false;
            }
        } else if (arg == "--sequence") {
            options.sequence = true;
        } else if (is("--tracks")) {
            if (!value("--tracks", options.tracks))
                return false;
            if (options.tracks.empty()) {
                error = "option --tracks needs a file name or -";
                return false;
            }
            // Naming a tracks file implies a sequence run, so --sequence is not required with it.
            options.sequence = true;
        } else if (is("--jobs")) {
            if (!value("--jobs", text))
                return false;
            if (!parseCount(text, options.jobs) || options.jobs < 1) {
                error = "--jobs takes a number of jobs from 1, not '" + text + "'";
                return false;
            }
            // batchAsked separates an explicit --jobs or --resume from a batch inferred later from
            // several inputs. main uses it so that such a run is not switched into array mode
            // automatically.
            options.batch = true;
            options.batchAsked = true;
        } else if (arg == "--resume") {
            options.resume = true;
            options.batch = true;
            options.batchAsked = true;
        } else if (is("--carrier-mhz")) {
            if (!value("--carrier-mhz", text))
                return false;
            double mhz = 0.0;
            if (!parseNumber(text, mhz) || !(mhz > 0.0)) {
                error = "--carrier-mhz takes a positive frequency in MHz, not '" + text + "'";
                return false;
            }
            // MHz are stored as Hz: 2600 becomes 2.6e9. carrierGiven lets this value take
            // precedence over capture metadata.
            options.cfar.carrierHz = mhz * 1e6;
            options.carrierGiven = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            options.inputs.push_back(arg);
        }
    }
    if (options.inputs.empty()) {
        error = "no capture file given";
        return false;
    }
    // Single runs use the first input. In batch and array runs every entry of inputs is used.
    options.capture = options.inputs.front();
    // --write-calibration without --calibrate is refused in every mode.
    if (!options.writeCalibration.empty() && !options.calibrate) {
        error = "--write-calibration goes with --calibrate";
        return false;
    }
    if (options.array) {
        // Array mode needs exactly NUM_CHANNELS inputs, one capture per channel in channel order.
        if (options.inputs.size() != static_cast<std::size_t>(NUM_CHANNELS)) {
            error = "eight captures are needed, channels 0 to 7 of one block, not " +
                    std::to_string(options.inputs.size());
            return false;
        }
        if (options.sequence || options.batchAsked) {
            error = "eight channels take no --sequence, --tracks, --jobs or --resume";
            return false;
        }
        // Calibration writes only the calibration file, so the other outputs and an input
        // calibration are refused.
        if (options.calibrate) {
            if (options.writeCalibration.empty() || !options.detections.empty() || !options.outDir.empty() ||
                !options.calibration.empty()) {
                error = "--calibrate takes --write-calibration FILE, and no --detections, --out or --calibration";
                return false;
            }
        } else if (options.outDir.empty() && options.detections.empty()) {
            error = "no output given (--out DIR or --detections FILE)";
            return false;
        }
        // validateAngleConfig returns an empty string when the angle settings are acceptable.
        const std::string angleProblem = validateAngleConfig(options.angle);
        if (!angleProblem.empty()) {
            error = "angle settings: " + angleProblem;
            return false;
        }
    } else if (options.sequence) {
        // At this point batch can only come from --jobs or --resume, because several inputs set it
        // only in the branch below. A sequence may therefore have many inputs.
        if (options.tracks.empty() || !options.detections.empty() || !options.outDir.empty() || options.batch) {
            error = "--sequence takes --tracks FILE, and no --detections, --out, --jobs or --resume";
            return false;
        }
    } else {
        // Several inputs become a batch here. main may still switch eight captures of one block
        // into array mode afterwards.
        if (options.inputs.size() > 1)
            options.batch = true;
        if (options.outDir.empty() && options.detections.empty()) {
            error = "no output given (--out DIR or --detections FILE)";
            return false;
        }
        // A batch merges all files into one detections CSV, so a per-capture output folder is
        // refused.
        if (options.batch && (options.detections.empty() || !options.outDir.empty())) {
            error = "several captures, --jobs and --resume take --detections FILE and no --out";
            return false;
        }
        // Resuming reads back the rows of an existing file, which standard output cannot provide.
        if (options.resume && options.detections == "-") {
            error = "--resume needs a detections file, not standard output";
            return false;
        }
    }
    // The CFAR settings are checked last, whatever the mode.
    const std::string problem = validateCfarConfig(options.cfar);
    if (!problem.empty()) {
        error = "detection settings: " + problem;
        return false;
    }
    return true;
}
