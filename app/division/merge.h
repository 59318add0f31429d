#pragma once
// Concatenation of numbered block files.

#include <string>

// Every regular file of `folder` whose name starts with "output_", in the
// order of the number between the last underscore and the last full stop
// (files without such a number first), copied into `output`. Reports on
// standard output, standard error and the Qt debug stream.
void merge_files(const std::string& folder, const std::string& output);
