/*
 * Lists and clears the folders the dividers work in, using std::filesystem error codes instead of
 * exceptions. regularNames collects the names of the regular entries of a folder, and both
 * list_files_by_number and clear_regular_files start from it, so an unreadable folder gives the
 * same message and false in each.
 */
#include "folder_listing.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Appends to `names` rather than replacing it, and fails both when the folder cannot be opened and
// when stepping through it fails part way; names gathered before such a failure stay in the
// vector.
bool regularNames(const std::string& folder, std::vector<std::string>& names)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        std::cerr << "无法打开文件夹: " << folder << " (" << ec.message() << ")" << std::endl;
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeEc;
        // An entry whose type cannot be read counts as not regular and is skipped without a
        // message.
        if (it->is_regular_file(typeEc))
            names.push_back(it->path().filename().string());
    }
    if (ec) {
        std::cerr << "无法打开文件夹: " << folder << " (" << ec.message() << ")" << std::endl;
        return false;
    }
    return true;
}

}  // namespace

bool list_files_by_number(const std::string& folder,
                          const std::function<bool(const std::string&)>& keep,
                          const std::function<int(const std::string&)>& key,
                          std::vector<std::string>& names)
{
    std::vector<std::string> all;
    if (!regularNames(folder, all))
        return false;
    std::vector<std::pair<int, std::string>> keyed;
    for (auto& name : all)
        if (keep(name))
            keyed.emplace_back(key(name), std::move(name));
    // Pairs sort by key, then by name, so keys 2 and 10 give "output_2" before "output_10", and
    // names whose key is -1 come first.
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto& k : keyed)
        names.push_back(std::move(k.second));
    return true;
}

bool ensure_folder(const std::string& folder, const char* failText, const char* okText)
{
    std::error_code ec;
    if (fs::exists(folder, ec))
        return true;
    // Only one level is created, so a missing parent makes this fail.
    if (!fs::create_directory(folder, ec) || ec) {
        std::cerr << failText << std::endl;
        return false;
    }
    std::cerr << okText << std::endl;
    return true;
}

bool clear_regular_files(const std::string& folder)
{
    std::vector<std::string> names;
    if (!regularNames(folder, names))
        return false;
    for (const auto& name : names) {
        std::error_code ec;
        // Removal errors are ignored, so true is returned even when some files stay.
        fs::remove(fs::path(folder) / name, ec);
    }
    return true;
}
