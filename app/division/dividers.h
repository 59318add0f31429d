#pragma once
// Dividers: copy the data blocks of marked block streams into result files.
// Paths are relative to the working directory; every outcome is reported on
// standard output or standard error, none is returned.

#include "marked_stream.h"

#include <functional>
#include <ostream>
#include <string>

// Zero marker, 1-byte step, a block after every 4th match; block n goes to
// "../testData/output_<n>.bin" (the folder is not created).
void extract_data(const std::string& path);

// Zero marker, 1-byte step, a block after every match; all blocks go to
// "output_<n>.bin".
void extract_data_0220(std::string path, int n);

// Pattern marker, 32-byte step, every 4th match: "data/<name>" becomes
// "Result_Div_r/Result_<F>.bin", F the strict number field of the name.
void extract_data_super(const std::string& name);

// As extract_data_super for "../data/<name>", after emptying "Result_Div_r".
void proc_one(const std::string& name);

// Zero marker, 32-byte step, every 4th match; blocks are appended to `output`.
void extract_data_from_file(const std::string& path, std::ostream& output);

// Every "data_*.bin" of `folder`, in number-field order, through
// extract_data_from_file into "../Result_Div/Result.bin".
void extract_data_from_folder(const std::string& folder);

// Every "data_*.bin" of "data", in number-field order, through
// extract_data_super.
void process_files();

// The common road of the dividers, also for tools: scans `input` by `rule`
// and appends each block to `output`, calling `onBlock` after each block
// written. The outcome says whether the input opened, how the scan ended and
// whether a write failed (which stops the scan).
struct DivideOutcome {
    bool opened = false;
    bool writeFailed = false;
    ScanResult scan;
};
DivideOutcome divide_file(const std::string& input, std::ostream& output, const ScanRule& rule,
                          const std::function<void()>& onBlock = {},
                          const ProgressFn& progress = {});
