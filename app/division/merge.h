#pragma once
// Concatenation of numbered block files.

#include <string>

// Every regular file of `folder` whose name starts with "output_", in the
// order of the number between the last underscore and the last full stop
// (files without such a number first), copied into `output`. Reports on
// standard output, standard error and the Qt debug stream.
void merge_files(const std::string& folder, const std::string& output);

// The same, telling the caller how it ended.
enum class MergeStatus { Done, FolderUnreadable, OutputFailed, WriteFailed };
MergeStatus merge_numbered_files(const std::string& folder, const std::string& output,
                                 int* mergedCount = nullptr);
