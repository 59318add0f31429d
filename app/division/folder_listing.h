#pragma once
// Listing and clearing the folders the dividers work in.

#include <functional>
#include <string>
#include <vector>

// Names (not paths) of the regular files in `folder` for which `keep` holds,
// sorted by `key` ascending, equal keys by name. False, with a line on
// standard error ("无法打开文件夹: " + folder), when the folder cannot be read.
bool list_files_by_number(const std::string& folder,
                          const std::function<bool(const std::string&)>& keep,
                          const std::function<int(const std::string&)>& key,
                          std::vector<std::string>& names);

// Creates `folder` (one level) unless it exists. Prints `failText` or
// `okText` on standard error as it goes; true when the folder exists after.
bool ensure_folder(const std::string& folder, const char* failText, const char* okText);

// Deletes every regular file in `folder`; false (reported as by
// list_files_by_number) when the folder cannot be read.
bool clear_regular_files(const std::string& folder);
