#pragma once
// Command line of zelt-file.

#include "marked_stream.h"

#include <cstdint>
#include <string>
#include <vector>

struct FileOptions {
    std::string command;              // divide, divide-folder, merge, channel, pack, txpkg, describe, sigmf
    std::vector<std::string> inputs;  // positional arguments after the command
    std::string dir;                  // -C: where relative paths are taken
    std::string output;               // -o
    ScanRule rule;                    // --marker, --step, --every
    int channel = -1;                 // -c
    std::uint64_t blockSamples = 4096;
    std::uint32_t markerWord = 0x606060FEu;
    std::uint64_t channels = 8;
    std::uint64_t frames = 1;
    long long samples = -1;  // --samples; -1: as many as the file holds, at most 4096
    bool progress = false;   // --progress: show progress whatever the file size
    double frequencyMHz = 2600;  // sigmf --frequency: the centre frequency recorded with
    int rxChannel = -1;          // sigmf --rx-channel; -1: unknown
    std::string hw;              // sigmf --hw
    bool force = false;          // sigmf --force: replace metadata already there
    std::string collection;      // sigmf --collection: a collection naming the recordings
    bool help = false;
};

// Parses argv; on a usage error returns false and sets error to one line.
bool parseFileOptions(int argc, char** argv, FileOptions& options, std::string& error);

const char* fileUsage();
