#pragma once
// Command line of zelt-rd.

#include "cfar_detector.h"
#include "doa.h"

#include <string>
#include <vector>

struct RdOptions {
    std::vector<std::string> inputs;  // capture files and folders, in the order given
    std::string capture;  // the one capture file of a single run
    std::string ref;      // "tx_buff.dat"-format reference; empty: the standard LFM train
    std::string outDir;   // matrices and picture; optional with detections
    std::string detections;  // CSV of the detections, "-" for standard output
    std::string tracks;      // CSV of the tracks over a sequence, "-" for standard output
    bool sequence = false;   // the captures are consecutive frames
    CfarConfig cfar;
    bool carrierGiven = false;  // --carrier-mhz: over what a capture's metadata says
    int jobs = 0;               // --jobs; 0: one per core
    bool resume = false;
    bool batch = false;         // several inputs, a folder, --jobs or --resume
    bool batchAsked = false;    // --jobs or --resume
    // Eight captures as the channels of one block (channel order): --array,
    // or any of the angle options; main also takes eight captures whose
    // metadata name channels 0 to 7 in order so.
    bool array = false;
    AngleConfig angle;
    std::string calibration;       // receive calibration applied before angles
    bool calibrate = false;        // measure the receive calibration instead
    std::string writeCalibration;  // where --calibrate writes it
    bool help = false;
};

// Parses argv; on a usage error returns false and sets error to one line.
bool parseRdOptions(int argc, char** argv, RdOptions& options, std::string& error);

const char* rdUsage();
