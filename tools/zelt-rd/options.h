#pragma once
// Command line of zelt-rd.

#include "cfar_detector.h"

#include <string>

struct RdOptions {
    std::string capture;  // capture file, 1,048,576 samples of two float32 each
    std::string ref;      // "tx_buff.dat"-format reference; empty: the standard LFM train
    std::string outDir;   // matrices and picture; optional with detections
    std::string detections;  // CSV of the detections, "-" for standard output
    CfarConfig cfar;
    bool help = false;
};

// Parses argv; on a usage error returns false and sets error to one line.
bool parseRdOptions(int argc, char** argv, RdOptions& options, std::string& error);

const char* rdUsage();
