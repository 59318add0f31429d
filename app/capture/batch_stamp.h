#pragma once
// Time stamps of capture batches and the names of capture files.

#include <chrono>
#include <string>

// Local time as "%Y%m%d_%H%M%S" (whole seconds).
std::string secondsStamp(std::chrono::system_clock::time_point when);

// Local time as "%Y%m%d_%H%M%S_mmm": the milliseconds of that instant as
// three digits, e.g. 20250220_164345_007. Names a batch directory and, taken
// again per file, the file. Stamps of one day sort as text in time order.
std::string millisecondStamp(std::chrono::system_clock::time_point when);

// "data_" + fileStamp + "_idx" + index + ".bin", the index unpadded.
std::string captureFileName(const std::string& fileStamp, int index);

// One receive channel of an eight-channel block: captureFileName with
// "_ch" + channel before ".bin" ("data_<stamp>_idx3_ch5.bin").
std::string channelCaptureFileName(const std::string& fileStamp, int index, int channel);

// The SigMF collection naming an eight-channel block's files in channel
// order: "data_" + fileStamp + "_idx" + index + ".sigmf-collection".
std::string blockCollectionName(const std::string& fileStamp, int index);
