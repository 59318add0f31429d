#pragma once
// The capture files named on the command line: files as given, folders
// searched recursively for *.bin.

#include <string>
#include <vector>

enum class FileOrder {
    Name,   // each folder's files in name order
    Index,  // by the N of "_idxN" first (a recorded batch in the order it was taken), then by name
};

// Empty with `error` when an input does not exist.
std::vector<std::string> expandInputs(const std::vector<std::string>& inputs, FileOrder order, std::string& error);
